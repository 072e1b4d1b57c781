// The legacy broadcast search against emulated legacy devices in the lab.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "legacy/legacy_search.h"
#include "net/ssdp_protocol.h"
#include "net/udp_socket.h"
#include "support/child_process.h"
#include "support/packet_drop.h"

namespace sondrik {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::lab;

// The legacy devices listed, by name; each checked for its link and tag.
std::vector<std::string> legacy_names(const DeviceList& list) {
    std::vector<std::string> names;
    for (const DeviceList::Entry& device : list.devices()) {
        EXPECT_EQ(device->section, DeviceSection::legacy);
        EXPECT_EQ(device->link, "http://" + device->name);
        EXPECT_EQ(device->tag, RowTag::old_local);
        names.push_back(device->name);
    }
    return names;
}

std::string unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

class LegacyLab : public ::testing::Test {
  protected:
    static std::unique_ptr<ChildProcess> start(const char* ns,
                                               const std::vector<std::string>& device_keys) {
        return testing::start_devsim(lab(ns), device_keys);
    }
    // Source address of each request the simulator saw; checks the request text.
    static std::vector<std::string> requests(ChildProcess& sim) {
        std::vector<std::string> out;
        for (const std::string& line : sim.drain(200ms)) {
            if (line.rfind("legacy-request ", 0) != 0) continue;
            const std::string source = line.substr(15, line.find(' ', 15) - 15);
            const std::string port = source.substr(source.find(':') + 1);
            EXPECT_EQ(unhex(line.substr(line.find("hex=") + 4)),
                      "DISCOVER_GRENDAVIK_REQUEST " + port);
            out.push_back(source.substr(0, source.find(':')));
        }
        return out;
    }

    DeviceList list;
    LegacySearch search{list, &net::list_adapters};
};

TEST_F(LegacyLab, DevicesOnBothAdaptersEachListedOnce) {
    auto dev1 = start("LAB_DEV1_NS", {"ip=198.18.1.10,legacy=only,legacy_repeat_ms=300",
                                      "ip=198.18.1.11,legacy=only,legacy_reply="});
    auto dev2 = start("LAB_DEV2_NS", {"ip=198.18.2.10,legacy=1"});
    search.old_search();
    // Repeated replies (every 0.3 s) keep the address going and give one row;
    // an empty reply lists its sender.
    EXPECT_EQ(legacy_names(list),
              (std::vector<std::string>{"198.18.1.10", "198.18.1.11", "198.18.2.10"}));
    // Each address broadcasts the same request three times.
    EXPECT_EQ(requests(*dev1), std::vector<std::string>(3, "198.18.1.1"));
    EXPECT_EQ(requests(*dev2), std::vector<std::string>(3, "198.18.2.1"));
}

TEST_F(LegacyLab, ALostRequestOrReplyDoesNotLoseTheDevice) {
    for (const char* hook : {"input", "output"}) {
        SCOPED_TRACE(std::string("the first packet on the device's ") + hook);
        auto dev1 = start("LAB_DEV1_NS", {"ip=198.18.1.10,legacy=only"});
        testing::PacketDrop drop(lab("LAB_DEV1_NS"), hook, "meta l4proto udp");
        list.clear();
        search.old_search();
        EXPECT_EQ(drop.dropped(), 1);
        EXPECT_EQ(legacy_names(list), std::vector<std::string>{"198.18.1.10"});
    }
}

TEST_F(LegacyLab, RepeatedRepliesAreNoNewsAndTheCapEndsTheReadingAStopAtOnce) {
    // One reply every 0.5 s for 100 s: it would hold a reading that counted
    // every reply as news for as long.
    auto dev1 = start("LAB_DEV1_NS",
                      {"ip=198.18.1.10,legacy=only,legacy_repeat_ms=500,legacy_repeat_count=200"});
    const auto started = std::chrono::steady_clock::now();
    search.old_search();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(legacy_names(list), std::vector<std::string>{"198.18.1.10"});
    // Its address is read until the cap at most, the second adapter's as usual.
    EXPECT_LT(took, LEGACY_ADDRESS_LIMIT + testing::scaled(4s));

    list.clear();
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(1500ms);
        stop.request_stop();
    });
    const auto again = std::chrono::steady_clock::now();
    search.old_search(stop.get_token());
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - again, 1500ms + testing::scaled(500ms));
}

TEST_F(LegacyLab, NoReplyGivesNoRows) {
    auto dev1 = start("LAB_DEV1_NS", {"ip=198.18.1.10"});  // SSDP only
    search.old_search();
    EXPECT_TRUE(list.devices().empty());
}

TEST_F(LegacyLab, AFindSkipsTheAdaptersFurtherAddressesOnly) {
    ASSERT_EQ(
        std::system("ip addr add 198.18.1.2/24 dev eth0 && ip addr add 198.18.2.2/24 dev eth1"), 0);
    auto dev1 = start("LAB_DEV1_NS", {"ip=198.18.1.10,legacy=only"});
    auto dev2 = start("LAB_DEV2_NS", {"ip=198.18.2.10,legacy=only"});
    search.old_search();
    std::system("ip addr del 198.18.1.2/24 dev eth0; ip addr del 198.18.2.2/24 dev eth1");
    EXPECT_EQ(legacy_names(list).size(), 2u);
    // The second adapter's first address is still tried, no adapter's second.
    EXPECT_EQ(requests(*dev1), std::vector<std::string>(3, "198.18.1.1"));
    EXPECT_EQ(requests(*dev2), std::vector<std::string>(3, "198.18.2.1"));
}

// The adapters are searched side by side, yet the rule within an adapter
// holds: its further address is tried only while nothing has answered in
// this search, on this adapter or another.
TEST_F(LegacyLab, AnAdaptersFurtherAddressWaitsForWhatTheOthersFound) {
    ASSERT_EQ(std::system("ip addr add 198.18.2.2/24 dev eth1"), 0);
    const struct {
        const char* what;
        std::string dev1_keys;
        std::vector<std::string> dev2_sources;
    } cases[] = {
        {"a device on the first adapter's network", "ip=198.18.1.10,legacy=only",
         std::vector<std::string>(3, "198.18.2.1")},
        {"no legacy device anywhere",
         "ip=198.18.1.10",
         {"198.18.2.1", "198.18.2.1", "198.18.2.1", "198.18.2.2", "198.18.2.2", "198.18.2.2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list.clear();
        auto dev1 = start("LAB_DEV1_NS", {c.dev1_keys});
        // The second network sees the requests and its replies are lost.
        auto dev2 = start("LAB_DEV2_NS", {"ip=198.18.2.10,legacy=only"});
        testing::PacketDrop lost(lab("LAB_DEV2_NS"), "output", "udp sport 8008",
                                 testing::PacketDrop::EVERY);
        search.old_search();
        EXPECT_EQ(requests(*dev2), c.dev2_sources);
    }
    std::system("ip addr del 198.18.2.2/24 dev eth1");
}

TEST_F(LegacyLab, LoopbackOnlyHostSendsNothing) {
    // The loopback-only lab routes everything over lo, so a request sent from
    // any address would come back to this listener on the legacy port.
    net::UdpSocket listener;
    ASSERT_FALSE(listener.set_broadcast(true));
    ASSERT_FALSE(listener.bind("0.0.0.0", LEGACY_PORT));
    ASSERT_FALSE(listener.set_receive_timeout(300ms));
    net::UdpSocket probe;
    ASSERT_FALSE(probe.set_broadcast(true));
    ASSERT_FALSE(probe.send_to("probe", {LEGACY_BROADCAST, LEGACY_PORT}));
    ASSERT_EQ(listener.receive(ssdp::DATAGRAM_BUFFER_SIZE).datagram.data, "probe")
        << "the capture would not see a request";

    search.old_search();
    EXPECT_TRUE(list.devices().empty());
    const net::ReceiveResult sent = listener.receive(ssdp::DATAGRAM_BUFFER_SIZE);
    EXPECT_TRUE(sent.timed_out()) << "sent: " << sent.datagram.data;
}

}  // namespace
}  // namespace sondrik
