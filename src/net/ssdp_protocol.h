// SSDP as this program speaks it: group, port, header names, buffer size,
// time-outs and the search request, in one place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sondrik::ssdp {

inline constexpr std::string_view MULTICAST_SSDP_GROUP = "239.255.255.250";
inline constexpr uint16_t MULTICAST_SSDP_PORT = 1900;
// Multicast TTL of the notify socket.
inline constexpr int NOTIFY_SOCKET_TTL = 32;

inline constexpr std::string_view SSDP_HEADER_SERVER = "server";
inline constexpr std::string_view SSDP_HEADER_LOCATION = "location";
inline constexpr std::string_view SSDP_HEADER_USN = "usn";
inline constexpr std::string_view SSDP_HEADER_NTS = "nts";
inline constexpr std::string_view SSDP_HEADER_BOOTID = "bootid.upnp.org";
inline constexpr std::string_view SSDP_HEADER_CONFIGID = "configid.upnp.org";

// What a NOTIFY announces, in its NTS header.
inline constexpr std::string_view NTS_ALIVE = "ssdp:alive";
inline constexpr std::string_view NTS_BYEBYE = "ssdp:byebye";
inline constexpr std::string_view NTS_UPDATE = "ssdp:update";

inline constexpr std::string_view NOTIFY_REQUEST_LINE = "NOTIFY * HTTP/1.1";

// Every datagram is read into a buffer of this size; longer ones are cut.
inline constexpr std::size_t DATAGRAM_BUFFER_SIZE = 8192;

// Receive buffer of the search and notify sockets: a thousand devices that
// answer at once overflow the system's default of about 200 KB.
inline constexpr int RECEIVE_BUFFER_BYTES = 4 * 1024 * 1024;

// Reading the answers on one address ends after this long without a send
// and without an answer from a device not yet seen in the search.
inline constexpr std::chrono::milliseconds SEARCH_ANSWER_TIMEOUT{1000};
// Longest reading of the answers on one address, however closely they follow
// each other; then the search goes on with the next address. Devices answer
// within MX (1 s) of the request: 1,000 emulated devices took 2.0 s on their
// address with answers spread over that second and 1.1 s with all at once,
// the closing second of silence included (bench/scale.sh, medians of three
// runs), so 10 s is five times the most they need. A device that answers
// again and again within a second must not keep the search going for ever.
inline constexpr std::chrono::milliseconds SEARCH_ADDRESS_LIMIT{10000};

// The search request: 97 bytes, no space after any colon.
inline constexpr std::string_view SEARCH_REQUEST =
    "M-SEARCH * HTTP/1.1\r\n"
    "HOST:239.255.255.250:1900\r\n"
    "ST:upnp:rootdevice\r\n"
    "MX:1\r\n"
    "MAN:\"ssdp:discover\"\r\n"
    "\r\n";

}  // namespace sondrik::ssdp
