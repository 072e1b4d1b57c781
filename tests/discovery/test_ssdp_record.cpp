// The SSDP parser, the NOTIFY test and subtype, and the search request,
// against hand-written datagrams and datagrams recorded from real UPnP
// software; datagrams longer than the receive buffer, read over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "discovery/ssdp_record.h"
#include "discovery/utf8.h"
#include "net/ssdp_protocol.h"
#include "net/udp_socket.h"

namespace sondrik {
namespace {

// Binary mode keeps the CR LF pairs and other bytes of a capture as recorded, which the line-based
// parsers depend on. The check is EXPECT rather than ASSERT because a fatal assertion cannot stand
// in a function that returns a value. A missing file therefore yields an empty string, and the
// caller's comparisons still run on it after the failure is noted.
std::string read_capture(const std::string& name) {
    std::ifstream in(std::string(SONDRIK_TEST_DATA) + "/captures/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a device says of its boot and its description: MiniUPnPd's NOTIFY as
// recorded, the same gateway restarted on a new port, and with a new
// description in place; MiniDLNA sends neither.
TEST(ParseSsdpData, ReadsBootIdAndConfigIdAsSent) {
    // The ids are compared as text, never as numbers, and an absent header is expected to read as
    // the empty string. Against the first row, the restart row changes the port and the boot id
    // (1797310915 to 1797310916), while the new-config row changes the config id alone (1337 to
    // 1338).
    struct Case {
        std::string capture, location, boot_id, config_id;
    } cases[] = {
        {"miniupnpd/notify-alive-rootdevice.bin", "http://198.18.0.11:5000/rootDesc.xml",
         "1797310915", "1337"},
        {"miniupnpd/notify-alive-restarted.bin", "http://198.18.0.11:5001/rootDesc.xml",
         "1797310916", "1337"},
        {"miniupnpd/notify-alive-newconfig.bin", "http://198.18.0.11:5000/rootDesc.xml",
         "1797310915", "1338"},
        {"minidlna/notify-alive-rootdevice.bin", "http://198.18.0.10:8200/rootDesc.xml", "", ""},
    };
    for (const auto& c : cases) {
        const SSDPRecord record = parse_ssdp_data(read_capture(c.capture));
        EXPECT_EQ(record.location, c.location) << c.capture;
        EXPECT_EQ(record.boot_id, c.boot_id) << c.capture;
        EXPECT_EQ(record.config_id, c.config_id) << c.capture;
    }
    // Any letter case, white space around the value dropped.
    const SSDPRecord record =
        parse_ssdp_data("NOTIFY * HTTP/1.1\r\nBootId.UPnP.Org:  7 \r\nconfigid.upnp.org:9\r\n");
    // The value was sent with two spaces before it and one after; both sides are stripped, so a
    // later comparison of two boot ids is not upset by spacing.
    EXPECT_EQ(record.boot_id, "7");
    EXPECT_EQ(record.config_id, "9");
}

TEST(SearchRequest, IsTheNinetySevenByteRequestWrittenOutByHand) {
    const std::string expected =
        "M-SEARCH * HTTP/1.1\r\nHOST:239.255.255.250:1900\r\nST:upnp:rootdevice\r\nMX:1\r\n"
        "MAN:\"ssdp:discover\"\r\n\r\n";
    EXPECT_EQ(ssdp::SEARCH_REQUEST, expected);
    // The count guards against changing both texts together: the lab test also looks for len=97 in
    // what the devices report.
    EXPECT_EQ(ssdp::SEARCH_REQUEST.size(), 97u);
}

// One row of the parameterised parser test. The name becomes part of the test's name, so it must
// be unique within its instantiation and hold only letters, digits and underscores.
struct ParseCase {
    const char* name;
    std::string text;
    // Members after the uuid are left at their defaults, and the test body does not compare them.
    SSDPRecord expected;  // server, version, location, host, uuid
};

// The fixture holds no state; it only ties the parameter type to the test body. Two instantiations
// feed it, and their prefixes, Cases and RealWorld, keep their test names apart from each other
// and from the plain tests of the same suite name.
class ParseSsdpData : public ::testing::TestWithParam<ParseCase> {};

// Fields are compared one by one so that a failure names the field that went wrong. A new record
// member is not covered by these rows until a line is added here.
TEST_P(ParseSsdpData, GivesTheExpectedRecord) {
    const ParseCase& c = GetParam();
    const SSDPRecord got = parse_ssdp_data(c.text);
    EXPECT_EQ(got.server, c.expected.server);
    EXPECT_EQ(got.version, c.expected.version);
    EXPECT_EQ(got.location, c.expected.location);
    EXPECT_EQ(got.host, c.expected.host);
    EXPECT_EQ(got.uuid, c.expected.uuid);
}

// A complete header line with its own CR LF, so a case can put it before or between other lines by
// plain concatenation.
const std::string LOC = "LOCATION: http://192.168.1.20:80/description.xml\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSsdpData,
    ::testing::Values(
        ParseCase{
            "worked_example",
            "HTTP/1.1 200 OK\r\n" + LOC +
                "SERVER: Linux/4.9 UPnP/1.0 XQ7-AX/4.7.9\r\nUSN: uuid:U::upnp:rootdevice\r\n\r\n",
            {"XQ7-AX", "4.7.9", "http://192.168.1.20:80/description.xml", "192.168.1.20", "U"}},
        ParseCase{"empty_text", "", {"", "", "", "", ""}},
        ParseCase{"no_location", "SERVER: Linux UPnP/1.0 Box\r\n", {"Box", "-", "", "", ""}},
        ParseCase{"header_names_in_any_case",
                  "Server: a/1\r\nlocation: http://10.0.0.5:80/d.xml\r\nUsN: uuid:x:y\r\n",
                  {"a", "1", "http://10.0.0.5:80/d.xml", "10.0.0.5", "x"}},
        ParseCase{"space_before_colon_matches_nothing",
                  "Server : a/1\r\n LOCATION: http://10.0.0.5:80/d.xml\r\n",
                  {"", "", "", "", ""}},
        ParseCase{"location_without_space",
                  "LOCATION:http://10.0.0.5:80/d.xml\r\n",
                  {"", "", "http://10.0.0.5:80/d.xml", "10.0.0.5", ""}},
        ParseCase{"white_space_around_the_value_dropped",
                  "LOCATION: \t http://10.0.0.5:80/d.xml \t\r\n",
                  {"", "", "http://10.0.0.5:80/d.xml", "10.0.0.5", ""}},
        ParseCase{"colon_in_the_path_kept",
                  "LOCATION: http://10.0.0.5:80/a:b\r\n",
                  {"", "", "http://10.0.0.5:80/a:b", "10.0.0.5", ""}},
        ParseCase{"server_without_space_is_whole_line",
                  "SERVER:XQ7-AX/4.7.9\r\n",
                  {"SERVER:XQ7-AX", "4.7.9", "", "", ""}},
        ParseCase{"server_ending_with_space", "SERVER: Linux UPnP/1.0 \r\n", {"", "-", "", "", ""}},
        ParseCase{"server_two_spaces_takes_last_piece", "SERVER: a  b\r\n", {"b", "-", "", "", ""}},
        ParseCase{"server_extra_slash_parts_ignored",
                  "SERVER: x M/1.2/beta\r\n",
                  {"M", "1.2", "", "", ""}},
        ParseCase{"later_line_overwrites",
                  "SERVER: A/1\r\nSERVER: B/2\r\nUSN: uuid:first\r\nUSN: uuid:second\r\n",
                  {"B", "2", "", "", "second"}},
        ParseCase{"lf_only_is_one_line",
                  "HTTP/1.1 200 OK\nSERVER: a/1\nLOCATION: http://1.2.3.4:80/x\n",
                  {"", "", "", "", ""}},
        // Malformed peers: no crash, no reading out of range.
        ParseCase{"location_without_port_keeps_whole_url",
                  "LOCATION: http://10.0.0.5/desc.xml\r\n",
                  {"", "", "http://10.0.0.5/desc.xml", "10.0.0.5", ""}},
        ParseCase{"location_without_port_or_path",
                  "LOCATION: http://10.0.0.5\r\n",
                  {"", "", "http://10.0.0.5", "10.0.0.5", ""}},
        ParseCase{"location_without_port_colon_in_the_path",
                  "LOCATION: http://10.0.0.5/a?id=uuid:b\r\n",
                  {"", "", "http://10.0.0.5/a?id=uuid:b", "10.0.0.5", ""}},
        ParseCase{"location_empty", "LOCATION:\r\n", {"", "", "", "", ""}},
        ParseCase{"location_name_only", "LOCATION\r\n", {"", "", "", "", ""}},
        ParseCase{"location_not_a_url", "LOCATION: nowhere\r\n", {"", "", "nowhere", "", ""}},
        ParseCase{"location_empty_clears_earlier", LOC + "LOCATION: \r\n", {"", "", "", "", ""}},
        ParseCase{"location_short_host_piece", "LOCATION: a:b:c\r\n", {"", "", "a:b:c", "", ""}},
        ParseCase{"usn_without_colons", "USN: nocolons\r\n", {"", "", "", "", ""}},
        ParseCase{"usn_one_colon", "USN: uuid\r\n", {"", "", "", "", ""}},
        ParseCase{"usn_plain_uuid", "USN: uuid:abc\r\n", {"", "", "", "", "abc"}},
        ParseCase{"utf8_host_drops_characters_not_bytes",
                  "LOCATION: x:\xC3\xA9\xC3\xA9host:1/\r\n",
                  {"", "", "x:\xC3\xA9\xC3\xA9host:1/", "host", ""}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// Shapes that real devices send, written out from their documented forms.
const std::string WIN_UUID = "2b0e3a51-7c4d-4f6e-9a12-00155d0a0b0c";

// Here commas take over from spaces as separators of SERVER: the product is what follows the last
// comma, trimmed, so "Portable SDK for UPnP devices/1.6.19" keeps its inner spaces. The Windows
// row has a further colon inside the query of its URL, which must disturb neither the location nor
// the host.
INSTANTIATE_TEST_SUITE_P(
    RealWorld, ParseSsdpData,
    ::testing::Values(
        // A Windows PC sharing media: its description lives behind a query.
        ParseCase{"windows_device_host",
                  "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\n"
                  "LOCATION: http://10.0.0.7:2869/upnphost/udhisapi.dll?content=uuid:" +
                      WIN_UUID +
                      "\r\nSERVER: Microsoft-Windows/10.0 UPnP/1.0 UPnP-Device-Host/1.0\r\n"
                      "ST: upnp:rootdevice\r\nUSN: uuid:" +
                      WIN_UUID + "::upnp:rootdevice\r\n\r\n",
                  {"UPnP-Device-Host", "1.0",
                   "http://10.0.0.7:2869/upnphost/udhisapi.dll?content=uuid:" + WIN_UUID,
                   "10.0.0.7", WIN_UUID}},
        // A host name stands where the address usually does; it is the
        // device's identity as written.
        ParseCase{"host_name",
                  "Location: http://nas-01.local:5000/rootDesc.xml\r\n",
                  {"", "", "http://nas-01.local:5000/rootDesc.xml", "nas-01.local", ""}},
        // Tokens separated by commas: the product's name holds spaces.
        ParseCase{"server_with_commas",
                  "SERVER: Linux/3.14, UPnP/1.0, Portable SDK for UPnP devices/1.6.19\r\n",
                  {"Portable SDK for UPnP devices", "1.6.19", "", "", ""}},
        ParseCase{"server_with_commas_and_no_space_after_them",
                  "SERVER:Linux/3.14,UPnP/1.0,XQ7-AX/4.7.9\r\n",
                  {"XQ7-AX", "4.7.9", "", "", ""}},
        ParseCase{"server_with_several_spaces",
                  "SERVER:   Linux/2.6.36   UPnP/1.0   Box/2.1\r\n",
                  {"Box", "2.1", "", "", ""}},
        ParseCase{"server_missing",
                  "HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.8:80/d.xml\r\nUSN: "
                  "uuid:v::upnp:rootdevice\r\n",
                  {"", "", "http://10.0.0.8:80/d.xml", "10.0.0.8", "v"}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// Unlike the parameterised test, this one compares whole records, so a field that is filled in
// unexpectedly fails it as well.
TEST(ParseSsdpData, ReadsRecordedAnswersAndNotifies) {
    struct Recorded {
        const char* file;
        SSDPRecord expected;
    };
    // The members left out here take their defaults, which is how the row states that this device
    // sends no boot id and no config id.
    const SSDPRecord minidlna{"MiniDLNA", "1.3.0", "http://198.18.0.10:8200/rootDesc.xml",
                              "198.18.0.10", "4d696e69-444c-164e-9d41-ae0056bbc999"};
    // Initialisation goes by position: the nullopt fills the slot of max_age so that the two ids
    // after it land in their own members. A member added or moved in the record means going
    // through these lists again.
    const SSDPRecord miniupnpd{"MiniUPnPd",
                               "2.3.1",
                               "http://198.18.0.11:5000/rootDesc.xml",
                               "198.18.0.11",
                               "6c61622d-6d69-6e69-7570-6e7064000001",
                               std::nullopt,
                               "1797310915",
                               "1337"};
    // A byebye is expected to give the uuid but no server, location or host, so the uuid is what
    // ties it to a device heard earlier. MiniUPnPd's byebye still carries both ids.
    const Recorded cases[] = {
        {"minidlna/answer-rootdevice.bin", minidlna},
        {"minidlna/notify-alive-rootdevice.bin", minidlna},
        {"minidlna/notify-byebye-rootdevice.bin",
         {"", "", "", "", "4d696e69-444c-164e-9d41-ae0056bbc999"}},
        {"miniupnpd/answer-rootdevice.bin", miniupnpd},
        {"miniupnpd/notify-alive-rootdevice.bin", miniupnpd},
        {"miniupnpd/notify-byebye-rootdevice.bin",
         {"", "", "", "", "6c61622d-6d69-6e69-7570-6e7064000001", std::nullopt, "1797310915",
          "1337"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_ssdp_data(read_capture(c.file)), c.expected) << c.file;
}

// The header name must match in full from the start of the line, so "X-NTS", "NT" and "NTS :" do
// not count. The value must match in full too: "ssdp:alivex" is other, not alive. Letter case is
// ignored in both, and blanks around the value are dropped.
TEST(ParseNotifySubtype, ReadsTheNtsHeader) {
    struct Case {
        std::string text;
        NotifySubtype subtype;
    } cases[] = {
        {"NOTIFY * HTTP/1.1\r\nNT: upnp:rootdevice\r\nNTS: ssdp:alive\r\n\r\n",
         NotifySubtype::alive},
        {"NOTIFY * HTTP/1.1\r\nNTS:ssdp:byebye\r\n\r\n", NotifySubtype::byebye},
        {"NOTIFY * HTTP/1.1\r\nnts: \t ssdp:update \t\r\n\r\n", NotifySubtype::update},
        {"NOTIFY * HTTP/1.1\r\nNts: SSDP:Alive\r\n\r\n", NotifySubtype::alive},
        // The last NTS line counts, as the last LOCATION does.
        {"NTS: ssdp:byebye\r\nNTS: ssdp:alive\r\n", NotifySubtype::alive},
        {"NOTIFY * HTTP/1.1\r\nNT: upnp:rootdevice\r\n\r\n", NotifySubtype::other},
        {"NTS: ssdp:all\r\n", NotifySubtype::other},
        {"NTS: ssdp:alivex\r\n", NotifySubtype::other},
        {"NTS:\r\n", NotifySubtype::other},
        {"NTS\r\n", NotifySubtype::other},
        {"NT: ssdp:alive\r\n", NotifySubtype::other},
        {"X-NTS: ssdp:alive\r\n", NotifySubtype::other},
        {"NTS : ssdp:alive\r\n", NotifySubtype::other},
        {"", NotifySubtype::other},
    };
    // The text itself is printed on failure, since the rows have no names.
    for (const auto& c : cases) EXPECT_EQ(parse_notify_subtype(c.text), c.subtype) << c.text;
    // MiniDLNA writes no space after the colons; MiniUPnPd does.
    EXPECT_EQ(parse_notify_subtype(read_capture("minidlna/notify-alive-rootdevice.bin")),
              NotifySubtype::alive);
    // The subtype comes from NTS alone; the same device and uuid appear in the alive capture
    // above, so nothing else may decide it.
    EXPECT_EQ(parse_notify_subtype(read_capture("minidlna/notify-byebye-rootdevice.bin")),
              NotifySubtype::byebye);
    EXPECT_EQ(parse_notify_subtype(read_capture("miniupnpd/notify-alive-rootdevice.bin")),
              NotifySubtype::alive);
    EXPECT_EQ(parse_notify_subtype(read_capture("miniupnpd/notify-byebye-rootdevice.bin")),
              NotifySubtype::byebye);
    // An answer to a search has no NTS header, and the result is other rather than an error, so a
    // caller needs no check beforehand.
    EXPECT_EQ(parse_notify_subtype(read_capture("minidlna/answer-rootdevice.bin")),
              NotifySubtype::other);
}

// A usable max-age is a run of digits that fills the directive: "30s", "-5" and an empty value
// give nothing, not a partial number. Other directives may stand before or after it, separated by
// commas, and "s-max-age" must not be taken for it.
TEST(ParseMaxAge, ReadsTheCacheControlHeader) {
    using std::chrono::seconds;
    // The row's line is placed between this head and the tail, so the parser has to find the
    // header among others and stop at its line end. The empty row leaves a well-formed message
    // without the header.
    const std::string head = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n";
    const std::string tail = "NTS: ssdp:alive\r\nUSN: uuid:U::upnp:rootdevice\r\n\r\n";
    struct Case {
        std::string line;
        // No value and zero are different results: "max-age=0" must come back as zero seconds,
        // while a missing or malformed header comes back as nullopt.
        std::optional<seconds> max_age;
    } cases[] = {
        {"CACHE-CONTROL: max-age=1800\r\n", seconds(1800)},
        {"cache-control:max-age = 30\r\n", seconds(30)},
        {"Cache-Control: no-cache, max-age=60\r\n", seconds(60)},
        {"Cache-Control: MAX-AGE=60 , private\r\n", seconds(60)},
        {"CACHE-CONTROL: max-age=0\r\n", seconds(0)},
        {"", std::nullopt},
        {"CACHE-CONTROL: max-age=abc\r\n", std::nullopt},
        {"CACHE-CONTROL: max-age=\r\n", std::nullopt},
        {"CACHE-CONTROL: max-age=-5\r\n", std::nullopt},
        {"CACHE-CONTROL: max-age=30s\r\n", std::nullopt},
        {"CACHE-CONTROL: max-age\r\n", std::nullopt},
        {"CACHE-CONTROL: s-max-age=30\r\n", std::nullopt},
        {"X-CACHE-CONTROL: max-age=30\r\n", std::nullopt},
        {"SERVER: max-age=30\r\n", std::nullopt},
        // A device that means "for ever" neither overflows nor wraps.
        {"CACHE-CONTROL: max-age=999999999999\r\n", seconds(10LL * 365 * 24 * 3600)},
    };
    // The last row expects a ceiling of ten years of 365 days, 315360000 seconds, in place of the
    // 999999999999 that was sent. That number does not fit in 32 bits, so it would show a narrow
    // conversion as well.
    for (const Case& c : cases) EXPECT_EQ(parse_max_age(head + c.line + tail), c.max_age) << c.line;

    // Both devices' byebye captures are expected to give no age, while their answers and alive
    // messages agree with each other: 130 seconds for one device, 120 for the other.
    const struct {
        const char* file;
        std::optional<seconds> max_age;
    } recorded[] = {
        {"minidlna/answer-rootdevice.bin", seconds(130)},
        {"minidlna/notify-alive-rootdevice.bin", seconds(130)},  // no space after the colon
        {"minidlna/notify-byebye-rootdevice.bin", std::nullopt},
        {"miniupnpd/answer-rootdevice.bin", seconds(120)},
        {"miniupnpd/notify-alive-rootdevice.bin", seconds(120)},
        {"miniupnpd/notify-byebye-rootdevice.bin", std::nullopt},
    };
    for (const auto& r : recorded)
        EXPECT_EQ(parse_max_age(read_capture(r.file)), r.max_age) << r.file;
    // The record's parser leaves it to the reader that asks for it.
    EXPECT_EQ(parse_ssdp_data(read_capture("minidlna/answer-rootdevice.bin")).max_age,
              std::nullopt);
}

// The first line runs to the first CR LF, or to the end of the text if there is none. That is why
// the bare request line passes and the LF-only message fails: its first line is the whole text.
// Unlike header names, this line is compared with letter case and spacing as they stand.
TEST(IsNotify, FirstLineMustBeTheRequestLineExactly) {
    struct Case {
        std::string text;
        bool notify;
    } cases[] = {
        {"NOTIFY * HTTP/1.1\r\nNT: upnp:rootdevice\r\n\r\n", true},
        {"NOTIFY * HTTP/1.1", true},
        {"NOTIFY * HTTP/1.1 \r\n\r\n", false},
        {"notify * HTTP/1.1\r\n\r\n", false},
        {"NOTIFY  * HTTP/1.1\r\n\r\n", false},
        {"NOTIFY * HTTP/1.1\nNT: x\n\n", false},
        {std::string(ssdp::SEARCH_REQUEST), false},
        {"HTTP/1.1 200 OK\r\n\r\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_notify(c.text), c.notify) << c.text;
    // Alive and byebye both pass, because this test only separates NOTIFYs from other datagrams;
    // which kind it is remains for parse_notify_subtype.
    EXPECT_TRUE(is_notify(read_capture("minidlna/notify-alive-rootdevice.bin")));
    EXPECT_TRUE(is_notify(read_capture("miniupnpd/notify-byebye-rootdevice.bin")));
    EXPECT_FALSE(is_notify(read_capture("minidlna/answer-rootdevice.bin")));
}

// The valid rows cover sequences of one to four bytes and the empty string. The row with a NUL
// gives its length, 10, because a string built from the bare literal would end at the NUL. Among
// the bad ones, ED A0 80 would decode to U+D800 and F4 90 80 80 to U+110000, so well-shaped bytes
// are not enough; the decoded value counts too.
TEST(Utf8, AcceptsWellFormedTextOnly) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ASCII\r\n", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {std::string("nul\0inside", 10), true},
        {"\xC3\x28", false},          // bad continuation
        {"\xC3", false},              // cut short
        {"\xE2\x82", false},          // cut short
        {"\xC0\xAF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xFF", false},
        {"\x80", false},
    };
    // PrintToString escapes the bytes, so a failure message does not itself contain broken text.
    for (const auto& c : cases)
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace sondrik

namespace sondrik {
namespace {

// An answer whose padding puts `tail` right at the receive buffer's end:
// the padding line, then `tail` starting `before_end` bytes before it.
std::string answer_ending_with(const std::string& tail, std::size_t before_end) {
    // This head takes 61 bytes: 17 for the status line, 37 for SERVER and 7 for the start of the
    // padding header. The SERVER line lies far from the cut, so the parser still has something to
    // read when the tail is lost.
    const std::string head = "HTTP/1.1 200 OK\r\nSERVER: Linux UPnP/1.0 XQ7-AX/4.7.9\r\nX-PAD: ";
    // The 2 is the CR LF that ends the padding line. With before_end at 28 the padding is the
    // buffer size less 91, and head, padding and line end together stop exactly 28 bytes short of
    // the buffer's end. The arithmetic is unsigned, so before_end must not exceed the buffer size
    // less 63, or the count wraps round.
    const std::size_t pad = ssdp::DATAGRAM_BUFFER_SIZE - before_end - head.size() - 2;
    // The tail is appended whole; the result outgrows the buffer only when the tail is longer than
    // before_end.
    return head + std::string(pad, 'x') + "\r\n" + tail;
}

// A datagram longer than the buffer is marked as cut and loses the line
// the cut went through, whole; one that fits is read as it came.
TEST(CutDatagram, LosesTheLineTheCutWentThrough) {
    const std::string location = "LOCATION: http://198.18.20.67:80/d.xml\r\n";
    const std::string usn = "USN: uuid:u1::upnp:rootdevice\r\n";
    // Where a LOCATION that ends exactly at the buffer's end begins. The CR LF case starts its
    // tail one byte later, hence the prefix + 1 bytes it expects to keep: the CR alone does not
    // complete the line.
    const std::size_t prefix = ssdp::DATAGRAM_BUFFER_SIZE - location.size();
    // What is kept is always a prefix of what was sent, so a length describes it. It falls back to
    // the last complete line: 28 or 12 bytes before the buffer's end, or to nothing when no line
    // ended. A cut right after a line end costs no kept bytes but must still be reported as
    // truncated.
    const struct {
        const char* what;
        std::string sent;
        bool truncated;
        std::string host;  // what the parser then reads
        std::size_t kept;  // bytes kept of what was sent
    } cases[] = {
        // The host is cut after "198.18.20.6": not read as that address.
        {"cut inside the LOCATION's host", answer_ending_with(location + usn, 28), true, "",
         ssdp::DATAGRAM_BUFFER_SIZE - 28},
        // Half a character would make the whole answer no text at all.
        {"cut inside a character", answer_ending_with("X-NAME: Ger\xc3\xa4t\r\n" + location, 12),
         true, "", ssdp::DATAGRAM_BUFFER_SIZE - 12},
        {"cut between CR and LF", answer_ending_with(location + usn, location.size() - 1), true, "",
         prefix + 1},
        {"cut right after a line end", answer_ending_with(location + usn, location.size()) + usn,
         true, "198.18.20.67", ssdp::DATAGRAM_BUFFER_SIZE},
        {"no line end before the cut", std::string(ssdp::DATAGRAM_BUFFER_SIZE + 10, 'x'), true, "",
         0},
        {"exactly the buffer's size", answer_ending_with(location, location.size()), false,
         "198.18.20.67", ssdp::DATAGRAM_BUFFER_SIZE},
        {"shorter", "HTTP/1.1 200 OK\r\n" + location + "\r\n", false, "198.18.20.67",
         17 + location.size() + 2},
    };
    net::UdpSocket receiver;
    // Port 0 lets the system choose a free port, so the test does not collide with a running SSDP
    // service or another test; the sender asks the socket for the number.
    ASSERT_FALSE(receiver.bind("127.0.0.1", 0));
    // Without a limit, a datagram that never arrived would block the test for good instead of
    // failing it.
    ASSERT_FALSE(receiver.set_receive_timeout(std::chrono::seconds(2)));
    net::UdpSocket sender;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One datagram is sent and read before the next goes out, so a result belongs to its own
        // case. The fatal checks here and after the read keep that pairing: a late datagram cannot
        // be taken for the following case's.
        ASSERT_FALSE(sender.send_to(c.sent, {"127.0.0.1", receiver.local_port()}));
        const net::ReceiveResult received = receiver.receive(ssdp::DATAGRAM_BUFFER_SIZE);
        ASSERT_TRUE(received) << received.error.message();
        // A datagram of exactly the buffer's size fills it as a longer one does, so the number of
        // bytes read cannot tell the two apart; the flag has to.
        EXPECT_EQ(received.datagram.truncated, c.truncated);
        EXPECT_EQ(received.datagram.data, c.sent.substr(0, c.kept));
        // The parser is given only the data, not the flag. It can skip a damaged header only
        // because the receiver has already removed the broken line.
        const SSDPRecord record = parse_ssdp_data(received.datagram.data);
        EXPECT_EQ(record.host, c.host);
        // What is kept is whole lines, so it is still text.
        EXPECT_TRUE(is_valid_utf8(received.datagram.data));
    }
}

}  // namespace
}  // namespace sondrik
