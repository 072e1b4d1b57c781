#include "net/fetch_retries.h"

#include <algorithm>

namespace sondrik::net {

std::optional<std::string> fetch_with_retries(const AttemptFunction& attempt,
                                              const FetchLimits& limits, ConnectionPacer& pacer,
                                              std::stop_token stop, FetchClock& clock) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    using time_point = FetchClock::time_point;
    if (fetch_stopped(stop)) return std::nullopt;
    const time_point start = clock.now();
    // However long the host keeps it waiting, and whatever other fetches do.
    const time_point end = start + limits.deadline + limits.host_patience;
    // Waiting for the pacing is the host's time, not the device's.
    if (!pacer.acquire(stop, start + limits.host_patience)) return std::nullopt;
    time_point deadline = std::min(end, clock.now() + limits.deadline);
    int losses = 0;
    while (true) {
        const time_point attempt_start = clock.now();
        const auto left = duration_cast<milliseconds>(deadline - attempt_start);
        // Also after a pause that woke late.
        if (left < limits.min_attempt) return std::nullopt;
        FetchLimits attempt_limits = limits;
        attempt_limits.total_timeout = std::min(limits.total_timeout, left);
        attempt_limits.connect_timeout =
            std::min(limits.connect_timeout, attempt_limits.total_timeout);
        FetchAttempt result = attempt(attempt_limits);
        if (fetch_stopped(stop)) return std::nullopt;
        milliseconds pause{0};
        bool local = false;
        switch (result.outcome) {
            case FetchOutcome::ok:
                pacer.connected();
                return std::move(result.body);
            case FetchOutcome::answered:
                pacer.connected();
                return std::nullopt;
            case FetchOutcome::lost:
                if (!result.connected) pacer.stalled();
                if (++losses >= limits.attempts) return std::nullopt;
                pause = limits.backoff[std::min<std::size_t>(static_cast<std::size_t>(losses - 1),
                                                             limits.backoff.size() - 1)];
                break;
            case FetchOutcome::local: {
                pacer.stalled();
                pause = limits.local_backoff;
                local = true;
                // Kept up while the program's other fetches get through: the
                // shortage is passing. When none has for this long, it is not.
                const time_point progress = std::max(pacer.last_connected(), start);
                if (clock.now() + pause - progress > limits.host_patience) return std::nullopt;
                break;
            }
        }
        const time_point now = clock.now();
        // The host's time, the attempt and the pause after it, moves the
        // deadline on, never past the end.
        const time_point planned =
            local ? std::min(end, deadline + (now + pause - attempt_start)) : deadline;
        if (now + pause + limits.min_attempt > planned) return std::nullopt;
        if (!clock.wait_until(now + pause, stop)) return std::nullopt;
        if (local) deadline = std::min(end, deadline + (clock.now() - attempt_start));
        pacer.count();
    }
}

}  // namespace sondrik::net
