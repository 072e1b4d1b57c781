// A request sent by UDP and the reading of what comes back, the same for the
// SSDP search, the legacy broadcast and the settings request: the request
// goes out again (Repeats), reading ends once a time of silence has passed
// with no send and no *new* answer (repeated answers of devices already
// heard do not hold it), at a hard cap after the first send whatever
// arrives, when the caller has heard enough, or at a stop. One reading may
// run over several sockets at once (the settings request), or each socket
// of a set may have a reading of its own, all read with one wait (the
// searches: LaneReading).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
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

// Sockets that each have a reading of their own (a lane), sent from one by
// one and read together.
class LaneChannel {
  public:
    virtual ~LaneChannel() = default;
    // Sends the request from the lane's socket.
    virtual std::error_code send(std::size_t lane) = 0;
    // What arrived on any lane within `wait`, each with its lane: empty on
    // time-out; nothing when no socket is left to read.
    virtual std::optional<std::vector<Received>> read(std::chrono::milliseconds wait) = 0;
    // True once the lane's socket can no longer be read (shut down, broken).
    virtual bool failed(std::size_t lane) const = 0;
    virtual void interrupt() = 0;
};

// The readings of a channel's lanes side by side, each with the rules of
// read_with_repeats counted from its own first send: its own repeats, its
// own silence, its own cap.
class LaneReading {
  public:
    using Ended = std::function<void(std::size_t lane, ReadingEnd end)>;
    LaneReading(LaneChannel& channel, ReadingRules rules,
                const Now& now = &std::chrono::steady_clock::now);
    ~LaneReading();
    LaneReading(const LaneReading&) = delete;
    LaneReading& operator=(const LaneReading&) = delete;

    // Starts the lane's reading with its first send, made now; the send's
    // error when it failed, and the lane then has no reading.
    std::error_code start(std::size_t lane);
    // Reads until no lane's reading runs, telling `heard` of every datagram
    // of a running lane (what comes to another is dropped) and `ended` of
    // each lane's end once; `ended` may start further lanes. A stop ends
    // every reading at once, without telling `ended`.
    void run(const std::function<Heard(const Received&)>& heard, const Ended& ended,
             std::stop_token stop = {});

  private:
    struct Lane;
    LaneChannel& _channel;
    const ReadingRules _rules;
    const Now _now;
    std::vector<std::unique_ptr<Lane>> _lanes;  // by lane number; null: not running
};

// The channel over sockets that each send `request(socket)` to `to`: one
// reading over all of them (RequestChannel), or one lane each. A null
// socket is a lane that has failed from the start.
class SocketChannel : public RequestChannel, public LaneChannel {
  public:
    using Request = std::function<std::string(UdpSocket& socket)>;
    SocketChannel(std::vector<UdpSocket*> sockets, Request request, Endpoint to,
                  std::size_t max_size);

    void send() override;
    std::error_code send(std::size_t lane) override;
    std::optional<std::vector<Received>> read(std::chrono::milliseconds wait) override;
    bool failed(std::size_t lane) const override { return _failed[lane]; }
    void interrupt() override;

  private:
    // Datagrams taken from the sockets in one read at most.
    static constexpr std::size_t MAX_BATCH = 256;
    std::vector<UdpSocket*> _sockets;
    std::vector<bool> _failed;
    Request _request;
    Endpoint _to;
    std::size_t _max_size;
};

}  // namespace sondrik::net
