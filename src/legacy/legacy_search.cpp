#include "legacy/legacy_search.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>

#include "discovery/ssdp_protocol.h"
#include "net/repeats.h"
#include "net/udp_socket.h"

namespace sondrik {

using Clock = std::chrono::steady_clock;

std::string legacy_request(uint16_t local_port) {
    return "DISCOVER_GRENDAVIK_REQUEST " + std::to_string(local_port);
}

LegacySearch::LegacySearch(DeviceList& list, Adapters adapters)
    : _list(list), _adapters(std::move(adapters)) {}

void LegacySearch::old_search_task() {
    old_search();
}

void LegacySearch::old_search() {
    std::set<std::string> devices;
    const net::Endpoint broadcast{LEGACY_BROADCAST, LEGACY_PORT};
    for (const net::Adapter& adapter : _adapters()) {
        for (const std::string& address : adapter.addresses) {
            if (!net::is_usable_address(address)) continue;
            auto sock = net::try_open_socket();
            if (!sock) return;
            // Without broadcasts there is nothing this search can do.
            if (sock->set_broadcast(true)) return;
            if (sock->bind(address, 0)) continue;
            if (sock->send_to(legacy_request(sock->local_port()), broadcast)) continue;
            // Sent twice more, as a lost broadcast or reply would lose a
            // device; replies are read until half a second has passed without
            // a send and without a reply.
            net::Repeats repeats(Clock::now());
            Clock::time_point last_reply = repeats.first_send();
            while (true) {
                const auto now = Clock::now();
                if (repeats.due(now)) {
                    (void)sock->send_to(legacy_request(sock->local_port()), broadcast);
                    repeats.sent(now);
                    continue;
                }
                const auto silence_ends =
                    std::max(repeats.last_send(), last_reply) + LEGACY_ANSWER_TIMEOUT;
                if (now >= silence_ends) break;
                auto wake = silence_ends;
                if (const auto next = repeats.next()) wake = std::min(wake, *next);
                net::ReceiveResult reply =
                    sock->receive_within(ssdp::DATAGRAM_BUFFER_SIZE,
                                         std::chrono::ceil<std::chrono::milliseconds>(wake - now));
                if (!reply) {
                    if (reply.timed_out()) continue;
                    return;  // a receive failure ends the search
                }
                last_reply = Clock::now();
                const std::string& ip = reply.datagram.from.ip;
                if (!devices.insert(ip).second) continue;
                if (_observer) _observer(address, ip);
                _list.insert(ListedDevice::legacy(ip));
            }
            // A find on this adapter: its further addresses are not tried.
            if (!devices.empty()) break;
        }
    }
}

}  // namespace sondrik
