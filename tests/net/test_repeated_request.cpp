// The reading of a request sent three times, on a made-up clock and channel:
// when the repeats go out, what holds the reading open and what ends it.
#include <gtest/gtest.h>

#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "net/repeated_request.h"

namespace sondrik::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ms = std::chrono::milliseconds;

// Datagrams that arrive at set times after the first send; reads advance
// the clock to the next arrival or by the whole wait.
class ScriptedChannel : public RequestChannel {
  public:
    struct Arrival {
        ms at;
        std::string data;
    };
    explicit ScriptedChannel(std::vector<Arrival> arrivals) : _arrivals(std::move(arrivals)) {}

    Clock::time_point start{};
    Clock::time_point clock{};
    std::vector<ms> sends;
    // Runs at each read with its wait, before the clock moves.
    std::function<void(ms wait)> on_read;

    Clock::time_point now() const { return clock; }
    void send() override { sends.push_back(elapsed()); }
    std::optional<std::vector<Received>> read(ms wait) override {
        if (on_read) on_read(wait);
        if (_interrupted) return std::nullopt;
        const Clock::time_point until = clock + wait;
        std::vector<Received> received;
        while (_next < _arrivals.size() && start + _arrivals[_next].at <= until) {
            clock = std::max(clock, start + _arrivals[_next].at);
            received.push_back({{_arrivals[_next].data, {"198.18.1.10", 1900}}, 0});
            ++_next;
            if (!received.empty()) return received;
        }
        clock = until;
        return received;
    }
    void interrupt() override { _interrupted = true; }
    ms elapsed() const { return std::chrono::duration_cast<ms>(clock - start); }

  private:
    std::vector<Arrival> _arrivals;
    std::size_t _next = 0;
    bool _interrupted = false;
};

struct Outcome {
    ReadingEnd end;
    ms ended_at;
    std::vector<ms> sends;
};

// Datagrams "new:X" are news the first time X is heard, "enough" ends the
// reading, anything else is old.
Outcome run(std::vector<ScriptedChannel::Arrival> arrivals, ReadingRules rules,
            std::stop_token stop = {}, std::function<void(ScriptedChannel&)> setup = {}) {
    ScriptedChannel channel(std::move(arrivals));
    if (setup) setup(channel);
    std::set<std::string> heard_before;
    const ReadingEnd end = read_with_repeats(
        channel, channel.start, rules,
        [&](const Received& received) {
            const std::string& data = received.datagram.data;
            if (data == "enough") return Heard::enough;
            if (data.rfind("new:", 0) == 0 && heard_before.insert(data).second) return Heard::news;
            return Heard::old;
        },
        stop, [&channel] { return channel.now(); });
    return {end, channel.elapsed(), channel.sends};
}

TEST(RepeatedRequest, CopiesFollowWhatTheyBringAndSilenceCountsFromNewsOnly) {
    const ReadingRules search{ms(1000), ms(10000)};
    const struct {
        const char* what;
        std::vector<ScriptedChannel::Arrival> arrivals;
        ReadingEnd end;
        ms ended_at;
        std::vector<ms> sends;  // after the first, made at 0
    } cases[] = {
        {"nothing heard: three copies, a second after the last",
         {},
         ReadingEnd::silence,
         2000ms,
         {500ms, 1000ms}},
        {"a device that answers each copy: three copies",
         {{300ms, "new:a"}, {800ms, "new:a"}, {1300ms, "new:a"}},
         ReadingEnd::silence,
         2000ms,
         {500ms, 1000ms}},
        {"a device that answers only the first copy: three copies",
         {{300ms, "new:a"}},
         ReadingEnd::silence,
         2000ms,
         {500ms, 1000ms}},
        {"a repeated answer late holds nothing",
         {{300ms, "new:a"}, {1800ms, "new:a"}, {2500ms, "new:a"}},
         ReadingEnd::silence,
         2000ms,
         {500ms, 1000ms}},
        {"a new device after the third copy brings a fourth, half a second later",
         {{300ms, "new:a"}, {800ms, "new:a"}, {1200ms, "new:b"}, {1700ms, "new:a"}},
         ReadingEnd::silence,
         2500ms,
         {500ms, 1000ms, 1500ms}},
        {"a third copy that draws nothing where answers came is sent again",
         {{300ms, "new:a"}, {800ms, "new:a"}, {2300ms, "new:a"}},
         ReadingEnd::silence,
         3000ms,
         {500ms, 1000ms, 2000ms}},
        {"answers that never pause: six copies at most, and the cap",
         [] {
             std::vector<ScriptedChannel::Arrival> flood;
             for (int i = 0; i < 200; ++i)
                 flood.push_back({ms(100 + 60 * i), "new:" + std::to_string(i)});
             return flood;
         }(),
         ReadingEnd::cap,
         10000ms,
         {500ms, 1000ms, 1500ms, 2000ms, 2500ms}},
        {"enough ends it at once", {{700ms, "enough"}}, ReadingEnd::enough, 700ms, {500ms}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = run(c.arrivals, search);
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.ended_at, c.ended_at);
        EXPECT_EQ(outcome.sends, c.sends);
    }
}

TEST(RepeatedRequest, WithoutSilenceOnlyTheCapEndsIt) {
    const Outcome outcome = run({{300ms, "new:a"}}, ReadingRules{std::nullopt, ms(5000)});
    EXPECT_EQ(outcome.end, ReadingEnd::cap);
    EXPECT_EQ(outcome.ended_at, 5000ms);
}

TEST(RepeatedRequest, AStopEndsTheReadingAndInterruptsTheChannel) {
    std::stop_source source;
    const Outcome outcome =
        run({}, ReadingRules{ms(1000), ms(10000)}, source.get_token(), [&](ScriptedChannel& c) {
            // A stop 600 ms in, during the read that waits for the second repeat.
            c.on_read = [&c, &source](ms wait) {
                if (c.elapsed() + wait > 600ms) {
                    c.clock = c.start + 600ms;
                    source.request_stop();
                }
            };
        });
    EXPECT_EQ(outcome.end, ReadingEnd::stopped);
    EXPECT_EQ(outcome.ended_at, 600ms);
    EXPECT_EQ(outcome.sends, (std::vector<ms>{500ms}));
}

// Lanes on a made-up clock: datagrams that arrive for a lane at set times
// after the clock's start.
class ScriptedLanes : public LaneChannel {
  public:
    struct Arrival {
        ms at;
        std::size_t lane;
        std::string data;
    };
    explicit ScriptedLanes(std::vector<Arrival> arrivals) : _arrivals(std::move(arrivals)) {}

    Clock::time_point start{};
    Clock::time_point clock{};
    std::vector<std::pair<std::size_t, ms>> sends;  // lane, when
    std::set<std::size_t> failing;                  // lanes whose send fails

    Clock::time_point now() const { return clock; }
    ms elapsed() const { return std::chrono::duration_cast<ms>(clock - start); }
    std::error_code send(std::size_t lane) override {
        if (failing.contains(lane)) return std::make_error_code(std::errc::network_unreachable);
        sends.push_back({lane, elapsed()});
        return {};
    }
    std::optional<std::vector<Received>> read(ms wait) override {
        const Clock::time_point until = clock + wait;
        if (_next < _arrivals.size() && start + _arrivals[_next].at <= until) {
            clock = std::max(clock, start + _arrivals[_next].at);
            const Arrival& a = _arrivals[_next++];
            return std::vector<Received>{{{a.data, {"198.18.1.10", 1900}}, a.lane}};
        }
        clock = until;
        return std::vector<Received>{};
    }
    bool failed(std::size_t) const override { return false; }
    void interrupt() override {}

  private:
    std::vector<Arrival> _arrivals;
    std::size_t _next = 0;
};

TEST(LaneReading, EachLaneKeepsItsOwnCopiesAndSilenceAndMayStartAnother) {
    ScriptedLanes channel({{100ms, 0, "new:a"},
                           {1200ms, 1, "new:b"},    // a new device late on lane 1
                           {1300ms, 2, "new:c"}});  // lane 2 has not started: dropped
    LaneReading reading(channel, {ms(1000), ms(10000)}, [&channel] { return channel.now(); });
    channel.failing = {3};
    EXPECT_FALSE(reading.start(0));
    EXPECT_FALSE(reading.start(1));
    EXPECT_TRUE(reading.start(3));  // its send failed: no reading
    std::vector<std::pair<std::size_t, ms>> ended;
    std::set<std::string> heard_before;
    reading.run(
        [&](const Received& received) {
            EXPECT_NE(received.socket, 2u);
            return heard_before.insert(received.datagram.data).second ? Heard::news : Heard::old;
        },
        [&](std::size_t lane, ReadingEnd end) {
            EXPECT_EQ(end, ReadingEnd::silence);
            ended.push_back({lane, channel.elapsed()});
            // Lane 0's end starts lane 4, which reads from then on.
            if (lane == 0) {
                EXPECT_FALSE(reading.start(4));
            }
        });
    // Lane 0: three copies and a second after the last; lane 1: a fourth
    // copy after its late news, a fifth when the fourth drew nothing, and a
    // second after that; lane 4 from 2 s.
    EXPECT_EQ(ended,
              (std::vector<std::pair<std::size_t, ms>>{{0, 2000ms}, {1, 3500ms}, {4, 4000ms}}));
    const std::vector<std::pair<std::size_t, ms>> sends{
        {0, 0ms},    {1, 0ms},    {0, 500ms},  {1, 500ms},  {0, 1000ms}, {1, 1000ms},
        {1, 1500ms}, {4, 2000ms}, {1, 2500ms}, {4, 2500ms}, {4, 3000ms}};
    EXPECT_EQ(channel.sends, sends);
}

}  // namespace
}  // namespace sondrik::net
