#include "cli/cli_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stop_token>

#include "discovery/notify_reader.h"
#include "discovery/search_run.h"
#include "discovery/workers.h"

namespace sondrik::cli {
namespace {

// The progress lines a person at a terminal sees on standard error.
class Progress : public SearchRun::Observer {
  public:
    void address_started(const std::string& address) override {
        std::fprintf(stderr, "Searching from %s...\n", address.c_str());
    }
    void address_ended(const AddressReport& entry) override {
        if (entry.searched)
            std::fprintf(stderr, "  %zu answer%s\n", entry.answers, entry.answers == 1 ? "" : "s");
        else
            std::fprintf(stderr, "  %s\n", entry.skipped.c_str());
    }
    void searches_ended(std::size_t under_way) override {
        if (under_way > 0) std::fprintf(stderr, "Waiting for the last descriptions...\n");
    }
};

}  // namespace

bool SearchOutcome::any_searched() const {
    for (const AdapterReport& adapter : adapters)
        for (const AddressReport& entry : adapter.addresses)
            if (entry.searched) return true;
    return false;
}

std::vector<std::string> unknown_choices(const std::vector<net::Adapter>& adapters,
                                         const std::vector<std::string>& choices) {
    std::vector<std::string> unknown;
    for (const std::string& choice : choices) {
        bool found = false;
        for (const net::Adapter& adapter : adapters)
            found = found || adapter.name == choice ||
                    std::find(adapter.addresses.begin(), adapter.addresses.end(), choice) !=
                        adapter.addresses.end();
        if (!found) unknown.push_back(choice);
    }
    return unknown;
}

SearchOutcome run_search(const std::vector<net::Adapter>& adapters, const SearchOptions& options,
                         net::UdpSocket* notify_socket) {
    // Declared in the order they must go: the pool is joined (the reader's
    // thread and any admission that outlived the run with it) before the
    // reader and the list go.
    DeviceList devices;
    Progress progress;
    NotifyReader notify_reader(notify_socket);
    Workers workers;
    notify_reader.start(workers);
    SearchRun::Options run_options;
    run_options.chosen = options.chosen;
    run_options.legacy = options.legacy;
    run_options.admit = options.admit;
    SearchRun run(devices, notify_socket != nullptr ? &notify_reader : nullptr, workers, adapters,
                  run_options, options.progress ? &progress : nullptr);
    run.run();
    // NOTIFY messages sent in answer to the search came while it ran.
    if (notify_socket != nullptr) notify_socket->shutdown();

    SearchOutcome outcome;
    outcome.finished = run.finished();
    outcome.given_up = run.given_up();
    outcome.adapters = run.report().adapters();
    for (const DeviceList::Entry& listed : devices.devices())
        outcome.devices.push_back(run.report().device(*listed));
    return outcome;
}

}  // namespace sondrik::cli
