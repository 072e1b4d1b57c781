// The pacing of new connections, on a clock of its own: a budget of starts
// within a window, sized from the neighbour table, and a wait with a bound.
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

TEST(ConnectionPacer, SizedFromTheNeighbourTable) {
    const struct {
        std::optional<NeighbourTable> table;
        PacerSize size;
    } cases[] = {
        {std::nullopt, {1000, 750}},  // the kernel's default, when not read
        {NeighbourTable{10, 128, 512, 1024, 0}, {1000, 750}},
        {NeighbourTable{10, 1024, 4096, 8192, 0}, {8064, 6048}},
        {NeighbourTable{10, 32, 64, 128, 0}, {104, 78}},
        {NeighbourTable{10, 2, 8, 16, 0}, {16, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table ? c.table->gc_thresh3 : 0);
        EXPECT_EQ(pacer_size_for(c.table), c.size);
    }
}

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

TEST(ConnectionPacer, StallsShrinkTheBudgetToItsFloorAndANewTableStartsItAfresh) {
    WaitingClock clock;
    ConnectionPacer pacer(1000, 5300ms, 750, clock);
    for (int i = 0; i < 100; ++i) pacer.stalled();
    EXPECT_EQ(pacer.budget(), 750u);
    pacer.connected();
    EXPECT_EQ(pacer.budget(), 751u);
    pacer.resize({1000, 750});  // the same table: nothing changes
    EXPECT_EQ(pacer.budget(), 751u);
    pacer.resize({8064, 6048});
    EXPECT_EQ(pacer.budget(), 8064u);
    for (int i = 0; i < 1000; ++i) pacer.stalled();
    EXPECT_EQ(pacer.budget(), 6048u);
}

}  // namespace
}  // namespace sondrik::net
