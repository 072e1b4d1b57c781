// sondrik2-cli against hostile hosts on the LAN, in the lab: a host that
// answers a search with another device's LOCATION, one that announces a
// listed unit's UUID from its own address, a third address sending
// byebyes for devices it is not, one sender making up more devices than
// the list holds, and devices whose text holds terminal controls, read
// through a pseudo-terminal as a person's shell would show them.
//
// SONDRIK_CLI_UNDER_TEST, when set, names the program run in place of the
// one built beside this test (to try an older build against these cases).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/hostile_hosts.h"
#include "support/terminal_bytes.h"

namespace sondrik {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::ChildProcess;
using testing::lab;
using testing::scaled;
using namespace testing::hostile;
using testing::hidden_in;

std::string cli_path() {
    const char* other = std::getenv("SONDRIK_CLI_UNDER_TEST");
    return other != nullptr && *other != '\0' ? other : SONDRIK_CLI_PATH;
}

std::vector<std::string> cli_command(const std::vector<std::string>& args) {
    std::vector<std::string> argv{cli_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// The program with its standard error joined to its standard output, so
// that its messages come in order among the events.
std::unique_ptr<ChildProcess> start_joined(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
    const auto program = cli_command(args);
    argv.insert(argv.end(), program.begin(), program.end());
    return std::make_unique<ChildProcess>(argv);
}

std::string seconds(std::chrono::milliseconds duration) {
    return std::to_string(duration.count() / 1000.0);
}

// The events of a watch --json, by name, each with its device's JSON;
// the lines that are not JSON (its standard error) apart.
struct Watched {
    std::vector<std::pair<std::string, Json>> events;
    std::vector<std::string> messages;

    std::vector<Json> of(const std::string& event) const {
        std::vector<Json> out;
        for (const auto& [name, device] : events)
            if (name == event) out.push_back(device);
        return out;
    }
};

Watched parse_watch(const std::vector<std::string>& lines) {
    Watched watched;
    for (const std::string& line : lines) {
        const Json event = Json::parse(line, nullptr, false);
        if (event.is_object() && event.contains("event"))
            watched.events.emplace_back(event["event"].get<std::string>(), event["device"]);
        else
            watched.messages.push_back(line);
    }
    return watched;
}

// Reads a child's lines until its output ends; false when it has not
// ended within `timeout`.
bool read_to_end(ChildProcess& child, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (child.read_line(std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()))) {
    }
    return std::chrono::steady_clock::now() < deadline;
}

// Whether the child, its output ended, exited with 0 (a sanitizer's report
// ends it otherwise).
bool ended_well(ChildProcess& child) {
    const int status = child.stop();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads lines until a "listed" event names each of these addresses.
bool wait_listed(ChildProcess& watch, std::set<std::string> addresses) {
    const auto deadline = std::chrono::steady_clock::now() + scaled(15s);
    while (!addresses.empty() && std::chrono::steady_clock::now() < deadline) {
        const auto line = watch.read_line(500ms);
        if (!line) continue;
        const Json event = Json::parse(*line, nullptr, false);
        if (event.is_object() && event["event"] == "listed")
            addresses.erase(event["device"]["address"].get<std::string>());
    }
    return addresses.empty();
}

class CliHostileHosts : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        devices =
            testing::start_devsim(
                lab("LAB_DEV1_NS"),
                {"ip=" + VICTIM_IP + ",friendly=Printer",
                 "ip=" + UNIT_IP + ",model=XQ7-AX,fw=4.7.9,uuid=" + UNIT_UUID + ",friendly=Camera"})
                .release();
    }
    static void TearDownTestSuite() {
        delete devices;
        devices = nullptr;
    }
    static ChildProcess* devices;
};
ChildProcess* CliHostileHosts::devices = nullptr;

TEST_F(CliHostileHosts, ALocationNamingTheVictimDoesNotTakeItsRow) {
    Responder pointer(
        lab("LAB_BOTH_NS"), POINTER_IP,
        "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\n"
        "LOCATION: http://" +
            VICTIM_IP +
            ":1/\r\nSERVER: Linux UPnP/1.0 Pointer/1\r\nST: upnp:rootdevice\r\n"
            "USN: uuid:5d3f0000-0000-4000-8000-0000000000ee::upnp:rootdevice\r\n\r\n");
    const auto run =
        testing::run_process(cli_command({"search", "--json", "--no-legacy"}), "", scaled(60s));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_GT(pointer.answered, 0);
    std::map<std::string, Json> by_address;
    const Json document = Json::parse(run.out);
    for (const Json& device : document["devices"]) by_address[device["address"]] = device;
    ASSERT_TRUE(by_address.count(VICTIM_IP)) << run.out;
    const Json& victim = by_address[VICTIM_IP];
    EXPECT_EQ(victim["name"], "Printer") << victim.dump();
    EXPECT_EQ(victim["tag"], "local");
    EXPECT_EQ(victim["link"], "http://" + VICTIM_IP + "/index.html");
    EXPECT_TRUE(victim["description"].is_object());
    EXPECT_EQ(victim["location_elsewhere"], nullptr);
    ASSERT_TRUE(by_address.count(POINTER_IP)) << run.out;
    const Json& pointer_row = by_address[POINTER_IP];
    EXPECT_EQ(pointer_row["tag"], "not_local") << pointer_row.dump();
    EXPECT_EQ(pointer_row["location_elsewhere"], VICTIM_IP) << pointer_row.dump();
    EXPECT_FALSE(pointer_row["description"].is_object());
}

// A unit's UUID announced every 2 s from a host that serves a description
// claiming it, while the unit still answers: the unit keeps its row, which
// names the other host.
TEST_F(CliHostileHosts, AUnitsUuidFromAnotherAddressDoesNotMoveItsRow) {
    const auto duration = scaled(12s);
    const auto watch =
        start_joined({"watch", "--json", "--no-legacy", "--duration", seconds(duration)});
    ASSERT_TRUE(wait_listed(*watch, {VICTIM_IP, UNIT_IP}));
    // Started after the search, so that only its NOTIFYs reach the watch.
    const auto claimer = testing::start_devsim(
        lab("LAB_DEV2_NS"), {"ip=" + CLAIMER_IP + ",model=XQ7-AX,fw=4.7.9,uuid=" + UNIT_UUID +
                             ",friendly=Camera,presentation_url=/login"});
    for (int round = 0; round < 4; ++round) {
        claimer->write_line("notify alive " + CLAIMER_IP);
        std::this_thread::sleep_for(2s);
    }
    ASSERT_TRUE(read_to_end(*watch, duration + scaled(10s)));
    EXPECT_TRUE(ended_well(*watch));
    const Watched watched = parse_watch(watch->lines());
    EXPECT_EQ(watched.messages, std::vector<std::string>{});
    EXPECT_TRUE(watched.of("moved").empty()) << watched.of("moved").front().dump();
    EXPECT_TRUE(watched.of("gone").empty()) << watched.of("gone").front().dump();
    for (const auto& [event, device] : watched.events) {
        if (device["uuid"] == UNIT_UUID) {
            EXPECT_EQ(device["address"], UNIT_IP) << event;
        }
    }
    const auto also = watched.of("also_announced");
    ASSERT_EQ(also.size(), 1u) << ::testing::PrintToString(watch->lines());
    EXPECT_EQ(also.front()["address"], UNIT_IP);
    EXPECT_EQ(also.front()["also_announced_from"], Json::array({CLAIMER_IP}));
}

// Byebyes for the unit and the foreign device from a third address grey
// neither; the unit's own byebye still does.
TEST_F(CliHostileHosts, AThirdAddressByebyeGreysNothing) {
    const auto duration = scaled(6s);
    const auto watch =
        start_joined({"watch", "--json", "--no-legacy", "--duration", seconds(duration)});
    ASSERT_TRUE(wait_listed(*watch, {VICTIM_IP, UNIT_IP}));
    LabSocket third(lab("LAB_DEV2_NS"), THIRD_IP);
    for (int round = 0; round < 3; ++round) {
        for (const std::string& uuid : {UNIT_UUID, VICTIM_UUID})
            EXPECT_TRUE(third.send_to_group(notify_byebye(uuid)));
        std::this_thread::sleep_for(500ms);
    }
    std::this_thread::sleep_for(1s);
    devices->write_line("notify byebye " + UNIT_IP);
    ASSERT_TRUE(read_to_end(*watch, duration + scaled(10s)));
    devices->write_line("notify alive " + UNIT_IP);
    EXPECT_TRUE(ended_well(*watch));
    EXPECT_EQ(parse_watch(watch->lines()).messages, std::vector<std::string>{});
    const auto gone = parse_watch(watch->lines()).of("gone");
    ASSERT_EQ(gone.size(), 1u) << ::testing::PrintToString(watch->lines());
    EXPECT_EQ(gone.front()["address"], UNIT_IP);
}

// One sender making up maker units, paced so that the list's bound is
// what stops them: the list holds its most, the devices of the search
// stay, and standard error says the list is full.
TEST_F(CliHostileHosts, AFloodOfMadeUpUnitsStopsAtTheListsBound) {
    constexpr int MADE_UP = 12000;
    constexpr std::size_t MAX_DEVICES = 10000;
    const auto duration = scaled(30s);
    const auto watch =
        start_joined({"watch", "--json", "--no-legacy", "--duration", seconds(duration)});
    ASSERT_TRUE(wait_listed(*watch, {VICTIM_IP, UNIT_IP}));
    std::thread flood([] {
        LabSocket flooder(lab("LAB_DEV2_NS"), FLOODER_IP);
        char uuid[40];
        char location[64];
        // 1,000 a second, in bursts of 20; 2,000 beyond the bound, should a
        // few be lost on the way.
        for (int i = 0; i < MADE_UP; ++i) {
            std::snprintf(uuid, sizeof uuid, "7e1f0000-0000-4000-8000-%012x", i);
            // Each at a host of its own, none of them the sender.
            std::snprintf(location, sizeof location, "http://198.19.%d.%d/description.xml", i / 250,
                          i % 250 + 1);
            flooder.send_to_group(notify_alive(uuid, location, "Linux UPnP/1.0 XQ7-AX/4.7.9"));
            if (i % 20 == 19) std::this_thread::sleep_for(20ms);
        }
    });
    flood.join();
    ASSERT_TRUE(read_to_end(*watch, duration + scaled(10s)));
    EXPECT_TRUE(ended_well(*watch));
    const Watched watched = parse_watch(watch->lines());
    std::set<std::string> listed;
    for (const Json& device : watched.of("listed"))
        listed.insert(device["address"].get<std::string>() + " " +
                      device["uuid"].get<std::string>());
    EXPECT_EQ(listed.size(), MAX_DEVICES);
    EXPECT_TRUE(listed.count(VICTIM_IP + " " + VICTIM_UUID));
    EXPECT_TRUE(listed.count(UNIT_IP + " " + UNIT_UUID));
    EXPECT_TRUE(watched.of("gone").empty());
    EXPECT_TRUE(watched.of("moved").empty());
    EXPECT_EQ(watched.messages,
              std::vector<std::string>{"sondrik2-cli: the list is full: 10000 devices are listed, "
                                       "and further devices were not"});
}

// The program on a pseudo-terminal of its own, output as written: the
// terminal's own LF to CR LF is turned off, so that the bytes read are the
// program's.
std::string run_on_terminal(const std::vector<std::string>& args) {
    int fd = -1;
    const pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
    if (pid == 0) {
        termios settings{};
        tcgetattr(STDIN_FILENO, &settings);
        settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
        tcsetattr(STDIN_FILENO, TCSANOW, &settings);
        testing::exec_or_exit(cli_command(args));
    }
    std::string screen;
    if (pid < 0) return screen;
    const auto deadline = std::chrono::steady_clock::now() + scaled(60s);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;  // EIO once the program has ended
        screen.append(chunk, static_cast<std::size_t>(n));
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(fd);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
    return screen;
}

// Devices whose SERVER, USN and name hold terminal control sequences (ESC,
// BEL, NUL, a lone CR, C1 CSI), a bidi override, zero-width and DEL.
class CliHostileText : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        sim = testing::start_devsim(lab("LAB_DEV1_NS"),
                                    {"ip=198.18.1.10,escapes=1,"
                                     "server=Linux UPnP/1.0 \\x1b[?1049h\\x07\\x0d/1\\x00\\x1b[2J,"
                                     "friendly==HYPERLINK(\"http://198.18.1.99/\"\\x2c\"Click\")",
                                     "ip=198.18.1.11,escapes=1,model=+cmd|calc!A0,"
                                     "uuid=b\\x1b]0;owned\\x07\\x0d\\xc2\\x9b"
                                     "1",
                                     "ip=198.18.1.12,escapes=1,model=-2+3,"
                                     "friendly=@SUM(1+1)\\xc2\\x9b"
                                     "31m evil\\xe2\\x80\\xae"
                                     "exe.txt\\x0d\\x7f\\xe2\\x80\\x8bz"})
                  .release();
    }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }
    static ChildProcess* sim;
};
ChildProcess* CliHostileText::sim = nullptr;

TEST_F(CliHostileText, ATerminalGetsNoControlBidiOrZeroWidthCharacter) {
    // The name's CR is white space, one space in the name as it reads.
    const std::string name = R"(@SUM(1+1)\u009b31m evil\u202eexe.txt \x7f\u200bz)";
    const struct {
        std::vector<std::string> args;
        bool crlf;           // CSV ends its lines with CR LF
        std::string listed;  // how the hostile name shows, to know it was listed
    } cases[] = {
        {{"search"}, false, name},
        {{"search", "--csv"}, true, "'" + name},
        {{"search", "--json"}, false, R"(evil\u202eexe.txt)"},
        {{"watch", "--duration", seconds(scaled(6s))}, false, name},
        {{"watch", "--json", "--duration", seconds(scaled(6s))}, false, R"(evil\u202eexe.txt)"},
    };
    for (const auto& c : cases) {
        std::string command;
        for (const std::string& arg : c.args) command += " " + arg;
        SCOPED_TRACE(command);
        const std::string screen = run_on_terminal(c.args);
        EXPECT_EQ(hidden_in(screen, c.crlf), "");
        EXPECT_NE(screen.find(c.listed), std::string::npos) << screen;
    }
}

}  // namespace
}  // namespace sondrik
