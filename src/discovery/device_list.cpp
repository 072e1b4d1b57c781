/*
 * Keeps discovered devices in two lists of rows sorted by key, one for SSDP and one for legacy
 * devices, and reports changes to an observer. New devices come in through insert() and _place();
 * heard() and sweep() then keep a deadline for each UUID of an SSDP row and mark the row gone when
 * the last one is lost, while renew() swaps in a freshly read description. The rows, the map from
 * identity to key, the location groups and the unit counts describe the same devices, so they have
 * to change together under _mutex. Entries are shared and immutable: a change puts a new entry in
 * the row. Events are gathered under the lock and told after its release, with the generation that
 * clear() raises.
 */
#include "discovery/device_list.h"

#include <algorithm>
#include <utility>

#include "discovery/admission.h"

namespace sondrik {
namespace {

// Folds only ASCII letters, whatever the locale, so "Amp X" and "AMP x" are counted as one model
// while other bytes stay as they are.
std::string model_key(std::string_view model) {
    std::string key(model);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

}  // namespace

std::string unit_name_end(std::string_view uuid) {
    return " (" + uuid_tail(std::string(uuid)) + ")";
}

// Ends a name with the unit's UUID tail in brackets when units must be told apart. With a tail of
// "1A2B", "Amp (1A2B)" stays as it is, and "Amp 1A2B" becomes "Amp (1A2B)" even when told_apart is
// false, because the name already carried the tail. Plain "Amp" gets the brackets only when
// told_apart is true.
std::string unit_name(std::string_view name, std::string_view uuid, bool told_apart) {
    if (uuid.empty()) return std::string(name);
    const std::string end = uuid_tail(std::string(uuid));
    const std::string bracketed = unit_name_end(uuid);
    if (name.ends_with(bracketed)) return std::string(name);
    const std::string spaced = " " + end;
    if (name.ends_with(spaced)) {
        // Shortens only the view, so the tail is not shown twice once the brackets are added.
        name.remove_suffix(spaced.size());
        told_apart = true;
    }
    if (!told_apart) return std::string(name);
    return std::string(name) + bracketed;
}

// Adds or removes units of a model and says whether the model changed between shared and not
// shared. Going from 1 to 2 or from 2 to 1 gives true, from 2 to 3 false, so a caller needs to
// rename rows only on true.
bool ModelTally::count(std::string_view model, int sign) {
    // Without a model name there is nothing two units share.
    if (model.empty()) return false;
    const std::string key = model_key(model);
    auto at = _units.find(key);
    const int before = at == _units.end() ? 0 : at->second;
    // Held at zero, so taking away a model that was not counted leaves no negative count behind.
    const int after = std::max(0, before + sign);
    // A count of zero is not stored: the map holds only models that have units.
    if (after == 0) {
        if (at != _units.end()) _units.erase(at);
    } else if (at == _units.end()) {
        _units.emplace(key, after);
    } else {
        at->second = after;
    }
    return (before > 1) != (after > 1);
}

bool ModelTally::shared(std::string_view model) const {
    if (model.empty()) return false;
    const auto at = _units.find(model_key(model));
    return at != _units.end() && at->second > 1;
}

// Turns the optional UUID into a state: no value is none, an empty string is disabled, and other
// text is enabled. settings_uuid() goes the other way, taking the text from the record.
SettingsState settings_state(const std::optional<std::string>& uuid) {
    if (!uuid) return SettingsState::none;
    return uuid->empty() ? SettingsState::disabled : SettingsState::enabled;
}

ListedDevice ListedDevice::legacy(const std::string& ip) {
    ListedDevice device;
    device.section = DeviceSection::legacy;
    device.name = ip;
    device.link = "http://" + ip;
    device.tag = RowTag::old_local;
    device.sender.ip = ip;
    return device;
}

// The key used in a section's set of addresses: the host for an SSDP device, the link for a legacy
// one.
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

// For an SSDP row a link that is merely the host does not count as a page.
bool ListedDevice::offers_web_page() const {
    if (section == DeviceSection::legacy) return true;
    return tag == RowTag::local && link != record.host;
}

Properties ListedDevice::properties() const {
    if (!description) return record_properties(record);
    // A unit is known by its UUID, which the dialog must show.
    if (keyed_by_uuid() && !description->contains("UDN")) {
        // Works on a copy, since the description belongs to an entry that others may share.
        Properties shown = *description;
        shown.set("uuid", record.uuid);
        return shown;
    }
    return *description;
}

// Gives the order of the rows and decides whether two SSDP rows count as the same to the user.
// Units keyed by UUID add it after the name and link, so two units with the same name and link
// still get different keys; for other SSDP devices equal name and link mean equal keys.
std::string ListedDevice::sort_key() const {
    if (section != DeviceSection::ssdp) return name;
    std::string key = name + link;
    if (keyed_by_uuid()) {
        // The null byte sorts before other characters, so rows with the same name and link stay
        // together, ordered by UUID.
        key += '\0';
        key += record.uuid;
    }
    return key;
}

// Has to agree with record_identity(): both ask for settings other than none and a UUID that is
// not empty. _place() uses this answer to choose between looking up the identity and checking the
// address.
bool ListedDevice::keyed_by_uuid() const {
    return section == DeviceSection::ssdp && settings != SettingsState::none &&
           !record.uuid.empty();
}

DeviceIdentity ListedDevice::identity() const {
    if (section == DeviceSection::legacy) return {DeviceIdentity::Kind::legacy, link};
    return record_identity(record, settings != SettingsState::none);
}

// Falls back to the host when the UUID is empty or the device is a foreign one, so such devices
// get one identity for each host, however many UUIDs they announce.
DeviceIdentity record_identity(const SSDPRecord& record, bool maker_model) {
    if (maker_model && !record.uuid.empty()) return {DeviceIdentity::Kind::uuid, record.uuid};
    return {DeviceIdentity::Kind::address, record.host};
}

std::string_view tag_name(RowTag tag) {
    switch (tag) {
        case RowTag::local:
            return "local";
        case RowTag::not_local:
            return "not_local";
        case RowTag::old_local:
            return "old_local";
    }
    // Reached only by a value outside the enumerators. With no default label, a compiler can warn
    // when a new enumerator has no case.
    return "local";
}

std::string_view change_name(DeviceChange change) {
    switch (change) {
        case DeviceChange::moved:
            return "moved";
        case DeviceChange::gone:
            return "gone";
        case DeviceChange::back:
            return "back";
        case DeviceChange::conflict:
            return "conflict";
        case DeviceChange::updated:
            return "updated";
        case DeviceChange::also_announced:
            return "also_announced";
        case DeviceChange::changed:
            return "changed";
    }
    return "updated";
}

namespace {

// Bounds what heard() adds to one row. At the limit a UUID the row already holds still gets a new
// deadline, while a new one is not stored.
constexpr std::size_t MAX_UUIDS_A_DEVICE = 256;

// What units that share an address share: the LOCATION their sender gives.
// A row whose LOCATION named another host shares nothing with the rows
// there: it is only its sender's. Empty for none.
std::string answer_place(const ListedDevice& device) {
    // The host is part of the key, so two senders that give the same LOCATION text do not end up
    // in one group.
    if (device.pointed_to || device.record.location.empty()) return {};
    return device.record.host + ' ' + device.record.location;
}
// The other addresses a row names as announcing its unit too, at most.
constexpr std::size_t MAX_ALSO_ANNOUNCED = 16;

// The first row whose key is not below `key`: where a row of that key is,
// or goes.
template <typename Rows>
auto key_place(Rows& rows, const std::string& key) {
    // Needs rows sorted by key. With rows "a" and "c", the key "b" gives the place of "c", and
    // inserting there keeps the order.
    return std::lower_bound(rows.begin(), rows.end(), key,
                            [](const auto& row, const std::string& k) { return row.key < k; });
}

template <typename Rows>
auto find_key(Rows& rows, const std::string& key) {
    auto place = key_place(rows, key);
    return place != rows.end() && place->key == key ? place : rows.end();
}

}  // namespace

// Goes from identity to sort key, then to the row by binary search. It looks among the SSDP rows
// only, so a legacy identity gives null. The caller holds _mutex, and the pointer must not be used
// after rows are inserted or erased.
DeviceList::Row* DeviceList::_find(const DeviceIdentity& identity) {
    const auto known = _ssdp.keys.find(identity);
    if (known == _ssdp.keys.end()) return nullptr;
    const auto place = find_key(_ssdp.rows, known->second);
    return place == _ssdp.rows.end() ? nullptr : &*place;
}

// Swaps the row's entry and records the old and new one. Whoever still holds the old entry sees it
// unchanged. The row's key is not worked out again, so the new device must have the same sort key;
// renew() handles changes of name or link.
void DeviceList::_replace(Row& row, ListedDevice device, DeviceChange change,
                          std::vector<Event>& events) {
    Entry after = std::make_shared<const ListedDevice>(std::move(device));
    events.push_back({change, row.device, after});
    row.device = std::move(after);
}

// Brings shares_address_with up to date on the rows of one location group. With units A, B and C
// there, A's row names B and C; when C leaves, A's row names B alone. Callers change the group
// first, then call this.
void DeviceList::_update_conflicts(const std::string& location, std::vector<Event>& events) {
    if (location.empty()) return;
    const auto group = _at_location.find(location);
    if (group == _at_location.end()) return;
    std::vector<Row*> rows;
    // A sorted set gives the same list whatever order the units arrived in, so the comparison
    // below finds real changes only and unchanged rows send no event.
    std::set<std::string> uuids;
    for (const DeviceIdentity& identity : group->second)
        if (Row* row = _find(identity)) {
            rows.push_back(row);
            uuids.insert(row->device->record.uuid);
        }
    for (Row* row : rows) {
        // Every UUID of the group but the row's own.
        std::vector<std::string> shared;
        shared.reserve(uuids.size());
        for (const std::string& uuid : uuids)
            if (uuid != row->device->record.uuid) shared.push_back(uuid);
        if (shared == row->device->shares_address_with) continue;
        ListedDevice changed = *row->device;
        changed.shares_address_with = std::move(shared);
        _replace(*row, std::move(changed), DeviceChange::conflict, events);
    }
    // Dropped once its last member has left, so the map does not collect locations where nothing
    // answers.
    if (group->second.empty()) _at_location.erase(group);
}

// Keeps the row in the list but takes it out of its location group, so its neighbours stop naming
// it. A row already gone returns at once and keeps its first time.
void DeviceList::_mark_gone(Row& row, std::vector<Event>& events) {
    if (row.device->gone_since) return;
    const std::string location = answer_place(*row.device);
    ListedDevice gone = *row.device;
    gone.gone_since = std::chrono::system_clock::now();
    // Cleared here because the row leaves its group, and _update_conflicts() no longer reaches it.
    gone.shares_address_with.clear();
    _replace(row, std::move(gone), DeviceChange::gone, events);
    if (auto group = _at_location.find(location); group != _at_location.end())
        group->second.erase(row.device->identity());
    _update_conflicts(location, events);
}

// Called with _mutex released, so an observer can call back into the list. An event with no
// earlier entry is a new row; the others carry both entries.
void DeviceList::_tell(const std::vector<Event>& events, Observer* observer,
                       std::uint64_t generation) {
    if (observer == nullptr) return;
    for (const Event& event : events) {
        if (event.before == nullptr)
            observer->device_listed(event.after, generation);
        else
            observer->device_changed(event.before, event.after, event.change, generation);
    }
}

// Adds a device, or moves a listed unit to where it now answers, and returns true only when a row
// was placed. A result from a search begun before the last clear() carries an older generation and
// is refused.
bool DeviceList::insert(ListedDevice device, std::optional<std::uint64_t> search_generation) {
    std::vector<Event> events;
    Observer* observer = nullptr;
    std::uint64_t generation = 0;
    bool full = false;
    {
        std::lock_guard lock(_mutex);
        if (search_generation && *search_generation != _generation) return false;
        // Worked out before the device is moved into _place().
        const DeviceIdentity identity = device.identity();
        const bool by_uuid = device.section == DeviceSection::ssdp && device.keyed_by_uuid();
        // A new row needs room; one that takes another's place does not.
        const bool new_row = by_uuid
                                 ? _find(identity) == nullptr
                                 : _section(device.section).addresses.count(device.address()) == 0;
        if (new_row && _ssdp.rows.size() + _legacy.rows.size() >= MAX_DEVICES) {
            if (_full) return false;
            // The observer hears of the full list once: later new rows return quietly until
            // clear() resets _full. The limit counts both sections together.
            _full = full = true;
        } else if (!_place(std::move(device), identity, by_uuid, events, Clock::now())) {
            return false;
        }
        observer = _observer;
        generation = _generation;
    }
    if (full) {
        if (observer != nullptr) observer->list_full(generation);
        return false;
    }
    _tell(events, observer, generation);
    return true;
}

// Replaces the entry of a listed SSDP row after its description was read again. The identity
// stays, but the name or link may differ, so the row may move to another place in the order. It
// changes nothing and returns false when the row is missing, belongs to another host, or would get
// another row's key.
bool DeviceList::renew(ListedDevice device, std::optional<std::uint64_t> search_generation) {
    std::vector<Event> events;
    Observer* observer = nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(_mutex);
        if (search_generation && *search_generation != _generation) return false;
        if (device.section != DeviceSection::ssdp) return false;
        const DeviceIdentity identity = device.identity();
        Row* row = _find(identity);
        // A row belongs to the address its datagrams came from.
        if (row == nullptr || row->device->record.host != device.record.host) return false;
        std::string key = device.sort_key();
        auto at = key_place(_ssdp.rows, key);
        for (; at != _ssdp.rows.end() && at->key == key; ++at)
            if (&*at != row) return false;  // two rows the user could not tell apart
        const Entry before = row->device;
        const std::string left = answer_place(*before);
        const std::string arrives = answer_place(device);
        const bool by_uuid = device.keyed_by_uuid();
        const auto listed = find_key(_ssdp.rows, row->key);
        // The row is taken out and put back because its key may have changed. Moving it keeps the
        // deadlines of its other UUIDs. The pointer row is no longer valid after the erase.
        Row renewed = std::move(*listed);
        _ssdp.rows.erase(listed);
        const auto max_age = device.record.max_age.value_or(DEFAULT_MAX_AGE);
        const std::string uuid = device.record.uuid;
        renewed.key = key;
        renewed.boot_id = device.record.boot_id;
        renewed.config_id = device.record.config_id;
        // The key, UUID, lifetime and ids are read above, since the device is moved from here.
        renewed.device = std::make_shared<const ListedDevice>(std::move(device));
        renewed.alive_until[uuid] = Clock::now() + max_age;
        const Entry after = renewed.device;
        _ssdp.rows.insert(key_place(_ssdp.rows, key), std::move(renewed));
        _ssdp.keys[identity] = std::move(key);
        if (!uuid.empty()) _uuid_owner[uuid] = identity;
        events.push_back({DeviceChange::changed, before, after});
        if (left != arrives) {
            if (auto group = _at_location.find(left); group != _at_location.end())
                group->second.erase(identity);
            if (by_uuid) {
                if (!left.empty() && _units_at[left] > 0) --_units_at[left];
                if (!arrives.empty()) ++_units_at[arrives];
            }
            _update_conflicts(left, events);
        }
        // Done even when the place is unchanged: a row marked gone had been taken out of its group
        // and has to be entered again.
        if (!arrives.empty()) _at_location[arrives].insert(identity);
        _update_conflicts(arrives, events);
        observer = _observer;
        generation = _generation;
    }
    _tell(events, observer, generation);
    return true;
}

// Does the placing for insert(), which holds _mutex and passes an empty events list. For a unit
// listed elsewhere, or gone, it takes out the old row, carries its deadlines over and reports one
// change instead of a removal and an addition.
bool DeviceList::_place(ListedDevice device, const DeviceIdentity& identity, bool by_uuid,
                        std::vector<Event>& events, Clock::time_point now) {
    Section& section = _section(device.section);
    const bool ssdp = device.section == DeviceSection::ssdp;
    std::map<std::string, Clock::time_point> alive;
    std::string left_location;
    // Units that share an address name each other on every row: a sender
    // that makes up units there gets no more of them than a box of units
    // at their factory address would be.
    const std::string arrives_at = answer_place(device);
    bool arriving = false;  // a unit new where it answers
    if (by_uuid) {
        Row* listed = _find(identity);
        arriving = !arrives_at.empty() &&
                   (listed == nullptr || answer_place(*listed->device) != arrives_at);
        // Checked before anything is changed, so a listed unit refused at a crowded place keeps
        // its old row.
        if (arriving && _units_at[arrives_at] >= MAX_UNITS_AT_AN_ADDRESS) return false;
        // Recorded for the foreign devices: one row an address.
        section.addresses.insert(device.address());
        if (listed != nullptr) {
            const ListedDevice& was = *listed->device;
            // Heard again where it is listed: nothing to change.
            if (was.record.location == device.record.location &&
                was.record.host == device.record.host && !was.gone_since)
                return false;
            if (const std::string left = answer_place(was); !left.empty() && left != arrives_at)
                --_units_at[left];
            // The UUIDs heard for the old row stay with the unit, each with its own deadline.
            alive = std::move(listed->alive_until);
            left_location = answer_place(was);
            if (auto group = _at_location.find(left_location); group != _at_location.end())
                group->second.erase(identity);
            const auto place = find_key(section.rows, listed->key);
            // Holds the old entry until the new one exists; the kind of change and the new entry
            // are filled in below.
            events.push_back({DeviceChange::moved, place->device, nullptr});
            section.rows.erase(place);
            section.keys.erase(identity);
        }
    } else if (!section.addresses.insert(device.address()).second) {
        return false;
    }
    std::string key = device.sort_key();
    // Looked up after the old row is erased, since the erase would make an earlier iterator
    // invalid. No row is added or removed between here and the insert that uses it.
    const auto place = key_place(section.rows, key);
    // Two SSDP devices showing the same name and link would be two rows
    // the user cannot tell apart.
    if (ssdp && place != section.rows.end() && place->key == key) return false;
    const std::string location = answer_place(device);
    const std::string description_url = device.record.location;
    const std::string uuid = device.record.uuid;
    const auto max_age = device.record.max_age.value_or(DEFAULT_MAX_AGE);
    Entry entry = std::make_shared<const ListedDevice>(std::move(device));
    if (!events.empty()) {
        // A device that moved (or came back): the row that was is told
        // as changed into this one.
        const ListedDevice& was = *events.back().before;
        // Same host and same LOCATION means that the unit was gone and came back; a difference in
        // either means it moved.
        const bool moved =
            was.record.location != description_url || was.record.host != entry->record.host;
        events.back().change = moved ? DeviceChange::moved : DeviceChange::back;
        events.back().after = entry;
    } else {
        events.push_back({DeviceChange::updated, nullptr, entry});
    }
    // Counted only here, past the last point where the device can be refused.
    if (arriving) ++_units_at[arrives_at];
    Row& row = *section.rows.insert(
        place, Row{key, entry, std::move(alive), entry->record.boot_id, entry->record.config_id});
    section.keys[identity] = std::move(key);
    if (ssdp) {
        row.alive_until[uuid] = now + max_age;
        if (!uuid.empty()) _uuid_owner[uuid] = identity;
        if (!location.empty()) _at_location[location].insert(identity);
        // A unit that left a place changes what its old neighbours show, so both groups are
        // brought up to date when they differ.
        if (left_location != location) _update_conflicts(left_location, events);
        _update_conflicts(location, events);
    }
    return true;
}

// Takes in one NOTIFY and tells the caller what it meant for the list. Unknown, moved and changed
// leave the row's entry as it is, for the caller to act on; known may bring a gone row back. For a
// byebye the answer is left, whether or not a row was found.
Heard DeviceList::heard(const DeviceIdentity& identity, const SSDPRecord& record,
                        NotifySubtype subtype, std::optional<std::chrono::seconds> max_age,
                        Clock::time_point now) {
    std::vector<Event> events;
    Observer* observer = nullptr;
    std::uint64_t generation = 0;
    Heard heard = Heard::known;
    {
        std::lock_guard lock(_mutex);
        if (subtype == NotifySubtype::byebye) {
            // A byebye names the UUID it takes away, and seldom anything
            // else; only the row's own address can take it away. Another
            // host may have announced the same UUID, so each row that may
            // hold it is looked at.
            Row* row = nullptr;
            // The owner is only a hint for where to look: the row itself must have the sender's
            // host and still hold the UUID.
            const auto owner = _uuid_owner.find(record.uuid);
            for (const DeviceIdentity& candidate :
                 {owner == _uuid_owner.end() ? identity : owner->second,
                  DeviceIdentity{DeviceIdentity::Kind::uuid, record.uuid}, identity}) {
                Row* found = _find(candidate);
                if (found != nullptr && found->device->record.host == record.host &&
                    found->alive_until.count(record.uuid) != 0) {
                    row = found;
                    break;
                }
            }
            if (row == nullptr) return Heard::left;
            row->alive_until.erase(record.uuid);
            // A device that announces several UUIDs stays up until the last is taken away. With
            // two held, the first byebye only shortens the map and the second marks the row gone.
            if (row->alive_until.empty()) _mark_gone(*row, events);
            heard = Heard::left;
        } else {
            Row* row = _find(identity);
            if (row == nullptr) {
                // Not listed, or listed only by an address recorded for a
                // dropped duplicate.
                return _ssdp.addresses.count(record.host) != 0 &&
                               identity.kind == DeviceIdentity::Kind::address
                           ? Heard::known
                           : Heard::unknown;
            }
            const ListedDevice& device = *row->device;
            // Its own root device, from its row's address, says that it
            // restarted elsewhere or that its description changed: fetched
            // anew (admission), its row stays meanwhile.
            const bool own = record.host == device.record.host && record.uuid == device.record.uuid;
            // Compares an id with the one kept and stores it only when none was kept. With "7"
            // kept, "8" counts as different and "7" stays, so the next NOTIFY with "8" also
            // answers changed until renew() stores the new id. An id left out of the message says
            // nothing.
            const auto differs = [](std::string& kept, const std::string& heard) {
                if (heard.empty()) return false;
                if (kept.empty()) kept = heard;  // first given: nothing to compare with
                return kept != heard;
            };
            bool changed = false;
            if (own) {
                // Both read, so that each keeps the first one given.
                const bool new_boot = differs(row->boot_id, record.boot_id);
                const bool new_config = differs(row->config_id, record.config_id);
                changed = new_boot || new_config ||
                          (!record.location.empty() && record.location != device.record.location &&
                           !device.keyed_by_uuid());
            }
            if (changed) {
                // The device was heard, so its deadline is pushed on, and the row does not run out
                // while the description is fetched.
                if (row->alive_until.count(record.uuid) != 0 ||
                    row->alive_until.size() < MAX_UUIDS_A_DEVICE)
                    row->alive_until[record.uuid] = now + max_age.value_or(DEFAULT_MAX_AGE);
                return Heard::changed;
            }
            if (device.keyed_by_uuid()) {
                // Another address keeps nothing up: without a LOCATION it
                // says nothing either, with one it may be where the unit
                // went, which admission finds out.
                if (record.host != device.record.host)
                    return record.location.empty() ? Heard::known : Heard::moved;
                if (!record.location.empty() && record.location != device.record.location)
                    return Heard::moved;
            }
            // A host that makes up a new UUID for every NOTIFY gets no
            // more room than a big one publishing many devices.
            if (row->alive_until.size() < MAX_UUIDS_A_DEVICE ||
                row->alive_until.count(record.uuid) != 0) {
                row->alive_until[record.uuid] = now + max_age.value_or(DEFAULT_MAX_AGE);
                // Lets a later byebye that names only this UUID find the row, even when the row is
                // listed under another identity.
                if (!record.uuid.empty()) _uuid_owner[record.uuid] = identity;
            }
            if (device.gone_since) {
                ListedDevice back = device;
                back.gone_since.reset();
                _replace(*row, std::move(back), DeviceChange::back, events);
                const std::string place = answer_place(*row->device);
                // Undoes what _mark_gone() did to the group, so that the neighbours name this unit
                // again.
                if (!place.empty()) _at_location[place].insert(identity);
                _update_conflicts(place, events);
            }
        }
        observer = _observer;
        generation = _generation;
    }
    _tell(events, observer, generation);
    return heard;
}

// Drops UUIDs whose deadline has come, and marks a row gone when none is left. A deadline equal to
// now counts as passed.
void DeviceList::sweep(Clock::time_point now) {
    std::vector<Event> events;
    Observer* observer = nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(_mutex);
        std::vector<DeviceIdentity> silent;
        for (Row& row : _ssdp.rows) {
            if (row.device->gone_since || row.alive_until.empty()) continue;
            for (auto uuid = row.alive_until.begin(); uuid != row.alive_until.end();) {
                if (uuid->second > now) {
                    ++uuid;
                    continue;
                }
                // Another row may have announced the same UUID since; its owner entry must stay.
                if (const auto owner = _uuid_owner.find(uuid->first);
                    owner != _uuid_owner.end() && owner->second == row.device->identity())
                    _uuid_owner.erase(owner);
                uuid = row.alive_until.erase(uuid);
            }
            if (row.alive_until.empty()) silent.push_back(row.device->identity());
        }
        // Marking gone may give other rows new entries, never new places.
        for (const DeviceIdentity& identity : silent)
            if (Row* row = _find(identity)) _mark_gone(*row, events);
        observer = _observer;
        generation = _generation;
    }
    _tell(events, observer, generation);
}

// Tells whether a device heard of is worth a fetch. A unit with a UUID is admitted when it is not
// listed, is gone, or now has another host or LOCATION. A device known by address is admitted only
// if its host is not recorded, and units keyed by UUID record their hosts too.
bool DeviceList::admits(const DeviceIdentity& identity, const std::string& host,
                        const std::string& location) const {
    std::lock_guard lock(_mutex);
    if (identity.kind == DeviceIdentity::Kind::uuid) {
        const auto known = _ssdp.keys.find(identity);
        if (known == _ssdp.keys.end()) return true;
        const auto place = find_key(_ssdp.rows, known->second);
        return place == _ssdp.rows.end() || place->device->record.location != location ||
               place->device->record.host != host || place->device->gone_since.has_value();
    }
    return _ssdp.addresses.count(host) == 0;
}

// Empties the list and raises the generation in one locked step, so a search still running with
// the old number can no longer add or renew rows. The new number is returned for the next search.
std::uint64_t DeviceList::clear() {
    Observer* observer = nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(_mutex);
        _ssdp = {};
        _legacy = {};
        _uuid_owner.clear();
        _at_location.clear();
        _units_at.clear();
        _full = false;
        generation = ++_generation;
        observer = _observer;
    }
    if (observer != nullptr) observer->list_cleared(generation);
    return generation;
}

// Hands out the shared entry, which stays readable after the lock is released even if the row is
// later changed or cleared.
DeviceList::Entry DeviceList::find(const DeviceIdentity& identity) const {
    std::lock_guard lock(_mutex);
    const auto known = _ssdp.keys.find(identity);
    if (known == _ssdp.keys.end()) return nullptr;
    const auto place = find_key(_ssdp.rows, known->second);
    return place == _ssdp.rows.end() ? nullptr : place->device;
}

// Notes on a unit's row that another host announces it too. The hosts are kept sorted and without
// repeats, so a host already named, the row's own host, or one beyond the limit sends no event.
void DeviceList::also_announced(const DeviceIdentity& identity, const std::string& host) {
    std::vector<Event> events;
    Observer* observer = nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(_mutex);
        Row* row = _find(identity);
        if (row == nullptr || row->device->record.host == host) return;
        const std::vector<std::string>& others = row->device->also_announced_from;
        const auto place = std::lower_bound(others.begin(), others.end(), host);
        if ((place != others.end() && *place == host) || others.size() >= MAX_ALSO_ANNOUNCED)
            return;
        ListedDevice marked = *row->device;
        // The place was found in the listed entry's vector, so it is turned into an offset for the
        // copy: with "a" and "c" listed, "b" goes in at offset 1.
        marked.also_announced_from.insert(
            marked.also_announced_from.begin() + (place - others.begin()), host);
        _replace(*row, std::move(marked), DeviceChange::also_announced, events);
        observer = _observer;
        generation = _generation;
    }
    _tell(events, observer, generation);
}

bool DeviceList::full() const {
    std::lock_guard lock(_mutex);
    return _full;
}

// Also true for a host whose device was dropped as a duplicate, because its address was recorded
// before the row was refused.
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

// The SSDP rows come first, then the legacy ones, each section in its own key order.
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

// Other methods copy the pointer under the lock and use it after the release, so a call already
// under way can still reach the previous observer, which must live until such calls are done.
void DeviceList::set_observer(Observer* observer) {
    std::lock_guard lock(_mutex);
    _observer = observer;
}

}  // namespace sondrik
