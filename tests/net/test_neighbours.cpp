// The rules read off the neighbour table's numbers: when it counts as full,
// when a failed connection is put down to it, which limits would lift it,
// and what the program keeps of the fetches it held back.
#include <gtest/gtest.h>
#include <linux/neighbour.h>

#include "net/neighbours.h"

namespace sondrik::net {
namespace {

using namespace std::chrono_literals;

NeighbourTable table_of(std::uint32_t entries, std::uint32_t limit = 1024) {
    return {entries, limit / 8, limit / 2, limit, 0};
}

TEST(NeighbourTable, FullAtItsLimitOrAFewShortOfIt) {
    const struct {
        NeighbourTable table;
        bool full;
    } cases[] = {
        {table_of(1024), true},
        // Permanent entries are counted, though the limit leaves them out.
        {table_of(1030), true},
        {table_of(1008), true},
        {table_of(1007), false},
        {table_of(512), false},
        {table_of(0), false},
        {table_of(8192, 8192), true},
        {table_of(8064, 8192), true},
        {table_of(8063, 8192), false},
        {table_of(120, 128), true},
        {table_of(119, 128), false},
        {{0, 0, 0, 0, 0}, false},  // no limit read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.table.entries << " of " << c.table.gc_thresh3);
        EXPECT_EQ(is_full(c.table), c.full);
    }
}

// Only a full table with no entry for the device is the host's shortage:
// a device with an entry had its SYN sent, and one that failed on a table
// with room (another namespace's overflow, a dead device's entry the
// kernel cleaned away) is the device's.
TEST(NeighbourTable, AFailedConnectionIsTheHostsOnlyOnAFullTableWithoutTheDevicesEntry) {
    const struct {
        const char* what;
        std::optional<NeighbourTable> table;
        std::optional<bool> has_entry;
        bool lacked;
    } cases[] = {
        {"full, no entry", table_of(1024), false, true},
        {"full, an entry", table_of(1024), true, false},
        {"full, entry not told", table_of(1024), std::nullopt, false},
        {"room, no entry", table_of(300), false, false},
        {"table not read", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lacked_neighbour_entry(c.table, c.has_entry), c.lacked);
    }
}

TEST(NeighbourEntry, AHostAnsweredOnlyWhereTheEntryHoldsItsLinkAddress) {
    const struct {
        NeighbourEntry entry;
        bool host;
    } cases[] = {
        {{true, NUD_REACHABLE, true}, true},
        {{true, NUD_STALE, true}, true},
        {{true, NUD_DELAY, true}, true},
        {{true, NUD_PROBE, true}, true},
        {{true, NUD_PERMANENT, true}, true},
        {{true, NUD_INCOMPLETE, false}, false},
        {{true, NUD_FAILED, false}, false},
        // A failed entry may keep the address it last had.
        {{true, NUD_FAILED, true}, false},
        {{true, NUD_NOARP, true}, false},
        {{true, NUD_REACHABLE, false}, false},
        {{false, 0, false}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shows_host(c.entry), c.host) << c.entry.state << " " << c.entry.link_address;
}

TEST(NeighbourTable, SuggestedLimitsHoldTheDevicesAndAtLeastDoubleTodays) {
    const struct {
        NeighbourTable table;
        std::size_t devices;
        NeighbourThresholds suggested;
    } cases[] = {
        {table_of(1024), 0, {256, 1024, 2048}},
        {table_of(1024), 3000, {1024, 4096, 8192}},
        {table_of(1024), 100, {256, 1024, 2048}},
        {table_of(8192, 8192), 3000, {2048, 8192, 16384}},
        {table_of(100, 128), 0, {128, 512, 1024}},
        // Settings out of the usual proportions are never lowered.
        {{0, 4000, 4000, 4096, 0}, 0, {4000, 4096, 8192}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.table.gc_thresh3 << ", " << c.devices << " devices");
        EXPECT_EQ(suggested_neighbour_thresholds(c.table, c.devices), c.suggested);
    }
}

TEST(NeighbourHoldBackLog, TellsWhenAndHowOftenSinceAMoment) {
    NeighbourHoldBackLog log;
    const auto t0 = std::chrono::steady_clock::time_point{} + 10h;
    EXPECT_EQ(log.since(t0), std::nullopt);
    log.record(t0 + 1s, table_of(1024), true);
    log.record(t0 + 2s, table_of(1020), false);  // the same fetch again
    log.record(t0 + 3s, table_of(1022), true);

    const auto all = log.since(t0);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->first, t0 + 1s);
    EXPECT_EQ(all->last, t0 + 3s);
    EXPECT_EQ(all->attempts, 3u);
    EXPECT_EQ(all->fetches, 2u);
    EXPECT_EQ(all->table, table_of(1022));

    const auto later = log.since(t0 + 2s);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->first, t0 + 2s);
    EXPECT_EQ(later->attempts, 2u);
    EXPECT_EQ(later->fetches, 1u);

    EXPECT_EQ(log.since(t0 + 3s + 1ms), std::nullopt);
    // Kept for an hour.
    log.record(t0 + 2h, table_of(1024), true);
    const auto after_an_hour = log.since(t0);
    ASSERT_TRUE(after_an_hour);
    EXPECT_EQ(after_an_hour->first, t0 + 2h);
    EXPECT_EQ(after_an_hour->attempts, 1u);
}

}  // namespace
}  // namespace sondrik::net
