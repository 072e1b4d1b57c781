// Admission against emulated devices' description servers in the lab: the
// real fetch and parse, the model table and firmware gate, every
// presentationURL form, and hostile servers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <thread>

#include "discovery/admission.h"
#include "discovery/ssdp_search.h"
#include "net/http_fetch.h"
#include "net/location.h"
#include "net/ssdp_protocol.h"
#include "net/udp_socket.h"
#include "support/child_process.h"
#include "support/packet_drop.h"

namespace sondrik {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::devsim_command;
using testing::lab;
using testing::scaled;

// The listed SSDP device with this address, or null.
DeviceList::Entry listed_at(const DeviceList& list, const std::string& address) {
    for (const DeviceList::Entry& device : list.section(DeviceSection::ssdp))
        if (device->address() == address) return device;
    return nullptr;
}

struct Case {
    std::string keys;  // devsim keys after ip=
    std::string server, version;
    std::string tag, name, link;
    std::optional<std::string> uuid;  // "U" stands for the device's own
};

std::string uuid_of(const std::string& ip) {
    // The simulator's default: 5d3f0000-0000-4000-8000-<address in 12 hex digits>.
    unsigned a, b, c, d;
    std::sscanf(ip.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0000%02x%02x%02x%02x", a, b, c, d);
    return std::string("5d3f0000-0000-4000-8000-") + hex;
}

TEST(AdmissionLab, DescriptionsFromEmulatedDevices) {
    const std::vector<Case> cases = {
        // The maker's models and the firmware gate.
        {"model=XQ7-AX,fw=4.7.9", "XQ7-AX", "4.7.9", "local", "XQ7-AX @", "http://@/index.html",
         "U"},
        {"model=XQ7-AX,fw=4.8.0", "XQ7-AX", "4.8.0", "local", "XQ7-AX @", "http://@/index.html",
         "U"},
        {"model=XQ7-AX,fw=4.7.8", "XQ7-AX", "4.7.8", "local", "XQ7-AX @", "http://@/index.html",
         ""},
        {"model=Vimbrel,fw=3.0.beta", "Vimbrel", "3.0.beta", "local", "Vimbrel @",
         "http://@/index.html", ""},
        // A foreign device, its link on the port that serves its pages.
        {"model=Box,http_port=8200", "Box", "1.0.0", "local", "Box @", "http://@:8200/index.html",
         std::nullopt},
        // A maker's model links to port 80 whatever serves the description.
        {"model=LX4-SER,fw=1.0.13,http_port=8080", "LX4-SER", "1.0.13", "local", "LX4-SER @",
         "http://@/index.html", "U"},
        // presentationURL forms.
        {"model=Box,presentation=abs", "Box", "1", "local", "Box @", "http://@/", std::nullopt},
        {"model=Box,presentation=noslash", "Box", "1", "local", "Box @", "http://@/index.html",
         std::nullopt},
        {"model=Box,presentation=space", "Box", "1", "local", "Box @", "http://@/index.html",
         std::nullopt},
        // No page named: the bare address, no web page to open.
        {"model=Box,presentation=missing", "Box", "1", "local", "Box @", "@", std::nullopt},
        {"model=Box,presentation=empty", "Box", "1", "local", "Box @", "@", std::nullopt},
        // A pretty-printed name: as it reads.
        {"model=Box,escapes=1,friendly=\\x0a      Box Name\\x0a    ", "Box", "1", "local",
         "Box Name", "http://@/index.html", std::nullopt},
        {"model=Box,ns=prefixed", "Box", "1", "local", "Box @", "http://@/index.html",
         std::nullopt},
        {"model=Box,fault=redirect", "Box", "1", "local", "Box @", "http://@/index.html",
         std::nullopt},
        // A server that took the connection has the attempt's whole time to
        // begin its answer: 3 s late is slow, not gone.
        {"model=Box,fault=slowhead", "Box", "1", "local", "Box @", "http://@/index.html",
         std::nullopt},
        // Servers that give nothing usable: the row stands for the answer alone.
        {"model=XQ7-AX,fw=4.7.9,description=0", "XQ7-AX", "4.7.9", "not_local", "XQ7-AX", "@", "U"},
        {"model=Box,fault=stall", "Box", "1", "not_local", "Box", "@", std::nullopt},
        {"model=Box,fault=httperror", "Box", "1", "not_local", "Box", "@", std::nullopt},
        {"model=Box,fault=brokenxml", "Box", "1", "not_local", "Box", "@", std::nullopt},
        {"model=Box,fault=endless", "Box", "1", "not_local", "Box", "@", std::nullopt},
        {"model=Box,fault=hugebody", "Box", "1", "not_local", "Box", "@", std::nullopt},
        {"model=Box,fault=entitybomb", "Box", "1", "not_local", "Box", "@", std::nullopt},
        {"model=Box,fault=redirectloop", "Box", "1", "not_local", "Box", "@", std::nullopt},
        {"model=Box,fault=redirectftp", "Box", "1", "not_local", "Box", "@", std::nullopt},
    };
    std::vector<std::string> ips;
    std::istringstream all(lab("LAB_DEV1_IPS"));
    for (std::string ip; all >> ip;) ips.push_back(ip);
    ASSERT_GE(ips.size(), cases.size()) << "run in a lab with --dev1 " << cases.size();

    std::vector<std::string> device_keys;
    for (std::size_t i = 0; i < cases.size(); ++i)
        device_keys.push_back("ip=" + ips[i] + "," + cases[i].keys);
    ChildProcess sim(devsim_command(lab("LAB_DEV1_NS"), device_keys));
    ASSERT_TRUE(sim.wait_for("ready", scaled(10s)));

    // Admissions run at once, as they do after a search.
    DeviceList list;
    Admission admission(list);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string& ip = ips[i];
        const std::string port = cases[i].keys.find("http_port=8200") != std::string::npos ? "8200"
                                 : cases[i].keys.find("http_port=8080") != std::string::npos
                                     ? "8080"
                                     : "80";
        SSDPRecord record{cases[i].server, cases[i].version,
                          "http://" + ip + ":" + port + "/description.xml", ip, uuid_of(ip)};
        threads.emplace_back([&admission, record, ip] {
            admission.add_new_item_task(record, net::Endpoint{ip, 1900}, false);
        });
    }
    for (auto& t : threads) t.join();

    ASSERT_EQ(list.devices().size(), cases.size());
    auto with_ip = [](std::string text, const std::string& ip) {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, ip);
        return text;
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string& ip = ips[i];
        const DeviceList::Entry row = listed_at(list, ip);
        ASSERT_NE(row, nullptr) << cases[i].keys;
        const std::string last_octet = ip.substr(ip.rfind('.') + 1);
        EXPECT_EQ(tag_name(row->tag), cases[i].tag) << cases[i].keys;
        EXPECT_EQ(row->name, with_ip(cases[i].name, last_octet)) << cases[i].keys;
        EXPECT_EQ(row->link, with_ip(cases[i].link, ip)) << cases[i].keys;
        const auto expected_uuid =
            cases[i].uuid == std::optional<std::string>("U") ? uuid_of(ip) : cases[i].uuid;
        EXPECT_EQ(row->settings_uuid(), expected_uuid) << cases[i].keys;
        if (row->tag == RowTag::local) {
            EXPECT_EQ(row->properties().entries().back(),
                      Properties::Entry("version", cases[i].version))
                << cases[i].keys;
        }
    }
}

// Shapes real devices use, end to end: the device's own search answer is
// parsed, its description fetched as the LOCATION names it, and the row
// gets the friendly name and link rather than the answer's fallback.
TEST(AdmissionLab, RealWorldShapesFromAnswerToRow) {
    struct Shape {
        std::string keys;             // devsim keys after ip=; "#" stands for the device's uuid
        std::string tag, name, link;  // "@": the device's address
    };
    const std::vector<Shape> shapes = {
        // A Windows PC: the description behind a query holding a colon.
        {"model=UPnP-Device-Host,fw=1.0,http_port=2869,friendly=DESKTOP-7Q2: Media,"
         "server=Microsoft-Windows/10.0 UPnP/1.0 UPnP-Device-Host/1.0,"
         "description_path=/upnphost/udhisapi.dll?content=uuid:#",
         "local", "DESKTOP-7Q2: Media", "http://@:2869/index.html"},
        // CR LF line ends with blank lines, as it is and sent in chunks.
        {"model=Box,crlf=1", "local", "Box @", "http://@/index.html"},
        {"model=Box,crlf=1,serve=chunked,ns=prefixed", "local", "Box @", "http://@/index.html"},
        {"model=Box,serve=gzip", "local", "Box @", "http://@/index.html"},
        // A body that expands past the cap is no description.
        {"model=Box,fault=gzipbomb", "not_local", "Box", "@"},
    };
    std::vector<std::string> ips;
    std::istringstream all(lab("LAB_DEV1_IPS"));
    for (std::string ip; all >> ip;) ips.push_back(ip);
    ASSERT_GE(ips.size(), shapes.size());
    auto with = [](std::string text, char mark, const std::string& value) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, 1, value);
        return text;
    };
    std::vector<std::string> device_keys;
    for (std::size_t i = 0; i < shapes.size(); ++i)
        device_keys.push_back("ip=" + ips[i] + ",delay=0," +
                              with(shapes[i].keys, '#', uuid_of(ips[i])));
    ChildProcess sim(devsim_command(lab("LAB_DEV1_NS"), device_keys));
    ASSERT_TRUE(sim.wait_for("ready", scaled(10s)));

    auto socket = net::open_bound_socket(lab("LAB_HOST_IP1"), 0);
    ASSERT_TRUE(socket);
    ASSERT_FALSE(socket->set_receive_timeout(scaled(2s)));
    DeviceList list;
    Admission admission(list);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        ASSERT_FALSE(socket->send_to(ssdp::SEARCH_REQUEST, net::Endpoint{ips[i], 1900}));
        const net::ReceiveResult answer = socket->receive(8192);
        ASSERT_TRUE(answer) << shapes[i].keys;
        const SSDPRecord record = parse_ssdp_data(answer.datagram.data);
        admission.add_new_item_task(record, answer.datagram.from, false);
    }

    ASSERT_EQ(list.devices().size(), shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const DeviceList::Entry row = listed_at(list, ips[i]);
        ASSERT_NE(row, nullptr) << shapes[i].keys;
        const std::string last_octet = ips[i].substr(ips[i].rfind('.') + 1);
        EXPECT_EQ(tag_name(row->tag), shapes[i].tag) << shapes[i].keys;
        EXPECT_EQ(row->name, with(shapes[i].name, '@', last_octet)) << shapes[i].keys;
        EXPECT_EQ(row->link, with(shapes[i].link, '@', ips[i])) << shapes[i].keys;
    }
    // The Windows PC's description was asked for with its whole query.
    const std::string windows_request =
        "http " + ips[0] + " GET /upnphost/udhisapi.dll?content=uuid:" + uuid_of(ips[0]) +
        " -> 200";
    bool asked = false;
    for (const auto& line : sim.drain(300ms)) asked = asked || line == windows_request;
    EXPECT_TRUE(asked) << windows_request;
}

TEST(AdmissionLab, ForeignNotifyCostsNoFetchAndAddsNothing) {
    const std::string ip = lab("LAB_DEV1_IPS").substr(0, lab("LAB_DEV1_IPS").find(' '));
    ChildProcess sim(devsim_command(lab("LAB_DEV1_NS"), {"ip=" + ip + ",model=Box"}));
    ASSERT_TRUE(sim.wait_for("ready", scaled(10s)));
    DeviceList list;
    Admission admission(list);
    admission.add_new_item_task({"Box", "1", "http://" + ip + ":80/description.xml", ip, "x"},
                                net::Endpoint{ip, 1900}, true);
    EXPECT_TRUE(list.devices().empty());
    for (const auto& line : sim.drain(300ms)) EXPECT_NE(line.rfind("http ", 0), 0u) << line;
}

// A search whose answers go to real admissions.
class AdmittingHost : public SearchHost {
  public:
    explicit AdmittingHost(Admission& admission) : _admission(admission) {}
    std::vector<net::Adapter> adapters() override { return net::list_adapters(); }
    void add_new_item_task(const SSDPRecord& record, const net::Endpoint& from,
                           bool notify) override {
        _admission.add_new_item_task(record, from, notify);
    }

  private:
    Admission& _admission;
};

TEST(AdmissionLab, TricklingDescriptionServersDoNotStarveAdmission) {
    std::vector<std::string> ips;
    std::istringstream all(lab("LAB_DEV1_IPS"));
    for (std::string ip; all >> ip;) ips.push_back(ip);
    ASSERT_GE(ips.size(), 33u) << "run in a lab with --dev1 33";
    // 30 servers that send 256 bytes a second for ever, and 3 ordinary devices.
    std::vector<std::string> device_keys;
    for (std::size_t i = 0; i < 33; ++i)
        device_keys.push_back("ip=" + ips[i] + (i < 30 ? ",model=Box,fault=trickle" : ""));
    auto command = devsim_command(lab("LAB_DEV1_NS"), device_keys);
    command.insert(command.end(), {"--http-threads", "64"});
    ChildProcess sim(command);
    ASSERT_TRUE(sim.wait_for("ready", scaled(10s)));

    DeviceList list;
    Admission admission(list);
    AdmittingHost host(admission);
    net::UdpSocket notify_socket;
    ASSERT_FALSE(notify_socket.bind("0.0.0.0", ssdp::MULTICAST_SSDP_PORT));
    Workers workers;
    NotifyReader reader(&notify_socket);
    reader.start(workers);
    SsdpSearch search(&reader, host, workers);

    const auto search_started = std::chrono::steady_clock::now();
    search.ssdp_search_task();
    auto listed = [&] { return list.devices().size(); };
    const auto give_up = std::chrono::steady_clock::now() + scaled(30s);
    while (listed() < 33 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(20ms);
    const auto all_listed = std::chrono::steady_clock::now();

    EXPECT_EQ(listed(), 33u);
    // Each trickling fetch ends at the whole-fetch deadline; 16 admissions
    // at a time get through the 30 in two rounds, the first begun within
    // the second the devices take to answer.
    EXPECT_LE(all_listed - search_started, scaled(2 * net::FetchLimits{}.total_timeout + 2s));
    for (const DeviceList::Entry& row : list.devices()) {
        const bool trickles =
            std::find(ips.begin(), ips.begin() + 30, row->address()) != ips.begin() + 30;
        EXPECT_EQ(tag_name(row->tag), trickles ? "not_local" : "local") << row->address();
    }
    notify_socket.shutdown();
    EXPECT_TRUE(workers.wait_until_at_most(0, scaled(10s)));
}

// A handshake the network lost is made again, and the device is listed as
// it describes itself; a device that serves nothing (its port refuses, or
// never answers) still gets its row, named by its SERVER token, in bounded
// time. Drops are chosen, not random: the first SYN to one device, every
// SYN to another.
TEST(AdmissionLab, LostHandshakesAreMadeAgainAndSilentDevicesStillGetTheirRow) {
    std::vector<std::string> ips;
    std::istringstream all(lab("LAB_DEV1_IPS"));
    for (std::string ip; all >> ip;) ips.push_back(ip);
    ASSERT_GE(ips.size(), 3u);
    const std::string& first_syn_lost = ips[0];
    const std::string& never_answers = ips[1];
    const std::string& refuses = ips[2];
    ChildProcess sim(
        devsim_command(lab("LAB_DEV1_NS"),
                       {"ip=" + first_syn_lost + ",model=Box", "ip=" + never_answers + ",model=Box",
                        "ip=" + refuses + ",model=Box,description=0"}));
    ASSERT_TRUE(sim.wait_for("ready", scaled(10s)));
    const std::string netns = lab("LAB_DEV1_NS");
    testing::PacketDrop first_syn(
        netns, "input",
        "ip daddr " + first_syn_lost + " tcp dport 80 tcp flags & (syn | ack) == syn");
    testing::PacketDrop every_packet(netns, "input", "ip daddr " + never_answers + " tcp dport 80",
                                     testing::PacketDrop::EVERY);

    DeviceList list;
    Admission admission(list);
    std::vector<std::thread> threads;
    for (const std::string& ip : {first_syn_lost, never_answers, refuses}) {
        SSDPRecord record{"Box", "1", "http://" + ip + ":80/description.xml", ip, uuid_of(ip)};
        threads.emplace_back([&admission, record, ip] {
            admission.add_new_item_task(record, net::Endpoint{ip, 1900}, false);
        });
    }
    // Every admission ends: a device that never answers costs no more than
    // the fetch's deadline.
    const auto give_up = std::chrono::steady_clock::now() +
                         scaled(std::chrono::duration_cast<std::chrono::milliseconds>(
                             net::FetchLimits{}.deadline + 5s));
    while (list.devices().size() < 3 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(list.devices().size(), 3u);
    for (auto& t : threads) t.join();

    auto row_of = [&](const std::string& ip) {
        for (const DeviceList::Entry& row : list.devices())
            if (row->address() == ip) return row;
        return DeviceList::Entry{};
    };
    const std::string last_octet = first_syn_lost.substr(first_syn_lost.rfind('.') + 1);
    ASSERT_TRUE(row_of(first_syn_lost) && row_of(never_answers) && row_of(refuses));
    EXPECT_EQ(tag_name(row_of(first_syn_lost)->tag), "local");
    EXPECT_EQ(row_of(first_syn_lost)->name, "Box " + last_octet);
    EXPECT_EQ(row_of(first_syn_lost)->link, "http://" + first_syn_lost + "/index.html");
    for (const std::string& ip : {never_answers, refuses}) {
        EXPECT_EQ(tag_name(row_of(ip)->tag), "not_local") << ip;
        EXPECT_EQ(row_of(ip)->name, "Box") << ip;
        EXPECT_EQ(row_of(ip)->link, ip) << ip;
    }
    // The first SYN was indeed dropped, and only that one.
    EXPECT_EQ(first_syn.dropped(), 1);
}

// A fetch's stop ends it at once, whether it is reading a server that
// trickles or waiting for a handshake that never comes (an address where no
// device is), and leaves the rest of the program's network alone.
TEST(AdmissionLab, AStoppedFetchEndsAtOnce) {
    std::vector<std::string> ips;
    std::istringstream all(lab("LAB_DEV1_IPS"));
    for (std::string ip; all >> ip;) ips.push_back(ip);
    ASSERT_GE(ips.size(), 2u);
    const std::string& trickles = ips[0];
    const std::string& never_answers = ips[1];
    ChildProcess sim(
        devsim_command(lab("LAB_DEV1_NS"), {"ip=" + trickles + ",model=Box,fault=trickle"}));
    ASSERT_TRUE(sim.wait_for("ready", scaled(10s)));

    for (const std::string& ip : {trickles, never_answers}) {
        std::stop_source stop;
        std::optional<std::string> body = std::string("not yet");
        std::thread fetch([&] {
            body = net::http_get("http://" + ip + "/description.xml", {}, stop.get_token());
        });
        std::this_thread::sleep_for(700ms);  // well into the transfer or the handshake
        const auto stopped = std::chrono::steady_clock::now();
        stop.request_stop();
        fetch.join();
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, scaled(300ms)) << ip;
        EXPECT_FALSE(body) << ip;
    }
    EXPECT_FALSE(net::network_stopped());
}

// Hostile LOCATIONs and redirects: a description is fetched from its
// sender alone, never from this computer or another host, and credentials
// in a URL never reach the device. A listener on this host's loopback and
// a second device's log show what would have been fetched.
TEST(AdmissionLab, FetchesOnlyFromTheSender) {
    std::vector<std::string> ips;
    std::istringstream all(lab("LAB_DEV1_IPS"));
    for (std::string ip; all >> ip;) ips.push_back(ip);
    ASSERT_GE(ips.size(), 10u);
    const std::string& device = ips[0];  // serves its own description
    const std::string& other = ips[1];   // another host, which must hear nothing

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length), 0);
    const std::string port = std::to_string(ntohs(local.sin_port));
    const std::string loopback = "http://127.0.0.1:" + port + "/description.xml";

    ChildProcess sim(devsim_command(
        lab("LAB_DEV1_NS"),
        {"ip=" + device + ",model=Box", "ip=" + other + ",model=Box",
         "ip=" + ips[2] + ",model=Box,redirect_to=http://" + other + "/description.xml",
         "ip=" + ips[3] + ",model=Box,redirect_to=" + loopback}));
    ASSERT_TRUE(sim.wait_for("ready", scaled(10s)));

    const struct {
        std::string location, sender;
        std::string tag;
        std::optional<std::string> pointed_to;
    } cases[] = {
        // The sender's own description, its credentials dropped.
        {"http://user:secret@" + device + "/description.xml", device, "local", std::nullopt},
        {loopback, ips[4], "not_local", "127.0.0.1"},
        {"http://0.0.0.0:" + port + "/description.xml", ips[5], "not_local", "0.0.0.0"},
        {"http://[::1]:" + port + "/description.xml", ips[6], "not_local", "::1"},
        {"http://" + other + "/description.xml", ips[7], "not_local", other},
        // Redirects off the sender are not followed: a fallback row.
        {"http://" + ips[2] + "/description.xml", ips[2], "not_local", std::nullopt},
        {"http://" + ips[3] + "/description.xml", ips[3], "not_local", std::nullopt},
    };
    DeviceList list;
    Admission admission(list);
    for (const auto& c : cases) {
        const std::string host = net::parse_location(c.location).value().host;
        admission.add_new_item_task({"Box", "1", c.location, host, ""},
                                    net::Endpoint{c.sender, 1900}, false);
    }
    ASSERT_EQ(list.devices().size(), std::size(cases));
    for (const auto& c : cases) {
        const DeviceList::Entry row = listed_at(list, c.sender);
        ASSERT_NE(row, nullptr) << c.location;
        EXPECT_EQ(tag_name(row->tag), c.tag) << c.location;
        EXPECT_EQ(row->pointed_to, c.pointed_to) << c.location;
    }
    EXPECT_EQ(listed_at(list, device)->name, "Box " + device.substr(device.rfind('.') + 1));

    const int accepted = ::accept(listener, nullptr, nullptr);
    EXPECT_LT(accepted, 0) << "a connection reached this host's loopback";
    if (accepted >= 0) ::close(accepted);
    ::close(listener);
    bool device_asked = false;
    for (const auto& line : sim.drain(300ms)) {
        EXPECT_NE(line.rfind("http " + other + " ", 0), 0u) << line;
        EXPECT_EQ(line.find("authorization"), std::string::npos) << line;
        device_asked = device_asked || line == "http " + device + " GET /description.xml -> 200";
    }
    EXPECT_TRUE(device_asked);
}

}  // namespace
}  // namespace sondrik
