// One search for the command line: the window's search cycle, admission and
// legacy search, gathered into a list of devices and a report per address
// instead of a table on screen.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "discovery/search_report.h"
#include "net/adapters.h"
#include "net/udp_socket.h"

namespace sondrik::cli {

// The device and address reports are the core's, shared with the window.
using sondrik::AdapterReport;
using sondrik::AddressReport;
using sondrik::FoundDevice;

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
