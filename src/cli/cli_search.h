// One search for the command line: the window's search cycle, admission and
// legacy search, gathered into a list of devices and a report per address
// instead of a table on screen.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/search_report.h"
#include "discovery/unicast_targets.h"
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
    // Addresses, ranges and description URLs asked directly as well.
    std::vector<UnicastTarget> unicast;
    // Admission of the devices found; off, the search only counts answers.
    bool admit = true;
    bool progress = false;
};

struct SearchOutcome {
    std::vector<AdapterReport> adapters;
    std::vector<FoundDevice> devices;  // SSDP section first, each in the list's order
    bool finished = true;              // false when some admission outlived its time
    std::size_t given_up = 0;          // admissions still under way then
    bool list_full = false;            // devices went unlisted: the list held its most
    // Each device's LOCATION, by its place in devices; empty for a legacy
    // device.
    std::vector<std::string> locations;
    // The search of the addresses asked directly; none without --unicast.
    std::optional<UnicastReport> unicast;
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

// What `watch` tells its front end.
class WatchEvents {
  public:
    virtual ~WatchEvents() = default;
    // The search has ended with this outcome; false ends the watch there.
    virtual bool search_ended(const SearchOutcome& outcome) = 0;
    // One device's event: "listed" for each device of the search, then, as
    // the live list hears of them, "listed" for a device new since, and
    // "moved", "gone", "back", "conflict" and "also_announced" (see DeviceChange). Called
    // from any thread, one call at a time; `device` is the device as it now
    // is, `when` the moment the event came.
    virtual void device_event(std::string_view event, const FoundDevice& device,
                              std::chrono::system_clock::time_point when) = 0;
    // The list holds its most: a device heard of was not listed. Told once,
    // from any thread.
    virtual void list_full() {}
};

// Runs one search as run_search does, then follows the devices with a live
// list until `stop` is requested or `until` has come, whichever is first;
// the search itself always ends first, unless `stop` cuts it short. The
// notify socket must be bound (there is nothing to follow without it); it
// is shut down, and every worker joined, before this returns.
void run_watch(const std::vector<net::Adapter>& adapters, const SearchOptions& options,
               net::UdpSocket& notify_socket, WatchEvents& events, std::stop_token stop,
               std::optional<std::chrono::steady_clock::time_point> until);

}  // namespace sondrik::cli
