// Unit tests of the simulator's device specs, search parsing and message
// formats. These open no sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "device_config.h"
#include "ssdp_messages.h"

using namespace devsim;

namespace {

size_t countOf(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t pos = haystack.find(needle); pos != std::string::npos;
         pos = haystack.find(needle, pos + 1)) {
        ++n;
    }
    return n;
}

}  // namespace

TEST(DeviceSpec, DefaultsFollowAddressModelAndFirmware) {
    const DeviceConfig dev = parseDeviceSpec("ip=198.18.1.10");
    EXPECT_EQ(dev.ip_text, "198.18.1.10");
    EXPECT_EQ(dev.uuid, "5d3f0000-0000-4000-8000-0000c612010a");
    EXPECT_EQ(dev.model, "SimDevice");
    EXPECT_EQ(dev.fw, "1.0.0");
    EXPECT_EQ(dev.server, "Linux/5.10 UPnP/1.0 SimDevice/1.0.0");
    EXPECT_EQ(dev.http_port, 80);
    EXPECT_EQ(dev.repeat, 1);
    EXPECT_TRUE(dev.send_location);
    EXPECT_TRUE(dev.send_usn);
    EXPECT_FALSE(dev.maker);
    EXPECT_TRUE(dev.random_delay);
    EXPECT_EQ(dev.faults, 0u);

    // Keys in any order, spaces around items, and the server built from the
    // final model and firmware.
    const DeviceConfig custom = parseDeviceSpec(
        " fw=4.7.9 , model=Box, ip=198.18.2.255,http_port=8080,repeat=3,location=0,usn=0,"
        "delay=0,uuid=abc-1,fault=huge+noport");
    EXPECT_EQ(custom.server, "Linux/5.10 UPnP/1.0 Box/4.7.9");
    EXPECT_EQ(custom.uuid, "abc-1");
    EXPECT_EQ(custom.http_port, 8080);
    EXPECT_EQ(custom.repeat, 3);
    EXPECT_FALSE(custom.send_location);
    EXPECT_FALSE(custom.send_usn);
    EXPECT_FALSE(custom.random_delay);
    EXPECT_EQ(custom.faults, unsigned{kFaultHuge | kFaultNoPort});
    EXPECT_EQ(parseDeviceSpec("server=Acme OS/2 UPnP/1.1 X/1,ip=198.18.1.10").server,
              "Acme OS/2 UPnP/1.1 X/1");
}

TEST(DeviceSpec, MakerDefaultsFromModelIgnoringCase) {
    const struct {
        const char* spec;
        bool maker;
    } cases[] = {
        {"ip=198.18.1.10,model=XQ7-AX", true},
        {"ip=198.18.1.10,model=xq7-ax", true},
        {"ip=198.18.1.10,model=LX4-SER", true},
        {"ip=198.18.1.10,model=VIMBREL", true},
        {"ip=198.18.1.10,model=XQ7", false},
        {"ip=198.18.1.10,model=Vimbrel2", false},
        {"ip=198.18.1.10,model=Vimbrel,maker=0", false},
        {"maker=1,ip=198.18.1.10,model=Other", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseDeviceSpec(c.spec).maker, c.maker) << c.spec;
    }
}

TEST(DeviceSpec, RejectsBadSpecsNamingTheProblem) {
    const struct {
        std::string spec;
        const char* message_part;
    } cases[] = {
        {"", "missing ip"},
        {"model=X", "missing ip"},
        {"ip=198.18.1", "not an IPv4 address"},
        {"ip=198.18.1.256", "not an IPv4 address"},
        {"ip=host.example", "not an IPv4 address"},
        {"ip=198.18.1.10,colour=red", "unknown key 'colour'"},
        {"ip=198.18.1.10,model", "not key=value"},
        {"ip=198.18.1.10,ip=198.18.1.11", "given twice"},
        {"ip=198.18.1.10,repeat=0", "repeat"},
        {"ip=198.18.1.10,repeat=101", "repeat"},
        {"ip=198.18.1.10,repeat=2x", "repeat"},
        {"ip=198.18.1.10,http_port=0", "http_port"},
        {"ip=198.18.1.10,http_port=65536", "http_port"},
        {"ip=198.18.1.10,location=yes", "location must be 0 or 1"},
        {"ip=198.18.1.10,delay=2", "delay must be 0 or 1"},
        {"ip=198.18.1.10,fault=slow", "unknown fault 'slow'"},
        {"ip=198.18.1.10,fault=huge+", "unknown fault ''"},
        {"ip=198.18.1.10,uuid=", "uuid must not be empty"},
        {std::string("ip=198.18.1.10,model=A\rX-Injected: 1"), "control character"},
        {std::string("ip=198.18.1.10,server=A\x01", 24), "control character"},
    };
    for (const auto& c : cases) {
        try {
            parseDeviceSpec(c.spec);
            ADD_FAILURE() << "accepted: " << c.spec;
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos)
                << c.spec << " -> " << e.what();
        }
    }
}

TEST(ConfigText, SkipsBlankAndCommentLinesAndReportsLineNumbers) {
    const auto devices = parseConfigText(
        "# farm\n\nip=198.18.1.10,model=XQ7-AX\r\n   # indented comment\n  ip=198.18.1.11  \n",
        "farm.conf");
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].model, "XQ7-AX");
    EXPECT_EQ(devices[1].ip_text, "198.18.1.11");

    try {
        parseConfigText("ip=198.18.1.10\n# ok\nip=198.18.1.11,bogus=1\n", "farm.conf");
        FAIL() << "bad line accepted";
    } catch (const ConfigError& e) {
        EXPECT_NE(std::string(e.what()).find("farm.conf:3: unknown key 'bogus'"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(loadConfigFile("/nonexistent/devsim.conf"), ConfigError);
}

TEST(SearchParse, FirstLineHeadersAndMx) {
    const struct {
        std::string datagram;
        bool is_msearch;
        bool valid;
        std::string st;
        int mx;
    } cases[] = {
        {"M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
         "MX: 3\r\nST: upnp:rootdevice\r\n\r\n",
         true, true, "upnp:rootdevice", 3},
        // Header names in any case, no space after the colon, LF-only lines.
        {"M-SEARCH * HTTP/1.1\nst:ssdp:all\nmX:2\n\n", true, true, "ssdp:all", 2},
        {"M-SEARCH * HTTP/1.1\r\nSt: \t uuid:X  \r\n\r\n", true, true, "uuid:X", 1},
        // The first ST counts; anything after the blank line is body.
        {"M-SEARCH * HTTP/1.1\r\nST: a\r\nST: b\r\n\r\n", true, true, "a", 1},
        {"M-SEARCH * HTTP/1.1\r\n\r\nST: upnp:rootdevice\r\n", true, true, "", 1},
        // Headers without the closing blank line still count.
        {"M-SEARCH * HTTP/1.1\r\nST: ssdp:all", true, true, "ssdp:all", 1},
        // Logged as searches but not answered.
        {"M-SEARCH * HTTP/1.0\r\nST: ssdp:all\r\n\r\n", true, false, "ssdp:all", 1},
        {"M-SEARCH * HTTP/1.1 \r\nST: ssdp:all\r\n\r\n", true, false, "ssdp:all", 1},
        {"M-SEARCH", true, false, "", 1},
        // Not searches at all.
        {"m-search * HTTP/1.1\r\nST: ssdp:all\r\n\r\n", false, false, "", 1},
        {"M-SEARCHX * HTTP/1.1\r\nST: ssdp:all\r\n\r\n", false, false, "", 1},
        {"NOTIFY * HTTP/1.1\r\nNT: upnp:rootdevice\r\n\r\n", false, false, "", 1},
        {"", false, false, "", 1},
        // MX: default 1, capped at 5, junk falls back to the default.
        {"M-SEARCH * HTTP/1.1\r\nMX: 0\r\n\r\n", true, true, "", 0},
        {"M-SEARCH * HTTP/1.1\r\nMX: 5\r\n\r\n", true, true, "", 5},
        {"M-SEARCH * HTTP/1.1\r\nMX: 6\r\n\r\n", true, true, "", 5},
        {"M-SEARCH * HTTP/1.1\r\nMX: 99999999999999999999999\r\n\r\n", true, true, "", 5},
        {"M-SEARCH * HTTP/1.1\r\nMX: -1\r\n\r\n", true, true, "", 1},
        {"M-SEARCH * HTTP/1.1\r\nMX: 2.5\r\n\r\n", true, true, "", 1},
        {"M-SEARCH * HTTP/1.1\r\nMX:\r\n\r\n", true, true, "", 1},
    };
    for (const auto& c : cases) {
        const SearchRequest req = parseSearch(c.datagram);
        EXPECT_EQ(req.is_msearch, c.is_msearch) << c.datagram;
        EXPECT_EQ(req.valid, c.valid) << c.datagram;
        EXPECT_EQ(req.st, c.st) << c.datagram;
        EXPECT_EQ(req.mx, c.mx) << c.datagram;
    }
}

TEST(SearchParse, SurvivesArbitraryBytes) {
    std::mt19937 rng(1234);
    const std::string search = "M-SEARCH * HTTP/1.1\r\nST: ssdp:all\r\nMX: 2\r\n\r\n";
    for (int round = 0; round < 3000; ++round) {
        std::string d;
        if (round % 2 == 0) {
            d.resize(rng() % 2048);
            for (char& c : d) c = static_cast<char>(rng());
        } else {
            // Damaged searches: truncated, with bytes flipped.
            d = search.substr(0, rng() % (search.size() + 1));
            for (int flips = rng() % 4; flips > 0 && !d.empty(); --flips) {
                d[rng() % d.size()] = static_cast<char>(rng());
            }
        }
        const SearchRequest req = parseSearch(d);
        EXPECT_LE(req.mx, kMaxMx);
        EXPECT_GE(req.mx, 0);
    }
}

TEST(SearchMatch, AnswersRootdeviceAllAndOwnUuid) {
    const std::string uuid = "5d3f0000-0000-4000-8000-0000c612010a";
    const struct {
        std::string st;
        SearchMatch match;
    } cases[] = {
        {"upnp:rootdevice", SearchMatch::kRootDevice},
        {"ssdp:all", SearchMatch::kRootDevice},
        {"uuid:" + uuid, SearchMatch::kUuid},
        {"uuid:5D3F0000-0000-4000-8000-0000C612010A", SearchMatch::kUuid},
        {"uuid:5d3f0000-0000-4000-8000-0000c612010b", SearchMatch::kNone},
        {"uuid:" + uuid + "::upnp:rootdevice", SearchMatch::kNone},
        {"uuid:", SearchMatch::kNone},
        {"urn:schemas-upnp-org:device:MediaRenderer:1", SearchMatch::kNone},
        {"upnp:RootDevice", SearchMatch::kNone},
        {"", SearchMatch::kNone},
    };
    for (const auto& c : cases) EXPECT_EQ(matchSearchTarget(c.st, uuid), c.match) << c.st;
}

TEST(Messages, ExactDefaultFormats) {
    const DeviceConfig dev = parseDeviceSpec("ip=198.18.1.10,http_port=49152,uuid=u-1");
    const std::string head =
        "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\n"
        "LOCATION: http://198.18.1.10:49152/description.xml\r\n"
        "SERVER: Linux/5.10 UPnP/1.0 SimDevice/1.0.0\r\n";
    EXPECT_EQ(buildSearchAnswer(dev, "upnp:rootdevice", SearchMatch::kRootDevice),
              head + "ST: upnp:rootdevice\r\nUSN: uuid:u-1::upnp:rootdevice\r\n\r\n");
    EXPECT_EQ(buildSearchAnswer(dev, "ssdp:all", SearchMatch::kRootDevice),
              head + "ST: upnp:rootdevice\r\nUSN: uuid:u-1::upnp:rootdevice\r\n\r\n");
    EXPECT_EQ(buildSearchAnswer(dev, "uuid:U-1", SearchMatch::kUuid),
              head + "ST: uuid:U-1\r\nUSN: uuid:u-1\r\n\r\n");

    EXPECT_EQ(buildNotifyAlive(dev),
              "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800\r\n"
              "LOCATION: http://198.18.1.10:49152/description.xml\r\nNT: upnp:rootdevice\r\n"
              "NTS: ssdp:alive\r\nSERVER: Linux/5.10 UPnP/1.0 SimDevice/1.0.0\r\n"
              "USN: uuid:u-1::upnp:rootdevice\r\n\r\n");
    EXPECT_EQ(buildNotifyByebye(dev),
              "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: upnp:rootdevice\r\n"
              "NTS: ssdp:byebye\r\nUSN: uuid:u-1::upnp:rootdevice\r\n\r\n");
}

TEST(Messages, OptionsAndFaultsShapeTheLines) {
    // Each case: spec extras, then lines that every answer and alive NOTIFY
    // must contain and must not contain.
    const struct {
        std::string extra;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"location=0", {"SERVER: "}, {"LOCATION"}},
        {"usn=0", {"LOCATION: "}, {"USN"}},
        {"fault=noport", {"\r\nLOCATION: http://198.18.1.10/description.xml\r\n"}, {":80/"}},
        {"fault=emptylocation", {"\r\nLOCATION:\r\n"}, {"http://"}},
        {"fault=shortusn", {"\r\nUSN: nocolons\r\n"}, {"uuid:"}},
        {"fault=badutf8", {"SERVER: Linux/5.10 UPnP/1.0 SimDevice/1.0.0 \xC3\x28\r\n"}, {}},
        {"fault=noport+shortusn+badutf8",
         {"/description.xml\r\n", "USN: nocolons\r\n", "\xC3\x28"},
         {":80/", "uuid:"}},
        {"location=0,fault=emptylocation", {"USN: "}, {"LOCATION"}},
    };
    for (const auto& c : cases) {
        const DeviceConfig dev = parseDeviceSpec("ip=198.18.1.10," + c.extra);
        const std::string messages[] = {
            buildSearchAnswer(dev, "upnp:rootdevice", SearchMatch::kRootDevice),
            buildNotifyAlive(dev)};
        for (const std::string& msg : messages) {
            for (const auto& p : c.present)
                EXPECT_EQ(countOf(msg, p), 1u) << c.extra << "\n" << msg;
            for (const auto& a : c.absent) EXPECT_EQ(countOf(msg, a), 0u) << c.extra << "\n" << msg;
            EXPECT_TRUE(msg.ends_with("\r\n\r\n")) << c.extra;
        }
    }
    const DeviceConfig usn_fault = parseDeviceSpec("ip=198.18.1.10,fault=shortusn+badutf8");
    EXPECT_EQ(countOf(buildNotifyByebye(usn_fault), "USN: nocolons\r\n"), 1u);
    EXPECT_EQ(countOf(buildNotifyByebye(usn_fault), "\xC3"), 0u);  // byebye has no SERVER
}

TEST(Messages, HugeAnswerIsExactlyNineThousandBytes) {
    for (const char* extra : {"fault=huge", "fault=huge+badutf8", "fault=huge,location=0,usn=0"}) {
        const DeviceConfig dev = parseDeviceSpec(std::string("ip=198.18.1.10,") + extra);
        for (const std::string& st : {std::string("ssdp:all"), "uuid:" + dev.uuid}) {
            const std::string answer = buildSearchAnswer(
                dev, st, st == "ssdp:all" ? SearchMatch::kRootDevice : SearchMatch::kUuid);
            EXPECT_EQ(answer.size(), kHugeAnswerSize) << extra << " " << st;
            EXPECT_TRUE(answer.ends_with("\r\n\r\n"));
            // Still a well-formed header block: one blank line, at the end.
            EXPECT_EQ(answer.find("\r\n\r\n"), answer.size() - 4);
        }
        // NOTIFYs stay small.
        EXPECT_LT(buildNotifyAlive(dev).size(), 1000u);
    }
}
