#include "discovery/unicast_search.h"

#include <algorithm>
#include <memory>

#include "net/ssdp_protocol.h"
#include "net/token_bucket.h"

namespace sondrik {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds COPY_GAP{500};
constexpr std::size_t COPIES = 3;

}  // namespace

std::string unicast_search_request(const std::string& address) {
    return "M-SEARCH * HTTP/1.1\r\n"
           "HOST:" +
           address + ":" + std::to_string(ssdp::MULTICAST_SSDP_PORT) +
           "\r\n"
           "ST:upnp:rootdevice\r\n"
           "MX:1\r\n"
           "MAN:\"ssdp:discover\"\r\n"
           "\r\n";
}

std::size_t unicast_copies(std::size_t addresses) {
    if (addresses == 0) return 0;
    return std::clamp<std::size_t>(UNICAST_SEND_BUDGET / addresses, 1, COPIES);
}

UnicastSweepResult unicast_sweep(const std::vector<std::string>& addresses,
                                 const std::function<net::Heard(const net::Datagram&)>& heard,
                                 std::stop_token stop) {
    UnicastSweepResult result;
    result.addresses = addresses.size();
    if (addresses.empty() || stop.stop_requested()) return result;
    std::unique_ptr<net::UdpSocket> socket;
    try {
        socket = std::make_unique<net::UdpSocket>();
        result.error = socket->bind("0.0.0.0", 0);
    } catch (const std::system_error& error) {
        result.error = error.code();
    }
    if (result.error) return result;
    (void)socket->set_receive_buffer(ssdp::RECEIVE_BUFFER_BYTES);
    const std::stop_callback wake(stop, [&socket] { socket->shutdown(); });

    const std::size_t copies = unicast_copies(addresses.size());
    const std::size_t to_send = std::min(copies * addresses.size(), UNICAST_SEND_BUDGET);
    const Clock::time_point first = Clock::now();
    const Clock::time_point cap_ends = first + ssdp::SEARCH_ADDRESS_LIMIT;
    net::TokenBucket bucket(UNICAST_RATE, UNICAST_BURST, first);
    Clock::time_point copy_starts = first;
    Clock::time_point last_send = first;
    Clock::time_point last_news = first;
    std::size_t next = 0;  // the next address of the current copy

    while (!stop.stop_requested()) {
        Clock::time_point at = Clock::now();
        if (at >= cap_ends) break;
        while (result.sent < to_send && at >= copy_starts && bucket.take(at)) {
            // A failed send (no route, say) leaves the others to ask.
            (void)socket->send_to(unicast_search_request(addresses[next]),
                                  {addresses[next], ssdp::MULTICAST_SSDP_PORT});
            ++result.sent;
            last_send = at;
            if (++next == addresses.size()) {
                next = 0;
                copy_starts = std::max(copy_starts + COPY_GAP, at);
            }
            at = Clock::now();
        }
        Clock::time_point wake_at = cap_ends;
        if (result.sent < to_send) {
            wake_at = std::min(wake_at, std::max(copy_starts, bucket.next(at)));
        } else {
            const Clock::time_point silence_ends =
                std::max(last_send, last_news) + ssdp::SEARCH_ANSWER_TIMEOUT;
            if (at >= silence_ends) break;
            wake_at = std::min(wake_at, silence_ends);
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake_at - at);
        bool broken = false;
        for (auto within = std::max(wait, std::chrono::milliseconds(0));;
             within = std::chrono::milliseconds(0)) {
            net::ReceiveResult received =
                socket->receive_within(ssdp::DATAGRAM_BUFFER_SIZE, within);
            if (!received) {
                broken = !received.timed_out();
                break;
            }
            ++result.answers;
            if (heard(received.datagram) != net::Heard::old) last_news = Clock::now();
        }
        if (broken) break;
    }
    result.asked = std::min(result.sent, addresses.size());
    return result;
}

}  // namespace sondrik
