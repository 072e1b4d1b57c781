// A device's LOCATION (the URL of its description document) read once, the
// way the fetch reads it, for everything that needs its parts: the fetch's
// neighbour check, the rule that tells devices apart, the row's link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sondrik::net {

struct Location {
    std::string scheme;  // lower case: "http", "https", or whatever the URL names
    // As the URL writes it; an IPv6 address without its brackets (and
    // without a zone).
    std::string host;
    std::uint16_t port = 0;      // the URL's own, or its scheme's default (0 when it has none)
    bool explicit_port = false;  // the URL names its port
    bool operator==(const Location&) const = default;
};

// Nothing when libcurl cannot read the URL: no scheme, a space or control
// character, a port out of range, and the like.
std::optional<Location> parse_location(std::string_view location);

// Whether `ip` is an IPv4 address written as a dotted quad that a
// description may be fetched from: not loopback (127/8), unspecified
// (0/8), multicast (224/4) nor the limited broadcast (255.255.255.255).
bool is_fetchable_ipv4(std::string_view ip);

// The URL with its host set to `ip` and without user information (name,
// password, options): what a fetch from `ip` may send. Nothing when libcurl
// cannot read the URL.
std::optional<std::string> url_at(std::string_view location, const std::string& ip);

// Whether a name lookup of `name` gives `ip` among its IPv4 addresses.
bool resolves_to(const std::string& name, const std::string& ip);

}  // namespace sondrik::net
