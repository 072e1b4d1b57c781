/*
 * Turns a list of adapters into bound UDP sockets, keeping an address that fails as a member with
 * its error instead of dropping it or throwing.
 */
#include "net/socket_set.h"

namespace sondrik::net {

SocketSet::SocketSet(const std::vector<Adapter>& adapters, SocketSetOptions options) {
    for (std::size_t a = 0; a < adapters.size(); ++a) {
        for (const std::string& address : adapters[a].addresses) {
            if (!is_usable_address(address)) continue;
            Member member{a, adapters[a].name, address, nullptr, {}};
            try {
                auto socket = std::make_unique<UdpSocket>();
                if (options.broadcast) member.error = socket->set_broadcast(true);
                if (!member.error) member.error = socket->bind(address, 0);
                // A smaller buffer only loses answers sooner in a flood.
                if (!member.error && options.receive_buffer > 0)
                    (void)socket->set_receive_buffer(options.receive_buffer);
                // The socket is handed over only once the steps before it succeeded; otherwise the
                // local pointer closes it, so a member never holds both a socket and an error.
                if (!member.error) member.socket = std::move(socket);
            } catch (const std::system_error& error) {
                member.error = error.code();
            }
            _members.push_back(std::move(member));
        }
    }
}

std::vector<UdpSocket*> SocketSet::sockets() const {
    std::vector<UdpSocket*> out;
    out.reserve(_members.size());
    // wait_readable() dereferences its pointers, so nulls must be left out before this list goes
    // there.
    for (const Member& member : _members) out.push_back(member.socket.get());
    return out;
}

}  // namespace sondrik::net
