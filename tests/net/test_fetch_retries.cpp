// The fetch's retry rules, with made-up attempts in place of the network:
// losses spend the device's attempts and time, the host's own shortage
// spends neither and is waited out while the program's other fetches get
// through, and every fetch ends within its bound. The first tests run on
// the real clock with short limits, the others on a clock of their own
// with the program's limits.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "net/fetch_retries.h"

namespace sondrik::net {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

FetchLimits quick_limits() {
    FetchLimits limits;
    limits.connect_timeout = 40ms;
    limits.total_timeout = 60ms;
    limits.attempts = 3;
    limits.backoff = {10ms, 20ms};
    limits.deadline = 600ms;  // room for the fetch's shortest attempt (250 ms) after losses
    limits.local_backoff = 10ms;
    limits.host_patience = 400ms;
    return limits;
}

// Attempts that end as scripted, each after the connect time-out, as a
// stalled connection does; after the script, every attempt ends as `then`.
struct Script {
    std::vector<FetchOutcome> outcomes;
    FetchOutcome then;
    int made = 0;

    FetchAttempt operator()(const FetchLimits& limits) {
        const FetchOutcome outcome = made < static_cast<int>(outcomes.size())
                                         ? outcomes[static_cast<std::size_t>(made)]
                                         : then;
        ++made;
        FetchAttempt attempt;
        attempt.outcome = outcome;
        if (outcome == FetchOutcome::ok) {
            attempt.body = "<root/>";
            attempt.connected = true;
        } else {
            std::this_thread::sleep_for(limits.connect_timeout);
        }
        return attempt;
    }
};

TEST(FetchRetries, LossesSpendTheDevicesAttemptsTheHostsShortageDoesNot) {
    using O = FetchOutcome;
    struct Case {
        const char* what;
        std::vector<O> outcomes;
        O then;
        bool body;
        int attempts;
    };
    const std::vector<Case> cases = {
        {"lost twice, then served", {O::lost, O::lost}, O::ok, true, 3},
        {"lost three times", {}, O::lost, false, 3},
        {"answered without a description", {}, O::answered, false, 1},
        // Ten local failures take far longer than the device's deadline and
        // outnumber its attempts; the other fetches' progress keeps them up.
        {"host short ten times, then served",
         {O::local, O::local, O::local, O::local, O::local, O::local, O::local, O::local, O::local,
          O::local},
         O::ok,
         true,
         11},
        {"host short and lost, mixed: only losses count",
         {O::local, O::lost, O::local, O::local, O::lost, O::local},
         O::ok,
         true,
         7},
    };
    for (const Case& c : cases) {
        ConnectionPacer pacer(1000, 5s, 750);
        std::atomic<bool> done{false};
        std::thread others([&] {  // the program's other fetches, connecting now and then
            while (!done) {
                pacer.connected();
                std::this_thread::sleep_for(20ms);
            }
        });
        Script script{c.outcomes, c.then};
        const auto body = fetch_with_retries(std::ref(script), quick_limits(), pacer);
        done = true;
        others.join();
        EXPECT_EQ(body.has_value(), c.body) << c.what;
        EXPECT_EQ(script.made, c.attempts) << c.what;
    }
}

// When nothing in the program gets through, the shortage is no passing one:
// the fetch gives up once the host's patience has run out, not before.
TEST(FetchRetries, TheHostsShortageIsWaitedOutOnlyWhileOthersGetThrough) {
    ConnectionPacer pacer(1000, 5s, 750);
    const FetchLimits limits = quick_limits();
    Script script{{}, FetchOutcome::local};
    const auto start = clock::now();
    EXPECT_FALSE(fetch_with_retries(std::ref(script), limits, pacer));
    const auto took = clock::now() - start;
    EXPECT_GE(took, limits.host_patience - limits.local_backoff - limits.connect_timeout);
    EXPECT_GT(script.made, limits.attempts);
}

// A stop ends a fetch waiting out the host's shortage at once.
TEST(FetchRetries, AStopEndsTheWait) {
    ConnectionPacer pacer(1000, 5s, 750);
    FetchLimits limits = quick_limits();
    limits.local_backoff = 5s;
    Script script{{}, FetchOutcome::local};
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    const auto start = clock::now();
    EXPECT_FALSE(fetch_with_retries(std::ref(script), limits, pacer, stop.get_token()));
    stopper.join();
    EXPECT_LT(clock::now() - start, 1s);
}

// A clock that stands still until an attempt moves it or a wait takes it to
// the wait's end, `lateness` late; `on_wait` runs as each wait begins.
class StepClock final : public FetchClock {
  public:
    time_point now() override {
        std::lock_guard lock(_mutex);
        return _now;
    }
    bool wait_until(time_point until, const std::stop_token& stop) override {
        if (on_wait) on_wait();
        if (fetch_stopped(stop)) return false;
        std::lock_guard lock(_mutex);
        if (until > _now) _now = until + lateness;
        return true;
    }
    void advance(duration by) {
        std::lock_guard lock(_mutex);
        _now += by;
    }

    std::chrono::milliseconds lateness{0};
    std::function<void()> on_wait;

  private:
    std::mutex _mutex;
    time_point _now = time_point{} + std::chrono::hours(1);
};

// Attempts on the step clock: each ends as scripted after its whole time
// (a connection that never came, an answer that never began), an ok one at
// once; the limits each was given are kept.
struct SteppedScript {
    StepClock& clock;
    std::vector<FetchOutcome> outcomes;
    FetchOutcome then;
    std::function<void()> meanwhile = {};  // what the program's other fetches do
    std::vector<FetchLimits> given = {};

    FetchAttempt operator()(const FetchLimits& limits) {
        const std::size_t made = given.size();
        given.push_back(limits);
        if (meanwhile) meanwhile();
        FetchAttempt attempt;
        attempt.outcome = made < outcomes.size() ? outcomes[made] : then;
        if (attempt.outcome == FetchOutcome::ok) {
            attempt.body = "<root/>";
            attempt.connected = true;
        } else {
            clock.advance(limits.total_timeout);
        }
        return attempt;
    }
};

// A pause that wakes late (a loaded machine, a suspended laptop) leaves
// less of the deadline than planned: the next attempt is made only with at
// least its minimum time, never with none (which libcurl reads as no limit)
// or less (which it refuses). The host's own pauses, late or not, cost the
// device nothing.
TEST(FetchRetriesOnAClock, ALateWakeUpNeverStartsAnAttemptWithoutItsMinimumTime) {
    using O = FetchOutcome;
    using namespace std::chrono;
    struct Case {
        const char* what;
        milliseconds lateness;
        std::vector<O> outcomes;
        O then;
        std::size_t attempts;
    };
    // Lost attempts take 3.5 s each, then 0.5 s and 1 s pauses, 12 s in all.
    const std::vector<Case> cases = {
        {"on time: three attempts fit", 0ms, {}, O::lost, 3},
        {"late by a little: the third is cut short", 300ms, {}, O::lost, 3},
        {"late by most of what is left after the second", 2'600ms, {}, O::lost, 2},
        {"late to within 100 ms of the deadline", 7'900ms, {}, O::lost, 1},
        {"late past the deadline", 9'000ms, {}, O::lost, 1},
        // Two of the host's pauses, a second late each, and the device's
        // three attempts after them.
        {"the host's pauses, late, move the deadline with them",
         1'000ms,
         {O::local, O::local},
         O::lost,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StepClock clock;
        clock.lateness = c.lateness;
        ConnectionPacer pacer(1000, 5300ms, 750, clock);
        SteppedScript script{clock, c.outcomes, c.then};
        const FetchLimits limits;
        const auto start = clock.now();
        EXPECT_FALSE(fetch_with_retries(std::ref(script), limits, pacer, {}, clock));
        EXPECT_EQ(script.given.size(), c.attempts);
        for (const FetchLimits& given : script.given) {
            EXPECT_GE(given.total_timeout, limits.min_attempt);
            EXPECT_GE(given.connect_timeout, limits.min_attempt);
            EXPECT_LE(given.connect_timeout, given.total_timeout);
        }
        EXPECT_LE(clock.now() - start, limits.deadline + limits.host_patience);
    }
}

// A fetch the host keeps short ends by its deadline plus the host's
// patience, counted from its own start, however busily the program's other
// fetches connect meanwhile; so does one that never gets past the pacing.
TEST(FetchRetriesOnAClock, TheHostsPatienceCountsFromTheFetchsOwnStart) {
    using namespace std::chrono;
    const FetchLimits limits;
    {
        StepClock clock;
        ConnectionPacer pacer(1000, 5300ms, 750, clock);
        SteppedScript script{clock, {}, FetchOutcome::local, [&pacer] { pacer.connected(); }};
        const auto start = clock.now();
        EXPECT_FALSE(fetch_with_retries(std::ref(script), limits, pacer, {}, clock));
        const auto took = clock.now() - start;
        EXPECT_LE(took, limits.deadline + limits.host_patience);
        // Waited out for all of it, not given up at the device's deadline.
        EXPECT_GT(took, limits.host_patience);
        EXPECT_GT(script.given.size(), 10u);
    }
    {
        StepClock clock;
        ConnectionPacer pacer(1, hours(1), 1, clock);
        pacer.count();  // the budget is spent for an hour
        SteppedScript script{clock, {}, FetchOutcome::ok};
        const auto start = clock.now();
        EXPECT_FALSE(fetch_with_retries(std::ref(script), limits, pacer, {}, clock));
        EXPECT_TRUE(script.given.empty());
        EXPECT_EQ(clock.now() - start, limits.host_patience);
    }
}

// A stop requested while the fetch pauses (after a loss, after the host's
// shortage, for the pacing) ends it there: no further attempt, no body.
TEST(FetchRetriesOnAClock, AStopDuringAPauseEndsTheFetch) {
    using namespace std::chrono;
    struct Case {
        const char* what;
        FetchOutcome first;
        bool paced;
        std::size_t attempts;
    };
    const std::vector<Case> cases = {
        {"after a loss", FetchOutcome::lost, false, 1},
        {"after the host's shortage", FetchOutcome::local, false, 1},
        {"waiting for the pacing", FetchOutcome::ok, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StepClock clock;
        std::stop_source stop;
        clock.on_wait = [&stop] { stop.request_stop(); };
        ConnectionPacer pacer(1, 5300ms, 1, clock);
        if (c.paced) pacer.count();
        SteppedScript script{clock, {c.first}, FetchOutcome::ok};
        const auto start = clock.now();
        EXPECT_FALSE(
            fetch_with_retries(std::ref(script), FetchLimits{}, pacer, stop.get_token(), clock));
        EXPECT_EQ(script.given.size(), c.attempts);
        // Nothing waited past the attempt itself.
        EXPECT_LE(clock.now() - start, c.attempts * FetchLimits{}.total_timeout);
    }
}

}  // namespace
}  // namespace sondrik::net
