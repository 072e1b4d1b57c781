/*
 * Turns typed text into the addresses or the URL to search, or into a refusal that carries its
 * reason. parse_unicast_target trims the text and tries its forms in a fixed order: URL, CIDR
 * block, A-B range, single address; the first form whose separator is present settles it. Both
 * range forms end in range_of, which checks the size and each address. Ranges are computed as
 * numbers in host byte order and stored as text. unicast_plan then merges accepted targets.
 */
#include "discovery/unicast_targets.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <set>

#include "net/location.h"

namespace sondrik {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// A dotted quad, strictly: four numbers 0-255, nothing else.
std::optional<std::uint32_t> quad(std::string_view text) {
    if (text.empty() || text.size() > 15) return std::nullopt;
    const std::string copy(text);
    in_addr address{};
    if (inet_pton(AF_INET, copy.c_str(), &address) != 1) return std::nullopt;
    return ntohl(address.s_addr);
}

std::string quad_text(std::uint32_t value) {
    in_addr address{};
    address.s_addr = htonl(value);
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Whether a datagram may be sent to the address: not loopback, unspecified,
// multicast nor the limited broadcast.
bool askable(std::uint32_t value) {
    return net::is_fetchable_ipv4(quad_text(value));
}

using Reason = UnicastRefusal::Reason;

UnicastRefusal refused(Reason reason, const std::string& text, std::string detail = {}) {
    return UnicastRefusal{reason, text, std::move(detail)};
}

std::variant<UnicastTarget, UnicastRefusal> range_of(const std::string& text, std::uint32_t first,
                                                     std::uint32_t last) {
    // Must come before the count: with last below first the unsigned subtraction would wrap to a
    // huge number and be refused as too many addresses.
    if (last < first) return refused(Reason::ends_before_begins, text);
    if (static_cast<std::uint64_t>(last) - first + 1 > MAX_RANGE_ADDRESSES)
        return refused(Reason::too_many, text, std::to_string(std::uint64_t{last} - first + 1));
    UnicastTarget target{UnicastTarget::Kind::range, text, {}, {}, {}};
    // The counter is 64 bits wide because a 32-bit one could not pass a last of 255.255.255.255.
    // One unaskable address refuses the whole range, and the lowest such address is the one named.
    for (std::uint64_t value = first; value <= last; ++value) {
        if (!askable(static_cast<std::uint32_t>(value)))
            return refused(Reason::unaskable_in_range, text,
                           quad_text(static_cast<std::uint32_t>(value)));
        target.addresses.push_back(quad_text(static_cast<std::uint32_t>(value)));
    }
    return target;
}

}  // namespace

std::string refusal_text(const UnicastRefusal& refusal) {
    static const std::string examples =
        " (an address such as 10.0.5.20, a range such as 10.0.5.0/24 or 10.0.5.10-10.0.5.50, "
        "or a description URL such as http://10.0.5.20:49152/description.xml)";
    // The text is quoted by appending to the quote (see plan.cpp).
    std::string quoted("'");
    quoted += refusal.text;
    quoted += "'";
    switch (refusal.reason) {
        case Reason::empty:
            return "an empty target" + examples;
        case Reason::control_character:
            return "a target holds a control character" + examples;
        case Reason::scheme:
            return quoted + ": only http and https URLs are fetched";
        case Reason::unreadable_url:
            return quoted + " is not a URL that can be read";
        case Reason::url_host:
            return quoted +
                   ": the URL's host must be an IPv4 address a description may be "
                   "fetched from";
        case Reason::not_a_range:
            return quoted + " is no range" + examples;
        case Reason::too_many:
            // The limit stands here in words: it has to change together with MAX_RANGE_ADDRESSES
            // and the check for fewer than 22 bits in parse_unicast_target.
            return quoted + " holds " + refusal.detail +
                   " addresses; a range may hold 1024 at most (a /22)";
        case Reason::ends_before_begins:
            return quoted + ": the range ends before it begins";
        case Reason::not_its_start:
            return quoted + " does not begin its range: did you mean " + refusal.detail + "?";
        case Reason::unaskable_in_range:
            return quoted + " holds " + refusal.detail +
                   ", which cannot be asked (loopback, multicast or broadcast)";
        case Reason::not_an_address:
            return quoted + " is no address" + examples;
        case Reason::unaskable:
            return quoted + " cannot be asked (loopback, multicast or broadcast)";
    }
    return quoted;
}

std::variant<UnicastTarget, UnicastRefusal> parse_unicast_target(std::string_view given) {
    const std::string_view text = trimmed(given);
    const std::string shown(text);
    if (text.empty()) return refused(Reason::empty, shown);
    // Runs on the trimmed text, so a newline at the end is accepted but one inside is refused.
    // Bytes from 0x80 up pass.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return refused(Reason::control_character, shown);

    // Tried first, as a URL holds slashes and may hold a dash, which the range forms below would
    // claim.
    if (const std::size_t colon = text.find("://"); colon != std::string_view::npos) {
        std::string scheme(text.substr(0, colon));
        for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (scheme != "http" && scheme != "https") return refused(Reason::scheme, shown);
        const std::optional<net::Location> location = net::parse_location(text);
        if (!location) return refused(Reason::unreadable_url, shown);
        if (!quad(location->host) || !net::is_fetchable_ipv4(location->host))
            return refused(Reason::url_host, shown);
        return UnicastTarget{UnicastTarget::Kind::url, shown, {}, shown, location->host};
    }

    if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        const std::optional<std::uint32_t> base = quad(text.substr(0, slash));
        const std::string_view bits_text = text.substr(slash + 1);
        int bits = -1;
        // Two characters at most, digits only, keep std::stoi from throwing; 024 or +24 leaves
        // bits at -1 and is refused as no range.
        if (!bits_text.empty() && bits_text.size() <= 2 &&
            bits_text.find_first_not_of("0123456789") == std::string_view::npos)
            bits = std::stoi(std::string(bits_text));
        if (!base || bits < 0 || bits > 32) return refused(Reason::not_a_range, shown);
        // Refused before range_of, so the number named is that of the whole block: /21 gives 1 <<
        // 11 = 2048, and /0 needs the 64-bit one.
        if (bits < 22)
            return refused(Reason::too_many, shown,
                           std::to_string(std::uint64_t{1} << (32 - bits)));
        const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
        if ((*base & ~mask) != 0) {
            std::string start = quad_text(*base & mask);
            start += "/";
            start += std::to_string(bits);
            return refused(Reason::not_its_start, shown, std::move(start));
        }
        // A /24 becomes .1 to .254, and a /22 holds 1022. A /31 and a /32 keep all theirs:
        // narrowing a /32 would put last before first.
        std::uint32_t first = *base;
        std::uint32_t last = *base | ~mask;
        // A network's own address and its broadcast are no devices'.
        if (bits <= 30) ++first, --last;
        return range_of(shown, first, last);
    }

    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        const std::optional<std::uint32_t> first = quad(trimmed(text.substr(0, dash)));
        std::string_view end_text = trimmed(text.substr(dash + 1));
        std::optional<std::uint32_t> last = quad(end_text);
        // 10.0.5.10-50: the end's last number alone.
        if (!last && first && !end_text.empty() && end_text.size() <= 3 &&
            end_text.find_first_not_of("0123456789") == std::string_view::npos) {
            const int end = std::stoi(std::string(end_text));
            if (end <= 255) last = (*first & 0xffffff00u) | static_cast<std::uint32_t>(end);
        }
        if (!first || !last) return refused(Reason::not_a_range, shown);
        return range_of(shown, *first, *last);
    }

    const std::optional<std::uint32_t> address = quad(text);
    if (!address) return refused(Reason::not_an_address, shown);
    if (!askable(*address)) return refused(Reason::unaskable, shown);
    return UnicastTarget{UnicastTarget::Kind::address, shown, {shown}, {}, {}};
}

UnicastPlan unicast_plan(const std::vector<UnicastTarget>& targets) {
    UnicastPlan plan;
    std::set<std::string> addresses;
    std::set<std::string> urls;
    for (const UnicastTarget& target : targets) {
        if (target.kind == UnicastTarget::Kind::url) {
            if (urls.insert(target.url).second) plan.urls.push_back(target);
            continue;
        }
        for (const std::string& address : target.addresses)
            if (addresses.insert(address).second) plan.addresses.push_back(address);
    }
    return plan;
}

}  // namespace sondrik
