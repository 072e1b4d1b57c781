// End-to-end tests of sondrik2-devsim in the lab: the simulator runs in the
// device namespaces, and these tests search and listen from the host
// namespace, checking what arrives on the wire and what the simulator logs.
//
// Run through tests/lab/lab.sh with --devsim=PATH_TO_SIMULATOR.
#include <errno.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "lab_support.h"

using namespace labtest;

namespace {

// Host-side address on the first lab subnet. Client sockets are bound to it, so it is both where
// answers come back to and the text expected after "search " and "->" in the simulator's log.
constexpr char kHost1[] = "198.18.1.1";
// Host-side address on the second subnet, used where a test has to search through the other
// adapter as well.
constexpr char kHost2[] = "198.18.2.1";

// Read from the environment at each call. main refuses to start the tests when the variable is
// empty, so callers use the name unchecked.
std::string dev1Ns() {
    return labEnv("LAB_DEV1_NS");
}

// Builds the uuid a device has when its keys name none. The last eight hex digits are the IPv4
// address: c6.12.01 is 198.18.1, so 0x0a gives ...c612010a for 198.18.1.10. It fits addresses in
// 198.18.1.x only, with an argument from 0 to 255; a larger one would print more than two digits.
std::string defaultUuid(int last_octet_hex_of_198_18_1) {
    char text[64];
    std::snprintf(text, sizeof text, "5d3f0000-0000-4000-8000-0000c61201%02x",
                  last_octet_hex_of_198_18_1);
    return text;
}

// Spells out a whole search answer, so tests compare every byte, including header order and the
// empty EXT line. `location_line` has to bring its own "LOCATION: " and CR LF, because nothing is
// put between it and SERVER; an empty string would therefore give an answer without a LOCATION.
std::string answerBytes(const std::string& location_line, const std::string& server,
                        const std::string& st, const std::string& usn) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\n" + location_line +
           "SERVER: " + server + "\r\nST: " + st + "\r\nUSN: " + usn + "\r\n\r\n";
}

// A multiset, because answers may arrive in any order yet a device that answers twice must count
// twice. Comparing it with an expected multiset checks who answered and how often in one step.
std::multiset<std::string> sources(const std::vector<Received>& got) {
    std::multiset<std::string> ips;
    for (const auto& r : got) ips.insert(r.from_ip);
    return ips;
}

// Finds the first message from `ip`, or nullptr when there is none. The pointer goes into `got`,
// so that vector has to be a named one that stays alive and unchanged while the pointer is used;
// passing a temporary would leave it dangling.
const Received* from(const std::vector<Received>& got, const std::string& ip) {
    for (const auto& r : got) {
        if (r.from_ip == ip) return &r;
    }
    return nullptr;
}

// Needed because a listener on port 1900 in the group can also hear the M-SEARCH datagrams the
// tests themselves multicast. The vector is taken by value, so filtering works on a private copy,
// and the order of arrival is kept.
std::vector<Received> onlyNotifies(std::vector<Received> got) {
    std::erase_if(got, [](const Received& r) { return !r.data.starts_with("NOTIFY "); });
    return got;
}

}  // namespace

// ------------------------------------------------------------------ searches

TEST(DevsimSearch, AnswersRootdeviceAllAndOwnUuidOnly) {
    // One device keeps the defaults and the other overrides uuid, port and firmware, so each case
    // checks both kinds at once. delay=0 switches the random answer delay off; without it every
    // case would have to wait out its MX.
    DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10,delay=0", "--device",
                                 "ip=198.18.1.11,delay=0,uuid=cafe-11,http_port=8080,fw=2.1"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket client(kHost1);

    // The expected strings show where each key surfaces: http_port in the LOCATION's port (80
    // unless set), fw as the last part of SERVER (1.0.0 unless set), and uuid in the USN.
    const std::string uuid10 = defaultUuid(0x0a);
    const std::string loc10 = "LOCATION: http://198.18.1.10:80/description.xml\r\n";
    const std::string loc11 = "LOCATION: http://198.18.1.11:8080/description.xml\r\n";
    const std::string server10 = "Linux/5.10 UPnP/1.0 SimDevice/1.0.0";
    const std::string server11 = "Linux/5.10 UPnP/1.0 SimDevice/2.1";
    // Each case maps a source address to the exact bytes expected from it. An empty map means that
    // nobody may answer: an unknown uuid, a foreign device type, a known type with something
    // appended, or no ST header at all.
    const struct {
        std::string datagram;
        std::map<std::string, std::string> expected;  // source ip -> exact answer
    } cases[] = {
        {searchMessage("upnp:rootdevice"),
         {{"198.18.1.10",
           answerBytes(loc10, server10, "upnp:rootdevice", "uuid:" + uuid10 + "::upnp:rootdevice")},
          {"198.18.1.11",
           answerBytes(loc11, server11, "upnp:rootdevice", "uuid:cafe-11::upnp:rootdevice")}}},
        {searchMessage("ssdp:all"),
         {{"198.18.1.10",
           answerBytes(loc10, server10, "upnp:rootdevice", "uuid:" + uuid10 + "::upnp:rootdevice")},
          {"198.18.1.11",
           answerBytes(loc11, server11, "upnp:rootdevice", "uuid:cafe-11::upnp:rootdevice")}}},
        {searchMessage("uuid:cafe-11"),
         {{"198.18.1.11", answerBytes(loc11, server11, "uuid:cafe-11", "uuid:cafe-11")}}},
        {searchMessage("uuid:" + uuid10),
         {{"198.18.1.10", answerBytes(loc10, server10, "uuid:" + uuid10, "uuid:" + uuid10)}}},
        // Lower-case header names without a space after the colon, LF line ends.
        {"M-SEARCH * HTTP/1.1\nhost:239.255.255.250:1900\nman:\"ssdp:discover\"\nmx:1\n"
         "st:uuid:cafe-11\n\n",
         {{"198.18.1.11", answerBytes(loc11, server11, "uuid:cafe-11", "uuid:cafe-11")}}},
        {searchMessage("uuid:" + defaultUuid(0x0c)), {}},
        {searchMessage("urn:schemas-upnp-org:device:MediaRenderer:1"), {}},
        {searchMessage("upnp:rootdevice::extra"), {}},
        {"M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMX: 1\r\n\r\n", {}},
    };

    // Sums the answers over all cases, so that the log can be checked at the end against what
    // really arrived on the wire.
    size_t answered = 0;
    for (const auto& c : cases) {
        client.sendTo("239.255.255.250", 1900, c.datagram);
        // Asks for as many answers as the case expects. The size is asserted before the loop,
        // since a missing answer would otherwise go unnoticed there: the loop visits only what
        // came.
        const auto got = client.receive(c.expected.size(), milliseconds(2000));
        ASSERT_EQ(got.size(), c.expected.size()) << c.datagram;
        for (const Received& r : got) {
            const auto it = c.expected.find(r.from_ip);
            ASSERT_NE(it, c.expected.end()) << "unexpected answer from " << r.from_ip;
            EXPECT_EQ(r.from_port, 1900);
            EXPECT_EQ(r.data, it->second);
        }
        EXPECT_EQ(sources(got).size(), c.expected.size()) << "duplicate answers";
        answered += got.size();
    }

    // Log lines reach the test by another way than the datagrams, so an answer can be in hand
    // before its line is. Waiting for the full count first keeps the exact comparisons below from
    // racing with the simulator's output.
    ASSERT_TRUE(sim.waitForCount("answer ", answered, milliseconds(1000)));
    const std::string dst = std::string(kHost1) + ":" + std::to_string(client.port());
    const auto answer_lines = sim.linesStartingWith("answer ");
    EXPECT_EQ(answer_lines.size(), answered);
    // The uuid-overriding device answers the root device search, ssdp:all, its own uuid and the
    // lower-case variant, which makes 4. The other answers the first two and its own uuid, which
    // makes 3. Together that is the 7 counted in `answered`.
    EXPECT_EQ(std::count(answer_lines.begin(), answer_lines.end(), "answer 198.18.1.11 -> " + dst),
              4);
    EXPECT_EQ(std::count(answer_lines.begin(), answer_lines.end(), "answer 198.18.1.10 -> " + dst),
              3);
    // Searches are logged whether or not anyone answers: all 9 datagrams appear, including the 4
    // that got no answer and the one without an ST.
    EXPECT_EQ(sim.linesStartingWith("search ").size(), std::size(cases));
}

TEST(DevsimSearch, LogsEverySearchByteForByte) {
    DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10,delay=0"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    // Two sockets on the same address differ only by port. That is enough to tell in the log, and
    // by where answers arrive, which sender a line or an answer belongs to.
    UdpSocket a(kHost1);
    UdpSocket b(kHost1);

    // An ST nobody answers, with a space, a backslash and binary bytes after
    // the headers; a search with the wrong version; and a NOTIFY, which is
    // not a search and is not logged.
    const std::string odd("M-SEARCH * HTTP/1.1\r\nST: urn:x test\\1\r\nMX: 1\r\n\r\n\x00\xff", 48);
    // Names a target every device would answer, but with HTTP/1.0 in the request line. The search
    // must be logged and still get no answer, so the version alone makes the difference.
    const std::string old_version = "M-SEARCH * HTTP/1.0\r\nST: ssdp:all\r\n\r\n";
    const std::string notify =
        "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: upnp:rootdevice\r\n"
        "NTS: ssdp:alive\r\n\r\n";
    // The order of sending matters, as the log is compared below as an ordered list. The unicast
    // search goes last and is the only one of the four that deserves an answer.
    a.sendTo("239.255.255.250", 1900, odd);
    b.sendTo("239.255.255.250", 1900, old_version);
    a.sendTo("239.255.255.250", 1900, notify);
    b.sendTo("198.18.1.10", 1900, searchMessage("upnp:rootdevice", 3));  // unicast

    // Socket b sent two searches, and one answer accounts for the unicast one. Socket a sent a
    // search for an unknown target and a NOTIFY, so by now its queue must be empty.
    EXPECT_EQ(b.receive(1, milliseconds(2000)).size(), 1u);
    EXPECT_TRUE(a.receive(0, milliseconds(0)).empty());
    ASSERT_TRUE(sim.waitForCount("search ", 3, milliseconds(1000)));

    // In the st= field a space is written as \x20 and a backslash as \x5c, so the value stays a
    // single word and can be turned back unambiguously: the test\1 that was sent reads test\x5c1.
    // The hex field carries the datagram unescaped and whole, and len is its size in bytes.
    const std::string pa = "search 198.18.1.1:" + std::to_string(a.port());
    const std::string pb = "search 198.18.1.1:" + std::to_string(b.port());
    const std::vector<std::string> expected = {
        pa + " st=urn:x\\x20test\\x5c1 len=48 hex=" + hex(odd),
        pb + " st=ssdp:all len=" + std::to_string(old_version.size()) + " hex=" + hex(old_version),
        pb + " st=upnp:rootdevice len=" +
            std::to_string(searchMessage("upnp:rootdevice", 3).size()) +
            " hex=" + hex(searchMessage("upnp:rootdevice", 3)),
    };
    // Comparing the complete list also proves an absence: a line for the NOTIFY would make it four
    // entries long.
    EXPECT_EQ(sim.linesStartingWith("search "), expected);
    EXPECT_EQ(sim.linesStartingWith("answer ").size(), 1u);
}

TEST(DevsimSearch, UnicastSearchIsAnsweredOnlyByTheAddressedDevice) {
    // All three addresses live in one namespace and would all match ssdp:all. Only the destination
    // address of the datagram can tell the simulator which device was meant.
    DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10,delay=0", "--device",
                                 "ip=198.18.1.11,delay=0", "--device", "ip=198.18.1.12,delay=0"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket client(kHost1);

    // A search for everything, sent to one address. A simulator that looked at the ST alone would
    // answer three times here.
    client.sendTo("198.18.1.11", 1900, searchMessage("ssdp:all"));
    EXPECT_EQ(sources(client.receive(1, milliseconds(2000))),
              std::multiset<std::string>{"198.18.1.11"});
    // The subnet broadcast reaches everybody, like the group.
    client.sendTo("198.18.1.255", 1900, searchMessage("ssdp:all"));
    EXPECT_EQ(sources(client.receive(3, milliseconds(2000))),
              (std::multiset<std::string>{"198.18.1.10", "198.18.1.11", "198.18.1.12"}));
}

TEST(DevsimSearch, RepeatSendsEachAnswerNTimesFiftyMsApart) {
    // Only the first device repeats. The second is there to show that repeat belongs to one device
    // and does not spread to its neighbours.
    DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10,delay=0,repeat=3", "--device",
                                 "ip=198.18.1.11,delay=0"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket client(kHost1);

    client.search("upnp:rootdevice");
    // Four answers are due, three from the repeating device and one from the other. The further
    // 400 ms are several times the 50 ms gap, so a surplus copy would still be collected and break
    // the comparison that follows.
    const auto got = client.receive(4, milliseconds(2000), milliseconds(400));
    ASSERT_EQ(sources(got), (std::multiset<std::string>{"198.18.1.10", "198.18.1.10", "198.18.1.10",
                                                        "198.18.1.11"}));
    std::vector<Received> repeats;
    for (const auto& r : got) {
        if (r.from_ip == "198.18.1.10") repeats.push_back(r);
    }
    // Each copy is compared with the first and timed against the one before it. The lower bound is
    // 35 ms rather than 50 because the times are taken on receipt: a copy that arrives late
    // followed by one that arrives promptly makes the measured gap shorter than the one kept by
    // the sender.
    for (size_t i = 1; i < repeats.size(); ++i) {
        EXPECT_EQ(repeats[i].data, repeats[0].data);
        const auto gap = repeats[i].at - repeats[i - 1].at;
        EXPECT_GE(gap, milliseconds(35));
        EXPECT_LE(gap, slack(milliseconds(250)));
    }
    // The space after the address in the prefix keeps a longer address that begins with the same
    // digits from being counted.
    EXPECT_TRUE(sim.waitForCount("answer 198.18.1.10 ", 3, milliseconds(500)));
}

TEST(DevsimSearch, RepeatMsSetsTheGapBetweenRepeatedAnswers) {
    // Three gaps of 300 ms put the last copy about 900 ms after the first, well within the 3000 ms
    // allowed below.
    DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10,delay=0,repeat=4,repeat_ms=300"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket client(kHost1);

    client.search("upnp:rootdevice");
    // The extra wait of 500 ms is longer than one gap of 300 ms, so a fifth answer would be seen
    // and fail the count.
    const auto got = client.receive(4, milliseconds(3000), milliseconds(500));
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 1; i < got.size(); ++i) {
        const auto gap = got[i].at - got[i - 1].at;
        // 250 ms is far above the 50 ms used when repeat_ms is not given, so a simulator that
        // ignored the key could not pass.
        EXPECT_GE(gap, milliseconds(250));
        EXPECT_LE(gap, milliseconds(500));
    }
}

TEST(DevsimSearch, RandomDelaysSpreadWithinMx) {
    // No delay key here, so each device draws its own random delay. The seed is fixed so that the
    // minimum spread asserted below does not depend on the luck of a run.
    DevsimProcess sim(dev1Ns(),
                      {"--seed", "42", "--device", "ip=198.18.1.10", "--device", "ip=198.18.1.11",
                       "--device", "ip=198.18.1.12", "--device", "ip=198.18.1.13"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket client(kHost1);

    // MX is the longest time, in seconds, that a device may wait before answering. With 1 the four
    // answers have to spread out within the second; with 0 there is no room to wait, so only the
    // upper bound is checked.
    for (const int mx : {1, 0}) {
        const auto sent = Clock::now();
        client.search("upnp:rootdevice", mx);
        const auto got = client.receive(4, milliseconds(3000), milliseconds(100));
        ASSERT_EQ(got.size(), 4u) << "MX " << mx;
        // The earliest and latest times are searched for rather than read off the ends, so the
        // check does not rest on the order in which receive returns the answers.
        Clock::time_point first = got.front().at, last = got.front().at;
        for (const auto& r : got) {
            first = std::min(first, r.at);
            last = std::max(last, r.at);
        }
        // The bound is MX plus 400 ms for delivery: 1400 ms for MX 1 and 400 ms for MX 0, before
        // any slack. It is measured from just before the search was sent, so it includes the
        // sending itself.
        EXPECT_LE(last - sent, slack(milliseconds(mx * 1000 + 400))) << "MX " << mx;
        if (mx == 1) {
            EXPECT_GE(last - first, milliseconds(100)) << "answers not spread";
        }
    }
}

TEST(DevsimSearch, DeviceOnBothAdaptersAnswersEachHostAddress) {
    // One simulator owns an address on each subnet. A search arriving through either adapter
    // concerns both devices, so each of the two host addresses has to hear from both.
    DevsimProcess sim(labEnv("LAB_BOTH_NS"), {"--device", "ip=198.18.1.250,delay=0", "--device",
                                              "ip=198.18.2.250,delay=0"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket via_eth0(kHost1);
    UdpSocket via_eth1(kHost2);

    // The clients take turns, each collecting its two answers before the other one searches. The
    // source addresses show that a device answers as itself even when the search came in through
    // the other subnet.
    for (UdpSocket* client : {&via_eth0, &via_eth1}) {
        client->search("upnp:rootdevice");
        EXPECT_EQ(sources(client->receive(2, milliseconds(2000))),
                  (std::multiset<std::string>{"198.18.1.250", "198.18.2.250"}));
    }
    ASSERT_TRUE(sim.waitForCount("answer ", 4, milliseconds(1000)));
    const auto answers = sim.linesStartingWith("answer ");
    // Two devices times two clients make four lines, each expected exactly once. An answer sent
    // twice to one client and never to the other would keep the total at four but fail here.
    for (const std::string dev : {"198.18.1.250", "198.18.2.250"}) {
        for (const auto& [host, port] :
             {std::pair{kHost1, via_eth0.port()}, std::pair{kHost2, via_eth1.port()}}) {
            const std::string line = "answer " + dev + " -> " + host + ":" + std::to_string(port);
            EXPECT_EQ(std::count(answers.begin(), answers.end(), line), 1) << line;
        }
    }
}

TEST(DevsimSearch, SurvivesAnyDatagram) {
    DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10,delay=0"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket client(kHost1);

    // The generator starts from a fixed seed, and the standard fixes what mt19937 produces, so the
    // same junk is sent in each run and a crash can be reproduced.
    std::mt19937 rng(7);
    auto random_bytes = [&](size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(rng());
        return s;
    };
    // Requests cut off at various points, header lines made of colons or overlong values, and an
    // MX too large for any integer type. In the largest one the request line takes 21 bytes, and
    // 21 + 65486 = 65507 is the most UDP over IPv4 can carry (65535 less 20 bytes of IP and 8 of
    // UDP header).
    std::vector<std::string> junk = {
        "",
        "M",
        "M-SEARCH",
        "M-SEARCH * HTTP/1.1",
        "M-SEARCH * HTTP/1.1\r\nST:",
        "M-SEARCH * HTTP/1.1\r\n" + std::string(60000, ':'),
        "M-SEARCH * HTTP/1.1\r\nST: " + std::string(65000, 'a'),
        "M-SEARCH * HTTP/1.1\r\n" + random_bytes(65486),  // largest UDP payload
        std::string("M-SEARCH * HTTP/1.1\r\nST: uuid:\0\r\n\r\n", 33),
        "M-SEARCH * HTTP/1.1\r\nMX: 99999999999999999999999999\r\nST: urn:none\r\n\r\n",
    };
    // Adds 200 datagrams of pure noise, from 0 to 1499 bytes long. The lengths come from the same
    // generator, so they too are the same each time.
    for (int i = 0; i < 200; ++i) junk.push_back(random_bytes(rng() % 1500));
    for (const auto& d : junk) client.sendTo("198.18.1.10", 1900, d);

    // A valid search from the same socket follows the junk. Its answer shows that the simulator
    // still works; the check that the process is running would pass for one that hangs as well.
    client.search("upnp:rootdevice");
    const auto got = client.receive(1, milliseconds(3000));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].data.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(sim.running()) << sim.errors();
}

// ------------------------------------------------------------------- NOTIFYs

TEST(DevsimNotify, MakerModelsNotifyRightAfterAnswering) {
    // Four devices that differ in what decides about the extra NOTIFY: a maker model that also
    // repeats its answers, a maker model written in lower case, the same model with maker=0, and a
    // default model. Only the first two may send one, so the model is compared without regard to
    // case and maker=0 overrides it.
    DevsimProcess sim(
        dev1Ns(),
        {"--device", "ip=198.18.1.10,model=XQ7-AX,fw=4.7.9,repeat=2,delay=0", "--device",
         "ip=198.18.1.11,model=vimbrel,delay=0", "--device",
         "ip=198.18.1.12,model=Vimbrel,maker=0,delay=0", "--device", "ip=198.18.1.13,delay=0"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    // The listener sits on the SSDP port and in the group, where NOTIFYs go. Searches are sent
    // from a separate socket, so the answers come back there and do not mix with them.
    UdpSocket listener("0.0.0.0", 1900);
    listener.joinSsdpGroup("eth0");
    UdpSocket client(kHost1);

    // No answer, no NOTIFY.
    client.search("urn:schemas-upnp-org:device:Basic:1");
    // Nobody matches the searched type. The NOTIFY is tied to having answered and not to having
    // seen a search, so 300 ms of listening must bring none.
    EXPECT_TRUE(onlyNotifies(listener.receive(0, milliseconds(0), milliseconds(300))).empty());

    client.search("upnp:rootdevice");
    // The first device answers twice because of repeat=2 and the other three once each, which
    // makes five.
    EXPECT_EQ(client.receive(5, milliseconds(2000)).size(), 5u);
    const auto notifies = onlyNotifies(listener.receive(2, milliseconds(2000)));
    ASSERT_EQ(sources(notifies), (std::multiset<std::string>{"198.18.1.10", "198.18.1.11"}));
    // The comparison of sources just above has established that a message from this address
    // exists, so the pointer is used without a check.
    const Received* xq7 = from(notifies, "198.18.1.10");
    EXPECT_EQ(xq7->from_port, 1900);
    EXPECT_EQ(xq7->data,
              "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800\r\n"
              "LOCATION: http://198.18.1.10:80/description.xml\r\nNT: upnp:rootdevice\r\n"
              "NTS: ssdp:alive\r\nSERVER: Linux/5.10 UPnP/1.0 XQ7-AX/4.7.9\r\n"
              "USN: uuid:" +
                  defaultUuid(0x0a) + "::upnp:rootdevice\r\n\r\n");

    // The NOTIFY follows both of the device's answers.
    ASSERT_TRUE(sim.waitForCount("notify alive ", 2, milliseconds(1000)));
    // Picks this device's lines out of the log in their original order. Answer lines are cut at "
    // -> ", as the client's port varies from run to run. A notify line has no such part; find then
    // gives npos and substr keeps the whole line.
    std::vector<std::string> xq7_log;
    for (const auto& l : sim.lines()) {
        if (l.ends_with(" 198.18.1.10") || l.starts_with("answer 198.18.1.10 ")) {
            xq7_log.push_back(l.substr(0, l.find(" -> ")));
        }
    }
    // The exact sequence shows two things at once: the NOTIFY waits for the repeated answer too,
    // and it is sent once rather than once per answer.
    EXPECT_EQ(xq7_log, (std::vector<std::string>{"answer 198.18.1.10", "answer 198.18.1.10",
                                                 "notify alive 198.18.1.10"}));
}

TEST(DevsimNotify, StdinCommandsSendAliveAndByebye) {
    // The second device has location=0 and a uuid of its own, which the byebye and the missing
    // LOCATION are checked against further down.
    DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10,delay=0", "--device",
                                 "ip=198.18.1.11,location=0,uuid=u-11,delay=0"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket listener("0.0.0.0", 1900);
    listener.joinSsdpGroup("eth0");

    const std::string uuid10 = defaultUuid(0x0a);
    const std::string alive10 =
        "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800\r\n"
        "LOCATION: http://198.18.1.10:80/description.xml\r\nNT: upnp:rootdevice\r\n"
        "NTS: ssdp:alive\r\nSERVER: Linux/5.10 UPnP/1.0 SimDevice/1.0.0\r\n"
        "USN: uuid:" +
        uuid10 + "::upnp:rootdevice\r\n\r\n";
    // A byebye carries only the type, the kind and the USN. CACHE-CONTROL, LOCATION and SERVER,
    // all present in the alive message above, must be missing, and the byte-for-byte comparison
    // enforces that.
    auto byebye = [](const std::string& uuid) {
        return "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: upnp:rootdevice\r\n"
               "NTS: ssdp:byebye\r\nUSN: uuid:" +
               uuid + "::upnp:rootdevice\r\n\r\n";
    };

    // Commands are lines on the simulator's standard input, so the newline is part of each one.
    // Every step waits for its datagrams before the next command is sent; that keeps the messages
    // of different commands apart.
    sim.send("notify alive 198.18.1.10\n");
    auto got = listener.receive(1, milliseconds(2000));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].from_ip, "198.18.1.10");
    EXPECT_EQ(got[0].from_port, 1900);
    EXPECT_EQ(got[0].data, alive10);
    // A multicast socket on Linux sends with a TTL of 1 unless told otherwise, so 2 or more shows
    // that the simulator sets its own value. The upper bound keeps the datagrams from travelling
    // far.
    EXPECT_GE(got[0].ttl, 2);
    EXPECT_LE(got[0].ttl, 4);

    // "all" expands to one message per device. They are looked up by source address afterwards, so
    // the order of sending does not matter.
    sim.send("notify byebye all\n");
    got = listener.receive(2, milliseconds(2000));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(from(got, "198.18.1.10")->data, byebye(uuid10));
    EXPECT_EQ(from(got, "198.18.1.11")->data, byebye("u-11"));

    // location=0: no LOCATION in the device's NOTIFY nor in its answer.
    sim.send("notify alive 198.18.1.11\n");
    got = listener.receive(1, milliseconds(2000));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data.find("LOCATION"), std::string::npos) << got[0].data;
    EXPECT_NE(got[0].data.find("\r\nNTS: ssdp:alive\r\n"), std::string::npos);
    // A unicast search asks just the device without a LOCATION, so the single answer is certain to
    // be its own.
    UdpSocket client(kHost1);
    client.sendTo("198.18.1.11", 1900, searchMessage("ssdp:all"));
    const auto answer = client.receive(1, milliseconds(2000));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].data.find("LOCATION"), std::string::npos) << answer[0].data;

    // Mistakes are reported and send nothing.
    sim.send("notify alive 198.18.1.99\nnotify sideways all\ndance\n\n");
    EXPECT_TRUE(listener.receive(0, milliseconds(0), milliseconds(300)).empty());

    // Once the process has ended, its output is complete. The exact comparisons below therefore
    // need no further waiting.
    sim.send("quit\n");
    EXPECT_EQ(sim.waitExit(milliseconds(3000)), 0);
    // The list follows the order of the commands, with "all" taking the devices in the order they
    // were given. None of the mistaken commands left a line behind.
    EXPECT_EQ(sim.linesStartingWith("notify "),
              (std::vector<std::string>{"notify alive 198.18.1.10", "notify byebye 198.18.1.10",
                                        "notify byebye 198.18.1.11", "notify alive 198.18.1.11"}));
    const std::string errors = sim.errors();
    // An address without a device and an unknown command are reported differently. "notify
    // sideways all" counts as an unknown command too, and the message names its first word,
    // notify, rather than the word that was wrong.
    EXPECT_NE(errors.find("no device at 198.18.1.99"), std::string::npos) << errors;
    EXPECT_NE(errors.find("unknown command 'notify'"), std::string::npos) << errors;
    EXPECT_NE(errors.find("unknown command 'dance'"), std::string::npos) << errors;
}

TEST(DevsimNotify, EachNotifyLeavesThroughItsDevicesOwnAdapter) {
    // Both devices run in one process, which has to pick the outgoing adapter for each NOTIFY.
    // Leaving the choice to the routing table would send both multicasts through the same one.
    DevsimProcess sim(labEnv("LAB_BOTH_NS"),
                      {"--device", "ip=198.18.1.250", "--device", "ip=198.18.2.250"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket listener("0.0.0.0", 1900);
    // The group is joined on both adapters, so a NOTIFY that took the wrong way would still be
    // received, and the interface check below would catch it.
    listener.joinSsdpGroup("eth0");
    listener.joinSsdpGroup("eth1");

    sim.send("notify alive all\n");
    const auto got = listener.receive(2, milliseconds(2000));
    ASSERT_EQ(sources(got), (std::multiset<std::string>{"198.18.1.250", "198.18.2.250"}));
    // ifindex tells on which host adapter the datagram came in. That is compared with the adapter
    // on the same subnet as the device's address.
    EXPECT_EQ(from(got, "198.18.1.250")->ifindex, if_nametoindex("eth0"));
    EXPECT_EQ(from(got, "198.18.2.250")->ifindex, if_nametoindex("eth1"));
}

// -------------------------------------------------------------------- floods

TEST(DevsimFlood, PacedNotifiesWhileSearchesHttpAndCommandsAreServed) {
    // maker=0 matters here. The flooding device has a maker model and answers a search in
    // mid-flood, and an extra NOTIFY for that answer would add to the flooded ones and to the log
    // checked at the end.
    DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10,delay=0,model=Vimbrel,maker=0",
                                 "--device", "ip=198.18.1.11,delay=0"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket listener("0.0.0.0", 1900);
    listener.joinSsdpGroup("eth0");
    // 4,000 flooded NOTIFYs plus the one sent by command below.
    auto heard =
        std::async(std::launch::async, [&] { return listener.receive(4001, milliseconds(5000)); });

    // Taken before the command, so the limit checked after the requests covers the 500 ms of sleep
    // as well.
    const auto started = Clock::now();
    // 2000 per second for 2 seconds, that is 4000 NOTIFYs. A separate thread reads the listener
    // meanwhile, as otherwise they would pile up in its socket buffer while the test is busy with
    // requests.
    sim.send("flood 198.18.1.10 2000 2\n");
    std::this_thread::sleep_for(milliseconds(500));

    // Mid-flood, the flooding device and its neighbour still answer at once,
    // serve their documents and take commands.
    UdpSocket client(kHost1);
    // Both answers have to arrive within 300 ms, and receive is told to wait for nothing beyond
    // them. The flood is still going on at this point.
    client.search("upnp:rootdevice");
    const auto answers = client.receive(2, milliseconds(300), milliseconds(0));
    EXPECT_EQ(sources(answers), (std::multiset<std::string>{"198.18.1.10", "198.18.1.11"}));
    const HttpReply doc = httpRequest("198.18.1.10", 80, "/description.xml", milliseconds(1000));
    EXPECT_EQ(doc.status(), 200);
    // Two commands in one write. The settings line can only appear after the notify command has
    // been read, and waiting for it shows that commands are taken while the flood runs.
    sim.send("notify alive 198.18.1.11\nsettings 198.18.1.10\n");
    EXPECT_TRUE(sim.waitForCount("settings 198.18.1.10 none", 1, slack(milliseconds(300))));
    // Slack aside, 1500 ms is less than the two seconds the flood lasts. Had the loop served the
    // requests only after the flood, this could not hold.
    EXPECT_LT(Clock::now() - started, slack(milliseconds(1500))) << "the flood held up the loop";

    ASSERT_TRUE(sim.waitForCount("flood ", 1, milliseconds(4000))) << sim.errors();
    // get() blocks until the listening thread has collected its messages. The filter then drops
    // the test's own search, which went to the same group.
    const auto got = onlyNotifies(heard.get());
    EXPECT_EQ(sim.linesStartingWith("flood "),
              std::vector<std::string>{"flood 198.18.1.10 sent=4000"});

    std::vector<Received> flooded;
    for (const Received& r : got) {
        if (r.from_ip == "198.18.1.10") flooded.push_back(r);
    }
    // The neighbour's single NOTIFY has to be there in the midst of the flood, exactly once.
    EXPECT_EQ(std::count_if(got.begin(), got.end(),
                            [](const Received& r) { return r.from_ip == "198.18.1.11"; }),
              1);
    // UDP may drop a few datagrams at this rate, so up to 100 missing ones are tolerated. More
    // than 4000 would mean that the simulator sent too many, which no loss can explain.
    ASSERT_GE(flooded.size(), 3900u);
    EXPECT_LE(flooded.size(), 4000u);
    const std::string alive =
        "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800\r\n"
        "LOCATION: http://198.18.1.10:80/description.xml\r\nNT: upnp:rootdevice\r\n"
        "NTS: ssdp:alive\r\nSERVER: Linux/5.10 UPnP/1.0 Vimbrel/1.0.0\r\n"
        "USN: uuid:" +
        defaultUuid(0x0a) + "::upnp:rootdevice\r\n\r\n";
    // Every flooded message is compared in full, so a NOTIFY that got damaged or mixed with
    // another under load would be found.
    EXPECT_TRUE(std::all_of(flooded.begin(), flooded.end(), [&](const Received& r) {
        return r.data == alive && r.from_port == 1900;
    }));

    // Evenly paced over the two seconds: no burst at the start or the end.
    const auto span = flooded.back().at - flooded.front().at;
    // From the first to the last message the flood should take nearly its two seconds. A much
    // shorter span would mean that messages went out in bursts.
    EXPECT_GT(span, milliseconds(1800));
    EXPECT_LT(span, slack(milliseconds(2300)));
    // Splits the time span, not the count, in the middle. With even pacing about half of the
    // messages fall before that point: for 4000 received, the first half must hold 2000, give or
    // take 400. A burst at either end shifts the share beyond that.
    const auto half = flooded.front().at + span / 2;
    const auto first_half = std::count_if(flooded.begin(), flooded.end(),
                                          [&](const Received& r) { return r.at < half; });
    EXPECT_NEAR(static_cast<double>(first_half), flooded.size() / 2.0, flooded.size() * 0.1);

    // Only the one commanded NOTIFY is logged, not the flooded ones.
    EXPECT_EQ(sim.linesStartingWith("notify "),
              std::vector<std::string>{"notify alive 198.18.1.11"});
}

TEST(DevsimFlood, ReplacingStoppingAndBadCommands) {
    // Three devices: one whose flood is replaced, one whose flood is cut short by quitting, and
    // one that speaks only the legacy protocol and so cannot flood at all.
    DevsimProcess sim(dev1Ns(),
                      {"--device", "ip=198.18.1.10,delay=0", "--device", "ip=198.18.1.11,delay=0",
                       "--device", "ip=198.18.1.12,legacy=only"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();

    // Covers both ends of each range (0 and 100001 per second, 0 and 601 seconds), a negative
    // number, a number with a letter behind it, a missing field, an unknown address and a device
    // without SSDP. `error` is only a part of the message that has to turn up.
    const struct {
        std::string command;
        std::string error;
    } bad[] = {
        {"flood 198.18.1.10 0 1", "flood needs <ip|all> <per_second 1-100000> <seconds 1-600>"},
        {"flood 198.18.1.10 100001 1", "flood needs"},
        {"flood 198.18.1.10 10 0", "flood needs"},
        {"flood 198.18.1.10 10 601", "flood needs"},
        {"flood 198.18.1.10 -5 1", "flood needs"},
        {"flood 198.18.1.10 10x 1", "flood needs"},
        {"flood 198.18.1.10 10", "flood needs"},
        {"flood 198.18.1.99 10 1", "no device at 198.18.1.99"},
        {"flood 198.18.1.12 10 1", "device 198.18.1.12 speaks only the legacy protocol"},
    };
    // None of these may start a flood. A started one would leave an extra "flood" line and upset
    // the counts below.
    for (const auto& c : bad) sim.send(c.command + "\n");

    // "all" passes over the legacy-only device; a second flood for a device
    // reports the first one's count before it takes over.
    sim.send("flood all 100 5\n");
    // At 100 per second about 30 messages go out before the second command replaces this flood.
    // The limits of 15 to 50 below leave room for a slow start or a late command.
    std::this_thread::sleep_for(milliseconds(300));
    sim.send("flood 198.18.1.10 50 1\n");
    // The first line appears when the flood is replaced, the second when its successor ends a
    // second later. The first line's address and the trailing space keep the other device's flood
    // out of this count.
    ASSERT_TRUE(sim.waitForCount("flood 198.18.1.10 ", 2, milliseconds(2500))) << sim.errors();
    const auto first = sim.linesStartingWith("flood 198.18.1.10 ");
    ASSERT_EQ(first.size(), 2u);
    // Reads the number behind "sent=", which is five characters long. The first line has to be the
    // replaced flood's; the successor runs its full course of 50 per second for one second and
    // reports exactly 50.
    const int replaced = std::stoi(first[0].substr(first[0].find("sent=") + 5));
    EXPECT_GE(replaced, 15) << first[0];
    EXPECT_LE(replaced, 50) << first[0];
    EXPECT_EQ(first[1], "flood 198.18.1.10 sent=50");

    // Stopping cuts the other flood short and still reports it.
    sim.send("quit\n");
    EXPECT_EQ(sim.waitExit(milliseconds(3000)), 0);
    // The prefix stops before the last digit, so it matches all three devices. Two lines from the
    // first and one from the second make three; a flood wrongly started for the legacy-only device
    // would be a fourth.
    const auto others = sim.linesStartingWith("flood 198.18.1.1");
    ASSERT_EQ(others.size(), 3u) << sim.errors();
    const std::string& last = others.back();
    ASSERT_TRUE(last.starts_with("flood 198.18.1.11 sent=")) << last;
    // The flood was meant to send 500 in five seconds, but the quit comes after roughly 1.3
    // seconds, at about 130. Below 500 shows that it was cut off, at least 80 that it had been
    // running until then.
    const int cut = std::stoi(last.substr(last.find("sent=") + 5));
    EXPECT_GE(cut, 80) << last;
    EXPECT_LT(cut, 500) << last;

    const std::string errors = sim.errors();
    for (const auto& c : bad) EXPECT_NE(errors.find(c.error), std::string::npos) << c.command;
    // One newline for each bad command: every mistake gives exactly one line of error output, and
    // neither the valid floods nor the replacement add any.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), std::ssize(bad)) << errors;
}

// -------------------------------------------------------------------- faults

TEST(DevsimFaults, FaultyAnswersArriveAsConfigured) {
    // Faults are joined with "+", so one device can have several at once. usn=0 is a separate key
    // that leaves the USN header out altogether.
    DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10,fault=huge,delay=0", "--device",
                                 "ip=198.18.1.11,fault=noport+shortusn+badutf8,delay=0", "--device",
                                 "ip=198.18.1.12,fault=emptylocation,usn=0,delay=0"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket client(kHost1);

    client.search("upnp:rootdevice");
    const auto got = client.receive(3, milliseconds(2000));
    ASSERT_EQ(got.size(), 3u);

    const Received* huge = from(got, "198.18.1.10");
    ASSERT_NE(huge, nullptr);
    // The blank line that ends the headers starts at 8996, and 8996 + 4 = 9000, the full size. So
    // the padding sits inside the headers and nothing follows them.
    EXPECT_EQ(huge->data.size(), 9000u);
    EXPECT_TRUE(huge->data.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(huge->data.find("\r\n\r\n"), 8996u);

    const Received* mixed = from(got, "198.18.1.11");
    ASSERT_NE(mixed, nullptr);
    // With noport the URL goes from the address straight to the path. Without the fault ":80"
    // would stand there, even though it is the default port.
    EXPECT_NE(mixed->data.find("\r\nLOCATION: http://198.18.1.11/description.xml\r\n"),
              std::string::npos);
    EXPECT_NE(mixed->data.find("\r\nUSN: nocolons\r\n"), std::string::npos);
    // 0xC3 opens a two-byte UTF-8 character, but 0x28, a bracket, cannot continue it. The header
    // is therefore invalid UTF-8 while the rest of the message stays readable.
    EXPECT_NE(mixed->data.find("\r\nSERVER: Linux/5.10 UPnP/1.0 SimDevice/1.0.0 \xC3\x28\r\n"),
              std::string::npos);

    const Received* empty = from(got, "198.18.1.12");
    ASSERT_NE(empty, nullptr);
    // The header is present but has neither a value nor a space after the colon, unlike
    // location=0, which drops the header entirely.
    EXPECT_NE(empty->data.find("\r\nLOCATION:\r\n"), std::string::npos);
    EXPECT_EQ(empty->data.find("USN"), std::string::npos);
}

// ---------------------------------------------------------------------- HTTP

TEST(DevsimHttp, EachDeviceServesItsOwnDocumentOnItsOwnAddress) {
    // Each device brings out something different: a name that needs escaping in XML, another port
    // with a uuid and model of its own, no description at all, and element names with a namespace
    // prefix.
    DevsimProcess sim(
        dev1Ns(),
        {"--device", "ip=198.18.1.10,delay=0,friendly=Hall & Co", "--device",
         "ip=198.18.1.11,delay=0,http_port=8080,uuid=u-11,model=XQ7-AX", "--device",
         "ip=198.18.1.12,delay=0,description=0", "--device", "ip=198.18.1.13,delay=0,ns=prefixed"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();

    // Follow the LOCATION of every search answer.
    UdpSocket client(kHost1);
    // All four devices answer the search, including the one with description=0, whose LOCATION
    // leads to a port where nothing listens.
    client.search("upnp:rootdevice");
    std::map<std::string, HttpReply> fetched;
    for (const Received& r : client.receive(4, milliseconds(2000))) {
        const size_t at = r.data.find("LOCATION: http://");
        ASSERT_NE(at, std::string::npos) << r.data;
        const size_t host = at + 17;
        const size_t colon = r.data.find(':', host);
        const size_t slash = r.data.find('/', colon);
        const size_t eol = r.data.find("\r\n", slash);
        fetched[r.from_ip] = httpRequest(r.data.substr(host, colon - host),
                                         std::stoi(r.data.substr(colon + 1, slash - colon - 1)),
                                         r.data.substr(slash, eol - slash), milliseconds(2000));
    }
    // The map has one entry per source address, so four entries mean four different devices,
    // however many answers came.
    ASSERT_EQ(fetched.size(), 4u);
    // Parts each document must contain. The names not set by a key show the default: the model
    // followed by the last number of the address, as in "XQ7-AX 11". The device without a
    // description is left out and checked separately.
    const struct {
        std::string ip;
        std::vector<std::string> in_body;
    } served[] = {
        {"198.18.1.10",
         {"<friendlyName>Hall &amp; Co</friendlyName>",
          "<UDN>uuid:" + defaultUuid(0x0a) + "</UDN>"}},
        {"198.18.1.11", {"<friendlyName>XQ7-AX 11</friendlyName>", "<UDN>uuid:u-11</UDN>"}},
        {"198.18.1.13",
         {"<u:root xmlns:u=\"urn:schemas-upnp-org:device-1-0\">",
          "<u:friendlyName>SimDevice 13</u:friendlyName>"}},
    };
    // The size check above guarantees an entry for each address, so operator[] finds the reply and
    // does not create an empty one.
    for (const auto& s : served) {
        const HttpReply& reply = fetched[s.ip];
        EXPECT_EQ(reply.status(), 200) << s.ip << "\n" << reply.raw;
        EXPECT_TRUE(reply.closed) << s.ip;
        EXPECT_EQ(reply.header("Content-Type"), "text/xml") << s.ip;
        // Content-Length is compared with the bytes that really came, so an entity escaped after
        // the length was taken would show up here.
        EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body().size())) << s.ip;
        EXPECT_TRUE(reply.body().starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"));
        for (const auto& part : s.in_body) {
            EXPECT_NE(reply.body().find(part), std::string::npos) << s.ip << " lacks " << part;
        }
    }
    // description=0 refuses although its neighbours serve the same port.
    EXPECT_EQ(fetched["198.18.1.12"].connect_error, ECONNREFUSED);

    // Only the device's own port answers; other paths are not found; HEAD
    // gets the headers alone.
    EXPECT_EQ(httpRequest("198.18.1.11", 80, "/description.xml", milliseconds(2000)).connect_error,
              ECONNREFUSED);
    // The counterpart of the check above: 8080 belongs to another device in the same namespace.
    // The refusal shows that each listener is bound to its device's address and not to all
    // addresses.
    EXPECT_EQ(
        httpRequest("198.18.1.10", 8080, "/description.xml", milliseconds(2000)).connect_error,
        ECONNREFUSED);
    // Paths are compared with regard to case, so a single capital letter makes this one unknown.
    EXPECT_EQ(httpRequest("198.18.1.10", 80, "/Description.xml", milliseconds(2000)).status(), 404);
    // A HEAD answer has no body, yet its Content-Length must be the one a GET would give. Hence it
    // is compared with the reply fetched earlier from the same device.
    const HttpReply head =
        httpRequest("198.18.1.13", 80, "/description.xml", milliseconds(2000), "HEAD");
    EXPECT_EQ(head.status(), 200);
    EXPECT_EQ(head.body(), "");
    EXPECT_EQ(head.header("Content-Length"), fetched["198.18.1.13"].header("Content-Length"));

    // Three documents, one unknown path and one HEAD make five lines. Refused connections never
    // reached the simulator and leave none.
    ASSERT_TRUE(sim.waitForCount("http ", 5, milliseconds(1000)));
    auto log = sim.linesStartingWith("http ");
    // The first three fetches followed the order in which the search answers happened to arrive,
    // so their lines are sorted first. The last two requests were made one after the other and
    // keep their place. The asserted count above ensures that there are three entries to sort.
    std::sort(log.begin(), log.begin() + 3);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "http 198.18.1.10 GET /description.xml -> 200",
                       "http 198.18.1.11 GET /description.xml -> 200",
                       "http 198.18.1.13 GET /description.xml -> 200",
                       "http 198.18.1.10 GET /Description.xml -> 404",
                       "http 198.18.1.13 HEAD /description.xml -> 200",
                   }));
}

TEST(DevsimHttp, FaultyDocumentsAndRedirects) {
    // Two of the devices combine a redirect with a damaged document, so the redirect and what it
    // leads to can be checked separately. No search is sent here, hence no delay keys.
    DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10,fault=httperror", "--device",
                                 "ip=198.18.1.11,fault=redirect", "--device",
                                 "ip=198.18.1.12,fault=redirectloop+brokenxml", "--device",
                                 "ip=198.18.1.13,fault=redirectftp+entitybomb"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    auto get = [](const std::string& ip, const std::string& path) {
        return httpRequest(ip, 80, path, milliseconds(2000));
    };

    // This fault answers with 404 on the very path at which the document would otherwise be found.
    EXPECT_EQ(get("198.18.1.10", "/description.xml").status(), 404);

    // Three kinds of target: another path on the same device, the requested path itself, which
    // makes a client go round in circles, and a URL with a scheme other than HTTP.
    const struct {
        std::string ip;
        std::string location;
    } redirects[] = {
        {"198.18.1.11", "/real.xml"},
        {"198.18.1.12", "/description.xml"},
        {"198.18.1.13", "ftp://198.18.1.13/x"},
    };
    // The request is made without following the redirect, so the 302 and its Location header can
    // be looked at directly.
    for (const auto& r : redirects) {
        const HttpReply reply = get(r.ip, "/description.xml");
        EXPECT_EQ(reply.status(), 302) << r.ip;
        EXPECT_EQ(reply.header("Location"), r.location) << r.ip;
    }

    // Where a redirect leads: the document itself, or its damaged forms.
    const std::string real = get("198.18.1.11", "/real.xml").body();
    // The undamaged document comes first, as the measure for the two that follow: it ends with its
    // closing root tag and carries the default name.
    EXPECT_TRUE(real.ends_with("</root>\n")) << real;
    EXPECT_NE(real.find("<friendlyName>SimDevice 11</friendlyName>"), std::string::npos);
    // The broken form stops in the middle of an opening tag, so no parser can take it for a
    // complete document.
    const std::string broken = get("198.18.1.12", "/real.xml").body();
    EXPECT_TRUE(broken.ends_with("<mode")) << broken;
    // Nested entities, from lol0 up to the lol9 used as the name, make the document grow only when
    // a parser expands them. What travels over the wire stays below 4096 bytes.
    const std::string bomb = get("198.18.1.13", "/real.xml").body();
    EXPECT_NE(bomb.find("<!DOCTYPE root [\n  <!ENTITY lol0 \"lol\">\n"), std::string::npos);
    EXPECT_NE(bomb.find("<friendlyName>&lol9;</friendlyName>"), std::string::npos);
    EXPECT_LT(bomb.size(), 4096u);

    // One error, three redirects and three documents fetched from /real.xml make seven requests.
    EXPECT_TRUE(sim.waitForCount("http ", 7, milliseconds(1000)));
    EXPECT_EQ(sim.linesStartingWith("http 198.18.1.11 "),
              (std::vector<std::string>{"http 198.18.1.11 GET /description.xml -> 302",
                                        "http 198.18.1.11 GET /real.xml -> 200"}));
}

// redirect_to sends the description's path anywhere; a request with
// credentials is logged as such, the credentials never.
TEST(DevsimHttp, RedirectToAnyUrlAndCredentialsLogged) {
    // The target is a full URL on another host and port, and it has to appear in the Location
    // header unchanged.
    DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10,redirect_to=http://127.0.0.1:8080/x"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    const HttpReply reply = httpRequest("198.18.1.10", 80, "/description.xml", milliseconds(2000));
    EXPECT_EQ(reply.status(), 302);
    EXPECT_EQ(reply.header("Location"), "http://127.0.0.1:8080/x");

    HttpConnection conn("198.18.1.10", 80);
    // The document stays available under /real.xml while the usual path redirects. The extra
    // header line ends with its own CR LF, because it is inserted among the request's headers as
    // it is.
    conn.send(httpRequestText("198.18.1.10", "/real.xml", "Authorization: Basic dTpzZWNyZXQ=\r\n"));
    EXPECT_EQ(conn.readResponse(milliseconds(2000)).status(), 200);
    EXPECT_TRUE(sim.waitForCount("http ", 3, milliseconds(1000)));
    // The note about the authorization comes before the line of its own request and says only that
    // one was sent. Comparing whole lines ensures that the value appears in neither.
    EXPECT_EQ(sim.linesStartingWith("http 198.18.1.10 "),
              (std::vector<std::string>{"http 198.18.1.10 GET /description.xml -> 302",
                                        "http 198.18.1.10 authorization sent",
                                        "http 198.18.1.10 GET /real.xml -> 200"}));
}

TEST(DevsimHttp, DescriptionPathLineEndsAndEncodings) {
    // The path holds a dot, a question mark, an equals sign and a colon, all of which a careless
    // parser might split at. The part after the last colon is the device's default uuid.
    const std::string path = "/upnphost/udhisapi.dll?content=uuid:" + defaultUuid(0x0a);
    // One device for each way of sending the document: under a path of its own, with CR LF line
    // ends and chunked, compressed, and as a compressed document that grows when unpacked.
    DevsimProcess sim(
        dev1Ns(), {"--device", "ip=198.18.1.10,delay=0,description_path=" + path, "--device",
                   "ip=198.18.1.11,crlf=1,serve=chunked", "--device", "ip=198.18.1.12,serve=gzip",
                   "--device", "ip=198.18.1.13,fault=gzipbomb"});
    ASSERT_TRUE(sim.waitReady(milliseconds(10000))) << sim.errors();
    auto get = [](const std::string& ip, const std::string& target) {
        return httpRequest(ip, 80, target, milliseconds(2000));
    };

    // The LOCATION names the path with its query; only that exact target
    // gets the document, not the path cut at a colon nor the default one.
    UdpSocket client(kHost1);
    client.sendTo("198.18.1.10", 1900, searchMessage("upnp:rootdevice"));
    const auto answers = client.receive(1, milliseconds(2000));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].data.find("\r\nLOCATION: http://198.18.1.10:80" + path + "\r\n"),
              std::string::npos)
        << answers[0].data;
    // Asks for exactly what the LOCATION named, query included, and gets the document.
    const HttpReply query = get("198.18.1.10", path);
    EXPECT_EQ(query.status(), 200);
    EXPECT_TRUE(query.body().ends_with("</root>\n")) << query.raw;
    // Cuts the target at its last colon, which leaves "/upnphost/udhisapi.dll?content=uuid". The
    // 404 shows that the query takes part in the comparison. Setting a path also takes the default
    // one away, while /real.xml remains.
    const std::string cut = path.substr(0, path.rfind(':'));
    EXPECT_EQ(get("198.18.1.10", cut).status(), 404);
    EXPECT_EQ(get("198.18.1.10", "/description.xml").status(), 404);
    EXPECT_EQ(get("198.18.1.10", "/real.xml").status(), 200);

    // CR LF with blank lines, sent in chunks of 97 bytes (hex 61).
    const HttpReply chunked = get("198.18.1.11", "/description.xml");
    EXPECT_EQ(chunked.status(), 200);
    // A chunked answer states its length piece by piece, so a Content-Length next to it would
    // contradict the framing and must be absent.
    EXPECT_EQ(chunked.header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(chunked.header("Content-Length"), "");
    // body() returns the bytes as received, framing included, which is why the size of the first
    // chunk can be seen: hex 61 is 6 * 16 + 1 = 97.
    EXPECT_TRUE(
        chunked.body().starts_with("61\r\n<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\r\n"))
        << chunked.raw;
    // A chunk of size zero and an empty line mark the end, so the answer is complete and not
    // merely interrupted.
    EXPECT_TRUE(chunked.body().ends_with("\r\n0\r\n\r\n")) << chunked.raw;

    // gzip, although this client offered none.
    const HttpReply gzip = get("198.18.1.12", "/description.xml");
    EXPECT_EQ(gzip.status(), 200);
    EXPECT_EQ(gzip.header("Content-Encoding"), "gzip");
    // 1f 8b are the two bytes every gzip stream starts with. Content-Length has to count the
    // compressed bytes, as these are what is sent.
    EXPECT_TRUE(gzip.body().starts_with("\x1f\x8b")) << gzip.raw;
    EXPECT_EQ(gzip.header("Content-Length"), std::to_string(gzip.body().size()));
    const HttpReply bomb = get("198.18.1.13", "/description.xml");
    EXPECT_EQ(bomb.status(), 200);
    EXPECT_EQ(bomb.header("Content-Encoding"), "gzip");
    EXPECT_EQ(bomb.header("Content-Length"), std::to_string(bomb.body().size()));
    // Only the size on the wire is bounded here, to less than 1 MiB. The document is not unpacked
    // by this test.
    EXPECT_LT(bomb.body().size(), size_t{1} << 20);

    // Four requests went to the first device and one to each of the other three, seven in all.
    ASSERT_TRUE(sim.waitForCount("http ", 7, milliseconds(1000)));
    EXPECT_EQ(sim.linesStartingWith("http 198.18.1.10 "),
              (std::vector<std::string>{"http 198.18.1.10 GET " + path + " -> 200",
                                        "http 198.18.1.10 GET " + cut + " -> 404",
                                        "http 198.18.1.10 GET /description.xml -> 404",
                                        "http 198.18.1.10 GET /real.xml -> 200"}));
}

TEST(DevsimHttp, SlowHeadAndStallKeepTheirTimingAndQuitStillExitsPromptly) {
    // One device holds back the start of its answer, one stops halfway through, and one stops
    // halfway through a body of 100 MiB.
    DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10,fault=slowhead", "--device",
                                 "ip=198.18.1.11,fault=stall", "--device",
                                 "ip=198.18.1.12,fault=stall+hugebody"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();

    // Runs in a thread of its own, because the first byte takes about three seconds. The stalled
    // request is made in the meantime, so the two delays overlap instead of adding up.
    auto slow = std::async(std::launch::async, [] {
        return httpRequest("198.18.1.10", 80, "/description.xml", milliseconds(5000));
    });
    // The answer stops for good halfway, so the request ends by its own time limit of 1500 ms. An
    // open connection at that point tells a stall from an answer cut off by closing.
    const HttpReply stalled =
        httpRequest("198.18.1.11", 80, "/description.xml", milliseconds(1500));
    EXPECT_EQ(stalled.status(), 200);
    EXPECT_FALSE(stalled.closed);
    // The header promises the full length, but exactly half of it arrives, rounded down for an odd
    // length.
    const size_t length = std::stoul(stalled.header("Content-Length"));
    EXPECT_EQ(stalled.body().size(), length / 2);
    EXPECT_TRUE(stalled.body().starts_with("<?xml "));
    // The line with status 200 is there although the body was never finished, so it must not be
    // read as a completed transfer.
    EXPECT_EQ(sim.linesStartingWith("http 198.18.1.11 GET "),
              std::vector<std::string>{"http 198.18.1.11 GET /description.xml -> 200"});

    const HttpReply late = slow.get();
    // Holds no value when not a single byte arrived. The assertion has to come before the
    // dereferences below.
    ASSERT_TRUE(late.first_byte_after.has_value());
    // The head is due after about 3 seconds. 2900 ms allows for small differences in timing, and
    // slack widens the upper bound only.
    EXPECT_GE(*late.first_byte_after, milliseconds(2900));
    EXPECT_LE(*late.first_byte_after, slack(milliseconds(4000)));
    EXPECT_EQ(late.status(), 200);
    EXPECT_TRUE(late.closed);
    EXPECT_TRUE(late.body().ends_with("</root>\n"));

    // A stall in progress does not hold up the exit.
    auto huge_stall = std::async(std::launch::async, [] {
        return httpRequest("198.18.1.12", 80, "/description.xml", milliseconds(8000), "GET",
                           size_t{64} << 20);
    });
    // Waits until the request has been logged and then a little longer, so the quit hits a
    // transfer under way and not one about to start.
    ASSERT_TRUE(sim.waitForCount("http 198.18.1.12 ", 1, milliseconds(2000)));
    std::this_thread::sleep_for(milliseconds(300));
    sim.send("quit\n");
    // The client would wait up to 8 seconds for the rest. Ending within 1500 ms shows that the
    // simulator does not wait for a stalled connection to finish.
    EXPECT_EQ(sim.waitExit(milliseconds(1500)), 0);
    const HttpReply half = huge_stall.get();
    // 104857600 is 100 * 1024 * 1024. Half of it, 50 MiB, fits within the 64 MiB the client was
    // allowed to read, so the client's limit cannot be what ended the transfer.
    EXPECT_EQ(half.header("Content-Length"), "104857600");
    // However far the first half got before the quit (slow builds send less).
    EXPECT_GT(half.body().size(), 0u);
    EXPECT_LE(half.body().size(), 104857600u / 2);
    // The connection closes because the simulator quit, while the earlier stall was still open
    // when its client gave up.
    EXPECT_TRUE(half.closed);
}

TEST(DevsimHttp, StreamsEndWhenTheirClientsLeave) {
    // Two workers: both are taken by the streams, and only freed again if
    // the simulator notices that their clients went away.
    DevsimProcess sim(
        dev1Ns(), {"--http-threads", "2", "--device", "ip=198.18.1.10,fault=endless", "--device",
                   "ip=198.18.1.11,fault=hugebody", "--device", "ip=198.18.1.12"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();

    // Leaves after one second. It runs beside the next request, so for a while both workers are
    // busy with streams.
    auto endless = std::async(std::launch::async, [] {
        return httpRequest("198.18.1.10", 80, "/description.xml", milliseconds(1000), "GET",
                           size_t{64} << 20);
    });
    // The last argument limits how much is read. The client takes 1 MiB of the announced 100 MiB
    // and then goes away, which leaves the server in the middle of writing.
    const HttpReply huge = httpRequest("198.18.1.11", 80, "/description.xml", milliseconds(3000),
                                       "GET", size_t{1} << 20);
    const HttpReply stream = endless.get();

    EXPECT_EQ(stream.status(), 200);
    EXPECT_EQ(stream.header("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(stream.closed);
    // In one second about ten pieces of 4096 bytes are due. The lower limit is 5 * 4096 = 20480
    // bytes; the upper one, 14 * 4200 = 58800, counts a little more per piece for the chunk
    // framing.
    EXPECT_GE(stream.body().size(), 5u * 4096);   // one piece per 100 ms
    EXPECT_LE(stream.body().size(), 14u * 4200);  // and no faster
    EXPECT_NE(stream.body().find("<?xml version=\"1.0\""), std::string::npos);

    EXPECT_EQ(huge.status(), 200);
    EXPECT_EQ(huge.header("Content-Length"), "104857600");
    // Checked on the raw reply, headers included, since the reading limit applies to what came in
    // and the body alone may be slightly smaller.
    EXPECT_GE(huge.raw.size(), size_t{1} << 20);
    EXPECT_TRUE(huge.body().starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root "));

    // Both workers are free again: a new stream takes one, and a plain
    // request still gets the other at once.
    auto again = std::async(std::launch::async, [] {
        return httpRequest("198.18.1.10", 80, "/description.xml", milliseconds(600));
    });
    // Gives the new stream time to occupy its worker, so that the plain request really depends on
    // the second one being free.
    std::this_thread::sleep_for(milliseconds(150));
    const HttpReply after = httpRequest("198.18.1.12", 80, "/description.xml", milliseconds(2000));
    EXPECT_EQ(again.get().status(), 200);
    EXPECT_EQ(after.status(), 200);
    // A worker still stuck on a departed client would leave the request waiting. The time to the
    // first byte shows that it was taken up at once.
    ASSERT_TRUE(after.first_byte_after.has_value());
    EXPECT_LT(*after.first_byte_after, slack(milliseconds(1000)));
    EXPECT_TRUE(sim.running()) << sim.errors();
}

TEST(DevsimHttp, TrickleSendsAnEndlessDocumentAtTwoHundredFiftySixBytesASecond) {
    DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10,fault=trickle"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();

    // The document never ends, so the request always runs into its limit of 2000 ms. That limit is
    // also the period over which the rate is measured below.
    const HttpReply reply = httpRequest("198.18.1.10", 80, "/description.xml", milliseconds(2000));
    EXPECT_EQ(reply.status(), 200);
    EXPECT_EQ(reply.header("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(reply.closed);
    ASSERT_TRUE(reply.first_byte_after.has_value());
    // The answer starts without delay even though it goes on slowly, which sets this fault apart
    // from one that holds back the head.
    EXPECT_LT(*reply.first_byte_after, milliseconds(1000));
    // Two seconds hold about 16 chunks of 32 bytes, each framed as
    // "20\r\n...\r\n".
    const std::string body = reply.body();
    EXPECT_NE(body.find("20\r\n<?xml version=\"1.0\""), std::string::npos) << body;
    // A chunk takes 38 bytes: 4 for its size line, 32 of data and 2 for the closing CR LF. At 256
    // bytes a second 8 chunks go out each second, so 16 chunks or 608 bytes are expected; the
    // limits of 8 and 24 chunks are 304 and 912.
    EXPECT_GE(body.size(), 8u * 38);
    EXPECT_LE(body.size(), 24u * 38);
    EXPECT_TRUE(
        sim.waitForCount("http 198.18.1.10 GET /description.xml -> 200", 1, milliseconds(1000)));
}

TEST(DevsimHttp, StartupFailsWhenAListenerCannotBeBound) {
    // Takes port 80 on two addresses and keeps running to the end of the test, so the next
    // simulator finds one of them occupied.
    DevsimProcess first(dev1Ns(), {"--device", "ip=198.18.1.10", "--device", "ip=198.18.1.11"});
    ASSERT_TRUE(first.waitReady()) << first.errors();

    DevsimProcess second(dev1Ns(), {"--device", "ip=198.18.1.11,http_port=80"}, true);
    // Exit code 1 means that the arguments were understood but could not be put into effect;
    // mistakes in the arguments themselves give 2. The message names the address and port, which
    // is what a user needs to find the conflict.
    EXPECT_EQ(second.waitExit(milliseconds(3000)), 1);
    EXPECT_NE(second.errors().find("cannot listen on 198.18.1.11:80"), std::string::npos)
        << second.errors();
    // Nothing on standard output, not even the ready line, so whoever waits for that line cannot
    // mistake the failed start for a working one.
    EXPECT_TRUE(second.lines().empty());

    // Here the clash is within one command line: two devices share address and port, and different
    // uuids do not help. It gets a message of its own rather than the one for a port taken by
    // somebody else.
    DevsimProcess twice(
        dev1Ns(), {"--device", "ip=198.18.1.12", "--device", "ip=198.18.1.12,uuid=other"}, true);
    EXPECT_EQ(twice.waitExit(milliseconds(3000)), 1);
    EXPECT_NE(twice.errors().find("two devices would serve descriptions on 198.18.1.12:80"),
              std::string::npos)
        << twice.errors();
    EXPECT_TRUE(twice.lines().empty());
}

// ---------------------------------------------------------------- keep-alive

namespace {

// The description of a default device at 198.18.1.<last>, as GET returns it
// whole: a status of 200 and a body of exactly its Content-Length.
::testing::AssertionResult isWholeDocument(const HttpReply& reply) {
    if (reply.status() != 200) return ::testing::AssertionFailure() << reply.raw;
    // Both conditions are needed: the length catches a body cut short or running into the next
    // answer, the closing tag a document that was incomplete from the start. A chunked answer has
    // no Content-Length and always fails, so this suits plain answers only.
    if (reply.header("Content-Length") != std::to_string(reply.body().size()) ||
        !reply.body().ends_with("</root>\n")) {
        return ::testing::AssertionFailure() << "not one whole document:\n" << reply.raw;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(DevsimKeepAlive, ConnectionKeyDecidesWhatFollowsAResponse) {
    // One device for each value of the connection key, the first showing the default. They differ
    // in what they announce and in what they then do, which need not agree.
    DevsimProcess sim(dev1Ns(),
                      {"--device", "ip=198.18.1.10", "--device", "ip=198.18.1.11,connection=close",
                       "--device", "ip=198.18.1.12,connection=close-after-body", "--device",
                       "ip=198.18.1.13,connection=close-mid-request"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();

    // The three behaviours seen by a client: the connection goes on, it closes after the first
    // answer, or it looks open and closes as soon as a second request arrives.
    enum class After { kStaysOpen, kCloses, kClosesOnTheNextRequest };
    const struct {
        std::string ip;
        bool announces_close;  // "Connection: close" rather than a Keep-Alive header
        After after;
        // How many requests are logged with status 200. For the device that closes on the second
        // request this stays at 1, so a request dropped that way is not logged as answered.
        size_t answered;
    } cases[] = {
        {"198.18.1.10", false, After::kStaysOpen, 2},
        {"198.18.1.11", true, After::kCloses, 1},
        {"198.18.1.12", false, After::kCloses, 1},
        {"198.18.1.13", false, After::kClosesOnTheNextRequest, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ip);
        HttpConnection conn(c.ip, 80);
        ASSERT_EQ(conn.connectError(), 0);
        conn.send(httpRequestText(c.ip, "/description.xml"));
        const HttpReply first = conn.readResponse(milliseconds(2000));
        EXPECT_TRUE(isWholeDocument(first));
        // header() gives an empty string for a missing header, so each pair of checks also
        // requires that the other header is absent. Two of the devices promise to keep the
        // connection and then break that promise.
        EXPECT_EQ(first.header("Connection"), c.announces_close ? "close" : "");
        EXPECT_EQ(first.header("Keep-Alive"), c.announces_close ? "" : "timeout=5, max=100");

        if (c.after == After::kCloses) {
            // Right after the body, well before any idle time-out.
            const auto closed = conn.waitClosed(slack(milliseconds(500)));
            EXPECT_TRUE(closed.has_value());
            continue;
        }
        // Still open after 300 ms. For the device that closes on the next request this shows that
        // the closing is caused by the request and not by the first answer.
        EXPECT_FALSE(conn.waitClosed(milliseconds(300)).has_value());
        conn.send(httpRequestText(c.ip, "/description.xml"));
        const HttpReply second = conn.readResponse(milliseconds(2000));
        if (c.after == After::kStaysOpen) {
            EXPECT_TRUE(isWholeDocument(second));
            EXPECT_EQ(second.body(), first.body());
            EXPECT_FALSE(conn.waitClosed(milliseconds(300)).has_value());
        } else {
            // The connection closes without a single byte of a second answer, not even a status
            // line.
            EXPECT_EQ(second.raw, "");
            EXPECT_TRUE(second.closed);
        }
    }
    // Quitting first makes the log complete, so the counts can be taken without waiting.
    sim.send("quit\n");
    ASSERT_EQ(sim.waitExit(milliseconds(2000)), 0);
    for (const auto& c : cases) {
        EXPECT_EQ(sim.linesStartingWith("http " + c.ip + " GET /description.xml -> 200").size(),
                  c.answered)
            << c.ip;
    }
}

TEST(DevsimKeepAlive, ClientsThatAskToCloseOrCannotBeReadAreAnsweredAndClosed) {
    DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    // Builds requests for the same document that differ only in headers and version, so the
    // outcome in each case is due to those alone.
    auto get = [](const std::string& extra_headers, const std::string& version = "HTTP/1.1") {
        return httpRequestText("198.18.1.10", "/description.xml", extra_headers, version);
    };

    // "close" is recognised in any case, within a list, and in a second Connection header after
    // one that says keep-alive. HTTP/1.0 clients are closed on even when they ask to keep the
    // connection.
    const struct {
        std::string request;
        int status;
    } cases[] = {
        {get("Connection: close\r\n"), 200},
        {get("Connection: Keep-Alive, CLOSE\r\n"), 200},
        {get("Connection: keep-alive\r\nConnection: close\r\n"), 200},
        {get("", "HTTP/1.0"), 200},
        {get("Connection: keep-alive\r\n", "HTTP/1.0"), 200},
        // Whatever follows it on the connection would be out of step.
        {"NOT A REQUEST\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        HttpConnection conn("198.18.1.10", 80);
        conn.send(c.request);
        const HttpReply reply = conn.readResponse(milliseconds(2000));
        // Every case gets a proper answer first, also the unreadable request with its 400. The
        // close is announced in the header and then carried out, well before the five idle seconds
        // are over.
        EXPECT_EQ(reply.status(), c.status);
        if (c.status == 200) {
            EXPECT_TRUE(isWholeDocument(reply));
        }
        EXPECT_EQ(reply.header("Connection"), "close");
        EXPECT_EQ(reply.header("Keep-Alive"), "");
        EXPECT_TRUE(conn.waitClosed(slack(milliseconds(500))).has_value());
    }
}

TEST(DevsimKeepAlive, RequestsSentTogetherAreAnsweredInOrder) {
    // Chunked answers have to be framed exactly: on a connection that goes on, one byte too many
    // or too few would shift everything read after it.
    DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10,serve=chunked"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();

    // Read by the server in one go: the requests after the first wait in its
    // buffer, not on the socket.
    HttpConnection conn("198.18.1.10", 80);
    // Four requests in one write: a document, an unknown path, a HEAD and the document under its
    // other path. Their answers look different, so a swapped order would be noticed.
    conn.send(httpRequestText("198.18.1.10", "/description.xml") +
              httpRequestText("198.18.1.10", "/nothing.xml") +
              httpRequestText("198.18.1.10", "/description.xml", "", "HTTP/1.1", "HEAD") +
              httpRequestText("198.18.1.10", "/real.xml"));
    const HttpReply doc = conn.readResponse(milliseconds(2000));
    EXPECT_EQ(doc.status(), 200);
    EXPECT_EQ(doc.header("Transfer-Encoding"), "chunked");
    // The body includes its framing and must end with the final empty chunk. Any bytes beyond that
    // would belong to the next answer.
    EXPECT_TRUE(doc.body().ends_with("</root>\n\r\n0\r\n\r\n")) << doc.raw;
    const HttpReply missing = conn.readResponse(milliseconds(2000));
    EXPECT_EQ(missing.status(), 404);
    // An explicit length of zero tells the client that the next answer starts right after the
    // headers. Without it the client could not tell where this one ends.
    EXPECT_EQ(missing.header("Content-Length"), "0");
    // The second argument tells the reader that this answer has no body. The headers look like
    // those of a GET, so it would otherwise wait for one and swallow the next answer.
    const HttpReply head = conn.readResponse(milliseconds(2000), true);
    EXPECT_EQ(head.status(), 200);
    const HttpReply real = conn.readResponse(milliseconds(2000));
    EXPECT_EQ(real.status(), 200);
    // The same bytes under both paths, framing included, which also proves that the answers before
    // this one were separated correctly.
    EXPECT_EQ(real.body(), doc.body());
    EXPECT_FALSE(conn.waitClosed(milliseconds(300)).has_value());
    EXPECT_EQ(sim.linesStartingWith("http 198.18.1.10 ").size(), 4u);
}

TEST(DevsimKeepAlive, ConnectionsCloseAfterFiveIdleSeconds) {
    DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    const std::string request = httpRequestText("198.18.1.10", "/description.xml");

    // One answered connection, one that never sends a request, and one that
    // asks again after three seconds, which starts its five seconds anew.
    HttpConnection answered("198.18.1.10", 80);
    // Connects and stays quiet. The idle time has to apply from the connection on, not just from
    // the first answer.
    HttpConnection silent("198.18.1.10", 80);
    HttpConnection busy("198.18.1.10", 80);
    answered.send(request);
    busy.send(request);
    EXPECT_TRUE(isWholeDocument(answered.readResponse(milliseconds(2000))));
    EXPECT_TRUE(isWholeDocument(busy.readResponse(milliseconds(2000))));
    // Taken after the answers were read. The idle times in the simulator began slightly earlier,
    // which is one reason why the lower limit below is 4800 ms and not 5000.
    const auto start = Clock::now();

    // Three seconds are inside the five allowed, so the busy connection must still be served. Its
    // next limit is then due about eight seconds after the start, clearly apart from the five of
    // the others.
    std::this_thread::sleep_for(milliseconds(3000));
    busy.send(request);
    EXPECT_TRUE(isWholeDocument(busy.readResponse(milliseconds(2000))));
    const auto asked_again = Clock::now();

    // Some three seconds have passed by now, so both connections should close about two seconds
    // into this wait. The time is measured from the common start for both.
    for (HttpConnection* conn : {&answered, &silent}) {
        const auto closed = conn->waitClosed(slack(milliseconds(4000)));
        ASSERT_TRUE(closed.has_value());
        const auto idle = Clock::now() - start;
        EXPECT_GE(idle, milliseconds(4800));
        EXPECT_LE(idle, slack(milliseconds(5800)));
    }
    // About two seconds have gone since the busy connection's last request. After another second
    // it has to be still open; had its idle time not begun anew, it would have closed together
    // with the others.
    EXPECT_FALSE(busy.waitClosed(milliseconds(1000)).has_value());
    // Three of the five seconds are used up at this point, so the close has to follow within about
    // two more.
    ASSERT_TRUE(busy.waitClosed(slack(milliseconds(3000))).has_value());
    const auto idle = Clock::now() - asked_again;
    EXPECT_GE(idle, milliseconds(4800));
    EXPECT_LE(idle, slack(milliseconds(5800)));
}

TEST(DevsimKeepAlive, IdleConnectionsHoldNoWorkerAndQuitClosesThem) {
    // With only two workers, a design that ties a worker to each open connection would stop
    // serving after the second one.
    DevsimProcess sim(dev1Ns(), {"--http-threads", "2", "--device", "ip=198.18.1.10", "--device",
                                 "ip=198.18.1.11"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();

    // A hundred times as many kept-alive connections as workers, and as many
    // again that have not sent their first request yet.
    constexpr size_t kIdle = 200;
    std::vector<std::unique_ptr<HttpConnection>> answered;
    std::vector<std::unique_ptr<HttpConnection>> silent;
    // Opens the pairs one after another and checks each connection for an error at once, so
    // running out of some resource is reported where it happens. Only the first of each pair sends
    // a request.
    for (size_t i = 0; i < kIdle; ++i) {
        answered.push_back(std::make_unique<HttpConnection>("198.18.1.10", 80));
        silent.push_back(std::make_unique<HttpConnection>("198.18.1.10", 80));
        ASSERT_EQ(answered.back()->connectError(), 0);
        ASSERT_EQ(silent.back()->connectError(), 0);
        answered.back()->send(httpRequestText("198.18.1.10", "/description.xml"));
    }
    for (auto& conn : answered)
        ASSERT_TRUE(isWholeDocument(conn->readResponse(milliseconds(2000))));

    // A new connection to the other device, while 400 are open on the first. The workers are
    // shared by both devices, so a quick answer shows that none of the waiting connections holds
    // one.
    const HttpReply fresh = httpRequest("198.18.1.11", 80, "/description.xml", milliseconds(2000));
    EXPECT_TRUE(isWholeDocument(fresh));
    ASSERT_TRUE(fresh.first_byte_after.has_value());
    EXPECT_LT(*fresh.first_byte_after, slack(milliseconds(300)));
    // The waiting connections are still served when they ask.
    for (auto* conn : {answered.front().get(), answered.back().get(), silent.back().get()}) {
        // The first and last of the answered connections and one that had never asked. All have to
        // be picked up again after having been idle.
        conn->send(httpRequestText("198.18.1.10", "/description.xml"));
        EXPECT_TRUE(isWholeDocument(conn->readResponse(milliseconds(2000))));
    }

    sim.send("quit\n");
    // The open connections must neither delay the exit nor be left behind: each client sees its
    // end closed afterwards.
    EXPECT_EQ(sim.waitExit(slack(milliseconds(1500))), 0);
    for (auto* list : {&answered, &silent}) {
        for (auto& conn : *list) EXPECT_TRUE(conn->waitClosed(milliseconds(500)).has_value());
    }
}

// --------------------------------------------------------- settings exchange

namespace {

// The lab's addresses, from its environment.
std::string hostIp1() {
    return labEnv("LAB_HOST_IP1");
}
std::string hostIp2() {
    return labEnv("LAB_HOST_IP2");
}
// The n-th address (from 0) of the first device namespace.
std::string dev1Ip(size_t n) {
    // The variable is a list separated by whitespace. The iterator pair reads it word by word, the
    // empty braces standing for the end of the stream. An index beyond the list gives an empty
    // string instead of reading past it.
    std::istringstream list(labEnv("LAB_DEV1_IPS"));
    std::vector<std::string> ips{std::istream_iterator<std::string>(list), {}};
    return n < ips.size() ? ips[n] : "";
}

// A settings request the way the program sends it.
std::string mipasSearch(const std::string& st, const std::string& mipas) {
    // Written without spaces after the colons and in another header order than the other searches,
    // so the simulator has to cope with that form. `mipas` holds the password, then the DHCP flag,
    // address, netmask and gateway, each followed by a semicolon.
    return "M-SEARCH * HTTP/1.1\r\nHOST:239.255.255.250:1900\r\nST:" + st +
           "\r\nMX:2\r\nMAN:\"ssdp:discover\"\r\nMIPAS:" + mipas + "\r\n\r\n";
}

// The exact alive message of a device on port 80 with the default path and firmware. Devices with
// an http_port, fw or description_path of their own need another expectation.
std::string aliveBytes(const std::string& ip, const std::string& uuid, const std::string& model) {
    return "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800\r\n"
           "LOCATION: http://" +
           ip +
           ":80/description.xml\r\nNT: upnp:rootdevice\r\nNTS: ssdp:alive\r\n"
           "SERVER: Linux/5.10 UPnP/1.0 " +
           model + "/1.0.0\r\nUSN: uuid:" + uuid + "::upnp:rootdevice\r\n\r\n";
}

// A confirmation is formed like the answer to a search for the device's uuid: ST and USN are both
// the bare uuid, without the "::upnp:rootdevice" an answer to other targets has. The same limits
// apply as for the alive message above.
std::string confirmationBytes(const std::string& ip, const std::string& uuid,
                              const std::string& model) {
    return answerBytes("LOCATION: http://" + ip + ":80/description.xml\r\n",
                       "Linux/5.10 UPnP/1.0 " + model + "/1.0.0", "uuid:" + uuid, "uuid:" + uuid);
}

// What a silent simulator sends: nothing to the searcher, no NOTIFY.
void expectSilence(UdpSocket& client, UdpSocket& listener, const std::string& what) {
    // The first wait of 400 ms also gives a NOTIFY time to arrive at the listener, so 100 ms more
    // are enough there. The request itself reaches the listener through the group and is filtered
    // out. Only failures are recorded, the caller goes on.
    EXPECT_TRUE(client.receive(0, milliseconds(0), milliseconds(400)).empty()) << what;
    EXPECT_TRUE(onlyNotifies(listener.receive(0, milliseconds(0), milliseconds(100))).empty())
        << what;
}

}  // namespace

TEST(DevsimMipas, AcceptedSettingsAreConfirmedAsEachDeviceIsTold) {
    // The addresses come from the lab's list, and the same index is used for the uuid, the
    // password and the expected log lines of a device.
    const std::string ip[] = {dev1Ip(0), dev1Ip(1), dev1Ip(2), dev1Ip(3)};
    // Random answer delays stay on: they must not hold up a confirmation.
    DevsimProcess sim(
        dev1Ns(), {"--device", "ip=" + ip[0] + ",uuid=m-0,password=pw0,model=XQ7-AX", "--device",
                   "ip=" + ip[1] + ",uuid=m-1,password=pw1,confirm=notify", "--device",
                   "ip=" + ip[2] + ",uuid=m-2,password=pw2,confirm=both,confirm_delay_ms=400",
                   "--device", "ip=" + ip[3] + ",uuid=m-3,password=pw3,confirm=none"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket listener("0.0.0.0", 1900);
    listener.joinSsdpGroup("eth0");
    UdpSocket client(hostIp1());

    // Asked before anything was sent, so that the device's "none" is on record and later values
    // are known to come from the requests.
    sim.send("settings " + ip[0] + "\n");
    ASSERT_TRUE(sim.waitForCount("settings ", 1, milliseconds(1000)));

    // What each value of the confirm key leads to: the default is an answer, notify sends a NOTIFY
    // instead, both sends the two, none stays silent. For the third device confirm_delay_ms=400
    // puts the earliest moment at 380 ms, with a little tolerance.
    const struct {
        int dev;
        std::string model;
        bool answer;
        bool notify;
        milliseconds earliest;
    } cases[] = {
        {0, "XQ7-AX", true, false, milliseconds(0)},  // a maker model, yet no maker NOTIFY
        {1, "SimDevice", false, true, milliseconds(0)},
        {2, "SimDevice", true, true, milliseconds(380)},
        {3, "SimDevice", false, false, milliseconds(0)},
    };
    for (const auto& c : cases) {
        const std::string n = std::to_string(c.dev);
        const std::string uuid = "m-" + n;
        const auto sent = Clock::now();
        // The index also ends the address being set: for device 2 it is 198.18.1.52. Different
        // values for each device make it visible if settings ended up with the wrong one.
        client.sendTo("239.255.255.250", 1900,
                      mipasSearch("uuid:" + uuid,
                                  "pw" + n + ";0;198.18.1.5" + n + ";255.255.255.0;198.18.1.1;"));
        const auto answers = client.receive(c.answer ? 1 : 0, milliseconds(1500));
        const auto notifies = onlyNotifies(listener.receive(c.notify ? 1 : 0, milliseconds(1500)));
        ASSERT_EQ(answers.size(), c.answer ? 1u : 0u) << uuid;
        ASSERT_EQ(notifies.size(), c.notify ? 1u : 0u) << uuid;
        for (const Received& r : answers) {
            EXPECT_EQ(r.from_ip, ip[c.dev]);
            EXPECT_EQ(r.from_port, 1900);
            EXPECT_EQ(r.data, confirmationBytes(ip[c.dev], uuid, c.model));
        }
        for (const Received& r : notifies) {
            EXPECT_EQ(r.from_ip, ip[c.dev]);
            EXPECT_EQ(r.data, aliveBytes(ip[c.dev], uuid, c.model));
        }
        // Both kinds of confirmation have to keep the same times. The request carries MX 2, so an
        // ordinary random delay could last up to two seconds; the limit of 300 ms after the
        // earliest moment would not allow for that.
        for (const auto* got : {&answers, &notifies}) {
            for (const Received& r : *got) {
                EXPECT_GE(r.at - sent, c.earliest) << uuid;
                EXPECT_LE(r.at - sent, c.earliest + slack(milliseconds(300))) << uuid;
            }
        }
    }

    sim.send("settings all\n");
    // One line from the first request and four from this one. "all" lists the devices in the order
    // they were given.
    ASSERT_TRUE(sim.waitForCount("settings ", 5, milliseconds(1000)));
    std::vector<std::string> accepted, settings;
    // The log repeats accepted values in the same form for both kinds of line, so one string
    // serves for both. The device with confirm=none is included: it takes the settings, it just
    // does not tell the sender.
    for (int d = 0; d < 4; ++d) {
        const std::string n = std::to_string(d);
        const std::string values =
            "dhcp=0 ip=198.18.1.5" + n + " netmask=255.255.255.0 gateway=198.18.1.1";
        accepted.push_back("mipas " + ip[d] + " accepted " + values);
        settings.push_back("settings " + ip[d] + " " + values);
    }
    settings.insert(settings.begin(), "settings " + ip[0] + " none");
    EXPECT_EQ(sim.linesStartingWith("mipas "), accepted);
    EXPECT_EQ(sim.linesStartingWith("settings "), settings);
    // Only the confirmations went out: no ordinary answers, no maker NOTIFY.
    const std::string dst = hostIp1() + ":" + std::to_string(client.port());
    // An answer from the devices with the default and with both, a NOTIFY from those with notify
    // and both. The first device has a maker model, but confirming settings does not trigger the
    // maker's extra NOTIFY.
    EXPECT_EQ(sim.linesStartingWith("answer "),
              (std::vector<std::string>{"answer " + ip[0] + " -> " + dst,
                                        "answer " + ip[2] + " -> " + dst}));
    EXPECT_EQ(sim.linesStartingWith("notify "),
              (std::vector<std::string>{"notify alive " + ip[1], "notify alive " + ip[2]}));
}

TEST(DevsimMipas, WrongPasswordsMalformedLinesAndOtherTargetsGetNothing) {
    const std::string ip0 = dev1Ip(0);
    // The password contains a semicolon, the character that also separates the fields. The second
    // device has no password and a maker model, so an ordinary answer to these requests would
    // bring a NOTIFY too.
    DevsimProcess sim(dev1Ns(),
                      {"--device", "ip=" + ip0 + ",uuid=Ab-0,password=right;pw,confirm=both",
                       "--device", "ip=" + dev1Ip(1) + ",uuid=other,model=XQ7-AX,delay=0"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket listener("0.0.0.0", 1900);
    listener.joinSsdpGroup("eth0");
    UdpSocket client(hostIp1());
    // Begins with a semicolon so that it can be put straight behind a password.
    const std::string settings = ";1;192.168.2.1;255.255.0.0;192.168.1.1;";

    // The right request works, and sets what the refused ones must not change.
    client.sendTo("239.255.255.250", 1900, mipasSearch("uuid:Ab-0", "right;pw" + settings));
    EXPECT_EQ(client.receive(1, milliseconds(1500)).size(), 1u);
    EXPECT_EQ(onlyNotifies(listener.receive(1, milliseconds(1500))).size(), 1u);

    // Wrong case, a part of the password, one semicolon too many, none at all, a bad gateway and a
    // missing one, then targets that do not name the device exactly. The last case has an empty
    // MIPAS header: its mere presence keeps the ordinary answers away.
    const struct {
        std::string st;
        std::string mipas;
        bool refused_in_log;  // the device was named, so it logs the refusal
    } cases[] = {
        {"uuid:Ab-0", "right;pW" + settings, true},
        {"uuid:Ab-0", "right" + settings, true},
        {"uuid:Ab-0", "right;pw;" + settings, true},
        {"uuid:Ab-0", settings, true},
        {"uuid:Ab-0", "right;pw;0;198.18.1.60;255.255.255.0;", true},    // no gateway
        {"uuid:Ab-0", "right;pw;0;198.18.1.60;255.255.255.0;x;", true},  // bad gateway
        {"uuid:ab-0", "right;pw" + settings, false},  // uuids are compared exactly here
        {"uuid:Ab-0::upnp:rootdevice", "right;pw" + settings, false},
        {"uuid:other", "right;pw" + settings, true},
        {"ssdp:all", "right;pw" + settings, false},  // no ordinary answers either
        {"upnp:rootdevice", "", false},
    };
    size_t refusals = 0;
    // After each request both sockets have to stay quiet, so a refusal gives the sender no sign.
    // The refusals that must show up in the log are counted along the way.
    for (const auto& c : cases) {
        client.sendTo("239.255.255.250", 1900, mipasSearch(c.st, c.mipas));
        expectSilence(client, listener, c.st + " " + c.mipas);
        refusals += c.refused_in_log ? 1 : 0;
    }

    sim.send("settings all\n");
    ASSERT_TRUE(sim.waitForCount("settings ", 2, milliseconds(1000)));
    // The values are still those of the one accepted request, and the second device never got any.
    EXPECT_EQ(
        sim.linesStartingWith("settings "),
        (std::vector<std::string>{
            "settings " + ip0 + " dhcp=1 ip=192.168.2.1 netmask=255.255.0.0 gateway=192.168.1.1",
            "settings " + dev1Ip(1) + " none"}));
    const auto mipas = sim.linesStartingWith("mipas ");
    // One accepted line and seven refusals make eight. Six of the refusals belong to the first
    // device and one to the second, which was named with a password although it has none.
    ASSERT_EQ(mipas.size(), 1 + refusals);
    EXPECT_EQ(std::count(mipas.begin(), mipas.end(), "mipas " + ip0 + " refused"),
              static_cast<long>(refusals - 1));
    EXPECT_EQ(std::count(mipas.begin(), mipas.end(), "mipas " + dev1Ip(1) + " refused"), 1);
    EXPECT_EQ(sim.linesStartingWith("answer ").size(), 1u);
}

TEST(DevsimMipas, PasswordsWithSemicolonsAndTheLastSettingsTaken) {
    const std::string ip0 = dev1Ip(0), ip1 = dev1Ip(1);
    // The password itself looks like the start of a settings list: split at the first semicolon,
    // it would pass for a short password followed by a DHCP flag. Since the list always ends in
    // four fields, the password is what remains in front of them.
    DevsimProcess sim(dev1Ns(), {"--device", "ip=" + ip0 + ",uuid=s-0,password=x;1;y", "--device",
                                 "ip=" + ip1 + ",uuid=s-1"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket client(hostIp1());

    // Each is accepted and confirmed; the second overwrites the first, and an
    // empty password matches a device that has none.
    const std::pair<std::string, std::string> requests[] = {
        {"uuid:s-0", "x;1;y;1;192.168.2.1;255.255.0.0;192.168.1.1;"},
        {"uuid:s-0", "x;1;y;0;198.18.1.77;255.255.255.0;0.0.0.0;"},
        {"uuid:s-1", ";0;198.18.1.78;255.255.255.128;198.18.1.1;"},
    };
    // Each request is confirmed before the next is sent, so the order in which the two settings
    // for the first device are applied is certain.
    for (const auto& [st, mipas] : requests) {
        client.sendTo("239.255.255.250", 1900, mipasSearch(st, mipas));
        EXPECT_EQ(client.receive(1, milliseconds(1500), milliseconds(100)).size(), 1u) << mipas;
    }
    // Only two of the three commands give a settings line. The third names an address without a
    // device and is reported as an error, checked once the process has ended.
    sim.send("settings " + ip0 + "\nsettings " + ip1 + "\nsettings 198.18.99.1\n");
    ASSERT_TRUE(sim.waitForCount("settings ", 2, milliseconds(1000)));
    EXPECT_EQ(
        sim.linesStartingWith("mipas "),
        (std::vector<std::string>{
            "mipas " + ip0 +
                " accepted dhcp=1 ip=192.168.2.1 netmask=255.255.0.0 gateway=192.168.1.1",
            "mipas " + ip0 +
                " accepted dhcp=0 ip=198.18.1.77 netmask=255.255.255.0 gateway=0.0.0.0",
            "mipas " + ip1 +
                " accepted dhcp=0 ip=198.18.1.78 netmask=255.255.255.128 gateway=198.18.1.1"}));
    EXPECT_EQ(
        sim.linesStartingWith("settings "),
        (std::vector<std::string>{
            "settings " + ip0 + " dhcp=0 ip=198.18.1.77 netmask=255.255.255.0 gateway=0.0.0.0",
            "settings " + ip1 +
                " dhcp=0 ip=198.18.1.78 netmask=255.255.255.128 gateway=198.18.1.1"}));
    sim.send("quit\n");
    EXPECT_EQ(sim.waitExit(milliseconds(3000)), 0);
    EXPECT_NE(sim.errors().find("no device at 198.18.99.1"), std::string::npos) << sim.errors();
}

TEST(DevsimMipas, ThePasswordNeverAppearsInTheOutput) {
    const std::string ip0 = dev1Ip(0);
    const std::string password = "Zq7;s3cret";
    // legacy=1 opens the second port as well, so the test also covers a settings request that is
    // logged by the legacy side.
    DevsimProcess sim(dev1Ns(),
                      {"--device", "ip=" + ip0 + ",uuid=p-0,legacy=1,password=" + password});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket client(hostIp1());

    const std::string settings = ";0;198.18.1.90;255.255.255.0;198.18.1.1;";
    // Accepted, wrong password, malformed settings, an unknown device, and a request that is no
    // valid search with the header's name in small letters. Each is logged, so each could give the
    // password away.
    const struct {
        std::string datagram;
        std::string st;
    } searches[] = {
        {mipasSearch("uuid:p-0", password + settings), "uuid:p-0"},
        {mipasSearch("uuid:p-0", "Zq7;wrong" + settings), "uuid:p-0"},
        {mipasSearch("uuid:p-0", password + ";0;broken;"), "uuid:p-0"},
        {mipasSearch("uuid:nobody", password + settings), "uuid:nobody"},
        // Not the program's spelling, and not a valid search: still hidden.
        {"M-SEARCH * HTTP/1.0\r\nST: ssdp:all\r\nmipas: " + password + settings + "\r\n\r\n",
         "ssdp:all"},
    };
    for (const auto& s : searches) client.sendTo("239.255.255.250", 1900, s.datagram);
    // A settings request sent to the legacy port by mistake.
    client.sendTo(ip0, 8008, searches[0].datagram);
    ASSERT_TRUE(sim.waitForCount("search ", std::size(searches), milliseconds(2000)));
    ASSERT_TRUE(sim.waitForCount("legacy-request ", 1, milliseconds(2000)));
    // The settings are printed too, and then everything is collected after the exit, when no more
    // output can follow.
    sim.send("settings all\n");
    sim.send("quit\n");
    ASSERT_EQ(sim.waitExit(milliseconds(3000)), 0);

    const std::string from = "search " + hostIp1() + ":" + std::to_string(client.port());
    std::vector<std::string> expected;
    for (const auto& s : searches) {
        // Length and ST stay in the log; only the hex field, which would hold the whole datagram,
        // is replaced. It happens for the wrong password as well, since that may resemble the
        // right one.
        expected.push_back(from + " st=" + s.st + " len=" + std::to_string(s.datagram.size()) +
                           " hex=<redacted>");
    }
    EXPECT_EQ(sim.linesStartingWith("search "), expected);
    EXPECT_EQ(sim.linesStartingWith("legacy-request "),
              std::vector<std::string>{
                  "legacy-request " + hostIp1() + ":" + std::to_string(client.port()) +
                  " len=" + std::to_string(searches[0].datagram.size()) + " hex=<redacted>"});
    // Three lines for the three requests that named the device in a valid search. The unknown uuid
    // and the HTTP/1.0 request are nobody's to accept or refuse.
    EXPECT_EQ(sim.linesStartingWith("mipas ").size(), 3u);
    std::string output = sim.errors();
    for (const auto& l : sim.lines()) output += l + "\n";
    // Looks for both parts of the password on either side of its semicolon, and for the first part
    // as hex digits too, in case a datagram was dumped after all. Standard output and error output
    // are searched together.
    for (const std::string& secret : {std::string("Zq7"), hex("Zq7"), std::string("s3cret")}) {
        EXPECT_EQ(output.find(secret), std::string::npos) << secret << " in:\n" << output;
    }

    // Nor in the complaint about a bad device keys.
    DevsimProcess bad(dev1Ns(), {"--device", "ip=" + ip0 + ",password=" + password + ",confirm=x"},
                      true);
    // A bad value in another key makes the simulator quote the device's keys. The quote has to
    // keep everything but the password, so that the mistake can still be found.
    EXPECT_EQ(bad.waitExit(milliseconds(3000)), 2);
    EXPECT_NE(bad.errors().find("password=<redacted>,confirm=x"), std::string::npos)
        << bad.errors();
    EXPECT_EQ(bad.errors().find("s3cret"), std::string::npos) << bad.errors();
}

// ---------------------------------------------------------- legacy discovery

namespace {

// The request is plain text followed by a port number. The tests pass the client's own port or
// deliberately a different one.
std::string legacyRequest(uint16_t port) {
    return "DISCOVER_GRENDAVIK_REQUEST " + std::to_string(port);
}

}  // namespace

TEST(DevsimLegacy, DevicesAnswerTheRequestsSourceFromTheirOwnAddress) {
    // Four devices: one speaking both protocols, one speaking only the legacy one, one without it,
    // and one whose configured reply is empty.
    const std::string ip[] = {dev1Ip(0), dev1Ip(1), dev1Ip(2), dev1Ip(3)};
    DevsimProcess sim(dev1Ns(), {"--device", "ip=" + ip[0] + ",legacy=1,delay=0", "--device",
                                 "ip=" + ip[1] + ",legacy=only,model=LX4-SER", "--device",
                                 "ip=" + ip[2] + ",delay=0", "--device",
                                 "ip=" + ip[3] + ",legacy=1,legacy_reply=,delay=0"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket client(hostIp1());

    // The port named in the text does not matter: the answer goes to the source.
    const std::string request = legacyRequest(client.port() + 1);
    // Sent to the broadcast address, so every legacy device gets to see it, while the device
    // without the key must not answer.
    client.sendTo("255.255.255.255", 8008, request);
    const auto got = client.receive(3, milliseconds(1500));
    ASSERT_EQ(sources(got), (std::multiset<std::string>{ip[0], ip[1], ip[3]}));
    // Without a configured reply the answer names the model and the device's own address. An empty
    // legacy_reply is different from none: it sends a datagram of zero bytes, which still counts
    // as an answer with a source.
    EXPECT_EQ(from(got, ip[0])->data, "GRENDAVIK SimDevice " + ip[0]);
    EXPECT_EQ(from(got, ip[1])->data, "GRENDAVIK LX4-SER " + ip[1]);
    EXPECT_EQ(from(got, ip[3])->data, "");
    for (const Received& r : got) EXPECT_EQ(r.from_port, 8008);

    // Sent to one address, only that device answers; other datagrams are
    // logged but not answered.
    client.sendTo(ip[3], 8008, legacyRequest(client.port()));
    // The text now holds the client's real port, and the answer arrives at the same place as
    // before, so the port in the text has no influence.
    EXPECT_EQ(sources(client.receive(1, milliseconds(1500))), std::multiset<std::string>{ip[3]});
    client.sendTo("255.255.255.255", 8008, "DISCOVER_SOMETHING_ELSE");
    EXPECT_TRUE(client.receive(0, milliseconds(0), milliseconds(400)).empty());

    ASSERT_TRUE(sim.waitForCount("legacy-request ", 3, milliseconds(1000)));
    const std::string src = hostIp1() + ":" + std::to_string(client.port());
    // One line per datagram, not per device: the broadcast concerned several devices but is logged
    // once. The unanswered text is there as well, 23 bytes long.
    EXPECT_EQ(sim.linesStartingWith("legacy-request "),
              (std::vector<std::string>{
                  "legacy-request " + src + " len=" + std::to_string(request.size()) +
                      " hex=" + hex(request),
                  "legacy-request " + src +
                      " len=" + std::to_string(legacyRequest(client.port()).size()) +
                      " hex=" + hex(legacyRequest(client.port())),
                  "legacy-request " + src + " len=23 hex=" + hex("DISCOVER_SOMETHING_ELSE")}));
    // The first three lines answer the broadcast and may come in any order, so they are sorted;
    // the fourth answers the unicast request and has to stay last. Taking the minimum keeps the
    // sort in range when there are fewer lines. The expected order assumes that the lab's
    // addresses sort as text in the order of its list.
    auto answers = sim.linesStartingWith("legacy-answer ");
    std::sort(answers.begin(), answers.begin() + std::min<size_t>(3, answers.size()));
    EXPECT_EQ(answers, (std::vector<std::string>{"legacy-answer " + ip[0] + " -> " + src,
                                                 "legacy-answer " + ip[1] + " -> " + src,
                                                 "legacy-answer " + ip[3] + " -> " + src,
                                                 "legacy-answer " + ip[3] + " -> " + src}));
}

TEST(DevsimLegacy, LegacyOnlyDevicesSpeakNoSsdpAndServeNoDescription) {
    const std::string ssdp_ip = dev1Ip(0), only_ip = dev1Ip(1);
    // maker=1 and a uuid are set on the legacy-only device on purpose: neither may make it take
    // part in SSDP.
    DevsimProcess sim(dev1Ns(), {"--device", "ip=" + ssdp_ip + ",delay=0", "--device",
                                 "ip=" + only_ip + ",legacy=only,uuid=lo-1,maker=1,delay=0"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket listener("0.0.0.0", 1900);
    listener.joinSsdpGroup("eth0");
    UdpSocket client(hostIp1());

    // First everybody is asked, then the legacy-only device by its uuid, then it is sent settings
    // without a password, which it would have to accept if it spoke SSDP.
    client.search("ssdp:all");
    EXPECT_EQ(sources(client.receive(1, milliseconds(1500))), std::multiset<std::string>{ssdp_ip});
    client.search("uuid:lo-1");
    client.sendTo("239.255.255.250", 1900,
                  mipasSearch("uuid:lo-1", ";0;198.18.1.90;255.255.255.0;198.18.1.1;"));
    expectSilence(client, listener, "legacy-only device");
    // Refused rather than answered with an error: no listener is opened for such a device.
    EXPECT_EQ(httpRequest(only_ip, 80, "/description.xml", milliseconds(1000)).connect_error,
              ECONNREFUSED);
    // NOTIFYs on request come from the SSDP devices alone.
    sim.send("notify alive all\nnotify alive " + only_ip + "\n");
    // "all" silently leaves the legacy-only device out, while naming it directly is a mistake and
    // gives the error checked at the end.
    EXPECT_EQ(sources(onlyNotifies(listener.receive(1, milliseconds(1500)))),
              std::multiset<std::string>{ssdp_ip});

    // Proof that the device is there after all and was silent before because of the protocol.
    client.sendTo("255.255.255.255", 8008, legacyRequest(client.port()));
    EXPECT_EQ(sources(client.receive(1, milliseconds(1500))), std::multiset<std::string>{only_ip});
    EXPECT_TRUE(sim.linesStartingWith("mipas ").empty());
    EXPECT_NE(sim.errors().find("device " + only_ip + " speaks only the legacy protocol"),
              std::string::npos)
        << sim.errors();
}

TEST(DevsimLegacy, NoLegacySocketWithoutALegacyDevice) {
    DevsimProcess sim(dev1Ns(), {"--device", "ip=" + dev1Ip(0) + ",delay=0"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket client(hostIp1());
    // Both ways of asking are tried, directly and by broadcast. Nothing in the simulator should be
    // listening on the port.
    client.sendTo(dev1Ip(0), 8008, legacyRequest(client.port()));
    client.sendTo("255.255.255.255", 8008, legacyRequest(client.port()));
    EXPECT_TRUE(client.receive(0, milliseconds(0), milliseconds(400)).empty());
    // The simulator is alive and never saw the requests.
    client.search("upnp:rootdevice");
    // Silence alone could also mean a dead simulator, so an ordinary search has to be answered
    // before the log is checked. The prefix covers the request lines as well as the answer lines.
    EXPECT_EQ(client.receive(1, milliseconds(1500)).size(), 1u);
    EXPECT_TRUE(sim.linesStartingWith("legacy-").empty());
}

TEST(DevsimLegacy, RepeatedAnswersComeEveryNMsKTimes) {
    // The first device sets only the interval and gets the default count, the second sets both,
    // the third only a count.
    DevsimProcess sim(dev1Ns(),
                      {"--device", "ip=" + dev1Ip(0) + ",legacy=1,legacy_repeat_ms=100", "--device",
                       "ip=" + dev1Ip(1) + ",legacy=1,legacy_repeat_ms=60,legacy_repeat_count=3",
                       "--device", "ip=" + dev1Ip(2) + ",legacy=1,legacy_repeat_count=9"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket client(hostIp1());

    client.sendTo("255.255.255.255", 8008, legacyRequest(client.port()));
    // Five, three and one make nine answers. The slowest series takes four gaps of 100 ms, and the
    // further 400 ms of listening would show any that go on for too long.
    const auto got = client.receive(9, milliseconds(2000), milliseconds(400));
    const struct {
        std::string ip;
        size_t count;
        milliseconds gap;  // 0: a single answer
    } expected[] = {
        {dev1Ip(0), 5, milliseconds(100)},
        {dev1Ip(1), 3, milliseconds(60)},
        {dev1Ip(2), 1, milliseconds(0)},  // a count alone does not repeat
    };
    // The answers of the three devices arrive interleaved, so they are sorted by source first and
    // the gaps measured within each series. A gap may be 20 ms short, as the times are those of
    // arrival.
    for (const auto& e : expected) {
        std::vector<Received> mine;
        for (const Received& r : got) {
            if (r.from_ip == e.ip) mine.push_back(r);
        }
        ASSERT_EQ(mine.size(), e.count) << e.ip;
        for (size_t i = 1; i < mine.size(); ++i) {
            EXPECT_EQ(mine[i].data, mine[0].data);
            const auto gap = mine[i].at - mine[i - 1].at;
            EXPECT_GE(gap, e.gap - milliseconds(20)) << e.ip;
            EXPECT_LE(gap, e.gap + slack(milliseconds(80))) << e.ip;
        }
    }
    EXPECT_TRUE(sim.waitForCount("legacy-answer ", 9, milliseconds(500)));
}

TEST(DevsimLegacy, DeviceOnBothAdaptersAnswersABroadcastFromEachHostAdapter) {
    const std::string both1 = labEnv("LAB_BOTH_IP1"), both2 = labEnv("LAB_BOTH_IP2");
    // Both devices are legacy-only and live in one namespace with an address on each subnet, like
    // the SSDP pair tested earlier.
    DevsimProcess sim(labEnv("LAB_BOTH_NS"), {"--device", "ip=" + both1 + ",legacy=only",
                                              "--device", "ip=" + both2 + ",legacy=only"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket via_eth0(hostIp1());
    UdpSocket via_eth1(hostIp2());

    // A broadcast leaves through one adapter, chosen by the address the client is bound to. Either
    // way both devices have to answer, and each names its own address in the text.
    for (UdpSocket* client : {&via_eth0, &via_eth1}) {
        client->sendTo("255.255.255.255", 8008, legacyRequest(client->port()));
        const auto got = client->receive(2, milliseconds(1500));
        EXPECT_EQ(sources(got), (std::multiset<std::string>{both1, both2}));
        for (const Received& r : got) EXPECT_EQ(r.data, "GRENDAVIK SimDevice " + r.from_ip);
    }
    ASSERT_TRUE(sim.waitForCount("legacy-answer ", 4, milliseconds(1000)));
    const auto answers = sim.linesStartingWith("legacy-answer ");
    // All four pairs of device and client are expected exactly once, so an answer sent to the
    // wrong client is found although the total would be right.
    for (const std::string& dev : {both1, both2}) {
        for (const auto& [host, port] :
             {std::pair{hostIp1(), via_eth0.port()}, std::pair{hostIp2(), via_eth1.port()}}) {
            const std::string line =
                "legacy-answer " + dev + " -> " + host + ":" + std::to_string(port);
            EXPECT_EQ(std::count(answers.begin(), answers.end(), line), 1) << line;
        }
    }
    // Each host adapter's broadcast arrived once, on that adapter only.
    EXPECT_EQ(sim.linesStartingWith("legacy-request ").size(), 2u);
}

// ------------------------------------------------ moving to the settings

namespace {

// The value of a header line of a received message; empty without one.
std::string headerOf(const std::string& message, const std::string& name) {
    // The key starts with the line end before the header. That way the name cannot match in the
    // middle of a line or as the end of a longer name. Case and the space after the colon have to
    // match exactly.
    const std::string key = "\r\n" + name + ": ";
    const size_t at = message.find(key);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size();
    // Cuts at the next line end. Without one, find gives npos and the length becomes so large that
    // substr simply returns the rest.
    return message.substr(start, message.find("\r\n", start) - start);
}

// Who answered a search: source address, USN and LOCATION of each answer.
using Answerers = std::set<std::tuple<std::string, std::string, std::string>>;
// Collects into a set, so order and repeated copies do not matter, unlike with sources(). The USN
// keeps devices apart that share one address, and a missing header is stored as an empty string.
Answerers answerers(const std::vector<Received>& got) {
    Answerers out;
    for (const Received& r : got) {
        out.emplace(r.from_ip, headerOf(r.data, "USN"), headerOf(r.data, "LOCATION"));
    }
    return out;
}

std::string locationAt(const std::string& ip) {
    return "http://" + ip + ":80/description.xml";
}

// Whether anything is served as a description at `ip`.
bool servesAt(const std::string& ip) {
    // Any complete answer counts as serving, an error status included. A refused or timed-out
    // connection and an answer cut short both count as not serving.
    const HttpReply reply = httpRequest(ip, 80, "/description.xml", milliseconds(1000));
    return reply.connect_error == 0 && reply.complete();
}

// Runs `ip ARGS...` when the test ends, however it ends.
class Undo {
  public:
    // Steps are run last to first. They should be added before the change they undo, so that a
    // test which stops in between is cleaned up too.
    void add(std::vector<std::string> args) { steps_.push_back(std::move(args)); }
    // Results are ignored, since a step may have nothing to undo when the test ended early. An
    // Undo declared before the simulators is destroyed after them, so the addresses are restored
    // once nobody uses them any more.
    ~Undo() {
        for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) runIp(*it);
    }

  private:
    std::vector<std::vector<std::string>> steps_;
};

}  // namespace

TEST(DevsimApply, ATwinMovesAndIsFoundAtItsNewAddressOnly) {
    std::istringstream list(labEnv("LAB_TWIN_NSES"));
    const std::vector<std::string> twins{std::istream_iterator<std::string>(list), {}};
    // Needs two namespaces with the same address. Without them the indexing below would go out of
    // range, so the test stops here.
    ASSERT_EQ(twins.size(), 2u) << "needs lab.sh --twins 2";
    const std::string old_ip = labEnv("LAB_TWIN_IP"), new_ip = "198.18.1.150";
    // What is sent to the factory address goes to the first twin, whichever
    // answered ARP: so that its silence there can be seen.
    const std::string mac = "02:5d:3f:00:01:64";
    // Run in reverse, the steps drop the fixed neighbour entry, give the first twin its old
    // address back and then take the new one away.
    Undo undo;
    undo.add({"-n", twins[0], "addr", "del", new_ip + "/24", "dev", "eth0"});
    undo.add({"-n", twins[0], "addr", "add", old_ip + "/24", "dev", "eth0"});
    undo.add({"neigh", "del", old_ip, "dev", "eth0"});
    // Gives the first twin a known hardware address and ties the shared IP address to it on the
    // host. A permanent entry is never asked for again by ARP, so unicast to that address always
    // goes to the first twin, even after it has moved. Multicast still reaches both.
    ASSERT_TRUE(runIp({"-n", twins[0], "link", "set", "eth0", "address", mac}));
    ASSERT_TRUE(
        runIp({"neigh", "replace", old_ip, "lladdr", mac, "dev", "eth0", "nud", "permanent"}));

    // apply=1 makes the device really change its address to the settings it accepts. The other
    // twin lacks the key and stays, with another uuid to tell them apart.
    DevsimProcess mover(twins[0],
                        {"--device", "ip=" + old_ip + ",uuid=tw-1,password=pw,apply=1,delay=0"});
    DevsimProcess stayer(twins[1], {"--device", "ip=" + old_ip + ",uuid=tw-2,delay=0"});
    ASSERT_TRUE(mover.waitReady()) << mover.errors();
    ASSERT_TRUE(stayer.waitReady()) << stayer.errors();
    UdpSocket listener("0.0.0.0", 1900);
    listener.joinSsdpGroup("eth0");
    UdpSocket client(hostIp1());
    // Sends a search of type `st` to `to` and returns who answered. `expected` is the number of
    // answers waited for; 0 stands for a search that should bring none.
    const auto search = [&](const std::string& to, const std::string& st, size_t expected) {
        client.sendTo(to, 1900, searchMessage(st));
        return answerers(client.receive(expected, milliseconds(1500)));
    };

    // Both answers come from the same address with the same LOCATION. Only the USN shows that they
    // are two devices.
    EXPECT_EQ(search("239.255.255.250", "ssdp:all", 2),
              (Answerers{{old_ip, "uuid:tw-1::upnp:rootdevice", locationAt(old_ip)},
                         {old_ip, "uuid:tw-2::upnp:rootdevice", locationAt(old_ip)}}));
    EXPECT_EQ(search(old_ip, "uuid:tw-1", 1),
              (Answerers{{old_ip, "uuid:tw-1", locationAt(old_ip)}}));

    // Confirmed from where the request found it, then moved.
    client.sendTo("239.255.255.250", 1900,
                  mipasSearch("uuid:tw-1", "pw;0;" + new_ip + ";255.255.255.0;198.18.1.1;"));
    // Returns as soon as the confirmation is there, without listening any longer, as the move
    // follows straight after it.
    const auto confirmation = client.receive(1, milliseconds(1500), milliseconds(0));
    ASSERT_EQ(confirmation.size(), 1u);
    // The confirmation has to leave before the address changes. Sent afterwards, it would come
    // from an address the sender does not know yet.
    EXPECT_EQ(confirmation[0].from_ip, old_ip);
    EXPECT_EQ(confirmation[0].data, confirmationBytes(old_ip, "tw-1", "SimDevice"));
    ASSERT_TRUE(mover.waitForCount("moved ", 1, milliseconds(3000))) << mover.errors();
    EXPECT_EQ(mover.linesStartingWith("moved "),
              std::vector<std::string>{"moved " + old_ip + " " + new_ip});
    // It announces itself there at once.
    const auto notifies = onlyNotifies(listener.receive(1, milliseconds(1000)));
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(notifies[0].from_ip, new_ip);
    EXPECT_EQ(notifies[0].data, aliveBytes(new_ip, "tw-1", "SimDevice"));

    // Found at the new address, and no longer at the old one, where its
    // twin still answers.
    EXPECT_EQ(search("239.255.255.250", "ssdp:all", 2),
              (Answerers{{new_ip, "uuid:tw-1::upnp:rootdevice", locationAt(new_ip)},
                         {old_ip, "uuid:tw-2::upnp:rootdevice", locationAt(old_ip)}}));
    // The new address has no fixed neighbour entry, so reaching it shows that the address was
    // really set up in the namespace.
    EXPECT_EQ(search(new_ip, "uuid:tw-1", 1),
              (Answerers{{new_ip, "uuid:tw-1", locationAt(new_ip)}}));
    // The datagram still goes to the first twin's hardware address, where the IP address no longer
    // exists. The other twin has it but never receives the datagram, so silence proves that the
    // mover has let go of it.
    EXPECT_EQ(search(old_ip, "ssdp:all", 0), Answerers{});
    const HttpReply doc = httpRequest(new_ip, 80, "/description.xml", milliseconds(2000));
    EXPECT_EQ(doc.status(), 200) << doc.raw;
    EXPECT_NE(doc.body().find("<UDN>uuid:tw-1</UDN>"), std::string::npos) << doc.raw;
    EXPECT_FALSE(servesAt(old_ip));

    // Commands know the device by its new address, and the old one is now an error. The settings
    // show what was accepted.
    mover.send("settings " + new_ip + "\nsettings " + old_ip + "\nquit\n");
    EXPECT_EQ(mover.waitExit(milliseconds(3000)), 0);
    EXPECT_EQ(mover.linesStartingWith("settings "),
              std::vector<std::string>{"settings " + new_ip + " dhcp=0 ip=" + new_ip +
                                       " netmask=255.255.255.0 gateway=198.18.1.1"});
    EXPECT_NE(mover.errors().find("no device at " + old_ip), std::string::npos) << mover.errors();
    // A single line, for the document fetched at the new address. The attempt at the old one never
    // reached the simulator.
    EXPECT_EQ(mover.linesStartingWith("http "),
              std::vector<std::string>{"http " + new_ip + " GET /description.xml -> 200"});
}

TEST(DevsimApply, DhcpAddressesAndSettingsNoUnitWouldTake) {
    const std::string a = dev1Ip(0), b = dev1Ip(1), c = dev1Ip(2), d = dev1Ip(3);
    const std::string leased = "198.18.1.160";
    Undo undo;
    // Undone in reverse: the original address comes back first, then the leased one goes. Removing
    // an address that was never set simply fails without effect on the test.
    undo.add({"-n", dev1Ns(), "addr", "del", leased + "/24", "dev", "eth0"});
    undo.add({"-n", dev1Ns(), "addr", "add", a + "/24", "dev", "eth0"});
    // One namespace, four devices: two take DHCP settings, one is given
    // settings it cannot take, one stays out of it.
    DevsimProcess sim(
        dev1Ns(),
        {"--device", "ip=" + a + ",uuid=a-0,apply=1,dhcp_address=" + leased + ",repeat=2,delay=0",
         "--device", "ip=" + b + ",uuid=b-1,apply=1,delay=0", "--device",
         "ip=" + c + ",uuid=c-2,apply=1,delay=0", "--device", "ip=" + d + ",uuid=d-3,delay=0"});
    ASSERT_TRUE(sim.waitReady()) << sim.errors();
    UdpSocket listener("0.0.0.0", 1900);
    listener.joinSsdpGroup("eth0");
    UdpSocket client(hostIp1());
    // Sends settings and checks for exactly one confirmation. Devices confirm whatever is well
    // formed, even when they then find that they cannot take it, so this holds for the refused
    // settings too.
    const auto settle = [&](const std::string& uuid, const std::string& mipas) {
        client.sendTo("239.255.255.250", 1900, mipasSearch("uuid:" + uuid, mipas));
        EXPECT_EQ(client.receive(1, milliseconds(1500), milliseconds(0)).size(), 1u) << mipas;
    };

    // DHCP gives the first the address of its key, announced twice (repeat=2).
    settle("a-0", ";1;0.0.0.0;0.0.0.0;0.0.0.0;");
    ASSERT_TRUE(sim.waitForCount("moved ", 1, milliseconds(3000))) << sim.errors();
    // repeat applies to the announcement after a move as well, so the same message is expected
    // twice.
    auto notifies = onlyNotifies(listener.receive(2, milliseconds(1500)));
    ASSERT_EQ(notifies.size(), 2u);
    for (const Received& r : notifies) EXPECT_EQ(r.data, aliveBytes(leased, "a-0", "SimDevice"));
    // Asked at the new address directly, the device answers from there with a LOCATION to match,
    // and nothing is served at the old address any more.
    client.sendTo(leased, 1900, searchMessage("ssdp:all"));
    EXPECT_EQ(answerers(client.receive(1, milliseconds(1500))),
              (Answerers{{leased, "uuid:a-0::upnp:rootdevice", locationAt(leased)}}));
    const HttpReply doc = httpRequest(leased, 80, "/description.xml", milliseconds(2000));
    EXPECT_NE(doc.body().find("<UDN>uuid:a-0</UDN>"), std::string::npos) << doc.raw;
    EXPECT_FALSE(servesAt(a));

    // Without such a key the second keeps its address, and announces itself.
    settle("b-1", ";1;198.18.1.99;255.255.255.0;198.18.1.1;");
    // The DHCP flag is set, so the address in the request is not used. The device logs a move from
    // its address to the same one, which makes this the second "moved" line.
    ASSERT_TRUE(sim.waitForCount("moved ", 2, milliseconds(3000))) << sim.errors();
    notifies = onlyNotifies(listener.receive(1, milliseconds(1500)));
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(notifies[0].data, aliveBytes(b, "b-1", "SimDevice"));

    // The third confirms each, and stays where it is.
    const struct {
        // Each entry has the exact reason expected in the log: a mask whose ones are not in one
        // piece, a broadcast and a network address, a loopback and a multicast address, an empty
        // mask, and the address of another device. The number after the slash is the mask's
        // length, 24 for 255.255.255.0.
        std::string settings;
        std::string why;
    } refused[] = {
        {";0;198.18.1.70;255.0.255.0;198.18.1.1;", "netmask 255.0.255.0 has holes"},
        {";0;198.18.1.255;255.255.255.0;198.18.1.1;",
         "198.18.1.255/24 is the broadcast address of its subnet"},
        {";0;198.18.1.0;255.255.255.0;198.18.1.1;",
         "198.18.1.0/24 is the network address of its subnet"},
        {";0;127.0.0.5;255.0.0.0;0.0.0.0;", "127.0.0.5/8 is a loopback address"},
        {";0;239.255.255.250;255.255.255.0;0.0.0.0;",
         "239.255.255.250/24 is a multicast or reserved address"},
        {";0;198.18.1.70;0.0.0.0;0.0.0.0;", "198.18.1.70/0 has netmask 0.0.0.0"},
        {";0;" + d + ";255.255.255.0;198.18.1.1;", d + ":80 is served by another device"},
    };
    std::vector<std::string> stayed;
    // Waits for each verdict before the next settings are sent, so the lines stay in step with the
    // list. The device keeps its address each time and can be asked again.
    for (const auto& r : refused) {
        settle("c-2", r.settings);
        stayed.push_back("stayed " + c + " " + r.why);
        EXPECT_TRUE(sim.waitForCount("stayed ", stayed.size(), milliseconds(3000))) << r.why;
    }
    EXPECT_EQ(sim.linesStartingWith("stayed "), stayed);
    // Just the two devices with DHCP settings moved. A third line would mean that refused settings
    // were applied after all.
    EXPECT_EQ(sim.linesStartingWith("moved "),
              (std::vector<std::string>{"moved " + a + " " + leased, "moved " + b + " " + b}));

    // All but the first are found where they were, and serve there.
    client.search("ssdp:all");
    // The first device sends its answer twice because of repeat=2, but the set holds one entry for
    // both copies.
    EXPECT_EQ(answerers(client.receive(4, milliseconds(2000))),
              (Answerers{{leased, "uuid:a-0::upnp:rootdevice", locationAt(leased)},
                         {b, "uuid:b-1::upnp:rootdevice", locationAt(b)},
                         {c, "uuid:c-2::upnp:rootdevice", locationAt(c)},
                         {d, "uuid:d-3::upnp:rootdevice", locationAt(d)}}));
    for (const std::string& ip : {b, c, d}) EXPECT_TRUE(servesAt(ip)) << ip;
}

// ----------------------------------------------------------------------- CLI

TEST(DevsimCli, HelpExitsZero) {
    // Help goes to standard output with exit code 0, and the simulator does not start up: there
    // must be no ready line.
    DevsimProcess sim(dev1Ns(), {"--help"}, true);
    EXPECT_EQ(sim.waitExit(milliseconds(3000)), 0);
    const auto lines = sim.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with("Usage: sondrik2-devsim")) << lines[0];
    EXPECT_TRUE(sim.linesStartingWith("ready").empty());
}

TEST(DevsimCli, BadArgumentsFailWithAClearMessage) {
    // Exit code 2 stands for arguments that are wrong in themselves, 1 for valid ones that do not
    // fit the machine. Options are given both as two words and with an equals sign; in the latter
    // form only the first "=" belongs to the option, since the value contains one too.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{"--bogus"}, 2, "unknown option '--bogus'"},
        {{"stray"}, 2, "unknown option 'stray'"},
        {{"--device"}, 2, "--device needs a value"},
        {{"--device", "ip=198.18.1.10,colour=red"}, 2, "unknown key 'colour'"},
        {{"--device=ip=198.18.1.300"}, 2, "is not an IPv4 address"},
        {{"--device", "model=X"}, 2, "missing ip"},
        {{"--seed", "soon"}, 2, "--seed"},
        {{"--http-threads", "0"}, 2, "--http-threads needs a number from 1 to 1024"},
        {{"--http-threads=2000"}, 2, "--http-threads needs a number from 1 to 1024"},
        {{"--config", "/nonexistent/devsim.conf"}, 2, "cannot read config file"},
        // Valid device keys, but the address is not on this namespace's interfaces.
        {{"--device", "ip=198.18.1.10,delay=0", "--device", "ip=198.18.1.77"},
         1,
         "address 198.18.1.77 is not assigned"},
        {{"--device", "ip=198.18.2.10"}, 1, "address 198.18.2.10 is not assigned"},
    };
    for (const auto& c : cases) {
        DevsimProcess sim(dev1Ns(), c.args, true);
        EXPECT_EQ(sim.waitExit(milliseconds(3000)), c.code) << c.message;
        EXPECT_NE(sim.errors().find(c.message), std::string::npos) << sim.errors();
        // No case may print anything on standard output. That includes the one where the first
        // device is fine and only the second has a foreign address: all devices start or none.
        EXPECT_TRUE(sim.lines().empty()) << c.message;
    }
}

TEST(DevsimCli, ConfigFileAndDeviceOptionsCombine) {
    // An array and not a string constant, because mkstemp writes the name it chose over the six X
    // characters.
    char path[] = "/tmp/devsim-lab-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp is used for its unique name only. The descriptor is closed and the file opened again
    // as a stream.
    close(fd);
    // Holds what a hand-written file may contain: a comment, a blank line, a line ending in CR LF,
    // and a comment with spaces before it. The stream is a temporary, so the file is flushed and
    // closed at the end of this statement, before the simulator reads it.
    std::ofstream(path) << "# two devices\n\nip=198.18.1.10,delay=0\r\n"
                           "  # the next one repeats\nip=198.18.1.11,delay=0,repeat=2\n";

    DevsimProcess sim(dev1Ns(), {"--config", path, "--device=ip=198.18.1.12,delay=0"});
    // The result is kept until the file has been deleted, so the file does not stay behind when
    // the assertion below fails.
    const bool ready = sim.waitReady();
    unlink(path);
    ASSERT_TRUE(ready) << sim.errors();
    // Two devices from the file and one from the command line make three; neither source replaces
    // the other.
    EXPECT_EQ(sim.linesStartingWith("ready "), std::vector<std::string>{"ready 3 devices"});

    UdpSocket client(kHost1);
    client.search("ssdp:all");
    // Four answers, as the second device of the file has repeat=2. It would be missing if the
    // comments or the CR LF had confused the reader.
    EXPECT_EQ(
        sources(client.receive(4, milliseconds(2000))),
        (std::multiset<std::string>{"198.18.1.10", "198.18.1.11", "198.18.1.11", "198.18.1.12"}));
}

TEST(DevsimCli, EndOfInputKeepsRunningAndSignalsStopCleanly) {
    // Each signal gets a simulator of its own, because the first one has already ended when the
    // second signal is tried.
    for (const int sig : {SIGTERM, SIGINT}) {
        DevsimProcess sim(dev1Ns(), {"--device", "ip=198.18.1.10,delay=0"}, true);
        ASSERT_TRUE(sim.waitReady()) << sim.errors();
        // Time enough for the simulator to notice that its input has ended. Exiting then would
        // make it useless when started without a terminal.
        std::this_thread::sleep_for(milliseconds(300));
        ASSERT_TRUE(sim.running()) << "stopped at end of input: " << sim.errors();

        UdpSocket client(kHost1);
        client.search("upnp:rootdevice");
        EXPECT_EQ(client.receive(1, milliseconds(2000), milliseconds(0)).size(), 1u);

        sim.signal(sig);
        // A process killed by an unhandled signal would not exit with code 0, so this shows that
        // the signal is caught and leads to an orderly end.
        EXPECT_EQ(sim.waitExit(milliseconds(3000)), 0) << "signal " << sig;
    }
}

int main(int argc, char** argv) {
    // Comes first, as it removes the options meant for googletest from argv. The loop below then
    // sees only what is left.
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // "--devsim=" is 9 characters long, so the rest is the path. When it is given more than
        // once the last one counts, and other arguments are ignored.
        if (arg.starts_with("--devsim=")) g_devsim_path = arg.substr(9);
    }
    // Checked once here, so that a wrong path gives one clear message instead of a failure in
    // every test. Exit code 2 differs from the 1 that googletest returns for failed tests.
    if (g_devsim_path.empty() || access(g_devsim_path.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "usage: %s --devsim=PATH_TO_sondrik2-devsim [gtest options]\n",
                     argv[0]);
        return 2;
    }
    // The simulator multicasts: it must only ever run inside the lab.
    if (labEnv("LAB_DEV1_NS").empty() || labEnv("LAB_BOTH_NS").empty()) {
        std::fprintf(stderr, "%s must run inside tests/lab/lab.sh\n", argv[0]);
        return 2;
    }
    return RUN_ALL_TESTS();
}
