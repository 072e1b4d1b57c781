#include "net/neighbours.h"

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

namespace sondrik::net {
namespace {

// One request and its replies over a NETLINK_ROUTE socket of its own.
class RouteNetlink {
  public:
    RouteNetlink() {
        _fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (_fd < 0) return;
        // The kernel answers at once; the time-out only guards against a
        // reply that never comes.
        const timeval wait{1, 0};
        (void)::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        if (::bind(_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            ::close(_fd);
            _fd = -1;
        }
    }
    ~RouteNetlink() {
        if (_fd >= 0) ::close(_fd);
    }
    RouteNetlink(const RouteNetlink&) = delete;
    RouteNetlink& operator=(const RouteNetlink&) = delete;

    // Sends the request (a netlink header followed by its body and
    // attributes) and hands each reply message to on_reply until the
    // exchange ends. Returns 0 when it ended well, the kernel's (positive)
    // error number when it refused, or -1 when the exchange failed.
    int exchange(std::vector<char> request, const std::function<void(const nlmsghdr&)>& on_reply) {
        if (_fd < 0) return -1;
        auto* header = reinterpret_cast<nlmsghdr*>(request.data());
        header->nlmsg_len = static_cast<std::uint32_t>(request.size());
        header->nlmsg_seq = ++_seq;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(_fd, request.data(), request.size(), 0,
                     reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
            return -1;
        const bool dump = (header->nlmsg_flags & NLM_F_DUMP) == NLM_F_DUMP;
        std::vector<char> buffer(32 * 1024);
        while (true) {
            const ssize_t n = ::recv(_fd, buffer.data(), buffer.size(), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;
            auto length = static_cast<unsigned>(n);
            for (const auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data());
                 NLMSG_OK(message, length); message = NLMSG_NEXT(message, length)) {
                if (message->nlmsg_seq != _seq) continue;
                if (message->nlmsg_type == NLMSG_DONE) return 0;
                if (message->nlmsg_type == NLMSG_ERROR) {
                    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return -1;
                    const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                    return -error->error;  // 0 acknowledges
                }
                on_reply(*message);
                if (!dump) return 0;
            }
        }
    }

  private:
    int _fd = -1;
    std::uint32_t _seq = 0;
};

// A request: header, body, then attributes, each aligned.
template <typename Body>
std::vector<char> request(std::uint16_t type, std::uint16_t flags, const Body& body) {
    std::vector<char> message(NLMSG_LENGTH(sizeof(Body)));
    auto* header = reinterpret_cast<nlmsghdr*>(message.data());
    header->nlmsg_type = type;
    header->nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | flags);
    std::memcpy(NLMSG_DATA(header), &body, sizeof body);
    message.resize(NLMSG_ALIGN(message.size()));
    return message;
}

void add_attribute(std::vector<char>& message, std::uint16_t type, const void* data,
                   std::size_t size) {
    rtattr attribute{};
    attribute.rta_type = type;
    attribute.rta_len = static_cast<std::uint16_t>(RTA_LENGTH(size));
    const std::size_t at = message.size();
    message.resize(at + RTA_SPACE(size));
    std::memcpy(message.data() + at, &attribute, sizeof attribute);
    std::memcpy(message.data() + at + RTA_LENGTH(0), data, size);
}

// Calls on_attribute(type, data, size) for each attribute after a body of
// body_size bytes.
void each_attribute(const nlmsghdr& message, std::size_t body_size,
                    const std::function<void(unsigned, const void*, std::size_t)>& on_attribute) {
    if (message.nlmsg_len < NLMSG_SPACE(body_size)) return;
    auto length = static_cast<unsigned>(message.nlmsg_len - NLMSG_SPACE(body_size));
    const auto* attribute = reinterpret_cast<const rtattr*>(
        reinterpret_cast<const char*>(NLMSG_DATA(&message)) + NLMSG_ALIGN(body_size));
    for (; RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length))
        on_attribute(attribute->rta_type, RTA_DATA(attribute), RTA_PAYLOAD(attribute));
}

}  // namespace

std::optional<std::uint64_t> neighbour_table_fulls() {
    RouteNetlink netlink;
    ndtmsg body{};
    body.ndtm_family = AF_INET;
    std::optional<std::uint64_t> fulls;
    const int result = netlink.exchange(
        request(RTM_GETNEIGHTBL, NLM_F_DUMP, body), [&fulls](const nlmsghdr& message) {
            if (message.nlmsg_type != RTM_NEWNEIGHTBL) return;
            bool arp = false;
            std::optional<std::uint64_t> found;
            each_attribute(
                message, sizeof(ndtmsg), [&](unsigned type, const void* data, std::size_t size) {
                    if (type == NDTA_NAME)
                        arp = std::string_view(static_cast<const char*>(data),
                                               strnlen(static_cast<const char*>(data), size)) ==
                              "arp_cache";
                    if (type == NDTA_STATS && size >= sizeof(ndt_stats)) {
                        ndt_stats stats;
                        std::memcpy(&stats, data, sizeof stats);
                        found = stats.ndts_table_fulls;
                    }
                });
            if (arp && found) fulls = found;
        });
    if (result != 0) return std::nullopt;
    return fulls;
}

std::optional<bool> has_neighbour_entry(const std::string& ipv4) {
    in_addr destination{};
    if (::inet_pton(AF_INET, ipv4.c_str(), &destination) != 1) return std::nullopt;
    RouteNetlink netlink;

    // The next hop, and the interface it is reached on.
    rtmsg route{};
    route.rtm_family = AF_INET;
    route.rtm_dst_len = 32;
    std::vector<char> ask_route = request(RTM_GETROUTE, 0, route);
    add_attribute(ask_route, RTA_DST, &destination, sizeof destination);
    bool unicast = false;
    std::optional<std::uint32_t> interface;
    in_addr hop = destination;
    if (netlink.exchange(std::move(ask_route), [&](const nlmsghdr& message) {
            if (message.nlmsg_type != RTM_NEWROUTE ||
                message.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
                return;
            rtmsg found;
            std::memcpy(&found, NLMSG_DATA(&message), sizeof found);
            unicast = found.rtm_type == RTN_UNICAST;
            each_attribute(message, sizeof(rtmsg),
                           [&](unsigned type, const void* data, std::size_t size) {
                               if (type == RTA_OIF && size >= sizeof(std::uint32_t)) {
                                   std::uint32_t index;
                                   std::memcpy(&index, data, sizeof index);
                                   interface = index;
                               }
                               if (type == RTA_GATEWAY && size >= sizeof(in_addr))
                                   std::memcpy(&hop, data, sizeof hop);
                           });
        }) != 0)
        return std::nullopt;
    if (!unicast || !interface) return std::nullopt;

    ndmsg neighbour{};
    neighbour.ndm_family = AF_INET;
    neighbour.ndm_ifindex = static_cast<int>(*interface);
    std::vector<char> ask_neighbour = request(RTM_GETNEIGH, 0, neighbour);
    add_attribute(ask_neighbour, NDA_DST, &hop, sizeof hop);
    bool found = false;
    const int result = netlink.exchange(
        std::move(ask_neighbour),
        [&found](const nlmsghdr& message) { found = found || message.nlmsg_type == RTM_NEWNEIGH; });
    if (result == ENOENT) return false;
    if (result != 0) return std::nullopt;
    return found;
}

bool lacked_neighbour_entry(const std::string& ipv4, std::optional<std::uint64_t> fulls_before) {
    if (!fulls_before) return false;
    const std::optional<std::uint64_t> fulls = neighbour_table_fulls();
    if (!fulls || *fulls <= *fulls_before) return false;
    return has_neighbour_entry(ipv4) == false;
}

}  // namespace sondrik::net
