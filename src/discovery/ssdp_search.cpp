#include "discovery/ssdp_search.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include "discovery/admission.h"
#include "discovery/ssdp_protocol.h"
#include "discovery/utf8.h"
#include "net/repeated_request.h"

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

SsdpSearch::SsdpSearch(NotifyReader* notify_reader, SearchHost& host, Workers& workers)
    : _notify_reader(notify_reader), _host(host), _workers(workers) {}

void SsdpSearch::ssdp_search_task(std::stop_token stop) {
    using Clock = std::chrono::steady_clock;
    _host.set_activity(Activity::searching);
    IdleOnExit restore(_host);
    // NOTIFYs (the maker's devices also send one in answer) are admitted
    // while the search runs.
    std::unique_ptr<NotifyReader::Listening> listening;
    if (_notify_reader != nullptr)
        listening =
            _notify_reader->listen([this](const SSDPRecord& record, const net::Endpoint& from) {
                _admit(record, from, true);
            });

    std::set<std::string> devices;
    for (const net::Adapter& adapter : _host.adapters()) {
        for (const std::string& address : adapter.addresses) {
            if (!net::is_usable_address(address)) continue;
            if (stop.stop_requested()) return;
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
            if (_notify_reader != nullptr) _notify_reader->join_group(address);
            const auto first_send = Clock::now();
            if (std::error_code error = sock->send_to(ssdp::SEARCH_REQUEST, SSDP_GROUP_ENDPOINT)) {
                result.status = SearchAddressResult::Status::send_failed;
                result.error = error;
                _host.search_address_ended(address, result);
                continue;
            }
            // The request goes out again twice, as a lost datagram would
            // otherwise lose its device. Reading ends after a second in which
            // nothing was sent and no new device answered: answers to the
            // repeats from devices already seen do not hold the address.
            net::SocketChannel channel(
                {sock.get()}, [](net::UdpSocket&) { return std::string(ssdp::SEARCH_REQUEST); },
                SSDP_GROUP_ENDPOINT, ssdp::DATAGRAM_BUFFER_SIZE);
            const net::ReadingRules rules{ssdp::SEARCH_ANSWER_TIMEOUT, ssdp::SEARCH_ADDRESS_LIMIT};
            const net::ReadingEnd end = net::read_with_repeats(
                channel, first_send, rules,
                [&](const net::Received& answer) {
                    ++result.answers;
                    if (!is_valid_utf8(answer.datagram.data)) return net::Heard::old;
                    SSDPRecord record = parse_ssdp_data(answer.datagram.data);
                    record.max_age = parse_max_age(answer.datagram.data);
                    _host.search_answer_received(address, record, answer.datagram.from);
                    // Units at one address are told apart by their UUID.
                    const std::string identity = record_identity(
                        record, find_ssdp_enhanced_device(record.server).has_value());
                    if (!devices.insert(identity).second) return net::Heard::old;
                    _admit(record, answer.datagram.from, false);
                    return net::Heard::news;
                },
                stop);
            _host.search_address_ended(address, result);
            if (end == net::ReadingEnd::stopped) return;
        }
    }
}

void SsdpSearch::_admit(const SSDPRecord& record, const net::Endpoint& from, bool notify_flag) {
    // The task reaches the host, never this search, which may be gone by
    // the time a pool thread is free.
    _workers.submit([host = &_host, held = _host.admission_queued(), record, from, notify_flag] {
        host->add_new_item_task(record, from, notify_flag);
    });
}

}  // namespace sondrik
