// Which processes hold a UDP port, found through /proc: the port's sockets in
// /proc/net/udp and udp6 by inode, the processes whose descriptors link to
// those sockets, and their names. Used to say who is in the way of port 1900.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sondrik::net {

struct PortHolder {
    int pid = 0;
    std::string name;  // the process's command name (/proc/PID/comm)
    bool operator==(const PortHolder&) const = default;
};

// The processes with a UDP socket bound to port, IPv4 or IPv6, in this
// network namespace, by pid; empty when none can be seen (the sockets of
// another user's processes are hidden from an unprivileged caller).
std::vector<PortHolder> find_udp_port_holders(uint16_t port, const std::string& proc = "/proc");

// "name (pid N)", several joined by ", "; empty text for none.
std::string describe_port_holders(const std::vector<PortHolder>& holders);

}  // namespace sondrik::net
