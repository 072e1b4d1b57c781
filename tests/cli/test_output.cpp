// The search's output formats: RFC 4180 quoting, JSON of text that is not
// UTF-8, device text made safe for a terminal and a spreadsheet in every
// form (control, bidi and zero-width characters; formulas; long values),
// the address conflicts and gone devices in each form, and the watch's
// event lines.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "cli/output.h"

namespace sondrik::cli {
namespace {

using Json = nlohmann::json;

// Quotes are added only for a comma, a double quote or a line break, and an inner double quote is
// doubled. A control character becomes a visible escape first, which by itself calls for no
// quotes: the ESC case comes out bare.
TEST(CsvField, QuotesOnlyWhatNeedsIt) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain text", "plain text"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"line\nend", "\"line\nend\""},
        {"Gerät", "Gerät"},
        {"a \x1b[2J b", "a \\x1b[2J b"},
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(csv_field(text), field) << text;
}

// The baseline row for most tests here. UUID, model, firmware and description stay unset, and a
// test fills in what it needs; several expected strings depend on the address and link given here.
SearchOutcome one_device(const std::string& name) {
    SearchOutcome outcome;
    FoundDevice device;
    device.section = "ssdp";
    device.name = name;
    device.address = "198.18.1.10";
    device.link = "http://198.18.1.10/";
    device.settings = "none";
    device.tag = "local";
    outcome.devices.push_back(device);
    return outcome;
}

TEST(Output, JsonReplacesBytesThatAreNotUtf8) {
    const std::string json = to_json(one_device("bad \xff name"));
    EXPECT_NE(json.find("\"name\": \"bad \xef\xbf\xbd name\""), std::string::npos) << json;
    // A field that one_device leaves unset is written as null, not left out and not as an empty
    // string.
    EXPECT_NE(json.find("\"model\": null"), std::string::npos) << json;
}

// Local time in the given time zone while it lives.
class TimeZone {
  public:
    // TZ belongs to the whole process, so this holds for any code that asks for local time until
    // the object is destroyed. Two of these must be destroyed in reverse order of creation for the
    // first value to return.
    explicit TimeZone(const char* zone) {
        // The value is copied into a string before setenv runs, because the pointer from getenv
        // may no longer be valid once the variable is changed.
        if (const char* was = std::getenv("TZ")) _was = was;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Puts back exactly what was there: a TZ that was not set is removed again, since an empty TZ
    // means something else to the C library than a missing one.
    ~TimeZone() {
        if (_was)
            setenv("TZ", _was->c_str(), 1);
        else
            unsetenv("TZ");
        // Without this call the C library could keep using the test's zone after the variable is
        // restored, as localtime_r need not read TZ again.
        tzset();
    }

  private:
    // Empty when TZ was not set at all, which is different from a TZ set to an empty string.
    std::optional<std::string> _was;
};

// 2025-01-15 11:30:05.042 UTC.
const auto MOMENT =
    std::chrono::system_clock::from_time_t(1736940605) + std::chrono::milliseconds(42);

// The zones are POSIX rules written out, so no time zone database is needed. Their sign runs
// against ISO 8601: IST-5:30 lies east of UTC, so 11:30:05 becomes 17:00:05+05:30, and NST3:30
// gives 08:00:05-03:30. The moment is in January, so the CET rule gives +01:00 and not its summer
// offset. UTC is written as +00:00, not as Z.
TEST(Output, LocalTimeIsIso8601WithItsOffset) {
    const struct {
        const char* zone;
        std::string seconds, milliseconds;
    } cases[] = {
        {"UTC0", "2025-01-15T11:30:05+00:00", "2025-01-15T11:30:05.042+00:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2025-01-15T12:30:05+01:00",
         "2025-01-15T12:30:05.042+01:00"},
        {"IST-5:30", "2025-01-15T17:00:05+05:30", "2025-01-15T17:00:05.042+05:30"},
        {"NST3:30", "2025-01-15T08:00:05-03:30", "2025-01-15T08:00:05.042-03:30"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that each case restores TZ before the next one sets its own.
        const TimeZone zone(c.zone);
        EXPECT_EQ(local_time_text(MOMENT), c.seconds) << c.zone;
        EXPECT_EQ(local_time_text(MOMENT, true), c.milliseconds) << c.zone;
    }
}

// The first byte (or the first character, from U+0080 on) that no output
// may hold raw: C0 controls but LF (and CR LF where `crlf`), DEL, C1
// controls, bidi controls and zero-width characters; bytes that are not
// UTF-8 are not checked here. Empty when there is none.
std::string first_hidden(const std::string& out, bool crlf) {
    // Characters picked from the ranges, as UTF-8 bytes: U+0080, U+009B, U+009F, U+200B, U+200F,
    // U+202A, U+202E, U+2060, U+2066, U+2069 and U+FEFF. A new case that uses another such mark
    // needs its bytes added here, or the search will not notice it.
    const std::vector<std::string> marks{"\xc2\x80",     "\xc2\x9b",     "\xc2\x9f",
                                         "\xe2\x80\x8b", "\xe2\x80\x8f", "\xe2\x80\xaa",
                                         "\xe2\x80\xae", "\xe2\x81\xa0", "\xe2\x81\xa6",
                                         "\xe2\x81\xa9", "\xef\xbb\xbf"};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        // A CR passes only when an LF follows directly; that LF is then accepted by itself in the
        // next step. A lone CR is reported even where crlf is set.
        const bool line_end = c == '\n' || (crlf && c == '\r' && out.compare(i, 2, "\r\n") == 0);
        // In UTF-8 the C1 controls are c2 followed by 80 to 9f, and the mask e0 tests for just
        // that range. A no-break space, c2 a0, gives a0 under the mask and passes, which the plain
        // UTF-8 case needs.
        if ((c < 0x20 && !line_end) || c == 0x7f ||
            (c == 0xc2 && i + 1 < out.size() && (out[i + 1] & 0xe0) == 0x80))
            return "byte " + std::to_string(c) + " at " + std::to_string(i);
        for (const std::string& mark : marks)
            if (out.compare(i, mark.size(), mark) == 0) return "a mark at " + std::to_string(i);
    }
    // Callers compare with the empty string instead of testing a bool, so a failure prints which
    // byte was found and where.
    return "";
}

// What a device sends reaches the table, the watch line and CSV as visible
// escapes, and JSON as \u escapes that keep the value exact.
TEST(Output, DeviceTextStaysTextInEveryForm) {
    const struct {
        const char* what;
        std::string name;
        std::string shown;  // in the table and the watch line
        std::string csv;    // the CSV field
    } cases[] = {
        {"ESC and BEL", "evil\x1b]0;title\x07 name", R"(evil\x1b]0;title\x07 name)",
         R"(evil\x1b]0;title\x07 name)"},
        {"alternate screen", "\x1b[?1049h", R"(\x1b[?1049h)", R"(\x1b[?1049h)"},
        {"NUL", std::string("a\0b", 3), R"(a\x00b)", R"(a\x00b)"},
        {"lone CR", "fake\rreal", R"(fake\x0dreal)", R"(fake\x0dreal)"},
        {"CR LF", "two\r\nlines", R"(two\x0d\x0alines)", "\"two\r\nlines\""},
        {"LF", "line\nend", R"(line\x0aend)", "\"line\nend\""},
        {"TAB inside", "a\tb", R"(a\x09b)", R"(a\x09b)"},
        {"DEL",
         "a\x7f"
         "b",
         R"(a\x7fb)", R"(a\x7fb)"},
        {"C1 CSI",
         "a\xc2\x9b"
         "31m",
         R"(a\u009b31m)", R"(a\u009b31m)"},
        {"C1 first and last", "\xc2\x80-\xc2\x9f", R"(\u0080-\u009f)", R"(\u0080-\u009f)"},
        {"bidi override",
         "evil\xe2\x80\xae"
         "exe.txt",
         R"(evil\u202eexe.txt)", R"(evil\u202eexe.txt)"},
        {"bidi embedding, isolates",
         "\xe2\x80\xaa"
         "a\xe2\x81\xa6"
         "b\xe2\x81\xa9",
         R"(\u202aa\u2066b\u2069)", R"(\u202aa\u2066b\u2069)"},
        {"zero width",
         "p\xe2\x80\x8b"
         "a\xe2\x80\x8f"
         "y\xe2\x81\xa0"
         "p\xef\xbb\xbf"
         "al",
         R"(p\u200ba\u200fy\u2060p\ufeffal)", R"(p\u200ba\u200fy\u2060p\ufeffal)"},
        {"not UTF-8", "bad \xff\xc3 name", R"(bad \xff\xc3 name)", R"(bad \xff\xc3 name)"},
        {"plain UTF-8 stays", "Ger\xc3\xa4t \xe2\x98\x95\xc2\xa0\\x41",
         "Ger\xc3\xa4t \xe2\x98\x95\xc2\xa0\\x41", "Ger\xc3\xa4t \xe2\x98\x95\xc2\xa0\\x41"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SearchOutcome outcome = one_device(c.name);
        // The same text goes into two more columns, so the scans of the whole output also cover
        // the UUID and the model, not just the name.
        outcome.devices[0].uuid = c.name;
        outcome.devices[0].model = c.name;
        const std::string text = to_text(outcome);
        EXPECT_EQ(first_hidden(text, false), "") << text;
        // The row starts after the heading's line break. The two spaces are the gap between
        // columns; with them the check also proves that nothing follows the escaped name within
        // its cell.
        EXPECT_EQ(text.substr(text.find('\n') + 1, c.shown.size() + 2), c.shown + "  ") << text;
        const std::string line = watch_text("listed", outcome.devices[0], MOMENT);
        EXPECT_EQ(first_hidden(line, false), "") << line;
        // The watch line carries name, address and UUID in this order, and the UUID is escaped the
        // same way as the name.
        EXPECT_NE(line.find("  " + c.shown + "  198.18.1.10  " + c.shown), std::string::npos)
            << line;

        const std::string csv = to_csv(outcome);
        // CSV rows end in CR LF, and a quoted field may hold a CR LF of its own, so the pair is
        // allowed here.
        EXPECT_EQ(first_hidden(csv, true), "") << csv;
        EXPECT_EQ(csv_field(c.name), c.csv);
        EXPECT_NE(csv.find("\r\nssdp," + c.csv + ",198.18.1.10,"), std::string::npos) << csv;

        // JSON holds the value itself (text that is not UTF-8 replaced).
        for (const std::string& json : std::vector<std::string>{
                 to_json(outcome), watch_json("listed", outcome.devices[0], MOMENT)}) {
            EXPECT_EQ(first_hidden(json, false), "") << json;
            const Json parsed = Json::parse(json);
            // The search wraps its devices in an array while a watch event holds a single object,
            // so one set of checks serves both.
            const Json& device =
                parsed.contains("devices") ? parsed["devices"][0] : parsed["device"];
            // The replaced bytes cannot compare equal to the input, so this case stops at being
            // parseable. The std::string makes the comparison one of text; two char pointers would
            // compare addresses.
            if (c.what != std::string("not UTF-8")) {
                EXPECT_EQ(device["name"], c.name);
                EXPECT_EQ(device["uuid"], c.name);
            }
        }
    }
    // An empty search gives one sentence in place of a table, without a heading row.
    EXPECT_EQ(to_text(SearchOutcome{}), "No devices found.\n");
}

// OWASP's advice against CSV injection: a cell that a spreadsheet would
// start a formula with leads with a '; JSON and the table keep the value.
TEST(Output, CsvCellsThatWouldBeFormulasAreText) {
    // The apostrophe is decided by the raw first character and placed before any quotes are added:
    // a leading TAB gets one although its escaped form starts with a backslash, and in a quoted
    // field it stands inside the quotes. The characters that call for it are =, +, -, @, TAB and
    // CR; a leading space does not.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"=HYPERLINK(\"http://x/\",\"Click\")", "\"'=HYPERLINK(\"\"http://x/\"\",\"\"Click\"\")\""},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"-", "'-"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"\t=1", R"('\x09=1)"},
        {"\r=1", R"('\x0d=1)"},
        {"\r\n=1", "\"'\r\n=1\""},
        // Only the first character counts.
        {"a=1", "a=1"},
        {" =1", " =1"},
        {"", ""},
    };
    for (const auto& [text, field] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(csv_field(text), field);
        SearchOutcome outcome = one_device(text);
        // Firmware gets the same text to show that the guard is not limited to the name column.
        // The empty field between link and firmware in the expected row is the unset model.
        outcome.devices[0].firmware = text;
        const std::string csv = to_csv(outcome);
        EXPECT_NE(
            csv.find("\r\nssdp," + field + ",198.18.1.10,http://198.18.1.10/,," + field + ","),
            std::string::npos)
            << csv;
        EXPECT_EQ(Json::parse(to_json(outcome))["devices"][0]["name"], text);
    }
    EXPECT_NE(to_text(one_device("@SUM(A1:A9)")).find("\n@SUM(A1:A9)  "), std::string::npos);
}

// The table cuts long values with an ellipsis, never inside an escape;
// JSON and CSV keep them whole.
TEST(Output, TextTableCutsLongValues) {
    // One character in the table's count but three bytes in the string, so the expected lengths
    // below are in characters.
    const std::string ellipsis = "\xe2\x80\xa6";
    // A name may take 60 characters and a link 120, the ellipsis included: 61 letters become 59
    // and the ellipsis, and 9 + 112 in a link become 9 + 110 and the ellipsis. An escape counts at
    // its written width. After 57 letters, \x1b[2J would make 64, and a cut at 59 would split the
    // escape, so it goes entirely; after 56 letters, \x1b ends exactly at 60 and stays.
    const struct {
        const char* what;
        std::string name, link;
        std::string shown_name, shown_link;
    } cases[] = {
        {"at the limits", std::string(60, 'n'), "http://x/" + std::string(111, 'l'),
         std::string(60, 'n'), "http://x/" + std::string(111, 'l')},
        {"one over", std::string(61, 'n'), "http://x/" + std::string(112, 'l'),
         std::string(59, 'n') + ellipsis, "http://x/" + std::string(110, 'l') + ellipsis},
        {"ten thousand", std::string(10000, 'n'), "http://x/", std::string(59, 'n') + ellipsis,
         "http://x/"},
        {"characters, not bytes", std::string(30, 'n') + "\xc3\xa4" + std::string(29, 'n'), "",
         std::string(30, 'n') + "\xc3\xa4" + std::string(29, 'n'), ""},
        {"an escape that does not fit", std::string(57, 'n') + "\x1b[2J", "",
         std::string(57, 'n') + ellipsis, ""},
        {"an escape that fits", std::string(56, 'n') + "\x1b", "", std::string(56, 'n') + R"(\x1b)",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SearchOutcome outcome = one_device(c.name);
        outcome.devices[0].link = c.link;
        const std::string text = to_text(outcome);
        // With a single device and no marks there is just one row and no note below it, so the
        // rest of the text is that row.
        const std::string row = text.substr(text.find('\n') + 1);
        EXPECT_EQ(row.substr(0, c.shown_name.size() + 2), c.shown_name + "  ") << text;
        // The link is the last column, so the row must end in it with no padding. With an empty
        // link this only checks the line break.
        EXPECT_EQ(row.substr(row.size() - c.shown_link.size() - 1), c.shown_link + "\n") << text;
        EXPECT_EQ(Json::parse(to_json(outcome))["devices"][0]["name"], c.name);
        EXPECT_NE(to_csv(outcome).find("\r\nssdp," + csv_field(c.name) + ","), std::string::npos);
    }
}

// The three differ only in their last character, so a test that passes has looked at the very end
// of the UUID. Each has 36 characters: substr(30) gives the last six, substr(28) the last eight.
const std::string UUID_A = "5d3f0000-0000-4000-8000-0000c6120140";
const std::string UUID_B = "5d3f0000-0000-4000-8000-0000c6120141";
const std::string UUID_C = "5d3f0000-0000-4000-8000-0000c6120142";

// A maker's unit at 198.18.1.64 as the device list holds it.
ListedDevice listed_unit(const std::string& uuid, std::vector<std::string> others, bool gone) {
    ListedDevice device;
    // For UUID_A this is XQ7-AX 120140. Expected strings elsewhere build the name the same way, so
    // both must change together.
    device.name = "XQ7-AX " + uuid.substr(30);
    device.link = "http://198.18.1.64/index.html";
    device.tag = RowTag::local;
    device.record.host = "198.18.1.64";
    device.record.location = "http://198.18.1.64:80/description.xml";
    device.record.server = "XQ7-AX";
    device.record.version = "4.7.9";
    device.record.uuid = uuid;
    device.settings = SettingsState::enabled;
    device.shares_address_with = std::move(others);
    if (gone) device.gone_since = MOMENT;
    return device;
}

// JSON always has both keys: an empty array when no address is shared, null when the device is not
// gone. CSV leaves those fields empty and joins several UUIDs with a space, which keeps the field
// free of quotes.
TEST(Output, ConflictsAndGoneDevicesInJsonAndCsv) {
    // The gone time is written as local time, so the expected +00:00 needs a fixed zone.
    const TimeZone zone("UTC0");
    const struct {
        const char* what;
        ListedDevice listed;
        Json shares;
        Json gone_since;
        std::string csv_tail;  // the columns after the tag, the adapter's left out
    } cases[] = {
        {"alone, present", listed_unit(UUID_A, {}, false), Json::array(), nullptr, ",,"},
        {"sharing with one", listed_unit(UUID_A, {UUID_B}, false), Json::array({UUID_B}), nullptr,
         "," + UUID_B + ","},
        {"sharing with two", listed_unit(UUID_A, {UUID_B, UUID_C}, false),
         Json::array({UUID_B, UUID_C}), nullptr, "," + UUID_B + " " + UUID_C + ","},
        {"gone", listed_unit(UUID_A, {}, true), Json::array(), "2025-01-15T11:30:05+00:00",
         ",,2025-01-15T11:30:05+00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SearchOutcome outcome;
        outcome.devices.push_back(found_device(c.listed));
        const Json device = Json::parse(to_json(outcome))["devices"][0];
        EXPECT_EQ(device["shares_address_with"], c.shares);
        EXPECT_EQ(device["gone_since"], c.gone_since);
        const std::string csv = to_csv(outcome);
        // The new columns come last, after those scripts already read.
        EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
                  "section,name,address,link,model,firmware,uuid,maker_model,settings,tag,"
                  "adapter_address,shares_address_with,gone_since,adapter,location_elsewhere,"
                  "also_announced_from");
        // Compares the whole row. The tail begins with the empty adapter_address field and ends
        // after gone_since; the three commas that follow lead to the empty adapter,
        // location_elsewhere and also_announced_from, which makes 16 fields.
        EXPECT_EQ(csv.substr(csv.find("\r\n") + 2),
                  "ssdp," + c.listed.name +
                      ",198.18.1.64,http://198.18.1.64/index.html,XQ7-AX,4.7.9," + UUID_A +
                      ",true,enabled,local," + c.csv_tail + ",,,\r\n");
    }
}

// One conflict gives every row a mark column three characters wide, filled with spaces for a
// device that shares nothing. The name column fits its longest name, 25 characters with the UUID's
// end, so Router is followed by 19 spaces of padding and the gap of two.
TEST(Output, TextTableMarksTheDevicesThatShareAnAddress) {
    SearchOutcome outcome;
    outcome.devices = {found_device(listed_unit(UUID_A, {UUID_B}, false)),
                       found_device(listed_unit(UUID_B, {UUID_A}, false)),
                       one_device("Router").devices[0]};
    const std::string row_start =
        "XQ7-AX " + UUID_A.substr(30) + " (\u2026" + UUID_A.substr(28) + ")  198.18.1.64  XQ7-AX";
    EXPECT_EQ(to_text(outcome).substr(0, 12), "   NAME     ");
    for (const std::string& expected : std::vector<std::string>{
             "\n!  " + row_start, "\n   Router                     198.18.1.10  ",
             "\n! shares its address with another device: an address conflict\n"})
        EXPECT_NE(to_text(outcome).find(expected), std::string::npos) << expected << "\nin:\n"
                                                                      << to_text(outcome);
    // Without a conflict, neither the column nor the note.
    const std::string alone = to_text(one_device("Router"));
    EXPECT_EQ(alone.substr(0, 6), "NAME  ") << alone;
    EXPECT_EQ(alone.find('!'), std::string::npos) << alone;
}

// The maker's units of one model are told apart by their UUID's end, in
// one form, wherever they are; the export keeps the names they gave.
TEST(Output, TextTableTellsUnitsOfOneModelApartByTheirUuidsEnd) {
    const std::string end_a = " (\u2026" + UUID_A.substr(28) + ")";
    const std::string end_b = " (\u2026" + UUID_B.substr(28) + ")";
    auto unit = [](const std::string& uuid, const std::string& name, const std::string& model,
                   const std::string& host) {
        ListedDevice listed = listed_unit(uuid, {}, false);
        listed.name = name;
        listed.record.server = model;
        listed.record.host = host;
        return found_device(listed);
    };
    // Keeps the unit's name format, model and a UUID, and changes only the maker flag and the
    // settings, so the case shows that an equal name and model are not enough to get an end.
    auto foreign = [&unit](const std::string& uuid, const std::string& name) {
        FoundDevice device = unit(uuid, name, "XQ7-AX", "198.18.1.70");
        device.maker_model = false;
        device.settings = "none";
        return device;
    };
    // A name that already ends in the UUID's end, without parentheses. The table must rewrite it
    // into the common form, XQ7-AX (…c6120141), and not append the end a second time.
    const std::string fallback_b = "XQ7-AX \u2026" + UUID_B.substr(28);
    // What counts is the model, not the name: two Cameras of different models get no end, while
    // xq7-ax and XQ7-AX are one model despite the case. The end takes 12 characters with its
    // space, parentheses and ellipsis, so a long name keeps TABLE_CELL_MAX - 13 letters plus its
    // own ellipsis: 47 + 1 + 12 = 60.
    const struct {
        const char* what;
        std::vector<FoundDevice> devices;
        std::vector<std::string> names;  // as the table shows them, in order
    } cases[] = {
        {"a model listed once",
         {unit(UUID_A, "Camera", "XQ7-AX", "198.18.1.64"),
          unit(UUID_B, "Camera", "LX4-SER", "198.18.1.65")},
         {"Camera", "Camera"}},
        {"one model at two addresses",
         {unit(UUID_A, "Camera", "XQ7-AX", "198.18.1.64"),
          unit(UUID_B, "Camera", "xq7-ax", "198.18.1.65")},
         {"Camera" + end_a, "Camera" + end_b}},
        {"one model at one address, the second named by admission",
         {unit(UUID_A, "Camera", "XQ7-AX", "198.18.1.64"),
          unit(UUID_B, fallback_b, "XQ7-AX", "198.18.1.64")},
         {"Camera" + end_a, "XQ7-AX" + end_b}},
        {"a foreign device of the same name is no unit",
         {unit(UUID_A, "Camera", "XQ7-AX", "198.18.1.64"), foreign(UUID_B, "Camera")},
         {"Camera", "Camera"}},
        // Sixty characters, the end whole.
        {"a long name is cut before its end",
         {unit(UUID_A, std::string(100, 'n'), "XQ7-AX", "198.18.1.64"),
          unit(UUID_B, "Camera", "XQ7-AX", "198.18.1.65")},
         {std::string(TABLE_CELL_MAX - 13, 'n') + "\u2026" + end_a, "Camera" + end_b}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SearchOutcome outcome;
        outcome.devices = c.devices;
        const std::string text = to_text(outcome);
        // Always the start of the row being checked; the loop moves it past the next line break,
        // so the names must be listed in the order of the rows.
        std::size_t line = text.find('\n') + 1;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const std::string row = text.substr(line, text.find('\n', line) - line);
            EXPECT_EQ(row.substr(0, c.names[i].size() + 2), c.names[i] + "  ") << text;
            line = text.find('\n', line) + 1;
        }
        const Json json = Json::parse(to_json(outcome));
        for (std::size_t i = 0; i < c.devices.size(); ++i)
            EXPECT_EQ(json["devices"][i]["name"], c.devices[i].name);
    }
}

// The description holds the elements with text; an element without text
// and the document's indentation between elements are no data.
TEST(Output, JsonDescriptionLeavesOutAbsentAndWhiteSpaceValues) {
    // The label doubles as the element's name. Only ASCII white space counts as blank, so a
    // no-break space is kept, and a kept value is not trimmed: the padded text keeps its spaces
    // and line break.
    const struct {
        const char* what;
        std::optional<std::string> value;
        bool kept;
    } cases[] = {
        {"absent", std::nullopt, false},           {"empty", "", false},
        {"indentation", "\n    ", false},          {"every white space", " \t\r\n", false},
        {"padded text", "  Access Point\n", true}, {"two lines", "first\nsecond", true},
        {"no-break space", "\u00a0", true},
    };
    Properties description;
    // The ordered type keeps keys as they were inserted, so comparing the two dumps also compares
    // the order. The plain Json type sorts its keys and would hide a change of order.
    auto expected = nlohmann::ordered_json::object();
    for (const auto& c : cases) {
        description.set(c.what, c.value);
        if (c.kept) expected[c.what] = *c.value;
    }
    description.set("version", "4.7.9");
    expected["version"] = "4.7.9";
    SearchOutcome outcome = one_device("Router");
    outcome.devices[0].description = description;
    // In the description's order.
    const auto written = nlohmann::ordered_json::parse(to_json(outcome))["devices"][0];
    EXPECT_EQ(written["description"].dump(), expected.dump());

    // Nothing left is an empty object; no description at all stays null.
    Properties blank;
    blank.set("specVersion", std::nullopt);
    blank.set("device", "\n    ");
    outcome.devices[0].description = blank;
    EXPECT_EQ(Json::parse(to_json(outcome))["devices"][0]["description"], Json::object());
    outcome.devices[0].description.reset();
    EXPECT_TRUE(Json::parse(to_json(outcome))["devices"][0]["description"].is_null());
}

// The fields of a CSV line whose fields need no quotes.
std::vector<std::string> csv_fields(std::string line) {
    std::vector<std::string> fields;
    // Cuts at the first CR LF, so further rows are dropped. The text must contain one: erase
    // throws when find returns npos.
    line.erase(line.find("\r\n"));
    for (std::size_t start = 0;;) {
        const std::size_t comma = line.find(',', start);
        // On the last field comma is npos, and substr clips the huge length to the end of the
        // line. An empty last field is therefore still returned: "a,," gives three fields.
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

// A fallback row (its description could not be fetched) knows no web page:
// its link is empty, its address is in its own field.
TEST(Output, FallbackRowsHaveNoLink) {
    // The list holds a bare address as the link of such a row. found_device must turn it into an
    // empty link, while the legacy row keeps its http link.
    ListedDevice fallback = listed_unit(UUID_A, {}, false);
    fallback.name = "XQ7-AX";
    fallback.link = "198.18.1.64";  // what the list holds for it
    fallback.tag = RowTag::not_local;
    const struct {
        const char* what;
        ListedDevice listed;
        std::string address, link;
    } cases[] = {
        {"described", listed_unit(UUID_A, {}, false), "198.18.1.64",
         "http://198.18.1.64/index.html"},
        {"fallback", fallback, "198.18.1.64", ""},
        {"legacy", ListedDevice::legacy("198.18.1.20"), "198.18.1.20", "http://198.18.1.20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SearchOutcome outcome;
        outcome.devices.push_back(found_device(c.listed));
        const Json device = Json::parse(to_json(outcome))["devices"][0];
        EXPECT_EQ(device["address"], c.address);
        EXPECT_EQ(device["link"], c.link);
        const std::string csv = to_csv(outcome);
        const std::vector<std::string> fields = csv_fields(csv.substr(csv.find("\r\n") + 2));
        // An assertion that ends the test, because the lines below index up to field 15 and a
        // shorter row would be read past its end.
        ASSERT_EQ(fields.size(), 16u) << csv;
        EXPECT_EQ(fields[2], c.address);
        EXPECT_EQ(fields[3], c.link);
        EXPECT_EQ(device["location_elsewhere"], nullptr);
        EXPECT_EQ(fields[14], "");
        EXPECT_EQ(device["also_announced_from"], Json::array());
        EXPECT_EQ(fields[15], "");
    }
    // One whose LOCATION named another host says where it pointed, in
    // every format.
    ListedDevice elsewhere = fallback;
    // The host that LOCATION named goes into its own field, and in the table it follows the UUID
    // at the end of the row. The row's address stays that of the device.
    elsewhere.pointed_to = "127.0.0.1";
    SearchOutcome marked;
    marked.devices.push_back(found_device(elsewhere));
    EXPECT_EQ(Json::parse(to_json(marked))["devices"][0]["location_elsewhere"], "127.0.0.1");
    const std::string csv = to_csv(marked);
    EXPECT_EQ(csv_fields(csv.substr(csv.find("\r\n") + 2)).at(14), "127.0.0.1");
    EXPECT_NE(to_text(marked).find(UUID_A + "  (LOCATION pointed to 127.0.0.1)\n"),
              std::string::npos)
        << to_text(marked);
    // One whose UUID others announced too names them, and is marked.
    ListedDevice claimed = fallback;
    claimed.also_announced_from = {"198.18.1.98", "198.18.1.99"};
    SearchOutcome named;
    named.devices.push_back(found_device(claimed));
    EXPECT_EQ(Json::parse(to_json(named))["devices"][0]["also_announced_from"],
              Json::array({"198.18.1.98", "198.18.1.99"}));
    const std::string named_csv = to_csv(named);
    EXPECT_EQ(csv_fields(named_csv.substr(named_csv.find("\r\n") + 2)).at(15),
              "198.18.1.98 198.18.1.99");
    const std::string named_text = to_text(named);
    // The asterisk uses a mark column of the same width as the one for address conflicts, and a
    // note below the table explains it.
    EXPECT_NE(named_text.find("\n*  "), std::string::npos) << named_text;
    EXPECT_NE(named_text.find("* its UUID is also announced from another address"),
              std::string::npos)
        << named_text;
    // The text table's row ends with the UUID, no padding for the link.
    SearchOutcome outcome;
    outcome.devices.push_back(found_device(fallback));
    const std::string text = to_text(outcome);
    // A single unit with no conflict has neither a mark nor a UUID end after its name, so the row
    // starts directly with XQ7-AX.
    EXPECT_NE(text.find("\nXQ7-AX  198.18.1.64  XQ7-AX  4.7.9     enabled   " + UUID_A + "\n"),
              std::string::npos)
        << text;
}

TEST(Output, WatchLinesForScriptsAndPeople) {
    const TimeZone zone("UTC0");
    const FoundDevice gone = found_device(listed_unit(UUID_A, {}, true));
    const Json line = Json::parse(watch_json("gone", gone, MOMENT));
    EXPECT_EQ(line["event"], "gone");
    EXPECT_EQ(line["time"], "2025-01-15T11:30:05.042+00:00");
    EXPECT_EQ(line["device"]["uuid"], UUID_A);
    // The device as search --json lists it.
    SearchOutcome outcome;
    outcome.devices.push_back(gone);
    // Both formats must describe a device identically, so that a script can handle watch events
    // and search results with the same code.
    EXPECT_EQ(line["device"], Json::parse(to_json(outcome))["devices"][0]);
    // Each event has to fit on one line for scripts that read line by line, unlike the search's
    // JSON, which spans several.
    EXPECT_EQ(watch_json("gone", gone, MOMENT).find('\n'), std::string::npos);

    // The event word is padded to eight characters, the length of conflict, and followed by the
    // gap of two, so the names line up. A device without a UUID shows a dash.
    EXPECT_EQ(watch_text("back", one_device("evil\x1b[2J name").devices[0], MOMENT),
              "2025-01-15T11:30:05.042+00:00  back      evil\\x1b[2J name  198.18.1.10  -");
    // The event word comes from the caller and not from the device: this one is marked gone, yet
    // the line says conflict.
    EXPECT_EQ(watch_text("conflict", gone, MOMENT),
              "2025-01-15T11:30:05.042+00:00  conflict  XQ7-AX " + UUID_A.substr(30) +
                  "  198.18.1.64  " + UUID_A);
}

}  // namespace
}  // namespace sondrik::cli
