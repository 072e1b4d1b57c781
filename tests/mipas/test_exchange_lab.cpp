// The settings exchange against emulated devices in the lab: confirmation by
// answer or NOTIFY however late within its window, lost requests and
// confirmations, refusals whatever the device or another host announces
// meanwhile, the device found at its new address.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "discovery/ssdp_search.h"
#include "mipas/exchange.h"
#include "net/ssdp_protocol.h"
#include "support/child_process.h"
#include "support/lab_udp.h"
#include "support/packet_drop.h"

namespace sondrik {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::lab;
using testing::scaled;
using testing::socket_in;
using Clock = std::chrono::steady_clock;

const std::string TARGET = "0a1b2c3d-0000-4000-8000-00000000beef";
const MIPASSettings SETTINGS{"pa;ss", false, "10.0.0.7", "255.255.255.0", "0.0.0.0"};
// Settings that move the device to an address of the lab: an emulated device
// there confirms by NOTIFY from its new address.
const std::string NEW_ADDRESS = "198.18.1.12";
const MIPASSettings MOVE{"pa;ss", false, NEW_ADDRESS, "255.255.255.0", "0.0.0.0"};
const MIPASSettings DHCP{"pa;ss", true, "", "", ""};

class RecordingHost : public ExchangeHost {
  public:
    std::vector<net::Adapter> adapters() override { return net::list_adapters(); }
    void show_exchange_result(const ExchangeResult& result) {
        std::lock_guard lock(mutex);
        events.push_back(!result.success()              ? "error box"
                         : !result.found_at_new_address ? "success box"
                         : result.confirmed             ? "success box, confirmed and found"
                                                        : "success box, found");
    }
    std::mutex mutex;
    std::vector<std::string> events;
};

class ExchangeLab : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(notify_socket.set_multicast_ttl(ssdp::NOTIFY_SOCKET_TTL));
        ASSERT_FALSE(notify_socket.bind("0.0.0.0", ssdp::MULTICAST_SSDP_PORT));
        reader.start(workers);
    }
    void TearDown() override {
        notify_socket.shutdown();
        EXPECT_TRUE(workers.wait_until_at_most(0, scaled(5s)));
    }
    static std::unique_ptr<ChildProcess> start(const char* ns,
                                               const std::vector<std::string>& device_keys) {
        return testing::start_devsim(lab(ns), device_keys);
    }
    std::vector<std::string> run(const MIPASSettings& settings = SETTINGS,
                                 const std::optional<std::string>& current = std::nullopt,
                                 const std::string& location = {}) {
        host.show_exchange_result(
            exchange.change({{TARGET, settings, current, location}}).front().result());
        return host.events;
    }
    // Runs the exchange and has the simulator send what `commands` say, each
    // at its time after the exchange started.
    std::vector<std::string> run_while(
        ChildProcess& sim,
        const std::vector<std::pair<std::chrono::milliseconds, std::string>>& commands,
        const MIPASSettings& settings, const std::optional<std::string>& current) {
        const auto started = Clock::now();
        auto result = std::async(std::launch::async, [&] { return run(settings, current); });
        for (const auto& [at, command] : commands) {
            std::this_thread::sleep_until(started + at);
            sim.write_line(command);
        }
        return result.get();
    }
    static std::vector<std::string> requests(ChildProcess& sim) {
        std::vector<std::string> out;
        for (const auto& line : sim.drain(200ms))
            if (line.rfind("search ", 0) == 0) out.push_back(line.substr(7, line.find(':') - 7));
        return out;
    }
    static bool accepted(ChildProcess& sim, const std::string& ip,
                         const MIPASSettings& settings = SETTINGS) {
        sim.write_line("settings " + ip);
        auto line = sim.wait_for("settings " + ip, scaled(3s));
        return line && line->find("ip=" + settings.ip + " netmask=" + settings.netmask +
                                  " gateway=" + settings.gateway) != std::string::npos;
    }

    net::UdpSocket notify_socket;
    Workers workers;
    NotifyReader reader{&notify_socket};
    RecordingHost host;
    MipasExchange exchange{reader, host};
};

// Confirmed by the device; found at the new address as well; found there alone.
const std::vector<std::string> SUCCESS{"success box"};
const std::vector<std::string> CONFIRMED_AND_FOUND{"success box, confirmed and found"};
const std::vector<std::string> FOUND{"success box, found"};
const std::vector<std::string> FAILURE{"error box"};

std::string device(const std::string& ip, const std::string& extra) {
    return "ip=" + ip + ",model=XQ7-AX,fw=4.7.9,uuid=" + TARGET + ",password=pa;ss" + extra;
}

TEST_F(ExchangeLab, EveryAddressSendsTheRequestThreeTimesUntilTheDeviceConfirms) {
    // Confirmed by the first answer: the repeats are not sent.
    auto dev1 = start("LAB_DEV1_NS", {device("198.18.1.10", ",confirm=answer")});
    auto dev2 = start("LAB_DEV2_NS", {"ip=198.18.2.10"});
    EXPECT_EQ(run(SETTINGS, "198.18.1.10"), SUCCESS);
    EXPECT_TRUE(accepted(*dev1, "198.18.1.10"));
    EXPECT_EQ(requests(*dev1), std::vector<std::string>{"198.18.1.1"});
    EXPECT_EQ(requests(*dev2), std::vector<std::string>{"198.18.2.1"});

    // Confirmed 1.5 s after the request: by then each address has sent it three times.
    dev1.reset();
    dev2.reset();
    host.events.clear();
    auto other = start("LAB_DEV1_NS", {"ip=198.18.1.10"});
    auto late =
        start("LAB_DEV2_NS", {device("198.18.2.10", ",confirm=answer,confirm_delay_ms=1500")});
    EXPECT_EQ(run(SETTINGS, "198.18.2.10"), SUCCESS);
    EXPECT_EQ(requests(*other), std::vector<std::string>(3, "198.18.1.1"));
    EXPECT_EQ(requests(*late), std::vector<std::string>(3, "198.18.2.1"));
}

TEST_F(ExchangeLab, LateConfirmationsWithinFiveSecondsAreSuccesses) {
    // By answer, and by ssdp:alive from the new address (the device there,
    // then also found there).
    for (const char* confirm : {"answer", "notify"}) {
        const bool answer = std::string(confirm) == "answer";
        for (const int delay_ms : {200, 900, 1100, 1500, 2500, 4500}) {
            SCOPED_TRACE(std::string(confirm) + " after " + std::to_string(delay_ms) + " ms");
            auto dev =
                start("LAB_DEV1_NS", {device(answer ? "198.18.1.10" : NEW_ADDRESS,
                                             ",confirm=" + std::string(confirm) +
                                                 ",confirm_delay_ms=" + std::to_string(delay_ms))});
            host.events.clear();
            EXPECT_EQ(run(answer ? SETTINGS : MOVE, "198.18.1.10"),
                      answer ? SUCCESS : CONFIRMED_AND_FOUND);
        }
    }
}

TEST_F(ExchangeLab, ALostRequestOrConfirmationStillEndsInSuccess) {
    struct Loss {
        const char* what;
        const char* hook;
        const char* match;
        const char* confirm;
    };
    for (const Loss& loss :
         {Loss{"the first request", "input", "udp dport 1900", "answer"},
          Loss{"the first answer", "output", "udp sport 1900 ip daddr != 239.255.255.250",
               "answer"},
          Loss{"the first NOTIFY", "output", "ip daddr 239.255.255.250", "notify"}}) {
        SCOPED_TRACE(loss.what);
        // A NOTIFY confirms from the new address, where the device is.
        const bool notify = std::string(loss.confirm) == "notify";
        const std::string ip = notify ? NEW_ADDRESS : "198.18.1.10";
        const MIPASSettings& settings = notify ? MOVE : SETTINGS;
        auto dev1 = start("LAB_DEV1_NS", {device(ip, ",confirm=" + std::string(loss.confirm))});
        testing::PacketDrop drop(lab("LAB_DEV1_NS"), loss.hook, loss.match);
        host.events.clear();
        EXPECT_EQ(run(settings, notify ? std::nullopt : std::optional(ip)),
                  notify ? CONFIRMED_AND_FOUND : SUCCESS);
        EXPECT_EQ(drop.dropped(), 1);
        EXPECT_TRUE(accepted(*dev1, ip, settings));
    }
}

TEST_F(ExchangeLab, NoConfirmationGivesTheErrorBoxWithinSixSecondsOnEveryAddress) {
    // The device takes the settings without a word; the host has two addresses.
    auto dev1 = start("LAB_DEV1_NS", {device("198.18.1.10", ",confirm=none")});
    auto dev2 = start("LAB_DEV2_NS", {"ip=198.18.2.10"});
    const auto ok = Clock::now();
    EXPECT_EQ(run(), FAILURE);
    EXPECT_LT(Clock::now() - ok, scaled(6s));
    EXPECT_TRUE(accepted(*dev1, "198.18.1.10"));
    EXPECT_EQ(requests(*dev2), std::vector<std::string>(3, "198.18.2.1"));
}

TEST_F(ExchangeLab, WrongPasswordGivesTheErrorBox) {
    auto dev1 = start("LAB_DEV1_NS", {"ip=198.18.1.10,uuid=" + TARGET + ",password=other"});
    EXPECT_EQ(run(), FAILURE);
    dev1->write_line("settings 198.18.1.10");
    EXPECT_TRUE(dev1->wait_for("settings 198.18.1.10 none", scaled(3s)));
}

TEST_F(ExchangeLab, ARefusedChangeGivesTheErrorBoxWhateverTheDeviceAnnouncesMeanwhile) {
    // The device refuses, then announces itself from its old address as usual,
    // or leaves: for fixed settings and DHCP, with its address known (the
    // window) or not (the command line).
    struct Announcement {
        const char* what;
        std::string command;
    };
    for (const Announcement& announcement : {Announcement{"alive", "notify alive 198.18.1.10"},
                                             Announcement{"byebye", "notify byebye 198.18.1.10"}}) {
        for (const MIPASSettings* settings : {&SETTINGS, &DHCP}) {
            for (const std::optional<std::string>& current :
                 {std::optional<std::string>(), std::optional<std::string>("198.18.1.10")}) {
                SCOPED_TRACE(std::string(announcement.what) +
                             (settings->dhcp ? " dhcp" : " fixed") +
                             (current ? " address known" : " address unknown"));
                auto dev1 = start(
                    "LAB_DEV1_NS",
                    {"ip=198.18.1.10,model=XQ7-AX,fw=4.7.9,uuid=" + TARGET + ",password=other"});
                host.events.clear();
                EXPECT_EQ(run_while(*dev1, {{1500ms, announcement.command}}, *settings, current),
                          FAILURE);
                EXPECT_TRUE(dev1->wait_for("notify " + std::string(announcement.what), scaled(1s)));
                dev1->write_line("settings 198.18.1.10");
                EXPECT_TRUE(dev1->wait_for("settings 198.18.1.10 none", scaled(3s)));
            }
        }
    }
}

TEST_F(ExchangeLab, ADhcpChangeIsConfirmedByTheDevicesReturnOrByAnAliveFromElsewhere) {
    // The device takes the settings without a word, leaves and comes back at
    // the same address: that confirms where its address is known. Where it
    // is not, nothing tells the device from another host that claims it.
    for (const std::optional<std::string>& current :
         {std::optional<std::string>(), std::optional<std::string>("198.18.1.10")}) {
        SCOPED_TRACE(current ? "address known" : "address unknown");
        auto dev1 = start("LAB_DEV1_NS", {device("198.18.1.10", ",confirm=none")});
        host.events.clear();
        EXPECT_EQ(run_while(*dev1,
                            {{1000ms, "notify alive 198.18.1.10"},
                             {1500ms, "notify byebye 198.18.1.10"},
                             {2500ms, "notify alive 198.18.1.10"}},
                            DHCP, current),
                  current ? SUCCESS : FAILURE);
    }
    // It announces itself from an address other than the one it had, where
    // nothing answers any more; and is found there.
    auto dev1 = start("LAB_DEV1_NS", {device(NEW_ADDRESS, ",confirm=none")});
    host.events.clear();
    EXPECT_EQ(run_while(*dev1, {{1500ms, "notify alive " + NEW_ADDRESS}}, DHCP, "198.18.1.10"),
              CONFIRMED_AND_FOUND);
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

// A third host on the device's LAN. It reads the settings request, as any
// host there can (the request is multicast), and answers it or announces
// the UUID as the device would.
class Forger {
  public:
    static constexpr const char* IP = "198.18.1.250";

    // What it sends once it has read the request.
    enum class Kind { answer, alive, byebye };
    struct Datagram {
        Kind kind;
        std::string location_host;  // its LOCATION's
    };

    Forger()
        : _listener(socket_in(lab("LAB_BOTH_NS"), "0.0.0.0", ssdp::MULTICAST_SSDP_PORT)),
          _sender(socket_in(lab("LAB_BOTH_NS"), IP, 0)) {
        if (_listener) {
            EXPECT_FALSE(_listener->join_group(std::string(ssdp::MULTICAST_SSDP_GROUP), IP));
        }
    }

    // Waits for the settings request, then sends `datagrams`: an answer to
    // the request's sender, NOTIFYs to the group.
    void on_request_send(const std::vector<Datagram>& datagrams) {
        ASSERT_TRUE(_listener && _sender);
        const auto until = Clock::now() + scaled(3s);
        std::optional<net::Endpoint> requester;
        while (!requester && Clock::now() < until) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            const net::ReceiveResult received =
                _listener->receive_within(ssdp::DATAGRAM_BUFFER_SIZE, left);
            if (received && received.datagram.data.find("\r\nMIPAS:") != std::string::npos)
                requester = received.datagram.from;
        }
        ASSERT_TRUE(requester) << "no settings request seen";
        const net::Endpoint group{std::string(ssdp::MULTICAST_SSDP_GROUP),
                                  ssdp::MULTICAST_SSDP_PORT};
        for (const Datagram& d : datagrams) {
            const std::string location =
                "LOCATION: http://" + d.location_host + ":80/description.xml\r\n";
            const std::string usn = "USN: uuid:" + TARGET + "::upnp:rootdevice\r\n";
            const std::string server = "SERVER: Linux/5.10 UPnP/1.0 XQ7-AX/4.7.9\r\n";
            const bool answer = d.kind == Kind::answer;
            if (answer) {
                EXPECT_FALSE(_sender->send_to(
                    "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\n"
                    "EXT:\r\n" +
                        location + server + "ST: uuid:" + TARGET + "\r\n" + usn + "\r\n",
                    *requester));
            } else {
                EXPECT_FALSE(
                    _sender->send_to("NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                                     "CACHE-CONTROL: max-age=1800\r\n" +
                                         (d.kind == Kind::alive ? location : std::string()) +
                                         "NT: upnp:rootdevice\r\nNTS: ssdp:" +
                                         (d.kind == Kind::alive ? "alive" : "byebye") + "\r\n" +
                                         server + usn + "\r\n",
                                     group));
            }
        }
    }

  private:
    std::unique_ptr<net::UdpSocket> _listener;
    std::unique_ptr<net::UdpSocket> _sender;
};

TEST_F(ExchangeLab, OnlyTheDeviceConfirmsAnotherHostsDatagramsDoNot) {
    // The unit is listed at 198.18.1.10. A wrong password: it refuses, and
    // a third host sends what would confirm if it came from the unit. Then
    // the unit itself, confirming from where it was and from where it now
    // is, and a unit that says nothing but is found at its new address.
    const std::string old_ip = "198.18.1.10";
    const std::string old_location = "http://198.18.1.10:80/description.xml";
    const std::string refusing =
        "ip=198.18.1.10,model=XQ7-AX,fw=4.7.9,uuid=" + TARGET + ",password=other";
    // A new address in the lab's subnet where nobody is.
    const std::string nobody = "198.18.1.40";
    const MIPASSettings to_nobody{"pa;ss", false, nobody, "255.255.255.0", "0.0.0.0"};
    using Kind = Forger::Kind;
    struct Case {
        const char* name;
        std::string device;
        const MIPASSettings& settings;
        std::vector<Forger::Datagram> forged;
        const std::vector<std::string>& expected;
    };
    const Case cases[] = {
        {"answer with the UUID from a third host",
         refusing,
         SETTINGS,
         {{Kind::answer, Forger::IP}},
         FAILURE},
        {"answer from a third host naming the old address",
         refusing,
         SETTINGS,
         {{Kind::answer, old_ip}},
         FAILURE},
        {"alive from a third host naming the new address",
         refusing,
         to_nobody,
         {{Kind::alive, nobody}},
         FAILURE},
        {"dhcp: alive from a third host naming itself",
         refusing,
         DHCP,
         {{Kind::alive, Forger::IP}},
         FAILURE},
        {"dhcp: byebye and alive from a third host",
         refusing,
         DHCP,
         {{Kind::byebye, ""}, {Kind::alive, Forger::IP}},
         FAILURE},
        {"the unit's answer from its old address",
         device(old_ip, ",confirm=answer"),
         SETTINGS,
         {},
         SUCCESS},
        {"the unit's alive from its new address",
         device(NEW_ADDRESS, ",confirm=notify"),
         MOVE,
         {},
         CONFIRMED_AND_FOUND},
        {"the unit silent, found at its new address",
         device(NEW_ADDRESS, ",confirm=none"),
         MOVE,
         {},
         FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dev1 = start("LAB_DEV1_NS", {c.device});
        Forger forger;
        host.events.clear();
        auto result =
            std::async(std::launch::async, [&] { return run(c.settings, old_ip, old_location); });
        if (!c.forged.empty()) forger.on_request_send(c.forged);
        EXPECT_EQ(result.get(), c.expected);
    }
}

// Runs the exchange on a thread of its own; the future is ready when it ends.
std::future<std::vector<std::string>> run_async(MipasExchange& exchange, RecordingHost& host,
                                                const MIPASSettings& settings = SETTINGS) {
    return std::async(std::launch::async, [&] {
        host.show_exchange_result(
            exchange.change({{TARGET, settings, std::nullopt, {}}}).front().result());
        std::lock_guard lock(host.mutex);
        return host.events;
    });
}

bool flood_ended(ChildProcess& sim, const std::string& ip) {
    for (const auto& line : sim.drain(50ms))
        if (line.rfind("flood " + ip + " ", 0) == 0) return true;
    return false;
}

TEST_F(ExchangeLab, AForeignDeviceAnnouncingFiveTimesASecondDoesNotHoldTheExchange) {
    auto dev1 =
        start("LAB_DEV1_NS", {"ip=198.18.1.10,model=XQ7-AX,uuid=" + TARGET + ",password=other",
                              "ip=198.18.1.11,model=Box"});
    dev1->write_line("flood 198.18.1.11 5 60");
    std::this_thread::sleep_for(300ms);
    const auto ok = Clock::now();
    auto result = run_async(exchange, host);
    if (result.wait_for(scaled(15s)) != std::future_status::ready)
        dev1->write_line("flood 198.18.1.11 1 1");  // lets the old exchange end at last
    ASSERT_EQ(result.wait_for(scaled(30s)), std::future_status::ready);
    EXPECT_EQ(result.get(), FAILURE);
    // The error box came while the announcements went on, within 6 s of OK.
    EXPECT_LT(Clock::now() - ok, scaled(6s));
    EXPECT_FALSE(flood_ended(*dev1, "198.18.1.11"));
}

TEST_F(ExchangeLab, ATargetThatKeepsAnnouncingEndsTheExchangeEitherWay) {
    // From its old address, it confirms nothing; from its new one, it does.
    for (const MIPASSettings* settings : {&SETTINGS, &MOVE}) {
        const bool moved = settings == &MOVE;
        SCOPED_TRACE(moved ? "from the new address" : "from the old address");
        const std::string ip = moved ? NEW_ADDRESS : "198.18.1.10";
        auto dev1 = start("LAB_DEV1_NS", {device(ip, ",confirm=none")});
        auto dev2 = start("LAB_DEV2_NS", {"ip=198.18.2.10"});
        dev1->write_line("flood " + ip + " 5 60");
        std::this_thread::sleep_for(300ms);
        host.events.clear();
        const auto ok = Clock::now();
        auto result = run_async(exchange, host, *settings);
        if (result.wait_for(scaled(15s)) != std::future_status::ready)
            dev1->write_line("flood " + ip + " 1 1");
        ASSERT_EQ(result.wait_for(scaled(30s)), std::future_status::ready);
        EXPECT_EQ(result.get(), moved ? CONFIRMED_AND_FOUND : FAILURE);
        EXPECT_LT(Clock::now() - ok, scaled(6s));
        EXPECT_FALSE(flood_ended(*dev1, ip));
    }
}

TEST_F(ExchangeLab, ExchangesAtOnceEachCountTheirOwnDevicesNotify) {
    // Each device confirms from its new address.
    const std::string other = "0a1b2c3d-0000-4000-8000-00000000cafe";
    const MIPASSettings other_move{"pa;ss", false, "198.18.1.13", "255.255.255.0", "0.0.0.0"};
    auto dev1 = start("LAB_DEV1_NS", {device(NEW_ADDRESS, ",confirm=notify,confirm_delay_ms=1100"),
                                      "ip=198.18.1.13,model=XQ7-AX,fw=4.7.9,uuid=" + other +
                                          ",password=pa;ss,confirm=notify,confirm_delay_ms=1100"});
    RecordingHost other_host;
    MipasExchange other_exchange{reader, other_host};
    auto first = run_async(exchange, host, MOVE);
    auto second = std::async(std::launch::async, [&] {
        other_host.show_exchange_result(
            other_exchange.change({{other, other_move, std::nullopt, {}}}).front().result());
        std::lock_guard lock(other_host.mutex);
        return other_host.events;
    });
    // One reader takes both NOTIFYs: each exchange counts its own device's.
    EXPECT_EQ(first.get(), CONFIRMED_AND_FOUND);
    EXPECT_EQ(second.get(), CONFIRMED_AND_FOUND);
}

TEST_F(ExchangeLab, OneExchangeChangesManyUnitsEachByItsOwnConfirmation) {
    // Three units in one exchange: two confirm (one by answer from where it
    // was, one by NOTIFY from its new address), one is sent a wrong password
    // and stays silent. Each ends on its own; the wait ends with the window.
    const std::string second = "0a1b2c3d-0000-4000-8000-00000000cafe";
    const std::string third = "0a1b2c3d-0000-4000-8000-00000000f00d";
    auto dev1 = start(
        "LAB_DEV1_NS",
        {device("198.18.1.10", ",confirm=answer"),
         "ip=198.18.1.13,model=XQ7-AX,fw=4.7.9,uuid=" + second + ",password=pa;ss,confirm=notify",
         "ip=198.18.1.11,model=XQ7-AX,fw=4.7.9,uuid=" + third + ",password=other,confirm=answer"});
    const MIPASSettings to_13{"pa;ss", false, "198.18.1.13", "255.255.255.0", "0.0.0.0"};
    const std::vector<ChangeTarget> targets{{TARGET, SETTINGS, "198.18.1.10", {}},
                                            {second, to_13, "198.18.1.20", {}},
                                            {third, SETTINGS, "198.18.1.11", {}},
                                            // The same unit twice: the second is sent nothing.
                                            {TARGET, MOVE, "198.18.1.10", {}}};
    std::mutex mutex;
    std::vector<std::pair<std::size_t, ChangeState>> states;
    const std::vector<ChangeOutcome> outcomes =
        exchange.change(targets, [&](std::size_t i, ChangeState state) {
            std::lock_guard lock(mutex);
            states.emplace_back(i, state);
        });
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0].state, ChangeState::confirmed);
    EXPECT_EQ(outcomes[0].confirmed_by, "198.18.1.10");
    EXPECT_EQ(outcomes[1].state, ChangeState::found_at_new_address);
    EXPECT_EQ(outcomes[1].confirmed_by, "198.18.1.13");
    EXPECT_EQ(outcomes[2].state, ChangeState::not_confirmed);
    EXPECT_EQ(outcomes[3].state, ChangeState::not_confirmed);
    EXPECT_TRUE(accepted(*dev1, "198.18.1.10"));
    EXPECT_TRUE(accepted(*dev1, "198.18.1.13", to_13));
    // Every unit was sent, each state told once, in the order they came.
    auto told = [&](std::size_t i) {
        std::vector<ChangeState> out;
        for (const auto& [unit, state] : states)
            if (unit == i) out.push_back(state);
        return out;
    };
    EXPECT_EQ(told(0), (std::vector{ChangeState::sent, ChangeState::confirmed}));
    EXPECT_EQ(told(1), (std::vector{ChangeState::sent, ChangeState::confirmed,
                                    ChangeState::found_at_new_address}));
    EXPECT_EQ(told(2), (std::vector{ChangeState::sent, ChangeState::not_confirmed}));
    EXPECT_EQ(told(3), (std::vector{ChangeState::not_confirmed}));
}

TEST_F(ExchangeLab, AStopCancelsWhatHasNotConfirmed) {
    auto dev1 = start("LAB_DEV1_NS", {device("198.18.1.10", ",confirm=none")});
    std::stop_source stop;
    const auto started = Clock::now();
    auto result = std::async(std::launch::async, [&] {
        return exchange.change({{TARGET, SETTINGS, "198.18.1.10", {}}}, {}, stop.get_token());
    });
    std::this_thread::sleep_for(300ms);
    stop.request_stop();
    const std::vector<ChangeOutcome> outcomes = result.get();
    EXPECT_LT(Clock::now() - started, MipasExchange::CONFIRMATION_WINDOW);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].state, ChangeState::cancelled);
}

}  // namespace
}  // namespace sondrik
