// What the kernel's IPv4 neighbour (ARP) table says, read through rtnetlink;
// reading needs no privilege. The table is one for the whole machine, every
// network namespace included, and holds 1,024 entries by default: a search
// that meets thousands of devices at once fills it, and a connection to a
// device then stalls without a word (the kernel drops the SYN it cannot
// address), just as one would on a lossy link. These two readings tell the
// cases apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sondrik::net {

// How many times, since the machine started, the kernel could not add an
// IPv4 neighbour entry because the table was full; nothing when it cannot
// be read.
std::optional<std::uint64_t> neighbour_table_fulls();

// Whether the table has an entry, in any state, for the next hop towards
// this IPv4 address (the address itself on the local link, else its
// gateway); nothing when that cannot be told (not an IPv4 address, no
// unicast route, a reading that failed).
std::optional<bool> has_neighbour_entry(const std::string& ipv4);

// A connection that failed without ever being made failed for want of a
// neighbour entry: the table was full meanwhile (the count above grew from
// `fulls_before`) and holds no entry for the device's next hop. The host's
// shortage then, not the device's silence.
bool lacked_neighbour_entry(const std::string& ipv4, std::optional<std::uint64_t> fulls_before);

}  // namespace sondrik::net
