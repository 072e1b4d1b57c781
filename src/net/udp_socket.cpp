/*
 * Wraps the system's IPv4 UDP calls and keeps one process-wide registry of open sockets, so that a
 * single call can wake blocked readers at exit. A UdpSocket enters the registry when constructed
 * and leaves it before its descriptor is closed; other descriptors are entered and removed by
 * their owners. Both receive calls end in _receive(), which tells a shutdown, a failure and a real
 * datagram apart. System errors are returned as codes, except in the constructor, which throws.
 */
#include "net/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <vector>

namespace sondrik::net {
namespace {

std::error_code last_error() {
    // Call this directly after the failing call, before anything else can change errno.
    return {errno, std::system_category()};
}

bool to_sockaddr(const std::string& ip, uint16_t port, sockaddr_in& out) {
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return inet_pton(AF_INET, ip.c_str(), &out.sin_addr) == 1;
}

std::error_code invalid_address() {
    return std::make_error_code(std::errc::invalid_argument);
}

// Every open socket, so that stop_network() can wake whoever waits on one.
struct OpenSockets {
    // Guards both sets. `stopped` is atomic so that network_stopped() can read it without the
    // lock.
    std::mutex mutex;
    std::set<UdpSocket*> sockets;
    std::set<int> others;
    std::atomic<bool> stopped{false};
};

OpenSockets& open_sockets() {
    // Never deleted, so a socket destroyed late, during static destruction or on a thread still
    // running, can still lock the mutex and remove itself.
    static OpenSockets* registry = new OpenSockets;  // lives until the process ends
    return *registry;
}

}  // namespace

void stop_network() {
    OpenSockets& registry = open_sockets();
    std::lock_guard lock(registry.mutex);
    registry.stopped = true;
    // The lock is held throughout: a destructor has to wait at its erase(), so no pointer in the
    // set dangles and no descriptor is closed while this loop uses it.
    for (UdpSocket* sock : registry.sockets) sock->shutdown();
    for (int fd : registry.others) ::shutdown(fd, SHUT_RDWR);
}

void watch_socket(int fd) {
    OpenSockets& registry = open_sockets();
    std::lock_guard lock(registry.mutex);
    registry.others.insert(fd);
    // Checked under the lock that guards the insertion: a descriptor entered before the stop is
    // shut by stop_network()'s loop, one entered after it is shut here, and none slips between.
    if (registry.stopped) ::shutdown(fd, SHUT_RDWR);
}

void forget_socket(int fd) {
    OpenSockets& registry = open_sockets();
    std::lock_guard lock(registry.mutex);
    // Once closed, a descriptor's number can be given to a new socket, which stop_network() would
    // then shut down by mistake; hence removal comes first.
    registry.others.erase(fd);
}

bool network_stopped() {
    return open_sockets().stopped;
}

bool ReceiveResult::timed_out() const {
    // The first two are what the system reports when the receive time-out expires or a
    // non-blocking read finds nothing; the third is set by receive_within() when its poll runs
    // out.
    return error == std::errc::resource_unavailable_try_again ||
           error == std::errc::operation_would_block || error == std::errc::timed_out;
}

UdpSocket::UdpSocket() {
    _fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (_fd < 0) throw std::system_error(last_error(), "socket");
    OpenSockets& registry = open_sockets();
    std::lock_guard lock(registry.mutex);
    registry.sockets.insert(this);
    if (registry.stopped) shutdown();
}

UdpSocket::~UdpSocket() {
    {
        OpenSockets& registry = open_sockets();
        std::lock_guard lock(registry.mutex);
        registry.sockets.erase(this);
    }
    if (_fd >= 0) ::close(_fd);
}

std::error_code UdpSocket::bind(const std::string& ip, uint16_t port) {
    sockaddr_in addr;
    if (!to_sockaddr(ip, port, addr)) return invalid_address();
    if (::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return last_error();
    return {};
}

std::error_code UdpSocket::set_receive_timeout(std::chrono::milliseconds timeout) {
    timeval tv{};
    // Splits into whole seconds and the rest in microseconds: 1500 ms gives 1 s and 500000 us.
    // Zero means no time-out at all, so receive() then blocks until something arrives or the
    // socket is shut down.
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    if (::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return last_error();
    return {};
}

std::error_code UdpSocket::set_receive_buffer(int bytes) {
    // Beyond the system's limit only a privileged process may go; others
    // get as much as the limit allows.
    if (::setsockopt(_fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) return {};
    if (::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) return last_error();
    return {};
}

std::error_code UdpSocket::set_multicast_ttl(int ttl) {
    if (::setsockopt(_fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) return last_error();
    return {};
}

std::error_code UdpSocket::set_broadcast(bool enabled) {
    int on = enabled ? 1 : 0;
    if (::setsockopt(_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return last_error();
    return {};
}

std::error_code UdpSocket::set_reuse_address(bool enabled) {
    int on = enabled ? 1 : 0;
    if (::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return last_error();
    return {};
}

std::error_code UdpSocket::join_group(const std::string& group, const std::string& interface_ip) {
    ip_mreq mreq{};
    if (inet_pton(AF_INET, group.c_str(), &mreq.imr_multiaddr) != 1 ||
        inet_pton(AF_INET, interface_ip.c_str(), &mreq.imr_interface) != 1)
        return invalid_address();
    if (::setsockopt(_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0)
        return last_error();
    return {};
}

std::error_code UdpSocket::send_to(std::string_view data, const Endpoint& to) {
    sockaddr_in addr;
    if (!to_sockaddr(to.ip, to.port, addr)) return invalid_address();
    ssize_t sent =
        ::sendto(_fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (sent < 0) return last_error();
    return {};
}

ReceiveResult UdpSocket::receive(std::size_t max_size) {
    return _receive(max_size, 0);
}

ReceiveResult UdpSocket::receive_within(std::size_t max_size, std::chrono::milliseconds wait) {
    if (!_shut) {
        pollfd ready{_fd, POLLIN, 0};
        // A negative wait would make poll() block without limit, so a deadline already past
        // becomes 0, a mere look.
        const int ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
        int n;
        do {
            n = ::poll(&ready, 1, ms);
        } while (n < 0 && errno == EINTR);
        if (n == 0) {
            ReceiveResult result;
            result.error = std::make_error_code(std::errc::timed_out);
            return result;
        }
    }
    // Another reader of the socket may have taken the datagram meanwhile:
    // then this counts as a time-out too.
    return _receive(max_size, MSG_DONTWAIT);
}

std::vector<std::size_t> wait_readable(const std::vector<UdpSocket*>& sockets,
                                       std::chrono::milliseconds wait) {
    std::vector<std::size_t> ready;
    std::vector<pollfd> fds;
    fds.reserve(sockets.size());
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        if (sockets[i]->_shut) ready.push_back(i);
        fds.push_back(pollfd{sockets[i]->_fd, POLLIN, 0});
    }
    // A shut-down socket makes the call return without polling, so datagrams on the other sockets
    // are not listed this time. An empty list returns at once too, instead of sleeping for `wait`.
    if (!ready.empty() || fds.empty()) return ready;
    const int ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
    int n;
    do {
        n = ::poll(fds.data(), fds.size(), ms);
    } while (n < 0 && errno == EINTR);
    for (std::size_t i = 0; n > 0 && i < fds.size(); ++i)
        if (fds[i].revents != 0) ready.push_back(i);
    return ready;
}

ReceiveResult UdpSocket::_receive(std::size_t max_size, int flags) {
    ReceiveResult result;
    if (_shut) {
        result.error = std::make_error_code(std::errc::not_connected);
        return result;
    }
    std::string buffer(max_size, '\0');
    sockaddr_in from{};
    msghdr message{};
    iovec part{buffer.data(), buffer.size()};
    ssize_t n;
    do {
        // Rebuilt for each attempt, because recvmsg() also writes to this structure, such as the
        // address length and the flags.
        message = msghdr{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        n = ::recvmsg(_fd, &message, flags);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        result.error = last_error();
        return result;
    }
    // After shutdown() a blocked receive returns 0 with no sender; a real
    // empty datagram always has one.
    if (_shut) {
        result.error = std::make_error_code(std::errc::not_connected);
        return result;
    }
    buffer.resize(static_cast<std::size_t>(n));
    if ((message.msg_flags & MSG_TRUNC) != 0) {
        // The line the cut went through is not read at all: its shorter
        // text could name another host or hold half a character.
        const std::size_t line_end = buffer.rfind("\r\n");
        // "A: 1\r\nB: 2" has its last CR LF at 4, so 6 bytes stay: "A: 1\r\n". Without a CR LF the
        // data becomes empty, yet the datagram still counts as received, marked truncated.
        buffer.resize(line_end == std::string::npos ? 0 : line_end + 2);
        result.datagram.truncated = true;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    result.datagram.data = std::move(buffer);
    result.datagram.from = Endpoint{text, ntohs(from.sin_port)};
    return result;
}

uint16_t UdpSocket::local_port() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // After a bind to port 0 this gives the port the system picked; 0 stands for a failed query.
    if (::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

void UdpSocket::shutdown() {
    // Set before the system call, so that a reader woken by it already sees the flag and reports
    // not_connected instead of an empty datagram.
    _shut = true;
    ::shutdown(_fd, SHUT_RDWR);
}

std::unique_ptr<UdpSocket> try_open_socket() {
    try {
        return std::make_unique<UdpSocket>();
    } catch (const std::system_error&) {
        return nullptr;
    }
}

std::unique_ptr<UdpSocket> open_bound_socket(const std::string& ip, uint16_t port) {
    auto sock = try_open_socket();
    // bind() returns an error code, which is true on failure; the reset then closes the socket.
    if (sock && sock->bind(ip, port)) sock.reset();
    return sock;
}

}  // namespace sondrik::net
