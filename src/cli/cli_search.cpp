#include "cli/cli_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stop_token>

#include "discovery/admission.h"
#include "discovery/ssdp_search.h"
#include "discovery/workers.h"
#include "legacy/legacy_search.h"
#include "net/http_fetch.h"

namespace sondrik::cli {
namespace {

// How long the listing waits, after the search cycle, for the next
// admission to end. An admission ends within its fetch's deadline (12 s)
// of its first attempt, not counting time the host was short of neighbour
// entries or the like; a fetch waits that out only while some fetch makes
// a connection within the host's patience (60 s). So while any admission
// is still going, one ends within the sum. A farm of thousands thus takes
// as long as it takes, and only admissions that make no progress at all
// are given up.
const std::chrono::milliseconds ADMISSION_WAIT =
    net::FetchLimits{}.host_patience + net::FetchLimits{}.deadline + std::chrono::seconds(3);

// Everything a search uses, kept together for the length of one search.
class CliSearch : public SearchHost {
  public:
    CliSearch(const std::vector<net::Adapter>& adapters, const SearchOptions& options,
              net::UdpSocket* notify_socket)
        : _options(options),
          _notify(notify_socket != nullptr ? *notify_socket : _unbound),
          _notify_reader(notify_socket),
          _search(notify_socket != nullptr ? &_notify_reader : nullptr, *this, _workers),
          _admission(_devices, _stop.get_token()),
          _legacy(_devices, [this] { return this->adapters(); }) {
        _notify_reader.start(_workers);
        _chosen = _report.start(adapters, options.chosen);
        _legacy.set_observer([this](const std::string& local, const std::string& device) {
            _report.legacy_answered(local, device);
        });
    }

    // Work still under way uses the members below: it ends first. Fetches
    // that outlived the listing are given up rather than waited for.
    ~CliSearch() override {
        _stop.request_stop();
        _workers.stop();
    }
    CliSearch(const CliSearch&) = delete;
    CliSearch& operator=(const CliSearch&) = delete;

    SearchOutcome run() {
        if (_options.legacy) _workers.spawn([this] { _legacy.old_search_task(); });
        _search.ssdp_search_task();
        // NOTIFY messages sent in answer to the search came while it ran.
        _notify.shutdown();
        SearchOutcome outcome;
        if (_options.progress && _workers.alive() > 0)
            std::fprintf(stderr, "Waiting for the last descriptions...\n");
        for (std::size_t left = _workers.alive(); left > 0; left = _workers.alive()) {
            if (!_workers.wait_until_at_most(left - 1, ADMISSION_WAIT)) {
                outcome.finished = false;
                outcome.given_up = _workers.alive();
                break;
            }
        }
        outcome.adapters = _report.adapters();
        for (const DeviceList::Entry& listed : _devices.devices())
            outcome.devices.push_back(_report.device(*listed));
        return outcome;
    }

    // SearchHost
    void set_activity(Activity activity) override { (void)activity; }
    std::vector<net::Adapter> adapters() override { return _chosen; }

    void add_new_item_task(const SSDPRecord& record, const net::Endpoint& addr,
                           bool notify_flag) override {
        if (!_options.admit) return;
        _admission.add_new_item_task(record, addr, notify_flag);
    }

    void search_address_started(const std::string& address) override {
        if (_options.progress) std::fprintf(stderr, "Searching from %s...\n", address.c_str());
    }

    void search_answer_received(const std::string& address, const SSDPRecord& record,
                                const net::Endpoint& from) override {
        (void)from;
        _report.answer_received(address, record.host);
    }

    void search_address_ended(const std::string& address,
                              const SearchAddressResult& result) override {
        const std::optional<AddressReport> entry = _report.address_ended(address, result);
        if (!entry) return;
        if (_options.progress) {
            if (entry->searched)
                std::fprintf(stderr, "  %zu answer%s\n", entry->answers,
                             entry->answers == 1 ? "" : "s");
            else
                std::fprintf(stderr, "  %s\n", entry->skipped.c_str());
        }
    }

  private:
    SearchOptions _options;
    std::stop_source _stop;  // this search's admissions
    net::UdpSocket _unbound;
    net::UdpSocket& _notify;
    Workers _workers;
    DeviceList _devices;
    NotifyReader _notify_reader;
    SsdpSearch _search;
    Admission _admission;
    LegacySearch _legacy;
    std::vector<net::Adapter> _chosen;
    SearchReport _report;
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
    CliSearch search(adapters, options, notify_socket);
    return search.run();
}

}  // namespace sondrik::cli
