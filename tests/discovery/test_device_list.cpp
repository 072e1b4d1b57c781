// The device list's rules (order, both duplicate rules, the addresses it
// keeps), what it tells its observer, and insertions from many threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device_list.h"

namespace sondrik {
namespace {

ListedDevice ssdp(const std::string& name, const std::string& link, const std::string& address) {
    ListedDevice device;
    device.name = name;
    device.link = link;
    device.tag = std::string(TAG_LOCAL);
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
    EXPECT_EQ(legacy.tag, TAG_OLD_LOCAL);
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

}  // namespace
}  // namespace sondrik
