// The fetch's retry rules, with made-up attempts in place of the network:
// losses spend the device's attempts and time, the host's own shortage
// spends neither and is waited out while the program's other fetches get
// through.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "net/http_fetch.h"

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

}  // namespace
}  // namespace sondrik::net
