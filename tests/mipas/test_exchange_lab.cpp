// The settings exchange against emulated devices in the lab: confirmation by
// answer or NOTIFY, the address loop, refusals, and the button's looks.
#include <gtest/gtest.h>

#include <mutex>

#include "discovery/ssdp_protocol.h"
#include "mipas/exchange.h"
#include "support/child_process.h"

namespace sondrik {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::lab;
using testing::scaled;

const std::string TARGET = "0a1b2c3d-0000-4000-8000-00000000beef";
const MIPASSettings SETTINGS{"pa;ss", 0, "10.0.0.7", "255.255.255.0", "0.0.0.0"};

class RecordingHost : public ExchangeHost {
public:
    void set_button_look(ButtonLook look) override {
        std::lock_guard lock(mutex);
        events.push_back(look == ButtonLook::idle ? "idle" : look == ButtonLook::applying_settings ? "applying" : "searching");
    }
    std::vector<net::Adapter> adapters() override { return net::list_adapters(); }
    void show_exchange_result(bool success) override {
        std::lock_guard lock(mutex);
        events.push_back(success ? "success box" : "error box");
    }
    std::mutex mutex;
    std::vector<std::string> events;
};

class ExchangeLab : public ::testing::Test {
protected:
    void SetUp() override {
        notify_socket.set_multicast_ttl(ssdp::NOTIFY_SOCKET_TTL);
        ASSERT_FALSE(notify_socket.bind("0.0.0.0", ssdp::MULTICAST_SSDP_PORT));
    }
    static std::unique_ptr<ChildProcess> start(const char* ns,
                                               const std::vector<std::string>& device_keys) {
        return testing::start_devsim(lab(ns), device_keys);
    }
    std::vector<std::string> run() {
        exchange.change_ip_multicast_task(TARGET, SETTINGS);
        return host.events;
    }
    static std::vector<std::string> requests(ChildProcess& sim) {
        std::vector<std::string> out;
        for (const auto& line : sim.drain(200ms))
            if (line.rfind("search ", 0) == 0) out.push_back(line.substr(7, line.find(':') - 7));
        return out;
    }
    static bool accepted(ChildProcess& sim, const std::string& ip) {
        sim.write_line("settings " + ip);
        auto line = sim.wait_for("settings " + ip, scaled(3s));
        return line && line->find("ip=10.0.0.7 netmask=255.255.255.0 gateway=0.0.0.0") != std::string::npos;
    }

    net::UdpSocket notify_socket;
    RecordingHost host;
    MipasExchange exchange{notify_socket, host};
};

const std::vector<std::string> SUCCESS{"applying", "success box", "idle"};
const std::vector<std::string> FAILURE{"applying", "error box", "idle"};

std::string device(const std::string& ip, const std::string& extra) {
    return "ip=" + ip + ",model=XQ7-AX,fw=4.7.9,uuid=" + TARGET + ",password=pa;ss" + extra;
}

TEST_F(ExchangeLab, ConfirmedByAnswerAndNoFurtherAddressIsTried) {
    auto dev1 = start("LAB_DEV1_NS", {device("198.18.1.10", ",confirm=answer")});
    auto dev2 = start("LAB_DEV2_NS", {"ip=198.18.2.10"});
    EXPECT_EQ(run(), SUCCESS);
    EXPECT_TRUE(accepted(*dev1, "198.18.1.10"));
    EXPECT_EQ(requests(*dev1), std::vector<std::string>{"198.18.1.1"});
    EXPECT_TRUE(requests(*dev2).empty());
}

TEST_F(ExchangeLab, ConfirmedByNotifyOnly) {
    auto dev1 = start("LAB_DEV1_NS", {device("198.18.1.10", ",confirm=notify,confirm_delay_ms=1200")});
    EXPECT_EQ(run(), SUCCESS);
}

TEST_F(ExchangeLab, SecondAdapterAfterSilenceOnTheFirst) {
    auto dev1 = start("LAB_DEV1_NS", {"ip=198.18.1.10"});
    auto dev2 = start("LAB_DEV2_NS", {device("198.18.2.10", ",confirm=both")});
    EXPECT_EQ(run(), SUCCESS);
    EXPECT_EQ(requests(*dev1), std::vector<std::string>{"198.18.1.1"});
    EXPECT_EQ(requests(*dev2), std::vector<std::string>{"198.18.2.1"});
    EXPECT_TRUE(accepted(*dev2, "198.18.2.10"));
}

TEST_F(ExchangeLab, WrongPasswordGivesTheErrorBox) {
    auto dev1 = start("LAB_DEV1_NS", {"ip=198.18.1.10,uuid=" + TARGET + ",password=other"});
    EXPECT_EQ(run(), FAILURE);
    dev1->write_line("settings 198.18.1.10");
    EXPECT_TRUE(dev1->wait_for("settings 198.18.1.10 none", scaled(3s)));
}

TEST_F(ExchangeLab, MessagesWithoutTheTargetsUuidDoNotCount) {
    // The target answers, but without a USN; another device keeps announcing itself.
    auto dev1 = start("LAB_DEV1_NS", {device("198.18.1.10", ",usn=0,confirm=both"),
                                      "ip=198.18.1.11,model=XQ7-AX"});
    dev1->write_line("notify alive 198.18.1.11");
    EXPECT_EQ(run(), FAILURE);
}

TEST_F(ExchangeLab, UnreadableDatagramsAreDroppedAndTheExchangeEnds) {
    auto dev1 = start("LAB_DEV1_NS", {device("198.18.1.10", ",fault=badutf8,confirm=both")});
    EXPECT_EQ(run(), FAILURE);
}

}  // namespace
}  // namespace sondrik
