#include "discovery/ssdp_search.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include "discovery/ssdp_protocol.h"
#include "discovery/utf8.h"
#include "net/repeats.h"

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

void SsdpSearch::ssdp_search_task() {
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
            net::Repeats repeats(Clock::now());
            Clock::time_point last_news = repeats.first_send();
            const auto reading_ends = repeats.first_send() + ssdp::SEARCH_ADDRESS_LIMIT;
            while (true) {
                const auto now = Clock::now();
                if (repeats.due(now)) {
                    // A repeat that cannot be sent leaves the answers to read.
                    (void)sock->send_to(ssdp::SEARCH_REQUEST, SSDP_GROUP_ENDPOINT);
                    repeats.sent(now);
                    continue;
                }
                const auto silence_ends =
                    std::max(repeats.last_send(), last_news) + ssdp::SEARCH_ANSWER_TIMEOUT;
                // Answers that never pause end the address all the same.
                auto wake = std::min(silence_ends, reading_ends);
                if (now >= wake) break;
                if (const auto next = repeats.next()) wake = std::min(wake, *next);
                net::ReceiveResult answer =
                    sock->receive_within(ssdp::DATAGRAM_BUFFER_SIZE,
                                         std::chrono::ceil<std::chrono::milliseconds>(wake - now));
                if (!answer) {
                    if (answer.timed_out()) continue;
                    break;  // a socket error leaves nothing more to read here
                }
                ++result.answers;
                if (!is_valid_utf8(answer.datagram.data)) continue;
                SSDPRecord record = parse_ssdp_data(answer.datagram.data);
                _host.search_answer_received(address, record, answer.datagram.from);
                if (devices.insert(record.host).second) {
                    last_news = Clock::now();
                    _admit(record, answer.datagram.from, false);
                }
            }
            _host.search_address_ended(address, result);
        }
    }
}

void SsdpSearch::_admit(const SSDPRecord& record, const net::Endpoint& from, bool notify_flag) {
    _host.admission_queued();
    _workers.submit(
        [this, record, from, notify_flag] { _host.add_new_item_task(record, from, notify_flag); });
}

}  // namespace sondrik
