// Network plumbing for the simulator: the IPv4 interfaces of the namespace it
// runs in, and the UDP sockets that all emulated devices share, one per
// protocol (SSDP on 1900, legacy discovery on 8008). Requests arrive on them
// with their destination address, and every send carries the sending
// device's own address as its source.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fd.h"

namespace devsim {

struct Ipv4Interface {
    std::string name;
    unsigned index = 0;
    unsigned flags = 0;  // IFF_* flags
    in_addr addr{};
    in_addr netmask{};
    // Broadcast addresses that reach this interface's subnet: the one the
    // address was configured with (if any) and the one its prefix implies.
    std::vector<in_addr> broadcasts;
};

// One entry per IPv4 address. Throws std::system_error.
std::vector<Ipv4Interface> listIpv4Interfaces();

std::string formatAddress(in_addr addr);
std::string formatEndpoint(const sockaddr_in& endpoint);  // "ip:port"

class DeviceSocket {
  public:
    // Binds INADDR_ANY:1900 and joins the SSDP group once on every interface
    // that is up and multicast-capable. Throws std::runtime_error when the
    // socket cannot be set up or no interface could be joined; failed joins
    // on some interfaces are reported in `warnings`.
    static DeviceSocket openSsdp(const std::vector<Ipv4Interface>& interfaces,
                                 std::vector<std::string>& warnings);

    // Binds INADDR_ANY:`port` for broadcast requests. Throws std::runtime_error.
    static DeviceSocket openBroadcast(uint16_t port);

    int fd() const { return fd_.get(); }

    struct Datagram {
        size_t size = 0;
        sockaddr_in from{};
        in_addr dst{};         // destination address of the IP header
        bool has_dst = false;  // false when the kernel gave no IP_PKTINFO
    };

    enum class ReceiveResult { kDatagram, kEmpty, kError };

    // Reads one datagram into `buffer` without blocking. On kError, errno is set.
    ReceiveResult receive(std::vector<char>& buffer, Datagram& out);

    // Sends `payload` to `to` with source address `source` and the socket's
    // own port. `ifindex` picks the outgoing interface (needed for
    // multicast); 0 lets routing decide. With `wait` false a full send
    // buffer gives EAGAIN instead of blocking. Returns 0 or an errno value.
    int sendFrom(in_addr source, unsigned ifindex, const sockaddr_in& to, std::string_view payload,
                 bool wait = true);

  private:
    explicit DeviceSocket(UniqueFd fd) : fd_(std::move(fd)) {}

    UniqueFd fd_;
};

}  // namespace devsim
