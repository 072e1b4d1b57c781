// The command line's words for the settings problems the core reports: the
// window's texts, without the leading line break the box uses as a margin.
#include <gtest/gtest.h>

#include "cli/messages.h"

namespace sondrik::cli {
namespace {

using enum SettingsProblem;

TEST(SettingsWarning, IsTheWindowsTextWithoutItsLeadingLineBreak) {
    const std::vector<std::vector<SettingsProblem>> cases = {
        {password_control_character},
        {password_too_long},
        {addresses_missing},
        {ip_format},
        {netmask_format},
        {ip_format, netmask_format, gateway_format},
        {ip_broadcast_address},
        {ip_loopback, netmask_not_contiguous, gateway_is_ip},
    };
    for (const auto& problems : cases) {
        const texts::Warning window = texts::settings_warning(problems);
        const SettingsWarning warning = settings_warning(problems);
        EXPECT_EQ(warning.title, window.title);
        EXPECT_EQ(warning.text, window.text.front() == '\n' ? window.text.substr(1) : window.text);
        EXPECT_NE(warning.text.front(), '\n');
    }
}

// The table's limit is named with the setting that holds it, and the advice
// is a command that can be run as it stands.
TEST(NeighbourTableMessages, NameTheLimitAndTheSettingsThatLiftIt) {
    using namespace std::chrono_literals;
    const auto start = std::chrono::steady_clock::time_point{} + 1h;
    const net::NeighbourTable table{1019, 128, 512, 1024, 7};
    const net::NeighbourHoldBack held{start + 3100ms, start + 55400ms, 4000, 1980, table};

    EXPECT_EQ(neighbour_table_holding_back(held),
              "the neighbour (ARP) table is full, 1019 entries of 1024 entries at most "
              "(net.ipv4.neigh.default.gc_thresh3): descriptions wait for entries to free up");
    EXPECT_EQ(neighbour_table_held_back(held, start, 3000),
              "the neighbour (ARP) table was full and held descriptions back from 3.1 s to 55.4 s "
              "into the search: it holds 1024 entries at most "
              "(net.ipv4.neigh.default.gc_thresh3).\n"
              "To lift the limit (as root): sysctl -w net.ipv4.neigh.default.gc_thresh1=1024 "
              "net.ipv4.neigh.default.gc_thresh2=4096 net.ipv4.neigh.default.gc_thresh3=8192");
    EXPECT_EQ(neighbour_table_state(table),
              "1019 entries, 1024 entries at most (net.ipv4.neigh.default.gc_thresh3); "
              "gc_thresh1 128, gc_thresh2 512; full 7 times since the machine started");
    EXPECT_EQ(neighbour_table_state({3, 128, 512, 1024, 0}),
              "3 entries, 1024 entries at most (net.ipv4.neigh.default.gc_thresh3); "
              "gc_thresh1 128, gc_thresh2 512");
}

}  // namespace
}  // namespace sondrik::cli
