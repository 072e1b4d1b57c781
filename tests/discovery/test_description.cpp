// Flattening of description documents: recorded real ones, and the shapes
// and faults that matter.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "discovery/admission.h"
#include "discovery/description.h"
#include "discovery/text_util.h"

namespace sondrik {
namespace {

std::string read_capture(const std::string& name) {
    std::ifstream in(std::string(SONDRIK_TEST_DATA) + "/captures/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> keys(const Properties& p) {
    std::vector<std::string> out;
    for (const auto& e : p.entries()) out.push_back(e.first);
    return out;
}

TEST(FlattenDescription, ReadsRecordedDocuments) {
    auto dlna = description_from_body(read_capture("minidlna/description.xml"));
    ASSERT_TRUE(dlna);
    EXPECT_EQ(
        keys(*dlna),
        (std::vector<std::string>{
            "specVersion", "major", "minor", "device", "deviceType", "friendlyName", "manufacturer",
            "manufacturerURL", "modelDescription", "modelName", "modelNumber", "modelURL",
            "serialNumber", "UDN", "X_DLNADOC", "presentationURL", "iconList", "serviceList"}));
    EXPECT_EQ(dlna->get("friendlyName"), "Lab MiniDLNA");
    EXPECT_EQ(dlna->get("presentationURL"), "/");
    EXPECT_EQ(dlna->get("X_DLNADOC"), "DMS-1.50");  // prefixed: local name
    EXPECT_FALSE(dlna->get("device"));              // no text before its first child

    auto gateway = description_from_body(read_capture("miniupnpd/description.xml"));
    ASSERT_TRUE(gateway);
    // The embedded devices' own friendlyName lies deeper and is not read.
    EXPECT_EQ(gateway->get("friendlyName"), "Lab miniupnpd");
    EXPECT_EQ(gateway->get("presentationURL"), "http://198.18.0.11/");
    EXPECT_FALSE(gateway->contains("serviceType"));
}

// The recorded MiniDLNA document as an XML pretty-printer writes it, its
// presentationURL left out as some peers leave it.
TEST(FlattenDescription, PrettyPrintedDocumentKeepsItsTextAndReadsAsItsName) {
    auto pretty = description_from_body(read_capture("minidlna/description-pretty.xml"));
    ASSERT_TRUE(pretty);
    EXPECT_EQ(pretty->get("friendlyName"), "\n      Lab MiniDLNA\n    ");
    EXPECT_EQ(name_as_read(pretty->get("friendlyName").value_or("")), "Lab MiniDLNA");
    EXPECT_EQ(pretty->get("modelName"), "Windows Media Connect compatible (MiniDLNA)");
    EXPECT_EQ(build_link(pretty->get("presentationURL"), "198.18.0.10",
                         "http://198.18.0.10:8200/rootDesc.xml", false),
              "198.18.0.10");
}

TEST(NameAsRead, WhiteSpaceRunsAreOneSpaceAndNoneAroundTheName) {
    struct Case {
        std::string text, name;
    } cases[] = {
        {"Name", "Name"},
        {"\n  Name\n", "Name"},
        {"  Living \r\n\t Room  ", "Living Room"},
        {"A\f\vB", "A B"},
        {" \n\t", ""},
        {"", ""},
        {"Caf\xc3\xa9  \xe2\x80\xae x", "Caf\xc3\xa9 \xe2\x80\xae x"},  // other text as it came
    };
    for (const auto& c : cases) EXPECT_EQ(name_as_read(c.text), c.name) << c.text;
}

TEST(FlattenDescription, OwnTextOrderAndNames) {
    const std::string doc =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<u:root xmlns:u=\"urn:schemas-upnp-org:device-1-0\" xmlns:x=\"urn:x\">\n"
        "  <u:specVersion><u:major>1</u:major></u:specVersion>\n"
        "  <u:device>\n    <u:friendlyName>Caf\xC3\xA9 &amp; &#x263A; "
        "<![CDATA[<raw>]]></u:friendlyName>\n"
        "    <u:serialNumber></u:serialNumber>\n"
        "    <u:presentationURL>\n   /index.html</u:presentationURL>\n"
        "    <x:major>7<deeper>not read</deeper> tail</x:major>\n"
        "    <u:iconList><u:icon><u:url>/deep.png</u:url></u:icon></u:iconList>\n"
        "  </u:device>\n"
        "</u:root>\n";
    auto d = flatten_description(doc);
    ASSERT_TRUE(d);
    EXPECT_EQ(keys(*d), (std::vector<std::string>{"specVersion", "major", "device", "friendlyName",
                                                  "serialNumber", "presentationURL", "iconList"}));
    // The declared encoding is ignored: the text is already UTF-8.
    EXPECT_EQ(d->get("friendlyName"), "Caf\xC3\xA9 & \xE2\x98\xBA <raw>");
    EXPECT_FALSE(d->get("serialNumber"));
    EXPECT_EQ(d->get("presentationURL"), "\n   /index.html");
    // A later element of the same name keeps the first one's place.
    EXPECT_EQ(d->get("major"), "7");
    EXPECT_EQ(d->get("device"), "\n    ");
    EXPECT_FALSE(d->contains("url"));
}

TEST(FlattenDescription, RefusesWhatIsNotAWellFormedDocument) {
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
        "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e "
        "\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g "
        "\"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
        "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i "
        "\"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
        "<r><device><friendlyName>&i;</friendlyName></device></r>";
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<r><friendlyName>&x;</friendlyName></r>";
    for (const std::string& text :
         {std::string("<root><device><friendlyName>x</device></root>"),
          std::string("<root><device>"), std::string("not xml at all"), std::string(""),
          std::string("<root><undefined>&nope;</undefined></root>"),
          std::string("<root xmlns:u=\"urn:u\"><v:device/></root>"), bomb}) {
        EXPECT_FALSE(flatten_description(text)) << text.substr(0, 60);
    }
    // An external entity is never loaded: the document reads, and the
    // reference gives the element no text.
    auto d = flatten_description(external);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->get("friendlyName"));
}

// Shapes of description documents that real devices serve, written out by
// hand, and what of each the row and its information dialog get.
TEST(DescriptionFromBody, RealWorldShapes) {
    const std::string device =
        "<device><deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>"
        "<friendlyName>Den NAS</friendlyName><manufacturer>Acme</manufacturer>"
        "<presentationURL>/web/</presentationURL></device>";
    const std::string root_open = "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">";
    const std::string plain = "<?xml version=\"1.0\"?>\n" + root_open + device + "</root>";
    using Expected = std::vector<std::pair<std::string, std::optional<std::string>>>;
    const Expected usual{
        {"friendlyName", "Den NAS"}, {"manufacturer", "Acme"}, {"presentationURL", "/web/"}};
    struct Case {
        const char* name;
        std::string body;
        Expected expected;  // entries that must be there, with these values
    } cases[] = {
        {"byte_order_mark", "\xEF\xBB\xBF" + plain, usual},
        // Written on Windows or by a template: CR LF line ends and blank
        // lines, also inside an element's text (read with LF line ends).
        {"crlf_and_blank_lines",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\r\n" + root_open +
             "\r\n\r\n  <specVersion>\r\n    <major>1</major>\r\n  </specVersion>\r\n\r\n"
             "  <device>\r\n\r\n    <friendlyName>Den NAS</friendlyName>\r\n"
             "    <manufacturer>Acme</manufacturer>\r\n\r\n"
             "    <modelDescription>Line one\r\n\r\nline two</modelDescription>\r\n"
             "    <presentationURL>/web/</presentationURL>\r\n\r\n  </device>\r\n</root>\r\n\r\n",
         {{"friendlyName", "Den NAS"},
          {"manufacturer", "Acme"},
          {"modelDescription", "Line one\n\nline two"},
          {"presentationURL", "/web/"},
          {"device", "\n\n    "}}},
        // URLBase is read like any other element; the dialog has no caption
        // for it and the link does not use it.
        {"url_base",
         root_open +
             "<specVersion><major>1</major><minor>0</minor></specVersion>"
             "<URLBase>http://10.0.0.9:49152/</URLBase>" +
             device + "</root>",
         {{"URLBase", "http://10.0.0.9:49152/"}, {"friendlyName", "Den NAS"}}},
        {"device_namespace_as_prefix",
         "<d:root xmlns:d=\"urn:schemas-upnp-org:device-1-0\"><d:device>"
         "<d:friendlyName>Den NAS</d:friendlyName><d:manufacturer>Acme</d:manufacturer>"
         "<d:presentationURL>/web/</d:presentationURL></d:device></d:root>",
         usual},
        // An internal DOCTYPE subset: its declarations and entities apply.
        {"internal_doctype_subset",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE root [\n  <!ELEMENT root ANY>\n"
         "  <!ENTITY maker \"Acme\">\n]>\n" +
             root_open +
             "<device><friendlyName>Den NAS</friendlyName><manufacturer>&maker;</manufacturer>"
             "<presentationURL>/web/</presentationURL></device></root>",
         usual},
        // What follows the root element is not read: a C string's NUL, a
        // stray line, a second root.
        {"nul_after_root", plain + std::string("\0", 1), usual},
        {"text_after_root", plain + "\r\n\r\nHTTP/1.1 200 OK\r\n", usual},
        {"second_root_after_root", plain + plain, usual},
    };
    for (const auto& c : cases) {
        const auto d = description_from_body(c.body);
        ASSERT_TRUE(d) << c.name;
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(d->get(key), value) << c.name << " " << key;
    }
    // Headers before the document are no document.
    EXPECT_FALSE(description_from_body("HTTP/1.1 200 OK\r\n\r\n" + plain));
    // The body must be UTF-8 throughout.
    EXPECT_FALSE(description_from_body("<root><a>\xC3\x28</a></root>"));
    EXPECT_FALSE(description_from_body(plain + "\xC3\x28"));
}

}  // namespace
}  // namespace sondrik
