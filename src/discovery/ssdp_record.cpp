#include "discovery/ssdp_record.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "discovery/text_util.h"
#include "net/location.h"
#include "net/ssdp_protocol.h"

namespace sondrik {
namespace {

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Drops the first `count` characters (not bytes) of UTF-8 text.
std::string_view drop_chars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    while (count > 0 && i < text.size()) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        --count;
    }
    return text.substr(i);
}

// The value of a header line: everything after the name's colon, surrounding
// white space removed.
std::string_view header_value(std::string_view line) {
    const std::size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string_view{} : trim(line.substr(colon + 1));
}

void read_server(std::string_view line, SSDPRecord& record) {
    // The product token is the last piece after a space, or, where the tokens
    // are separated by commas ("Linux/3.14, UPnP/1.0, Portable SDK for UPnP
    // devices/1.6.19"), the last piece after a comma: its name may hold spaces.
    std::string_view product = split(line, " ").back();
    if (const std::string_view value = header_value(line);
        value.find(',') != std::string_view::npos)
        product = trim(value.substr(value.rfind(',') + 1));
    auto parts = split(product, "/");
    record.server = std::string(parts[0]);
    record.version = parts.size() > 1 ? std::string(parts[1]) : std::string("-");
}

void read_location(std::string_view line, SSDPRecord& record) {
    // The whole URL, whatever colons its path or query holds (a Windows host
    // serves its description at ...?content=uuid:<uuid>).
    record.location = std::string(header_value(line));
    // Read as the fetch reads it, so that the device's identity, its row's
    // link and the fetch agree on its host.
    if (const std::optional<net::Location> url = net::parse_location(record.location)) {
        record.host = url->host;
        return;
    }
    // What libcurl cannot read still names a host by these rules, so that
    // malformed LOCATIONs stay apart from each other as before.
    auto pieces = split(line, ":");
    if (pieces.size() >= 4) {
        // scheme://host:port/path: the host is the piece before the port. A
        // URL without a port whose path holds a colon ends its host at the
        // path's slash.
        std::string_view host = drop_chars(pieces[2], 2);
        record.host = std::string(host.substr(0, host.find_first_of("/?#")));
        return;
    }
    // No explicit port (or no URL at all): the host between "//" and the
    // next "/" or ":".
    const std::string_view value = record.location;
    record.host.clear();
    std::size_t slashes = value.find("//");
    if (slashes == std::string_view::npos) return;
    std::string_view host = value.substr(slashes + 2);
    record.host = std::string(host.substr(0, host.find_first_of("/:")));
}

void read_usn(std::string_view line, SSDPRecord& record) {
    auto pieces = split(line, ":");
    record.uuid = pieces.size() > 2 ? std::string(pieces[2]) : std::string();
}

}  // namespace

SSDPRecord parse_ssdp_data(std::string_view ssdp_data) {
    SSDPRecord record;
    for (std::string_view line : split(ssdp_data, "\r\n")) {
        const std::string name = ascii_lower(line.substr(0, line.find(':')));
        if (name == ssdp::SSDP_HEADER_SERVER) {
            read_server(line, record);
        } else if (name == ssdp::SSDP_HEADER_LOCATION) {
            read_location(line, record);
        } else if (name == ssdp::SSDP_HEADER_USN) {
            read_usn(line, record);
        } else if (name == ssdp::SSDP_HEADER_BOOTID) {
            record.boot_id = std::string(header_value(line));
        } else if (name == ssdp::SSDP_HEADER_CONFIGID) {
            record.config_id = std::string(header_value(line));
        }
    }
    return record;
}

NotifySubtype parse_notify_subtype(std::string_view ssdp_data) {
    NotifySubtype subtype = NotifySubtype::other;
    for (std::string_view line : split(ssdp_data, "\r\n")) {
        if (ascii_lower(line.substr(0, line.find(':'))) != ssdp::SSDP_HEADER_NTS) continue;
        const std::string value = ascii_lower(header_value(line));
        subtype = value == ssdp::NTS_ALIVE    ? NotifySubtype::alive
                  : value == ssdp::NTS_BYEBYE ? NotifySubtype::byebye
                  : value == ssdp::NTS_UPDATE ? NotifySubtype::update
                                              : NotifySubtype::other;
    }
    return subtype;
}

std::optional<std::chrono::seconds> parse_max_age(std::string_view ssdp_data) {
    std::optional<std::chrono::seconds> max_age;
    for (std::string_view line : split(ssdp_data, "\r\n")) {
        if (ascii_lower(line.substr(0, line.find(':'))) != "cache-control") continue;
        // "max-age=1800", perhaps among other directives.
        for (std::string_view directive : split(header_value(line), ",")) {
            const std::string text = ascii_lower(directive);
            const std::string_view d = trim(text);
            const auto equals = d.find('=');
            if (equals == std::string_view::npos || trim(d.substr(0, equals)) != "max-age")
                continue;
            const std::string_view digits = trim(d.substr(equals + 1));
            long long seconds = 0;
            // Ten years is as good as for ever to a list.
            constexpr long long LIMIT = 10LL * 365 * 24 * 3600;
            if (digits.empty() || digits.size() > 12) continue;
            bool whole = true;
            for (char c : digits) {
                if (c < '0' || c > '9') {
                    whole = false;
                    break;
                }
                seconds = seconds * 10 + (c - '0');
            }
            if (whole) max_age = std::chrono::seconds(std::min(seconds, LIMIT));
        }
    }
    return max_age;
}

bool is_notify(std::string_view ssdp_data) {
    return ssdp_data.substr(0, ssdp_data.find("\r\n")) == ssdp::NOTIFY_REQUEST_LINE;
}

}  // namespace sondrik
