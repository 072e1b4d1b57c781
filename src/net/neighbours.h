// What the kernel's IPv4 neighbour (ARP) table says, read through rtnetlink;
// reading needs no privilege. The table is one for the whole machine, every
// network namespace included, and holds 1,024 entries by default: a search
// that meets thousands of devices at once fills it, and a connection to a
// device then stalls without a word (the kernel drops the SYN it cannot
// address), just as one would on a lossy link. The table's own numbers tell
// the cases apart, and what the program met is kept for the user to see.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sondrik::net {

// The IPv4 table's size and limits, as the kernel reports them. Entries
// idle for a few seconds are dropped to make room once there are more than
// gc_thresh2; no entry is ever added beyond gc_thresh3.
struct NeighbourTable {
    std::uint32_t entries = 0;  // now, all namespaces together
    std::uint32_t gc_thresh1 = 0;
    std::uint32_t gc_thresh2 = 0;
    std::uint32_t gc_thresh3 = 0;
    // How many times, since the machine started, an entry could not be
    // added because the table was full (any namespace's).
    std::uint64_t table_fulls = 0;
    bool operator==(const NeighbourTable&) const = default;
};

// The system settings behind the three limits (sysctl names).
inline constexpr std::string_view NEIGHBOUR_GC_THRESH1_SETTING =
    "net.ipv4.neigh.default.gc_thresh1";
inline constexpr std::string_view NEIGHBOUR_GC_THRESH2_SETTING =
    "net.ipv4.neigh.default.gc_thresh2";
inline constexpr std::string_view NEIGHBOUR_GC_THRESH3_SETTING =
    "net.ipv4.neigh.default.gc_thresh3";

// Read now; nothing when the kernel did not say.
std::optional<NeighbourTable> read_neighbour_table();

// Whether the table is at its limit, so that a new entry can be added only
// as an old one goes. A few entries short of it count: the reading comes
// after the connection that failed, and entries come and go meanwhile.
bool is_full(const NeighbourTable& table);

// Whether the table has an entry, in any state, for the next hop towards
// this IPv4 address (the address itself on the local link, else its
// gateway); nothing when that cannot be told (not an IPv4 address, no
// unicast route, a reading that failed).
std::optional<bool> has_neighbour_entry(const std::string& ipv4);

// The entry the table holds for the next hop towards an IPv4 address (see
// has_neighbour_entry), as the kernel keeps it.
struct NeighbourEntry {
    bool exists = false;
    std::uint16_t state = 0;    // the kernel's NUD_* bits
    bool link_address = false;  // it holds a link-layer address
    bool operator==(const NeighbourEntry&) const = default;
};

// The entry now, or one that does not exist; nothing when that cannot be
// told (as for has_neighbour_entry).
std::optional<NeighbourEntry> neighbour_entry(const std::string& ipv4);

// Whether the entry shows that a host answered there: a link-layer address
// in a reachable, stale, delay, probe or permanent entry. An incomplete or
// failed entry, or none, does not.
bool shows_host(const NeighbourEntry& entry);

// A connection that failed without ever being made failed for want of a
// neighbour entry when the table, read after the failure, is full and holds
// no entry for the device's next hop: the host's shortage then, not the
// device's silence. Anything not known is not blamed on the table.
bool lacked_neighbour_entry(const std::optional<NeighbourTable>& table,
                            std::optional<bool> has_entry);

// Both readings, now, for a device at `ipv4`: the table when the device
// lacked an entry by the rule above, nothing otherwise.
std::optional<NeighbourTable> neighbour_shortage_for(const std::string& ipv4);

// Limits that would hold `devices` devices at once (and at least twice
// today's), in the kernel default's proportions of 1 : 4 : 8; never below
// what is set now.
struct NeighbourThresholds {
    std::uint32_t gc_thresh1;
    std::uint32_t gc_thresh2;
    std::uint32_t gc_thresh3;
    bool operator==(const NeighbourThresholds&) const = default;
};
NeighbourThresholds suggested_neighbour_thresholds(const NeighbourTable& table,
                                                   std::size_t devices = 0);

// When the table held the program's fetches back.
struct NeighbourHoldBack {
    std::chrono::steady_clock::time_point first;  // the first attempt held back
    std::chrono::steady_clock::time_point last;   // the latest
    std::size_t attempts = 0;                     // attempts held back
    std::size_t fetches = 0;                      // fetches (one per device) first held back then
    NeighbourTable table;                         // as read at the latest
};

// The attempts the table held back, kept for an hour.
class NeighbourHoldBackLog {
  public:
    using time_point = std::chrono::steady_clock::time_point;
    // An attempt held back at `when`; `first_of_fetch` when its fetch had
    // not been held back before.
    void record(time_point when, const NeighbourTable& table, bool first_of_fetch);
    // Those since `since` (inclusive); nothing when there were none.
    std::optional<NeighbourHoldBack> since(time_point since) const;

    // The program's.
    static NeighbourHoldBackLog& shared();

  private:
    struct Event {
        time_point when;
        bool first_of_fetch;
    };
    mutable std::mutex _mutex;
    std::deque<Event> _events;
    NeighbourTable _table;
};

// Whether the neighbour table held any of the program's description fetches
// back since `since` (a search's start, say), when, how often, and the
// table's numbers; nothing when it did not.
std::optional<NeighbourHoldBack> neighbour_table_held_back(
    std::chrono::steady_clock::time_point since);

}  // namespace sondrik::net
