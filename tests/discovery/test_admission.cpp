// Admission decisions with the device list and a fake description fetch:
// the model table, the firmware gate, names, links and the row kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

#include "discovery/admission.h"

namespace sondrik {
namespace {

TEST(FindSsdpEnhancedDevice, IgnoresCaseAndNothingElse) {
    EXPECT_EQ(find_ssdp_enhanced_device("XQ7-AX"), 0u);
    EXPECT_EQ(find_ssdp_enhanced_device("xq7-ax"), 0u);
    EXPECT_EQ(find_ssdp_enhanced_device("lx4-ser"), 1u);
    EXPECT_EQ(find_ssdp_enhanced_device("VIMBREL"), 2u);
    EXPECT_FALSE(find_ssdp_enhanced_device("XQ7-AXE"));
    EXPECT_FALSE(find_ssdp_enhanced_device(" XQ7-AX"));
    EXPECT_FALSE(find_ssdp_enhanced_device(""));
}

TEST(CheckFirmware, ComparesNumbersComponentByComponent) {
    struct Case {
        const char* version;
        const char* minimum;
        FirmwareCheck expected;
    } cases[] = {
        {"4.7.9", "4.7.9", FirmwareCheck::supported},
        {"4.7.12", "4.7.9", FirmwareCheck::supported},
        {"4.8.0", "4.7.9", FirmwareCheck::supported},
        {"5.0.0", "4.7.9", FirmwareCheck::supported},
        {"4.7.9.1", "4.7.9", FirmwareCheck::supported},
        {"+4.7.9", "4.7.9", FirmwareCheck::supported},
        {"4.7.8", "4.7.9", FirmwareCheck::too_old},
        {"3.9.9", "4.7.9", FirmwareCheck::too_old},
        {"4.7", "4.7.9", FirmwareCheck::too_old},  // the missing patch counts as 0
        {"4.6", "4.7.9", FirmwareCheck::too_old},
        {"1.0.9", "1.0.13", FirmwareCheck::too_old},  // numbers, not text
        {"-1.0.0", "1.0.13", FirmwareCheck::too_old},
        {"-", "4.7.9", FirmwareCheck::unreadable},
        {"", "4.7.9", FirmwareCheck::unreadable},
        {"3.0.beta", "4.7.9", FirmwareCheck::unreadable},
        {"4..9", "4.7.9", FirmwareCheck::unreadable},
        {"4.7.9 ", "4.7.9", FirmwareCheck::unreadable},
        {"99999999999999999999", "4.7.9", FirmwareCheck::unreadable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_firmware(c.version, c.minimum), c.expected) << c.version;
}

TEST(BuildLink, PresentationUrlForms) {
    const std::string ip = "192.168.1.20";
    const std::string loc80 = "http://192.168.1.20:80/d.xml";
    const std::string loc8200 = "http://192.168.1.20:8200/rootDesc.xml";
    struct Case {
        std::optional<std::string> presentation;
        std::string location;
        bool maker;
        std::string expected;
    } cases[] = {
        {"/index.html", loc80, true, "http://192.168.1.20/index.html"},
        {"index.html", loc80, true, "http://192.168.1.20/index.html"},
        {"http://10.1.1.1:81/x", loc80, false, "http://10.1.1.1:81/x"},
        {"https://10.1.1.1/", loc80, true, "https://10.1.1.1/"},
        {"HTTP://10.1.1.1/", loc80, true, "HTTP://10.1.1.1/"},
        {"\n   /index.html  ", loc80, true, "http://192.168.1.20/index.html"},
        // No page named: a foreign device's link is its bare address, a
        // maker's model's its port 80.
        {std::nullopt, loc8200, false, "192.168.1.20"},
        {"", loc80, false, "192.168.1.20"},
        {"  \n", loc80, false, "192.168.1.20"},
        {std::nullopt, loc8200, true, "http://192.168.1.20"},
        {"", loc80, true, "http://192.168.1.20"},
        {"/", loc8200, false, "http://192.168.1.20:8200/"},
        {"/", loc8200, true, "http://192.168.1.20/"},
        {"/", loc80, false, "http://192.168.1.20/"},
        {"/", "http://192.168.1.20/d.xml", false, "http://192.168.1.20/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(build_link(c.presentation, ip, c.location, c.maker), c.expected)
            << c.presentation.value_or("<none>") << " " << c.location;
}

// The SSDP devices admission has listed, in the list's order.
std::vector<DeviceList::Entry> rows(const DeviceList& list) {
    return list.section(DeviceSection::ssdp);
}

class AdmissionTest : public ::testing::Test {
  protected:
    Admission admission{list, {}, [this](const std::string& url, std::stop_token) {
                            fetched.push_back(url);
                            auto it = documents.find(url);
                            return it == documents.end() ? std::nullopt : std::optional(it->second);
                        }};

    static SSDPRecord record(const std::string& server, const std::string& version,
                             const std::string& uuid = "U") {
        return {server, version, "http://10.0.0.5:80/d.xml", "10.0.0.5", uuid};
    }
    void serve(Properties description) { documents["http://10.0.0.5:80/d.xml"] = description; }
    static Properties description(const std::string& name, const std::string& presentation) {
        Properties p;
        p.set("friendlyName", name);
        p.set("presentationURL", presentation);
        return p;
    }
    void admit(const SSDPRecord& r, bool notify = false) {
        admission.add_new_item_task(r, net::Endpoint{"10.0.0.5", 1900}, notify);
    }

    DeviceList list;
    std::map<std::string, Properties> documents;
    std::vector<std::string> fetched;
};

TEST_F(AdmissionTest, MakersModelsGetTheirUuidOnlyWithSupportedFirmware) {
    serve(description("Kitchen", "/index.html"));
    struct Case {
        SSDPRecord record;
        std::optional<std::string> uuid;
    } cases[] = {
        {record("XQ7-AX", "4.7.9"), "U"},
        {record("xq7-ax", "5.0.0"), "U"},
        {record("XQ7-AX", "4.7.8"), ""},
        {record("XQ7-AX", "3.0.beta"), ""},  // unreadable: listed, settings unavailable
        {record("XQ7-AX", "-"), ""},
        {record("LX4-SER", "1.0.13", ""), ""},  // no USN
        {record("Other", "1.0"), std::nullopt},
    };
    for (const auto& c : cases) {
        list.clear();
        admit(c.record);
        ASSERT_EQ(rows(list).size(), 1u) << c.record.server << " " << c.record.version;
        EXPECT_EQ(rows(list)[0]->settings_uuid(), c.uuid)
            << c.record.server << " " << c.record.version;
        EXPECT_EQ(tag_name(rows(list)[0]->tag), "local");
    }
}

TEST_F(AdmissionTest, LocalRowCarriesNameLinkAndDescriptionWithFirmware) {
    Properties doc = description("Kitchen", "index.html");
    doc.set("version", "from document");
    doc.set("UDN", "uuid:U");
    serve(doc);
    admit(record("Vimbrel", "4.7.9"));
    ASSERT_EQ(rows(list).size(), 1u);
    const auto row = rows(list).at(0);
    EXPECT_EQ(row->name, "Kitchen");
    EXPECT_EQ(row->link, "http://10.0.0.5/index.html");
    EXPECT_EQ(row->address(), "10.0.0.5");
    // The firmware overwrites a document's own version in its place.
    EXPECT_EQ(row->properties().entries()[2], Properties::Entry("version", "4.7.9"));

    list.clear();
    serve(description("Kitchen", "/"));
    admit(record("Other", "1"));
    EXPECT_EQ(rows(list)[0]->properties().entries().back(), Properties::Entry("version", "1"));
}

TEST_F(AdmissionTest, DescriptionWithoutNameOrLinkStillGivesALocalRow) {
    Properties no_name;
    no_name.set("presentationURL", "/");
    serve(no_name);
    admit(record("Rygel", "0.42"));
    ASSERT_EQ(rows(list).size(), 1u);
    EXPECT_EQ(rows(list)[0]->name, "Rygel");
    EXPECT_EQ(tag_name(rows(list)[0]->tag), "local");
    list.clear();
    admit(record("", "-"));
    ASSERT_EQ(rows(list).size(), 1u);
    EXPECT_EQ(rows(list)[0]->name, "10.0.0.5");

    list.clear();
    Properties empty_link = description("Box", "");
    serve(empty_link);
    admit(record("GUPnP", "1"));
    EXPECT_EQ(rows(list)[0]->name, "Box");
    // No web page: the bare address, shown as text, as a fallback row's.
    EXPECT_EQ(rows(list)[0]->link, "10.0.0.5");
    EXPECT_FALSE(rows(list)[0]->offers_web_page());
    EXPECT_EQ(tag_name(rows(list)[0]->tag), "local");
}

TEST_F(AdmissionTest, APrettyPrintedNameReadsAsItsWords) {
    struct Case {
        std::string friendly, name;
    } cases[] = {
        {"\n      Living Room\n    ", "Living Room"},
        {"\r\n\tTV \n\n  Box\t", "TV Box"},
        {"Kitchen", "Kitchen"},
        {"\n   \n", "Rygel"},  // only layout: no name, the model's
    };
    for (const auto& c : cases) {
        list.clear();
        Properties doc = description(c.friendly, "/");
        serve(doc);
        admit(record("Rygel", "1"));
        ASSERT_EQ(rows(list).size(), 1u);
        EXPECT_EQ(rows(list)[0]->name, c.name);
        // The description keeps the document's text.
        EXPECT_EQ(rows(list)[0]->properties().get("friendlyName"), c.friendly);
        EXPECT_TRUE(rows(list)[0]->offers_web_page());
        // Sorted by the name as it reads, not before every other for its line break.
        EXPECT_EQ(rows(list)[0]->sort_key().substr(0, c.name.size()), c.name);
    }
}

TEST_F(AdmissionTest, NoDescriptionGivesANotLocalRowFromTheRecord) {
    admit(record("XQ7-AX", "4.7.9"));
    ASSERT_EQ(rows(list).size(), 1u);
    const auto row = rows(list).at(0);
    EXPECT_EQ(tag_name(row->tag), "not_local");
    EXPECT_EQ(row->name, "XQ7-AX");
    EXPECT_EQ(row->link, "10.0.0.5");
    EXPECT_EQ(row->settings_uuid(), "U");
    EXPECT_EQ(row->properties(), record_properties(record("XQ7-AX", "4.7.9")));
}

TEST_F(AdmissionTest, AnAddressAlreadyListedIsNotFetchedAgain) {
    serve(description("Box", "/"));
    admit(record("XQ7-AX", "4.7.9"));
    admit(record("XQ7-AX", "4.7.9"), true);
    admit(record("Other", "1"));
    EXPECT_EQ(rows(list).size(), 1u);
    EXPECT_EQ(fetched.size(), 1u);
}

TEST_F(AdmissionTest, ForeignNotifiesAreDroppedBeforeAnyFetch) {
    serve(description("Box", "/"));
    admit(record("Other", "1"), true);
    SSDPRecord byebye;
    byebye.uuid = "U";
    admit(byebye, true);
    EXPECT_TRUE(rows(list).empty());
    EXPECT_TRUE(fetched.empty());
    // A maker's NOTIFY is admitted.
    admit(record("XQ7-AX", "4.7.9"), true);
    EXPECT_EQ(rows(list).size(), 1u);
}

// Units of one model still at their factory address: one answers there
// for all, so its description names at most one of them.
TEST_F(AdmissionTest, UnitsSharingAnAddressTakeOnlyTheirOwnDescription) {
    const std::string a = "5f3c1a2e-7b40-4d1c-9e21-0050c2a1b001";
    const std::string b = "5f3c1a2e-7b40-4d1c-9e21-0050c2a1b002";
    const std::string fallback_a = "XQ7-AX \u2026c2a1b001";
    const std::string fallback_b = "XQ7-AX \u2026c2a1b002";
    struct Case {
        const char* what;
        std::string udn;
        bool b_first;
        std::string name_a, name_b;
    } cases[] = {
        {"the description is A's", "uuid:" + a, false, "Camera 1", fallback_b},
        {"the description is A's, B answers first", "uuid:" + a, true, "Camera 1", fallback_b},
        {"its UDN as devices write it", " UUID:" + a + "\n", false, "Camera 1", fallback_b},
        {"the description is a third unit's", "uuid:5f3c1a2e-0000", false, fallback_a, fallback_b},
    };
    for (const Case& c : cases) {
        list.clear();
        Properties doc = description("Camera 1", "/index.html");
        doc.set("UDN", c.udn);
        serve(doc);
        if (c.b_first) admit(record("XQ7-AX", "4.7.9", b));
        admit(record("XQ7-AX", "4.7.9", a));
        if (!c.b_first) admit(record("XQ7-AX", "4.7.9", b));
        std::map<std::string, DeviceList::Entry> by_uuid;
        for (const auto& row : rows(list)) by_uuid[row->record.uuid] = row;
        ASSERT_EQ(by_uuid.size(), 2u) << c.what;
        EXPECT_EQ(by_uuid[a]->name, c.name_a) << c.what;
        EXPECT_EQ(by_uuid[b]->name, c.name_b) << c.what;
        for (const auto& [uuid, row] : by_uuid) {
            EXPECT_EQ(row->settings_uuid(), uuid) << c.what;
            EXPECT_EQ(row->shares_address_with, std::vector<std::string>{uuid == a ? b : a})
                << c.what;
            // Another unit's description says nothing true of this one.
            if (row->name != "Camera 1")
                EXPECT_EQ(row->properties(), record_properties(row->record)) << c.what;
            else
                EXPECT_EQ(row->properties().get("friendlyName"), "Camera 1") << c.what;
        }
    }
}

// A unit's admission does not hold back its twin's while its fetch is
// under way: they are claimed by UUID, not by their shared address.
TEST(Admission, TwinsAreClaimedEachForItself) {
    DeviceList list;
    std::mutex mutex;
    std::condition_variable changed;
    int fetches = 0;
    bool twin_done = false;
    Admission admission(list, {}, [&](const std::string&, std::stop_token) {
        std::unique_lock lock(mutex);
        if (++fetches == 1) {
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(5), [&] { return twin_done; });
        }
        Properties doc;
        doc.set("friendlyName", "Camera");
        return std::optional<UPnPDescription>(doc);
    });
    auto unit = [](const std::string& uuid) {
        return SSDPRecord{"XQ7-AX", "4.7.9", "http://10.0.0.5:80/d.xml", "10.0.0.5", uuid};
    };
    std::thread first([&] { admission.add_new_item_task(unit("U-A"), {"10.0.0.5", 1900}, false); });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return fetches == 1; });
    }
    // The same unit again while its first admission runs is a duplicate.
    admission.add_new_item_task(unit("U-A"), {"10.0.0.5", 1900}, true);
    admission.add_new_item_task(unit("U-B"), {"10.0.0.5", 1900}, true);
    {
        std::lock_guard lock(mutex);
        twin_done = true;
    }
    changed.notify_all();
    first.join();
    EXPECT_EQ(fetches, 2);
    ASSERT_EQ(rows(list).size(), 2u);
    EXPECT_EQ(rows(list)[0]->record.uuid, "U-A");
    EXPECT_EQ(rows(list)[1]->record.uuid, "U-B");
}

// Real devices as a user meets them: the answer a device sends and the body
// its description server returns (none: the fetch fails), through the parser,
// the flattening and admission, to the row's name and link and what its
// information dialog lists.
// The name lookup of these tests: no name reaches a resolver.
bool resolve_nas(const std::string& name, const std::string& ip) {
    return name == "nas-01.local" && ip == "10.0.0.20";
}

TEST(RealWorldDevices, RowAndDialogAsTheUserSeesThem) {
    const std::string win_uuid = "2b0e3a51-7c4d-4f6e-9a12-00155d0a0b0c";
    const std::string win_location =
        "http://10.0.0.7:2869/upnphost/udhisapi.dll?content=uuid:" + win_uuid;
    auto answer = [](const std::string& location, const std::string& server_line,
                     const std::string& uuid) {
        std::string text = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\n";
        if (!location.empty()) text += "LOCATION: " + location + "\r\n";
        text += server_line;
        return text + "ST: upnp:rootdevice\r\nUSN: uuid:" + uuid + "::upnp:rootdevice\r\n\r\n";
    };
    auto document = [](const std::string& device_children) {
        return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\r\n"
               "<specVersion><major>1</major><minor>0</minor></specVersion>\r\n<device>\r\n" +
               device_children + "</device>\r\n</root>\r\n";
    };
    const std::string nas = document(
        "<friendlyName>Den NAS</friendlyName>\r\n\r\n<manufacturer>Acme</manufacturer>\r\n"
        "<presentationURL>/web/</presentationURL>\r\n");
    using Entries = std::vector<Properties::Entry>;
    struct Case {
        const char* name;
        std::string datagram;
        std::string sender;
        std::optional<std::string> body;
        std::string row_name, link, address, tag;
        Entries shown;  // entries the row's properties must hold
        std::optional<std::string> fetched_at = std::nullopt;  // when not the LOCATION
        std::optional<std::string> pointed_to = std::nullopt;  // and then nothing is fetched
    } cases[] = {
        {"windows_pc",
         answer(win_location, "SERVER: Microsoft-Windows/10.0 UPnP/1.0 UPnP-Device-Host/1.0\r\n",
                win_uuid),
         "10.0.0.7",
         "\xEF\xBB\xBF" + document("<friendlyName>DESKTOP-7Q2: Media</friendlyName>\r\n"
                                   "<manufacturer>Microsoft Corporation</manufacturer>\r\n"
                                   "<UDN>uuid:" +
                                   win_uuid + "</UDN>\r\n"),
         "DESKTOP-7Q2: Media",
         "10.0.0.7",  // no presentationURL: no web page
         "10.0.0.7",
         "local",
         {{"manufacturer", "Microsoft Corporation"}, {"version", "1.0"}}},
        // A name counts as the sender when it resolves to it; the fetch
        // goes to that address.
        {"host_name_in_location",
         answer("http://nas-01.local:5000/rootDesc.xml", "SERVER: Linux/4.4 UPnP/1.0 NAS/7.1\r\n",
                "n1"),
         "10.0.0.20",
         nas,
         "Den NAS",
         "http://10.0.0.20:5000/web/",
         "10.0.0.20",
         "local",
         {{"friendlyName", "Den NAS"}, {"version", "7.1"}},
         "http://10.0.0.20:5000/rootDesc.xml"},
        {"host_name_unreachable",
         answer("http://nas-01.local:5000/rootDesc.xml", "SERVER: Linux/4.4 UPnP/1.0 NAS/7.1\r\n",
                "n1"),
         "10.0.0.20",
         std::nullopt,
         "NAS",
         "10.0.0.20",
         "10.0.0.20",
         "not_local",
         {{"server", "NAS"}, {"ssdp_url", "10.0.0.20"}},
         "http://10.0.0.20:5000/rootDesc.xml"},
        // A name that does not resolve to the sender is another host: the
        // row is the sender's, marked with where it pointed, and nothing is
        // fetched, whatever a server there would say.
        {"host_name_not_the_sender",
         answer("http://nas-01.local:5000/rootDesc.xml", "SERVER: Linux/4.4 UPnP/1.0 NAS/7.1\r\n",
                "n1"),
         "10.0.0.21",
         nas,
         "NAS",
         "10.0.0.21",
         "10.0.0.21",
         "not_local",
         {{"server", "NAS"}, {"ssdp_url", "10.0.0.21"}},
         std::nullopt,
         "nas-01.local"},
        {"server_with_commas",
         answer("http://10.0.0.30:49152/description.xml",
                "SERVER: Linux/3.14, UPnP/1.0, Portable SDK for UPnP devices/1.6.19\r\n", "p1"),
         "10.0.0.30",
         std::nullopt,
         "Portable SDK for UPnP devices",
         "10.0.0.30",
         "10.0.0.30",
         "not_local",
         {{"server", "Portable SDK for UPnP devices"}, {"version", "1.6.19"}}},
        {"server_with_several_spaces",
         answer("http://10.0.0.31:80/d.xml", "SERVER:  Linux/4.9   UPnP/1.0  XQ7-AX/4.7.9\r\n",
                "x1"),
         "10.0.0.31",
         nas,
         "Den NAS",
         "http://10.0.0.31/web/",
         "10.0.0.31",
         "local",
         {{"version", "4.7.9"}}},
        {"server_missing",
         answer("http://10.0.0.32:8080/d.xml", "", "m1"),
         "10.0.0.32",
         nas,
         "Den NAS",
         "http://10.0.0.32:8080/web/",
         "10.0.0.32",
         "local",
         {{"version", ""}}},
        // URLBase names where the device's URLs are relative to; the link
        // is built from the address and the LOCATION's port as for any
        // device (here they agree).
        {"url_base",
         answer("http://10.0.0.33:49152/d.xml", "SERVER: Linux/4.4 UPnP/1.0 Box/1\r\n", "u1"),
         "10.0.0.33",
         "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><URLBase>http://10.0.0.33:49152/"
         "</URLBase><device><friendlyName>Den NAS</friendlyName>"
         "<presentationURL>web/</presentationURL></device></root>",
         "Den NAS",
         "http://10.0.0.33:49152/web/",
         "10.0.0.33",
         "local",
         {{"URLBase", "http://10.0.0.33:49152/"}}},
    };
    for (const auto& c : cases) {
        const SSDPRecord record = parse_ssdp_data(c.datagram);
        DeviceList list;
        std::vector<std::string> fetched;
        Admission admission(
            list, {},
            [&](const std::string& url, std::stop_token) -> std::optional<UPnPDescription> {
                fetched.push_back(url);
                if (!c.body) return std::nullopt;
                return description_from_body(*c.body);
            },
            std::nullopt, resolve_nas);
        admission.add_new_item_task(record, net::Endpoint{c.sender, 1900}, false);
        EXPECT_EQ(fetched, c.pointed_to
                               ? std::vector<std::string>{}
                               : std::vector<std::string>{c.fetched_at.value_or(record.location)})
            << c.name;
        ASSERT_EQ(rows(list).size(), 1u) << c.name;
        const auto row = rows(list).at(0);
        EXPECT_EQ(row->pointed_to, c.pointed_to) << c.name;
        EXPECT_EQ(row->name, c.row_name) << c.name;
        EXPECT_EQ(row->link, c.link) << c.name;
        EXPECT_EQ(row->address(), c.address) << c.name;
        EXPECT_EQ(tag_name(row->tag), c.tag) << c.name;
        for (const auto& [key, value] : c.shown)
            EXPECT_EQ(row->properties().get(key), value) << c.name;
    }
}

// Only the sender is fetched from, by its address or a name that resolves
// to it; never loopback, unspecified, multicast or broadcast; user
// information is never sent.
TEST(Admission, FetchesOnlyFromTheSender) {
    const std::string sender = "198.18.1.10";
    const auto names = [](const std::string& name, const std::string& ip) {
        return name == "unit.lan" && ip == "198.18.1.10";
    };
    using Url = std::optional<std::string>;
    struct Case {
        std::string location, sender;
        Url url, elsewhere;
    } cases[] = {
        {"http://198.18.1.10:80/d.xml", sender, "http://198.18.1.10:80/d.xml", {}},
        {"http://user:secret@198.18.1.10:8080/d.xml", sender, "http://198.18.1.10:8080/d.xml", {}},
        {"http://unit.lan:5000/d.xml?x=1", sender, "http://198.18.1.10:5000/d.xml?x=1", {}},
        {"http://user@unit.lan/d.xml", sender, "http://198.18.1.10/d.xml", {}},
        {"http://127.0.0.1/d.xml", sender, {}, "127.0.0.1"},
        {"http://[::1]:8080/d.xml", sender, {}, "::1"},
        {"http://0.0.0.0/d.xml", sender, {}, "0.0.0.0"},
        {"http://239.255.255.250:1900/d.xml", sender, {}, "239.255.255.250"},
        {"http://255.255.255.255/d.xml", sender, {}, "255.255.255.255"},
        {"http://198.18.1.11/d.xml", sender, {}, "198.18.1.11"},
        {"http://198.18.1.10@198.18.1.11/d.xml", sender, {}, "198.18.1.11"},
        {"http://unit.lan/d.xml", "198.18.1.12", {}, "unit.lan"},
        // A sender that is no device's address is fetched from by no LOCATION.
        {"http://127.0.0.1/d.xml", "127.0.0.1", {}, {}},
        {"http://0.0.0.0/d.xml", "0.0.0.0", {}, {}},
        {"no url", sender, {}, {}},
    };
    for (const Case& c : cases) {
        const FetchPlan plan = plan_fetch(c.location, c.sender, names);
        EXPECT_EQ(plan.url, c.url) << c.location << " from " << c.sender;
        EXPECT_EQ(plan.elsewhere, c.elsewhere) << c.location << " from " << c.sender;
    }
    // Other spellings of an address are what a name lookup makes of them,
    // never the sender's here.
    for (const char* location : {"http://0x7f.1/d.xml", "http://2130706433/d.xml"}) {
        const FetchPlan plan = plan_fetch(location, sender, names);
        EXPECT_FALSE(plan.url) << location;
        EXPECT_TRUE(plan.elsewhere) << location;
    }
}

// A LOCATION that names another host lists the sender under its own
// address, marked, and fetches nothing; a unit keeps its UUID's row.
TEST_F(AdmissionTest, LocationElsewhereListsTheSenderMarked) {
    documents["http://10.0.0.9:80/d.xml"] = description("Victim", "/");
    admit({"Box", "1", "http://10.0.0.9:80/d.xml", "10.0.0.9", ""});
    admit({"XQ7-AX", "4.7.9", "http://127.0.0.1:80/d.xml", "127.0.0.1", "U-A"});
    EXPECT_TRUE(fetched.empty());
    const auto listed = rows(list);
    ASSERT_EQ(listed.size(), 2u);
    for (const auto& row : listed) {
        EXPECT_EQ(row->address(), "10.0.0.5") << row->name;
        EXPECT_EQ(row->tag, RowTag::not_local) << row->name;
        EXPECT_FALSE(row->description) << row->name;
    }
    EXPECT_EQ(listed[0]->name, "Box");
    EXPECT_EQ(listed[0]->pointed_to, "10.0.0.9");
    EXPECT_EQ(listed[1]->name, "XQ7-AX");
    EXPECT_EQ(listed[1]->pointed_to, "127.0.0.1");
    EXPECT_EQ(listed[1]->identity(), (DeviceIdentity{DeviceIdentity::Kind::uuid, "U-A"}));
}

// One sender makes one row of a foreign device, whatever host its
// LOCATIONs name or fail to name.
TEST_F(AdmissionTest, OneSenderMakesOneForeignRow) {
    for (const char* location : {"http://10.0.0.5:80/d.xml", "http://10.0.0.6:80/d.xml",
                                 "10.0.0.7:80/d.xml", "", "http://10.0.0.8/"})
        admit({"Box", "1", location, "", ""});
    const auto listed = rows(list);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->address(), "10.0.0.5");
}

// A unit listed at one address and announced from another moves only once
// its address no longer answers for it; until then the row stays, naming
// the other address.
TEST_F(AdmissionTest, AUnitMovesOnlyOnceItsAddressNoLongerAnswersForIt) {
    const std::string old_url = "http://10.0.0.5:80/d.xml";
    const std::string new_url = "http://10.0.0.9:80/d.xml";
    auto named = [](const char* udn) {
        Properties p = description("Camera", "/");
        if (udn != nullptr) p.set("UDN", udn);
        return p;
    };
    struct Case {
        const char* what;
        std::optional<Properties> at_old;  // what the old address answers
        std::string location;              // of the announcement from 10.0.0.9
        bool moves;
    } cases[] = {
        {"its address still describes it", named("uuid:U"), new_url, false},
        {"still there, and pointed at from elsewhere", named("uuid:U"), old_url, false},
        {"another unit answers there now", named("uuid:V"), new_url, true},
        {"what answers there names no unit", named(nullptr), new_url, true},
        {"nothing answers there", std::nullopt, new_url, true},
    };
    for (const Case& c : cases) {
        list.clear();
        documents.clear();
        documents[old_url] = named("uuid:U");
        admit(record("XQ7-AX", "4.7.9"));
        ASSERT_EQ(rows(list).size(), 1u);
        if (c.at_old)
            documents[old_url] = *c.at_old;
        else
            documents.erase(old_url);
        documents[new_url] = named("uuid:U");
        fetched.clear();
        admission.add_new_item_task({"XQ7-AX", "4.7.9", c.location, "", "U"},
                                    net::Endpoint{"10.0.0.9", 1900}, true);
        const auto listed = rows(list);
        ASSERT_EQ(listed.size(), 1u) << c.what;
        EXPECT_EQ(listed[0]->address(), c.moves ? "10.0.0.9" : "10.0.0.5") << c.what;
        EXPECT_EQ(listed[0]->also_announced_from,
                  c.moves ? std::vector<std::string>{} : std::vector<std::string>{"10.0.0.9"})
            << c.what;
        // Its old address is asked first; the new one only when it moved.
        ASSERT_FALSE(fetched.empty()) << c.what;
        EXPECT_EQ(fetched[0], old_url) << c.what;
        EXPECT_EQ(fetched.size(), c.moves && c.location == new_url ? 2u : 1u) << c.what;
    }
}

// The owner's stop ends an admission whose fetch is under way, and the
// device is not listed as one that serves nothing; later ones fetch nothing.
TEST(Admission, StopEndsTheFetchAndListsNothing) {
    const SSDPRecord record = parse_ssdp_data(
        "HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.5/d.xml\r\nSERVER: Box/1.0\r\n"
        "USN: uuid:abc::upnp:rootdevice\r\n\r\n");
    DeviceList list;
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable_any fetching;
    int fetches = 0;
    Admission admission(list, stop.get_token(), [&](const std::string&, std::stop_token token) {
        std::unique_lock lock(mutex);
        ++fetches;
        fetching.notify_all();
        // Waits for the stop alone, as a stalled transfer would.
        fetching.wait(lock, token, [] { return false; });
        return std::optional<UPnPDescription>();
    });
    std::thread task([&] { admission.add_new_item_task(record, {"10.0.0.5", 1900}, false); });
    {
        std::unique_lock lock(mutex);
        fetching.wait(lock, [&] { return fetches == 1; });
    }
    stop.request_stop();
    task.join();
    admission.add_new_item_task(record, {"10.0.0.5", 1900}, false);
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(list.devices().empty());
}

}  // namespace
}  // namespace sondrik
