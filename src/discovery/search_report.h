// What one search found, as both front ends hand it on: each address of
// each adapter with the answers it got or why it was not searched, and each
// listed device with what the listing shows of it and the host address its
// answer came to. The search and the legacy search record into it from
// their own threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "discovery/description.h"
#include "discovery/device_list.h"
#include "discovery/ssdp_search.h"
#include "net/adapters.h"

namespace sondrik {

// One device as the device list holds it, with what the listing is made of.
struct FoundDevice {
    std::string section;  // "ssdp" or "legacy"
    std::string name;
    std::string address;  // the device's identity: its description's host, or the sender
    std::string link;     // the web page; empty when the description could not be fetched
    std::optional<std::string> model;     // SERVER product token; SSDP only
    std::optional<std::string> firmware;  // SERVER product version; SSDP only
    std::optional<std::string> uuid;      // from USN, also when settings are disabled; SSDP only
    bool maker_model = false;
    std::string settings;         // "enabled", "disabled" or "none"
    std::string tag;              // "local", "not_local" or "old_local"
    std::string adapter_address;  // host address the answer came to; empty when unknown
    std::string adapter;          // the name of the adapter that has that address
    // The description document, flattened, with the firmware version added;
    // none when it could not be fetched, and for legacy devices.
    std::optional<Properties> description;
    // The UUIDs of the other devices that answer for the same LOCATION,
    // sorted: an address conflict. Empty when the device is alone there.
    std::vector<std::string> shares_address_with;
    // Since when the device has been gone (its byebye, or silence past its
    // max-age), as local_time_text writes it; none while it is present.
    std::optional<std::string> gone_since;
    // The host its LOCATION named when that was another than the sender:
    // nothing was fetched from there.
    std::optional<std::string> location_elsewhere;
    // The other addresses that announced this unit's UUID while it still
    // answered here, sorted.
    std::vector<std::string> also_announced_from;
};

// Why an address was not searched.
enum class SkipReason { none, loopback, not_chosen, cannot_bind, cannot_send };

struct AddressReport {
    std::string address;
    std::string adapter;  // the name of the adapter it belongs to
    bool searched = false;
    SkipReason skipped = SkipReason::none;  // why not searched
    std::error_code error;                  // for cannot_bind and cannot_send
    std::size_t answers = 0;
    std::size_t legacy_answers = 0;
};

// The reason in words, as the command line and the export give it:
// "loopback address", "not chosen", "cannot bind: " or "cannot send: "
// followed by the system's message; empty for an address searched.
std::string skip_reason_text(const AddressReport& entry);

// The search of addresses asked directly (see UnicastTarget).
struct UnicastReport {
    std::size_t targets = 0;    // addresses, ranges and URLs given
    std::size_t addresses = 0;  // addresses to ask, each once
    std::size_t asked = 0;      // addresses asked (fewer when the pace's budget ran out)
    std::size_t answers = 0;    // datagrams that came back
    std::size_t urls = 0;       // description URLs fetched
    bool ended = false;
    std::error_code error;  // why the socket could not be opened or bound
};

// What the adapter column says of a device found only by a search of its
// address or its description URL.
inline constexpr std::string_view UNICAST_ADAPTER = "unicast";

struct AdapterReport {
    std::string name;
    std::vector<AddressReport> addresses;
};

// A moment as ISO 8601 local time with the offset from UTC, e.g.
// 2025-03-01T14:05:09+01:00; with_milliseconds: 2025-03-01T14:05:09.250+01:00.
std::string local_time_text(std::chrono::system_clock::time_point when,
                            bool with_milliseconds = false);

// The address a listing shows for a device: its description's host for an
// SSDP device, the address that answered (its name) for a legacy one.
const std::string& shown_address(const ListedDevice& device);

// A listed device as the listing reports it, without its adapter address.
FoundDevice found_device(const ListedDevice& listed);

class SearchReport {
  public:
    // Starts over for a search of `adapters`: each address is listed, the
    // loopback ones and those `chosen` does not name (an address or an
    // adapter; empty chooses all) as skipped. Returns the adapters with the
    // addresses to search.
    std::vector<net::Adapter> start(const std::vector<net::Adapter>& adapters,
                                    const std::vector<std::string>& chosen = {});

    // The course of the search, from the search threads: an address's end,
    // an answer it got from the device at `device_host`, and a legacy device
    // that answered at `local`. address_ended returns the address's report
    // as it now stands; none for an address not being searched.
    std::optional<AddressReport> address_ended(const std::string& address,
                                               const SearchAddressResult& result);
    void answer_received(const std::string& address, const std::string& device_host);
    void legacy_answered(const std::string& local, const std::string& device);
    // The unicast search: the plan at its start, each host that answered
    // (or whose URL was fetched), its end.
    void unicast_started(std::size_t targets, std::size_t addresses, std::size_t urls);
    void unicast_answered(const std::string& device_host);
    void unicast_ended(const UnicastSweepResult& result);

    std::vector<AdapterReport> adapters() const;
    // None when no address was asked directly.
    std::optional<UnicastReport> unicast() const;
    // Whether the device's only answers came to the unicast search: it is
    // out of multicast's reach, settings changes included.
    bool found_only_by_unicast(const ListedDevice& listed) const;
    // The device as reported, with the host address its answer came to (or,
    // for a device heard only through its NOTIFY, where the routes lead).
    FoundDevice device(const ListedDevice& listed) const;

  private:
    AddressReport* _entry(const std::string& address);

    mutable std::mutex _mutex;
    std::vector<AdapterReport> _reports;
    std::map<std::string, std::string> _answered_at;   // device address -> host address
    std::map<std::string, std::string> _legacy_local;  // legacy device -> host address
    std::optional<UnicastReport> _unicast;
    std::set<std::string> _unicast_answered;  // device addresses
};

}  // namespace sondrik
