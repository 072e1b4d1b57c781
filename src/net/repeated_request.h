// A request sent by UDP and the reading of what comes back, the same for the
// SSDP search, the legacy broadcast and the settings request: the request
// goes out again twice (Repeats), reading ends once a time of silence has
// passed with no send and no *new* answer (repeated answers of devices
// already heard do not hold it), at a hard cap after the first send
// whatever arrives, when the caller has heard enough, or at a stop.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "net/udp_socket.h"

namespace sondrik::net {

// What the caller made of one datagram.
enum class Heard {
    old,     // nothing new: a repeat, or not an answer at all
    news,    // a new answer: the silence starts again
    enough,  // what was waited for: reading ends
};

enum class ReadingEnd { silence, cap, enough, stopped, failed };

struct ReadingRules {
    // Reading ends once this long has passed after the last send and the
    // last new answer; nothing: only the cap (or enough, or a stop) ends it.
    std::optional<std::chrono::milliseconds> silence;
    std::chrono::milliseconds cap{10000};
};

// One datagram and the position of the socket that read it.
struct Received {
    Datagram datagram;
    std::size_t socket = 0;
};

// Where the request goes out and the answers come in: real sockets, or
// anything else that tries the rules without a network.
class RequestChannel {
  public:
    virtual ~RequestChannel() = default;
    // Sends the request again (a failure leaves the answers to read).
    virtual void send() = 0;
    // What arrived within `wait`: empty on time-out; nothing when no
    // socket is left to read (shut down, or failed).
    virtual std::optional<std::vector<Received>> read(std::chrono::milliseconds wait) = 0;
    // Makes a read under way, and every later one, return at once.
    virtual void interrupt() = 0;
};

using Now = std::function<std::chrono::steady_clock::time_point()>;

// Reads after a first send made at `first_send` by the caller, sending the
// repeats as they fall due, and tells `heard` of every datagram.
ReadingEnd read_with_repeats(RequestChannel& channel,
                             std::chrono::steady_clock::time_point first_send,
                             const ReadingRules& rules,
                             const std::function<Heard(const Received&)>& heard,
                             std::stop_token stop = {},
                             const Now& now = &std::chrono::steady_clock::now);

// The channel over sockets that each send `request(socket)` to `to`.
class SocketChannel : public RequestChannel {
  public:
    using Request = std::function<std::string(UdpSocket& socket)>;
    SocketChannel(std::vector<UdpSocket*> sockets, Request request, Endpoint to,
                  std::size_t max_size);

    void send() override;
    std::optional<std::vector<Received>> read(std::chrono::milliseconds wait) override;
    void interrupt() override;

  private:
    std::vector<UdpSocket*> _sockets;
    std::vector<bool> _failed;
    Request _request;
    Endpoint _to;
    std::size_t _max_size;
};

}  // namespace sondrik::net
