// One search for the command line: the window's search cycle, admission and
// legacy search, gathered into a list of devices and a report per address
// instead of a table on screen.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "discovery/description.h"
#include "net/adapters.h"
#include "net/udp_socket.h"

namespace sondrik::cli {

// One device as the device list holds it, with what the listing is made of.
struct FoundDevice {
    std::string section;  // "ssdp" or "legacy"
    std::string name;
    std::string address;  // the device's identity: its description's host, or the sender
    std::string link;
    std::optional<std::string> model;     // SERVER product token; SSDP only
    std::optional<std::string> firmware;  // SERVER product version; SSDP only
    std::optional<std::string> uuid;      // from USN, also when settings are disabled; SSDP only
    bool maker_model = false;
    std::string settings;         // "enabled", "disabled" or "none"
    std::string tag;              // "local", "not_local" or "old_local"
    std::string adapter_address;  // host address the answer came to; empty when unknown
    // The description document, flattened, with the firmware version added;
    // none when it could not be fetched, and for legacy devices.
    std::optional<Properties> description;
};

struct AddressReport {
    std::string address;
    bool searched = false;
    std::string skipped;  // why not searched
    std::size_t answers = 0;
    std::size_t legacy_answers = 0;
};

struct AdapterReport {
    std::string name;
    std::vector<AddressReport> addresses;
};

struct SearchOptions {
    // Addresses or adapter names to search; empty: every adapter.
    std::vector<std::string> chosen;
    bool legacy = true;
    // Admission of the devices found; off, the search only counts answers.
    bool admit = true;
    bool progress = false;
};

struct SearchOutcome {
    std::vector<AdapterReport> adapters;
    std::vector<FoundDevice> devices;  // SSDP section first, each in the list's order
    bool finished = true;              // false when some admission outlived its time
    std::size_t given_up = 0;          // admissions still under way then
    bool any_searched() const;
};

// Which of `chosen` names neither an adapter nor an address of one.
std::vector<std::string> unknown_choices(const std::vector<net::Adapter>& adapters,
                                         const std::vector<std::string>& chosen);

// Runs one search over `adapters`. notify_socket: the socket bound to UDP port
// 1900, or null to search without listening for NOTIFY messages; it is shut
// down before the search returns. Admissions that outlive the listing are
// stopped and joined before it returns too; nothing else is touched.
SearchOutcome run_search(const std::vector<net::Adapter>& adapters, const SearchOptions& options,
                         net::UdpSocket* notify_socket);

}  // namespace sondrik::cli
