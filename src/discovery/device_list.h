// The devices found, as both front ends list them: an SSDP section and a
// legacy section, each sorted, each device at most once. Admission and the
// legacy search insert from their own threads; the front ends read it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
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

// What kind of row a device makes: an SSDP device with its description
// (local), one whose description could not be fetched (not_local: its link
// is its bare address, opened nowhere), a legacy device (old_local).
enum class RowTag { local, not_local, old_local };

// The tag's name as exports and tests write it: "local", "not_local",
// "old_local".
std::string_view tag_name(RowTag tag);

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

// What makes two devices one: a maker's unit's UUID, an SSDP device's
// address (the host of its description's URL), or a legacy device's link.
struct DeviceIdentity {
    enum class Kind { uuid, address, legacy };
    Kind kind = Kind::address;
    std::string value;
    auto operator<=>(const DeviceIdentity&) const = default;
};

// One device as admitted: what its row shows and what it was made from.
struct ListedDevice {
    DeviceSection section = DeviceSection::ssdp;
    std::string name;
    std::string link;
    RowTag tag = RowTag::local;
    net::Endpoint sender;  // where its answer or NOTIFY came from
    // SSDP devices only: the answer or NOTIFY it was admitted from, its
    // description (none when it could not be fetched) and its settings.
    SSDPRecord record;
    std::optional<UPnPDescription> description;
    SettingsState settings = SettingsState::none;

    // Kept up by the list. Since when the device has been gone (its byebye,
    // or silence past its max-age); none while it is present.
    std::optional<std::chrono::system_clock::time_point> gone_since;
    // The UUIDs of the other devices present that answer for the same
    // LOCATION, sorted: an address conflict, typical of units that still
    // have their factory address. Empty when the device is alone there.
    std::vector<std::string> shares_address_with;
    // The host its LOCATION named when that was another than the sender:
    // the row is the sender's, and nothing was fetched.
    std::optional<std::string> pointed_to;
    // The other addresses that announced this unit's UUID while it still
    // answered for it here, sorted: the row stays where it is.
    std::vector<std::string> also_announced_from;

    // A legacy device, known by the address that answered.
    static ListedDevice legacy(const std::string& ip);

    // What makes two listed devices the same device: the UUID for the
    // maker's models that give one (units at one factory address are told
    // apart by it, and a unit keeps it when its address changes), else the
    // address (a host that publishes several root devices is one device).
    DeviceIdentity identity() const;
    bool keyed_by_uuid() const;

    // What makes two devices of a section the same device: the host of the
    // description URL for SSDP, the link for legacy devices.
    const std::string& address() const;
    // The UUID the settings change is addressed to: none for a foreign
    // device, empty text while the change is unavailable.
    std::optional<std::string> settings_uuid() const;
    // Whether its link is a web page to open: not for a row whose
    // description could not be fetched or names no page (its link is its
    // bare address).
    bool offers_web_page() const;
    // What the information dialog lists: the description, or the record.
    Properties properties() const;
    // The section's order: name followed directly by link (SSDP) or the
    // name (legacy), compared as bytes, which for UTF-8 is code point order.
    // A device known by its UUID has the UUID after a NUL: units with one
    // name and link are ordered by it, and nothing else changes places.
    std::string sort_key() const;
};

// The identity of the device a record comes from, as ListedDevice::identity
// gives it once listed; maker_model: the SERVER token names one of the
// maker's models.
DeviceIdentity record_identity(const SSDPRecord& record, bool maker_model);

// A maker's unit's name as it is shown where it must be told apart from
// another: followed by the end of its UUID in brackets, "XQ7-AX
// (…c91e2b44)". A name that ends in that end already (admission names
// a unit so when the description at its address is another unit's) is
// always given this form; another name only when told_apart. Without a
// UUID, the name as it is.
std::string unit_name(std::string_view name, std::string_view uuid, bool told_apart);
// The end unit_name gives a told-apart unit's name: " (…c91e2b44)".
std::string unit_name_end(std::string_view uuid);

// How many of the maker's units of each model are listed: a unit whose
// model another listed unit shares shows its UUID's end (see unit_name).
// Models compare ignoring ASCII case, as the SERVER tokens are matched; an
// empty model name is never shared.
class ModelTally {
  public:
    // Counts a unit of `model` in (+1) or out (-1); true when whether the
    // model is shared changed with it.
    bool count(std::string_view model, int sign);
    bool shared(std::string_view model) const;
    void clear() { _units.clear(); }

  private:
    std::map<std::string, int, std::less<>> _units;
};

// What a NOTIFY or answer told the list of a device.
enum class Heard {
    unknown,  // not listed: admit it
    known,    // listed where it is; its row is kept up (and back if gone)
    moved,    // listed by its UUID at another address: admit it again
    left,     // a byebye, handled
    // listed where it is, with another LOCATION, BOOTID.UPNP.ORG or
    // CONFIGID.UPNP.ORG than its row's: its description is fetched anew
    // and renews the row (see renew)
    changed,
};

// How a listed device changed.
enum class DeviceChange { moved, gone, back, conflict, updated, also_announced, changed };
std::string_view change_name(DeviceChange change);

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
        // A listed device in a new state: `before` is what was listed.
        virtual void device_changed(const Entry& before, const Entry& after, DeviceChange change,
                                    std::uint64_t generation) {
            (void)before, (void)after, (void)change, (void)generation;
        }
        // The list is full: a device was not listed. Told once a generation.
        virtual void list_full(std::uint64_t generation) { (void)generation; }
    };
    using Clock = std::chrono::steady_clock;
    // How long a device counts as present after it was last heard, when it
    // gave no CACHE-CONTROL max-age.
    static constexpr std::chrono::seconds DEFAULT_MAX_AGE{1800};
    // The devices listed at most, both sections together: beyond this a LAN
    // that makes up devices costs no more memory and no more rows.
    static constexpr std::size_t MAX_DEVICES = 10000;
    // The maker's units listed at one address (and LOCATION) at most: more
    // than a box of them still at their factory address.
    static constexpr std::size_t MAX_UNITS_AT_AN_ADDRESS = 128;

    DeviceList() = default;
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    // Lists the device at its sorted place in its section, or drops it: an
    // address already recorded for the section, or (SSDP) a name and link
    // already listed. The address is recorded even when the name and link
    // then drop the device. True when listed. Any thread.
    // A device known by its UUID that is listed already takes the place of
    // its row when it comes from another LOCATION (it moved) or its row is
    // gone; otherwise it is dropped.
    // With a generation, a device from a search the list has been cleared
    // for since is refused. A new device is refused once the list holds
    // MAX_DEVICES.
    bool insert(ListedDevice device, std::optional<std::uint64_t> generation = std::nullopt);

    // A NOTIFY (or an answer) of the device with this identity (see
    // record_identity) heard at `now`; record.host is the address it came
    // from. max_age: its CACHE-CONTROL, when it gave one. A byebye names its
    // device by its USN's UUID alone, and counts only from the row's own
    // address; an alive keeps up only the row of its sender. A unit heard
    // from another address is `moved`: whether it did is admission's to
    // find out. A gone device that is heard from again is back. Any thread.
    Heard heard(const DeviceIdentity& identity, const SSDPRecord& record, NotifySubtype subtype,
                std::optional<std::chrono::seconds> max_age, Clock::time_point now);
    // The row of this device's identity takes `device` in place (its name,
    // link and description anew, present again): the device was heard to
    // have changed. Only from the row's own sender; false when there is no
    // such row, the generation is not the list's, or another row shows the
    // same name and link. Told as `changed`. Any thread.
    bool renew(ListedDevice device, std::optional<std::uint64_t> generation = std::nullopt);
    // Marks gone each SSDP device that nothing has been heard of for its
    // max-age. Any thread.
    void sweep(Clock::time_point now);
    // The device listed with this identity, present or gone; null for none.
    Entry find(const DeviceIdentity& identity) const;
    // The unit listed with this identity was announced from `host` too,
    // while it still answers where it is listed.
    void also_announced(const DeviceIdentity& identity, const std::string& host);
    // Whether the list holds MAX_DEVICES and refused a device since the last
    // clearing.
    bool full() const;
    // Whether admitting a device of this identity, from `host` with its
    // description at `location`, would list it or move its row.
    bool admits(const DeviceIdentity& identity, const std::string& host,
                const std::string& location) const;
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
        // Each UUID heard of the device (a host may publish several root
        // devices), until when it counts as present.
        std::map<std::string, Clock::time_point> alive_until;
        // What the device's own root device last said of its boot and its
        // description (BOOTID.UPNP.ORG, CONFIGID.UPNP.ORG): from its record,
        // else from the first datagram that gave them.
        std::string boot_id, config_id;
    };
    struct Section {
        std::vector<Row> rows;  // sorted by key; an equal key goes first
        std::set<std::string> addresses;
        std::map<DeviceIdentity, std::string> keys;  // identity -> key of its row
    };
    struct Event {
        DeviceChange change;
        Entry before, after;  // before: null for a device newly listed
    };
    Row* _find(const DeviceIdentity& identity);
    // Lists `device` (of this identity) in its section, with the lock held;
    // false when it is dropped.
    bool _place(ListedDevice device, const DeviceIdentity& identity, bool by_uuid,
                std::vector<Event>& events, Clock::time_point now);
    // The row of `identity` takes `device` in place of its entry.
    void _replace(Row& row, ListedDevice device, DeviceChange change, std::vector<Event>& events);
    // Gives the rows at this LOCATION their shares_address_with anew.
    void _update_conflicts(const std::string& location, std::vector<Event>& events);
    void _mark_gone(Row& row, std::vector<Event>& events);
    void _tell(const std::vector<Event>& events, Observer* observer, std::uint64_t generation);
    Section& _section(DeviceSection section) {
        return section == DeviceSection::ssdp ? _ssdp : _legacy;
    }
    const Section& _section(DeviceSection section) const {
        return section == DeviceSection::ssdp ? _ssdp : _legacy;
    }

    mutable std::mutex _mutex;
    Section _ssdp;
    Section _legacy;
    // The identity of the SSDP row each heard UUID belongs to, for the
    // byebyes that name nothing else.
    std::map<std::string, DeviceIdentity> _uuid_owner;
    // The identities of the SSDP rows present at each place units answer
    // for together (see answer_place in the source).
    std::map<std::string, std::set<DeviceIdentity>> _at_location;
    // How many units are listed at each place they answer for together.
    std::map<std::string, std::size_t> _units_at;
    std::uint64_t _generation = 0;
    bool _full = false;  // a device was refused since the last clearing
    Observer* _observer = nullptr;
};

}  // namespace sondrik
