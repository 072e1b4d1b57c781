// The devices found, as both front ends list them: an SSDP section and a
// legacy section, each sorted, each device at most once. Admission and the
// legacy search insert from their own threads; the front ends read it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/description.h"
#include "discovery/ssdp_record.h"
#include "net/udp_socket.h"

namespace sondrik {

// Row tags.
inline constexpr std::string_view TAG_LOCAL = "local";
inline constexpr std::string_view TAG_NOT_LOCAL = "not_local";
inline constexpr std::string_view TAG_OLD_LOCAL = "old_local";

enum class DeviceSection { ssdp, legacy };

// Whether the device's network settings can be changed from here.
enum class SettingsState {
    none,      // not one of the maker's models
    disabled,  // a maker's model with firmware too old, or without a UUID
    enabled,
};

// The state admission's uuid stands for: none for a foreign device, empty
// text for a maker's model that cannot take the change, else its UUID.
SettingsState settings_state(const std::optional<std::string>& uuid);

// One device as admitted: what its row shows and what it was made from.
struct ListedDevice {
    DeviceSection section = DeviceSection::ssdp;
    std::string name;
    std::string link;
    std::string tag;
    net::Endpoint sender;  // where its answer or NOTIFY came from
    // SSDP devices only: the answer or NOTIFY it was admitted from, its
    // description (none when it could not be fetched) and its settings.
    SSDPRecord record;
    std::optional<UPnPDescription> description;
    SettingsState settings = SettingsState::none;

    // A legacy device, known by the address that answered.
    static ListedDevice legacy(const std::string& ip);

    // What makes two devices of a section the same device: the host of the
    // description URL for SSDP, the link for legacy devices.
    const std::string& address() const;
    // The UUID the settings change is addressed to: none for a foreign
    // device, empty text while the change is unavailable.
    std::optional<std::string> settings_uuid() const;
    // What the information dialog lists: the description, or the record.
    Properties properties() const;
    // The section's order: name followed directly by link (SSDP) or the
    // name (legacy), compared as bytes, which for UTF-8 is code point order.
    std::string sort_key() const;
};

class DeviceList {
  public:
    using Entry = std::shared_ptr<const ListedDevice>;

    // Told of every change, on the thread that made it and without the
    // list's lock held. `generation` counts the clearings: a front end that
    // hands a change on to another thread can tell one made before a later
    // clearing.
    class Observer {
      public:
        virtual ~Observer() = default;
        virtual void device_listed(const Entry& device, std::uint64_t generation) = 0;
        virtual void list_cleared(std::uint64_t generation) = 0;
    };

    DeviceList() = default;
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    // Lists the device at its sorted place in its section, or drops it: an
    // address already recorded for the section, or (SSDP) a name and link
    // already listed. The address is recorded even when the name and link
    // then drop the device. True when listed. Any thread.
    // With a generation, a device from a search the list has been cleared
    // for since is refused.
    bool insert(ListedDevice device, std::optional<std::uint64_t> generation = std::nullopt);
    // Empties both sections and forgets the recorded addresses; returns the
    // list's new generation.
    std::uint64_t clear();

    // True when an SSDP device with this address was listed, or dropped for
    // its name and link, since the last clearing: another would be dropped.
    bool lists_address(const std::string& address) const;
    // The listing: the SSDP section, then the legacy section, each in order.
    std::vector<Entry> devices() const;
    std::vector<Entry> section(DeviceSection section) const;
    std::uint64_t generation() const;

    // One observer at a time; nullptr for none. It is called after the lock
    // is let go, so it must outlive every insertion that may still be under
    // way when it is removed (the window ends its workers first).
    void set_observer(Observer* observer);

  private:
    struct Row {
        std::string key;
        Entry device;
    };
    struct Section {
        std::vector<Row> rows;  // sorted by key; an equal key goes first
        std::set<std::string> addresses;
    };
    Section& _section(DeviceSection section) {
        return section == DeviceSection::ssdp ? _ssdp : _legacy;
    }
    const Section& _section(DeviceSection section) const {
        return section == DeviceSection::ssdp ? _ssdp : _legacy;
    }

    mutable std::mutex _mutex;
    Section _ssdp;
    Section _legacy;
    std::uint64_t _generation = 0;
    Observer* _observer = nullptr;
};

}  // namespace sondrik
