#include "cli/cli_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stop_token>

#include "cli/output.h"
#include "discovery/live_list.h"
#include "discovery/notify_reader.h"
#include "discovery/workers.h"
#include "run/search_run.h"

namespace sondrik::cli {
namespace {

// The progress lines a person at a terminal sees on standard error.
// Every address is searched at once: each has its line once it has ended,
// in the order they end.
class Progress : public SearchRun::Observer {
  public:
    void address_started(const std::string& address) override {
        if (!_started) std::fprintf(stderr, "Searching from every address at once...\n");
        _started = true;
        (void)address;
    }
    void address_ended(const AddressReport& entry) override {
        const std::string where = entry.address + " (" + printable(entry.adapter) + ")";
        if (entry.searched)
            std::fprintf(stderr, "  %s: %zu answer%s\n", where.c_str(), entry.answers,
                         entry.answers == 1 ? "" : "s");
        else
            std::fprintf(stderr, "  %s: %s\n", where.c_str(), skip_reason_text(entry).c_str());
    }
    void unicast_ended(const UnicastReport& report) override {
        std::fprintf(stderr, "  asked directly: %zu address%s, %zu answer%s\n", report.asked,
                     report.asked == 1 ? "" : "es", report.answers, report.answers == 1 ? "" : "s");
        if (report.error)
            std::fprintf(stderr, "  asked directly: cannot bind: %s\n",
                         report.error.message().c_str());
        else if (report.asked < report.addresses)
            std::fprintf(
                stderr,
                "  asked directly: %zu of %zu addresses left unasked (at most %zu a search)\n",
                report.addresses - report.asked, report.addresses, UNICAST_SEND_BUDGET);
    }
    void searches_ended(std::size_t under_way) override {
        if (under_way > 0) std::fprintf(stderr, "Waiting for the last descriptions...\n");
    }

  private:
    bool _started = false;  // called from the search thread only
};

// Hands the list's changes on as watch events, one at a time, once the
// search's own devices have been told.
class EventForwarder : public DeviceList::Observer {
  public:
    explicit EventForwarder(WatchEvents& events) : _events(events) {}

    // Tells each device the search listed, then every change from now on.
    void start(const SearchReport& report, const std::vector<DeviceList::Entry>& listed) {
        std::lock_guard lock(_mutex);
        _report = &report;
        for (const DeviceList::Entry& device : listed) _tell("listed", *device);
    }
    void device_listed(const DeviceList::Entry& device, std::uint64_t) override {
        std::lock_guard lock(_mutex);
        if (_report != nullptr) _tell("listed", *device);
    }
    void list_cleared(std::uint64_t) override {}
    void list_full(std::uint64_t) override {
        std::lock_guard lock(_mutex);
        if (_report != nullptr) _events.list_full();
    }
    void device_changed(const DeviceList::Entry&, const DeviceList::Entry& after,
                        DeviceChange change, std::uint64_t) override {
        if (change == DeviceChange::updated) return;
        std::lock_guard lock(_mutex);
        if (_report != nullptr) _tell(change_name(change), *after);
    }

  private:
    // Called with the lock held: the events come from several threads.
    void _tell(std::string_view event, const ListedDevice& device) {
        _events.device_event(event, _report->device(device), std::chrono::system_clock::now());
    }

    WatchEvents& _events;
    std::mutex _mutex;
    const SearchReport* _report = nullptr;
};

SearchOutcome outcome_of(const SearchRun& run, const DeviceList& devices) {
    SearchOutcome outcome;
    outcome.finished = run.finished();
    outcome.given_up = run.given_up();
    outcome.list_full = devices.full();
    outcome.adapters = run.report().adapters();
    outcome.unicast = run.report().unicast();
    for (const DeviceList::Entry& listed : devices.devices()) {
        outcome.devices.push_back(run.report().device(*listed));
        outcome.locations.push_back(listed->section == DeviceSection::ssdp ? listed->record.location
                                                                           : std::string());
    }
    return outcome;
}

SearchRun::Options run_options(const SearchOptions& options) {
    SearchRun::Options run_options;
    run_options.chosen = options.chosen;
    run_options.legacy = options.legacy;
    run_options.unicast = options.unicast;
    run_options.admit = options.admit;
    return run_options;
}

}  // namespace

bool SearchOutcome::any_searched() const {
    for (const AdapterReport& adapter : adapters)
        for (const AddressReport& entry : adapter.addresses)
            if (entry.searched) return true;
    // Addresses asked directly were searched too.
    return unicast && unicast->ended && !unicast->error;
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
    SearchRun run(devices, notify_socket != nullptr ? &notify_reader : nullptr, workers, adapters,
                  run_options(options), options.progress ? &progress : nullptr);
    run.run();
    // NOTIFY messages sent in answer to the search came while it ran.
    if (notify_socket != nullptr) notify_socket->shutdown();
    return outcome_of(run, devices);
}

void run_watch(const std::vector<net::Adapter>& adapters, const SearchOptions& options,
               net::UdpSocket& notify_socket, WatchEvents& events, std::stop_token stop,
               std::optional<std::chrono::steady_clock::time_point> until) {
    // As in run_search, in the order they must go; the forwarder too
    // outlives every worker that may tell it a change.
    DeviceList devices;
    EventForwarder forwarder(events);
    Progress progress;
    NotifyReader notify_reader(&notify_socket);
    Workers workers;
    notify_reader.start(workers);
    SearchRun run(devices, &notify_reader, workers, adapters, run_options(options),
                  options.progress ? &progress : nullptr);
    {
        const std::stop_callback cut_short(stop, [&run] { run.stop(); });
        run.run();
    }
    if (!stop.stop_requested() && events.search_ended(outcome_of(run, devices))) {
        LiveList live(devices, &notify_reader, workers);
        // Nothing lists a device now until the live list follows: the
        // search's admissions have ended or were given up.
        devices.set_observer(&forwarder);
        forwarder.start(run.report(), devices.devices());
        live.set_following(true);
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        const auto never = [] { return false; };
        if (until)
            woken.wait_until(lock, stop, *until, never);
        else
            woken.wait(lock, stop, never);
        live.stop();
    }
    notify_socket.shutdown();
    workers.stop();
    devices.set_observer(nullptr);
}

}  // namespace sondrik::cli
