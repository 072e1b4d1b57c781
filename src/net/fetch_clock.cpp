#include "net/fetch_clock.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "net/udp_socket.h"

namespace sondrik::net {
namespace {

class SteadyClock final : public FetchClock {
  public:
    time_point now() override { return std::chrono::steady_clock::now(); }

    bool wait_until(time_point until, const std::stop_token& stop) override {
        // A requested stop wakes the wait at once; stop_network() has no
        // way to wake anyone, so it is looked at every 50 ms.
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        while (true) {
            if (fetch_stopped(stop)) return false;
            const time_point now = std::chrono::steady_clock::now();
            if (now >= until) return true;
            woken.wait_until(lock, stop, std::min(until, now + std::chrono::milliseconds(50)),
                             [] { return false; });
        }
    }
};

}  // namespace

FetchClock& FetchClock::steady() {
    static SteadyClock clock;
    return clock;
}

bool fetch_stopped(const std::stop_token& stop) {
    return stop.stop_requested() || network_stopped();
}

}  // namespace sondrik::net
