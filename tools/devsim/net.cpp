// Interface enumeration and the shared device sockets (bind, group joins,
// IP_PKTINFO on receive and send).
#include "net.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <system_error>

#include "ssdp_messages.h"

namespace devsim {
namespace {

constexpr int kSocketBufferBytes = 1 << 20;
constexpr int kMulticastTtl = 2;

in_addr sockaddrToIn(const sockaddr* sa) {
    sockaddr_in sin{};
    std::memcpy(&sin, sa, sizeof sin);
    return sin.sin_addr;
}

void setIntOption(int fd, int level, int name, int value, const char* what) {
    if (setsockopt(fd, level, name, &value, sizeof value) != 0) {
        throw std::system_error(errno, std::generic_category(), what);
    }
}

}  // namespace

std::vector<Ipv4Interface> listIpv4Interfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        throw std::system_error(errno, std::generic_category(), "getifaddrs");
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> guard(list, freeifaddrs);

    std::vector<Ipv4Interface> result;
    for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
        Ipv4Interface iface;
        iface.name = it->ifa_name;
        // Labelled addresses show up as "eth0:1"; the device is "eth0".
        const std::string device = iface.name.substr(0, iface.name.find(':'));
        iface.index = if_nametoindex(device.c_str());
        if (iface.index == 0) continue;
        iface.flags = it->ifa_flags;
        iface.addr = sockaddrToIn(it->ifa_addr);
        if (it->ifa_netmask != nullptr) iface.netmask = sockaddrToIn(it->ifa_netmask);
        if (it->ifa_flags & IFF_BROADCAST) {
            // Without an explicit broadcast address getifaddrs reports the
            // address itself here: that is no broadcast.
            if (it->ifa_broadaddr != nullptr) {
                const in_addr given = sockaddrToIn(it->ifa_broadaddr);
                if (given.s_addr != iface.addr.s_addr && given.s_addr != INADDR_ANY) {
                    iface.broadcasts.push_back(given);
                }
            }
            const uint32_t mask = ntohl(iface.netmask.s_addr);
            if (mask != 0 && mask < 0xfffffffeu) {
                in_addr implied{};
                implied.s_addr = htonl((ntohl(iface.addr.s_addr) & mask) | ~mask);
                iface.broadcasts.push_back(implied);
            }
        }
        result.push_back(iface);
    }
    return result;
}

std::string formatAddress(in_addr addr) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr, text, sizeof text);
    return text;
}

std::string formatEndpoint(const sockaddr_in& endpoint) {
    return formatAddress(endpoint.sin_addr) + ":" + std::to_string(ntohs(endpoint.sin_port));
}

namespace {

// A UDP socket on INADDR_ANY:`port` that reports each datagram's
// destination address.
UniqueFd openAnyPort(uint16_t port) {
    UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) throw std::system_error(errno, std::generic_category(), "socket");

    setIntOption(fd.get(), SOL_SOCKET, SO_REUSEADDR, 1, "SO_REUSEADDR");
    setIntOption(fd.get(), IPPROTO_IP, IP_PKTINFO, 1, "IP_PKTINFO");
    // Larger buffers absorb bursts of requests and of answers from many
    // devices; the kernel may clamp them, which is fine.
    setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
    setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);

    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(port);
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                "bind 0.0.0.0:" + std::to_string(port));
    }
    return fd;
}

}  // namespace

DeviceSocket DeviceSocket::openBroadcast(uint16_t port) {
    UniqueFd fd = openAnyPort(port);
    setIntOption(fd.get(), SOL_SOCKET, SO_BROADCAST, 1, "SO_BROADCAST");
    return DeviceSocket(std::move(fd));
}

DeviceSocket DeviceSocket::openSsdp(const std::vector<Ipv4Interface>& interfaces,
                                    std::vector<std::string>& warnings) {
    UniqueFd fd = openAnyPort(kSsdpPort);
    setIntOption(fd.get(), IPPROTO_IP, IP_MULTICAST_TTL, kMulticastTtl, "IP_MULTICAST_TTL");
    setIntOption(fd.get(), IPPROTO_IP, IP_MULTICAST_LOOP, 0, "IP_MULTICAST_LOOP");

    DeviceSocket sock(std::move(fd));
    std::set<unsigned> joined;
    for (const Ipv4Interface& iface : interfaces) {
        if (!(iface.flags & IFF_UP) || !(iface.flags & IFF_MULTICAST) ||
            (iface.flags & IFF_LOOPBACK)) {
            continue;
        }
        if (!joined.insert(iface.index).second) continue;
        ip_mreqn req{};
        inet_pton(AF_INET, kSsdpGroup, &req.imr_multiaddr);
        req.imr_ifindex = static_cast<int>(iface.index);
        if (setsockopt(sock.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &req, sizeof req) != 0) {
            warnings.push_back("cannot join " + std::string(kSsdpGroup) + " on " + iface.name +
                               ": " + std::strerror(errno));
            joined.erase(iface.index);
        }
    }
    if (joined.empty()) {
        throw std::runtime_error("no multicast-capable interface to join " +
                                 std::string(kSsdpGroup) + " on");
    }
    return sock;
}

DeviceSocket::ReceiveResult DeviceSocket::receive(std::vector<char>& buffer, Datagram& out) {
    iovec iov{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo)) + 64];
    msghdr msg{};
    msg.msg_name = &out.from;
    msg.msg_namelen = sizeof out.from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;

    ssize_t n;
    do {
        n = recvmsg(fd_.get(), &msg, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? ReceiveResult::kEmpty
                                                         : ReceiveResult::kError;
    }
    out.size = static_cast<size_t>(n);
    out.has_dst = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            out.dst = info.ipi_addr;
            out.has_dst = true;
        }
    }
    return ReceiveResult::kDatagram;
}

int DeviceSocket::sendFrom(in_addr source, unsigned ifindex, const sockaddr_in& to,
                           std::string_view payload, bool wait) {
    iovec iov{const_cast<char*>(payload.data()), payload.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr msg{};
    msg.msg_name = const_cast<sockaddr_in*>(&to);
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;

    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = static_cast<int>(ifindex);
    info.ipi_spec_dst = source;
    std::memcpy(CMSG_DATA(c), &info, sizeof info);

    ssize_t n;
    do {
        n = sendmsg(fd_.get(), &msg, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    if (static_cast<size_t>(n) != payload.size()) return EMSGSIZE;
    return 0;
}

}  // namespace devsim
