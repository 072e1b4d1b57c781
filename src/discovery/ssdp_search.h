// One SSDP search over every usable address of the host, and the NOTIFY
// listeners on the shared notify socket. Hands every newly seen device, and
// every NOTIFY, to admission on a thread of its own.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "discovery/notify_watch.h"
#include "discovery/ssdp_record.h"
#include "discovery/workers.h"
#include "net/adapters.h"
#include "net/udp_socket.h"

namespace sondrik {

// What the program is busy with, for the front end to show (the window's
// Search button takes a look for each).
enum class Activity { idle, searching, applying_settings };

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
    // Shows the activity and returns once it is on screen.
    virtual void set_activity(Activity activity) = 0;
    virtual std::vector<net::Adapter> adapters() = 0;
    // Admission of one record; runs on a thread of its own.
    virtual void add_new_item_task(const SSDPRecord& data_dict, const net::Endpoint& addr,
                                   bool notify_flag) = 0;

    // The course of the search address by address, for front ends that
    // report it (the window does not). Called on the search thread.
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
};

class SsdpSearch {
  public:
    // Listeners offer every NOTIFY they read to notify_watch before admitting it.
    SsdpSearch(net::UdpSocket& sock_notify, std::atomic<bool>& notify_stop_flag, SearchHost& host,
               Workers& workers, NotifyWatch& notify_watch);

    // The body of the search thread.
    void ssdp_search_task();
    // The body of a listener thread for one interface address.
    void listen_notify_task(const std::string& interface_ip);

    // Listeners still waiting on the notify socket.
    std::size_t listener_count() const;

    // Off when the notify socket could not be bound: the search then only
    // reads the answers that come to its per-address sockets.
    void set_notify_listening(bool enabled) { _notify_listening = enabled; }

  private:
    void _start_listener(const std::string& interface_ip);
    void _admit(const SSDPRecord& record, const net::Endpoint& from, bool notify_flag);

    net::UdpSocket& _sock_notify;
    std::atomic<bool>& _notify_stop_flag;
    SearchHost& _host;
    Workers& _workers;
    NotifyWatch& _notify_watch;
    bool _notify_listening = true;

    // At most one listener waits per interface address. The stop flag is
    // tested and a listener's entry erased under this mutex, so that a search
    // that finds a listener here can keep it alive by clearing the flag.
    mutable std::mutex _listeners_mutex;
    std::set<std::string> _listening;
};

}  // namespace sondrik
