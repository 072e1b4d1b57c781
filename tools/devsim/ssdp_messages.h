// SSDP on the wire: reading the M-SEARCH requests a device receives and
// writing the answers and NOTIFY messages it sends.
#pragma once

#include <cstddef>
#include <cstdint>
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
};

// Never fails: any bytes give a result, usually "not a search".
SearchRequest parseSearch(std::string_view datagram);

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
