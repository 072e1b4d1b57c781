// SSDP on the wire: reading the M-SEARCH requests a device receives (with
// the MIPAS line that carries new network settings) and writing the answers
// and NOTIFY messages it sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device_config.h"

namespace devsim {

inline constexpr char kSsdpGroup[] = "239.255.255.250";
inline constexpr uint16_t kSsdpPort = 1900;
inline constexpr int kDefaultMx = 1;
inline constexpr int kMaxMx = 5;
inline constexpr size_t kHugeAnswerSize = 9000;

struct SearchRequest {
    bool is_msearch = false;  // first line starts with the M-SEARCH method
    bool valid = false;       // first line is exactly "M-SEARCH * HTTP/1.1"
    std::string st;           // ST value, trimmed; empty when absent
    int mx = kDefaultMx;      // seconds, defaulted and capped at kMaxMx
    // Value of the first MIPAS header exactly as sent (only the line end and
    // trailing blanks removed). It holds a password: never log it.
    std::optional<std::string> mipas;
};

// Never fails: any bytes give a result, usually "not a search".
SearchRequest parseSearch(std::string_view datagram);

// Network settings a device is asked to take.
struct NetworkSettings {
    bool dhcp = false;
    std::string ip;
    std::string netmask;
    std::string gateway;
    bool operator==(const NetworkSettings&) const = default;
};

struct MipasRequest {
    std::string password;
    NetworkSettings settings;
};

// Reads "<password>;<0|1>;<ip>;<netmask>;<gateway>;". Nothing is escaped, so
// the last four ';'-terminated fields are the settings and everything before
// them is the password, ';' included. nullopt when the value has not that
// shape or a field is not a 0/1 flag or a dotted-quad IPv4 address.
std::optional<MipasRequest> parseMipasValue(std::string_view value);

// True when the datagram may carry a settings password: it mentions MIPAS
// anywhere, in any case. Such datagrams are never logged byte for byte.
bool mentionsMipas(std::string_view datagram);

enum class SearchMatch {
    kNone,        // no answer
    kRootDevice,  // answered with USN uuid:<uuid>::upnp:rootdevice
    kUuid,        // answered with USN uuid:<uuid>
};

SearchMatch matchSearchTarget(std::string_view st, std::string_view uuid);

// The unicast answer to a search for `st` that matched as `match`.
std::string buildSearchAnswer(const DeviceConfig& dev, std::string_view st, SearchMatch match);

std::string buildNotifyAlive(const DeviceConfig& dev);
std::string buildNotifyByebye(const DeviceConfig& dev);

}  // namespace devsim
