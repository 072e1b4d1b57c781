#include "legacy/legacy_search.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>

#include "discovery/ssdp_protocol.h"
#include "net/repeated_request.h"
#include "net/udp_socket.h"

namespace sondrik {

using Clock = std::chrono::steady_clock;

std::string legacy_request(uint16_t local_port) {
    return "DISCOVER_GRENDAVIK_REQUEST " + std::to_string(local_port);
}

LegacySearch::LegacySearch(DeviceList& list, Adapters adapters,
                           std::optional<std::uint64_t> generation)
    : _list(list), _adapters(std::move(adapters)), _generation(generation) {}

void LegacySearch::old_search_task(std::stop_token stop) {
    old_search(std::move(stop));
}

void LegacySearch::old_search(std::stop_token stop) {
    std::set<std::string> devices;
    const net::Endpoint broadcast{LEGACY_BROADCAST, LEGACY_PORT};
    const auto request = [](net::UdpSocket& sock) { return legacy_request(sock.local_port()); };
    for (const net::Adapter& adapter : _adapters()) {
        for (const std::string& address : adapter.addresses) {
            if (!net::is_usable_address(address)) continue;
            if (stop.stop_requested()) return;
            auto sock = net::try_open_socket();
            if (!sock) return;
            // Without broadcasts there is nothing this search can do.
            if (sock->set_broadcast(true)) return;
            if (sock->bind(address, 0)) continue;
            const auto first_send = Clock::now();
            if (sock->send_to(request(*sock), broadcast)) continue;
            // Sent twice more, as a lost broadcast or reply would lose a
            // device. A device that repeats its reply is no news: only a new
            // one holds the reading open, and the cap ends it all the same.
            net::SocketChannel channel({sock.get()}, request, broadcast,
                                       ssdp::DATAGRAM_BUFFER_SIZE);
            const net::ReadingEnd end = net::read_with_repeats(
                channel, first_send, net::ReadingRules{LEGACY_ANSWER_TIMEOUT, LEGACY_ADDRESS_LIMIT},
                [&](const net::Received& reply) {
                    const std::string& ip = reply.datagram.from.ip;
                    if (!devices.insert(ip).second) return net::Heard::old;
                    if (_observer) _observer(address, ip);
                    _list.insert(ListedDevice::legacy(ip), _generation);
                    return net::Heard::news;
                },
                stop);
            // A receive failure, or a stop, ends the search.
            if (end == net::ReadingEnd::failed || end == net::ReadingEnd::stopped) return;
            // A find on this adapter: its further addresses are not tried.
            if (!devices.empty()) break;
        }
    }
}

}  // namespace sondrik
