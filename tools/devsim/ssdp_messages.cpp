// SSDP message parsing and formatting for the emulated devices.
#include "ssdp_messages.h"

#include <arpa/inet.h>

#include <array>

#include "text_util.h"

namespace devsim {
namespace {

constexpr std::string_view kCrlf = "\r\n";
constexpr std::string_view kRootDevice = "upnp:rootdevice";

// MX is a count of seconds; anything that is not plain digits falls back to
// the default, and large values (however long) are capped.
int parseMx(std::string_view value) {
    if (value.empty()) return kDefaultMx;
    int mx = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return kDefaultMx;
        mx = mx * 10 + (c - '0');
        if (mx > kMaxMx) mx = kMaxMx + 1;
    }
    return mx > kMaxMx ? kMaxMx : mx;
}

// Removes the line end (LF, optionally preceded by CR).
std::string_view stripCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string serverValue(const DeviceConfig& dev) {
    if (!dev.hasFault(kFaultBadUtf8)) return dev.server;
    // 0xC3 opens a two-byte sequence; '(' cannot continue it.
    return dev.server + " \xC3\x28";
}

void appendLocation(std::string& msg, const DeviceConfig& dev) {
    if (!dev.send_location) return;
    if (dev.hasFault(kFaultEmptyLocation)) {
        msg += "LOCATION:";
    } else if (dev.hasFault(kFaultNoPort)) {
        msg += "LOCATION: http://" + dev.ip_text + dev.description_path;
    } else {
        msg += "LOCATION: http://" + dev.ip_text + ":" + std::to_string(dev.http_port) +
               dev.description_path;
    }
    msg += kCrlf;
}

void appendUsn(std::string& msg, const DeviceConfig& dev, bool root_device) {
    if (!dev.send_usn) return;
    if (dev.hasFault(kFaultShortUsn)) {
        msg += "USN: nocolons";
    } else {
        msg += "USN: uuid:" + dev.uuid;
        if (root_device) msg += "::upnp:rootdevice";
    }
    msg += kCrlf;
}

void appendLine(std::string& msg, std::string_view line) {
    msg += line;
    msg += kCrlf;
}

// What a device says of its boot and its description, when it says it.
void appendIds(std::string& msg, const DeviceConfig& dev) {
    if (dev.boot_id) appendLine(msg, "BOOTID.UPNP.ORG: " + std::to_string(*dev.boot_id));
    if (dev.config_id) appendLine(msg, "CONFIGID.UPNP.ORG: " + std::to_string(*dev.config_id));
}

// Dotted quad as inet_pton reads it (four decimal numbers, no leading zeros).
bool isIpv4Address(const std::string& text) {
    in_addr addr{};
    return inet_pton(AF_INET, text.c_str(), &addr) == 1;
}

}  // namespace

SearchRequest parseSearch(std::string_view datagram) {
    SearchRequest req;
    size_t eol = datagram.find('\n');
    const std::string_view first = stripCr(datagram.substr(0, eol));
    constexpr std::string_view kMethod = "M-SEARCH";
    if (!first.starts_with(kMethod)) return req;
    if (first.size() > kMethod.size() && first[kMethod.size()] != ' ') return req;
    req.is_msearch = true;
    req.valid = first == "M-SEARCH * HTTP/1.1";

    bool have_st = false;
    bool have_mx = false;
    constexpr std::string_view kBlanks = " \t";
    while (eol != std::string_view::npos) {
        const size_t start = eol + 1;
        eol = datagram.find('\n', start);
        const std::string_view line =
            stripCr(datagram.substr(start, eol == std::string_view::npos ? eol : eol - start));
        if (line.empty()) break;  // end of headers
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = trimSpace(line.substr(0, colon));
        const std::string_view value = trimSpace(line.substr(colon + 1));
        if (!have_st && equalsIgnoreCase(name, "ST")) {
            req.st = std::string(value);
            have_st = true;
        } else if (!have_mx && equalsIgnoreCase(name, "MX")) {
            req.mx = parseMx(value);
            have_mx = true;
        } else if (!req.mipas && equalsIgnoreCase(name, "MIPAS")) {
            // Leading blanks would be part of the password, so only the
            // trailing ones (after the last ';') go.
            std::string_view raw = line.substr(colon + 1);
            const size_t last = raw.find_last_not_of(kBlanks);
            raw = last == std::string_view::npos ? std::string_view{} : raw.substr(0, last + 1);
            req.mipas = std::string(raw);
        }
    }
    return req;
}

std::optional<MipasRequest> parseMipasValue(std::string_view value) {
    if (!value.ends_with(';')) return std::nullopt;
    value.remove_suffix(1);
    // Fields from the right: gateway, netmask, ip, dhcp.
    std::array<std::string, 4> fields;
    for (size_t i = fields.size(); i-- > 0;) {
        const size_t semi = value.rfind(';');
        if (semi == std::string_view::npos) return std::nullopt;
        fields[i] = std::string(value.substr(semi + 1));
        value = value.substr(0, semi);
    }
    const std::string& dhcp = fields[0];
    if (dhcp != "0" && dhcp != "1") return std::nullopt;
    for (size_t i = 1; i < fields.size(); ++i) {
        if (!isIpv4Address(fields[i])) return std::nullopt;
    }
    MipasRequest req;
    req.password = std::string(value);
    req.settings = NetworkSettings{dhcp == "1", fields[1], fields[2], fields[3]};
    return req;
}

bool mentionsMipas(std::string_view datagram) {
    constexpr std::string_view kWord = "mipas";
    for (size_t i = 0; i + kWord.size() <= datagram.size(); ++i) {
        if (equalsIgnoreCase(datagram.substr(i, kWord.size()), kWord)) return true;
    }
    return false;
}

SearchMatch matchSearchTarget(std::string_view st, std::string_view uuid) {
    if (st == kRootDevice || st == "ssdp:all") return SearchMatch::kRootDevice;
    constexpr std::string_view kUuidPrefix = "uuid:";
    // UUIDs are hex: compare them without regard to case.
    if (st.starts_with(kUuidPrefix) && equalsIgnoreCase(st.substr(kUuidPrefix.size()), uuid)) {
        return SearchMatch::kUuid;
    }
    return SearchMatch::kNone;
}

std::string buildSearchAnswer(const DeviceConfig& dev, std::string_view st, SearchMatch match) {
    std::string msg;
    msg.reserve(dev.hasFault(kFaultHuge) ? kHugeAnswerSize : 512);
    appendLine(msg, "HTTP/1.1 200 OK");
    appendLine(msg, "CACHE-CONTROL: max-age=1800");
    appendLine(msg, "EXT:");
    appendLocation(msg, dev);
    appendLine(msg, "SERVER: " + serverValue(dev));
    appendLine(msg, "ST: " + std::string(st == "ssdp:all" ? kRootDevice : st));
    appendUsn(msg, dev, match != SearchMatch::kUuid);
    appendIds(msg, dev);

    if (dev.hasFault(kFaultHuge)) {
        constexpr std::string_view kPadName = "X-PADDING: ";
        const size_t fixed = msg.size() + kPadName.size() + 2 * kCrlf.size();
        if (fixed < kHugeAnswerSize) {
            msg += kPadName;
            msg.append(kHugeAnswerSize - fixed, 'x');
            msg += kCrlf;
        }
    }
    msg += kCrlf;
    return msg;
}

std::string buildNotifyAlive(const DeviceConfig& dev) {
    std::string msg;
    appendLine(msg, "NOTIFY * HTTP/1.1");
    appendLine(msg, "HOST: 239.255.255.250:1900");
    appendLine(msg, "CACHE-CONTROL: max-age=1800");
    appendLocation(msg, dev);
    appendLine(msg, "NT: upnp:rootdevice");
    appendLine(msg, "NTS: ssdp:alive");
    appendLine(msg, "SERVER: " + serverValue(dev));
    appendUsn(msg, dev, true);
    appendIds(msg, dev);
    msg += kCrlf;
    return msg;
}

std::string buildNotifyByebye(const DeviceConfig& dev) {
    std::string msg;
    appendLine(msg, "NOTIFY * HTTP/1.1");
    appendLine(msg, "HOST: 239.255.255.250:1900");
    appendLine(msg, "NT: upnp:rootdevice");
    appendLine(msg, "NTS: ssdp:byebye");
    appendUsn(msg, dev, true);
    appendIds(msg, dev);
    msg += kCrlf;
    return msg;
}

}  // namespace devsim
