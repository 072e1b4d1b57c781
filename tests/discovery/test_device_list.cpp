// The device list's rules (order, both duplicate rules, the addresses it
// keeps), what it tells its observer, and insertions from many threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "discovery/device_list.h"

namespace sondrik {
namespace {

DeviceIdentity by_uuid(const std::string& uuid) {
    return {DeviceIdentity::Kind::uuid, uuid};
}
DeviceIdentity at(const std::string& host) {
    return {DeviceIdentity::Kind::address, host};
}

ListedDevice ssdp(const std::string& name, const std::string& link, const std::string& address) {
    ListedDevice device;
    device.name = name;
    device.link = link;
    device.tag = RowTag::local;
    device.record.host = address;
    device.sender.ip = address;
    return device;
}

std::vector<std::string> names(const std::vector<DeviceList::Entry>& devices) {
    std::vector<std::string> out;
    for (const auto& device : devices) out.push_back(device->name);
    return out;
}

struct Step {
    DeviceSection section;
    std::string name, link, address;  // legacy: name is the address
};
Step S(std::string name, std::string link, std::string address) {
    return {DeviceSection::ssdp, std::move(name), std::move(link), std::move(address)};
}
Step L(std::string ip) {
    return {DeviceSection::legacy, ip, "", ip};
}

struct OrderCase {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> ssdp, legacy;  // names, in listing order
    std::vector<std::string> listed, not_listed;
};

TEST(DeviceList, OrderAndDuplicateRules) {
    const OrderCase cases[] = {
        {"each section sorted whatever the order of arrival",
         {S("B", "http://b/", "10.0.1.2"), L("10.0.0.7"), S("A", "http://a/", "10.0.1.1"),
          L("10.0.0.10")},
         {"A", "B"},
         {"10.0.0.10", "10.0.0.7"},  // legacy rows by address text
         {"10.0.1.1", "10.0.1.2"},
         {}},
        {"the same address twice: the second is dropped, whatever its name",
         {S("Dev", "http://x/", "10.0.0.1"), S("Other name", "http://y/", "10.0.0.1")},
         {"Dev"},
         {},
         {"10.0.0.1"},
         {}},
        {"the same name and link from another address: dropped, its address kept",
         {S("Dev", "http://x/", "10.0.0.1"), S("Dev", "http://x/", "10.0.0.2"),
          S("Third", "http://z/", "10.0.0.2")},
         {"Dev"},
         {},
         {"10.0.0.1", "10.0.0.2"},
         {"10.0.0.3"}},
        {"the same name with another link is another device",
         {S("Dev", "http://y/", "10.0.0.1"), S("Dev", "http://x/", "10.0.0.2")},
         {"Dev", "Dev"},
         {},
         {},
         {}},
        {"keys compare as bytes: capitals first, 10 before 2",
         {S("Dev", "http://1/", "10.0.0.1"), S("Dev1", "http://2/", "10.0.0.2"),
          S("dev", "http://3/", "10.0.0.3"), S("Dev10", "http://4/", "10.0.0.4"),
          S("Dev2", "http://4/", "10.0.0.5")},
         {"Dev10", "Dev1", "Dev2", "Dev", "dev"},
         {},
         {},
         {}},
        {"the name runs into the link: Dev1 above Dev",
         {S("Dev", "http://a/", "10.0.0.1"), S("Dev1", "http://b/", "10.0.0.2")},
         {"Dev1", "Dev"},
         {},
         {},
         {}},
        {"UTF-8 sorts by code point, after ASCII",
         {S("\xC3\x84rger", "http://a/", "10.0.0.1"), S("zebra", "http://b/", "10.0.0.2"),
          S("\xE2\x82\xAC", "http://c/", "10.0.0.3")},
         {"zebra", "\xC3\x84rger", "\xE2\x82\xAC"},
         {},
         {},
         {}},
        {"a device answering both protocols is listed in both sections",
         {S("Dev", "http://10.0.0.1/", "10.0.0.1"), L("10.0.0.1"), L("10.0.0.1")},
         {"Dev"},
         {"10.0.0.1"},
         {"10.0.0.1"},
         {}},
        {"a legacy device lists no address for the SSDP section",
         {L("10.0.0.5")},
         {},
         {"10.0.0.5"},
         {},
         {"10.0.0.5", "http://10.0.0.5"}},
        {"answers without LOCATION share the empty address: the first is listed",
         {S("NoLoc", "", ""), S("Other", "", "")},
         {"NoLoc"},
         {},
         {""},
         {}},
    };
    for (const OrderCase& c : cases) {
        DeviceList list;
        for (const Step& step : c.steps)
            list.insert(step.section == DeviceSection::ssdp
                            ? ssdp(step.name, step.link, step.address)
                            : ListedDevice::legacy(step.address));
        EXPECT_EQ(names(list.section(DeviceSection::ssdp)), c.ssdp) << c.what;
        EXPECT_EQ(names(list.section(DeviceSection::legacy)), c.legacy) << c.what;
        for (const std::string& address : c.listed)
            EXPECT_TRUE(list.lists_address(address)) << c.what << ": " << address;
        for (const std::string& address : c.not_listed)
            EXPECT_FALSE(list.lists_address(address)) << c.what << ": " << address;
        // The listing is the SSDP section, then the legacy one.
        std::vector<std::string> all = c.ssdp;
        all.insert(all.end(), c.legacy.begin(), c.legacy.end());
        EXPECT_EQ(names(list.devices()), all) << c.what;
    }
}

TEST(DeviceList, WhatARowOffersFollowsFromTheAdmittedDevice) {
    struct Case {
        std::optional<std::string> uuid;
        SettingsState state;
        std::optional<std::string> settings_uuid;
    } cases[] = {
        {std::nullopt, SettingsState::none, std::nullopt},
        {"", SettingsState::disabled, ""},
        {"U-1", SettingsState::enabled, "U-1"},
    };
    for (const Case& c : cases) {
        ListedDevice device = ssdp("Dev", "http://x/", "10.0.0.1");
        device.record.uuid = "U-1";  // also when the firmware is too old
        device.settings = settings_state(c.uuid);
        EXPECT_EQ(device.settings, c.state);
        EXPECT_EQ(device.settings_uuid(), c.settings_uuid);
    }

    // The information dialog lists the description, or the record without one.
    ListedDevice device = ssdp("Dev", "http://x/", "10.0.0.1");
    device.record.server = "XQ7-AX";
    EXPECT_EQ(device.properties(), record_properties(device.record));
    Properties description;
    description.set("friendlyName", "Dev");
    device.description = description;
    EXPECT_EQ(device.properties(), description);

    const ListedDevice legacy = ListedDevice::legacy("10.0.0.9");
    EXPECT_EQ(legacy.link, "http://10.0.0.9");
    EXPECT_EQ(legacy.tag, RowTag::old_local);
    EXPECT_EQ(legacy.address(), "http://10.0.0.9");
}

// Records what the list tells it, and reads the list back while being told:
// a list that called out with its lock held would deadlock here.
class Recorder : public DeviceList::Observer {
  public:
    explicit Recorder(DeviceList& list) : _list(list) {}
    void device_listed(const DeviceList::Entry& device, std::uint64_t generation) override {
        if (device->section == DeviceSection::ssdp) {
            EXPECT_TRUE(_list.lists_address(device->address()));
        }
        events.push_back("listed " + device->name + " " + std::to_string(generation) + " of " +
                         std::to_string(_list.devices().size()));
    }
    void list_cleared(std::uint64_t generation) override {
        events.push_back("cleared " + std::to_string(generation) + " of " +
                         std::to_string(_list.devices().size()));
    }
    std::vector<std::string> events;

  private:
    DeviceList& _list;
};

TEST(DeviceList, ClearingForgetsEverythingAndTheObserverHearsEachChange) {
    DeviceList list;
    Recorder recorder(list);
    list.set_observer(&recorder);
    EXPECT_TRUE(list.insert(ssdp("A", "http://a/", "10.0.0.1")));
    EXPECT_FALSE(list.insert(ssdp("A", "http://a/", "10.0.0.2")));  // dropped: not told
    EXPECT_TRUE(list.insert(ListedDevice::legacy("10.0.0.7")));
    list.clear();
    EXPECT_TRUE(list.devices().empty());
    EXPECT_FALSE(list.lists_address("10.0.0.1"));
    EXPECT_FALSE(list.lists_address("10.0.0.2"));
    EXPECT_EQ(list.generation(), 1u);
    // Addresses dropped before the clearing may be listed again.
    EXPECT_TRUE(list.insert(ssdp("A", "http://a/", "10.0.0.2")));
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"listed A 0 of 1", "listed 10.0.0.7 0 of 2",
                                        "cleared 1 of 0", "listed A 1 of 1"}));
    list.set_observer(nullptr);
    list.insert(ssdp("B", "http://b/", "10.0.0.3"));
    EXPECT_EQ(recorder.events.size(), 4u);

    // A search's devices carry the generation it cleared the list for: once
    // the list is cleared again, they are refused.
    const std::uint64_t search = list.clear();
    EXPECT_TRUE(list.insert(ssdp("C", "http://c/", "10.0.0.4"), search));
    const std::uint64_t next = list.clear();
    EXPECT_EQ(next, search + 1);
    EXPECT_FALSE(list.insert(ssdp("D", "http://d/", "10.0.0.5"), search));
    EXPECT_FALSE(list.insert(ListedDevice::legacy("10.0.0.6"), search));
    EXPECT_FALSE(list.lists_address("10.0.0.5"));
    EXPECT_TRUE(list.insert(ssdp("D", "http://d/", "10.0.0.5"), next));
}

// Counts what it is told, from any thread.
class Counter : public DeviceList::Observer {
  public:
    void device_listed(const DeviceList::Entry&, std::uint64_t) override { ++listed; }
    void list_cleared(std::uint64_t) override {}
    std::atomic<int> listed{0};
};

TEST(DeviceList, InsertionsFromManyThreadsKeepTheRules) {
    DeviceList list;
    Counter counter;
    list.set_observer(&counter);
    constexpr int THREADS = 8;
    constexpr int DEVICES = 500;
    std::atomic<int> accepted{0};
    std::atomic<bool> done{false};
    // All start at once, a reader among them.
    std::latch start(THREADS + 1);
    // Every thread offers the same devices in its own order, as a search
    // answer and its NOTIFYs race each other; every fifth device also shows
    // the name and link of the one before it.
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < DEVICES; ++i) {
                const int n = (i * 7 + t * 13) % DEVICES;
                const int shown = n % 5 == 4 ? n - 1 : n;
                const std::string address =
                    "10.0." + std::to_string(n / 100) + "." + std::to_string(n % 100);
                if (list.insert(ssdp("Device " + std::to_string(shown),
                                     "http://d" + std::to_string(shown) + "/", address)))
                    ++accepted;
                if (n % 10 == 0 && list.insert(ListedDevice::legacy(address))) ++accepted;
            }
        });
    std::thread reader([&] {
        start.arrive_and_wait();
        for (int n = 0; !done; ++n) {
            const auto devices = list.devices();
            for (std::size_t i = 1; i < devices.size(); ++i) {
                if (devices[i - 1]->section == devices[i]->section) {
                    ASSERT_LT(devices[i - 1]->sort_key(), devices[i]->sort_key());
                }
            }
            for (int i = 0; i < 20; ++i)
                (void)list.lists_address("10.0.0." + std::to_string((n + i) % 100));
        }
    });
    for (std::thread& thread : threads) thread.join();
    done = true;
    reader.join();

    const auto ssdp_devices = list.section(DeviceSection::ssdp);
    const auto legacy_devices = list.section(DeviceSection::legacy);
    EXPECT_EQ(ssdp_devices.size(), static_cast<std::size_t>(DEVICES - DEVICES / 5));
    EXPECT_EQ(legacy_devices.size(), static_cast<std::size_t>(DEVICES / 10));
    EXPECT_EQ(accepted.load(), static_cast<int>(ssdp_devices.size() + legacy_devices.size()));
    EXPECT_EQ(counter.listed.load(), accepted.load());
    EXPECT_TRUE(
        std::is_sorted(ssdp_devices.begin(), ssdp_devices.end(),
                       [](const auto& a, const auto& b) { return a->sort_key() < b->sort_key(); }));
    for (int n = 0; n < DEVICES; ++n)
        EXPECT_TRUE(
            list.lists_address("10.0." + std::to_string(n / 100) + "." + std::to_string(n % 100)));
}

// The maker's units, known by their UUID, and the devices of other makers,
// as the live list keeps them: shared addresses, moves, byebyes and silence.

constexpr std::string_view UUID_A = "5f3c1a2e-7b40-4d1c-9e21-0050c2a1b001";
constexpr std::string_view UUID_B = "5f3c1a2e-7b40-4d1c-9e21-0050c2a1b002";

std::string location_of(const std::string& host) {
    return "http://" + host + ":80/description.xml";
}

// One of the maker's units that can take the settings change.
ListedDevice unit(const std::string& name, std::string_view uuid, const std::string& host,
                  std::optional<std::chrono::seconds> max_age = std::nullopt) {
    ListedDevice device = ssdp(name, "http://" + host + "/", host);
    device.record.server = "XQ7-AX";
    device.record.version = "4.7.9";
    device.record.location = location_of(host);
    device.record.uuid = std::string(uuid);
    device.record.max_age = max_age;
    device.settings = SettingsState::enabled;
    return device;
}

// Another maker's device: one row for its address, whatever it publishes.
ListedDevice foreign(const std::string& name, std::string_view uuid, const std::string& host,
                     std::optional<std::chrono::seconds> max_age = std::nullopt) {
    ListedDevice device = unit(name, uuid, host, max_age);
    device.record.server = "MiniDLNA";
    device.settings = SettingsState::none;
    return device;
}

// What a NOTIFY says, as the live list hands it on: its host is where it
// came from, `from` when that is another than its LOCATION's.
SSDPRecord alive(std::string_view uuid, const std::string& host, const std::string& server,
                 const std::string& from = "") {
    SSDPRecord record;
    record.server = server;
    record.location = location_of(host);
    record.host = from.empty() ? host : from;
    record.uuid = std::string(uuid);
    return record;
}
// A byebye's USN and nothing else, from `from`.
SSDPRecord byebye(std::string_view uuid, const std::string& from) {
    SSDPRecord record;
    record.uuid = std::string(uuid);
    record.host = from;
    return record;
}

std::string joined(const std::vector<std::string>& uuids) {
    std::string out;
    for (const std::string& uuid : uuids) out += (out.empty() ? "" : ",") + uuid;
    return out;
}

// One line per change: "listed NAME", "moved NAME to HOST", "gone NAME",
// "back NAME", "conflict NAME with UUID,..." (nothing after "with" when the
// conflict has ended), "cleared".
class ChangeLog : public DeviceList::Observer {
  public:
    void device_listed(const DeviceList::Entry& device, std::uint64_t) override {
        lines.push_back("listed " + device->name);
    }
    void list_cleared(std::uint64_t) override { lines.push_back("cleared"); }
    void device_changed(const DeviceList::Entry& before, const DeviceList::Entry& after,
                        DeviceChange change, std::uint64_t) override {
        EXPECT_EQ(before->identity(), after->identity());
        std::string line = std::string(change_name(change)) + " " + after->name;
        if (change == DeviceChange::moved) line += " to " + after->record.host;
        if (change == DeviceChange::conflict) line += " with " + joined(after->shares_address_with);
        if (change == DeviceChange::also_announced)
            line += " from " + joined(after->also_announced_from);
        lines.push_back(line);
    }
    void list_full(std::uint64_t) override { lines.push_back("full"); }
    std::vector<std::string> take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;
};

class LiveDeviceList : public ::testing::Test {
  protected:
    void SetUp() override { list.set_observer(&log); }
    void TearDown() override { list.set_observer(nullptr); }

    // The listed devices as "NAME@HOST", with " gone" or " shares UUID,...".
    std::vector<std::string> listing() const {
        std::vector<std::string> out;
        for (const auto& device : list.section(DeviceSection::ssdp)) {
            std::string line = device->name + "@" + device->record.host;
            if (device->gone_since) line += " gone";
            if (!device->shares_address_with.empty())
                line += " shares " + joined(device->shares_address_with);
            out.push_back(line);
        }
        return out;
    }
    Heard hear(const SSDPRecord& record, NotifySubtype subtype,
               std::optional<std::chrono::seconds> max_age = std::nullopt) {
        const bool maker = record.server == "XQ7-AX";
        return list.heard(record_identity(record, maker), record, subtype, max_age, now);
    }

    DeviceList list;
    ChangeLog log;
    const DeviceList::Clock::time_point now = DeviceList::Clock::now();
    const std::string A = std::string(UUID_A);
    const std::string B = std::string(UUID_B);
};

// A device that restarted on a new port, or says by BOOTID.UPNP.ORG or
// CONFIGID.UPNP.ORG that it changed, is heard as changed; its renewed row
// takes the new name, link and LOCATION in place and is told as changed.
TEST_F(LiveDeviceList, ADeviceThatSaysItChangedIsRenewedInPlace) {
    ListedDevice server = foreign("Old name", A, "10.0.0.5");
    server.record.boot_id = "1";
    server.record.config_id = "7";
    ASSERT_TRUE(list.insert(server));
    list.insert(unit("Camera", B, "10.0.0.6"));
    log.take();
    const auto heard_with = [&](const std::string& location, const std::string& boot,
                                const std::string& config, const std::string& uuid = "",
                                const std::string& from = "10.0.0.5") {
        SSDPRecord record = alive(uuid.empty() ? A : uuid, "10.0.0.5", "MiniDLNA", from);
        if (!location.empty()) record.location = location;
        record.boot_id = boot;
        record.config_id = config;
        return hear(record, NotifySubtype::alive);
    };
    const std::string same = location_of("10.0.0.5");
    const std::string moved_port = "http://10.0.0.5:8201/rootDesc.xml";
    const struct {
        const char* what;
        std::string location, boot, config, uuid, from;
        Heard heard;
    } cases[] = {
        {"as listed", same, "1", "7", "", "10.0.0.5", Heard::known},
        {"without the headers", same, "", "", "", "10.0.0.5", Heard::known},
        {"without a LOCATION", "-", "1", "7", "", "10.0.0.5", Heard::known},
        {"a new port", moved_port, "1", "7", "", "10.0.0.5", Heard::changed},
        {"a new BOOTID", same, "2", "7", "", "10.0.0.5", Heard::changed},
        {"a new CONFIGID", same, "1", "8", "", "10.0.0.5", Heard::changed},
        // Another root device of the host, or another host: not this row's.
        {"another root device", moved_port, "9", "9", "F-2", "10.0.0.5", Heard::known},
        {"another host", moved_port, "2", "8", "", "10.0.0.9", Heard::unknown},
    };
    for (const auto& c : cases) {
        SSDPRecord record = alive(c.uuid.empty() ? A : c.uuid, "10.0.0.5", "MiniDLNA", c.from);
        record.location = c.location == "-" ? "" : c.location;
        record.boot_id = c.boot;
        record.config_id = c.config;
        EXPECT_EQ(hear(record, NotifySubtype::alive), c.heard) << c.what;
    }
    EXPECT_EQ(log.take(), std::vector<std::string>{});

    ListedDevice restarted = foreign("New name", A, "10.0.0.5");
    restarted.record.location = moved_port;
    restarted.link = "http://10.0.0.5:8201/";
    restarted.record.boot_id = "2";
    restarted.record.config_id = "7";
    EXPECT_TRUE(list.renew(restarted));
    EXPECT_EQ(log.take(), std::vector<std::string>{"changed New name"});
    EXPECT_EQ(listing(), (std::vector<std::string>{"Camera@10.0.0.6", "New name@10.0.0.5"}));
    EXPECT_EQ(list.find(at("10.0.0.5"))->link, "http://10.0.0.5:8201/");
    // Renewed, it is heard as it is now.
    EXPECT_EQ(heard_with(moved_port, "2", "7"), Heard::known);
    EXPECT_EQ(heard_with(moved_port, "3", "7"), Heard::changed);

    // A gone row that changed is not told back with its old data: it is
    // renewed as changed, present again.
    ASSERT_EQ(hear(byebye(A, "10.0.0.5"), NotifySubtype::byebye), Heard::left);
    log.take();
    EXPECT_EQ(heard_with(moved_port, "3", "7"), Heard::changed);
    EXPECT_EQ(log.take(), std::vector<std::string>{});
    restarted.name = "Newer name";
    restarted.record.boot_id = "3";
    EXPECT_TRUE(list.renew(restarted));
    EXPECT_EQ(log.take(), std::vector<std::string>{"changed Newer name"});
    EXPECT_EQ(listing(), (std::vector<std::string>{"Camera@10.0.0.6", "Newer name@10.0.0.5"}));

    // Only the row's own sender renews it, and never into another row's
    // name and link.
    ListedDevice elsewhere = restarted;
    elsewhere.record.host = "10.0.0.9";
    EXPECT_FALSE(list.renew(elsewhere));
    ASSERT_TRUE(list.insert(foreign("Printer", "F-3", "10.0.0.8")));
    ListedDevice twin = restarted;
    twin.name = "Printer";
    twin.link = "http://10.0.0.8/";
    EXPECT_FALSE(list.renew(twin));
    EXPECT_FALSE(list.renew(restarted, list.generation() + 1));
    EXPECT_EQ(listing(), (std::vector<std::string>{"Camera@10.0.0.6", "Newer name@10.0.0.5",
                                                   "Printer@10.0.0.8"}));
    log.take();

    // A maker's unit that says it restarted is renewed by its UUID; one
    // heard from another address keeps the rules of a move.
    SSDPRecord rebooted = alive(B, "10.0.0.6", "XQ7-AX");
    rebooted.boot_id = "5";
    EXPECT_EQ(hear(rebooted, NotifySubtype::alive), Heard::known);  // first given
    rebooted.boot_id = "6";
    EXPECT_EQ(hear(rebooted, NotifySubtype::alive), Heard::changed);
    EXPECT_EQ(hear(alive(B, "10.0.0.7", "XQ7-AX"), NotifySubtype::alive), Heard::moved);
    ListedDevice camera = unit("Camera 2", B, "10.0.0.6");
    camera.record.boot_id = "6";
    EXPECT_TRUE(list.renew(camera));
    EXPECT_EQ(log.take(), std::vector<std::string>{"changed Camera 2"});
    EXPECT_EQ(hear(rebooted, NotifySubtype::alive), Heard::known);
}

TEST_F(LiveDeviceList, TwinsAtOneAddressAreTwoRowsThatNameEachOther) {
    // Out of the box, units share one address and one LOCATION.
    EXPECT_TRUE(list.insert(unit("XQ7-AX", UUID_A, "198.18.0.64")));
    EXPECT_TRUE(list.insert(unit("XQ7-AX", UUID_B, "198.18.0.64")));
    EXPECT_EQ(listing(), (std::vector<std::string>{"XQ7-AX@198.18.0.64 shares " + B,
                                                   "XQ7-AX@198.18.0.64 shares " + A}));
    EXPECT_EQ(list.section(DeviceSection::ssdp)[0]->record.uuid, A);  // ordered by UUID
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"listed XQ7-AX", "listed XQ7-AX",
                                        "conflict XQ7-AX with " + B, "conflict XQ7-AX with " + A}));
    // The same unit again where it is: nothing new.
    EXPECT_FALSE(list.insert(unit("Camera 1", UUID_A, "198.18.0.64")));
    EXPECT_TRUE(log.take().empty());

    // Another maker's device at that address is one already listed there.
    EXPECT_FALSE(list.insert(foreign("NAS", "F-1", "198.18.0.64")));
    EXPECT_EQ(list.section(DeviceSection::ssdp).size(), 2u);
    EXPECT_TRUE(list.lists_address("198.18.0.64"));
    const std::string at_64 = location_of("198.18.0.64");
    EXPECT_FALSE(list.admits(at("198.18.0.64"), "198.18.0.64", at_64));
    EXPECT_FALSE(list.admits(by_uuid(A), "198.18.0.64", at_64));
    // It would move: to another address, or to another port of its own.
    EXPECT_TRUE(list.admits(by_uuid(A), "198.18.0.65", location_of("198.18.0.65")));
    EXPECT_TRUE(list.admits(by_uuid(A), "198.18.0.64", "http://198.18.0.64:8080/d.xml"));
    EXPECT_TRUE(list.admits(by_uuid("C"), "198.18.0.64", at_64));  // a third twin

    // Several root devices of one host are not a conflict: one row, no mark.
    EXPECT_TRUE(list.insert(foreign("NAS", "F-1", "198.18.0.70")));
    EXPECT_FALSE(list.insert(foreign("NAS media", "F-2", "198.18.0.70")));
    EXPECT_EQ(listing().front(), "NAS@198.18.0.70");
    EXPECT_EQ(listing().size(), 3u);
}

TEST_F(LiveDeviceList, AUnitHeardFromAnotherLocationMovesItsRowAndLeavesItsTwinAlone) {
    list.insert(unit("Camera 1", UUID_A, "198.18.0.64"));
    list.insert(unit("Camera 2", UUID_B, "198.18.0.64"));
    log.take();
    // After its settings change, B announces itself from its new address.
    EXPECT_EQ(hear(alive(UUID_B, "198.18.0.65", "XQ7-AX"), NotifySubtype::alive), Heard::moved);
    EXPECT_TRUE(log.take().empty());  // the move is admission's to make
    EXPECT_TRUE(list.insert(unit("Camera 2", UUID_B, "198.18.0.65")));
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"Camera 1@198.18.0.64", "Camera 2@198.18.0.65"}));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"moved Camera 2 to 198.18.0.65",
                                                    "conflict Camera 1 with "}));
    EXPECT_TRUE(list.insert(foreign("NAS", "F-1", "198.18.0.66")));
    log.take();

    // Moved back onto A's address, the two share it again; a move that also
    // changes the name re-sorts the row.
    EXPECT_TRUE(list.insert(unit("A camera", UUID_B, "198.18.0.64")));
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"A camera@198.18.0.64 shares " + A,
                                        "Camera 1@198.18.0.64 shares " + B, "NAS@198.18.0.66"}));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"moved A camera to 198.18.0.64",
                                                    "conflict Camera 1 with " + B,
                                                    "conflict A camera with " + A}));
}

TEST_F(LiveDeviceList, AByebyeByUuidAloneMarksItsRowGoneUntilTheDeviceIsHeardAgain) {
    list.insert(unit("Camera 1", UUID_A, "198.18.0.64"));
    list.insert(unit("Camera 2", UUID_B, "198.18.0.64"));
    log.take();
    const auto before = std::chrono::system_clock::now();
    EXPECT_EQ(hear(byebye(UUID_A, "198.18.0.64"), NotifySubtype::byebye), Heard::left);
    // The gone row stays in its place; its twin is alone at the address now.
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"Camera 1@198.18.0.64 gone", "Camera 2@198.18.0.64"}));
    const auto gone = list.section(DeviceSection::ssdp)[0];
    ASSERT_TRUE(gone->gone_since);
    EXPECT_GE(*gone->gone_since, before);
    EXPECT_LE(*gone->gone_since, std::chrono::system_clock::now());
    EXPECT_EQ(log.take(), (std::vector<std::string>{"gone Camera 1", "conflict Camera 2 with "}));
    // A second byebye changes nothing; a gone unit would be admitted again.
    EXPECT_EQ(hear(byebye(UUID_A, "198.18.0.64"), NotifySubtype::byebye), Heard::left);
    EXPECT_TRUE(log.take().empty());
    EXPECT_TRUE(list.admits(by_uuid(A), "198.18.0.64", location_of("198.18.0.64")));

    // Its next alive brings it back, and the conflict with it.
    EXPECT_EQ(hear(alive(UUID_A, "198.18.0.64", "XQ7-AX"), NotifySubtype::alive), Heard::known);
    EXPECT_EQ(listing(), (std::vector<std::string>{"Camera 1@198.18.0.64 shares " + B,
                                                   "Camera 2@198.18.0.64 shares " + A}));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"back Camera 1", "conflict Camera 1 with " + B,
                                                    "conflict Camera 2 with " + A}));
    EXPECT_FALSE(list.section(DeviceSection::ssdp)[0]->gone_since);

    // A byebye of a device never listed is handled, and tells nobody.
    EXPECT_EQ(hear(byebye("not-listed", "198.18.0.90"), NotifySubtype::byebye), Heard::left);
    EXPECT_EQ(hear(alive("not-listed", "198.18.0.90", "XQ7-AX"), NotifySubtype::alive),
              Heard::unknown);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(LiveDeviceList, ADeviceGoesOnlyWhenEveryUuidItPublishesHasLeftOrExpired) {
    using namespace std::chrono_literals;
    // A foreign host with two root devices, 30 s and 60 s of max-age: one
    // row; how each of its UUIDs ends.
    enum End { bye, silent };
    struct Case {
        const char* what;
        End first, second;
    } cases[] = {
        {"both say byebye", bye, bye},
        {"one says byebye, the other falls silent", bye, silent},
        {"one falls silent, the other says byebye", silent, bye},
        {"both fall silent", silent, silent},
    };
    for (const Case& c : cases) {
        list.clear();
        log.take();
        ASSERT_TRUE(list.insert(foreign("NAS", "F-1", "198.18.0.70", 30s)));
        EXPECT_EQ(hear(alive("F-2", "198.18.0.70", "MiniDLNA"), NotifySubtype::alive, 60s),
                  Heard::known)
            << c.what;
        // Silence is swept past the first UUID's max-age, then past both.
        if (c.first == bye) {
            hear(byebye("F-1", "198.18.0.70"), NotifySubtype::byebye);
        } else {
            list.sweep(now + 31s);
        }
        EXPECT_EQ(listing(), std::vector<std::string>{"NAS@198.18.0.70"}) << c.what;
        if (c.second == bye) {
            hear(byebye("F-2", "198.18.0.70"), NotifySubtype::byebye);
        } else {
            list.sweep(now + 61s);
        }
        EXPECT_EQ(listing(), std::vector<std::string>{"NAS@198.18.0.70 gone"}) << c.what;
        EXPECT_EQ(log.take(), (std::vector<std::string>{"listed NAS", "gone NAS"})) << c.what;
    }
}

TEST_F(LiveDeviceList, SilencePastTheMaxAgeMarksGoneAndNotBefore) {
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        std::optional<std::chrono::seconds> listed_with;  // the admitted record's
        std::optional<std::chrono::seconds> heard_with;   // a later alive's, at `now`
        std::chrono::seconds present_at, gone_at;
    } cases[] = {
        {"the record's max-age", 30s, std::nullopt, 29s, 31s},
        {"without one, the default", std::nullopt, std::nullopt, DeviceList::DEFAULT_MAX_AGE - 1s,
         DeviceList::DEFAULT_MAX_AGE + 1s},
        {"a later alive's shorter max-age counts from when it was heard", 1800s, 5s, 4s, 6s},
        {"a later alive's longer max-age too", 5s, 600s, 599s, 601s},
    };
    for (const Case& c : cases) {
        list.clear();
        log.take();
        list.insert(unit("Camera 1", UUID_A, "198.18.0.64", c.listed_with));
        list.insert(unit("Camera 2", UUID_B, "198.18.0.64", 3600s));
        if (c.heard_with)
            hear(alive(UUID_A, "198.18.0.64", "XQ7-AX"), NotifySubtype::alive, c.heard_with);
        list.sweep(now + c.present_at);
        EXPECT_EQ(listing(), (std::vector<std::string>{"Camera 1@198.18.0.64 shares " + B,
                                                       "Camera 2@198.18.0.64 shares " + A}))
            << c.what;
        list.sweep(now + c.gone_at);
        EXPECT_EQ(listing(),
                  (std::vector<std::string>{"Camera 1@198.18.0.64 gone", "Camera 2@198.18.0.64"}))
            << c.what;
        log.take();
        list.sweep(now + c.gone_at + 1s);
        EXPECT_TRUE(log.take().empty()) << c.what << ": gone once";
    }
}

TEST_F(LiveDeviceList, ClearingForgetsUnitsMovesAndUuids) {
    list.insert(unit("Camera 1", UUID_A, "198.18.0.64"));
    list.insert(unit("Camera 2", UUID_B, "198.18.0.64"));
    list.insert(foreign("NAS", "F-1", "198.18.0.70"));
    hear(byebye(UUID_B, "198.18.0.64"), NotifySubtype::byebye);
    list.clear();
    EXPECT_EQ(log.lines.back(), "cleared");
    log.take();
    EXPECT_TRUE(list.devices().empty());
    EXPECT_FALSE(list.lists_address("198.18.0.64"));
    EXPECT_TRUE(list.admits(by_uuid(A), "198.18.0.64", location_of("198.18.0.64")));
    EXPECT_TRUE(list.admits(at("198.18.0.70"), "198.18.0.70", location_of("198.18.0.70")));
    // Nothing of before is known: its announcements list anew, its byebyes
    // and silence change nothing.
    EXPECT_EQ(hear(alive(UUID_A, "198.18.0.64", "XQ7-AX"), NotifySubtype::alive), Heard::unknown);
    EXPECT_EQ(hear(alive("F-1", "198.18.0.70", "MiniDLNA"), NotifySubtype::alive), Heard::unknown);
    EXPECT_EQ(hear(byebye("F-1", "198.18.0.70"), NotifySubtype::byebye), Heard::left);
    list.sweep(now + std::chrono::hours(24));
    EXPECT_TRUE(log.take().empty());
    // A unit listed afterwards at the old address is alone there.
    EXPECT_TRUE(list.insert(unit("Camera 2", UUID_B, "198.18.0.64")));
    EXPECT_EQ(listing(), std::vector<std::string>{"Camera 2@198.18.0.64"});
}

TEST_F(LiveDeviceList, OnlyTheRowsOwnAddressKeepsItUpOrTakesItAway) {
    // A listed unit and a foreign device, and what a third host sends in
    // their names.
    struct Case {
        const char* what;
        SSDPRecord record;
        NotifySubtype subtype;
        Heard heard;
    } cases[] = {
        {"a unit's byebye from elsewhere", byebye(UUID_A, "198.18.0.99"), NotifySubtype::byebye,
         Heard::left},
        {"a foreign device's byebye from elsewhere", byebye("F-1", "198.18.0.99"),
         NotifySubtype::byebye, Heard::left},
        {"a unit's alive from elsewhere, pointing there", alive(UUID_A, "198.18.0.99", "XQ7-AX"),
         NotifySubtype::alive, Heard::moved},
        {"a unit's alive from elsewhere, pointing at the unit",
         alive(UUID_A, "198.18.0.64", "XQ7-AX", "198.18.0.99"), NotifySubtype::alive, Heard::moved},
        {"a foreign device's alive from elsewhere",
         alive("F-1", "198.18.0.70", "MiniDLNA", "198.18.0.99"), NotifySubtype::alive,
         Heard::unknown},
    };
    using namespace std::chrono_literals;
    for (const Case& c : cases) {
        list.clear();
        list.insert(unit("Camera 1", UUID_A, "198.18.0.64", 30s));
        list.insert(foreign("NAS", "F-1", "198.18.0.70", 30s));
        log.take();
        EXPECT_EQ(hear(c.record, c.subtype, 3600s), c.heard) << c.what;
        // Nothing gone, and nothing kept up past its own max-age.
        EXPECT_EQ(listing(), (std::vector<std::string>{"Camera 1@198.18.0.64", "NAS@198.18.0.70"}))
            << c.what;
        list.sweep(now + 31s);
        EXPECT_EQ(listing(),
                  (std::vector<std::string>{"Camera 1@198.18.0.64 gone", "NAS@198.18.0.70 gone"}))
            << c.what;
        // Nor does it bring a gone row back.
        EXPECT_EQ(hear(c.record, c.subtype, 3600s), c.heard) << c.what;
        EXPECT_EQ(log.take(), (std::vector<std::string>{"gone Camera 1", "gone NAS"})) << c.what;
    }
    // The rows' own addresses still do both.
    EXPECT_EQ(hear(alive(UUID_A, "198.18.0.64", "XQ7-AX"), NotifySubtype::alive), Heard::known);
    EXPECT_EQ(hear(byebye("F-1", "198.18.0.70"), NotifySubtype::byebye), Heard::left);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"back Camera 1"}));
    // A host that lists itself under the unit's UUID keeps the unit's own
    // byebye from nothing, and is not taken away by it.
    list.clear();
    list.insert(unit("Camera 1", UUID_A, "198.18.0.64"));
    list.insert(foreign("Fake", UUID_A, "198.18.0.99"));
    EXPECT_EQ(hear(byebye(UUID_A, "198.18.0.64"), NotifySubtype::byebye), Heard::left);
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"Camera 1@198.18.0.64 gone", "Fake@198.18.0.99"}));
}

// A host whose LOCATION names another's shares no address with it: the
// row is only its sender's.
TEST_F(LiveDeviceList, ALocationNamingAnotherHostMakesNoConflict) {
    list.insert(unit("Camera 1", UUID_A, "198.18.0.64"));
    ListedDevice claim = unit("XQ7-AX", UUID_B, "198.18.0.99");
    claim.record.location = location_of("198.18.0.64");
    claim.pointed_to = "198.18.0.64";
    list.insert(claim);
    EXPECT_EQ(listing(), (std::vector<std::string>{"Camera 1@198.18.0.64", "XQ7-AX@198.18.0.99"}));
}

TEST_F(LiveDeviceList, AUnitAnnouncedFromElsewhereStaysAndNamesWhoElse) {
    list.insert(unit("Camera 1", UUID_A, "198.18.0.64"));
    log.take();
    const DeviceIdentity a = by_uuid(A);
    list.also_announced(a, "198.18.0.99");
    list.also_announced(a, "198.18.0.98");
    list.also_announced(a, "198.18.0.99");  // named once
    list.also_announced(a, "198.18.0.64");  // its own address is no other
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"also_announced Camera 1 from 198.18.0.99",
                                        "also_announced Camera 1 from 198.18.0.98,198.18.0.99"}));
    EXPECT_EQ(listing(), std::vector<std::string>{"Camera 1@198.18.0.64"});
    // Admitted from elsewhere once its address no longer answers, it moves,
    // and the names go with the row that was.
    EXPECT_TRUE(list.admits(a, "198.18.0.99", location_of("198.18.0.64")));
    EXPECT_TRUE(list.insert(unit("Camera 1", UUID_A, "198.18.0.99")));
    EXPECT_EQ(listing(), std::vector<std::string>{"Camera 1@198.18.0.99"});
    EXPECT_TRUE(list.find(a)->also_announced_from.empty());
    EXPECT_EQ(list.find(by_uuid("none")), nullptr);
}

// Units at one address name each other on every row: one address holds no
// more of them than a box of units at their factory address would be.
TEST_F(LiveDeviceList, OneAddressHoldsABoundedNumberOfUnits) {
    auto made_up = [](std::size_t i) {
        return unit("XQ7-AX", "made-up-" + std::to_string(1000 + i), "198.18.0.64");
    };
    std::size_t listed = 0;
    for (std::size_t i = 0; i < DeviceList::MAX_UNITS_AT_AN_ADDRESS + 50; ++i)
        listed += list.insert(made_up(i)) ? 1 : 0;
    EXPECT_EQ(listed, DeviceList::MAX_UNITS_AT_AN_ADDRESS);
    EXPECT_EQ(list.find(by_uuid("made-up-1000"))->shares_address_with.size(),
              DeviceList::MAX_UNITS_AT_AN_ADDRESS - 1);
    // Another address takes units as before; one that moves away makes room.
    EXPECT_TRUE(list.insert(unit("Camera 1", UUID_A, "198.18.0.65")));
    EXPECT_FALSE(list.insert(made_up(500)));
    EXPECT_TRUE(list.insert(unit("XQ7-AX", "made-up-1000", "198.18.0.66")));
    EXPECT_TRUE(list.insert(made_up(500)));
    EXPECT_FALSE(list.insert(made_up(501)));
}

TEST_F(LiveDeviceList, TheListHoldsAtMostItsBoundAndSaysSoOnce) {
    for (std::size_t i = 0; i < DeviceList::MAX_DEVICES - 1; ++i)
        ASSERT_TRUE(
            list.insert(ssdp("Dev" + std::to_string(i), "l",
                             "10." + std::to_string(i / 65536) + "." +
                                 std::to_string(i / 256 % 256) + "." + std::to_string(i % 256))));
    ASSERT_TRUE(list.insert(ListedDevice::legacy("198.18.0.5")));
    log.take();
    EXPECT_FALSE(list.full());
    EXPECT_FALSE(list.insert(unit("Camera 1", UUID_A, "198.18.0.64")));
    EXPECT_FALSE(list.insert(ssdp("Late", "l", "198.18.0.70")));
    EXPECT_FALSE(list.insert(ListedDevice::legacy("198.18.0.6")));
    EXPECT_TRUE(list.full());
    EXPECT_EQ(log.take(), std::vector<std::string>{"full"});
    EXPECT_EQ(list.devices().size(), DeviceList::MAX_DEVICES);
    // A refused device was not recorded: once there is room, it is listed.
    list.clear();
    EXPECT_FALSE(list.full());
    EXPECT_TRUE(list.insert(ssdp("Late", "l", "198.18.0.70")));
}

}  // namespace
}  // namespace sondrik
