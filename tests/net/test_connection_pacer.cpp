// The pacing of new connections, on a clock of its own: a budget of starts
// within a window, and a wait with a bound.
#include <gtest/gtest.h>

#include <mutex>

#include "net/connection_pacer.h"

namespace sondrik::net {
namespace {

using namespace std::chrono_literals;

// Stands still until a wait takes it to the wait's end.
class WaitingClock final : public FetchClock {
  public:
    time_point now() override {
        std::lock_guard lock(_mutex);
        return _now;
    }
    bool wait_until(time_point until, const std::stop_token& stop) override {
        if (fetch_stopped(stop)) return false;
        std::lock_guard lock(_mutex);
        _now = std::max(_now, until);
        return true;
    }

  private:
    std::mutex _mutex;
    time_point _now = time_point{} + 1h;
};

TEST(ConnectionPacer, NoMoreStartsWithinTheWindowThanTheBudget) {
    WaitingClock clock;
    ConnectionPacer pacer(3, 5s, 2, clock);
    const auto t0 = clock.now();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(pacer.acquire());
    EXPECT_EQ(clock.now(), t0);
    // The fourth waits for the first to leave the window.
    EXPECT_TRUE(pacer.acquire());
    EXPECT_EQ(clock.now(), t0 + 5s);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(pacer.acquire());
    // Not beyond a bound of its own.
    EXPECT_FALSE(pacer.acquire({}, t0 + 6s));
    EXPECT_EQ(clock.now(), t0 + 6s);
    // Nor past a stop.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(pacer.acquire(stop.get_token()));
}

TEST(ConnectionPacer, StallsShrinkTheBudgetToItsFloor) {
    WaitingClock clock;
    ConnectionPacer pacer(1000, 5300ms, 750, clock);
    for (int i = 0; i < 100; ++i) pacer.stalled();
    EXPECT_EQ(pacer.budget(), 750u);
    pacer.connected();
    EXPECT_EQ(pacer.budget(), 751u);
}

}  // namespace
}  // namespace sondrik::net
