// The search's output formats: RFC 4180 quoting, JSON of text that is not
// UTF-8, and the text table made safe for a terminal.
#include <gtest/gtest.h>

#include "cli/output.h"

namespace sondrik::cli {
namespace {

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain text", "plain text"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"line\nend", "\"line\nend\""},
        {"Gerät", "Gerät"},
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(csv_field(text), field) << text;
}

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
    EXPECT_NE(json.find("\"model\": null"), std::string::npos) << json;
}

TEST(Output, TextTableShowsNoControlCharacters) {
    const std::string text = to_text(one_device("evil\x1b]0;title\x07 name"));
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_NE(text.find("evil?]0;title? name"), std::string::npos) << text;
    EXPECT_EQ(to_text(SearchOutcome{}), "No devices found.\n");
}

}  // namespace
}  // namespace sondrik::cli
