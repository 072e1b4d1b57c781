// What the user asks to search directly, beyond the reach of multicast: one
// address, a range of addresses (a CIDR block or A-B, 1,024 addresses at
// most) or the URL of a description document. Read from text as the
// window's list and the command line's --unicast give it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sondrik {

// The most addresses one range may hold: a /22.
inline constexpr std::size_t MAX_RANGE_ADDRESSES = 1024;

struct UnicastTarget {
    enum class Kind { address, range, url };
    Kind kind = Kind::address;
    std::string text;  // as given, without the white space around it
    // An address or a range: the addresses asked, in order.
    std::vector<std::string> addresses;
    // A URL: the URL, fetched as a LOCATION, and its host (an IPv4 address).
    std::string url;
    std::string url_host;
};

// The target, or why the text is none, in a sentence for the user.
std::variant<UnicastTarget, std::string> parse_unicast_target(std::string_view text);

// The addresses to ask and the URLs to fetch for a list of targets, each
// once, in the order given.
struct UnicastPlan {
    std::vector<std::string> addresses;
    std::vector<UnicastTarget> urls;
    bool empty() const { return addresses.empty() && urls.empty(); }
};
UnicastPlan unicast_plan(const std::vector<UnicastTarget>& targets);

}  // namespace sondrik
