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

// Why a text is no target: the reason, what was given (without the white
// space around it) and what the reason names beside it.
struct UnicastRefusal {
    enum class Reason {
        empty,
        control_character,
        scheme,          // a URL, but neither http nor https
        unreadable_url,  // an http or https URL that cannot be read
        url_host,        // a URL whose host is no IPv4 address a description may come from
        not_a_range,
        too_many,            // detail: how many addresses the range holds
        ends_before_begins,  // A-B with B before A
        not_its_start,       // a CIDR block given by another address; detail: its start
        unaskable_in_range,  // detail: the address that cannot be asked
        not_an_address,
        unaskable,  // loopback, multicast or broadcast
    };
    Reason reason = Reason::empty;
    std::string text;
    std::string detail;
};

// The refusal in a sentence, in English (the command line's words; the
// window words it in the user's language).
std::string refusal_text(const UnicastRefusal& refusal);

// The target, or why the text is none.
std::variant<UnicastTarget, UnicastRefusal> parse_unicast_target(std::string_view text);

// The addresses to ask and the URLs to fetch for a list of targets, each
// once, in the order given.
struct UnicastPlan {
    std::vector<std::string> addresses;
    std::vector<UnicastTarget> urls;
    bool empty() const { return addresses.empty() && urls.empty(); }
};
UnicastPlan unicast_plan(const std::vector<UnicastTarget>& targets);

}  // namespace sondrik
