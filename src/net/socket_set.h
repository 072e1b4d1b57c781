// One socket per usable IPv4 address of the host's adapters, opened
// together: what a search, the legacy broadcast and a settings change send
// from, one address each, and read with one wait.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "net/adapters.h"
#include "net/udp_socket.h"

namespace sondrik::net {

struct SocketSetOptions {
    // Allowed to send broadcasts (set before binding).
    bool broadcast = false;
    // Receive buffer in bytes; 0 keeps the system's.
    int receive_buffer = 0;
};

class SocketSet {
  public:
    struct Member {
        std::size_t adapter = 0;  // position of its adapter in the list given
        std::string adapter_name;
        std::string address;
        std::unique_ptr<UdpSocket> socket;  // null when it could not be opened or bound
        std::error_code error;              // why not
    };

    // A member for every usable address (is_usable_address), in the
    // adapters' order and each adapter's order of addresses, each bound to
    // (address, 0).
    SocketSet(const std::vector<Adapter>& adapters, SocketSetOptions options = {});

    std::vector<Member>& members() { return _members; }
    const std::vector<Member>& members() const { return _members; }
    std::size_t size() const { return _members.size(); }
    // The sockets in the members' order, null where a member has none.
    std::vector<UdpSocket*> sockets() const;

  private:
    std::vector<Member> _members;
};

}  // namespace sondrik::net
