// The targets of a search by address as the user types them, the plan they
// make, and the pace the requests go out at.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "discovery/unicast_search.h"
#include "discovery/unicast_targets.h"
#include "net/token_bucket.h"

namespace sondrik {
namespace {

using namespace std::chrono_literals;

// Gives the refusal's text, or an empty string when the input was accepted, so a failure message
// can stream it without first asking which of the two the variant holds.
std::string refusal_of(const std::variant<UnicastTarget, UnicastRefusal>& parsed) {
    const auto* refusal = std::get_if<UnicastRefusal>(&parsed);
    return refusal ? refusal_text(*refusal) : std::string();
}

// For inputs that must parse. A refusal is recorded as a failure with its reason, but the test
// goes on with an empty UnicastTarget, so a caller has to check the count before it touches an
// address.
UnicastTarget target(const std::string& text) {
    auto parsed = parse_unicast_target(text);
    EXPECT_TRUE(std::holds_alternative<UnicastTarget>(parsed))
        << text << ": " << refusal_of(parsed);
    return std::holds_alternative<UnicastTarget>(parsed) ? std::get<UnicastTarget>(parsed)
                                                         : UnicastTarget{};
}

TEST(UnicastTargets, AddressesRangesAndUrlsAreRead) {
    struct Case {
        std::string text;
        UnicastTarget::Kind kind;
        std::size_t count;
        std::string first, last;
    };
    const std::vector<Case> cases = {
        {"10.0.5.20", UnicastTarget::Kind::address, 1, "10.0.5.20", "10.0.5.20"},
        {"  198.18.9.10\t", UnicastTarget::Kind::address, 1, "198.18.9.10", "198.18.9.10"},
        // A block's own address and its broadcast are left out.
        {"10.0.5.0/24", UnicastTarget::Kind::range, 254, "10.0.5.1", "10.0.5.254"},
        {"10.0.4.0/22", UnicastTarget::Kind::range, 1022, "10.0.4.1", "10.0.7.254"},
        {"10.0.5.8/31", UnicastTarget::Kind::range, 2, "10.0.5.8", "10.0.5.9"},
        {"10.0.5.8/32", UnicastTarget::Kind::range, 1, "10.0.5.8", "10.0.5.8"},
        {"10.0.5.10-10.0.5.50", UnicastTarget::Kind::range, 41, "10.0.5.10", "10.0.5.50"},
        {"10.0.5.10 - 50", UnicastTarget::Kind::range, 41, "10.0.5.10", "10.0.5.50"},
        {"10.0.5.250-10.0.6.5", UnicastTarget::Kind::range, 12, "10.0.5.250", "10.0.6.5"},
        // The whole of a range's most: 1,024 addresses.
        {"10.0.4.0-10.0.7.255", UnicastTarget::Kind::range, 1024, "10.0.4.0", "10.0.7.255"},
    };
    for (const Case& c : cases) {
        const UnicastTarget t = target(c.text);
        EXPECT_EQ(t.kind, c.kind) << c.text;
        // Fatal on a mismatch, because front() and back() on an empty vector are undefined.
        ASSERT_EQ(t.addresses.size(), c.count) << c.text;
        EXPECT_EQ(t.addresses.front(), c.first) << c.text;
        EXPECT_EQ(t.addresses.back(), c.last) << c.text;
    }
    // A URL target carries its host without the port and leaves the address list empty, so it adds
    // nothing to the addresses to be asked.
    const UnicastTarget url = target("http://198.18.9.10:49152/description.xml");
    EXPECT_EQ(url.kind, UnicastTarget::Kind::url);
    EXPECT_EQ(url.url, "http://198.18.9.10:49152/description.xml");
    EXPECT_EQ(url.url_host, "198.18.9.10");
    EXPECT_TRUE(url.addresses.empty());
    EXPECT_EQ(target("HTTPS://198.18.9.10/d.xml").kind, UnicastTarget::Kind::url);
}

TEST(UnicastTargets, AnythingElseIsRefusedWithItsReason) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "empty"},
        {"   ", "empty"},
        {"10.0.5", "no address"},
        {"10.0.5.256", "no address"},
        {"010.0.5.1", "no address"},
        {"0x0a.0.5.1", "no address"},
        {"printer.local", "no address"},
        {"10.0.5.1 10.0.5.2", "no address"},
        {"10.0.5.1\n", ""},  // trimmed: an address
        {"10.0.5.1\x1b[2J", "control character"},
        {"127.0.0.1", "cannot be asked"},
        {"224.0.0.1", "cannot be asked"},
        {"255.255.255.255", "cannot be asked"},
        {"0.0.0.0", "cannot be asked"},
        {"10.0.0.0/21", "1024 at most"},
        {"10.0.0.0/8", "1024 at most"},
        {"10.0.5.7/24", "did you mean 10.0.5.0/24?"},
        {"10.0.5.0/33", "no range"},
        {"10.0.5.0/", "no range"},
        {"10.0.5.0/x", "no range"},
        {"10.0.5.50-10.0.5.10", "ends before it begins"},
        {"10.0.0.0-10.0.4.0", "1025 addresses"},
        {"10.0.5.10-300", "no range"},
        {"10.0.5.10-", "no range"},
        {"126.255.255.250-127.0.0.3", "cannot be asked"},
        {"ftp://198.18.9.10/d.xml", "only http and https"},
        {"file:///etc/passwd", "only http and https"},
        {"http://printer.local/d.xml", "IPv4 address"},
        {"http://127.0.0.1/d.xml", "IPv4 address"},
        {"http://[::1]/d.xml", "IPv4 address"},
        {"http://198.18.9.10/a b", "not a URL"},
    };
    for (const auto& [text, reason] : cases) {
        const auto parsed = parse_unicast_target(text);
        // An empty reason marks an input that is accepted. It must leave the loop body here, since
        // the assertion below demands a refusal.
        if (reason.empty()) {
            EXPECT_TRUE(std::holds_alternative<UnicastTarget>(parsed)) << text;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<UnicastRefusal>(parsed)) << text;
        EXPECT_NE(refusal_of(parsed).find(reason), std::string::npos)
            << text << ": " << refusal_of(parsed);
    }
}

TEST(UnicastTargets, ThePlanAsksEachAddressOnceInTheOrderGiven) {
    const UnicastPlan plan = unicast_plan({target("10.0.5.3"), target("10.0.5.1-10.0.5.4"),
                                           target("http://10.0.5.9/d.xml"), target("10.0.5.2"),
                                           target("http://10.0.5.9/d.xml"), target("10.0.6.0/30")});
    EXPECT_EQ(plan.addresses, (std::vector<std::string>{"10.0.5.3", "10.0.5.1", "10.0.5.2",
                                                        "10.0.5.4", "10.0.6.1", "10.0.6.2"}));
    ASSERT_EQ(plan.urls.size(), 1u);
    EXPECT_EQ(plan.urls[0].url, "http://10.0.5.9/d.xml");
    EXPECT_TRUE(unicast_plan({}).empty());
}

TEST(UnicastSearch, TheRequestNamesTheAddressAskedAndTheMulticastSearchsTarget) {
    EXPECT_EQ(unicast_search_request("198.18.9.10"),
              "M-SEARCH * HTTP/1.1\r\nHOST:198.18.9.10:1900\r\nST:upnp:rootdevice\r\n"
              "MX:1\r\nMAN:\"ssdp:discover\"\r\n\r\n");
    // Three copies while they fit in the pace's budget, one at least.
    EXPECT_EQ(unicast_copies(0), 0u);
    // Three copies for 254 addresses make 762 requests; for 1,022 they would make 3,066, so those
    // get a single copy.
    EXPECT_EQ(unicast_copies(1), 3u);
    EXPECT_EQ(unicast_copies(254), 3u);
    EXPECT_EQ(unicast_copies(1022), 1u);
    EXPECT_EQ(unicast_copies(5000), 1u);
    // The budget is read in the cap with a second of silence to spare.
    EXPECT_LE(UNICAST_SEND_BUDGET / UNICAST_RATE + 2.0, 10.0);
}

TEST(TokenBucket, NoSecondHoldsMoreThanTheRate) {
    using Clock = net::TokenBucket::Clock;
    // Every time is handed to the bucket by the test, so nothing sleeps and the machine's speed
    // cannot change the result.
    const Clock::time_point start{};
    // 200 tokens a second with a burst of 1. A larger burst could be spent on top of the steady
    // rate and push one window over 200.
    net::TokenBucket bucket(200, 1, start);
    // Asked every 0.1 ms for three seconds: the events taken.
    std::vector<Clock::time_point> taken;
    for (auto at = start; at < start + 3s; at += 100us)
        if (bucket.take(at)) taken.push_back(at);
    // One token every 5 ms gives 600 in three seconds, the first at the start itself; one either
    // way is allowed for rounding.
    EXPECT_GE(taken.size(), 599u);
    EXPECT_LE(taken.size(), 601u);
    // Any window of one second.
    std::deque<Clock::time_point> window;
    for (const Clock::time_point at : taken) {
        // Pushed before the old ones are dropped, so the deque is never empty when front() is
        // read. An event exactly one second old has left the window: at 1,000 ms the one at 0
        // goes, and 200 remain.
        window.push_back(at);
        while (window.front() <= at - 1s) window.pop_front();
        ASSERT_LE(window.size(), 200u);
    }
    // The next token is due 5 ms after one is taken.
    net::TokenBucket fresh(200, 1, start);
    ASSERT_TRUE(fresh.take(start));
    // The refused try must not delay the next token: it is still due at 5 ms, counted from the one
    // taken at the start.
    EXPECT_FALSE(fresh.take(start + 4ms));
    EXPECT_EQ(fresh.next(start + 4ms), start + 5ms);
    EXPECT_TRUE(fresh.take(start + 5ms));
    // A bucket left alone fills up to its burst, no further.
    net::TokenBucket burst(200, 10, start);
    // An hour at this rate would be 720,000 tokens, yet only the burst of 10 is there. The loop
    // asks at one fixed instant, so nothing is refilled while it runs.
    int at_once = 0;
    while (burst.take(start + 1h)) ++at_once;
    EXPECT_EQ(at_once, 10);
}

}  // namespace
}  // namespace sondrik
