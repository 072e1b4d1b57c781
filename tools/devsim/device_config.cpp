// Reading device keys and config files into DeviceConfig values, including
// the defaults that depend on other keys (uuid, server, maker, legacy reply).
#include "device_config.h"

#include <arpa/inet.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "text_util.h"

namespace devsim {
namespace {

template <typename Int>
std::optional<Int> parseDecimal(std::string_view text) {
    Int value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

bool parseFlag(const std::string& key, std::string_view value) {
    if (value == "1") return true;
    if (value == "0") return false;
    throw ConfigError(key + " must be 0 or 1, not '" + escapeForLog(value) + "'");
}

int boundedInt(const std::string& key, std::string_view value, int low, int high) {
    const auto number = parseDecimal<int>(value);
    if (!number || *number < low || *number > high) {
        throw ConfigError(key + " must be " + std::to_string(low) + ".." + std::to_string(high) +
                          ", not '" + escapeForLog(value) + "'");
    }
    return *number;
}

// With escapes=1, "\xNN" (two hex digits) is the byte NN and "\\" a
// backslash, so that a value can hold what a key list cannot: a comma, a
// control character, bytes that are not UTF-8.
std::string unescape(const std::string& key, std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (i + 1 < value.size() && value[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        unsigned byte = 0;
        const char* digits = value.data() + i + 2;
        if (i + 3 >= value.size() || value[i + 1] != 'x' ||
            std::from_chars(digits, digits + 2, byte, 16).ptr != digits + 2) {
            throw ConfigError("value of " + key +
                              " has a backslash that is neither \\xNN nor \\\\");
        }
        out += static_cast<char>(byte);
        i += 3;
    }
    return out;
}

// Text for a header line or the document; control characters only where
// escapes=1 asks for them in so many words.
std::string textValue(const std::string& key, std::string_view value, bool escapes) {
    if (escapes) return unescape(key, value);
    if (hasControlChar(value))
        throw ConfigError("value of " + key + " contains a control character");
    return std::string(value);
}

constexpr struct {
    std::string_view name;
    Fault fault;
} kFaultNames[] = {
    {"badutf8", kFaultBadUtf8},
    {"huge", kFaultHuge},
    {"shortusn", kFaultShortUsn},
    {"noport", kFaultNoPort},
    {"emptylocation", kFaultEmptyLocation},
    {"slowhead", kFaultSlowHead},
    {"stall", kFaultStall},
    {"httperror", kFaultHttpError},
    {"brokenxml", kFaultBrokenXml},
    {"endless", kFaultEndless},
    {"hugebody", kFaultHugeBody},
    {"entitybomb", kFaultEntityBomb},
    {"redirectloop", kFaultRedirectLoop},
    {"redirectftp", kFaultRedirectFtp},
    {"redirect", kFaultRedirect},
    {"gzipbomb", kFaultGzipBomb},
    {"trickle", kFaultTrickle},
};

std::string faultNames(unsigned faults) {
    std::string names;
    for (const auto& entry : kFaultNames) {
        if ((faults & entry.fault) == 0) continue;
        if (!names.empty()) names += "+";
        names += entry.name;
    }
    return names;
}

unsigned parseFaults(std::string_view value) {
    unsigned faults = 0;
    size_t pos = 0;
    while (true) {
        const size_t plus = value.find('+', pos);
        const std::string_view name =
            trimSpace(value.substr(pos, plus == std::string_view::npos ? plus : plus - pos));
        const auto* entry = std::find_if(std::begin(kFaultNames), std::end(kFaultNames),
                                         [&](const auto& e) { return e.name == name; });
        if (entry == std::end(kFaultNames)) {
            std::string known;
            for (const auto& e : kFaultNames)
                known += (known.empty() ? "" : ", ") + std::string(e.name);
            throw ConfigError("unknown fault '" + escapeForLog(name) + "' (known: " + known + ")");
        }
        faults |= entry->fault;
        if (plus == std::string_view::npos) break;
        pos = plus + 1;
    }
    // Faults that each decide the whole response cannot be combined.
    for (const unsigned group : {kBodyFaults, kRedirectFaults}) {
        if (std::popcount(faults & group) > 1) {
            throw ConfigError("faults " + faultNames(faults & group) + " exclude each other");
        }
    }
    if ((faults & kFaultStall) && (faults & kFaultEndless)) {
        throw ConfigError("faults stall and endless exclude each other");
    }
    if ((faults & kFaultStall) && (faults & kFaultTrickle)) {
        throw ConfigError("faults stall and trickle exclude each other");
    }
    return faults;
}

Confirm parseConfirm(std::string_view value) {
    if (value == "answer") return Confirm::kAnswer;
    if (value == "notify") return Confirm::kNotify;
    if (value == "both") return Confirm::kBoth;
    if (value == "none") return Confirm::kNone;
    throw ConfigError("confirm must be answer, notify, both or none, not '" + escapeForLog(value) +
                      "'");
}

Legacy parseLegacy(std::string_view value) {
    if (value == "0") return Legacy::kOff;
    if (value == "1") return Legacy::kAlso;
    if (value == "only") return Legacy::kOnly;
    throw ConfigError("legacy must be 0, 1 or only, not '" + escapeForLog(value) + "'");
}

Serve parseServe(std::string_view value) {
    if (value == "plain") return Serve::kPlain;
    if (value == "chunked") return Serve::kChunked;
    if (value == "gzip") return Serve::kGzip;
    throw ConfigError("serve must be plain, chunked or gzip, not '" + escapeForLog(value) + "'");
}

ConnectionMode parseConnection(std::string_view value) {
    if (value == "keepalive") return ConnectionMode::kKeepAlive;
    if (value == "close") return ConnectionMode::kClose;
    if (value == "close-after-body") return ConnectionMode::kCloseAfterBody;
    if (value == "close-mid-request") return ConnectionMode::kCloseMidRequest;
    throw ConfigError(
        "connection must be keepalive, close, close-after-body or close-mid-request, not '" +
        escapeForLog(value) + "'");
}

std::optional<std::string> presentationFor(std::string_view mode, const std::string& ip_text) {
    if (mode == "abs") return "http://" + ip_text + "/";
    if (mode == "slash") return "/index.html";
    if (mode == "noslash") return "index.html";
    if (mode == "space") return "\n    /index.html";
    if (mode == "empty") return "";
    if (mode == "missing") return std::nullopt;
    throw ConfigError("presentation must be abs, slash, noslash, space, missing or empty, not '" +
                      escapeForLog(mode) + "'");
}

// "A.B.C.D" or "A.B.C.D/N"; `prefix` is N, or 0 without one.
in_addr parseDhcpAddress(std::string_view value, int& prefix) {
    const size_t slash = value.find('/');
    const std::string addr_text(value.substr(0, slash));
    in_addr addr{};
    if (inet_pton(AF_INET, addr_text.c_str(), &addr) != 1) {
        throw ConfigError("dhcp_address must be A.B.C.D or A.B.C.D/N, not '" + escapeForLog(value) +
                          "'");
    }
    prefix = slash == std::string_view::npos
                 ? 0
                 : boundedInt("the prefix of dhcp_address", value.substr(slash + 1), 1, 32);
    return addr;
}

std::string defaultLegacyReply(const DeviceConfig& dev) {
    return "GRENDAVIK " + dev.model + " " + dev.ip_text;
}

}  // namespace

bool isMakerModel(std::string_view model) {
    return equalsIgnoreCase(model, "XQ7-AX") || equalsIgnoreCase(model, "LX4-SER") ||
           equalsIgnoreCase(model, "Vimbrel");
}

std::string defaultUuid(in_addr ip) {
    char text[64];
    std::snprintf(text, sizeof text, "5d3f0000-0000-4000-8000-%012x",
                  static_cast<unsigned>(ntohl(ip.s_addr)));
    return text;
}

DeviceConfig parseDeviceKeys(std::string_view keys) {
    DeviceConfig dev;
    std::set<std::string, std::less<>> seen;
    std::optional<std::string> uuid;
    std::optional<std::string> server;
    std::optional<bool> maker;
    std::optional<std::string> friendly;
    std::optional<std::string> presentation_mode;
    std::optional<std::string> presentation_text;
    std::optional<bool> description;
    std::optional<std::string> legacy_reply;
    // Decides how every text value reads, wherever it stands in the list.
    bool escapes = false;
    for (size_t at = 0; at <= keys.size();) {
        const size_t comma = keys.find(',', at);
        const std::string_view item =
            trimSpace(keys.substr(at, comma == std::string_view::npos ? comma : comma - at));
        at = comma == std::string_view::npos ? keys.size() + 1 : comma + 1;
        const size_t eq = item.find('=');
        if (eq != std::string_view::npos && trimSpace(item.substr(0, eq)) == "escapes")
            escapes = parseFlag("escapes", trimSpace(item.substr(eq + 1)));
    }
    const auto text = [escapes](const std::string& key, std::string_view value) {
        return textValue(key, value, escapes);
    };

    size_t pos = 0;
    while (pos <= keys.size()) {
        const size_t comma = keys.find(',', pos);
        const std::string_view item =
            trimSpace(keys.substr(pos, comma == std::string_view::npos ? comma : comma - pos));
        pos = comma == std::string_view::npos ? keys.size() + 1 : comma + 1;
        if (item.empty()) continue;

        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            throw ConfigError("'" + escapeForLog(item) + "' is not key=value");
        }
        const std::string key(trimSpace(item.substr(0, eq)));
        const std::string_view value = trimSpace(item.substr(eq + 1));
        if (!seen.insert(key).second) throw ConfigError("key " + key + " given twice");

        if (key == "ip") {
            const std::string text(value);
            if (inet_pton(AF_INET, text.c_str(), &dev.ip) != 1) {
                throw ConfigError("ip '" + escapeForLog(value) + "' is not an IPv4 address");
            }
            char normal[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &dev.ip, normal, sizeof normal);
            dev.ip_text = normal;
            dev.first_ip = dev.ip;
        } else if (key == "uuid") {
            if (value.empty()) throw ConfigError("uuid must not be empty");
            uuid = text(key, value);
        } else if (key == "model") {
            dev.model = text(key, value);
        } else if (key == "fw") {
            dev.fw = text(key, value);
        } else if (key == "server") {
            server = text(key, value);
        } else if (key == "http_port") {
            const auto port = parseDecimal<int>(value);
            if (!port || *port < 1 || *port > 65535) {
                throw ConfigError("http_port must be 1..65535, not '" + escapeForLog(value) + "'");
            }
            dev.http_port = static_cast<uint16_t>(*port);
        } else if (key == "bootid" || key == "configid") {
            const auto id = parseDecimal<uint32_t>(value);
            if (!id || *id > 0x7fffffffu) {
                throw ConfigError(key + " must be 0..2147483647, not '" + escapeForLog(value) +
                                  "'");
            }
            (key == "bootid" ? dev.boot_id : dev.config_id) = *id;
        } else if (key == "repeat") {
            const auto repeat = parseDecimal<int>(value);
            if (!repeat || *repeat < 1 || *repeat > kMaxRepeat) {
                throw ConfigError("repeat must be 1.." + std::to_string(kMaxRepeat) + ", not '" +
                                  escapeForLog(value) + "'");
            }
            dev.repeat = *repeat;
        } else if (key == "repeat_ms") {
            dev.repeat_ms = boundedInt(key, value, 1, kMaxRepeatMs);
        } else if (key == "location") {
            dev.send_location = parseFlag(key, value);
        } else if (key == "usn") {
            dev.send_usn = parseFlag(key, value);
        } else if (key == "maker") {
            maker = parseFlag(key, value);
        } else if (key == "delay") {
            dev.random_delay = parseFlag(key, value);
        } else if (key == "fault") {
            dev.faults = parseFaults(value);
        } else if (key == "description") {
            description = parseFlag(key, value);
        } else if (key == "description_path") {
            dev.description_path = text(key, value);
            if (!value.starts_with('/') || value.find(' ') != std::string_view::npos) {
                throw ConfigError("description_path must start with / and hold no space, not '" +
                                  escapeForLog(value) + "'");
            }
        } else if (key == "redirect_to") {
            dev.redirect_to = text(key, value);
            if (dev.redirect_to.empty() || hasControlChar(dev.redirect_to) ||
                dev.redirect_to.find(' ') != std::string::npos) {
                throw ConfigError("redirect_to must be a URL without spaces, not '" +
                                  escapeForLog(value) + "'");
            }
        } else if (key == "crlf") {
            dev.crlf = parseFlag(key, value);
        } else if (key == "serve") {
            dev.serve = parseServe(value);
        } else if (key == "connection") {
            dev.connection = parseConnection(value);
        } else if (key == "friendly") {
            friendly = text(key, value);
        } else if (key == "manufacturer") {
            dev.manufacturer = text(key, value);
        } else if (key == "presentation") {
            presentation_mode = std::string(value);
        } else if (key == "presentation_url") {
            presentation_text = text(key, value);
        } else if (key == "version_element") {
            dev.version_element = text(key, value);
        } else if (key == "ns") {
            if (value != "prefixed" && value != "default") {
                throw ConfigError("ns must be prefixed or default, not '" + escapeForLog(value) +
                                  "'");
            }
            dev.ns_prefixed = value == "prefixed";
        } else if (key == "password") {
            // The value is never quoted back, not even when it is refused.
            if (hasControlChar(value))
                throw ConfigError("value of password contains a control character");
            dev.password = std::string(value);
        } else if (key == "confirm") {
            dev.confirm = parseConfirm(value);
        } else if (key == "confirm_delay_ms") {
            dev.confirm_delay_ms = boundedInt(key, value, 0, kMaxConfirmDelayMs);
        } else if (key == "apply") {
            dev.apply = parseFlag(key, value);
        } else if (key == "apply_delay_ms") {
            dev.apply_delay_ms = boundedInt(key, value, 0, kMaxApplyDelayMs);
        } else if (key == "dhcp_address") {
            dev.dhcp_address = parseDhcpAddress(value, dev.dhcp_prefix);
        } else if (key == "legacy") {
            dev.legacy = parseLegacy(value);
        } else if (key == "legacy_reply") {
            legacy_reply = text(key, value);  // empty: an empty datagram
        } else if (key == "legacy_repeat_ms") {
            dev.legacy_repeat_ms = boundedInt(key, value, 0, kMaxLegacyRepeatMs);
        } else if (key == "escapes") {
            // Read before the loop.
        } else if (key == "legacy_repeat_count") {
            dev.legacy_repeat_count = boundedInt(key, value, 1, kMaxLegacyRepeatCount);
        } else {
            throw ConfigError("unknown key '" + escapeForLog(key) + "'");
        }
    }

    if (dev.ip_text.empty()) throw ConfigError("missing ip=");
    dev.uuid = uuid ? *uuid : defaultUuid(dev.ip);
    dev.server = server ? *server : "Linux/5.10 UPnP/1.0 " + dev.model + "/" + dev.fw;
    dev.maker = maker ? *maker : isMakerModel(dev.model);
    dev.friendly =
        friendly ? *friendly : dev.model + " " + std::to_string(ntohl(dev.ip.s_addr) & 0xff);
    if (presentation_mode && presentation_text) {
        throw ConfigError("presentation and presentation_url exclude each other");
    }
    if (presentation_mode) dev.presentation_url = presentationFor(*presentation_mode, dev.ip_text);
    dev.presentation_names_ip = presentation_mode == "abs";
    if (presentation_text) dev.presentation_url = *presentation_text;
    if (dev.serve != Serve::kPlain && (dev.faults & kTransferFaults) != 0) {
        throw ConfigError(
            "serve=chunked or gzip excludes faults stall, endless, hugebody, trickle and "
            "gzipbomb");
    }
    if (dev.legacy == Legacy::kOnly && description.value_or(false)) {
        throw ConfigError("legacy=only excludes description=1");
    }
    dev.serve_description = description.value_or(dev.legacy != Legacy::kOnly);
    dev.legacy_reply_names_ip = !legacy_reply;
    dev.legacy_reply = legacy_reply ? *legacy_reply : defaultLegacyReply(dev);
    return dev;
}

void moveDevice(DeviceConfig& dev, in_addr ip) {
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &ip, text, sizeof text);
    dev.ip = ip;
    dev.ip_text = text;
    if (dev.legacy_reply_names_ip) dev.legacy_reply = defaultLegacyReply(dev);
    if (dev.presentation_names_ip) dev.presentation_url = presentationFor("abs", dev.ip_text);
}

std::string redactKeys(std::string_view keys) {
    std::string out;
    size_t pos = 0;
    while (pos <= keys.size()) {
        const size_t comma = keys.find(',', pos);
        const std::string_view item =
            keys.substr(pos, comma == std::string_view::npos ? comma : comma - pos);
        const size_t eq = item.find('=');
        if (eq != std::string_view::npos && trimSpace(item.substr(0, eq)) == "password") {
            out += item.substr(0, eq + 1);
            out += "<redacted>";
        } else {
            out += item;
        }
        if (comma == std::string_view::npos) break;
        out += ',';
        pos = comma + 1;
    }
    return out;
}

std::vector<DeviceConfig> parseConfigText(std::string_view text, const std::string& origin) {
    std::vector<DeviceConfig> devices;
    size_t pos = 0;
    int line_no = 0;
    while (pos < text.size()) {
        const size_t eol = text.find('\n', pos);
        const std::string_view line =
            trimSpace(text.substr(pos, eol == std::string_view::npos ? eol : eol - pos));
        pos = eol == std::string_view::npos ? text.size() : eol + 1;
        ++line_no;
        if (line.empty() || line.front() == '#') continue;
        try {
            devices.push_back(parseDeviceKeys(line));
        } catch (const ConfigError& e) {
            throw ConfigError(origin + ":" + std::to_string(line_no) + ": " + e.what());
        }
    }
    return devices;
}

std::vector<DeviceConfig> loadConfigFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ConfigError("cannot read config file '" + path + "': " + std::strerror(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw ConfigError("cannot read config file '" + path + "'");
    return parseConfigText(text.str(), path);
}

}  // namespace devsim
