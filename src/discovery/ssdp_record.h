// The SSDP record and the pure parsers that read SSDP answers and NOTIFY
// messages: text in, plain values out, callable from any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace sondrik {

// What one SSDP answer or NOTIFY says about its device. Fields stay empty
// until a header line sets them.
struct SSDPRecord {
    std::string server;    // product token of SERVER: the model name
    std::string version;   // product version of SERVER: the firmware version
    std::string location;  // URL of the description document
    std::string host;      // host part of that URL: the device's identity
    std::string uuid;      // from USN
    // From CACHE-CONTROL, when the reader of the datagram asked for it
    // (parse_max_age); parse_ssdp_data leaves it unset.
    std::optional<std::chrono::seconds> max_age = std::nullopt;
    // BOOTID.UPNP.ORG and CONFIGID.UPNP.ORG as sent, empty without them: a
    // device that restarted or changed its description says so by new ones.
    std::string boot_id = {};
    std::string config_id = {};

    bool operator==(const SSDPRecord&) const = default;
};

// Reads SERVER, LOCATION, USN, BOOTID.UPNP.ORG and CONFIGID.UPNP.ORG out of
// a decoded datagram. Never fails and
// never reads out of range, whatever the text holds.
SSDPRecord parse_ssdp_data(std::string_view ssdp_data);

// The max-age directive of the CACHE-CONTROL header (any letter case, white
// space around the parts allowed): how long the device counts as present.
// None without one, or when it is not a whole number of seconds.
std::optional<std::chrono::seconds> parse_max_age(std::string_view ssdp_data);

// What a NOTIFY says of its device: here (again), leaving, or changed.
enum class NotifySubtype { alive, byebye, update, other };

// Reads the NTS header of a decoded NOTIFY, its name in any letter case and
// its value with or without white space around it; `other` when there is
// none or it says anything else. The last NTS line counts.
NotifySubtype parse_notify_subtype(std::string_view ssdp_data);

// True when the first line is exactly the NOTIFY request line.
bool is_notify(std::string_view ssdp_data);

}  // namespace sondrik
