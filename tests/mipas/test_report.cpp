// The batch's report as the user saves it: CSV and JSON, never the password.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mipas/report.h"

namespace sondrik {
namespace {

// Pins what a list of change entries becomes as CSV, as one JSON document and as a single JSON
// line, and the shape of the timestamp. The two entries here feed the CSV and JSON tests: one is
// plain, the other has a name with a formula start, quotes, a comma and a line feed. The CSV is
// compared byte for byte, while JSON is parsed back first, so its key order and spacing stay free.
const std::vector<ChangeReportEntry> ENTRIES = {
    {"2027-01-02T19:40:05Z", "uuid-1", "Unit 1", "198.18.1.64", "198.18.1.101", "255.255.255.0", "",
     "confirmed"},
    {"2027-01-02T19:40:06Z", "uuid-2", "=HYPERLINK(\"x\"),\nnext", "198.18.1.64", "dhcp", "", "",
     "not confirmed"},
};

// The second name gets an apostrophe before its = sign, quotes around the field and each inner
// quote doubled. Its line feed stays as it is, while rows end in CR LF.
TEST(ChangeReport, CsvHasAHeaderQuotesWhereNeededAndGuardsFormulas) {
    EXPECT_EQ(change_report_csv(ENTRIES),
              "time,uuid,name,old_address,new_address,netmask,gateway,result\r\n"
              "2027-01-02T19:40:05Z,uuid-1,Unit 1,198.18.1.64,198.18.1.101,255.255.255.0,,"
              "confirmed\r\n"
              "2027-01-02T19:40:06Z,uuid-2,\"'=HYPERLINK(\"\"x\"\"),\nnext\",198.18.1.64,dhcp,,,"
              "not confirmed\r\n");
    EXPECT_EQ(change_report_csv({}),
              "time,uuid,name,old_address,new_address,netmask,gateway,result\r\n");
}

TEST(ChangeReport, JsonHoldsTheFieldsByTheirNamesAndNothingElse) {
    const auto document = nlohmann::json::parse(change_report_json(ENTRIES));
    ASSERT_TRUE(document.is_object());
    ASSERT_EQ(document.size(), 1u);
    const auto& changes = document.at("changes");
    ASSERT_EQ(changes.size(), 2u);
    const std::vector<std::string> fields = {"time",        "uuid",    "name",    "old_address",
                                             "new_address", "netmask", "gateway", "result"};
    for (const auto& change : changes) {
        // The count and the lookups together make the key set exact, as at() throws for a missing
        // key. An empty gateway must still be a string, not null.
        ASSERT_EQ(change.size(), fields.size());
        for (const std::string& field : fields) EXPECT_TRUE(change.at(field).is_string());
    }
    EXPECT_EQ(changes[1].at("name"), ENTRIES[1].name);
    EXPECT_EQ(changes[1].at("new_address"), "dhcp");
    EXPECT_EQ(nlohmann::json::parse(change_report_json({})),
              nlohmann::json::parse(R"({"changes": []})"));

    // One entry on one line, the same object; a name that would act on a
    // terminal is escaped, its value kept.
    ChangeReportEntry marked = ENTRIES[0];
    // The literal is split because a hex escape takes in every hex digit after it, so the 1 would
    // join \xAE.
    marked.name =
        "Unit\xE2\x80\xAE"
        "1\x7F";
    const std::string line = change_report_json_line(marked);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find("\xE2\x80\xAE"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(line).at("name"), marked.name);
    EXPECT_EQ(nlohmann::json::parse(line).size(), fields.size());
}

TEST(ChangeReport, TimeIsUtcToTheSecond) {
    // "2027-01-02T19:40:05Z": digits but for the separators.
    const std::string time = report_time_now();
    const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
    // Stops on a wrong length, since the loop below indexes time by the length of shape.
    ASSERT_EQ(time.size(), shape.size()) << time;
    for (std::size_t i = 0; i < shape.size(); ++i)
        EXPECT_TRUE(shape[i] == 'd' ? time[i] >= '0' && time[i] <= '9' : time[i] == shape[i])
            << time;
    EXPECT_EQ(time.substr(0, 2), "20");
}

}  // namespace
}  // namespace sondrik
