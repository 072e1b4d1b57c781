// Unit tests of the simulator's device keys, search parsing and message
// formats. These open no sockets.
#include <arpa/inet.h>
#include <expat.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "address_change.h"
#include "description.h"
#include "device_config.h"
#include "legacy_protocol.h"
#include "net.h"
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

// Parses a document with namespace processing. Returns false when it is not
// well-formed; otherwise fills `texts` with the text of each element, keyed
// by "namespace|local name" (the last element of a name wins).
bool parseXml(const std::string& doc, std::map<std::string, std::string>& texts) {
    struct State {
        std::map<std::string, std::string>* texts;
        std::string current;
        std::string text;
    } state{&texts, {}, {}};
    XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char**) {
            auto* st = static_cast<State*>(data);
            st->current = name;
            st->text.clear();
        },
        [](void* data, const XML_Char* name) {
            auto* st = static_cast<State*>(data);
            if (st->current == name) (*st->texts)[name] = st->text;
            st->current.clear();
        });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int len) {
        static_cast<State*>(data)->text.append(s, static_cast<size_t>(len));
    });
    const bool ok = XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

constexpr char kDeviceNs[] = "urn:schemas-upnp-org:device-1-0|";

}  // namespace

TEST(DeviceKeys, DefaultsFollowAddressModelAndFirmware) {
    const DeviceConfig dev = parseDeviceKeys("ip=198.18.1.10");
    EXPECT_EQ(dev.ip_text, "198.18.1.10");
    EXPECT_EQ(dev.uuid, "5d3f0000-0000-4000-8000-0000c612010a");
    EXPECT_EQ(dev.model, "SimDevice");
    EXPECT_EQ(dev.fw, "1.0.0");
    EXPECT_EQ(dev.server, "Linux/5.10 UPnP/1.0 SimDevice/1.0.0");
    EXPECT_EQ(dev.http_port, 80);
    EXPECT_EQ(dev.repeat, 1);
    EXPECT_EQ(dev.repeat_ms, 50);
    EXPECT_TRUE(dev.send_location);
    EXPECT_TRUE(dev.send_usn);
    EXPECT_FALSE(dev.maker);
    EXPECT_TRUE(dev.random_delay);
    EXPECT_EQ(dev.faults, 0u);
    EXPECT_TRUE(dev.serve_description);
    EXPECT_EQ(dev.friendly, "SimDevice 10");
    EXPECT_EQ(dev.manufacturer, "Sim Devices");
    EXPECT_EQ(dev.presentation_url, "/index.html");
    EXPECT_FALSE(dev.version_element.has_value());
    EXPECT_FALSE(dev.ns_prefixed);
    EXPECT_EQ(dev.description_path, "/description.xml");
    EXPECT_FALSE(dev.crlf);
    EXPECT_EQ(dev.serve, Serve::kPlain);
    EXPECT_EQ(dev.connection, ConnectionMode::kKeepAlive);
    EXPECT_EQ(parseDeviceKeys("ip=198.18.2.255,model=Box").friendly, "Box 255");

    // Keys in any order, spaces around items, and the server built from the
    // final model and firmware.
    const DeviceConfig custom = parseDeviceKeys(
        " fw=4.7.9 , model=Box, "
        "ip=198.18.2.255,http_port=8080,repeat=3,repeat_ms=900,location=0,usn=0,"
        "delay=0,uuid=abc-1,fault=huge+noport");
    EXPECT_EQ(custom.server, "Linux/5.10 UPnP/1.0 Box/4.7.9");
    EXPECT_EQ(custom.uuid, "abc-1");
    EXPECT_EQ(custom.http_port, 8080);
    EXPECT_EQ(custom.repeat, 3);
    EXPECT_EQ(custom.repeat_ms, 900);
    EXPECT_FALSE(custom.send_location);
    EXPECT_FALSE(custom.send_usn);
    EXPECT_FALSE(custom.random_delay);
    EXPECT_EQ(custom.faults, unsigned{kFaultHuge | kFaultNoPort});
    EXPECT_EQ(parseDeviceKeys("server=Acme OS/2 UPnP/1.1 X/1,ip=198.18.1.10").server,
              "Acme OS/2 UPnP/1.1 X/1");

    // Where and how the description is served.
    const DeviceConfig served = parseDeviceKeys(
        "ip=198.18.1.10,description_path=/upnphost/"
        "udhisapi.dll?content=uuid:a-1,crlf=1,serve=gzip");
    EXPECT_EQ(served.description_path, "/upnphost/udhisapi.dll?content=uuid:a-1");
    EXPECT_TRUE(served.crlf);
    EXPECT_EQ(served.serve, Serve::kGzip);
    EXPECT_EQ(parseDeviceKeys("ip=198.18.1.10,serve=chunked,fault=slowhead").serve,
              Serve::kChunked);
    EXPECT_EQ(parseDeviceKeys("ip=198.18.1.10,fault=gzipbomb").faults, unsigned{kFaultGzipBomb});

    // What happens to a connection after a response; any fault goes with it.
    const struct {
        const char* keys;
        ConnectionMode mode;
    } connections[] = {
        {"ip=198.18.1.10,connection=keepalive", ConnectionMode::kKeepAlive},
        {"ip=198.18.1.10,connection=close", ConnectionMode::kClose},
        {"ip=198.18.1.10,connection=close-after-body,fault=stall", ConnectionMode::kCloseAfterBody},
        {"ip=198.18.1.10, connection = close-mid-request ,serve=chunked",
         ConnectionMode::kCloseMidRequest},
    };
    for (const auto& c : connections) {
        EXPECT_EQ(parseDeviceKeys(c.keys).connection, c.mode) << c.keys;
    }
}

TEST(DeviceKeys, MakerDefaultsFromModelIgnoringCase) {
    const struct {
        const char* keys;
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
        EXPECT_EQ(parseDeviceKeys(c.keys).maker, c.maker) << c.keys;
    }
}

TEST(DeviceKeys, RejectsBadKeysNamingTheProblem) {
    const struct {
        std::string keys;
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
        {"ip=198.18.1.10,repeat_ms=0", "repeat_ms must be 1..60000"},
        {"ip=198.18.1.10,repeat_ms=60001", "repeat_ms must be 1..60000"},
        {"ip=198.18.1.10,http_port=0", "http_port"},
        {"ip=198.18.1.10,http_port=65536", "http_port"},
        {"ip=198.18.1.10,location=yes", "location must be 0 or 1"},
        {"ip=198.18.1.10,delay=2", "delay must be 0 or 1"},
        {"ip=198.18.1.10,fault=slow", "unknown fault 'slow'"},
        {"ip=198.18.1.10,redirect_to=", "redirect_to must be a URL"},
        {"ip=198.18.1.10,redirect_to=http://a b/", "redirect_to must be a URL"},
        {"ip=198.18.1.10,fault=huge+", "unknown fault ''"},
        {"ip=198.18.1.10,uuid=", "uuid must not be empty"},
        {std::string("ip=198.18.1.10,model=A\rX-Injected: 1"), "control character"},
        {std::string("ip=198.18.1.10,server=A\x01", 24), "control character"},
        {"ip=198.18.1.10,fault=httperror+brokenxml", "httperror+brokenxml exclude each other"},
        {"ip=198.18.1.10,fault=hugebody+endless", "endless+hugebody exclude each other"},
        {"ip=198.18.1.10,fault=redirect+redirectftp", "redirectftp+redirect exclude each other"},
        {"ip=198.18.1.10,fault=stall+endless", "stall and endless exclude each other"},
        {"ip=198.18.1.10,fault=gzipbomb+hugebody", "hugebody+gzipbomb exclude each other"},
        {"ip=198.18.1.10,description_path=d.xml", "description_path must start with /"},
        {"ip=198.18.1.10,description_path=/a b.xml", "description_path must start with /"},
        {"ip=198.18.1.10,description_path=", "description_path must start with /"},
        {std::string("ip=198.18.1.10,description_path=/a\r\nX: 1"), "control character"},
        {"ip=198.18.1.10,crlf=yes", "crlf must be 0 or 1"},
        {"ip=198.18.1.10,serve=deflate", "serve must be plain, chunked or gzip"},
        {"ip=198.18.1.10,connection=keep-alive",
         "connection must be keepalive, close, close-after-body or close-mid-request, not "
         "'keep-alive'"},
        {"ip=198.18.1.10,connection=Close", "connection must be"},
        {"ip=198.18.1.10,connection=", "connection must be"},
        {"ip=198.18.1.10,serve=gzip,fault=stall", "serve=chunked or gzip excludes"},
        {"ip=198.18.1.10,serve=chunked,fault=endless", "serve=chunked or gzip excludes"},
        {"ip=198.18.1.10,serve=gzip,fault=gzipbomb", "serve=chunked or gzip excludes"},
        {"ip=198.18.1.10,fault=trickle+endless", "endless+trickle exclude each other"},
        {"ip=198.18.1.10,fault=stall+trickle", "stall and trickle exclude each other"},
        {"ip=198.18.1.10,presentation=relative", "presentation must be"},
        {"ip=198.18.1.10,presentation=abs,presentation_url=/x", "exclude each other"},
        {"ip=198.18.1.10,ns=u", "ns must be prefixed or default"},
        {"ip=198.18.1.10,description=no", "description must be 0 or 1"},
        {"ip=198.18.1.10,confirm=maybe", "confirm must be answer, notify, both or none"},
        {"ip=198.18.1.10,confirm_delay_ms=-1", "confirm_delay_ms must be 0..60000"},
        {"ip=198.18.1.10,confirm_delay_ms=60001", "confirm_delay_ms must be 0..60000"},
        {"ip=198.18.1.10,legacy=yes", "legacy must be 0, 1 or only"},
        {"ip=198.18.1.10,legacy_repeat_ms=60001", "legacy_repeat_ms must be 0..60000"},
        {"ip=198.18.1.10,legacy_repeat_count=0", "legacy_repeat_count must be 1..1000"},
        {"ip=198.18.1.10,legacy=only,description=1", "legacy=only excludes description=1"},
        {std::string("ip=198.18.1.10,legacy_reply=A\nB"), "control character"},
    };
    for (const auto& c : cases) {
        try {
            parseDeviceKeys(c.keys);
            ADD_FAILURE() << "accepted: " << c.keys;
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos)
                << c.keys << " -> " << e.what();
        }
    }
}

// escapes=1 lets a hostile device's values hold what a key list cannot:
// commas, control characters, bytes that are not UTF-8; they reach the
// SERVER and USN lines and the document as given.
TEST(DeviceKeys, EscapesGiveValuesAnyBytes) {
    const struct {
        std::string keys;
        std::string server, uuid, friendly;
    } cases[] = {
        {"escapes=1,server=A\\x1b[2J\\x2c B\\x00\\x07,uuid=u\\x0d1",
         std::string("A\x1b[2J, B\0\x07", 10), "u\r1", "SimDevice 10"},
        // Wherever escapes stands in the list, and \\ is one backslash.
        {"friendly=\\\\x41 \\xc2\\x9b,escapes=1", "Linux/5.10 UPnP/1.0 SimDevice/1.0.0",
         "5d3f0000-0000-4000-8000-0000c612010a", "\\x41 \xc2\x9b"},
        // Without it, a backslash is text like any other.
        {"friendly=a\\x41", "Linux/5.10 UPnP/1.0 SimDevice/1.0.0",
         "5d3f0000-0000-4000-8000-0000c612010a", "a\\x41"},
        {"escapes=1,friendly=\\x0dx", "Linux/5.10 UPnP/1.0 SimDevice/1.0.0",
         "5d3f0000-0000-4000-8000-0000c612010a", "\rx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const DeviceConfig dev = parseDeviceKeys("ip=198.18.1.10," + c.keys);
        EXPECT_EQ(dev.server, c.server);
        EXPECT_EQ(dev.uuid, c.uuid);
        EXPECT_EQ(dev.friendly, c.friendly);
        const std::string answer =
            buildSearchAnswer(dev, "upnp:rootdevice", SearchMatch::kRootDevice);
        EXPECT_NE(answer.find("\r\nSERVER: " + c.server + "\r\n"), std::string::npos) << answer;
        EXPECT_NE(answer.find("\r\nUSN: uuid:" + c.uuid + "::upnp:rootdevice\r\n"),
                  std::string::npos);
        std::map<std::string, std::string> texts;
        const std::string doc = descriptionDocument(dev);
        ASSERT_TRUE(parseXml(doc, texts)) << doc;
        EXPECT_EQ(texts[std::string(kDeviceNs) + "friendlyName"], c.friendly);
    }
    for (const std::string bad : {"escapes=1,model=a\\x4", "escapes=1,model=a\\q",
                                  "escapes=1,model=a\\xzz", "escapes=1,model=a\\"}) {
        EXPECT_THROW(parseDeviceKeys("ip=198.18.1.10," + bad), ConfigError) << bad;
    }
    EXPECT_THROW(parseDeviceKeys("ip=198.18.1.10,escapes=2"), ConfigError);
}

TEST(DeviceKeys, SettingsExchangeAndLegacyKeys) {
    const DeviceConfig plain = parseDeviceKeys("ip=198.18.1.10,model=Box");
    EXPECT_EQ(plain.password, "");
    EXPECT_EQ(plain.confirm, Confirm::kAnswer);
    EXPECT_EQ(plain.confirm_delay_ms, 0);
    EXPECT_EQ(plain.legacy, Legacy::kOff);
    EXPECT_EQ(plain.legacy_reply, "GRENDAVIK Box 198.18.1.10");
    EXPECT_EQ(plain.legacy_repeat_ms, 0);
    EXPECT_EQ(plain.legacy_repeat_count, 5);
    EXPECT_TRUE(plain.speaksSsdp());
    EXPECT_FALSE(plain.speaksLegacy());

    // ';', '=' and ':' belong to the password; an empty legacy reply stays empty.
    const DeviceConfig custom = parseDeviceKeys(
        "ip=198.18.1.10,password=a;b=c:d,confirm=both,confirm_delay_ms=250,legacy=1,"
        "legacy_reply=,legacy_repeat_ms=100,legacy_repeat_count=3");
    EXPECT_EQ(custom.password, "a;b=c:d");
    EXPECT_EQ(custom.confirm, Confirm::kBoth);
    EXPECT_EQ(custom.confirm_delay_ms, 250);
    EXPECT_EQ(custom.legacy_reply, "");
    EXPECT_EQ(custom.legacy_repeat_ms, 100);
    EXPECT_EQ(custom.legacy_repeat_count, 3);
    EXPECT_TRUE(custom.speaksSsdp());
    EXPECT_TRUE(custom.speaksLegacy());
    EXPECT_TRUE(custom.serve_description);
    EXPECT_EQ(parseDeviceKeys("ip=198.18.1.10,confirm=notify").confirm, Confirm::kNotify);
    EXPECT_EQ(parseDeviceKeys("ip=198.18.1.10,confirm=none").confirm, Confirm::kNone);

    // A legacy-only device has no description server either.
    const DeviceConfig only = parseDeviceKeys("ip=198.18.1.10,legacy=only");
    EXPECT_FALSE(only.speaksSsdp());
    EXPECT_TRUE(only.speaksLegacy());
    EXPECT_FALSE(only.serve_description);
    EXPECT_FALSE(parseDeviceKeys("ip=198.18.1.10,legacy=only,description=0").serve_description);
}

TEST(DeviceKeys, PasswordIsNeverQuotedBack) {
    for (const char* keys :
         {"ip=198.18.1.10,password=sek\x01rit", "ip=198.18.1.10,password=sekrit,confirm=x",
          "password=sekrit,password=sekrit2,ip=198.18.1.10"}) {
        try {
            parseDeviceKeys(keys);
            ADD_FAILURE() << "accepted: " << keys;
        } catch (const ConfigError& e) {
            EXPECT_EQ(std::string(e.what()).find("sek"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(redactKeys("ip=198.18.1.10, password = a;b=c ,model=X"),
              "ip=198.18.1.10, password =<redacted>,model=X");
    EXPECT_EQ(redactKeys("password="), "password=<redacted>");
    EXPECT_EQ(redactKeys("ip=198.18.1.10,passwords=x,password"),
              "ip=198.18.1.10,passwords=x,password");
}

TEST(DeviceKeys, ApplyKeys) {
    const DeviceConfig plain = parseDeviceKeys("ip=198.18.1.10");
    EXPECT_FALSE(plain.apply);
    EXPECT_EQ(plain.apply_delay_ms, 0);
    EXPECT_FALSE(plain.dhcp_address.has_value());

    const DeviceConfig dev =
        parseDeviceKeys("ip=198.18.1.10,apply=1,apply_delay_ms=300,dhcp_address=198.18.2.150/16");
    EXPECT_TRUE(dev.apply);
    EXPECT_EQ(dev.apply_delay_ms, 300);
    ASSERT_TRUE(dev.dhcp_address.has_value());
    EXPECT_EQ(formatAddress(*dev.dhcp_address), "198.18.2.150");
    EXPECT_EQ(dev.dhcp_prefix, 16);
    EXPECT_EQ(parseDeviceKeys("ip=198.18.1.10,dhcp_address=198.18.1.150").dhcp_prefix, 0);

    for (const std::string bad :
         {"apply=2", "apply_delay_ms=60001", "apply_delay_ms=-1", "dhcp_address=198.18.1",
          "dhcp_address=198.18.1.150/0", "dhcp_address=198.18.1.150/33",
          "dhcp_address=198.18.1.150/", "dhcp_address=198.18.1.150/24x", "dhcp_address=host"}) {
        EXPECT_THROW(parseDeviceKeys("ip=198.18.1.10," + bad), ConfigError) << bad;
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

TEST(SearchParse, MipasLineIsKeptAsSent) {
    const struct {
        std::string headers;  // between the first line and the blank line
        std::optional<std::string> mipas;
    } cases[] = {
        {"ST:uuid:u-1\r\nMIPAS:pw;0;198.18.1.50;255.255.255.0;198.18.1.1;\r\n",
         "pw;0;198.18.1.50;255.255.255.0;198.18.1.1;"},
        // Leading blanks belong to the password, trailing ones do not.
        {"mipas:  p w;1;1.2.3.4;255.0.0.0;0.0.0.0; \t\r\n", "  p w;1;1.2.3.4;255.0.0.0;0.0.0.0;"},
        {"MIPAS :a:b;\r\nMIPAS:second\r\n", "a:b;"},
        {"MIPAS:\r\n", ""},
        {"ST:uuid:u-1\r\n", std::nullopt},
        {"X-MIPAS:pw;\r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const SearchRequest req = parseSearch("M-SEARCH * HTTP/1.1\r\n" + c.headers + "\r\n");
        EXPECT_EQ(req.mipas, c.mipas) << c.headers;
    }
    // After the header block it is body, not a settings request.
    EXPECT_FALSE(parseSearch("M-SEARCH * HTTP/1.1\r\nST: a\r\n\r\nMIPAS:x;\r\n").mipas);
}

TEST(Mipas, LastFourFieldsAreTheSettingsAndTheRestThePassword) {
    const struct {
        std::string value;
        std::optional<std::string> password;  // nullopt: cannot be parsed
        NetworkSettings settings;
    } cases[] = {
        {"secret;0;198.18.1.50;255.255.255.0;198.18.1.1;",
         "secret",
         {false, "198.18.1.50", "255.255.255.0", "198.18.1.1"}},
        {"a;b;;c;1;192.168.2.1;255.255.0.0;192.168.1.1;",
         "a;b;;c",
         {true, "192.168.2.1", "255.255.0.0", "192.168.1.1"}},
        {";0;10.0.0.2;255.0.0.0;0.0.0.0;", "", {false, "10.0.0.2", "255.0.0.0", "0.0.0.0"}},
        {"; ;0;10.0.0.2;255.0.0.0;0.0.0.0;", "; ", {false, "10.0.0.2", "255.0.0.0", "0.0.0.0"}},
        {"pw;0;10.0.0.2;255.0.0.0;0.0.0.0", std::nullopt, {}},     // last ';' missing
        {"0;10.0.0.2;255.0.0.0;0.0.0.0;", std::nullopt, {}},       // no password field
        {"pw;2;10.0.0.2;255.0.0.0;0.0.0.0;", std::nullopt, {}},    // dhcp not 0/1
        {"pw;;10.0.0.2;255.0.0.0;0.0.0.0;", std::nullopt, {}},     // dhcp empty
        {"pw;0;10.0.0.256;255.0.0.0;0.0.0.0;", std::nullopt, {}},  // bad ip
        {"pw;0;10.0.0.2;255.0.0;0.0.0.0;", std::nullopt, {}},      // bad netmask
        {"pw;0;10.0.0.2;255.0.0.0;;", std::nullopt, {}},           // empty gateway
        {"pw;0;10.0.0.02;255.0.0.0;0.0.0.0;", std::nullopt, {}},   // leading zero
        {"pw;0; 10.0.0.2;255.0.0.0;0.0.0.0;", std::nullopt, {}},   // blank in a field
        {"", std::nullopt, {}},
        {";;;;;", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto parsed = parseMipasValue(c.value);
        ASSERT_EQ(parsed.has_value(), c.password.has_value()) << c.value;
        if (!parsed) continue;
        EXPECT_EQ(parsed->password, *c.password) << c.value;
        EXPECT_EQ(parsed->settings, c.settings) << c.value;
    }
}

TEST(Mipas, AnyMentionKeepsADatagramOutOfTheLog) {
    EXPECT_TRUE(mentionsMipas("M-SEARCH * HTTP/1.1\r\nMIPAS:pw;0;1.2.3.4;255.0.0.0;0.0.0.0;\r\n"));
    EXPECT_TRUE(mentionsMipas("M-SEARCH * HTTP/1.1\r\nST: a\r\n\r\nmiPas=pw"));
    EXPECT_TRUE(mentionsMipas("MIPAS"));
    EXPECT_FALSE(mentionsMipas("M-SEARCH * HTTP/1.1\r\nST: ssdp:all\r\n\r\n"));
    EXPECT_FALSE(mentionsMipas("MIPA"));
}

TEST(LegacyRequest, RecognisesTheRequestWordAndNothingElse) {
    const struct {
        std::string datagram;
        bool request;
    } cases[] = {
        {"DISCOVER_GRENDAVIK_REQUEST 50123", true},
        {"DISCOVER_GRENDAVIK_REQUEST", true},
        {"DISCOVER_GRENDAVIK_REQUEST\r\n", true},
        {"DISCOVER_GRENDAVIK_REQUEST 50123\n", true},
        {"DISCOVER_GRENDAVIK_REQUESTS 1", false},
        {"discover_grendavik_request 1", false},
        {" DISCOVER_GRENDAVIK_REQUEST 1", false},
        {"DISCOVER_GRENDAVIK", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isLegacyRequest(c.datagram), c.request) << c.datagram;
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
    const DeviceConfig dev = parseDeviceKeys("ip=198.18.1.10,http_port=49152,uuid=u-1");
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
    // Each case: keys extras, then lines that every answer and alive NOTIFY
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
        {"description_path=/upnphost/udhisapi.dll?content=uuid:u-1",
         {"\r\nLOCATION: http://198.18.1.10:80/upnphost/udhisapi.dll?content=uuid:u-1\r\n"},
         {"description.xml"}},
        {"description_path=/d?x=a:b,fault=noport",
         {"\r\nLOCATION: http://198.18.1.10/d?x=a:b\r\n"},
         {":80/"}},
        {"bootid=7,configid=0", {"\r\nBOOTID.UPNP.ORG: 7\r\n", "\r\nCONFIGID.UPNP.ORG: 0\r\n"}, {}},
        {"", {"USN: "}, {"BOOTID", "CONFIGID"}},
    };
    for (const auto& c : cases) {
        const DeviceConfig dev = parseDeviceKeys("ip=198.18.1.10," + c.extra);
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
    const DeviceConfig usn_fault = parseDeviceKeys("ip=198.18.1.10,fault=shortusn+badutf8");
    EXPECT_EQ(countOf(buildNotifyByebye(usn_fault), "USN: nocolons\r\n"), 1u);
    EXPECT_EQ(countOf(buildNotifyByebye(usn_fault), "\xC3"), 0u);  // byebye has no SERVER
    EXPECT_EQ(countOf(buildNotifyByebye(parseDeviceKeys("ip=198.18.1.10,bootid=3")),
                      "\r\nBOOTID.UPNP.ORG: 3\r\n"),
              1u);
    for (const std::string bad : {"bootid=-1", "bootid=x", "configid=2147483648", "bootid="})
        EXPECT_THROW(parseDeviceKeys("ip=198.18.1.10," + bad), ConfigError) << bad;
}

TEST(Messages, HugeAnswerIsExactlyNineThousandBytes) {
    for (const char* extra : {"fault=huge", "fault=huge+badutf8", "fault=huge,location=0,usn=0"}) {
        const DeviceConfig dev = parseDeviceKeys(std::string("ip=198.18.1.10,") + extra);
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

TEST(Description, ExactDefaultDocument) {
    const DeviceConfig dev =
        parseDeviceKeys("ip=198.18.1.10,uuid=u-1,model=XQ7-AX,fw=4.7.9,friendly=Tom's <\"A&B\">");
    EXPECT_EQ(descriptionDocument(dev),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\n"
              "  <specVersion><major>1</major><minor>0</minor></specVersion>\n"
              "  <device>\n"
              "    <deviceType>urn:schemas-upnp-org:device:Basic:1</deviceType>\n"
              "    <friendlyName>Tom&apos;s &lt;&quot;A&amp;B&quot;&gt;</friendlyName>\n"
              "    <manufacturer>Sim Devices</manufacturer>\n"
              "    <manufacturerURL>http://www.example.com/</manufacturerURL>\n"
              "    <modelDescription>Simulated XQ7-AX</modelDescription>\n"
              "    <modelName>XQ7-AX</modelName>\n"
              "    <modelNumber>4.7.9</modelNumber>\n"
              "    <serialNumber>SIM-C612010A</serialNumber>\n"
              "    <UDN>uuid:u-1</UDN>\n"
              "    <presentationURL>/index.html</presentationURL>\n"
              "  </device>\n"
              "</root>\n");
}

TEST(Description, KeysShapeTheParsedDocument) {
    // Each case: keys extras, then element texts a namespace-aware parser
    // must see (an empty optional: the element must be absent).
    const struct {
        std::string extra;
        std::map<std::string, std::optional<std::string>> expected;
    } cases[] = {
        {"presentation=abs", {{"presentationURL", "http://198.18.1.10/"}}},
        {"presentation=slash", {{"presentationURL", "/index.html"}}},
        {"presentation=noslash", {{"presentationURL", "index.html"}}},
        {"presentation=space", {{"presentationURL", "\n    /index.html"}}},
        {"presentation=empty", {{"presentationURL", ""}}},
        {"presentation=missing", {{"presentationURL", std::nullopt}}},
        {"presentation_url=http://x/a?b=1&c=<2>", {{"presentationURL", "http://x/a?b=1&c=<2>"}}},
        {"version_element=2.0 & up", {{"version", "2.0 & up"}, {"presentationURL", "/index.html"}}},
        {"friendly=Caf\xc3\xa9 \xe2\x98\x95,manufacturer=M&M",
         {{"friendlyName", "Caf\xc3\xa9 \xe2\x98\x95"}, {"manufacturer", "M&M"}}},
        {"ns=prefixed,model=<X>,uuid=u&1",
         {{"modelName", "<X>"}, {"UDN", "uuid:u&1"}, {"friendlyName", "<X> 10"}}},
        {"ns=default", {{"modelNumber", "1.0.0"}, {"version", std::nullopt}}},
    };
    for (const auto& c : cases) {
        const DeviceConfig dev = parseDeviceKeys("ip=198.18.1.10," + c.extra);
        const std::string doc = descriptionDocument(dev);
        std::map<std::string, std::string> texts;
        ASSERT_TRUE(parseXml(doc, texts)) << c.extra << "\n" << doc;
        for (const auto& [name, text] : c.expected) {
            const auto it = texts.find(kDeviceNs + name);
            if (!text) {
                EXPECT_EQ(it, texts.end()) << c.extra << ": " << name;
            } else if (it == texts.end()) {
                ADD_FAILURE() << c.extra << ": no " << name << "\n" << doc;
            } else {
                EXPECT_EQ(it->second, *text) << c.extra << ": " << name;
            }
        }
        EXPECT_EQ(countOf(doc, "<u:") > 0, dev.ns_prefixed) << doc;
    }
}

TEST(Description, PrefixedDocumentPrefixesEveryElement) {
    const DeviceConfig dev =
        parseDeviceKeys("ip=198.18.1.10,ns=prefixed,version_element=3,presentation=empty");
    for (const std::string& doc :
         {descriptionDocument(dev), entityBombDocument(dev), brokenDescriptionDocument(dev)}) {
        for (size_t pos = doc.find('<'); pos != std::string::npos; pos = doc.find('<', pos + 1)) {
            const std::string_view tag = std::string_view(doc).substr(pos + 1);
            if (tag.starts_with("?xml") || tag.starts_with("!")) continue;
            EXPECT_TRUE(tag.starts_with("u:") || tag.starts_with("/u:")) << tag.substr(0, 20);
        }
    }
    EXPECT_NE(descriptionDocument(dev).find("    <u:presentationURL/>\n"), std::string::npos);
}

TEST(Description, FaultyDocuments) {
    for (const char* extra : {"", ",ns=prefixed"}) {
        const DeviceConfig dev = parseDeviceKeys(std::string("ip=198.18.1.10") + extra);
        const std::string doc = descriptionDocument(dev);
        std::map<std::string, std::string> texts;

        // Cut inside the modelName start tag, and nowhere else damaged.
        const std::string broken = brokenDescriptionDocument(dev);
        EXPECT_TRUE(doc.starts_with(broken));
        EXPECT_TRUE(broken.ends_with(dev.ns_prefixed ? "<u:mode" : "<mode")) << broken;
        EXPECT_FALSE(parseXml(broken, texts));

        // Ten levels of ten references each, the top one used once.
        const std::string bomb = entityBombDocument(dev);
        EXPECT_EQ(countOf(bomb, "<!ENTITY "), 10u);
        EXPECT_EQ(countOf(bomb, "&lol8;"), 10u);
        EXPECT_EQ(countOf(bomb, "&lol9;"), 1u);
        EXPECT_NE(bomb.find("friendlyName>&lol9;</"), std::string::npos);
        EXPECT_TRUE(bomb.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE "));
        EXPECT_TRUE(bomb.ends_with("root>\n"));
    }
}

TEST(Description, HugeBodyIsTheDocumentWithAHugeCommentInAnyPieces) {
    const DeviceConfig dev = parseDeviceKeys("ip=198.18.1.10,uuid=u-1");
    const std::string doc = descriptionDocument(dev);
    const HugeBody body(dev);
    ASSERT_EQ(body.size(), 100u * 1024 * 1024);

    // Rendered in odd-sized pieces, the body is the document with one
    // comment inserted after the root start tag.
    std::mt19937 rng(5);
    std::string head, tail;
    uint64_t comment_bytes = 0;
    bool filler_ok = true;
    const size_t root_end = doc.find(">\n", doc.find("<root")) + 2;
    for (uint64_t offset = 0; offset < body.size();) {
        const size_t length = 1 + rng() % 300000;
        std::string piece;
        body.append(offset, length, piece);
        ASSERT_EQ(piece.size(), std::min<uint64_t>(length, body.size() - offset));
        for (size_t i = 0; i < piece.size(); ++i) {
            const uint64_t at = offset + i;
            if (at < root_end + 4) {
                head += piece[i];
            } else if (at >= body.size() - (doc.size() - root_end) - 4) {
                tail += piece[i];
            } else {
                ++comment_bytes;
                filler_ok = filler_ok && (piece[i] == 'x' || piece[i] == '\n');
            }
        }
        offset += piece.size();
    }
    EXPECT_EQ(head, doc.substr(0, root_end) + "<!--");
    EXPECT_EQ(tail, "-->\n" + doc.substr(root_end));
    EXPECT_TRUE(filler_ok);
    EXPECT_EQ(comment_bytes, body.size() - doc.size() - 8);

    std::string beyond;
    body.append(body.size() - 3, 100, beyond);
    EXPECT_EQ(beyond, "t>\n");
}

TEST(Description, EndlessPiecesOpenADocumentAndKeepTheirSize) {
    for (const char* extra : {"", ",ns=prefixed"}) {
        const DeviceConfig dev = parseDeviceKeys(std::string("ip=198.18.1.10") + extra);
        std::string stream;
        for (uint64_t i = 0; i < 5; ++i) {
            const std::string piece = endlessBodyPiece(dev, i);
            EXPECT_EQ(piece.size(), kEndlessPieceSize);
            stream += piece;
        }
        EXPECT_TRUE(stream.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"));
        EXPECT_EQ(countOf(stream, "<?xml"), 1u);
        // Never closes the document.
        EXPECT_EQ(countOf(stream, "root>"), 0u);
    }
}

TEST(Description, CrlfDocumentHasBlankLinesAndTheSameContent) {
    for (const char* extra : {"", ",ns=prefixed"}) {
        const DeviceConfig plain = parseDeviceKeys(std::string("ip=198.18.1.10") + extra);
        const DeviceConfig crlf = parseDeviceKeys(std::string("ip=198.18.1.10,crlf=1") + extra);
        const std::string doc = descriptionDocument(crlf);
        // Every line ends in CR LF; four of them are blank.
        EXPECT_EQ(countOf(doc, "\n"), countOf(doc, "\r\n")) << doc;
        EXPECT_EQ(countOf(doc, "\r\n\r\n"), 4u) << doc;
        EXPECT_TRUE(doc.ends_with("root>\r\n")) << doc;
        // A blank line inside the device: what follows the last one is no
        // document by itself.
        EXPECT_NE(doc.find("\r\n\r\n  </"), std::string::npos) << doc;
        std::string unfolded = doc;
        for (size_t at; (at = unfolded.find("\r\n\r\n")) != std::string::npos;)
            unfolded.replace(at, 4, "\r\n");
        for (size_t at; (at = unfolded.find("\r\n")) != std::string::npos;)
            unfolded.replace(at, 2, "\n");
        EXPECT_EQ(unfolded, descriptionDocument(plain));
        std::map<std::string, std::string> texts;
        EXPECT_TRUE(parseXml(doc, texts));
        EXPECT_EQ(texts[std::string(kDeviceNs) + "friendlyName"], "SimDevice 10");
    }
}

namespace {

// Inflates a gzip member, handing the output to `sink` in pieces; false when
// the data is no complete gzip member.
template <typename Sink>
bool gunzip(const std::string& data, Sink sink) {
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK) return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    char buffer[1 << 16];
    int result;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        result = inflate(&zs, Z_NO_FLUSH);
        sink(std::string_view(buffer, sizeof buffer - zs.avail_out));
    } while (result == Z_OK);
    inflateEnd(&zs);
    return result == Z_STREAM_END && zs.avail_in == 0;
}

}  // namespace

TEST(Description, GzipBodiesExpandToTheDocument) {
    const DeviceConfig dev = parseDeviceKeys("ip=198.18.1.10,uuid=u-1");
    const std::string doc = descriptionDocument(dev);
    const std::string packed = gzipCompress(doc);
    EXPECT_TRUE(packed.starts_with("\x1f\x8b"));
    std::string unpacked;
    ASSERT_TRUE(gunzip(packed, [&](std::string_view piece) { unpacked += piece; }));
    EXPECT_EQ(unpacked, doc);

    // The bomb: small, and the huge body once expanded.
    const std::string bomb = gzipBombBody(dev);
    EXPECT_LT(bomb.size(), size_t{1} << 20);
    const HugeBody huge(dev);
    uint64_t size = 0;
    std::string head, expected_head;
    huge.append(0, 4096, expected_head);
    ASSERT_TRUE(gunzip(bomb, [&](std::string_view piece) {
        if (head.size() < 4096) head += piece.substr(0, 4096 - head.size());
        size += piece.size();
    }));
    EXPECT_EQ(size, kHugeBodySize);
    EXPECT_EQ(head, expected_head);
}

// ------------------------------------------------- moving to new settings

TEST(Apply, NetmasksAndAddressesAUnitWouldTake) {
    const auto addr = [](const char* text) {
        in_addr a{};
        EXPECT_EQ(inet_pton(AF_INET, text, &a), 1) << text;
        return a;
    };
    const struct {
        const char* netmask;
        std::optional<int> prefix;
    } masks[] = {
        {"255.255.255.0", 24}, {"255.255.255.255", 32}, {"255.255.255.254", 31},
        {"128.0.0.0", 1},      {"255.255.240.0", 20},   {"0.0.0.0", 0},
        {"255.0.255.0", {}},   {"0.255.255.255", {}},   {"255.255.255.253", {}},
    };
    for (const auto& m : masks) {
        EXPECT_EQ(prefixFromNetmask(addr(m.netmask)), m.prefix) << m.netmask;
    }

    const struct {
        const char* ip;
        int prefix;
        bool usable;
    } addresses[] = {
        {"198.18.1.150", 24, true},  {"198.18.1.0", 24, false},   // the subnet's network
        {"198.18.1.255", 24, false}, {"198.18.1.255", 16, true},  // broadcast of a /24 only
        {"198.18.1.0", 31, true},    {"198.18.1.255", 32, true},  // no such addresses there
        {"0.0.0.0", 24, false},      {"0.1.2.3", 8, false},          {"127.0.0.2", 8, false},
        {"224.0.0.1", 24, false},    {"239.255.255.250", 24, false}, {"255.255.255.255", 32, false},
        {"198.18.1.150", 0, false},
    };
    for (const auto& a : addresses) {
        EXPECT_EQ(unusableAddressReason(addr(a.ip), a.prefix).empty(), a.usable)
            << a.ip << "/" << a.prefix << ": " << unusableAddressReason(addr(a.ip), a.prefix);
    }
}

TEST(Apply, AMovedDeviceNamesItsNewAddressAndKeepsItsIdentity) {
    in_addr to{};
    inet_pton(AF_INET, "198.18.2.77", &to);
    DeviceConfig dev = parseDeviceKeys("ip=198.18.1.10,model=Box,presentation=abs,legacy=1");
    DeviceConfig custom = parseDeviceKeys(
        "ip=198.18.1.10,uuid=u-1,friendly=Hall,legacy=1,legacy_reply=hello,"
        "presentation_url=http://198.18.1.10/x");
    std::map<std::string, std::string> before, after, custom_after;
    ASSERT_TRUE(parseXml(descriptionDocument(dev), before));
    moveDevice(dev, to);
    moveDevice(custom, to);
    ASSERT_TRUE(parseXml(descriptionDocument(dev), after));
    ASSERT_TRUE(parseXml(descriptionDocument(custom), custom_after));

    EXPECT_EQ(dev.ip_text, "198.18.2.77");
    EXPECT_EQ(formatAddress(dev.ip), "198.18.2.77");
    EXPECT_NE(buildNotifyAlive(dev).find("\r\nLOCATION: http://198.18.2.77:80/description.xml\r\n"),
              std::string::npos);
    EXPECT_EQ(dev.legacy_reply, "GRENDAVIK Box 198.18.2.77");
    EXPECT_EQ(after[std::string(kDeviceNs) + "presentationURL"], "http://198.18.2.77/");
    // What the device is stays: uuid, name and serial number come from its
    // first address.
    EXPECT_EQ(dev.uuid, "5d3f0000-0000-4000-8000-0000c612010a");
    EXPECT_EQ(dev.friendly, "Box 10");
    for (const char* element : {"UDN", "friendlyName", "serialNumber"}) {
        EXPECT_EQ(after[std::string(kDeviceNs) + element], before[std::string(kDeviceNs) + element])
            << element;
    }
    // Texts given in the keys are kept as they are.
    EXPECT_EQ(custom.legacy_reply, "hello");
    EXPECT_EQ(custom_after[std::string(kDeviceNs) + "presentationURL"], "http://198.18.1.10/x");
    EXPECT_EQ(custom.uuid, "u-1");
    EXPECT_EQ(custom.friendly, "Hall");
}
