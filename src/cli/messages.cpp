/*
 * Words the core's settings problems and neighbour table readings as text for the command line.
 * The functions hold no state and print nothing: each builds a string, or a warning, from its
 * arguments and returns it. The neighbour texts share the small formatters at the top, so the
 * limit reads the same during a search, after it and in the table's state. The text for after a
 * search ends with the advice on raising the limits.
 */
#include "cli/messages.h"

#include <cstdio>

namespace sondrik::cli {
namespace {

std::string number(std::uint64_t value) {
    return std::to_string(value);
}

std::string seconds(std::chrono::steady_clock::duration duration) {
    char text[32];
    // A negative duration is raised to zero first, so a time before the search start reads "0.0
    // s"; 2340 ms reads "2.3 s".
    std::snprintf(text, sizeof text, "%.1f s",
                  std::chrono::duration<double>(std::max(duration, duration.zero())).count());
    return text;
}

// "1024 entries at most (net.ipv4.neigh.default.gc_thresh3)"
std::string limit(const net::NeighbourTable& table) {
    return number(table.gc_thresh3) + " entries at most (" +
           std::string(net::NEIGHBOUR_GC_THRESH3_SETTING) + ")";
}

}  // namespace

SettingsWarning settings_warning(const std::vector<SettingsProblem>& problems) {
    SettingsWarning warning = texts::settings_warning(problems);
    // The emptiness test must come first, since front() on an empty string is undefined. One line
    // break goes at most: "\n\nA" becomes "\nA".
    if (!warning.text.empty() && warning.text.front() == '\n') warning.text.erase(0, 1);
    return warning;
}

std::string neighbour_table_holding_back(const net::NeighbourHoldBack& held) {
    return "the neighbour (ARP) table is full, " + number(held.table.entries) + " entries of " +
           limit(held.table) + ": descriptions wait for entries to free up";
}

std::string neighbour_table_held_back(const net::NeighbourHoldBack& held,
                                      std::chrono::steady_clock::time_point search_start,
                                      std::size_t devices) {
    // Not how many: the fetches held back keep the admission's few threads,
    // and every description behind them waits as well.
    return "the neighbour (ARP) table was full and held descriptions back from " +
           seconds(held.first - search_start) + " to " + seconds(held.last - search_start) +
           " into the search: it holds " + limit(held.table) + ".\n" +
           neighbour_limit_advice(held.table, devices);
}

std::string neighbour_table_state(const net::NeighbourTable& table) {
    std::string text = number(table.entries) + " entries, " + limit(table) + "; gc_thresh1 " +
                       number(table.gc_thresh1) + ", gc_thresh2 " + number(table.gc_thresh2);
    // A count of zero adds nothing; 1 gives "full 1 time", 3 gives "full 3 times".
    if (table.table_fulls > 0)
        text += "; full " + number(table.table_fulls) + " time" +
                (table.table_fulls == 1 ? "" : "s") + " since the machine started";
    return text;
}

std::string neighbour_limit_advice(const net::NeighbourTable& table, std::size_t devices) {
    // All three thresholds come from one suggestion and go into one command. sysctl -w changes the
    // running kernel only, so the values don't outlast a restart.
    const net::NeighbourThresholds raised = net::suggested_neighbour_thresholds(table, devices);
    return "To lift the limit (as root): sysctl -w " +
           std::string(net::NEIGHBOUR_GC_THRESH1_SETTING) + "=" + number(raised.gc_thresh1) + " " +
           std::string(net::NEIGHBOUR_GC_THRESH2_SETTING) + "=" + number(raised.gc_thresh2) + " " +
           std::string(net::NEIGHBOUR_GC_THRESH3_SETTING) + "=" + number(raised.gc_thresh3);
}

}  // namespace sondrik::cli
