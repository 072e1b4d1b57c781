/*
 * Keeps, for the current search, what became of each local address and which one each device
 * answered at, and turns listed devices into rows for output. start() comes first: it empties the
 * tables and returns the addresses to search. Answers and results then fill the tables under one
 * mutex, and device() reads them to tell which adapter reached a device. A result for an address
 * that is not being searched changes no address entry.
 */
#include "discovery/search_report.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

#include "discovery/maker_models.h"

namespace sondrik {
namespace {

const char* settings_text(SettingsState settings) {
    switch (settings) {
        case SettingsState::none:
            return "none";
        case SettingsState::disabled:
            return "disabled";
        case SettingsState::enabled:
            return "enabled";
    }
    // A state that gets no case above reads as none.
    return "none";
}

// Without choices every address is taken. Otherwise one match is enough, on the address or on its
// adapter's name, so naming an adapter lets all its addresses through.
bool chosen(const std::vector<std::string>& choices, const std::string& adapter,
            const std::string& address) {
    if (choices.empty()) return true;
    return std::find(choices.begin(), choices.end(), address) != choices.end() ||
           std::find(choices.begin(), choices.end(), adapter) != choices.end();
}

}  // namespace

std::string skip_reason_text(const AddressReport& entry) {
    switch (entry.skipped) {
        case SkipReason::none:
            return {};
        case SkipReason::loopback:
            return "loopback address";
        case SkipReason::not_chosen:
            return "not chosen";
        case SkipReason::cannot_bind:
            // The error is read only for the two reasons with which address_ended() stores one.
            return "cannot bind: " + entry.error.message();
        case SkipReason::cannot_send:
            return "cannot send: " + entry.error.message();
    }
    return {};
}

std::string local_time_text(std::chrono::system_clock::time_point when, bool with_milliseconds) {
    using namespace std::chrono;
    // Floored, not truncated, so that the milliseconds below are never negative: 250 ms before the
    // epoch becomes second -1 and 750 ms, where truncation would give second 0 and -250 ms.
    const auto seconds = floor<std::chrono::seconds>(when);
    const std::time_t time = system_clock::to_time_t(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    char text[48];
    std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    if (with_milliseconds) {
        const auto millis = duration_cast<milliseconds>(when - seconds).count();
        length += static_cast<std::size_t>(
            std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(millis)));
    }
    // strftime's %z gives +hhmm; ISO 8601's extended format wants +hh:mm.
    const long offset = local.tm_gmtoff;
    // The sign is taken off before the division and printed separately: an offset of -12600 s
    // gives 210 minutes, written -03:30.
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    std::snprintf(text + length, sizeof text - length, "%c%02ld:%02ld", offset < 0 ? '-' : '+',
                  minutes / 60, minutes % 60);
    return text;
}

// The reference points into `device` and must not be used after it is gone.
const std::string& shown_address(const ListedDevice& device) {
    return device.section == DeviceSection::ssdp ? device.record.host : device.name;
}

// Fills in only what the row itself tells; the adapter fields are left for SearchReport::device().
FoundDevice found_device(const ListedDevice& listed) {
    FoundDevice device;
    device.name = listed.name;
    // A fallback row's link, and that of a device that names no web page,
    // is its bare address, already in `address`: no web page is known for it.
    if (listed.offers_web_page()) device.link = listed.link;
    device.tag = std::string(tag_name(listed.tag));
    device.settings = settings_text(listed.settings);
    device.address = shown_address(listed);
    device.shares_address_with = listed.shares_address_with;
    device.location_elsewhere = listed.pointed_to;
    device.also_announced_from = listed.also_announced_from;
    if (listed.gone_since) device.gone_since = local_time_text(*listed.gone_since);
    if (listed.section == DeviceSection::legacy) {
        // A legacy row ends here, so its model, firmware, uuid, maker_model and description keep
        // their initial values.
        device.section = "legacy";
        return device;
    }
    device.section = "ssdp";
    device.model = listed.record.server;
    device.firmware = listed.record.version;
    device.uuid = listed.record.uuid;
    device.maker_model = find_ssdp_enhanced_device(listed.record.server).has_value();
    device.description = listed.description;
    return device;
}

// Every address given gets an entry, with the reason if it is skipped. The adapters returned hold
// only the addresses to search; one left with none is still reported but not returned.
std::vector<net::Adapter> SearchReport::start(const std::vector<net::Adapter>& adapters,
                                              const std::vector<std::string>& choices) {
    std::vector<net::Adapter> searched_adapters;
    std::lock_guard lock(_mutex);
    _reports.clear();
    _answered_at.clear();
    _legacy_local.clear();
    _unicast.reset();
    _unicast_answered.clear();
    for (const net::Adapter& adapter : adapters) {
        AdapterReport report{adapter.name, {}};
        net::Adapter searched{adapter.name, {}};
        for (const std::string& address : adapter.addresses) {
            AddressReport entry;
            entry.address = address;
            entry.adapter = adapter.name;
            // Tested before the choices, so an unusable address is reported as loopback even when
            // it was chosen.
            if (!net::is_usable_address(address))
                entry.skipped = SkipReason::loopback;
            else if (!chosen(choices, adapter.name, address))
                entry.skipped = SkipReason::not_chosen;
            else
                searched.addresses.push_back(address);
            report.addresses.push_back(entry);
        }
        _reports.push_back(report);
        if (!searched.addresses.empty()) searched_adapters.push_back(searched);
    }
    return searched_adapters;
}

// Call with _mutex held, and drop the pointer before releasing it: it points into _reports, which
// start() rebuilds. Skipped entries do not match.
AddressReport* SearchReport::_entry(const std::string& address) {
    for (AdapterReport& adapter : _reports)
        for (AddressReport& entry : adapter.addresses)
            if (entry.address == address && entry.skipped == SkipReason::none) return &entry;
    return nullptr;
}

// Returns a copy of the updated entry, or nothing if the address is not being searched. A failed
// bind or send marks the entry as skipped, so _entry() no longer finds it and later results or
// legacy answers leave it unchanged.
std::optional<AddressReport> SearchReport::address_ended(const std::string& address,
                                                         const SearchAddressResult& result) {
    std::lock_guard lock(_mutex);
    AddressReport* entry = _entry(address);
    if (entry == nullptr) return std::nullopt;
    switch (result.status) {
        case SearchAddressResult::Status::searched:
            entry->searched = true;
            entry->answers = result.answers;
            break;
        case SearchAddressResult::Status::bind_failed:
            entry->skipped = SkipReason::cannot_bind;
            entry->error = result.error;
            break;
        case SearchAddressResult::Status::send_failed:
            entry->skipped = SkipReason::cannot_send;
            entry->error = result.error;
            break;
    }
    return *entry;
}

void SearchReport::answer_received(const std::string& address, const std::string& device_host) {
    std::lock_guard lock(_mutex);
    // emplace keeps the first address at which a device answered; later answers through another
    // address change nothing.
    _answered_at.emplace(device_host, address);
}

void SearchReport::legacy_answered(const std::string& local, const std::string& device) {
    std::lock_guard lock(_mutex);
    // Here the latest answer decides the address, unlike in answer_received(). The count below
    // goes up with each call, repeats from the same device included.
    _legacy_local[device] = local;
    if (AddressReport* entry = _entry(local)) ++entry->legacy_answers;
}

void SearchReport::unicast_started(std::size_t targets, std::size_t addresses, std::size_t urls) {
    std::lock_guard lock(_mutex);
    _unicast = UnicastReport{};
    _unicast->targets = targets;
    _unicast->addresses = addresses;
    _unicast->urls = urls;
    // Nothing to sweep: only URLs, fetched at the start.
    _unicast->ended = addresses == 0;
}

void SearchReport::unicast_answered(const std::string& device_host) {
    std::lock_guard lock(_mutex);
    _unicast_answered.insert(device_host);
}

void SearchReport::unicast_ended(const UnicastSweepResult& result) {
    std::lock_guard lock(_mutex);
    // start() drops the unicast report, so a sweep that ends after a new search has begun, but
    // before that one starts its own, is ignored.
    if (!_unicast) return;
    _unicast->asked = result.asked;
    _unicast->answers = result.answers;
    _unicast->error = result.error;
    _unicast->ended = true;
}

std::optional<UnicastReport> SearchReport::unicast() const {
    std::lock_guard lock(_mutex);
    return _unicast;
}

// May turn from true to false as the search goes on, once answer_received() records the same host.
bool SearchReport::found_only_by_unicast(const ListedDevice& listed) const {
    if (listed.section != DeviceSection::ssdp) return false;
    std::lock_guard lock(_mutex);
    const std::string& host = listed.record.host;
    return _unicast_answered.count(host) > 0 && _answered_at.count(host) == 0;
}

// Returns a copy, which the caller can read without the lock while results still come in.
std::vector<AdapterReport> SearchReport::adapters() const {
    std::lock_guard lock(_mutex);
    return _reports;
}

// Looks for the local address recorded with an answer and asks the routes only when there is none.
// _answered_at is tried before _unicast_answered, so a device that answered both ways is shown at
// its adapter and keeps its settings state.
FoundDevice SearchReport::device(const ListedDevice& listed) const {
    FoundDevice device = found_device(listed);
    // Legacy answers are looked up by this sender address, SSDP ones by the host in
    // device.address; the two can differ.
    const std::string& sender = listed.sender.ip;
    std::lock_guard lock(_mutex);
    // Searches skipped entries too, unlike _entry(), since the routes may lead through an address
    // that was not searched. If no adapter has the address, only adapter_address is set.
    const auto found_at = [&](const std::string& address) {
        device.adapter_address = address;
        for (const AdapterReport& adapter : _reports)
            for (const AddressReport& entry : adapter.addresses)
                if (entry.address == address) device.adapter = adapter.name;
        return device;
    };
    if (device.section == "legacy") {
        // A legacy device with no recorded answer skips the SSDP branches and ends at the route
        // lookup below.
        if (auto it = _legacy_local.find(sender); it != _legacy_local.end())
            return found_at(it->second);
    } else if (auto it = _answered_at.find(device.address); it != _answered_at.end()) {
        return found_at(it->second);
    } else if (_unicast_answered.count(device.address) > 0) {
        // Asked directly, beyond multicast's reach: a settings change, which
        // travels by multicast on this computer's own networks, cannot reach
        // it.
        device.adapter = std::string(UNICAST_ADAPTER);
        device.adapter_address = net::source_address_for(device.address).value_or("");
        if (device.settings == "enabled") device.settings = "disabled";
        return device;
    }
    // A device heard only through its NOTIFY: where the routes lead.
    return found_at(net::source_address_for(sender).value_or(""));
}

}  // namespace sondrik
