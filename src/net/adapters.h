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

// The addresses a search or an exchange uses: IPv4 other than 127.0.0.1.
bool is_usable_address(const std::string& address);

// The host address that the system's routes would send from towards
// destination (IPv4 text), or nothing when no route leads there. Sends nothing.
std::optional<std::string> source_address_for(const std::string& destination);

}  // namespace sondrik::net
