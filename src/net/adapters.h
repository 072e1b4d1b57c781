// The host's network adapters and their IPv4 addresses, in the order the
// system lists them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sondrik::net {

struct Adapter {
    std::string name;
    std::vector<std::string> addresses;  // IPv4, dotted text, in the system's order
};

std::vector<Adapter> list_adapters();

// One IPv4 address of an adapter with the length of its network mask: the
// subnet the adapter is on.
struct Subnet {
    std::string address;  // the adapter's own address, dotted text
    int prefix = 32;      // 0 to 32
    bool operator==(const Subnet&) const = default;
};

// Every IPv4 address of every adapter with its subnet, in the system's order.
std::vector<Subnet> list_subnets();

// True when ip (dotted text) lies in one of the subnets. Loopback subnets
// (127.0.0.0/8) count for nothing; text that is no address lies in none.
bool reachable_from(const std::string& ip, const std::vector<Subnet>& subnets);

// The addresses a search or an exchange uses: IPv4 other than 127.0.0.1.
bool is_usable_address(const std::string& address);

// The host address that the system's routes would send from towards
// destination (IPv4 text), or nothing when no route leads there. Sends nothing.
std::optional<std::string> source_address_for(const std::string& destination);

}  // namespace sondrik::net
