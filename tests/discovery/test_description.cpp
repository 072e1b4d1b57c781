// Flattening of description documents: recorded real ones, and the shapes
// and faults that matter.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "discovery/description.h"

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
    EXPECT_EQ(keys(*dlna),
              (std::vector<std::string>{"specVersion", "major", "minor", "device", "deviceType",
                                        "friendlyName", "manufacturer", "manufacturerURL",
                                        "modelDescription", "modelName", "modelNumber", "modelURL",
                                        "serialNumber", "UDN", "X_DLNADOC", "presentationURL",
                                        "iconList", "serviceList"}));
    EXPECT_EQ(dlna->get("friendlyName"), "Lab MiniDLNA");
    EXPECT_EQ(dlna->get("presentationURL"), "/");
    EXPECT_EQ(dlna->get("X_DLNADOC"), "DMS-1.50");  // prefixed: local name
    EXPECT_FALSE(dlna->get("device"));               // no text before its first child

    auto gateway = description_from_body(read_capture("miniupnpd/description.xml"));
    ASSERT_TRUE(gateway);
    // The embedded devices' own friendlyName lies deeper and is not read.
    EXPECT_EQ(gateway->get("friendlyName"), "Lab miniupnpd");
    EXPECT_EQ(gateway->get("presentationURL"), "http://198.18.0.11/");
    EXPECT_FALSE(gateway->contains("serviceType"));
}

TEST(FlattenDescription, OwnTextOrderAndNames) {
    const std::string doc =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<u:root xmlns:u=\"urn:schemas-upnp-org:device-1-0\" xmlns:x=\"urn:x\">\n"
        "  <u:specVersion><u:major>1</u:major></u:specVersion>\n"
        "  <u:device>\n    <u:friendlyName>Caf\xC3\xA9 &amp; &#x263A; <![CDATA[<raw>]]></u:friendlyName>\n"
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
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
        "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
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
    // An external entity is never loaded: its reference reads as no text.
    auto d = flatten_description(external);
    if (d) {
        EXPECT_FALSE(d->get("friendlyName"));
    }
}

TEST(DescriptionFromBody, KeepsTheTextAfterTheLastBlankLineAndWantsUtf8) {
    auto d = description_from_body(
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<root><device><friendlyName>In "
        "body</friendlyName></device></root>");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->get("friendlyName"), "In body");
    EXPECT_FALSE(description_from_body("<root><a>\xC3\x28</a></root>"));
}

}  // namespace
}  // namespace sondrik
