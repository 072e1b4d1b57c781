#include "discovery/device_list.h"

#include <algorithm>

namespace sondrik {

SettingsState settings_state(const std::optional<std::string>& uuid) {
    if (!uuid) return SettingsState::none;
    return uuid->empty() ? SettingsState::disabled : SettingsState::enabled;
}

ListedDevice ListedDevice::legacy(const std::string& ip) {
    ListedDevice device;
    device.section = DeviceSection::legacy;
    device.name = ip;
    device.link = "http://" + ip;
    device.tag = std::string(TAG_OLD_LOCAL);
    device.sender.ip = ip;
    return device;
}

const std::string& ListedDevice::address() const {
    return section == DeviceSection::ssdp ? record.host : link;
}

std::optional<std::string> ListedDevice::settings_uuid() const {
    switch (settings) {
        case SettingsState::none:
            return std::nullopt;
        case SettingsState::disabled:
            return std::string();
        case SettingsState::enabled:
            return record.uuid;
    }
    return std::nullopt;
}

Properties ListedDevice::properties() const {
    return description ? *description : record_properties(record);
}

std::string ListedDevice::sort_key() const {
    return section == DeviceSection::ssdp ? name + link : name;
}

bool DeviceList::insert(ListedDevice device, std::optional<std::uint64_t> search_generation) {
    std::string key = device.sort_key();
    Entry entry = std::make_shared<const ListedDevice>(std::move(device));
    Observer* observer = nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(_mutex);
        if (search_generation && *search_generation != _generation) return false;
        Section& section = _section(entry->section);
        if (!section.addresses.insert(entry->address()).second) return false;
        const auto place =
            std::lower_bound(section.rows.begin(), section.rows.end(), key,
                             [](const Row& row, const std::string& k) { return row.key < k; });
        // Two SSDP devices showing the same name and link would be two rows
        // the user cannot tell apart.
        if (entry->section == DeviceSection::ssdp && place != section.rows.end() &&
            place->key == key)
            return false;
        section.rows.insert(place, Row{std::move(key), entry});
        observer = _observer;
        generation = _generation;
    }
    if (observer != nullptr) observer->device_listed(entry, generation);
    return true;
}

std::uint64_t DeviceList::clear() {
    Observer* observer = nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(_mutex);
        _ssdp = {};
        _legacy = {};
        generation = ++_generation;
        observer = _observer;
    }
    if (observer != nullptr) observer->list_cleared(generation);
    return generation;
}

bool DeviceList::lists_address(const std::string& address) const {
    std::lock_guard lock(_mutex);
    return _ssdp.addresses.count(address) != 0;
}

std::vector<DeviceList::Entry> DeviceList::section(DeviceSection section) const {
    std::lock_guard lock(_mutex);
    std::vector<Entry> out;
    for (const Row& row : _section(section).rows) out.push_back(row.device);
    return out;
}

std::vector<DeviceList::Entry> DeviceList::devices() const {
    std::lock_guard lock(_mutex);
    std::vector<Entry> out;
    for (const Section* section : {&_ssdp, &_legacy})
        for (const Row& row : section->rows) out.push_back(row.device);
    return out;
}

std::uint64_t DeviceList::generation() const {
    std::lock_guard lock(_mutex);
    return _generation;
}

void DeviceList::set_observer(Observer* observer) {
    std::lock_guard lock(_mutex);
    _observer = observer;
}

}  // namespace sondrik
