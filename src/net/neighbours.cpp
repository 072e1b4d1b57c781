/*
 * Asks the Linux kernel over rtnetlink about its IPv4 neighbour (ARP) table, to tell whether a
 * device could not be reached because the table had no room for it. neighbour_shortage_for() joins
 * the steps: it reads the table's limits and counts, and only if the table is nearly full looks up
 * the route to the address and then the next hop's entry. Each query opens a socket of its own, so
 * queries share no state. What is shared is the hold-back log, a list under a mutex that record()
 * fills and since() sums up. A query that fails gives nothing, which does not count as a shortage.
 */
#include "net/neighbours.h"

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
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
        // With nl_pid left at zero the kernel picks a free address for the socket, so several can
        // be open at once. A failed bind leaves _fd at -1, just as a failed socket() does, and
        // exchange() then returns -1.
        if (::bind(_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            ::close(_fd);
            _fd = -1;
        }
    }
    ~RouteNetlink() {
        if (_fd >= 0) ::close(_fd);
    }
    // A copy would hold the same descriptor, and the second destructor would close a number that
    // may by then belong to something else.
    RouteNetlink(const RouteNetlink&) = delete;
    RouteNetlink& operator=(const RouteNetlink&) = delete;

    // Sends the request (a netlink header followed by its body and
    // attributes) and hands each reply message to on_reply until the
    // exchange ends. Returns 0 when it ended well, the kernel's (positive)
    // error number when it refused, or -1 when the exchange failed.
    int exchange(std::vector<char> request, const std::function<void(const nlmsghdr&)>& on_reply) {
        if (_fd < 0) return -1;
        auto* header = reinterpret_cast<nlmsghdr*>(request.data());
        // The length is written here and not in request(), because add_attribute() may have made
        // the message longer since.
        header->nlmsg_len = static_cast<std::uint32_t>(request.size());
        // A new number for each exchange lets the loop skip replies that belong to an earlier one
        // on the same socket; neighbour_entry() makes two.
        header->nlmsg_seq = ++_seq;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(_fd, request.data(), request.size(), 0,
                     reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
            return -1;
        // NLM_F_DUMP is made of two bits, so both are compared. A dump brings many messages and
        // ends with NLMSG_DONE; a plain request brings one reply and no end mark, and waiting for
        // more would run into the time-out.
        const bool dump = (header->nlmsg_flags & NLM_F_DUMP) == NLM_F_DUMP;
        std::vector<char> buffer(32 * 1024);
        while (true) {
            const ssize_t n = ::recv(_fd, buffer.data(), buffer.size(), 0);
            if (n < 0 && errno == EINTR) continue;
            // The receive time-out ends up here too, as a failed exchange.
            if (n <= 0) return -1;
            auto length = static_cast<unsigned>(n);
            // One datagram can hold several messages. NLMSG_NEXT takes each one's size off length,
            // and NLMSG_OK stops the loop before a message that would reach past the received
            // bytes.
            for (const auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data());
                 NLMSG_OK(message, length); message = NLMSG_NEXT(message, length)) {
                if (message->nlmsg_seq != _seq) continue;
                if (message->nlmsg_type == NLMSG_DONE) return 0;
                if (message->nlmsg_type == NLMSG_ERROR) {
                    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return -1;
                    const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                    // The kernel sends the error number negated: -ENOENT arrives and ENOENT is
                    // returned, which keeps it apart from the -1 of a failed exchange.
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
    // Body must be the plain kernel struct for this request type, since its bytes are copied as
    // they are. The vector starts zeroed, so padding and the fields not set here go out as zero.
    std::vector<char> message(NLMSG_LENGTH(sizeof(Body)));
    auto* header = reinterpret_cast<nlmsghdr*>(message.data());
    header->nlmsg_type = type;
    header->nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | flags);
    std::memcpy(NLMSG_DATA(header), &body, sizeof body);
    // The padding puts the first attribute where the kernel looks for it. The resize may move the
    // buffer, so header must not be used after it.
    message.resize(NLMSG_ALIGN(message.size()));
    return message;
}

void add_attribute(std::vector<char>& message, std::uint16_t type, const void* data,
                   std::size_t size) {
    rtattr attribute{};
    attribute.rta_type = type;
    // rta_len counts the attribute's header and data without padding, while the message grows by
    // the padded size. For 5 bytes of data that is a length of 9 and a growth of 12, so the next
    // attribute starts aligned again.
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
    // Without this check the subtraction below would wrap for a short message, and the loop would
    // read far past its end.
    if (message.nlmsg_len < NLMSG_SPACE(body_size)) return;
    auto length = static_cast<unsigned>(message.nlmsg_len - NLMSG_SPACE(body_size));
    const auto* attribute = reinterpret_cast<const rtattr*>(
        reinterpret_cast<const char*>(NLMSG_DATA(&message)) + NLMSG_ALIGN(body_size));
    for (; RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length))
        on_attribute(attribute->rta_type, RTA_DATA(attribute), RTA_PAYLOAD(attribute));
}

}  // namespace

std::optional<NeighbourTable> read_neighbour_table() {
    RouteNetlink netlink;
    ndtmsg body{};
    body.ndtm_family = AF_INET;
    std::optional<NeighbourTable> table;
    // The dump can hold other messages than the one wanted, so each is read into a fresh record
    // and kept only if it passes the test at the end of the callback.
    const int result = netlink.exchange(
        request(RTM_GETNEIGHTBL, NLM_F_DUMP, body), [&table](const nlmsghdr& message) {
            if (message.nlmsg_type != RTM_NEWNEIGHTBL) return;
            // The table's own message holds its limits and counts; those of
            // each interface's settings that follow hold neither.
            bool arp = false, config = false, stats = false;
            NeighbourTable found;
            std::uint32_t* thresholds[] = {&found.gc_thresh1, &found.gc_thresh2, &found.gc_thresh3};
            each_attribute(
                message, sizeof(ndtmsg), [&](unsigned type, const void* data, std::size_t size) {
                    // strnlen keeps the comparison inside the attribute even when the name has no
                    // terminating NUL.
                    if (type == NDTA_NAME)
                        arp = std::string_view(static_cast<const char*>(data),
                                               strnlen(static_cast<const char*>(data), size)) ==
                              "arp_cache";
                    if ((type == NDTA_THRESH1 || type == NDTA_THRESH2 || type == NDTA_THRESH3) &&
                        size >= sizeof(std::uint32_t))
                        std::memcpy(thresholds[type == NDTA_THRESH1   ? 0
                                               : type == NDTA_THRESH2 ? 1
                                                                      : 2],
                                    data, sizeof(std::uint32_t));
                    if (type == NDTA_CONFIG && size >= sizeof(ndt_config)) {
                        ndt_config read;
                        // Copied out instead of read in place: attributes are aligned to 4 bytes
                        // only, and the statistics hold 64-bit counters.
                        std::memcpy(&read, data, sizeof read);
                        found.entries = read.ndtc_entries;
                        config = true;
                    }
                    if (type == NDTA_STATS && size >= sizeof(ndt_stats)) {
                        ndt_stats read;
                        std::memcpy(&read, data, sizeof read);
                        found.table_fulls = read.ndts_table_fulls;
                        stats = true;
                    }
                });
            if (arp && config && stats && found.gc_thresh3 > 0) table = found;
        });
    // A dump that broke off is dropped, even if the table had been found by then.
    if (result != 0) return std::nullopt;
    return table;
}

bool is_full(const NeighbourTable& table) {
    // The table counts as full a little below its hard limit, as the count may have moved since
    // the connection failed. With gc_thresh3 at 1024 the slack is 16 and 1008 entries are enough;
    // with 256 the minimum of 8 applies and 248 are. The sum is made in 64 bits so that it cannot
    // wrap.
    const std::uint32_t slack = std::max<std::uint32_t>(8, table.gc_thresh3 / 64);
    return table.gc_thresh3 > 0 && std::uint64_t{table.entries} + slack >= table.gc_thresh3;
}

// Takes two exchanges: the route first, then the entry for the next hop on the interface the route
// names. Text that is no dotted quad, such as a host name, gives nothing.
std::optional<NeighbourEntry> neighbour_entry(const std::string& ipv4) {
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
    // A destination on the local link has no gateway in its route and is its own next hop;
    // RTA_GATEWAY replaces this for one behind a router, whose entry is then the one that matters.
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
    // Other route types, such as one to this host or a broadcast address, have no single neighbour
    // to look for.
    if (!unicast || !interface) return std::nullopt;

    ndmsg neighbour{};
    neighbour.ndm_family = AF_INET;
    neighbour.ndm_ifindex = static_cast<int>(*interface);
    std::vector<char> ask_neighbour = request(RTM_GETNEIGH, 0, neighbour);
    add_attribute(ask_neighbour, NDA_DST, &hop, sizeof hop);
    NeighbourEntry entry;
    const int result =
        netlink.exchange(std::move(ask_neighbour), [&entry](const nlmsghdr& message) {
            if (message.nlmsg_type != RTM_NEWNEIGH) return;
            entry.exists = true;
            if (message.nlmsg_len >= NLMSG_LENGTH(sizeof(ndmsg))) {
                ndmsg found;
                std::memcpy(&found, NLMSG_DATA(&message), sizeof found);
                entry.state = found.ndm_state;
            }
            each_attribute(message, sizeof(ndmsg),
                           [&entry](unsigned type, const void*, std::size_t size) {
                               // An entry exists as soon as the kernel starts to resolve an
                               // address; the link address comes with the answer.
                               if (type == NDA_LLADDR && size > 0) entry.link_address = true;
                           });
        });
    // ENOENT is a clear answer, that there is no entry, and must stay apart from a failed query:
    // has_neighbour_entry() turns the first into false and the second into nothing.
    if (result == ENOENT) return NeighbourEntry{};
    if (result != 0) return std::nullopt;
    return entry;
}

// Existence alone proves little, since the kernel makes the entry before it has an answer.
// NUD_INCOMPLETE and NUD_FAILED are therefore not among the accepted states, while NUD_STALE is:
// its address was learned and is merely old.
bool shows_host(const NeighbourEntry& entry) {
    constexpr std::uint16_t ANSWERED =
        NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT;
    return entry.exists && entry.link_address && (entry.state & ANSWERED) != 0;
}

std::optional<bool> has_neighbour_entry(const std::string& ipv4) {
    const std::optional<NeighbourEntry> entry = neighbour_entry(ipv4);
    if (!entry) return std::nullopt;
    return entry->exists;
}

bool lacked_neighbour_entry(const std::optional<NeighbourTable>& table,
                            std::optional<bool> has_entry) {
    // Comparing the optional with false is deliberate: an empty one is not equal to false, so an
    // unknown entry does not count as lacking. Writing !has_entry would test for emptiness
    // instead.
    return table && is_full(*table) && has_entry == false;
}

std::optional<NeighbourTable> neighbour_shortage_for(const std::string& ipv4) {
    std::optional<NeighbourTable> table = read_neighbour_table();
    // Checked first so that the route and neighbour queries are made only when the table is nearly
    // full.
    if (!table || !is_full(*table)) return std::nullopt;
    if (!lacked_neighbour_entry(table, has_neighbour_entry(ipv4))) return std::nullopt;
    return table;
}

NeighbourThresholds suggested_neighbour_thresholds(const NeighbourTable& table,
                                                   std::size_t devices) {
    // Twice the devices (an entry per device on each adapter that meets it,
    // and the rest of the machine's), and at least twice today's limit.
    const std::uint64_t wanted = std::max<std::uint64_t>(
        {2 * std::uint64_t{table.gc_thresh3}, 2 * std::uint64_t{devices}, 1024});
    // Rounds up to a power of two. For a gc_thresh3 of 1024 and 3000 devices, wanted is 6000 and
    // limit 8192, which gives thresholds of 1024, 4096 and 8192. The cap keeps the values within
    // 32 bits, and at_least() keeps a suggestion from falling below the present setting.
    std::uint64_t limit = 1;
    while (limit < wanted) limit *= 2;
    limit = std::min<std::uint64_t>(limit, std::uint64_t{1} << 30);
    const auto at_least = [](std::uint64_t value, std::uint32_t now) {
        return static_cast<std::uint32_t>(std::max<std::uint64_t>(value, now));
    };
    return {at_least(limit / 8, table.gc_thresh1), at_least(limit / 2, table.gc_thresh2),
            at_least(limit, table.gc_thresh3)};
}

// Drops events from the front, oldest first, once they are over an hour older than the new one or
// number more than 131072. Only the latest table is kept, not one per event. first_of_fetch is
// true once per http_get() call, however many of its attempts are held back.
void NeighbourHoldBackLog::record(time_point when, const NeighbourTable& table,
                                  bool first_of_fetch) {
    constexpr auto KEPT = std::chrono::hours(1);
    constexpr std::size_t MOST = std::size_t{1} << 17;
    std::lock_guard lock(_mutex);
    _events.push_back({when, first_of_fetch});
    _table = table;
    while (!_events.empty() && (_events.size() > MOST || when - _events.front().when > KEPT))
        _events.pop_front();
}

std::optional<NeighbourHoldBack> NeighbourHoldBackLog::since(time_point since) const {
    std::lock_guard lock(_mutex);
    // Recorded in the order of their times, near enough: the threads that
    // record read the same clock moments apart.
    const auto from = std::find_if(_events.begin(), _events.end(),
                                   [since](const Event& event) { return event.when >= since; });
    if (from == _events.end()) return std::nullopt;
    NeighbourHoldBack held{from->when, from->when, 0, 0, _table};
    for (auto event = from; event != _events.end(); ++event) {
        // Events can be slightly out of order, so an older one may follow the first match; first
        // and last are widened by min and max for the same reason.
        if (event->when < since) continue;
        held.first = std::min(held.first, event->when);
        held.last = std::max(held.last, event->when);
        ++held.attempts;
        // A fetch held back three times adds 3 attempts and 1 fetch. If its first event lies
        // before since, it adds only the later attempts and no fetch.
        if (event->first_of_fetch) ++held.fetches;
    }
    return held;
}

NeighbourHoldBackLog& NeighbourHoldBackLog::shared() {
    // Built on first use, which C++ makes safe when several threads arrive at once.
    static NeighbourHoldBackLog log;
    return log;
}

std::optional<NeighbourHoldBack> neighbour_table_held_back(
    std::chrono::steady_clock::time_point since) {
    return NeighbourHoldBackLog::shared().since(since);
}

}  // namespace sondrik::net
