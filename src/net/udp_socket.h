// RAII IPv4 UDP socket: the handful of socket calls the program makes, with
// operating-system errors returned as values instead of thrown.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace sondrik::net {

struct Endpoint {
    std::string ip;
    uint16_t port = 0;

    bool operator==(const Endpoint&) const = default;
    std::string to_string() const { return ip + ":" + std::to_string(port); }
};

struct Datagram {
    std::string data;
    Endpoint from;
    // The datagram was longer than the buffer it was read into: `data` holds
    // its complete lines only (up to its last CR LF), never the line the cut
    // went through.
    bool truncated = false;
};

// One received datagram, or why there is none.
struct ReceiveResult {
    Datagram datagram;
    std::error_code error;  // empty when a datagram arrived
    bool timed_out() const;
    explicit operator bool() const { return !error; }
};

class UdpSocket {
  public:
    // Opens an IPv4 UDP socket; throws std::system_error when the system refuses one.
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    [[nodiscard]] std::error_code bind(const std::string& ip, uint16_t port);
    [[nodiscard]] std::error_code set_receive_timeout(std::chrono::milliseconds timeout);
    [[nodiscard]] std::error_code set_receive_buffer(int bytes);
    [[nodiscard]] std::error_code set_multicast_ttl(int ttl);
    [[nodiscard]] std::error_code set_broadcast(bool enabled);
    // Lets this socket share its port with other sockets that allow it too
    // (SO_REUSEADDR; set before bind).
    [[nodiscard]] std::error_code set_reuse_address(bool enabled);
    // Joins a multicast group on the interface that owns interface_ip.
    [[nodiscard]] std::error_code join_group(const std::string& group,
                                             const std::string& interface_ip);
    [[nodiscard]] std::error_code send_to(std::string_view data, const Endpoint& to);
    // Receives one datagram. One longer than max_size is cut to max_size and
    // then back to its last CR LF, so that a header line the cut went
    // through is not read as a shorter one; it is marked truncated.
    ReceiveResult receive(std::size_t max_size);
    // The same, but waits at most `wait` whatever the receive time-out is.
    ReceiveResult receive_within(std::size_t max_size, std::chrono::milliseconds wait);
    uint16_t local_port() const;

    // Wakes every thread blocked in receive() and makes later receives fail at
    // once; the descriptor itself stays open until destruction.
    void shutdown();

  private:
    friend std::vector<std::size_t> wait_readable(const std::vector<UdpSocket*>& sockets,
                                                  std::chrono::milliseconds wait);
    ReceiveResult _receive(std::size_t max_size, int flags);

    int _fd = -1;
    std::atomic<bool> _shut{false};
};

// Waits until at least one of the sockets has a datagram to read, at most
// `wait`; the positions of those that have one (none on time-out). A socket
// that was shut down counts as readable, so that its reader learns of it.
std::vector<std::size_t> wait_readable(const std::vector<UdpSocket*>& sockets,
                                       std::chrono::milliseconds wait);

// At program exit: shuts every open socket down, which wakes the threads
// blocked in receive(), and makes sockets opened afterwards fail at once, so
// that no worker starts new work on the network. There is no way back.
void stop_network();
bool network_stopped();
// Other sockets (an HTTP transfer's) that stop_network() shuts down as well;
// a descriptor is forgotten before it is closed.
void watch_socket(int fd);
void forget_socket(int fd);

// A new socket, or nothing when the system has none to give.
std::unique_ptr<UdpSocket> try_open_socket();
// A new socket bound to (ip, port), or nothing when either step fails.
std::unique_ptr<UdpSocket> open_bound_socket(const std::string& ip, uint16_t port);

}  // namespace sondrik::net
