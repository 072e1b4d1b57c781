// A token bucket: at most `rate` events a second on average, `burst` of
// them at once at most. Time is given by the caller, so that the pace can
// be checked without waiting for it.
#pragma once

#include <algorithm>
#include <chrono>

namespace sondrik::net {

class TokenBucket {
  public:
    using Clock = std::chrono::steady_clock;

    // Starts full at `start`.
    TokenBucket(double rate, double burst, Clock::time_point start)
        : _rate(rate), _burst(burst), _tokens(burst), _at(start) {}

    // Takes a token when one is there at `now`.
    bool take(Clock::time_point now) {
        _refill(now);
        if (_tokens < 1.0) return false;
        _tokens -= 1.0;
        return true;
    }

    // When the next token is there, seen from `now` (now itself when one is).
    Clock::time_point next(Clock::time_point now) {
        _refill(now);
        if (_tokens >= 1.0) return now;
        const std::chrono::duration<double> wait((1.0 - _tokens) / _rate);
        return now + std::chrono::ceil<Clock::duration>(wait);
    }

  private:
    void _refill(Clock::time_point now) {
        if (now <= _at) return;
        _tokens =
            std::min(_burst, _tokens + std::chrono::duration<double>(now - _at).count() * _rate);
        _at = now;
    }

    double _rate;
    double _burst;
    double _tokens;
    Clock::time_point _at;
};

}  // namespace sondrik::net
