// sondrik2-cli commissioning a box of units in the lab: six twins that all
// still have the factory address 198.18.1.64 (lab.sh --twins 6), each
// given its own address by one plan, as the units take it (the simulator
// moves them); a plan with problems sends nothing; a unit with another
// password is the one not confirmed.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mipas/plan.h"
#include "support/child_process.h"

namespace sondrik {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::ChildProcess;
using testing::lab;
using testing::scaled;

const std::string TWIN_IP = "198.18.1.64";
// The tests search the output for this text to see that it is not printed, so it must be something
// no ordinary line contains.
const std::string PASSWORD = "p;w";
const std::string LISTED_IP = "198.18.1.10";  // a device of dev1's

// `input` becomes the program's standard input; with --password-stdin the tests pass the password
// there, ended by a newline.
testing::ProcessRun run_cli(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> argv{SONDRIK_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::run_process(argv, input, scaled(60s));
}

// True only when ip exits with 0, so that a caller's assertion stops the set-up at the first
// command that fails.
bool run_ip(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::run_process(argv, "", scaled(5s)).status == 0;
}

// Empty words are dropped: a newline at the end of an output adds no line, and blank lines are not
// seen by the tests that count or compare lines.
std::vector<std::string> split(const std::string& text, char at = ' ') {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; std::getline(in, word, at);)
        if (!word.empty()) words.push_back(word);
    return words;
}

std::string plan_path(const std::string& name) {
    return lab("LAB_TMP") + "/" + name;
}

std::string write_plan(const std::string& name, const std::string& text) {
    const std::string path = plan_path(name);
    // The stream is a temporary, destroyed at the end of this statement, so the file is written
    // and closed before the program is told to read it.
    std::ofstream(path) << text;
    return path;
}

// Each test calls start_twins itself, once, because the passwords differ between tests and a
// second call would add six more entries. The simulators belong to the fixture, which googletest
// makes anew for each test.
class CliBatch : public ::testing::Test {
  protected:
    struct Twin {
        std::string netns;
        std::string uuid;
        std::unique_ptr<ChildProcess> sim;
    };

    // Each twin back at the factory address alone, its simulator started
    // with `password`, or the one in `passwords` for its place.
    void start_twins(const std::map<std::size_t, std::string>& passwords = {}) {
        const std::vector<std::string> nses = split(lab("LAB_TWIN_NSES"));
        ASSERT_EQ(nses.size(), 6u) << "needs lab.sh --twins 6";
        for (std::size_t i = 0; i < nses.size(); ++i) {
            // An earlier test may have left this twin at a new address. Without the flush it would
            // keep that one beside the factory address, or the add below would fail because the
            // address is already there.
            ASSERT_TRUE(run_ip({"-n", nses[i], "addr", "flush", "dev", "eth0"}));
            ASSERT_TRUE(run_ip({"-n", nses[i], "addr", "add", TWIN_IP + "/24", "dev", "eth0"}));
            const auto other = passwords.find(i);
            // The place makes the last digit, so the twins' UUIDs end in 0a1 to 0a6. The UUID is
            // all that tells the twins apart, as they share address, model and name.
            const std::string uuid = "5d3f0000-0000-4000-8000-0000000640a" + std::to_string(i + 1);
            // One name for all, as they come out of the box.
            const std::string keys =
                "ip=" + TWIN_IP + ",model=XQ7-AX,fw=4.7.9,uuid=" + uuid +
                ",password=" + (other == passwords.end() ? PASSWORD : other->second) +
                ",friendly=IP Camera,apply=1,delay=0";
            twins.push_back({nses[i], uuid, testing::start_devsim(nses[i], {keys})});
        }
        // Not a twin: it must stay out of a plan made for the twins' address, and it gives the
        // problem plan an address that is already taken.
        listed = testing::start_devsim(lab("LAB_DEV1_NS"),
                                       {"ip=" + LISTED_IP + ",model=XQ7-AX,fw=4.7.9,delay=0"});
    }

    // What the simulators printed so far, each line once.
    std::vector<std::string> simulator_lines() {
        // The lines are grouped by simulator, the twins first and the listed device last, so their
        // order says nothing about time between simulators.
        std::vector<std::string> lines;
        for (Twin& twin : twins) {
            const auto& read = twin.sim->drain(300ms);
            lines.insert(lines.end(), read.begin(), read.end());
        }
        const auto& read = listed->drain(300ms);
        lines.insert(lines.end(), read.begin(), read.end());
        return lines;
    }

    // In the order of LAB_TWIN_NSES; the tests use a twin's index here as its place.
    std::vector<Twin> twins;
    std::unique_ptr<ChildProcess> listed;
};

// Follows the whole path: plan, set with the plan's own output, then a new search. Each step is
// checked against the addresses the plan gave out, kept by UUID because the twins may be listed in
// any order.
TEST_F(CliBatch, ABoxOfTwinsTakesAPlanAndIsFoundAtTheNewAddresses) {
    start_twins();
    const testing::ProcessRun planned = run_cli(
        {"plan", "--first", "198.18.1.101", "--mask", "255.255.255.0", "--address", TWIN_IP});
    ASSERT_EQ(planned.status, 0) << planned.err;
    // One line per twin, none for the device elsewhere, the addresses in
    // the list's order; what it prints reads back as a plan.
    const PlanFile file = parse_plan_file(planned.out);
    EXPECT_TRUE(file.errors.empty());
    ASSERT_EQ(file.lines.size(), 6u) << planned.out;
    std::map<std::string, std::string> given;  // UUID -> its new address
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        EXPECT_EQ(
            file.lines[i].settings,
            (MIPASSettings{"", false, "198.18.1.10" + std::to_string(i + 1), "255.255.255.0", ""}));
        given[file.lines[i].uuid] = file.lines[i].settings.ip;
    }
    // With exactly six lines, finding each of the six UUIDs also shows that no twin was listed
    // twice.
    for (const Twin& twin : twins) EXPECT_EQ(given.count(twin.uuid), 1u) << twin.uuid;

    // Nothing at an address where no unit is.
    const testing::ProcessRun none = run_cli(
        {"plan", "--first", "198.18.1.101", "--mask", "255.255.255.0", "--address", "198.18.1.99"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err,
              "sondrik2-cli: no unit whose settings can be changed was found at 198.18.1.99\n");

    // The output is written back unchanged, so this also checks that set accepts what plan prints.
    const std::string path = write_plan("box.csv", planned.out);
    const testing::ProcessRun run =
        run_cli({"set", "--batch", path, "--password-stdin"}, PASSWORD + "\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Sets, because the units may be reported in any order.
    std::set<std::string> expected, told;
    for (const auto& [uuid, ip] : given)
        expected.insert(uuid + " " + TWIN_IP + " -> " + ip + ": confirmed");
    for (const std::string& line : split(run.out, '\n')) told.insert(line);
    EXPECT_EQ(told, expected) << run.out;
    // A set would hide a line printed twice, so the lines are counted as well.
    EXPECT_EQ(split(run.out, '\n').size(), 6u);

    // Each took its own address, and is found there alone.
    for (Twin& twin : twins) {
        // The simulator's own word that it moved, independent of the "confirmed" the program
        // printed.
        EXPECT_TRUE(twin.sim->wait_for("moved " + TWIN_IP + " " + given[twin.uuid], scaled(5s)))
            << twin.uuid;
        for (const std::string& line : twin.sim->lines())
            EXPECT_EQ(line.find(PASSWORD), std::string::npos) << line;
    }
    const testing::ProcessRun search = run_cli({"search", "--json", "--no-legacy"});
    ASSERT_EQ(search.status, 0) << search.err;
    std::map<std::string, std::string> found;
    const Json document = Json::parse(search.out);
    for (const Json& device : document["devices"]) {
        // Holds for each device found, not only the twins: nothing may be left at the factory
        // address.
        EXPECT_NE(device["address"], TWIN_IP) << device.dump();
        // A device without a UUID has no string here, and converting it to one would throw.
        if (device["uuid"].is_string()) found[device["uuid"]] = device["address"];
    }
    // A twin that was not found gives an empty string here, so the comparison fails and names its
    // UUID.
    for (const auto& [uuid, ip] : given) EXPECT_EQ(found[uuid], ip) << uuid;
}

TEST_F(CliBatch, APlanWithProblemsSaysEachWithItsLineAndSendsNothing) {
    start_twins();
    const auto uuid = [this](std::size_t i) { return twins[i].uuid; };
    const std::string path = write_plan(
        "problems.csv", "# a box with problems\n" +                                      // 1
                            uuid(0) + ",198.18.1.121,255.255.255.0,\n" +                 // 2
                            uuid(1) + ",198.18.1.121,255.255.255.0,\n" +                 // 3
                            uuid(2) + "," + LISTED_IP + ",255.255.255.0,\n" +            // 4
                            uuid(3) + "," + lab("LAB_BOTH_IP1") + ",255.255.255.0,\n" +  // 5
                            uuid(4) + ",198.18.1.125,255.255.255.0,198.18.1.125\n" +     // 6
                            "5d3f0000-0000-4000-8000-0000000640ff,198.18.1.126,"
                            "255.255.255.0,\n" +  // 7
                            uuid(5) +
                            ",198.18.1.127,255.255.255.0,\n" +  // 8
                            // This computer's own address, and no such unit.
                            "5d3f0000-0000-4000-8000-0000000640fe," + lab("LAB_HOST_IP1") +
                            ",255.255.255.0,\n");  // 9
    const testing::ProcessRun run =
        run_cli({"set", "--batch", path, "--password-stdin"}, PASSWORD + "\n");
    // Status 2 stands for a plan that was turned down before sending; units that do not confirm
    // give 1, as the last test shows.
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string at = "sondrik2-cli: " + path + ":";
    const std::vector<std::string> expected = {
        at + "2: " + uuid(0) + ": 198.18.1.121 is given on line 3 too",
        at + "3: " + uuid(1) + ": 198.18.1.121 is given on line 2 too",
        at + "4: " + uuid(2) + ": " + LISTED_IP + " is the address of a listed device (XQ7-AX 10)",
        at + "5: " + uuid(3) + ": a host answers at " + lab("LAB_BOTH_IP1") + " already",
        at + "6: " + uuid(4) + ": Gateway Address can't be the IP Address itself.",
        at + "7: 5d3f0000-0000-4000-8000-0000000640ff: not found by the search",
        at + "9: 5d3f0000-0000-4000-8000-0000000640fe: not found by the search",
        at + "9: 5d3f0000-0000-4000-8000-0000000640fe: a host answers at " + lab("LAB_HOST_IP1") +
            " already",
        "sondrik2-cli: 7 of 8 lines of the plan have problems; nothing was sent",
    };
    EXPECT_EQ(split(run.err, '\n'), expected) << run.err;

    // A plan file that does not read: its errors, and not even a search.
    const std::string unread = write_plan(
        "unread.csv", uuid(0) + ",198.18.1.131,255.255.255.0,\n" + uuid(0) + ",dhcp\n" + uuid(1) +
                          ",198.18.1.300,255.255.255.0,\nbad uuid,dhcp\n" + uuid(2) + ",dhcp,x\n");
    // Taken before the second run, so that anything the simulators print because of it shows as a
    // higher count.
    const std::vector<std::string> before = simulator_lines();
    const testing::ProcessRun bad =
        run_cli({"set", "--batch", unread, "--password-stdin"}, PASSWORD + "\n");
    EXPECT_EQ(bad.status, 2);
    const std::vector<std::string> errors = split(bad.err, '\n');
    // Five lines, of which only the first reads. The others repeat its UUID, give 300 in an
    // address, have a malformed UUID, and carry a field after dhcp.
    ASSERT_EQ(errors.size(), 4u) << bad.err;
    for (std::size_t i = 0; i < errors.size(); ++i)
        EXPECT_TRUE(
            errors[i].starts_with("sondrik2-cli: " + unread + ":" + std::to_string(i + 2) + ": "))
            << errors[i];
    // A search would have made the simulators print more lines; an equal count shows that none was
    // sent.
    EXPECT_EQ(simulator_lines().size(), before.size());

    // The first plan's search reached the simulators; no settings request
    // did.
    for (const std::string& line : simulator_lines()) {
        // A simulator that gets a settings request prints a line with "mipas", as the refusal in
        // the next test does.
        EXPECT_EQ(line.find("mipas"), std::string::npos) << line;
        EXPECT_EQ(line.find("<redacted>"), std::string::npos) << line;
    }
}

// One refusal must not hold up the others: five units are confirmed, and the exit status and the
// summary still tell of the sixth.
TEST_F(CliBatch, AUnitWithAnotherPasswordIsTheOneNotConfirmed) {
    // Place 3, counted from 0, is the fourth twin.
    start_twins({{3, "another"}});
    std::string text;
    std::map<std::string, std::string> given;
    for (std::size_t i = 0; i < twins.size(); ++i) {
        given[twins[i].uuid] = "198.18.1.11" + std::to_string(i + 1);
        // The spaces around some fields are part of the test: the results below are compared
        // without them, so the plan's reader has to trim them.
        text += twins[i].uuid + ", " + given[twins[i].uuid] + " , 255.255.255.0 ,198.18.1.1\n";
    }
    const testing::ProcessRun run = run_cli(
        {"set", "--batch", write_plan("one-refused.csv", text), "--password-stdin", "--json"},
        PASSWORD + "\n");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "sondrik2-cli: 1 of 6 units did not confirm the new settings\n");
    EXPECT_EQ(run.out.find(PASSWORD), std::string::npos);
    std::map<std::string, std::string> results;
    // With --json each line is an object of its own, so the output is parsed line by line and not
    // as one document.
    for (const std::string& line : split(run.out, '\n')) {
        const Json entry = Json::parse(line);
        // The exact number of keys, so that one added to or dropped from the output is noticed
        // here.
        ASSERT_EQ(entry.size(), 8u) << line;
        const std::string uuid = entry["uuid"];
        EXPECT_EQ(entry["old_address"], TWIN_IP);
        EXPECT_EQ(entry["new_address"], given[uuid]);
        EXPECT_EQ(entry["netmask"], "255.255.255.0");
        EXPECT_EQ(entry["gateway"], "198.18.1.1");
        // The Z marks the time as UTC.
        EXPECT_TRUE(entry["time"].get<std::string>().ends_with("Z")) << line;
        results[uuid] = entry["result"];
    }
    // The map keeps one result for each UUID, so six entries mean that each unit was reported, the
    // refused one included.
    ASSERT_EQ(results.size(), 6u) << run.out;
    for (std::size_t i = 0; i < twins.size(); ++i)
        EXPECT_EQ(results[twins[i].uuid], i == 3 ? "not confirmed" : "confirmed") << i;
    const std::vector<std::string> lines = simulator_lines();
    // Shows that the request reached a unit and was turned down there, and was not merely lost.
    // The twins share this address, so the line does not say which of them it was.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "mipas " + TWIN_IP + " refused"), lines.end());
    for (const std::string& line : lines) EXPECT_EQ(line.find(PASSWORD), std::string::npos);
}

}  // namespace
}  // namespace sondrik
