// The socket on which NOTIFY messages (and the answers to settings requests)
// arrive: UDP port 1900 on every address, bound the same way by both front
// ends.
#pragma once

#include <optional>
#include <string>
#include <system_error>

#include "net/udp_socket.h"

namespace sondrik::net {

struct NotifyBindFailure {
    std::error_code error;
    // The processes that hold the port, "name (pid N)" joined by ", "; empty
    // when none can be seen.
    std::string holders;
};

// Binds socket to the SSDP port on every address; nothing on success.
std::optional<NotifyBindFailure> bind_notify_socket(UdpSocket& socket);

}  // namespace sondrik::net
