/*
 * Splits and rewrites URLs with libcurl's URL parser, and checks IPv4 addresses through the
 * system's own conversion and lookup calls. Parsing and rewriting each work on a libcurl handle of
 * their own, freed on return, so calls share no state here. Parts are read through part(), which
 * turns a refusal by libcurl into an empty optional.
 */
#include "net/location.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <charconv>
#include <memory>

namespace sondrik::net {
namespace {

using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// libcurl allocates the text, so it is copied and given back with curl_free. A part the URL lacks,
// such as a port left out, is an error code to libcurl and an empty optional here.
std::optional<std::string> part(const Url& url, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url.get(), which, &text, flags) != CURLUE_OK || text == nullptr)
        return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

// The digits must fill the whole text: "80a" and "" give nothing, and 65536 is refused before the
// cast would wrap it to 0.
std::optional<std::uint16_t> port_number(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size() || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<Location> parse_location(std::string_view location) {
    // libcurl reads up to the first NUL; text after one would go unseen.
    if (location.find('\0') != std::string_view::npos) return std::nullopt;
    Url url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(location).c_str(),
                             CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    Location parsed;
    const auto scheme = part(url, CURLUPART_SCHEME);
    auto host = part(url, CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return std::nullopt;
    parsed.scheme = *scheme;
    if (host->size() >= 2 && host->front() == '[' && host->back() == ']')
        *host = host->substr(1, host->size() - 2);
    parsed.host = std::move(*host);
    if (const auto own = port_number(part(url, CURLUPART_PORT))) {
        parsed.port = *own;
        parsed.explicit_port = true;
    } else if (const auto usual = port_number(part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT))) {
        parsed.port = *usual;
    }
    return parsed;
}

bool is_fetchable_ipv4(std::string_view ip) {
    in_addr address{};
    if (inet_pton(AF_INET, std::string(ip).c_str(), &address) != 1) return false;
    const std::uint32_t host = ntohl(address.s_addr);
    const std::uint32_t first = host >> 24;
    // In host byte order the first octet is on top; the mask catches 224 to 239, as 239 is 0xEF
    // and 0xEF & 0xF0 is 0xE0.
    return first != 0 && first != 127 && (first & 0xF0u) != 0xE0u && host != 0xFFFFFFFFu;
}

std::optional<std::string> url_at(std::string_view location, const std::string& ip) {
    if (location.find('\0') != std::string_view::npos) return std::nullopt;
    Url url(curl_url(), &curl_url_cleanup);
    if (!url ||
        curl_url_set(url.get(), CURLUPART_URL, std::string(location).c_str(),
                     CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, ip.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_USER, nullptr, 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_OPTIONS, nullptr, 0) != CURLUE_OK)
        return std::nullopt;
    return part(url, CURLUPART_URL);
}

bool resolves_to(const std::string& name, const std::string& ip) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return false;
    bool match = false;
    for (const addrinfo* at = found; at != nullptr && !match; at = at->ai_next) {
        char text[INET_ADDRSTRLEN];
        const auto* address = reinterpret_cast<const sockaddr_in*>(at->ai_addr);
        match = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr && ip == text;
    }
    freeaddrinfo(found);
    return match;
}

}  // namespace sondrik::net
