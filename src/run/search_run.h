// One search, from the press of Search (or the command line's `search`) to
// its last row: the list cleared for it, the SSDP search over the chosen
// adapters with the NOTIFYs heard meanwhile, the legacy broadcast beside
// it, the admission of every device found, and the report of what each
// address did. Both front ends run their searches through it.
//
// The run owns its admissions, with a stop and a list generation of their
// own, and ends when every one of them has: nothing it started lists a row
// once the list has been cleared for a newer search, or once it is stopped.
// The tasks it hands to the pool hold its state themselves, so they may
// outlive the SearchRun object.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "discovery/admission.h"
#include "discovery/device_list.h"
#include "discovery/notify_reader.h"
#include "discovery/search_report.h"
#include "discovery/unicast_targets.h"
#include "discovery/workers.h"
#include "net/adapters.h"
#include "net/http_fetch.h"

namespace sondrik {

class SearchRun {
  public:
    struct Options {
        // Addresses or adapter names to search; empty: every adapter.
        std::vector<std::string> chosen;
        bool legacy = true;
        // Addresses, ranges and description URLs asked directly beside the
        // multicast search, beyond its reach.
        std::vector<UnicastTarget> unicast = {};
        // Admission of the devices found; off, the search only counts answers.
        bool admit = true;
        // How long the run waits, after both searches, for the next of its
        // admissions to end before it gives the rest up. An admission ends
        // within its fetch's deadline of its first attempt, and a fetch
        // held back by the host's own shortage within the host's patience
        // on top: while admissions still end, a farm of thousands takes as
        // long as it takes.
        std::chrono::milliseconds admission_wait = net::FetchLimits{}.host_patience +
                                                   net::FetchLimits{}.deadline +
                                                   std::chrono::seconds(3);
        // Admits with this in place of fetch_description (tests).
        Admission::Fetch fetch = &fetch_description;
    };

    // What a front end learns while the run goes on, from the run's threads.
    class Observer {
      public:
        virtual ~Observer() = default;
        // Every address is searched at once: all start, in the adapters'
        // order, then each ends in its own time, in any order.
        virtual void address_started(const std::string& address) { (void)address; }
        // The address's report once its reading has ended.
        virtual void address_ended(const AddressReport& entry) { (void)entry; }
        // The unicast search's report once its sweep has ended.
        virtual void unicast_ended(const UnicastReport& report) { (void)report; }
        // Admissions handed to the pool and not yet ended.
        virtual void admissions_changed(std::size_t under_way) { (void)under_way; }
        // Both searches have ended; `under_way` admissions remain.
        virtual void searches_ended(std::size_t under_way) { (void)under_way; }
    };

    // notify_reader: hands the run the NOTIFYs it reads while the SSDP
    // search runs; null to search without them. `workers` runs the legacy
    // search and the admissions; the observer, when given, must outlive
    // the run() call.
    SearchRun(DeviceList& list, NotifyReader* notify_reader, Workers& workers,
              std::vector<net::Adapter> adapters, Options options, Observer* observer = nullptr);
    // Stops what may still be under way and lets it end on its own.
    ~SearchRun();
    SearchRun(const SearchRun&) = delete;
    SearchRun& operator=(const SearchRun&) = delete;

    // Clears the list for this run and starts its report, on the calling
    // thread; run() does it first unless it was done.
    void prepare();
    // Runs the whole search on the calling thread, prepared, and returns
    // once both searches and every admission have ended (or were given up,
    // see Options::admission_wait): run_searches(), then
    // wait_for_admissions().
    void run();
    // The searches alone: returns once every address has been searched and
    // the legacy search has ended, the network's part. The admissions go on
    // on the pool and list their rows as their descriptions come; the
    // observer hears of them until they have ended or the run is stopped.
    void run_searches();
    // Waits for the admissions that run_searches() left under way.
    void wait_for_admissions();
    // Ends the run at once from any thread: its sockets and fetches give
    // up, it lists nothing more, and its observer hears nothing more.
    void stop();

    // What the run did, address by address, and what it listed; filled
    // while it runs.
    const SearchReport& report() const;
    // False when run() gave up admissions that made no progress; how many.
    bool finished() const;
    std::size_t given_up() const;

  private:
    struct State;
    std::shared_ptr<State> _state;
};

}  // namespace sondrik
