// sondrik2-cli as a script runs it, in the lab: search output in its three
// forms against emulated devices in two networks, the settings change as
// the device receives it, a search and a diagnosis while another process
// holds UDP port 1900, watch following devices that leave, come back and
// appear after its search, and hostile devices whose text must reach the
// terminal and the spreadsheet as text in every form.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/messages.h"
#include "mipas/exchange.h"
#include "mipas/texts.h"
#include "support/child_process.h"
#include "support/terminal_bytes.h"

namespace sondrik {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::ChildProcess;
using testing::hidden_in;
using testing::lab;
using testing::scaled;

using CliRun = testing::ProcessRun;

// The program's command line with these arguments.
std::vector<std::string> cli_command(const std::vector<std::string>& args) {
    // The program's path comes from a macro fixed at build time and becomes argv[0]. No shell
    // stands between, so arguments holding spaces, line breaks or quotes reach the program as they
    // are, which the bad-usage cases below rely on.
    std::vector<std::string> argv{SONDRIK_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Runs the program to its end with `input` as its whole standard input, and keeps standard output,
// standard error and the exit status apart. An empty `input` means that a read of the password
// meets the end of input at once.
CliRun run_cli(const std::vector<std::string>& args, const std::string& input = "") {
    return testing::run_process(cli_command(args), input, scaled(60s));
}

// The simulator's default UUID for an address: 5d3f0000-0000-4000-8000- and
// the address in 12 hex digits.
std::string uuid_of(const std::string& tail) {
    return "5d3f0000-0000-4000-8000-0000" + tail;
}

// The tests look for this text in the program's output and in the simulator's lines to prove that
// it does not leak. The wrong password is built as "wrong-" plus this one, so a single search
// finds either, and at 13 characters it still passes the limit of 20.
const std::string PASSWORD = "se;cret";

// Two simulators serve all tests of the suite, so what one test makes a simulator print is still
// unread when the next begins. A test that sends settings requests therefore drains those lines
// before it ends, or the test that demands none would count them.
class CliLab : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dev1 = testing::start_devsim(
                   lab("LAB_DEV1_NS"),
                   {"ip=198.18.1.10,model=XQ7-AX,fw=4.7.9,legacy=1,password=" + PASSWORD,
                    "ip=198.18.1.11,model=xq7-ax,fw=4.7.8",
                    "ip=198.18.1.12,friendly=Quote \"q\" name,presentation=noslash"})
                   .release();
        dev2 = testing::start_devsim(lab("LAB_DEV2_NS"),
                                     {"ip=198.18.2.10,model=LX4-SER,fw=1.0.13,description=0",
                                      "ip=198.18.2.11,legacy=only"})
                   .release();
    }
    static void TearDownTestSuite() {
        delete dev1;
        delete dev2;
    }
    // Lines the simulator printed since the last call.
    static std::vector<std::string> device_lines(ChildProcess& sim) {
        // The count is taken before draining, and the lines after it are returned: with 12 lines
        // held and 3 more read, the result is those 3. It is an index and not an iterator because
        // draining may make the vector reallocate. Output not read since the simulator started is
        // included, so callers filter for the lines they mean.
        const std::size_t before = sim.lines().size();
        sim.drain(300ms);
        return {sim.lines().begin() + static_cast<long>(before), sim.lines().end()};
    }
    // Static because googletest makes a new fixture object for each test, while the simulators
    // have to last for the whole suite.
    static ChildProcess* dev1;
    static ChildProcess* dev2;
};
ChildProcess* CliLab::dev1 = nullptr;
ChildProcess* CliLab::dev2 = nullptr;

// Arrays compare in order, so this also fixes the order of the rows: the SSDP section by name,
// then the legacy section. Keys within an object may come in any order. The units show the three
// values of settings: firmware 4.7.9 gives enabled, 4.7.8 gives disabled, and a device that is not
// the maker's gives none. The description key is absent here because without_descriptions() checks
// it and takes it out first.
const Json EXPECTED_DEVICES = Json::parse(R"([
  {"section": "ssdp", "name": "LX4-SER", "address": "198.18.2.10", "link": "",
   "model": "LX4-SER", "firmware": "1.0.13", "uuid": "5d3f0000-0000-4000-8000-0000c612020a",
   "maker_model": true, "settings": "enabled", "tag": "not_local", "adapter_address": "198.18.2.1", "adapter": "eth1",
   "shares_address_with": [], "gone_since": null, "location_elsewhere": null,
   "also_announced_from": []},
  {"section": "ssdp", "name": "Quote \"q\" name", "address": "198.18.1.12",
   "link": "http://198.18.1.12/index.html", "model": "SimDevice", "firmware": "1.0.0",
   "uuid": "5d3f0000-0000-4000-8000-0000c612010c", "maker_model": false, "settings": "none",
   "tag": "local", "adapter_address": "198.18.1.1", "adapter": "eth0",
   "shares_address_with": [], "gone_since": null, "location_elsewhere": null,
   "also_announced_from": []},
  {"section": "ssdp", "name": "XQ7-AX 10", "address": "198.18.1.10",
   "link": "http://198.18.1.10/index.html", "model": "XQ7-AX", "firmware": "4.7.9",
   "uuid": "5d3f0000-0000-4000-8000-0000c612010a", "maker_model": true, "settings": "enabled",
   "tag": "local", "adapter_address": "198.18.1.1", "adapter": "eth0",
   "shares_address_with": [], "gone_since": null, "location_elsewhere": null,
   "also_announced_from": []},
  {"section": "ssdp", "name": "xq7-ax 11", "address": "198.18.1.11",
   "link": "http://198.18.1.11/index.html", "model": "xq7-ax", "firmware": "4.7.8",
   "uuid": "5d3f0000-0000-4000-8000-0000c612010b", "maker_model": true, "settings": "disabled",
   "tag": "local", "adapter_address": "198.18.1.1", "adapter": "eth0",
   "shares_address_with": [], "gone_since": null, "location_elsewhere": null,
   "also_announced_from": []},
  {"section": "legacy", "name": "198.18.1.10", "address": "198.18.1.10",
   "link": "http://198.18.1.10", "model": null, "firmware": null, "uuid": null,
   "maker_model": false, "settings": "none", "tag": "old_local", "adapter_address": "198.18.1.1", "adapter": "eth0",
   "shares_address_with": [], "gone_since": null, "location_elsewhere": null,
   "also_announced_from": []},
  {"section": "legacy", "name": "198.18.2.11", "address": "198.18.2.11",
   "link": "http://198.18.2.11", "model": null, "firmware": null, "uuid": null,
   "maker_model": false, "settings": "none", "tag": "old_local", "adapter_address": "198.18.2.1", "adapter": "eth1",
   "shares_address_with": [], "gone_since": null, "location_elsewhere": null,
   "also_announced_from": []}
])");

// The devices without their description objects, which a search lists for
// the SSDP devices whose description was fetched (tag local), null for the rest.
Json without_descriptions(Json devices) {
    // `devices` is a copy, so erasing from it leaves the caller's document whole for its failure
    // message.
    for (Json& device : devices) {
        // This has to come before the next check: operator[] on a non-const object inserts a null
        // for a key it lacks, after which a missing description could not be told from a null one.
        EXPECT_TRUE(device.contains("description")) << device.dump();
        // Checked in both directions: a local row without an object fails, and so does a not_local
        // or old_local row that has one.
        EXPECT_EQ(device["description"].is_object(), device["tag"] == "local") << device.dump();
        device.erase("description");
    }
    return devices;
}

// The counts are answers, not devices. The three SSDP devices behind eth0 give 9 and the single
// one behind eth1 gives 3, which is three for each device. The same 9 and 3 are expected in the
// progress lines and in the doctor's report, so a device added to the fixture changes those tests
// too.
const Json EXPECTED_ADAPTERS = Json::parse(R"([
  {"name": "lo", "addresses": [{"address": "127.0.0.1", "searched": false, "skipped": "loopback address"}]},
  {"name": "eth0", "addresses": [{"address": "198.18.1.1", "searched": true, "answers": 9, "legacy_answers": 1}]},
  {"name": "eth1", "addresses": [{"address": "198.18.2.1", "searched": true, "answers": 3, "legacy_answers": 1}]}
])");

TEST_F(CliLab, SearchJsonListsEveryDeviceOfBothNetworksInBothSections) {
    // Both streams of this run are pipes, which is what makes an empty standard error the right
    // expectation. SearchShowsItsProgressOnATerminal covers the other case.
    const CliRun run = run_cli({"search", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Progress goes to standard error only when that is a terminal.
    EXPECT_EQ(run.err, "");
    const Json document = Json::parse(run.out);
    EXPECT_EQ(without_descriptions(document["devices"]), EXPECTED_DEVICES)
        << document["devices"].dump(1);
    EXPECT_EQ(document["adapters"], EXPECTED_ADAPTERS) << document["adapters"].dump(1);
    // The description in the document's order, the firmware version added
    // last; elements without text (specVersion) or with only the document's
    // indentation (device) left out.
    const auto description = nlohmann::ordered_json::parse(run.out)["devices"][2]["description"];
    // The text is parsed a second time as ordered_json because plain Json sorts its keys. With
    // sorted keys, begin() and the last element would tell nothing of the order in which the
    // program wrote them. Index 2 is the row of XQ7-AX 10.
    ASSERT_TRUE(description.is_object()) << run.out;
    EXPECT_EQ(description.begin().key(), "major");
    EXPECT_FALSE(description.contains("specVersion"));
    EXPECT_FALSE(description.contains("device"));
    EXPECT_EQ(description["deviceType"], "urn:schemas-upnp-org:device:Basic:1");
    EXPECT_EQ(description["friendlyName"], "XQ7-AX 10");
    EXPECT_EQ(description["presentationURL"], "/index.html");
    EXPECT_EQ(std::prev(description.end()).key(), "version");
    EXPECT_EQ(description["version"], "4.7.9");
}

TEST_F(CliLab, SearchCsvHasTheHeaderAndOneQuotedRowPerDevice) {
    const CliRun run = run_cli({"search", "--csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(
        run.out,
        "section,name,address,link,model,firmware,uuid,maker_model,settings,tag,"
        "adapter_address,shares_address_with,gone_since,adapter,location_elsewhere,"
        "also_announced_from\r\n"
        "ssdp,LX4-SER,198.18.2.10,,LX4-SER,1.0.13," +
            uuid_of("c612020a") +
            ",true,enabled,not_local,198.18.2.1,,,eth1,,\r\n"
            "ssdp,\"Quote \"\"q\"\" name\",198.18.1.12,http://198.18.1.12/index.html,SimDevice,"
            "1.0.0," +
            uuid_of("c612010c") +
            ",false,none,local,198.18.1.1,,,eth0,,\r\n"
            "ssdp,XQ7-AX 10,198.18.1.10,http://198.18.1.10/index.html,XQ7-AX,4.7.9," +
            uuid_of("c612010a") +
            ",true,enabled,local,198.18.1.1,,,eth0,,\r\n"
            "ssdp,xq7-ax 11,198.18.1.11,http://198.18.1.11/index.html,xq7-ax,4.7.8," +
            uuid_of("c612010b") +
            ",true,disabled,local,198.18.1.1,,,eth0,,\r\n"
            "legacy,198.18.1.10,198.18.1.10,http://198.18.1.10,,,,false,none,old_local,"
            "198.18.1.1,,,eth0,,\r\n"
            "legacy,198.18.2.11,198.18.2.11,http://198.18.2.11,,,,false,none,old_local,"
            "198.18.2.1,,,eth1,,\r\n");
}

TEST_F(CliLab, SearchFromOneAdapterWithoutLegacy) {
    for (const std::string adapter : {"eth1", "198.18.2.1"}) {
        const CliRun run = run_cli({"search", "--json", "--no-legacy", "--adapter", adapter});
        ASSERT_EQ(run.status, 0) << run.err;
        const Json document = Json::parse(run.out);
        ASSERT_EQ(document["devices"].size(), 1u) << run.out;
        EXPECT_EQ(without_descriptions(document["devices"])[0], EXPECTED_DEVICES[0]);
        EXPECT_EQ(document["adapters"][1]["addresses"][0],
                  Json::parse(
                      R"({"address": "198.18.1.1", "searched": false, "skipped": "not chosen"})"));
    }
    // An adapter that does not exist counts as wrong usage, status 2, and not as a search that
    // found nothing.
    const CliRun unknown = run_cli({"search", "--adapter", "198.18.9.9"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("no adapter or address '198.18.9.9'"), std::string::npos)
        << unknown.err;
}

// Follows each change from the command line to the device and back. The program's status and
// message are checked first, then what the simulator received and how it judged it. The two runs
// after the table cover targets whose answer cannot confirm the change.
TEST_F(CliLab, SetIsConfirmedOrRefusedAsTheDeviceDecides) {
    const std::string target = uuid_of("c612010a");
    struct Case {
        std::vector<std::string> options;
        std::string password;
        int status;
        // Compared with a whole line, so the values as the device read them out of the request
        // must match, not just the verdict.
        std::string at_device;  // the simulator's verdict line
        MIPASSettings sent;
    };
    const std::vector<Case> cases{
        {{"--ip", "10.0.0.7", "--mask", "255.255.255.0"},
         PASSWORD,
         0,
         "mipas 198.18.1.10 accepted dhcp=0 ip=10.0.0.7 netmask=255.255.255.0 gateway=0.0.0.0",
         {PASSWORD, false, "10.0.0.7", "255.255.255.0", "0.0.0.0"}},
        {{"--dhcp"},
         PASSWORD,
         0,
         "mipas 198.18.1.10 accepted dhcp=1 ip=192.168.2.1 netmask=255.255.0.0 gateway=192.168.1.1",
         {PASSWORD, true, "192.168.2.1", "255.255.0.0", "192.168.1.1"}},
        {{"--ip=10.0.0.8", "--mask=255.0.0.0", "--gateway=10.0.0.1"},
         "wrong-" + PASSWORD,
         1,
         "mipas 198.18.1.10 refused",
         {"wrong-" + PASSWORD, false, "10.0.0.8", "255.0.0.0", "10.0.0.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at_device);
        std::vector<std::string> args{"set", target, "--password-stdin"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The line break ends the password and is not part of it: the simulator accepts PASSWORD
        // without one.
        const CliRun run = run_cli(args, c.password + "\n");
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 0) {
            // Found first at 198.18.1.10, it answered from there.
            EXPECT_EQ(run.out, texts::exchange_succeeded({.confirmed = true}) + "\n");
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, texts::exchange_result(false) + "\n");
        }
        // Draining within the loop gives each case its own lines, so the counts below do not add
        // up over the cases. The first case may also receive lines left by earlier tests'
        // searches, which the match on target and length sets aside.
        std::vector<std::string> lines = device_lines(*dev1);
        // The request as the device received it: aimed at the UUID, as long as
        // the request built from these settings, and judged by its password.
        const std::string request =
            "st=uuid:" + target + " len=" + std::to_string(mipas_request(target, c.sent)->size()) +
            " hex=<redacted>";
        int requests = 0, verdicts = 0;
        for (const std::string& line : lines) {
            // The colon after the address matters: without it the prefix would also match senders
            // such as 198.18.1.10.
            if (line.rfind("search 198.18.1.1:", 0) == 0 && line.find(request) != std::string::npos)
                ++requests;
            if (line == c.at_device) ++verdicts;
            // Checked on every line read, matching or not, since the simulator knows the right
            // password and receives the wrong one, which contains it.
            EXPECT_EQ(line.find(PASSWORD), std::string::npos) << line;
        }
        // A confirmed request goes once; an unconfirmed one three times, and
        // the device judges each copy.
        const int copies = c.status == 0 ? 1 : 3;
        EXPECT_EQ(requests, copies);
        EXPECT_EQ(verdicts, copies);
        EXPECT_EQ(run.out.find(PASSWORD), std::string::npos);
        EXPECT_EQ(run.err.find(PASSWORD), std::string::npos);
    }

    // A UUID that no device answers for: said, sent all the same, not confirmed.
    const CliRun unknown = run_cli({"set", uuid_of("c61201ff"), "--password-stdin", "--ip",
                                    "10.0.0.7", "--mask", "255.255.255.0"},
                                   PASSWORD + "\n");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("was not found by a search; only an answer or announcement from "
                               "the new address can confirm the change\n"),
              std::string::npos)
        << unknown.err;
    // Checked at the end of the text because the note about the missing device precedes it on the
    // same stream.
    EXPECT_TRUE(unknown.err.ends_with(texts::exchange_result(false) + "\n")) << unknown.err;

    // Another host answers for the target's UUID too: nothing tells which
    // is the device, so the device's own answer from 198.18.1.10 no longer
    // confirms.
    auto claimer = testing::start_devsim(lab("LAB_BOTH_NS"),
                                         {"ip=198.18.1.250,model=XQ7-AX,fw=4.7.9,uuid=" + target});
    // The options are those of the first case, which succeeded, so the second host answering for
    // the same UUID is what turns the result to unconfirmed. `claimer` is held until the test ends
    // and thus answers throughout this run.
    const CliRun claimed =
        run_cli({"set", target, "--password-stdin", "--ip", "10.0.0.7", "--mask", "255.255.255.0"},
                PASSWORD + "\n");
    EXPECT_EQ(claimed.status, 1);
    // The text stops after "198.18.1." because either of the two addresses, .10 or .250, may be
    // named first.
    EXPECT_NE(claimed.err.find("answered from several addresses (198.18.1."), std::string::npos)
        << claimed.err;
    // The drain that follows throws away the requests of the last two runs. The next test fails on
    // a line with "st=uuid:" and would otherwise blame its own commands for them.
    EXPECT_TRUE(claimed.err.ends_with(texts::exchange_result(false) + "\n")) << claimed.err;
    (void)device_lines(*dev1);
}

TEST_F(CliLab, SetRefusesBadUsageAndInvalidValuesBeforeSendingAnything) {
    const std::string target = uuid_of("c612010a");
    struct Case {
        std::vector<std::string> args;
        // Tells an empty password from no input: nullopt gives the program an input that ends at
        // once, while an empty string still sends a line break.
        std::optional<std::string> password;  // none: no input at all
        std::string message;
    };
    const std::vector<Case> cases{
        {{"set", target, "--password-stdin", "--ip", "10.0.0.256", "--mask", "255.255.255.0"},
         PASSWORD,
         "IP Address format is incorrect."},
        {{"set", target, "--password-stdin", "--ip", "10.0.0.7", "--mask", "255.255.255.254",
          "--gateway", "1.2.3"},
         PASSWORD,
         "Network Mask format is incorrect.\nRequired format: #.#.#.#, where # stands for number "
         "from 0 to 255.\nExample: 255.255.0.0.\n\nGateway Address format is incorrect."},
        {{"set", target, "--password-stdin", "--ip", "10.0.0.7"},
         PASSWORD,
         "Please insert new IP address and Network Mask or choose DHCP server"},
        {{"set", target, "--password-stdin", "--ip", "198.18.1.255", "--mask", "255.255.255.0"},
         PASSWORD,
         "IP Address can't be the broadcast address of its subnet."},
        {{"set", target, "--password-stdin", "--ip", "198.18.1.50", "--mask", "255.255.255.0",
          "--gateway", "10.0.0.1"},
         PASSWORD,
         "Gateway Address is outside the subnet"},
        {{"set", target, "--password-stdin", "--dhcp"},
         "123456789012345678901",
         "Password is too long:\nPassword of this device can be 20 or less symbols long."},
        {{"set", target, "--password-stdin", "--dhcp"},
         "se\x1b"
         "cret",
         "control characters"},
        {{"set", target, "--dhcp"}, PASSWORD, "--password-stdin"},
        {{"set", target, "--password-stdin", "--dhcp"}, std::nullopt, "no password"},
        {{"set", target, "--password-stdin", "--dhcp", "--ip", "10.0.0.7"},
         PASSWORD,
         "--dhcp excludes"},
        {{"set", "--password-stdin", "--dhcp"}, PASSWORD, "needs the device's UUID"},
        {{"set", "a b", "--password-stdin", "--dhcp"}, PASSWORD, "UUID"},
        {{"set", "U-1\nST:x", "--password-stdin", "--dhcp"}, PASSWORD, "UUID can hold only"},
        {{"set", target, "--password", PASSWORD, "--dhcp"}, "", "unknown option '--password'"},
        {{"frobnicate"}, "", "unknown command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const CliRun run = run_cli(c.args, c.password ? *c.password + "\n" : "");
        // Status 2 sets refused input apart from status 1, a request that was sent but not
        // confirmed. Standard output stays empty, so a script reading it takes nothing for a
        // result.
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // A plain search does not name a UUID as its target, so a line with "st=uuid:" would mean that
    // one of the refused commands had sent its request.
    for (const std::string& line : device_lines(*dev1))
        EXPECT_EQ(line.find("st=uuid:"), std::string::npos) << line;
}

// The program on a terminal of its own (standard input, output and error),
// as a person in a remote shell runs it.
class Terminal {
  public:
    // forkpty returns twice. In the child the terminal is already standard input, output and
    // error, and exec_or_exit() replaces the test program, so the child does not go on to run
    // tests. The parent gets the other end in _fd. Output processing is left on, so a line break
    // written by the program is read here as CR LF.
    explicit Terminal(const std::vector<std::string>& args) {
        _pid = forkpty(&_fd, nullptr, nullptr, nullptr);
        if (_pid == 0) testing::exec_or_exit(cli_command(args));
    }
    // Ends a program that a failed assertion left running. Once wait() has stored a status the
    // process has been reaped and its number may belong to another process, so it is not signalled
    // again. The check for a positive number matters as well, since kill() with -1 addresses every
    // process it may signal.
    ~Terminal() {
        if (_pid > 0 && !_status) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        if (_fd >= 0) close(_fd);
    }
    // Reads what the terminal shows until `wanted` appears or the program ends.
    bool read_until(const std::string& wanted) {
        // The search runs over all that was read so far, so text split between two reads is found,
        // and text that came before the call satisfies it at once. Polling in steps of 100 ms lets
        // the deadline be noticed while the program is silent. When the program ends, the read
        // fails or returns nothing, and the last look at `screen` decides.
        const auto deadline = std::chrono::steady_clock::now() + scaled(20s);
        while (screen.find(wanted) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{_fd, POLLIN, 0};
            if (poll(&pfd, 1, 100) <= 0) continue;
            char chunk[512];
            const ssize_t n = read(_fd, chunk, sizeof chunk);
            if (n <= 0) break;
            screen.append(chunk, static_cast<std::size_t>(n));
        }
        return screen.find(wanted) != std::string::npos;
    }
    // Asked from this end of the terminal, so it works while the program runs and after it has
    // ended. When the settings cannot be read the answer is true, which makes the check for a
    // hidden password fail instead of passing unproven.
    bool echoes() const {
        termios settings{};
        return tcgetattr(_fd, &settings) != 0 || (settings.c_lflag & ECHO) != 0;
    }
    // Reaches the program as keystrokes would, through the terminal, which echoes the text into
    // `screen` unless echo is off. The negation before the cast quiets the compiler's warning
    // about an unused result.
    void type(const std::string& text) { (void)!write(_fd, text.data(), text.size()); }
    // The exit status; -1 when the program had to be killed.
    int wait() {
        // Polls because waitpid() has no time limit of its own. A program killed at the deadline
        // did not exit, so WIFEXITED is false and the result is -1. The terminal is not read
        // meanwhile, so callers first use read_until() to take in the output they expect.
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + scaled(20s);
        while (waitpid(_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(_pid, SIGKILL);
                waitpid(_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        _status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return *_status;
    }

    // Everything read so far, never cleared, so tests can look for earlier text after a later
    // read_until().
    std::string screen;

  private:
    int _fd = -1;
    pid_t _pid = -1;
    // Empty until wait() has reaped the program; the destructor takes that as the sign that it
    // must still be ended.
    std::optional<int> _status;
};

TEST_F(CliLab, SetAsksForThePasswordWithoutEchoOnATerminal) {
    Terminal terminal({"set", uuid_of("c612010a"), "--password-stdin", "--dhcp"});
    // The prompt has to be seen before anything else. Echo is off by the time it shows, whereas a
    // password typed earlier could be echoed by the terminal and would then fail the check on
    // `screen`.
    ASSERT_TRUE(terminal.read_until("Password: ")) << terminal.screen;
    EXPECT_FALSE(terminal.echoes());
    terminal.type(PASSWORD + "\n");
    EXPECT_TRUE(terminal.read_until("Please update list")) << terminal.screen;
    EXPECT_EQ(terminal.wait(), 0) << terminal.screen;
    EXPECT_TRUE(terminal.echoes());  // put back as it was
    EXPECT_NE(terminal.screen.find("Sending the new settings...\r\n"), std::string::npos)
        << terminal.screen;
    EXPECT_EQ(terminal.screen.find(PASSWORD), std::string::npos) << terminal.screen;
    // Throws away what this change made the simulator print, so that a later reader of its lines
    // does not find them.
    device_lines(*dev1);
}

TEST_F(CliLab, SearchShowsItsProgressOnATerminal) {
    Terminal terminal({"search"});
    EXPECT_TRUE(terminal.read_until("Legacy Protocol Devices")) << terminal.screen;
    EXPECT_EQ(terminal.wait(), 0);
    for (const std::string expected :
         {"Searching from every address at once...\r\n", "  198.18.1.1 (eth0): 9 answers\r\n",
          "  198.18.2.1 (eth1): 3 answers\r\n",
          // Another unit of its model is listed: its UUID's end tells them apart.
          "XQ7-AX 10 (\u2026c612010a)  "})
        EXPECT_NE(terminal.screen.find(expected), std::string::npos) << terminal.screen;
}

// A process that holds UDP port 1900 on all addresses until it is ended.
class PortHolder {
  public:
    // The port is held by a child process because the program is expected to name another process
    // as the holder. The child reports over a pipe whether it could bind, and the constructor
    // waits for that byte, so once it returns the port is either held or bound() is false.
    PortHolder() {
        int ready[2];
        // Without a pipe no child is started: _pid stays -1, bound() stays false, and the
        // destructor has nothing to end.
        if (pipe(ready) != 0) return;
        _pid = fork();
        if (_pid == 0) {
            // Sets the process name that the program finds and prints. described() repeats it, so
            // the two have to change together.
            prctl(PR_SET_NAME, "port-holder");
            // The zeroed address means all local addresses, and no option to share the port is
            // set, which is why a second bind fails with "Address already in use". The child then
            // sleeps for good, keeping the socket open until it is killed.
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in any{};
            any.sin_family = AF_INET;
            any.sin_port = htons(1900);
            const char ok =
                bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &ok, 1);
            while (true) pause();
        }
        // The parent gives up its own write end before reading. If the child died without a word,
        // the read then meets the end of the pipe and `ok` keeps its 'n', instead of waiting
        // forever on a writer that is the parent itself.
        close(ready[1]);
        char ok = 'n';
        (void)!read(ready[0], &ok, 1);
        close(ready[0]);
        _bound = ok == 'y';
    }
    ~PortHolder() {
        // The guard keeps kill() from being called with 0 or -1, which would signal the test's own
        // process group or every process it may signal.
        if (_pid <= 0) return;
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
    }
    bool bound() const { return _bound; }
    std::string described() const { return "port-holder (pid " + std::to_string(_pid) + ")"; }

  private:
    pid_t _pid = -1;
    bool _bound = false;
};

TEST_F(CliLab, SearchWhileAnotherProcessHoldsPort1900) {
    PortHolder holder;
    ASSERT_TRUE(holder.bound());
    const CliRun run = run_cli({"search", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The failed bind is a warning and not an error: the status is 0 and the devices are the same
    // as with the port free, since the answers to a search do not depend on that port. The message
    // is compared whole and so must be the only one.
    EXPECT_EQ(run.err, "sondrik2-cli: cannot bind UDP port 1900: Address already in use; held by " +
                           holder.described() +
                           "; searching without listening for NOTIFY messages\n");
    EXPECT_EQ(without_descriptions(Json::parse(run.out)["devices"]), EXPECTED_DEVICES);
}

TEST_F(CliLab, DoctorNamesTheProcessThatHoldsPort1900) {
    // The first run has to come before the holder exists. It shows that this lab gives no problem
    // by itself, so the single problem and status 1 of the second run are due to the held port.
    const CliRun clear = run_cli({"doctor"});
    EXPECT_EQ(clear.status, 0) << clear.out;
    EXPECT_NE(clear.out.find("UDP port 1900: free\n"), std::string::npos) << clear.out;
    // The table has room for a dozen devices: its limit is named, no problem.
    EXPECT_NE(clear.out.find(" entries at most (net.ipv4.neigh.default.gc_thresh3); gc_thresh1 "),
              std::string::npos)
        << clear.out;
    EXPECT_EQ(clear.out.find("Neighbour (ARP) table: could not be read"), std::string::npos)
        << clear.out;

    PortHolder holder;
    ASSERT_TRUE(holder.bound());
    const CliRun run = run_cli({"doctor"});
    EXPECT_EQ(run.status, 1);
    // Apart from the port, the report must come out as on a clear host: the multicast route is
    // named and both searches are still sent and answered.
    for (const std::string& expected : std::vector<std::string>{
             "  eth0: 198.18.1.1\n", "  eth1: 198.18.2.1\n",
             "UDP port 1900: PROBLEM: cannot bind UDP port 1900: Address already in use; held by " +
                 holder.described() + "; NOTIFY messages cannot be received\n",
             "Multicast route: 239.255.255.250 leaves from 198.18.1.1 (eth0)\n",
             "  198.18.1.1 (eth0): sent, 9 answers\n", "  198.18.2.1 (eth1): sent, 3 answers\n",
             "1 problem found.\n"})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\nin:\n" << run.out;
}

// A description as an XML pretty-printer writes it, without presentationURL:
// its name reads as its words in every form, and it has no link.
TEST(CliLayout, APrettyPrintedNameReadsAsItsWordsAndNoPageGivesNoLink) {
    // Starts its own simulator and has it for this test alone, so exactly one device is listed.
    // With escapes=1 the simulator turns each \x0a into a line break, which puts the name on a
    // line of its own between spaces.
    const std::unique_ptr<ChildProcess> sim = testing::start_devsim(
        lab("LAB_DEV1_NS"),
        {"ip=198.18.1.12,escapes=1,friendly=\\x0a      Name\\x0a    ,presentation=missing"});
    const CliRun json = run_cli({"search", "--json", "--no-legacy"});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json devices = Json::parse(json.out)["devices"];
    ASSERT_EQ(devices.size(), 1u) << json.out;
    EXPECT_EQ(devices[0]["name"], "Name");
    // The missing page takes away the link alone. The description was still fetched, so the tag
    // remains local.
    EXPECT_EQ(devices[0]["link"], "");
    EXPECT_EQ(devices[0]["tag"], "local");
    // The description keeps the document's text.
    EXPECT_EQ(devices[0]["description"]["friendlyName"], "\n      Name\n");

    const CliRun csv = run_cli({"search", "--csv", "--no-legacy"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // Cuts off the header, which ends at the first CR LF, and compares all the rest, so a second
    // row or a name still holding its line breaks would fail.
    EXPECT_EQ(csv.out.substr(csv.out.find("\r\n") + 2),
              "ssdp,Name,198.18.1.12,,SimDevice,1.0.0,5d3f0000-0000-4000-8000-0000c612010c,false,"
              "none,local,198.18.1.1,,,eth0,,\r\n");

    const CliRun table = run_cli({"search", "--no-legacy"});
    ASSERT_EQ(table.status, 0) << table.err;
    std::istringstream lines(table.out);
    std::string header, row, rest;
    std::getline(lines, header);
    std::getline(lines, row);
    // The two spaces belong to the table: the name must fill four characters and be followed
    // directly by the gap between columns. Line breaks kept in the name would have split the row,
    // and the third getline() would then have found a line.
    EXPECT_EQ(row.substr(0, 6), "Name  ") << table.out;
    EXPECT_EQ(row.find("http"), std::string::npos) << table.out;
    EXPECT_FALSE(std::getline(lines, rest)) << table.out;
    EXPECT_EQ(hidden_in(table.out, false), "") << table.out;
}

// watch, with simulators of its own: the suite above has ended its own
// by now, so each watch lists only the devices its test starts.
class CliWatch : public ::testing::Test {
  protected:
    // Returns while the program is still running, unlike run_cli(), so a test can make a device
    // act between two events.
    static std::unique_ptr<ChildProcess> start_watch(const std::vector<std::string>& args) {
        return std::make_unique<ChildProcess>(cli_command(args));
    }
    // The next line of the watch as JSON; null when none came in time.
    static Json next_event(ChildProcess& watch, std::chrono::milliseconds timeout) {
        // Three outcomes are kept apart: null when nothing came in time, a discarded value when
        // the line is not JSON, since parsing is told not to throw, and otherwise the event. A
        // check with is_object() rejects the first two, and a check with is_null() accepts silence
        // but not a garbled line.
        const std::optional<std::string> line = watch.read_line(timeout);
        if (!line) return nullptr;
        return Json::parse(*line, nullptr, false);
    }
    // Reads the watch's lines until its output ends; false when it has not
    // ended within `timeout`.
    static bool read_to_end(ChildProcess& watch, std::chrono::milliseconds timeout) {
        // read_line() returns nothing both at the end of the output and when its time is up, so
        // the clock tells them apart: if the deadline has not been reached, the output ended. Each
        // call gets just the time that remains, so many lines do not stretch the limit.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (watch.read_line(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()))) {
        }
        return std::chrono::steady_clock::now() < deadline;
    }
    static int exit_status(ChildProcess& watch) {
        // Call this after read_to_end() has succeeded, so that the status is the one the program
        // chose for itself. Death by a signal gives -1 and cannot be mistaken for an exit with 0.
        const int status = watch.stop();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

const std::string WATCHED_UUID = "5d3f0000-0000-4000-8000-00000000a001";
const std::string LATER_UUID = "5d3f0000-0000-4000-8000-00000000a002";

TEST_F(CliWatch, JsonLinesTellListedGoneBackAndADeviceThatCameLater) {
    const auto sim = testing::start_devsim(
        lab("LAB_DEV1_NS"), {"ip=198.18.1.10,model=XQ7-AX,fw=4.7.9,uuid=" + WATCHED_UUID});
    const auto duration = scaled(12s);
    // The option takes seconds, with a fraction allowed: 12,000 ms is passed as "12.000000".
    const auto watch =
        start_watch({"watch", "--json", "--duration", std::to_string(duration.count() / 1000.0)});
    // Within its duration, as each step waits at most a few seconds.
    struct Step {
        std::string command;  // to a simulator; none for the search's listing
        ChildProcess* to;
        std::string event, uuid, address;
        std::chrono::milliseconds within;
    };
    // Declared outside the loop so that the second device goes on running while the watch is read
    // to its end, where one more event would break the count of lines.
    std::unique_ptr<ChildProcess> later;
    // The steps depend on their order: a device must be listed before it can be gone, and gone
    // before it can be back. The first waits for a whole search, the others for a single NOTIFY
    // and so one second. The simulator of the last step does not exist yet, hence its null
    // pointer, which the loop replaces.
    const std::vector<Step> steps{
        {"", nullptr, "listed", WATCHED_UUID, "198.18.1.10", scaled(10s)},
        {"notify byebye 198.18.1.10", sim.get(), "gone", WATCHED_UUID, "198.18.1.10", scaled(1s)},
        {"notify alive 198.18.1.10", sim.get(), "back", WATCHED_UUID, "198.18.1.10", scaled(1s)},
        {"notify alive 198.18.2.10", nullptr, "listed", LATER_UUID, "198.18.2.10", scaled(1s)},
    };
    // 2027-01-02T04:05:06.789+01:00: a digit for each 9, the rest as it stands.
    auto local_time = [](const std::string& text) {
        const std::string shape = "9999-99-99T99:99:99.999+99:99";
        // Comparing lengths first keeps text[i] within the text. It also refuses a time ending in
        // "Z", which has 24 characters where the shape has 29. The form alone is checked, not
        // whether month or hour are in range.
        if (text.size() != shape.size()) return false;
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const char c = text[i];
            const bool ok = shape[i] == '9'   ? (c >= '0' && c <= '9')
                            : shape[i] == '+' ? (c == '+' || c == '-')
                                              : c == shape[i];
            if (!ok) return false;
        }
        return true;
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.event + " " + step.uuid);
        ChildProcess* to = step.to;
        if (step.uuid == LATER_UUID) {
            // A second device that starts after the search.
            later = testing::start_devsim(
                lab("LAB_DEV2_NS"), {"ip=198.18.2.10,model=XQ7-AX,fw=4.7.9,uuid=" + LATER_UUID});
            to = later.get();
        }
        // The first step has no simulator to write to: the search finds that device without being
        // prompted.
        if (to != nullptr) to->write_line(step.command);
        const Json event = next_event(*watch, step.within);
        ASSERT_TRUE(event.is_object()) << event.dump();
        EXPECT_EQ(event["event"], step.event) << event.dump();
        EXPECT_TRUE(local_time(event["time"].get<std::string>())) << event;
        const Json& device = event["device"];
        EXPECT_EQ(device["uuid"], step.uuid) << event.dump();
        EXPECT_EQ(device["address"], step.address);
        EXPECT_EQ(device["model"], "XQ7-AX");
        EXPECT_EQ(device["settings"], "enabled");
        EXPECT_EQ(device["shares_address_with"], Json::array());
        // The time is set in the gone event alone; the back event must have cleared it again.
        EXPECT_EQ(device["gone_since"].is_string(), step.event == "gone") << event.dump();
        // Holds for the gone event too: a device that has left keeps the description fetched while
        // it was there.
        EXPECT_TRUE(device["description"].is_object()) << event.dump();
    }
    // Nothing more happens: it ends at its duration, with 0.
    ASSERT_TRUE(read_to_end(*watch, duration + scaled(5s)));
    EXPECT_EQ(exit_status(*watch), 0);
    // One line for each step and no more: hearing the same device again, or a simulator starting
    // up, must not yield a second event.
    EXPECT_EQ(watch->lines().size(), steps.size());
    for (const std::string& line : watch->lines())
        EXPECT_FALSE(Json::parse(line, nullptr, false).is_discarded()) << line;
}

// A foreign device that restarts on a new port with a new name, then says
// by a new BOOTID.UPNP.ORG alone that it changed: watch tells each as
// `changed` with the new device, within a second of its first NOTIFY.
TEST_F(CliWatch, ADeviceThatRestartsIsToldChangedWithItsNewDescription) {
    const auto sim = testing::start_devsim(
        lab("LAB_DEV1_NS"), {"ip=198.18.1.10,friendly=Media,bootid=7,configid=1,http_port=8200"});
    const auto watch = start_watch({"watch", "--json", "--no-legacy", "--duration",
                                    std::to_string(scaled(20s).count() / 1000.0)});
    // Reading this event first makes sure that the watch knows the device on port 8200 before it
    // restarts; otherwise the new port could simply be listed.
    const Json listed = next_event(*watch, scaled(10s));
    ASSERT_TRUE(listed.is_object());
    EXPECT_EQ(listed["event"], "listed");
    EXPECT_EQ(listed["device"]["name"], "Media");
    EXPECT_EQ(listed["device"]["link"], "http://198.18.1.10:8200/index.html");

    sim->write_line("restart 198.18.1.10 8201 Restarted");
    const Json restarted = next_event(*watch, scaled(1s));
    ASSERT_TRUE(restarted.is_object()) << "no event within a second of the restart";
    EXPECT_EQ(restarted["event"], "changed") << restarted.dump();
    EXPECT_EQ(restarted["device"]["name"], "Restarted");
    EXPECT_EQ(restarted["device"]["link"], "http://198.18.1.10:8201/index.html");
    // The restart must leave no trace of an absence, so the device does not appear as gone while
    // it answers on its new port.
    EXPECT_EQ(restarted["device"]["gone_since"], nullptr);
    // Its new link answers.
    EXPECT_TRUE(restarted["device"]["description"].is_object());

    // The same port, a new boot (and a new name): changed again, once its
    // second has passed.
    sim->write_line("restart 198.18.1.10 8201 Rebooted");
    const Json rebooted = next_event(*watch, scaled(2s));
    ASSERT_TRUE(rebooted.is_object());
    EXPECT_EQ(rebooted["event"], "changed") << rebooted.dump();
    EXPECT_EQ(rebooted["device"]["name"], "Rebooted");
    // Heard again as it is: nothing more to tell.
    sim->write_line("notify alive 198.18.1.10");
    // Waits out the whole time and passes only when no line came. A line that is not JSON would be
    // a discarded value, not null, and would fail as well.
    EXPECT_TRUE(next_event(*watch, scaled(1500ms)).is_null());
}

TEST_F(CliWatch, EndsWithZeroAtSigtermOrSigint) {
    const auto sim = testing::start_devsim(
        lab("LAB_DEV1_NS"), {"ip=198.18.1.10,model=XQ7-AX,fw=4.7.9,uuid=" + WATCHED_UUID});
    // Neither case gives a duration, so the signal is what ends the watch. The two also cover both
    // forms of output.
    const struct {
        int signal;
        std::vector<std::string> args;
        std::string first_line;  // without the time before it
    } cases[] = {
        {SIGTERM, {"watch", "--json"}, R"({"event":"listed","time":)"},
        // For a person: time, event, name, address, UUID.
        {SIGINT, {"watch", "--no-legacy"}, "listed    XQ7-AX 10  198.18.1.10  " + WATCHED_UUID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        const auto watch = start_watch(c.args);
        // Waiting for the first event makes the signal arrive while the watch is at work and not
        // while it is still starting up.
        const std::optional<std::string> line = watch->read_line(scaled(10s));
        ASSERT_TRUE(line);
        EXPECT_NE(line->find(c.first_line), std::string::npos) << *line;
        kill(watch->pid(), c.signal);
        EXPECT_TRUE(read_to_end(*watch, scaled(3s)));
        // A program that left the signal to its default action would die by it, and exit_status()
        // would return -1. Zero shows that it caught the signal and ended by itself.
        EXPECT_EQ(exit_status(*watch), 0);
    }
}

TEST_F(CliWatch, RefusesADurationThatIsNotAPositiveNumber) {
    // Zero is given in two spellings, and "5s" begins with a valid number, so reading the leading
    // digits alone is not enough to pass. The empty string is an argument that is present but
    // holds nothing.
    for (const std::string duration : {"0", "-1", "abc", "", "0.0", "5s"}) {
        const CliRun run = run_cli({"watch", "--duration", duration});
        EXPECT_EQ(run.status, 2) << duration;
        EXPECT_NE(run.err.find("--duration needs a positive number of seconds"), std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// Hostile devices, with simulators of their own: names, SERVER tokens and
// USNs that hold terminal control sequences (ESC, BEL, NUL, a lone CR, C1
// CSI), a bidi override, zero-width and DEL characters, and cells that a
// spreadsheet would run as formulas.
class CliHostile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The backslashes are doubled so that the simulator receives the escapes as text and
        // decodes them itself, as escapes=1 asks. A comma separates its options, so the one within
        // the formula is written \x2c. In "friendly==" the first equals sign ends the key and the
        // second begins the name.
        sim =
            testing::start_devsim(lab("LAB_DEV1_NS"),
                                  {// SERVER: the alternate screen, a bell, a lone CR, NUL, a clear.
                                   "ip=198.18.1.10,escapes=1,"
                                   "server=Linux UPnP/1.0 \\x1b[?1049h\\x07\\x0d/1\\x00\\x1b[2J,"
                                   "friendly==HYPERLINK(\"http://198.18.1.99/\"\\x2c\"Click\")",
                                   // USN: a window title and C1 CSI; the document is then no
                                   // XML, so the row is named by its model token.
                                   "ip=198.18.1.11,escapes=1,model=+cmd|calc!A0,"
                                   "uuid=b\\x1b]0;owned\\x07\\x0d\\xc2\\x9b"
                                   "1",
                                   // Name: C1, a bidi override, a CR, DEL and a zero-width space.
                                   "ip=198.18.1.12,escapes=1,model=-2+3,"
                                   "friendly=@SUM(1+1)\\xc2\\x9b"
                                   "31m evil\\xe2\\x80\\xae"
                                   "exe.txt\\x0d\\x7f\\xe2\\x80\\x8bz"})
                .release();
    }
    static void TearDownTestSuite() { delete sim; }
    static ChildProcess* sim;
};
ChildProcess* CliHostile::sim = nullptr;

// The program takes the SERVER header's last product token apart at its slash: what stands before
// it is the model, and what follows is the firmware.
const std::string HOSTILE_MODEL = "\x1b[?1049h\x07\r";
// The length is given because the text holds a NUL, at which a string made from the bare literal
// would stop, leaving just "1". The six bytes are 1, NUL, ESC, [, 2 and J.
const std::string HOSTILE_FIRMWARE = std::string("1\0\x1b[2J", 6);
// The literal is split after \x9b because a hex escape in C++ takes in all hex digits that follow,
// and the "1" would become part of it. The names below are split before "31m" and "exe" for the
// same reason.
const std::string HOSTILE_UUID =
    "b\x1b]0;owned\x07\r\xc2\x9b"
    "1";
const std::string HOSTILE_NAME =
    "@SUM(1+1)\xc2\x9b"
    "31m evil\xe2\x80\xae"
    "exe.txt\r\x7f\xe2\x80\x8bz";
// The name as it reads: its CR is white space, one space in the name.
const std::string HOSTILE_NAME_READ =
    "@SUM(1+1)\xc2\x9b"
    "31m evil\xe2\x80\xae"
    "exe.txt \x7f\xe2\x80\x8bz";
// The name as the device sends it, with the simulator's \x2c already turned into a comma. It is
// used unchanged for the table and for JSON; CSV alone alters it.
const std::string FORMULA_NAME = "=HYPERLINK(\"http://198.18.1.99/\",\"Click\")";

TEST_F(CliHostile, DeviceTextReachesEveryOutputAsText) {
    const std::string watch_for = std::to_string(scaled(6s).count() / 1000.0);
    const struct {
        std::vector<std::string> args;
        bool crlf;
        std::vector<std::string> shown;  // as the output must show them
    } cases[] = {
        {{"search"},
         false,
         {R"(\x1b[?1049h\x07\x0d)", R"(1\x00\x1b[2J)", R"(b\x1b]0;owned\x07\x0d\u009b1)",
          R"(@SUM(1+1)\u009b31m evil\u202eexe.txt \x7f\u200bz)", FORMULA_NAME}},
        {{"search", "--csv"},
         true,
         {"\r\nssdp,\"'=HYPERLINK(\"\"http://198.18.1.99/\"\",\"\"Click\"\")\",198.18.1.10,",
          ",198.18.1.10,http://198.18.1.10/index.html,"
          R"(\x1b[?1049h\x07\x0d,1\x00\x1b[2J,)",
          "\r\nssdp,'+cmd|calc!A0,198.18.1.11,,'+cmd|calc!A0,1.0.0,"
          R"(b\x1b]0;owned\x07\x0d\u009b1,)",
          "\r\nssdp,"
          R"('@SUM(1+1)\u009b31m evil\u202eexe.txt \x7f\u200bz,198.18.1.12,)",
          ",'-2+3,1.0.0,"}},
        {{"search", "--json"}, false, {}},
        {{"watch", "--duration", watch_for},
         false,
         {R"(  b\x1b]0;owned\x07\x0d\u009b1)",
          R"(@SUM(1+1)\u009b31m evil\u202eexe.txt \x7f\u200bz)"}},
        {{"watch", "--json", "--duration", watch_for}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const CliRun run = run_cli(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        // Covers the whole output, so a raw character in a column that `shown` does not mention is
        // found too. The flag lets the CR of the CSV line ends pass, which would otherwise count
        // as a control character.
        EXPECT_EQ(hidden_in(run.out, c.crlf), "");
        for (const std::string& expected : c.shown)
            EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\nin:\n"
                                                                 << run.out;
        // The size is tested first because a plain search has no second argument to look at.
        if (c.args.size() < 2 || c.args[1] != "--json") continue;
        // JSON keeps every value exact.
        std::vector<Json> devices;
        // The search writes one document with a list of devices, the watch one object on each
        // line. Both are brought into the same list, so the checks below hold for the two alike.
        if (c.args[0] == "search") {
            devices = Json::parse(run.out)["devices"].get<std::vector<Json>>();
        } else {
            std::istringstream lines(run.out);
            for (std::string line; std::getline(lines, line);)
                devices.push_back(Json::parse(line)["device"]);
        }
        std::map<std::string, Json> by_address;
        for (const Json& device : devices) by_address[device["address"]] = device;
        ASSERT_EQ(by_address.size(), 3u) << run.out;
        EXPECT_EQ(by_address["198.18.1.10"]["name"], FORMULA_NAME);
        EXPECT_EQ(by_address["198.18.1.10"]["model"], HOSTILE_MODEL);
        EXPECT_EQ(by_address["198.18.1.10"]["firmware"], HOSTILE_FIRMWARE);
        EXPECT_EQ(by_address["198.18.1.11"]["uuid"], HOSTILE_UUID);
        // The name and the description differ on purpose: in the name the CR has become a space,
        // while friendlyName keeps it as the device sent it.
        EXPECT_EQ(by_address["198.18.1.12"]["name"], HOSTILE_NAME_READ);
        EXPECT_EQ(by_address["198.18.1.12"]["description"]["friendlyName"], HOSTILE_NAME);
        // No apostrophe here: the guard against formulas belongs to CSV and must not change the
        // values a program reads from JSON.
        EXPECT_EQ(by_address["198.18.1.12"]["model"], "-2+3");
    }
}

}  // namespace
}  // namespace sondrik
