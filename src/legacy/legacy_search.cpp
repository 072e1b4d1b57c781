#include "legacy/legacy_search.h"

#include <algorithm>
#include <set>

#include "net/repeated_request.h"
#include "net/socket_set.h"
#include "net/ssdp_protocol.h"
#include "net/udp_socket.h"

namespace sondrik {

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
    const std::vector<net::Adapter> adapters = _adapters();
    const net::Endpoint broadcast{LEGACY_BROADCAST, LEGACY_PORT};
    const auto request = [](net::UdpSocket& sock) { return legacy_request(sock.local_port()); };
    net::SocketSet set(adapters, {.broadcast = true});
    if (stop.stop_requested()) return;
    // Each copy goes out again as a lost broadcast or reply would lose a
    // device. A device that repeats its reply is no news: only a new one
    // holds an address's reading open, and the cap ends it all the same.
    net::SocketChannel channel(set.sockets(), request, broadcast, ssdp::DATAGRAM_BUFFER_SIZE);
    net::LaneReading reading(channel, {LEGACY_ANSWER_TIMEOUT, LEGACY_ADDRESS_LIMIT});

    // The adapters side by side, each from its first address; a further
    // address of an adapter is tried only while nothing has answered in
    // this search.
    std::vector<std::vector<std::size_t>> by_adapter(adapters.size());
    for (std::size_t i = 0; i < set.size(); ++i) by_adapter[set.members()[i].adapter].push_back(i);
    std::vector<std::size_t> tried(adapters.size(), 0);
    std::set<std::string> devices;
    const auto start_next = [&](std::size_t adapter) {
        while (tried[adapter] < by_adapter[adapter].size()) {
            const std::size_t member = by_adapter[adapter][tried[adapter]++];
            if (set.members()[member].error) continue;
            if (!reading.start(member)) return;
        }
    };
    for (std::size_t adapter = 0; adapter < adapters.size(); ++adapter) start_next(adapter);

    reading.run(
        [&](const net::Received& reply) {
            const std::string& ip = reply.datagram.from.ip;
            if (!devices.insert(ip).second) return net::Heard::old;
            if (_observer) _observer(set.members()[reply.socket].address, ip);
            _list.insert(ListedDevice::legacy(ip), _generation);
            return net::Heard::news;
        },
        [&](std::size_t lane, net::ReadingEnd end) {
            // A socket that can no longer be read ends its adapter's search.
            if (end != net::ReadingEnd::failed && devices.empty())
                start_next(set.members()[lane].adapter);
        },
        stop);
}

}  // namespace sondrik
