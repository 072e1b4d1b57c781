// The list between searches in the lab: NOTIFYs multicast from a device
// namespace reach the notify socket, and the live list lists, moves, marks
// gone and brings back the devices they announce.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device_list.h"
#include "discovery/live_list.h"
#include "discovery/notify_reader.h"
#include "net/ssdp_protocol.h"
#include "support/child_process.h"
#include "support/lab_udp.h"

namespace sondrik {
namespace {

using namespace std::chrono_literals;
using testing::lab;
using testing::scaled;
using testing::socket_in;

constexpr const char* UUID_A = "5f3c1a2e-7b40-4d1c-9e21-0050c2a1b001";
constexpr const char* UUID_B = "5f3c1a2e-7b40-4d1c-9e21-0050c2a1b002";

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

std::string notify(const std::string& nts, const std::string& uuid, const std::string& host,
                   const std::string& server = "Linux UPnP/1.0 XQ7-AX/4.7.9",
                   const std::string& path = ":80/description.xml") {
    if (nts == "ssdp:byebye")
        return "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: upnp:rootdevice\r\n"
               "NTS: ssdp:byebye\r\nUSN: uuid:" +
               uuid + "::upnp:rootdevice\r\n\r\n";
    return "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=2\r\n"
           "LOCATION: http://" +
           host + path + "\r\nNT: upnp:rootdevice\r\nNTS: " + nts + "\r\nSERVER: " + server +
           "\r\nUSN: uuid:" + uuid + "::upnp:rootdevice\r\n\r\n";
}

class LiveListLab : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(LAB_HOST_IP1.empty()) << "needs the lab";
        ASSERT_GE(DEV1.size(), 3u);
        ASSERT_FALSE(notify_socket.set_multicast_ttl(ssdp::NOTIFY_SOCKET_TTL));
        ASSERT_FALSE(notify_socket.bind("0.0.0.0", ssdp::MULTICAST_SSDP_PORT));
        reader.join_group(LAB_HOST_IP1);
        reader.start(workers);
        for (const std::string& ip : {DEV1[0], DEV1[1], DEV1[2]}) {
            senders.push_back(socket_in(lab("LAB_DEV1_NS"), ip));
            ASSERT_NE(senders.back(), nullptr);
        }
        live = std::make_unique<LiveList>(
            list, &reader, workers, [this](const std::string& url, std::stop_token) {
                std::lock_guard lock(mutex);
                fetched.push_back(url);
                if (const auto document = served.find(url); document != served.end())
                    return std::optional<UPnPDescription>(document->second);
                for (const std::string& ip : left)
                    if (url.find("//" + ip + ":") != std::string::npos)
                        return std::optional<UPnPDescription>();
                // What answers at the factory address is the first unit.
                Properties description;
                const bool nas = url.ends_with("/rootDesc.xml");
                description.set("friendlyName", nas ? "NAS" : "Camera 1");
                description.set("presentationURL", "/");
                if (!nas) description.set("UDN", std::string("uuid:") + UUID_A);
                return std::optional<UPnPDescription>(description);
            });
        ASSERT_TRUE(live->can_follow());
        live->set_following(true);
    }
    void TearDown() override {
        live.reset();
        notify_socket.shutdown();
        EXPECT_TRUE(workers.wait_until_at_most(0, scaled(5s)));
    }

    // Sends from the n-th device address to the SSDP group.
    void send(std::size_t from, const std::string& text) {
        ASSERT_FALSE(senders.at(from)->send_to(
            text, {std::string(ssdp::MULTICAST_SSDP_GROUP), ssdp::MULTICAST_SSDP_PORT}));
    }
    // The rows as "NAME@HOST", with " gone" or " shares".
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& device : list.section(DeviceSection::ssdp)) {
            std::string row = device->name + "@" + device->record.host;
            if (device->gone_since) row += " gone";
            if (!device->shares_address_with.empty()) row += " shares";
            out.push_back(row);
        }
        return out;
    }
    // True once the rows are `expected`, within `bound`.
    ::testing::AssertionResult rows_become(const std::vector<std::string>& expected,
                                           std::chrono::milliseconds bound) const {
        const auto until = std::chrono::steady_clock::now() + scaled(bound);
        while (rows() != expected && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        std::vector<std::string> got = rows();
        if (got == expected) return ::testing::AssertionSuccess();
        std::string text;
        for (const std::string& row : got) text += " [" + row + "]";
        return ::testing::AssertionFailure() << "rows after " << bound.count() << " ms:" << text;
    }

    const std::string LAB_HOST_IP1 = lab("LAB_HOST_IP1");
    const std::vector<std::string> DEV1 = words(lab("LAB_DEV1_IPS"));
    const std::string fallback_b = "XQ7-AX \u2026c2a1b002";

    net::UdpSocket notify_socket;
    Workers workers;
    NotifyReader reader{&notify_socket};
    DeviceList list;
    std::mutex mutex;
    std::vector<std::string> fetched;
    std::vector<std::string> left;             // addresses where nothing answers any more
    std::map<std::string, Properties> served;  // documents by URL, before the defaults
    std::vector<std::unique_ptr<net::UdpSocket>> senders;
    std::unique_ptr<LiveList> live;
};

TEST_F(LiveListLab, FollowsADeviceThatComesLeavesFallsSilentAndMoves) {
    const std::string at_first = "Camera 1@" + DEV1[0];
    send(0, notify("ssdp:alive", UUID_A, DEV1[0]));
    EXPECT_TRUE(rows_become({at_first}, 1s)) << "an alive lists an unlisted device";
    // Announcing again is fetched no more.
    send(0, notify("ssdp:alive", UUID_A, DEV1[0]));
    send(0, notify("ssdp:byebye", UUID_A, DEV1[0]));
    EXPECT_TRUE(rows_become({at_first + " gone"}, 1s)) << "a byebye marks it gone";
    send(0, notify("ssdp:alive", UUID_A, DEV1[0]));
    EXPECT_TRUE(rows_become({at_first}, 1s)) << "its next alive brings it back";

    // Present for its max-age of 2 s, gone once that has passed.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(rows(), std::vector<std::string>{at_first}) << "gone before its max-age";
    EXPECT_TRUE(rows_become({at_first + " gone"}, 2s)) << "silence past its max-age";
    send(0, notify("ssdp:alive", UUID_A, DEV1[0]));
    EXPECT_TRUE(rows_become({at_first}, 1s)) << "back after silence";

    // Another host announcing it while it still answers where it is
    // takes nothing.
    send(1, notify("ssdp:alive", UUID_A, DEV1[1]));
    const auto named = std::chrono::steady_clock::now() + scaled(1s);
    while (list.devices().at(0)->also_announced_from.empty() &&
           std::chrono::steady_clock::now() < named)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(list.devices().at(0)->also_announced_from, std::vector<std::string>{DEV1[1]});
    EXPECT_EQ(rows(), std::vector<std::string>{at_first});

    // After a settings change it no longer answers at its old address, and
    // announces itself from its new one.
    {
        std::lock_guard lock(mutex);
        left.push_back(DEV1[0]);
    }
    send(1, notify("ssdp:alive", UUID_A, DEV1[1]));
    EXPECT_TRUE(rows_become({"Camera 1@" + DEV1[1]}, 1s)) << "it moves";
    {
        std::lock_guard lock(mutex);
        const std::string old_url = "http://" + DEV1[0] + ":80/description.xml";
        EXPECT_EQ(fetched, (std::vector<std::string>{old_url, old_url, old_url,
                                                     "http://" + DEV1[1] + ":80/description.xml"}));
    }

    // A new port at the same address is a move too.
    const std::string moved_port = "http://" + DEV1[1] + ":8080/description.xml";
    send(1, notify("ssdp:alive", UUID_A, DEV1[1], "Linux UPnP/1.0 XQ7-AX/4.7.9",
                   ":8080/description.xml"));
    const auto until = std::chrono::steady_clock::now() + scaled(1s);
    while (list.devices().at(0)->record.location != moved_port &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(list.devices().at(0)->record.location, moved_port);
    EXPECT_EQ(rows(), std::vector<std::string>{"Camera 1@" + DEV1[1]});

    // Another maker's device between searches is admitted too.
    send(2, notify("ssdp:alive", "F-1", DEV1[2], "Linux UPnP/1.0 MiniDLNA/1.3.0",
                   ":8200/rootDesc.xml"));
    EXPECT_TRUE(rows_become({"Camera 1@" + DEV1[1], "NAS@" + DEV1[2]}, 1s));
}

// A recorded datagram, sent as if from `ip` (recorded from 198.18.0.11).
std::string recorded(const std::string& name, const std::string& ip) {
    std::ifstream in(std::string(SONDRIK_TEST_DATA) + "/captures/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (std::size_t at; (at = text.find("198.18.0.11")) != std::string::npos;)
        text.replace(at, 11, ip);
    return text;
}

// Counts the changes told as `changed`.
class ChangeCount : public DeviceList::Observer {
  public:
    void device_listed(const DeviceList::Entry&, std::uint64_t) override {}
    void list_cleared(std::uint64_t) override {}
    void device_changed(const DeviceList::Entry&, const DeviceList::Entry& after,
                        DeviceChange change, std::uint64_t) override {
        std::lock_guard lock(mutex);
        if (change == DeviceChange::changed) names.push_back(after->name);
    }
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        return std::exchange(names, {});
    }
    std::mutex mutex;
    std::vector<std::string> names;
};

// MiniUPnPd as recorded, then restarted on a new port with a new
// BOOTID.UPNP.ORG, then with a new CONFIGID.UPNP.ORG in place, then
// flooding new boots: its row takes each new description in place, within
// a second of the first NOTIFY that tells of it, fetched once a second at
// most.
TEST_F(LiveListLab, AForeignDeviceThatRestartsOrChangesIsRenewedInPlace) {
    const std::string ip = DEV1[2];
    const auto description = [](const std::string& name, const std::string& presentation) {
        Properties document;
        document.set("friendlyName", name);
        document.set("presentationURL", presentation);
        return document;
    };
    const std::string first_url = "http://" + ip + ":5000/rootDesc.xml";
    const std::string restarted_url = "http://" + ip + ":5001/rootDesc.xml";
    {
        std::lock_guard lock(mutex);
        served[first_url] = description("Lab miniupnpd", "http://" + ip + "/");
        served[restarted_url] = description("\n  Lab miniupnpd\n  restarted\n", "/");
    }
    ChangeCount changes;
    list.set_observer(&changes);
    // Admissions may still run when the test ends: they must find no observer.
    struct Unobserve {
        DeviceList& list;
        ~Unobserve() { list.set_observer(nullptr); }
    } unobserve{list};
    const auto fetches_of = [&](const std::string& url) {
        std::lock_guard lock(mutex);
        return std::count(fetched.begin(), fetched.end(), url);
    };
    const auto link = [&] { return list.find({DeviceIdentity::Kind::address, ip})->link; };

    send(2, recorded("miniupnpd/notify-alive-rootdevice.bin", ip));
    ASSERT_TRUE(rows_become({"Lab miniupnpd@" + ip}, 1s));
    EXPECT_EQ(link(), "http://" + ip + "/");
    // Heard again as it is: nothing fetched anew.
    send(2, recorded("miniupnpd/notify-alive-rootdevice.bin", ip));
    std::this_thread::sleep_for(scaled(300ms));
    EXPECT_EQ(fetches_of(first_url), 1);

    send(2, recorded("miniupnpd/notify-alive-restarted.bin", ip));
    EXPECT_TRUE(rows_become({"Lab miniupnpd restarted@" + ip}, 1s));
    EXPECT_EQ(link(), "http://" + ip + ":5001/");
    EXPECT_EQ(changes.taken(), std::vector<std::string>{"Lab miniupnpd restarted"});

    // A new description where the old one was: CONFIGID alone says so.
    {
        std::lock_guard lock(mutex);
        served[restarted_url] = description("Lab gateway", "/");
    }
    std::string reconfigured = recorded("miniupnpd/notify-alive-restarted.bin", ip);
    reconfigured.replace(reconfigured.find("CONFIGID.UPNP.ORG: 1337"), 23,
                         "CONFIGID.UPNP.ORG: 1338");
    send(2, reconfigured);
    // Its turn comes a second after the restart's renewal.
    EXPECT_TRUE(rows_become({"Lab gateway@" + ip}, 2s));
    EXPECT_EQ(changes.taken(), std::vector<std::string>{"Lab gateway"});

    // A flood of new boots: fetched once a second at most, the last one kept.
    std::this_thread::sleep_for(scaled(1100ms));
    const auto before = fetches_of(restarted_url);
    const auto flood_start = std::chrono::steady_clock::now();
    for (int boot = 1; boot <= 20; ++boot) {
        std::string rebooted = reconfigured;
        rebooted.replace(rebooted.find("BOOTID.UPNP.ORG: 1797310916"), 27,
                         "BOOTID.UPNP.ORG: 17973110" + std::to_string(10 + boot));
        send(2, rebooted);
        std::this_thread::sleep_for(25ms);
    }
    const auto last_boot = [&] {
        return list.find({DeviceIdentity::Kind::address, ip})->record.boot_id;
    };
    const auto until = std::chrono::steady_clock::now() + scaled(3s);
    while (last_boot() != "1797311030" && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(last_boot(), "1797311030");
    const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - flood_start)
                             .count() /
                         1000.0;
    EXPECT_LE(fetches_of(restarted_url) - before, 1 + static_cast<long>(seconds) + 1)
        << "over " << seconds << " s";
    EXPECT_EQ(rows(), std::vector<std::string>{"Lab gateway@" + ip});
}

TEST_F(LiveListLab, TwinsAtOneAddressAreListedApartAndPartWhenOneMoves) {
    send(0, notify("ssdp:alive", UUID_A, DEV1[0]));
    send(0, notify("ssdp:alive", UUID_B, DEV1[0]));
    EXPECT_TRUE(rows_become(
        {"Camera 1@" + DEV1[0] + " shares", fallback_b + "@" + DEV1[0] + " shares"}, 1s));
    // B re-addressed: it moves, and A is alone at the factory address.
    send(1, notify("ssdp:alive", UUID_B, DEV1[1]));
    EXPECT_TRUE(rows_become({"Camera 1@" + DEV1[0], fallback_b + "@" + DEV1[1]}, 1s));
}

TEST_F(LiveListLab, NotFollowingLeavesTheListAsItWas) {
    send(0, notify("ssdp:alive", UUID_A, DEV1[0]));
    ASSERT_TRUE(rows_become({"Camera 1@" + DEV1[0]}, 1s));
    live->set_following(false);
    EXPECT_FALSE(live->following());
    send(0, notify("ssdp:byebye", UUID_A, DEV1[0]));
    send(1, notify("ssdp:alive", UUID_B, DEV1[1]));
    send(1, notify("ssdp:alive", UUID_A, DEV1[1]));
    // Past its max-age of 2 s too.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(rows(), std::vector<std::string>{"Camera 1@" + DEV1[0]});

    // Followed again, the list is kept up from then on.
    {
        std::lock_guard lock(mutex);
        left.push_back(DEV1[0]);
    }
    live->set_following(true);
    send(1, notify("ssdp:alive", UUID_A, DEV1[1]));
    EXPECT_TRUE(rows_become({"Camera 1@" + DEV1[1]}, 1s));
}

// With the notify socket held by another program, no byebye or alive can be
// heard: silence says nothing then, and rows must not be greyed for it.
// The window's observer waits for its UI thread, and the UI thread may be
// the one that stops following (the user unchecks it, the window closes):
// stopping must not wait for a change being told.
class WaitingObserver : public DeviceList::Observer {
  public:
    void device_listed(const DeviceList::Entry&, std::uint64_t) override {}
    void list_cleared(std::uint64_t) override {}
    void device_changed(const DeviceList::Entry&, const DeviceList::Entry&, DeviceChange,
                        std::uint64_t) override {
        std::unique_lock lock(mutex);
        telling = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool telling = false;
    bool released = false;
};

TEST_F(LiveListLab, StoppingDoesNotWaitForAChangeBeingTold) {
    send(0, notify("ssdp:alive", UUID_A, DEV1[0]));
    ASSERT_TRUE(rows_become({"Camera 1@" + DEV1[0]}, 1s));
    WaitingObserver observer;
    list.set_observer(&observer);
    send(0, notify("ssdp:byebye", UUID_A, DEV1[0]));
    {
        std::unique_lock lock(observer.mutex);
        ASSERT_TRUE(observer.changed.wait_for(lock, scaled(2s), [&] { return observer.telling; }));
    }
    auto stopped = std::async(std::launch::async, [&] { live->stop(); });
    const bool in_time = stopped.wait_for(scaled(2s)) == std::future_status::ready;
    {
        std::lock_guard lock(observer.mutex);
        observer.released = true;
    }
    observer.changed.notify_all();
    stopped.wait();
    EXPECT_TRUE(in_time) << "stop() waited for the observer";
    EXPECT_TRUE(workers.wait_until_at_most(1, scaled(2s)));  // the reader stays
    list.set_observer(nullptr);
}

TEST(LiveList, WithNothingToHearSilenceMarksNothingGone) {
    DeviceList list;
    Workers workers;
    NotifyReader reader(nullptr);
    {
        LiveList live(list, &reader, workers);
        ListedDevice device;
        device.name = "NAS";
        device.record = {"MiniDLNA",    "1.3.0", "http://198.18.1.10:8200/rootDesc.xml",
                         "198.18.1.10", "F-1",   std::chrono::seconds(1)};
        ASSERT_TRUE(list.insert(device));
        EXPECT_FALSE(live.can_follow());
        live.set_following(true);  // on by default, as the window's first search does
        std::this_thread::sleep_for(1500ms);
        EXPECT_FALSE(list.devices().at(0)->gone_since);
    }
    EXPECT_TRUE(workers.wait_until_at_most(0, scaled(5s)));
}

}  // namespace
}  // namespace sondrik
