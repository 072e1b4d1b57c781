// A LOCATION read into scheme, host and port the way the fetch reads it:
// the shapes devices send, and text that is no URL.
#include <gtest/gtest.h>

#include "net/location.h"

namespace sondrik::net {
namespace {

TEST(Location, PartsOfTheUrlsDevicesSend) {
    const struct {
        std::string location;
        Location parts;
    } cases[] = {
        {"http://198.18.1.10:80/description.xml", {"http", "198.18.1.10", 80, true}},
        {"http://198.18.1.10/description.xml", {"http", "198.18.1.10", 80, false}},
        {"https://198.18.1.10/d.xml", {"https", "198.18.1.10", 443, false}},
        {"HTTP://198.18.1.10:8080", {"http", "198.18.1.10", 8080, true}},
        // A Windows host: the query holds colons, the port is its own.
        {"http://198.18.1.10:2869/upnphost/udhisapi.dll?content=uuid:5d3f0000-0000",
         {"http", "198.18.1.10", 2869, true}},
        {"http://198.18.1.10:49152/a:b/c.xml", {"http", "198.18.1.10", 49152, true}},
        {"http://198.18.1.10/a:b", {"http", "198.18.1.10", 80, false}},
        {"http://198.18.1.10:080/", {"http", "198.18.1.10", 80, true}},
        {"http://198.18.1.10:/x", {"http", "198.18.1.10", 80, false}},
        {"http://user:secret@198.18.1.10:81/x", {"http", "198.18.1.10", 81, true}},
        {"http://device.example:8080/x", {"http", "device.example", 8080, true}},
        {"http://[fe80::1%25eth0]:8080/x", {"http", "fe80::1", 8080, true}},
        {"http://[::1]/x", {"http", "::1", 80, false}},
        // Not fetched, but read all the same.
        {"ftp://198.18.1.10/x", {"ftp", "198.18.1.10", 21, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const std::optional<Location> parsed = parse_location(c.location);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.parts);
    }
}

TEST(Location, TextThatIsNoUrlGivesNothing) {
    for (const std::string& location : std::initializer_list<std::string>{
             "", "198.18.1.10:80/description.xml", " http://198.18.1.10/x", "http://a b/x",
             "http://198.18.1.10:99999/x", "http://198.18.1.10/a b", "http://",
             std::string("http://198.18.1.10/x\0http://198.18.2.10/", 38)}) {
        SCOPED_TRACE(location);
        EXPECT_EQ(parse_location(location), std::nullopt);
    }
}

TEST(Location, AddressesFetchedFromAndTheUrlAtTheSender) {
    for (const char* ip : {"198.18.1.10", "10.0.0.1", "1.0.0.0", "223.255.255.255"})
        EXPECT_TRUE(is_fetchable_ipv4(ip)) << ip;
    for (const char* ip :
         {"127.0.0.1", "127.255.0.9", "0.0.0.0", "0.1.2.3", "224.0.0.1", "239.255.255.250",
          "255.255.255.255", "::1", "", "localhost", "0x7f.1", "2130706433", "198.18.1.010"})
        EXPECT_FALSE(is_fetchable_ipv4(ip)) << ip;

    const struct {
        std::string location, url;
    } cases[] = {
        {"http://user:secret@device.lan:8080/d.xml?x=1", "http://198.18.1.10:8080/d.xml?x=1"},
        {"http://user@198.18.1.10/d.xml", "http://198.18.1.10/d.xml"},
        {"http://:secret@device.lan/", "http://198.18.1.10/"},
        {"http://user;auth=NTLM@device.lan/", "http://198.18.1.10/"},
    };
    for (const auto& c : cases) EXPECT_EQ(url_at(c.location, "198.18.1.10"), c.url) << c.location;
    EXPECT_EQ(url_at("no url", "198.18.1.10"), std::nullopt);
}

}  // namespace
}  // namespace sondrik::net
