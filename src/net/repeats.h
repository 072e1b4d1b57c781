// When a request sent by UDP goes out again: once at once, then twice more
// about half a second apart, so that one lost datagram (the request or its
// answer) does not lose a device. Every repeat is the same bytes.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

namespace sondrik::net {

class Repeats {
  public:
    using Clock = std::chrono::steady_clock;
    // Offsets from the first send.
    static constexpr std::array<std::chrono::milliseconds, 3> SEND_TIMES{
        std::chrono::milliseconds(0), std::chrono::milliseconds(500),
        std::chrono::milliseconds(1000)};

    // The first send is made at `first_send`.
    explicit Repeats(Clock::time_point first_send) : _first(first_send), _last(first_send) {}

    // When the next repeat is due; nothing once all have gone.
    std::optional<Clock::time_point> next() const {
        if (_sent >= SEND_TIMES.size()) return std::nullopt;
        return _first + SEND_TIMES[_sent];
    }
    bool due(Clock::time_point now) const {
        const auto at = next();
        return at && now >= *at;
    }
    // Records a send (made or failed) at `now`.
    void sent(Clock::time_point now) {
        ++_sent;
        _last = now;
    }
    Clock::time_point first_send() const { return _first; }
    Clock::time_point last_send() const { return _last; }

  private:
    Clock::time_point _first;
    Clock::time_point _last;
    std::size_t _sent = 1;  // the first send
};

}  // namespace sondrik::net
