// One SSDP search over every usable address of the host, all at once: the
// request goes out from each address back to back and one wait reads the
// answers of all, each address with its own copies, silence and cap. Hands
// every newly seen device, and every NOTIFY read while it runs, to
// admission on the workers' pool.
#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include "discovery/notify_reader.h"
#include "discovery/ssdp_record.h"
#include "discovery/unicast_search.h"
#include "discovery/unicast_targets.h"
#include "discovery/workers.h"
#include "net/adapters.h"
#include "net/udp_socket.h"

namespace sondrik {

// What became of one address of a search.
struct SearchAddressResult {
    enum class Status { searched, bind_failed, send_failed };
    Status status = Status::searched;
    std::error_code error;    // why binding or sending failed
    std::size_t answers = 0;  // datagrams that reached the search socket
};

// What the search needs from the application around it.
class SearchHost {
  public:
    virtual ~SearchHost() = default;
    virtual std::vector<net::Adapter> adapters() = 0;
    // Admission of one record; runs on a thread of its own.
    virtual void add_new_item_task(const SSDPRecord& record, const net::Endpoint& addr,
                                   bool notify_flag) = 0;
    // A record is handed to the pool; its add_new_item_task follows once a
    // thread is free. Called on the search thread. The task holds what this
    // returns until it has run, or until the pool drops it unrun: a host
    // keeps itself alive and counts its admissions that way.
    virtual std::shared_ptr<void> admission_queued() { return nullptr; }

    // The course of the search, for front ends that report it (both keep a
    // SearchReport): each address starts (all of them, in the adapters'
    // order, before any answer is read) and ends in its own time, in any
    // order. Called on the search thread.
    virtual void search_address_started(const std::string& address) { (void)address; }
    // Every readable answer, before duplicates are dropped.
    virtual void search_answer_received(const std::string& address, const SSDPRecord& record,
                                        const net::Endpoint& from) {
        (void)address, (void)record, (void)from;
    }
    virtual void search_address_ended(const std::string& address,
                                      const SearchAddressResult& result) {
        (void)address, (void)result;
    }

    // The addresses and description URLs asked directly beside the
    // multicast search; none by default.
    virtual UnicastPlan unicast_plan() { return {}; }
    // Every readable answer to the unicast search, and each URL's host as
    // its record is handed to admission; then the sweep's end. Called on
    // the thread of the unicast search (a URL on an address not swept: on
    // the search thread, at its start).
    virtual void unicast_answer_received(const SSDPRecord& record, const net::Endpoint& from) {
        (void)record, (void)from;
    }
    virtual void unicast_ended(const UnicastSweepResult& result) { (void)result; }
};

class SsdpSearch {
  public:
    // notify_reader: the reader of the notify socket, which hands the search
    // the NOTIFYs it reads while the search runs; null to search without them.
    SsdpSearch(NotifyReader* notify_reader, SearchHost& host, Workers& workers);

    // The body of the search thread. A stop ends it at once, reading
    // included.
    void ssdp_search_task(std::stop_token stop = {});

  private:
    void _admit(const SSDPRecord& record, const net::Endpoint& from, bool notify_flag);

    NotifyReader* _notify_reader;
    SearchHost& _host;
    Workers& _workers;
};

}  // namespace sondrik
