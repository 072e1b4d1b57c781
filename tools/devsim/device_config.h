// What one emulated device is: its address, identity, SSDP behaviour, fault
// modes, settings exchange and legacy discovery, and how it is read from
// "key=value,..." device keys and config files.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

// Deliberate protocol faults a device can be told to commit.
enum Fault : unsigned {
    kFaultBadUtf8 = 1u << 0,        // invalid UTF-8 bytes in the SERVER value
    kFaultHuge = 1u << 1,           // answers padded to kHugeAnswerSize bytes
    kFaultShortUsn = 1u << 2,       // "USN: nocolons"
    kFaultNoPort = 1u << 3,         // LOCATION without a port
    kFaultEmptyLocation = 1u << 4,  // "LOCATION:" with an empty value

    // Faults of the description server.
    kFaultSlowHead = 1u << 5,       // wait kSlowHeadDelay before sending anything
    kFaultStall = 1u << 6,          // headers and half the body, then silence
    kFaultHttpError = 1u << 7,      // 404 instead of the document
    kFaultBrokenXml = 1u << 8,      // document cut off in the middle of a tag
    kFaultEndless = 1u << 9,        // chunked body that never ends
    kFaultHugeBody = 1u << 10,      // kHugeBodySize bytes of document
    kFaultEntityBomb = 1u << 11,    // nested entities that expand exponentially
    kFaultRedirectLoop = 1u << 12,  // 302 to the description itself
    kFaultRedirectFtp = 1u << 13,   // 302 to an ftp:// URL
    kFaultRedirect = 1u << 14,      // 302 to /real.xml, which serves the document
    kFaultGzipBomb = 1u << 15,      // gzip body that expands to kHugeBodySize bytes
    kFaultTrickle = 1u << 16,       // chunked body that never ends, kTrickleBytes at a time
};

// Faults that each replace the document with another body; one at most.
inline constexpr unsigned kBodyFaults = kFaultHttpError | kFaultBrokenXml | kFaultEndless |
                                        kFaultHugeBody | kFaultEntityBomb | kFaultGzipBomb |
                                        kFaultTrickle;
// Faults that decide how their body is sent, or stop sending it.
inline constexpr unsigned kTransferFaults =
    kFaultStall | kFaultEndless | kFaultHugeBody | kFaultGzipBomb | kFaultTrickle;
// Faults that answer the description's path with a redirect; one at most.
inline constexpr unsigned kRedirectFaults = kFaultRedirectLoop | kFaultRedirectFtp | kFaultRedirect;

// How a device confirms network settings it has taken.
enum class Confirm : uint8_t {
    kAnswer,  // unicast search answer to the sender
    kNotify,  // NOTIFY ssdp:alive to the group
    kBoth,    // the answer, then the NOTIFY
    kNone,    // takes the settings without a word
};

// How the description server sends a document.
enum class Serve : uint8_t {
    kPlain,    // as it is, with Content-Length
    kChunked,  // Transfer-Encoding: chunked, in small pieces
    kGzip,     // Content-Encoding: gzip, whether the client offered it or not
};

// What the description server does with a connection after a response.
// HTTP/1.0 requests and requests with "Connection: close" end it whatever
// the device is told.
enum class ConnectionMode : uint8_t {
    kKeepAlive,        // keeps it open for further requests until idle
    kClose,            // "Connection: close", then closes after each response
    kCloseAfterBody,   // announces keep-alive, yet closes right after the body
    kCloseMidRequest,  // keeps it after the first response, then reads the
                       // start of the next request and closes unanswered
};

// Which discovery protocols a device answers.
enum class Legacy : uint8_t {
    kOff,   // SSDP only
    kAlso,  // SSDP and the legacy broadcast protocol
    kOnly,  // the legacy protocol only: no SSDP, no description server
};

struct DeviceConfig {
    in_addr ip{};         // network byte order; changes when the device moves
    std::string ip_text;  // dotted quad
    // The address given by ip=. The default identity (uuid, friendlyName,
    // serial number) comes from it and stays when the device moves.
    in_addr first_ip{};
    std::string uuid;  // without the "uuid:" prefix
    std::string model = "SimDevice";
    std::string fw = "1.0.0";
    std::string server;  // full SERVER header value
    uint16_t http_port = 80;
    // BOOTID.UPNP.ORG and CONFIGID.UPNP.ORG in answers and NOTIFYs; none:
    // no such line. A restart (command) counts the boot up.
    std::optional<uint32_t> boot_id;
    std::optional<uint32_t> config_id;
    int repeat = 1;             // answers sent per matching search
    int repeat_ms = 50;         // between two of them
    bool send_location = true;  // LOCATION line in answers and NOTIFYs
    bool send_usn = true;       // USN line in answers and NOTIFYs
    bool maker = false;         // also NOTIFY ssdp:alive after answering a search
    bool random_delay = true;   // wait uniform [0, MX] s before answering
    unsigned faults = 0;        // Fault bits

    // The description document served at http://<ip>:<http_port><description_path>.
    bool serve_description = true;
    std::string description_path = "/description.xml";  // path, and query if any
    // When set, the description's path answers 302 to this URL (any host).
    std::string redirect_to;
    bool crlf = false;  // CR LF line ends and blank lines between the parts
    Serve serve = Serve::kPlain;
    ConnectionMode connection = ConnectionMode::kKeepAlive;
    std::string friendly;  // friendlyName, default "<model> <last octet of ip>"
    std::string manufacturer = "Sim Devices";
    // presentationURL text; no element at all when unset.
    std::optional<std::string> presentation_url = "/index.html";
    std::optional<std::string> version_element;  // extra <version> element
    bool ns_prefixed = false;                    // every element as "u:name" with xmlns:u

    // Settings exchange. The password guards it; it is compared, never shown.
    std::string password;
    Confirm confirm = Confirm::kAnswer;
    int confirm_delay_ms = 0;
    // apply=1: once confirmed, the device moves to the address it was given.
    bool apply = false;
    int apply_delay_ms = 0;  // after the confirmation
    // Where settings with DHCP on take it, as a DHCP server would; none: it
    // keeps its address. A prefix of 0 keeps the prefix of the address it has.
    std::optional<in_addr> dhcp_address;
    int dhcp_prefix = 0;

    // Legacy discovery.
    Legacy legacy = Legacy::kOff;
    std::string legacy_reply;     // default "GRENDAVIK <model> <ip>"; may be empty
    int legacy_repeat_ms = 0;     // 0: answer each request once
    int legacy_repeat_count = 5;  // answers in all when legacy_repeat_ms > 0

    // Texts that name the current address and follow it when the device
    // moves: the default legacy reply and presentation=abs.
    bool legacy_reply_names_ip = false;
    bool presentation_names_ip = false;

    bool hasFault(Fault f) const { return (faults & f) != 0; }
    bool speaksSsdp() const { return legacy != Legacy::kOnly; }
    bool speaksLegacy() const { return legacy != Legacy::kOff; }
};

class ConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kMaxRepeat = 100;
inline constexpr int kMaxRepeatMs = 60000;
inline constexpr int kMaxConfirmDelayMs = 60000;
inline constexpr int kMaxApplyDelayMs = 60000;
inline constexpr int kMaxLegacyRepeatMs = 60000;
inline constexpr int kMaxLegacyRepeatCount = 1000;

// Parses one set of device keys such as "ip=198.18.1.10,model=XQ7-AX,repeat=3".
// Throws ConfigError naming the offending key or value.
DeviceConfig parseDeviceKeys(std::string_view keys);

// The keys with the value of every password key replaced by "<redacted>",
// for error messages that quote it.
std::string redactKeys(std::string_view keys);

// Parses config text: one keys per line, blank lines and '#' comment lines
// ignored. Errors are prefixed with "<origin>:<line>: ".
std::vector<DeviceConfig> parseConfigText(std::string_view text, const std::string& origin);

// Reads and parses a config file; an unreadable file is a ConfigError too.
std::vector<DeviceConfig> loadConfigFile(const std::string& path);

// The device at its new address `ip`: the address and the texts that name
// it change, its identity stays.
void moveDevice(DeviceConfig& dev, in_addr ip);

// Models whose makers announce themselves after answering a search.
bool isMakerModel(std::string_view model);

// Stable default identity derived from the address.
std::string defaultUuid(in_addr ip);

}  // namespace devsim
