// Moving an emulated device to new network settings, as a unit does once it
// has taken them: which address and prefix the settings come to, whether a
// unit could take them, and adding and removing an IPv4 address on an
// interface of the simulator's own network namespace over rtnetlink.
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>

namespace devsim {

// The prefix length of a netmask whose ones are contiguous from the top
// (255.255.255.0 gives 24); nullopt for a mask with holes.
std::optional<int> prefixFromNetmask(in_addr netmask);

// Why a unit would not take `addr`/`prefix` as its own address, said of the
// address ("is a loopback address"): 0.0.0.0/8, loopback, multicast and
// above, the subnet's own network or broadcast address, a prefix of 0.
// Empty when it would take it.
std::string unusableAddressReason(in_addr addr, int prefix);

// Adds `addr`/`prefix` (with the subnet's broadcast address, as `ip addr
// add ... brd +` does) to the interface `ifindex`, or removes it. Return 0
// or an errno value (EEXIST when the address is already there). Removing
// it leaves the other addresses of its subnet where the kernel lets it:
// the interface promotes them for the while (promote_secondaries).
int addIpv4Address(unsigned ifindex, in_addr addr, int prefix);
int removeIpv4Address(unsigned ifindex, in_addr addr, int prefix);

}  // namespace devsim
