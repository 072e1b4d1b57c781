/*
 * Runs timed readings as loops that send a copy when it is due, check whether the reading is over,
 * and then block in the channel no longer than the nearest deadline. ReadingState holds one
 * reading's deadlines and serves both loops: read_with_repeats has one for the whole channel,
 * LaneReading one per running lane. The caller's verdict on each datagram goes back into that
 * state and can move the end of the silence. SocketChannel supplies both kinds of channel over the
 * same UDP sockets. Lanes have to be started before run, which otherwise returns at once.
 */
#include "net/repeated_request.h"

#include <algorithm>

#include "net/repeats.h"

namespace sondrik::net {
namespace {

using Clock = std::chrono::steady_clock;

// The state of one reading: its copies, its last news and its cap.
struct ReadingState {
    ReadingState(Clock::time_point first_send, const ReadingRules& rules)
        : repeats(first_send, rules.silence),
          last_news(first_send),
          cap_ends(first_send + rules.cap) {}

    Repeats repeats;
    Clock::time_point last_news;
    Clock::time_point cap_ends;

    // How the reading stands at `at`: ended (and why), or when it must be
    // looked at again at the latest; a copy due is sent by the caller first.
    std::optional<ReadingEnd> ended(Clock::time_point at, const ReadingRules& rules,
                                    Clock::time_point& wake_at) const {
        // The cap is tested first, so a reading past both limits ends as cap. The caller may use
        // wake_at only when no end is returned.
        if (at >= cap_ends) return ReadingEnd::cap;
        wake_at = cap_ends;
        if (rules.silence) {
            // The silence counts from the later of the two. With a silence of 3 s, a last send at
            // 1 s and news at 2 s, reading ends at 5 s.
            const Clock::time_point silence_ends =
                std::max(repeats.last_send(), last_news) + *rules.silence;
            if (at >= silence_ends) return ReadingEnd::silence;
            wake_at = std::min(wake_at, silence_ends);
        }
        if (const auto next = repeats.next()) wake_at = std::min(wake_at, *next);
        return std::nullopt;
    }

    // What the caller made of a datagram heard at `at`; true when it ends
    // the reading.
    bool heard(Heard what, Clock::time_point at) {
        switch (what) {
            case Heard::old:
                repeats.heard(at, false);
                return false;
            case Heard::news:
                last_news = at;
                repeats.heard(at, true);
                return false;
            case Heard::enough:
                return true;
        }
        return false;
    }
};

}  // namespace

ReadingEnd read_with_repeats(RequestChannel& channel, Clock::time_point first_send,
                             const ReadingRules& rules,
                             const std::function<Heard(const Received&)>& heard,
                             std::stop_token stop, const Now& now) {
    // If the stop was requested already, the callback runs right here; otherwise it runs on the
    // thread that requests the stop, possibly during a read.
    const std::stop_callback wake(stop, [&channel] { channel.interrupt(); });
    ReadingState reading(first_send, rules);
    while (true) {
        if (stop.stop_requested()) return ReadingEnd::stopped;
        const Clock::time_point at = now();
        // A due copy goes out before the silence is judged, because the send itself restarts the
        // silence. The clock is then read afresh.
        if (at < reading.cap_ends && reading.repeats.due(at)) {
            channel.send();
            reading.repeats.sent(at);
            continue;
        }
        Clock::time_point wake_at;
        if (const auto end = reading.ended(at, rules, wake_at)) return *end;
        // Rounded up, so that 0.4 ms left becomes a wait of 1 ms; rounded down it would be 0, and
        // the loop would spin until the deadline.
        const std::optional<std::vector<Received>> received =
            channel.read(std::chrono::ceil<std::chrono::milliseconds>(wake_at - at));
        // Tested before the result, since an interrupted read may return nothing and would then be
        // reported as failed.
        if (stop.stop_requested()) return ReadingEnd::stopped;
        if (!received) return ReadingEnd::failed;
        for (const Received& datagram : *received)
            if (reading.heard(heard(datagram), now())) return ReadingEnd::enough;
    }
}

struct LaneReading::Lane : ReadingState {
    using ReadingState::ReadingState;
};

LaneReading::LaneReading(LaneChannel& channel, ReadingRules rules, const Now& now)
    : _channel(channel), _rules(rules), _now(now) {}

// Defined here, where Lane is complete, because destroying the unique_ptrs needs the full type.
LaneReading::~LaneReading() = default;

std::error_code LaneReading::start(std::size_t lane) {
    if (_lanes.size() <= lane) _lanes.resize(lane + 1);
    // Taken before the send, so the time spent sending counts towards the cap and the silence.
    const Clock::time_point at = _now();
    if (std::error_code error = _channel.send(lane)) {
        _lanes[lane].reset();
        return error;
    }
    _lanes[lane] = std::make_unique<Lane>(at, _rules);
    return {};
}

void LaneReading::run(const std::function<Heard(const Received&)>& heard, const Ended& ended,
                      std::stop_token stop) {
    const std::stop_callback wake(stop, [this] { _channel.interrupt(); });
    const auto end_lane = [&](std::size_t lane, ReadingEnd end) {
        // Cleared before the callback, which may start the same lane again; clearing afterwards
        // would destroy the new reading.
        _lanes[lane].reset();
        ended(lane, end);
    };
    while (true) {
        if (stop.stop_requested()) return;
        const Clock::time_point at = _now();
        // Copies that are due go out first, in the lanes' order; then the
        // lanes whose reading is over end, which may start others.
        bool any = false;
        Clock::time_point wake_at = Clock::time_point::max();
        // The size is read on each turn because an ended lane's callback may start a higher one
        // and grow the vector.
        for (std::size_t lane = 0; lane < _lanes.size(); ++lane) {
            Lane* reading = _lanes[lane].get();
            if (reading == nullptr) continue;
            if (_channel.failed(lane)) {
                end_lane(lane, ReadingEnd::failed);
                continue;
            }
            if (at < reading->cap_ends && reading->repeats.due(at)) {
                (void)_channel.send(lane);
                reading->repeats.sent(at);
            }
            Clock::time_point lane_wake;
            if (const auto end = reading->ended(at, _rules, lane_wake)) {
                end_lane(lane, *end);
                continue;
            }
            any = true;
            // One wait serves all lanes, so the earliest deadline counts: with lanes due in 400
            // and 250 ms, the read waits 250.
            wake_at = std::min(wake_at, lane_wake);
        }
        if (!any) {
            // An end may have started a lane behind the one looked at.
            if (std::none_of(_lanes.begin(), _lanes.end(),
                             [](const auto& l) { return l != nullptr; }))
                return;
            continue;
        }
        const std::optional<std::vector<Received>> received =
            _channel.read(std::chrono::ceil<std::chrono::milliseconds>(wake_at - at));
        if (stop.stop_requested()) return;
        if (!received) {
            for (std::size_t lane = 0; lane < _lanes.size(); ++lane)
                if (_lanes[lane] != nullptr) end_lane(lane, ReadingEnd::failed);
            // Goes round again instead of returning, as the callbacks may have started lanes.
            continue;
        }
        for (const Received& datagram : *received) {
            // An earlier datagram of this batch may have ended the lane.
            if (datagram.socket >= _lanes.size() || _lanes[datagram.socket] == nullptr) continue;
            if (_lanes[datagram.socket]->heard(heard(datagram), _now()))
                end_lane(datagram.socket, ReadingEnd::enough);
        }
    }
}

SocketChannel::SocketChannel(std::vector<UdpSocket*> sockets, Request request, Endpoint to,
                             std::size_t max_size)
    : _sockets(std::move(sockets)),
      _failed(_sockets.size(), false),
      _request(std::move(request)),
      _to(std::move(to)),
      _max_size(max_size) {
    // A null socket is marked as failed here, and the other methods rely on that mark before they
    // use the pointer.
    for (std::size_t i = 0; i < _sockets.size(); ++i) _failed[i] = _sockets[i] == nullptr;
}

void SocketChannel::send() {
    // The request is built anew for each socket, and a send that fails does not keep the others
    // from sending.
    for (std::size_t i = 0; i < _sockets.size(); ++i)
        if (!_failed[i]) (void)_sockets[i]->send_to(_request(*_sockets[i]), _to);
}

std::error_code SocketChannel::send(std::size_t lane) {
    if (lane >= _sockets.size() || _failed[lane])
        return std::make_error_code(std::errc::bad_file_descriptor);
    return _sockets[lane]->send_to(_request(*_sockets[lane]), _to);
}

std::optional<std::vector<Received>> SocketChannel::read(std::chrono::milliseconds wait) {
    std::vector<UdpSocket*> open;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < _sockets.size(); ++i) {
        if (_failed[i]) continue;
        open.push_back(_sockets[i]);
        // Maps an index into the open sockets back to the lane. If socket 0 has failed, open[0] is
        // socket 1 and positions[0] is 1.
        positions.push_back(i);
    }
    if (open.empty()) return std::nullopt;
    std::vector<Received> received;
    // A deadline already past gives a negative wait, which becomes a plain poll.
    for (std::size_t ready : wait_readable(open, std::max(wait, std::chrono::milliseconds(0)))) {
        // Everything already waiting on the socket, so that a burst of
        // answers costs one wait, not one each.
        while (true) {
            ReceiveResult result =
                open[ready]->receive_within(_max_size, std::chrono::milliseconds(0));
            if (!result) {
                // Shut down (a stop, or the program's end) or broken: nothing
                // more comes to this socket.
                if (!result.timed_out()) _failed[positions[ready]] = true;
                break;
            }
            received.push_back({std::move(result.datagram), positions[ready]});
            // The limit returns control to the caller during a flood, so that its deadlines are
            // still looked at; the rest is left for the next read.
            if (received.size() >= MAX_BATCH) break;
        }
        if (received.size() >= MAX_BATCH) break;
    }
    // Datagrams read before the last socket failed are still delivered; the next call then finds
    // no open socket and returns nothing.
    if (received.empty() && std::find(_failed.begin(), _failed.end(), false) == _failed.end())
        return std::nullopt;
    return received;
}

void SocketChannel::interrupt() {
    // Leaves _failed alone, since this may run on another thread during a read; read marks a
    // socket once receiving from it fails.
    for (UdpSocket* socket : _sockets)
        if (socket != nullptr) socket->shutdown();
}

}  // namespace sondrik::net
