// The worker threads: the pool's bound, the count of work alive, stopping
// (queued work dropped, running work waited for) and nothing run once stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "discovery/workers.h"

namespace sondrik {
namespace {

using namespace std::chrono_literals;

// Holds tasks until opened.
class Gate {
  public:
    void wait() const { _opened.wait(); }
    void open() { _promise.set_value(); }

  private:
    std::promise<void> _promise;
    std::shared_future<void> _opened = _promise.get_future().share();
};

template <typename Predicate>
bool eventually(Predicate predicate) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(Workers, ThePoolRunsAtMostItsSizeAtOnceAndCountsWhatIsQueued) {
    Workers workers(2);
    Gate gate;
    std::atomic<int> running{0}, most{0}, done{0};
    for (int i = 0; i < 6; ++i)
        workers.submit([&] {
            const int now = ++running;
            int seen = most;
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            gate.wait();
            --running;
            ++done;
        });
    ASSERT_TRUE(eventually([&] { return running == 2; }));
    EXPECT_EQ(workers.alive(), 6u);
    EXPECT_FALSE(workers.wait_until_at_most(0, 20ms));
    gate.open();
    EXPECT_TRUE(workers.wait_until_at_most(0, 10s));
    EXPECT_EQ(done, 6);
    EXPECT_EQ(most, 2);
}

TEST(Workers, SpawnedTasksRunBesideThePoolAndAreCounted) {
    Workers workers(1);
    Gate gate;
    std::atomic<bool> pool_ran{false};
    // A long-lived task does not hold up the pool.
    workers.spawn([&] { gate.wait(); });
    workers.submit([&] { pool_ran = true; });
    EXPECT_TRUE(workers.wait_until_at_most(1, 10s));
    EXPECT_TRUE(pool_ran);
    EXPECT_EQ(workers.alive(), 1u);
    gate.open();
    EXPECT_TRUE(workers.wait_until_at_most(0, 10s));
}

TEST(Workers, WhatATaskHoldsIsGoneOnceItIsNoLongerCounted) {
    Workers workers(1);
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    workers.submit([held] { (void)held; });
    workers.spawn([held = std::move(held)] { (void)held; });
    ASSERT_TRUE(workers.wait_until_at_most(0, 10s));
    EXPECT_TRUE(watch.expired());
}

TEST(Workers, StopDropsQueuedWorkWaitsForRunningWorkAndRefusesMore) {
    Workers workers(1);
    Gate gate;
    std::atomic<int> ran{0};
    std::atomic<bool> dedicated_ended{false}, pool_started{false};
    workers.submit([&] {
        pool_started = true;
        gate.wait();
        ++ran;
    });
    for (int i = 0; i < 3; ++i) workers.submit([&] { ++ran; });
    workers.spawn([&] {
        gate.wait();
        dedicated_ended = true;
    });
    EXPECT_EQ(workers.alive(), 5u);
    // Only a task that has started is waited for.
    ASSERT_TRUE(eventually([&] { return pool_started.load(); }));

    std::thread stopper([&] { workers.stop(); });
    // The queued three are dropped at once; the running two are waited for.
    const bool dropped = eventually([&] { return workers.alive() == 2; });
    gate.open();
    stopper.join();
    EXPECT_TRUE(dropped);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(dedicated_ended);
    EXPECT_EQ(workers.alive(), 0u);

    workers.submit([&] { ++ran; });
    workers.spawn([&] { ++ran; });
    EXPECT_EQ(workers.alive(), 0u);
    workers.stop();  // a second stop is harmless
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace sondrik
