// The batch's plan: its addresses, the checks before anything is sent, and
// the plan file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mipas/plan.h"

namespace sondrik {
namespace {

PlannedChange fixed(std::string uuid, std::string ip, std::string current = "198.18.1.64") {
    PlannedChange change;
    change.uuid = std::move(uuid);
    change.current_address = std::move(current);
    change.settings = {"", false, std::move(ip), "255.255.255.0", ""};
    return change;
}

PlannedChange dhcp(std::string uuid) {
    PlannedChange change;
    change.uuid = std::move(uuid);
    change.current_address = "198.18.1.64";
    change.settings.dhcp = true;
    return change;
}

const std::vector<net::Subnet> LAB = {{"198.18.1.1", 24}};

TEST(AddressAfter, CountsOnAcrossOctetsAndStopsAtTheEndOfIPv4) {
    struct Case {
        const char* first;
        std::size_t count;
        std::optional<std::string> expected;
    } cases[] = {
        {"198.18.1.101", 0, "198.18.1.101"},
        {"198.18.1.101", 5, "198.18.1.106"},
        {"198.18.1.255", 1, "198.18.2.0"},
        {"10.255.255.250", 10, "11.0.0.4"},
        {"255.255.255.254", 1, "255.255.255.255"},
        {"255.255.255.255", 1, std::nullopt},
        {"1.2.3", 0, std::nullopt},
        {"198.18.1.01", 0, std::nullopt},
        {"", 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(address_after(c.first, c.count), c.expected) << c.first << " + " << c.count;
}

TEST(FillPlan, OneAddressAfterAnotherWithOneMaskAndGatewayOrDhcpForAll) {
    std::vector<PlannedChange> plan = {dhcp("a"), dhcp("b"), dhcp("c")};
    fill_plan(plan, {false, "198.18.1.101", "255.255.255.0", "198.18.1.254"});
    EXPECT_EQ(plan[0].settings,
              (MIPASSettings{"", false, "198.18.1.101", "255.255.255.0", "198.18.1.254"}));
    EXPECT_EQ(plan[2].settings.ip, "198.18.1.103");
    EXPECT_EQ(plan[2].uuid, "c");

    fill_plan(plan, {true, "198.18.1.101", "255.255.255.0", "198.18.1.254"});
    for (const PlannedChange& change : plan)
        EXPECT_EQ(change.settings, (MIPASSettings{"", true, "", "", ""}));

    // A first address that is not one leaves the addresses empty, and the
    // checks say so.
    fill_plan(plan, {false, "198.18.1", "255.255.255.0", ""});
    for (const PlannedChange& change : plan) EXPECT_EQ(change.settings.ip, "");
    const auto problems = check_plan(plan, {}, LAB);
    EXPECT_EQ(problems[0].settings, std::vector{SettingsProblem::addresses_missing});
}

TEST(CheckPlan, EachChangeGetsItsOwnReasonsAndOnlyTheRestAreProbed) {
    std::vector<PlannedChange> plan = {
        fixed("dup1", "198.18.1.101"),       // 0: given twice
        fixed("dup2", "198.18.1.101"),       // 1
        fixed("listed", "198.18.1.10"),      // 2: a listed device's
        fixed("unnamed", "198.18.1.11"),     // 3: a listed device without a name
        fixed("keeps", "198.18.1.64"),       // 4: its own address, listed too
        fixed("answers", "198.18.1.250"),    // 5: the probe says a host is there
        fixed("free", "198.18.1.102"),       // 6
        fixed("elsewhere", "10.1.2.3"),      // 7: on none of the subnets
        fixed("broadcast", "198.18.1.255"),  // 8: a settings rule
        dhcp("dhcp"),                        // 9
        fixed("free2", "198.18.1.103"),      // 10
    };
    // The password is the batch's: whatever a change holds counts for nothing.
    plan[6].settings.password = "far too long a password\n";
    const ListedAddresses listed = {
        {"198.18.1.10", "dev A"}, {"198.18.1.11", ""}, {"198.18.1.64", "Unit 64"}};
    std::vector<std::vector<std::string>> asked;
    const HostProbe probe = [&asked](const std::vector<std::string>& addresses) {
        asked.push_back(addresses);
        return std::vector<std::string>{"198.18.1.250", "198.18.1.64", "198.18.1.10"};
    };

    const std::vector<ChangeProblems> problems = check_plan(plan, listed, LAB, probe);
    ASSERT_EQ(problems.size(), plan.size());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::vector<std::string>{"198.18.1.250", "198.18.1.102", "198.18.1.103"}));

    std::vector<ChangeProblems> expected(plan.size());
    expected[0].duplicate = expected[1].duplicate = true;
    expected[2].listed_as = "dev A";
    expected[3].listed_as = "198.18.1.11";
    expected[5].host_answers = true;
    expected[8].settings = {SettingsProblem::ip_broadcast_address};
    for (std::size_t i = 0; i < plan.size(); ++i)
        EXPECT_EQ(problems[i], expected[i]) << plan[i].uuid;
    for (std::size_t i : {4, 6, 7, 9, 10}) EXPECT_FALSE(problems[i].any()) << plan[i].uuid;
}

TEST(CheckPlan, OneAddressOfSeveralReasonsAndDhcpRowsWithTheirOwnRulesOnly) {
    // A listed address given twice is both; the probe is not asked.
    std::vector<PlannedChange> plan = {fixed("a", "198.18.1.10"), fixed("b", "198.18.1.10"),
                                       dhcp("c"), dhcp("d")};
    plan[3].settings.ip = "not checked";  // DHCP sends filler values
    int probes = 0;
    const auto problems =
        check_plan(plan, {{"198.18.1.10", "dev A"}}, LAB, [&probes](const auto& addresses) {
            ++probes;
            return addresses;
        });
    EXPECT_EQ(probes, 0);
    EXPECT_TRUE(problems[0].duplicate && problems[1].duplicate);
    EXPECT_EQ(problems[0].listed_as, "dev A");
    EXPECT_FALSE(problems[2].any());
    EXPECT_FALSE(problems[3].any());

    // A control character in a DHCP row's address is not sent, so not held
    // against it; in a fixed one it is.
    plan = {dhcp("e"), fixed("f", "198.18.1.20\n")};
    plan[0].settings.gateway = "\r";
    const auto control = check_plan(plan, {}, LAB);
    EXPECT_FALSE(control[0].any());
    EXPECT_EQ(control[1].settings, std::vector{SettingsProblem::ip_control_character});

    // Without a probe nothing is asked and no host answers.
    plan = {fixed("g", "198.18.1.30")};
    EXPECT_FALSE(check_plan(plan, {}, LAB).front().any());
}

TEST(UnreachableAddresses, FixedOffSubnetAddressesOnceInThePlansOrder) {
    const std::vector<PlannedChange> plan = {fixed("a", "10.0.0.9"),   fixed("b", "198.18.1.101"),
                                             fixed("c", "10.0.0.9"),   dhcp("d"),
                                             fixed("e", "172.16.0.5"), fixed("f", "bad")};
    EXPECT_EQ(unreachable_addresses(plan, LAB),
              (std::vector<std::string>{"10.0.0.9", "172.16.0.5"}));
    EXPECT_EQ(unreachable_addresses(plan, {}),
              (std::vector<std::string>{"10.0.0.9", "198.18.1.101", "172.16.0.5"}));
}

TEST(PlanFile, ReadsFixedAndDhcpLinesAndSkipsCommentsAndBlanks) {
    const PlanFile file = parse_plan_file(
        "# uuid,ip,mask,gateway\r\n"
        "\n"
        "  5d3f0000-0000-4000-8000-000000000001 , 198.18.1.101 ,255.255.255.0, 198.18.1.254\r\n"
        "   \t\n"
        "   # indented comment\n"
        "uuid:5d3f-2,198.18.1.102,255.255.255.0,\n"
        "5d3f-3,DHCP\n"
        "5d3f-4,198.18.1.104,255.255.255.0,0.0.0.0");
    EXPECT_TRUE(file.errors.empty());
    ASSERT_EQ(file.lines.size(), 4u);
    EXPECT_EQ(file.lines[0].line, 3u);
    EXPECT_EQ(file.lines[0].uuid, "5d3f0000-0000-4000-8000-000000000001");
    EXPECT_EQ(file.lines[0].settings,
              (MIPASSettings{"", false, "198.18.1.101", "255.255.255.0", "198.18.1.254"}));
    EXPECT_EQ(file.lines[1].line, 6u);
    EXPECT_EQ(file.lines[1].uuid, "uuid:5d3f-2");
    EXPECT_EQ(file.lines[1].settings.gateway, "");
    EXPECT_EQ(file.lines[2].line, 7u);
    EXPECT_EQ(file.lines[2].settings, (MIPASSettings{"", true, "", "", ""}));
    EXPECT_EQ(file.lines[3].line, 8u);
}

TEST(PlanFile, EachBadLineIsAnErrorWithItsNumberAndTheRestIsRead) {
    struct Case {
        const char* line;
        const char* says;  // part of the error's text
    } cases[] = {
        {"bad uuid,198.18.1.101,255.255.255.0,", "can hold only"},
        {"u\x1b[2J,dhcp", "\\x1b"},
        {",dhcp", "UUID is missing"},
        {"u1,198.18.1.101,255.255.255.0", "found 3"},
        {"u1,198.18.1.101,255.255.255.0,,", "found 5"},
        {"u1", "found 1"},
        {"u1,static", "\"dhcp\""},
        {"u1,198.18.1.300,255.255.255.0,", "'198.18.1.300' is not an IPv4 address"},
        {"u1,,255.255.255.0,", "'' is not an IPv4 address"},
        {"u1,198.18.1.101,255.255.255,", "not a network mask"},
        {"u1,198.18.1.101,255.255.255.0,gw", "gateway 'gw'"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("ok-1,dhcp\n# note\n") + c.line + "\nok-2,dhcp\n";
        const PlanFile file = parse_plan_file(text);
        ASSERT_EQ(file.errors.size(), 1u) << c.line;
        EXPECT_EQ(file.errors[0].line, 3u) << c.line;
        EXPECT_NE(file.errors[0].what.find(c.says), std::string::npos)
            << c.line << ": " << file.errors[0].what;
        EXPECT_EQ(file.errors[0].what.find('\x1b'), std::string::npos);
        ASSERT_EQ(file.lines.size(), 2u) << c.line;
        EXPECT_EQ(file.lines[1].line, 4u);
    }
}

TEST(PlanFile, AUuidTwiceIsAnErrorOnItsSecondLineLetterCaseAside) {
    const PlanFile file =
        parse_plan_file("abc-1,dhcp\nabc-2,dhcp\nABC-1,198.18.1.101,255.255.255.0,\n");
    ASSERT_EQ(file.errors.size(), 1u);
    EXPECT_EQ(file.errors[0].line, 3u);
    EXPECT_NE(file.errors[0].what.find("on line 1"), std::string::npos) << file.errors[0].what;
    EXPECT_EQ(file.lines.size(), 2u);
}

TEST(PlanFile, ALineWrittenForAChangeReadsBackAsIt) {
    const MIPASSettings cases[] = {
        {"", false, "198.18.1.101", "255.255.255.0", "198.18.1.254"},
        {"", false, "198.18.1.102", "255.255.0.0", ""},
        {"", true, "", "", ""},
    };
    for (const MIPASSettings& settings : cases) {
        const std::string line = plan_file_line("uuid:abc-1", settings);
        const PlanFile file = parse_plan_file(line + "\n");
        ASSERT_EQ(file.lines.size(), 1u) << line;
        EXPECT_EQ(file.lines[0].uuid, "uuid:abc-1");
        EXPECT_EQ(file.lines[0].settings, settings) << line;
    }
    EXPECT_EQ(plan_file_line("u", {"secret", false, "198.18.1.9", "255.255.255.0", "0.0.0.0"}),
              "u,198.18.1.9,255.255.255.0,");
    EXPECT_EQ(plan_file_line("u", {"secret", true, "192.168.2.1", "255.255.0.0", ""}), "u,dhcp");
}

}  // namespace
}  // namespace sondrik
