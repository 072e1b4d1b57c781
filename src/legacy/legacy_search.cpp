#include "legacy/legacy_search.h"

#include <memory>
#include <set>

#include "discovery/ssdp_protocol.h"
#include "net/udp_socket.h"

namespace sondrik {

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
            // Without its time-out the socket would wait for ever for replies.
            if (sock->set_receive_timeout(LEGACY_ANSWER_TIMEOUT)) continue;
            if (sock->send_to(legacy_request(sock->local_port()), broadcast)) continue;
            while (true) {
                net::ReceiveResult reply = sock->receive(ssdp::DATAGRAM_BUFFER_SIZE);
                if (!reply) {
                    if (!reply.timed_out()) return;  // a receive failure ends the search
                    break;
                }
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
