#include "net/notify_socket.h"

#include "net/port_holder.h"
#include "net/ssdp_protocol.h"

namespace sondrik::net {

std::optional<NotifyBindFailure> bind_notify_socket(UdpSocket& socket) {
    // This socket only listens, so a refused TTL changes nothing it does;
    // the default buffer only loses messages sooner in a flood.
    (void)socket.set_multicast_ttl(ssdp::NOTIFY_SOCKET_TTL);
    (void)socket.set_receive_buffer(ssdp::RECEIVE_BUFFER_BYTES);
    // Other SSDP software on this computer (a media server, say) listens on
    // the port too; every socket that allows sharing receives the multicasts.
    (void)socket.set_reuse_address(true);
    const std::error_code error = socket.bind("0.0.0.0", ssdp::MULTICAST_SSDP_PORT);
    if (!error) return std::nullopt;
    return NotifyBindFailure{
        error, describe_port_holders(find_udp_port_holders(ssdp::MULTICAST_SSDP_PORT))};
}

}  // namespace sondrik::net
