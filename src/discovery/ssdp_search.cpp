#include "discovery/ssdp_search.h"

#include <chrono>
#include <memory>
#include <string>
#include <system_error>

#include "discovery/ssdp_protocol.h"
#include "discovery/utf8.h"

namespace sondrik {
namespace {

const net::Endpoint SSDP_GROUP_ENDPOINT{std::string(ssdp::MULTICAST_SSDP_GROUP),
                                        ssdp::MULTICAST_SSDP_PORT};

// Reports the program idle again however the search ends.
class IdleOnExit {
  public:
    explicit IdleOnExit(SearchHost& host) : _host(host) {}
    ~IdleOnExit() { _host.set_activity(Activity::idle); }
    IdleOnExit(const IdleOnExit&) = delete;
    IdleOnExit& operator=(const IdleOnExit&) = delete;

  private:
    SearchHost& _host;
};

}  // namespace

SsdpSearch::SsdpSearch(net::UdpSocket& sock_notify, std::atomic<bool>& notify_stop_flag,
                       SearchHost& host, Workers& workers, NotifyWatch& notify_watch)
    : _sock_notify(sock_notify),
      _notify_stop_flag(notify_stop_flag),
      _host(host),
      _workers(workers),
      _notify_watch(notify_watch) {}

void SsdpSearch::ssdp_search_task() {
    _host.set_activity(Activity::searching);
    IdleOnExit restore(_host);

    std::set<std::string> devices;
    for (const net::Adapter& adapter : _host.adapters()) {
        for (const std::string& address : adapter.addresses) {
            if (!net::is_usable_address(address)) continue;
            _host.search_address_started(address);
            SearchAddressResult result;
            std::unique_ptr<net::UdpSocket> sock;
            try {
                sock = std::make_unique<net::UdpSocket>();
                result.error = sock->bind(address, 0);
            } catch (const std::system_error& error) {
                result.error = error.code();
            }
            if (result.error) {
                result.status = SearchAddressResult::Status::bind_failed;
                _host.search_address_ended(address, result);
                continue;
            }
            // The default buffer only loses answers sooner in a flood.
            (void)sock->set_receive_buffer(ssdp::RECEIVE_BUFFER_BYTES);
            if (_notify_listening) _start_listener(address);
            // Without its time-out the socket would wait for ever: nothing is
            // sent from it then, as when the request cannot be sent.
            std::error_code error = sock->set_receive_timeout(ssdp::SEARCH_ANSWER_TIMEOUT);
            if (!error) error = sock->send_to(ssdp::SEARCH_REQUEST, SSDP_GROUP_ENDPOINT);
            if (error) {
                result.status = SearchAddressResult::Status::send_failed;
                result.error = error;
                _host.search_address_ended(address, result);
                continue;
            }
            const auto reading_ends = std::chrono::steady_clock::now() + ssdp::SEARCH_ADDRESS_LIMIT;
            while (true) {
                net::ReceiveResult answer = sock->receive(ssdp::DATAGRAM_BUFFER_SIZE);
                if (!answer) {
                    // A second of silence ends this address; so does a socket
                    // error, which leaves nothing more to read here.
                    _notify_stop_flag = true;
                    break;
                }
                ++result.answers;
                if (is_valid_utf8(answer.datagram.data)) {
                    SSDPRecord record = parse_ssdp_data(answer.datagram.data);
                    _host.search_answer_received(address, record, answer.datagram.from);
                    if (devices.insert(record.ssdp_url).second)
                        _admit(record, answer.datagram.from, false);
                }
                if (std::chrono::steady_clock::now() >= reading_ends) {
                    // Answers that never pause end the address all the same.
                    _notify_stop_flag = true;
                    break;
                }
            }
            _host.search_address_ended(address, result);
        }
    }
}

void SsdpSearch::_start_listener(const std::string& interface_ip) {
    std::lock_guard lock(_listeners_mutex);
    if (_listening.count(interface_ip) != 0) {
        // That listener goes on waiting; clear the flag as a new one would.
        _notify_stop_flag = false;
        return;
    }
    _listening.insert(interface_ip);
    _workers.spawn([this, interface_ip] { listen_notify_task(interface_ip); });
}

void SsdpSearch::listen_notify_task(const std::string& interface_ip) {
    // An existing membership (or any other refusal) is no reason to stop.
    (void)_sock_notify.join_group(std::string(ssdp::MULTICAST_SSDP_GROUP), interface_ip);
    _notify_stop_flag = false;
    while (true) {
        {
            std::lock_guard lock(_listeners_mutex);
            if (_notify_stop_flag) {
                _listening.erase(interface_ip);
                return;
            }
        }
        net::ReceiveResult received = _sock_notify.receive(ssdp::DATAGRAM_BUFFER_SIZE);
        if (!received) {
            // A receive time-out ends a listener; so does a socket shut down
            // at program exit.
            std::lock_guard lock(_listeners_mutex);
            _listening.erase(interface_ip);
            return;
        }
        const std::string& text = received.datagram.data;
        if (!is_valid_utf8(text) || !is_notify(text)) continue;
        const SSDPRecord record = parse_ssdp_data(text);
        // A settings exchange may be waiting for it.
        _notify_watch.offer(record);
        _admit(record, received.datagram.from, true);
    }
}

std::size_t SsdpSearch::listener_count() const {
    std::lock_guard lock(_listeners_mutex);
    return _listening.size();
}

void SsdpSearch::_admit(const SSDPRecord& record, const net::Endpoint& from, bool notify_flag) {
    _workers.submit(
        [this, record, from, notify_flag] { _host.add_new_item_task(record, from, notify_flag); });
}

}  // namespace sondrik
