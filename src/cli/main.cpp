// sondrik2-cli: the command-line front end. Lists a site's devices for a
// person or a script, changes a device's network settings, and says what
// stands between the user and the devices; the same core as the window.
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "cli/cli_search.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "discovery/list_export.h"
#include "mipas/exchange.h"
#include "mipas/plan.h"
#include "mipas/report.h"
#include "mipas/settings.h"
#include "mipas/texts.h"
#include "net/adapters.h"
#include "net/neighbours.h"
#include "net/notify_socket.h"
#include "net/ssdp_protocol.h"
#include "net/udp_socket.h"
#include "version.h"

namespace {

using namespace sondrik;

constexpr int EXIT_OK = 0;
constexpr int EXIT_NOT_DONE = 1;
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE =
    R"(Usage: sondrik2-cli search [--json | --csv] [--adapter ADDRESS]... [--no-legacy]
                          [--unicast ADDR|RANGE|URL]...
       sondrik2-cli watch [--json] [--duration SECONDS] [--adapter ADDRESS]... [--no-legacy]
                          [--unicast ADDR|RANGE|URL]...
       sondrik2-cli set UUID --password-stdin (--dhcp | --ip A --mask M [--gateway G])
       sondrik2-cli set --batch PLAN --password-stdin [--json]
       sondrik2-cli plan --first A --mask M [--gateway G] [--address A]
       sondrik2-cli doctor
       sondrik2-cli --help | --version

Finds the devices on the networks of this computer (SSDP and the maker's
legacy broadcast protocol), changes the network settings of the maker's
devices, and diagnoses what keeps devices from being found.

search            search once from every IPv4 address and list every device
  --json          {"adapters": [...], "devices": [...]}
  --csv           RFC 4180, a header line and one line per device
  --adapter A     search only from address A, or from the adapter named A;
                  may be given more than once
  --no-legacy     skip the legacy broadcast search
  --unicast T     also ask T directly, beyond multicast's reach (a routed
                  subnet, a switch that filters multicast): an address
                  (10.0.5.20), a range of 1024 addresses at most
                  (10.0.5.0/24, 10.0.5.10-10.0.5.50) or a description URL
                  (http://10.0.5.20:49152/description.xml); may be given
                  more than once; at most 200 addresses are asked a second
watch             search once as search does, then follow the devices'
                  announcements; one line per event, as it comes: listed,
                  moved (a new address), gone (byebye, or silent past its
                  max-age), back, conflict (its address shared or no longer),
                  changed (its description fetched anew: it restarted or
                  said that its description changed)
  --json          one JSON object a line: {"event": ..., "time": ...,
                  "device": <the device as search --json lists it>}
  --duration S    end after S seconds (default: at SIGINT or SIGTERM)
  --adapter A, --no-legacy, --unicast T   as for search
set UUID          send new network settings to the device with this UUID
                  (found first by a short search for it)
  --password-stdin  read the device password from standard input (one line;
                  asked for without echo when standard input is a terminal)
  --dhcp          the device takes its address from a DHCP server
  --ip A --mask M [--gateway G]   a fixed address
set --batch PLAN  send new settings to every unit of the plan file PLAN at
                  once (one line per unit: UUID,IP,MASK,GATEWAY or UUID,dhcp;
                  an empty GATEWAY is none; # starts a comment), with the one
                  password read by --password-stdin; a search comes first,
                  and nothing is sent when any line has a problem (bad
                  settings, an address given twice, one a listed device or
                  another host has, a UUID the search did not find): each is
                  said with its line number; one line per unit as its result
                  comes: confirmed, found at the new address, not confirmed
  --json          one JSON object a line: {"time", "uuid", "name",
                  "old_address", "new_address", "netmask", "gateway",
                  "result"}
plan              search, then print a plan for set --batch: one line per
                  unit whose settings can be changed, in the list's order,
                  the addresses counted up from --first
  --first A       the first unit's new address
  --mask M [--gateway G]   for every unit
  --address A     only the units now at address A (a box of units that
                  still have their factory address)
doctor            adapters, UDP port 1900 and who holds it, the multicast
                  route, how each address's search fares, and the room in
                  the neighbour (ARP) table

Exit status: 0 success (search: at least one address searched; watch: it
ended at its duration or a signal; set: the device confirmed, or was found
at the new address; doctor: nothing in the way found), 1 failure (search,
watch: no address could be searched; watch: UDP port 1900 cannot be bound;
set: neither, or with --batch, not every unit; plan: no unit found; doctor: a
problem found), 2 bad usage or invalid values (set --batch: a problem in the
plan, nothing sent).
)";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "sondrik2-cli: %s\nTry 'sondrik2-cli --help' for usage.\n",
                 message.c_str());
    return EXIT_USAGE;
}

bool is_terminal(int fd) {
    return isatty(fd) == 1;
}

// Arguments after the command: "--name value" or "--name=value" options.
class Arguments {
  public:
    Arguments(int argc, char** argv, int first) {
        for (int i = first; i < argc; ++i) _args.emplace_back(argv[i]);
    }
    bool done() const { return _next >= _args.size(); }
    std::string take() { return _args[_next++]; }
    // The value of an option just taken as `name` (possibly "name=value").
    std::optional<std::string> value(std::string& name) {
        if (const auto eq = name.find('='); eq != std::string::npos) {
            std::string value = name.substr(eq + 1);
            name.resize(eq);
            return value;
        }
        if (done()) return std::nullopt;
        return take();
    }

  private:
    std::vector<std::string> _args;
    std::size_t _next = 0;
};

// An option without its "=value".
std::string option_name(const std::string& option) {
    return option.substr(0, option.find('='));
}

bool has_value(const std::string& option) {
    const std::string name = option_name(option);
    return name == "--adapter" || name == "--unicast" || name == "--ip" || name == "--mask" ||
           name == "--gateway" || name == "--duration" || name == "--batch" || name == "--first" ||
           name == "--address";
}

// The target of a --unicast just taken as `arg`, added to the options; the
// usage error when there is none or it cannot be read.
std::optional<std::string> take_unicast(Arguments& args, std::string& arg,
                                        cli::SearchOptions& options) {
    const auto value = args.value(arg);
    if (!value || value->empty())
        return std::string("--unicast needs an address, a range or a description URL");
    auto target = parse_unicast_target(*value);
    if (const UnicastRefusal* refusal = std::get_if<UnicastRefusal>(&target))
        return "--unicast: " + cli::printable(refusal_text(*refusal));
    options.unicast.push_back(std::move(std::get<UnicastTarget>(target)));
    return std::nullopt;
}

// Binds the socket on which NOTIFY messages arrive, as the window does; on
// failure says why and who holds the port.
std::optional<std::string> bind_notify_socket_or_say_why(net::UdpSocket& socket) {
    const auto failure = net::bind_notify_socket(socket);
    if (!failure) return std::nullopt;
    std::string text = "cannot bind UDP port " + std::to_string(ssdp::MULTICAST_SSDP_PORT) + ": " +
                       failure->error.message();
    if (!failure->holders.empty()) text += "; held by " + cli::printable(failure->holders);
    return text;
}

// Says once on standard error when the neighbour table begins to hold the
// search's description fetches back.
class TableWatch {
  public:
    explicit TableWatch(std::chrono::steady_clock::time_point since)
        : _thread([since](std::stop_token stop) {
              std::mutex mutex;
              std::condition_variable_any woken;
              std::unique_lock lock(mutex);
              while (!stop.stop_requested()) {
                  if (const auto held = net::neighbour_table_held_back(since)) {
                      std::fprintf(stderr, "sondrik2-cli: %s\n",
                                   cli::neighbour_table_holding_back(*held).c_str());
                      return;
                  }
                  woken.wait_for(lock, stop, std::chrono::milliseconds(250), [] { return false; });
              }
          }) {}

  private:
    std::jthread _thread;
};

// The device list held its most, and went on without the devices after.
void tell_list_full() {
    std::fprintf(stderr,
                 "sondrik2-cli: the list is full: %zu devices are listed, and further devices "
                 "were not\n",
                 DeviceList::MAX_DEVICES);
}

// What a search's user is told on standard error once it has ended: the
// neighbour table's limit, the descriptions given up, the list's bound, no
// address searched.
void tell_search_problems(const cli::SearchOutcome& outcome,
                          std::chrono::steady_clock::time_point search_start) {
    if (const auto held = net::neighbour_table_held_back(search_start))
        std::fprintf(
            stderr, "sondrik2-cli: %s\n",
            cli::neighbour_table_held_back(*held, search_start, outcome.devices.size()).c_str());
    if (!outcome.finished)
        std::fprintf(stderr,
                     "sondrik2-cli: gave up on %zu device%s whose description was still "
                     "loading; %s not listed\n",
                     outcome.given_up, outcome.given_up == 1 ? "" : "s",
                     outcome.given_up == 1 ? "it is" : "they are");
    if (outcome.list_full) tell_list_full();
    if (!outcome.any_searched())
        std::fprintf(stderr, "sondrik2-cli: no address could be searched\n");
}

int command_search(Arguments& args) {
    enum class Format { text, json, csv } format = Format::text;
    cli::SearchOptions options;
    while (!args.done()) {
        std::string arg = args.take();
        if (arg == "--json" || arg == "--csv") {
            const Format wanted = arg == "--json" ? Format::json : Format::csv;
            if (format != Format::text && format != wanted)
                return usage_error("--json and --csv exclude each other");
            format = wanted;
        } else if (arg == "--no-legacy") {
            options.legacy = false;
        } else if (arg.rfind("--adapter", 0) == 0 && has_value(arg)) {
            const auto value = args.value(arg);
            if (!value || value->empty()) return usage_error("--adapter needs an address");
            options.chosen.push_back(*value);
        } else if (option_name(arg) == "--unicast") {
            if (const std::optional<std::string> error = take_unicast(args, arg, options))
                return usage_error(*error);
        } else {
            return usage_error("unknown argument '" + arg + "' for search");
        }
    }
    const std::vector<net::Adapter> adapters = net::list_adapters();
    for (const std::string& unknown : cli::unknown_choices(adapters, options.chosen))
        return usage_error("no adapter or address '" + unknown + "' on this computer");
    options.progress = is_terminal(STDERR_FILENO);

    net::UdpSocket notify_socket;
    const std::optional<std::string> problem = bind_notify_socket_or_say_why(notify_socket);
    if (problem)
        std::fprintf(stderr, "sondrik2-cli: %s; searching without listening for NOTIFY messages\n",
                     problem->c_str());

    const auto search_start = std::chrono::steady_clock::now();
    cli::SearchOutcome outcome;
    {
        // On a terminal, the table's limit is named as soon as it holds
        // descriptions back, not only once the search has waited them out.
        std::optional<TableWatch> watch;
        if (options.progress) watch.emplace(search_start);
        outcome = cli::run_search(adapters, options, problem ? nullptr : &notify_socket);
    }
    tell_search_problems(outcome, search_start);
    const std::string text = format == Format::json  ? cli::to_json(outcome)
                             : format == Format::csv ? cli::to_csv(outcome)
                                                     : cli::to_text(outcome);
    std::fwrite(text.data(), 1, text.size(), stdout);
    int status = outcome.any_searched() ? EXIT_OK : EXIT_NOT_DONE;
    if (std::fflush(stdout) != 0) status = EXIT_NOT_DONE;
    return status;
}

// SIGINT and SIGTERM, blocked in every thread of the program from its
// construction on (it must come before any thread is started), and waited
// for on a thread of its own, which asks the watch to stop when one comes.
class SignalStop {
  public:
    SignalStop() {
        sigemptyset(&_signals);
        sigaddset(&_signals, SIGINT);
        sigaddset(&_signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &_signals, nullptr);
        _thread = std::jthread([this](std::stop_token ended) {
            const timespec tick{0, 200'000'000};
            while (!ended.stop_requested())
                if (sigtimedwait(&_signals, nullptr, &tick) > 0) {
                    _stop.request_stop();
                    return;
                }
        });
    }
    std::stop_token token() const { return _stop.get_token(); }

  private:
    sigset_t _signals;
    std::stop_source _stop;
    std::jthread _thread;
};

// Each event on one line of standard output, flushed at once for the
// script that reads it; the calls come one at a time.
class WatchPrinter : public cli::WatchEvents {
  public:
    WatchPrinter(bool json, std::chrono::steady_clock::time_point search_start)
        : _json(json), _search_start(search_start) {}
    bool search_ended(const cli::SearchOutcome& outcome) override {
        tell_search_problems(outcome, _search_start);
        searched = outcome.any_searched();
        return searched;
    }
    void device_event(std::string_view event, const FoundDevice& device,
                      std::chrono::system_clock::time_point when) override {
        const std::string line =
            (_json ? cli::watch_json(event, device, when) : cli::watch_text(event, device, when)) +
            "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    void list_full() override { tell_list_full(); }
    bool searched = true;

  private:
    const bool _json;
    const std::chrono::steady_clock::time_point _search_start;
};

// A positive number of seconds, fractions allowed (to the millisecond, up).
std::optional<std::chrono::milliseconds> parse_duration(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(seconds) || seconds <= 0 ||
        seconds > 1e9)
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

int command_watch(Arguments& args) {
    bool json = false;
    std::optional<std::chrono::milliseconds> duration;
    cli::SearchOptions options;
    while (!args.done()) {
        std::string arg = args.take();
        if (arg == "--json") {
            json = true;
        } else if (arg == "--no-legacy") {
            options.legacy = false;
        } else if (option_name(arg) == "--adapter") {
            const auto value = args.value(arg);
            if (!value || value->empty()) return usage_error("--adapter needs an address");
            options.chosen.push_back(*value);
        } else if (option_name(arg) == "--unicast") {
            if (const std::optional<std::string> error = take_unicast(args, arg, options))
                return usage_error(*error);
        } else if (option_name(arg) == "--duration") {
            const auto value = args.value(arg);
            duration = value ? parse_duration(*value) : std::nullopt;
            if (!duration) return usage_error("--duration needs a positive number of seconds");
        } else {
            return usage_error("unknown argument '" + arg + "' for watch");
        }
    }
    // Before any thread starts, so that every one of them leaves the
    // signals to it.
    SignalStop signals;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<net::Adapter> adapters = net::list_adapters();
    for (const std::string& unknown : cli::unknown_choices(adapters, options.chosen))
        return usage_error("no adapter or address '" + unknown + "' on this computer");
    options.progress = is_terminal(STDERR_FILENO);

    net::UdpSocket notify_socket;
    if (const auto problem = bind_notify_socket_or_say_why(notify_socket)) {
        std::fprintf(stderr, "sondrik2-cli: %s; there is nothing to watch\n", problem->c_str());
        return EXIT_NOT_DONE;
    }
    WatchPrinter printer(json, start);
    {
        std::optional<TableWatch> watch;
        if (options.progress) watch.emplace(start);
        cli::run_watch(adapters, options, notify_socket, printer, signals.token(),
                       duration ? std::optional(start + *duration) : std::nullopt);
    }
    return printer.searched ? EXIT_OK : EXIT_NOT_DONE;
}

// The terminal's settings while the password is typed, put back on any exit.
termios g_saved_terminal;

void restore_terminal_and_exit(int signal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);
    _exit(128 + signal);
}

// One line from standard input, without its line end; asked for without
// echo when standard input is a terminal.
std::optional<std::string> read_password() {
    const bool terminal = is_terminal(STDIN_FILENO);
    bool echo_off = false;
    if (terminal) {
        // Echo goes off before the prompt shows, so nothing typed is echoed.
        if (tcgetattr(STDIN_FILENO, &g_saved_terminal) == 0) {
            termios quiet = g_saved_terminal;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            signal(SIGINT, restore_terminal_and_exit);
            signal(SIGTERM, restore_terminal_and_exit);
            signal(SIGHUP, restore_terminal_and_exit);
            echo_off = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (echo_off) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
    }
    if (terminal) std::fputs("\n", stderr);
    // An empty line is an empty password; no input at all is no password.
    if (!read) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

class CliExchangeHost : public ExchangeHost {
  public:
    std::vector<net::Adapter> adapters() override { return net::list_adapters(); }
};

// The plan files a person writes are small; anything larger is no plan.
constexpr std::size_t MAX_PLAN_BYTES = 1024 * 1024;

// The first line of the window's words for one problem.
std::string problem_line(SettingsProblem problem) {
    std::string text = cli::settings_warning({problem}).text;
    text.erase(0, text.find_first_not_of('\n'));
    return text.substr(0, text.find('\n'));
}

// One search, as search does, said on standard error when it met problems.
cli::SearchOutcome search_for_plan() {
    cli::SearchOptions options;
    options.progress = is_terminal(STDERR_FILENO);
    const std::vector<net::Adapter> adapters = net::list_adapters();
    net::UdpSocket notify_socket;
    const std::optional<std::string> problem = bind_notify_socket_or_say_why(notify_socket);
    if (problem)
        std::fprintf(stderr, "sondrik2-cli: %s; searching without listening for NOTIFY messages\n",
                     problem->c_str());
    const auto start = std::chrono::steady_clock::now();
    cli::SearchOutcome outcome =
        cli::run_search(adapters, options, problem ? nullptr : &notify_socket);
    tell_search_problems(outcome, start);
    return outcome;
}

// The devices of a search whose settings can be changed.
bool is_settable_unit(const FoundDevice& device) {
    return device.section == "ssdp" && device.settings == "enabled" && device.uuid &&
           !device.uuid->empty();
}

int set_batch(const std::string& path, bool json) {
    const std::string shown_path = cli::printable(path);
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) {
        text.resize(MAX_PLAN_BYTES + 1);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (!in && !in.eof()) {
        std::fprintf(stderr, "sondrik2-cli: cannot read the plan %s\n", shown_path.c_str());
        return EXIT_USAGE;
    }
    if (text.size() > MAX_PLAN_BYTES) {
        std::fprintf(stderr, "sondrik2-cli: the plan %s is larger than %zu bytes\n",
                     shown_path.c_str(), MAX_PLAN_BYTES);
        return EXIT_USAGE;
    }
    const PlanFile file = parse_plan_file(text);
    for (const PlanFileError& error : file.errors)
        std::fprintf(stderr, "sondrik2-cli: %s:%zu: %s\n", shown_path.c_str(), error.line,
                     error.what.c_str());
    if (!file.errors.empty()) return EXIT_USAGE;
    if (file.lines.empty()) {
        std::fprintf(stderr, "sondrik2-cli: the plan %s names no unit\n", shown_path.c_str());
        return EXIT_USAGE;
    }

    const std::optional<std::string> password = read_password();
    if (!password) {
        std::fprintf(stderr,
                     "sondrik2-cli: no password on standard input (an empty line is an empty "
                     "password)\n");
        return EXIT_USAGE;
    }
    // The password's own rules, once for the batch.
    const auto password_checked = validate_settings({*password, true, "", "", ""});
    if (const auto* problems = std::get_if<std::vector<SettingsProblem>>(&password_checked)) {
        const cli::SettingsWarning warning = cli::settings_warning(*problems);
        std::fprintf(stderr, "sondrik2-cli: %s:\n%s\n", warning.title.c_str(),
                     warning.text.c_str());
        return EXIT_USAGE;
    }
    // From here on a signal stops the batch: before anything is sent it
    // sends nothing, later it ends the wait.
    SignalStop signals;

    if (is_terminal(STDERR_FILENO)) std::fprintf(stderr, "Looking for the units...\n");
    const cli::SearchOutcome outcome = search_for_plan();
    if (!outcome.any_searched()) return EXIT_NOT_DONE;

    ListedAddresses listed;
    std::map<std::string, std::size_t> units;  // UUID -> its device
    for (std::size_t i = 0; i < outcome.devices.size(); ++i) {
        const FoundDevice& device = outcome.devices[i];
        listed.emplace(device.address, device.name);
        if (device.section == "ssdp" && device.uuid) units.emplace(*device.uuid, i);
    }
    std::vector<PlannedChange> plan;
    std::vector<std::string> missing(file.lines.size());  // why a line's unit cannot be changed
    for (std::size_t k = 0; k < file.lines.size(); ++k) {
        const PlanLine& line = file.lines[k];
        PlannedChange change;
        change.uuid = line.uuid;
        change.settings = line.settings;
        const auto unit = units.find(line.uuid);
        if (unit == units.end()) {
            missing[k] = "not found by the search";
        } else {
            const FoundDevice& device = outcome.devices[unit->second];
            change.name = device.name;
            if (!is_settable_unit(device))
                missing[k] = "its settings cannot be changed from here (" + device.settings + ")";
            // Where another host announces the unit's UUID too, nothing
            // tells which answer is the unit's: only its new address can
            // confirm.
            if (device.also_announced_from.empty()) {
                change.current_address = device.address;
                change.current_location = outcome.locations[unit->second];
            } else {
                std::string others;
                for (const std::string& other : device.also_announced_from)
                    others += (others.empty() ? "" : ", ") + other;
                std::fprintf(stderr,
                             "sondrik2-cli: %s:%zu: %s is also announced from %s; only an "
                             "answer or announcement from its new address can confirm the "
                             "change\n",
                             shown_path.c_str(), line.line, line.uuid.c_str(),
                             cli::printable(others).c_str());
            }
        }
        plan.push_back(std::move(change));
    }

    const std::vector<ChangeProblems> problems =
        check_plan(plan, listed, net::list_subnets(), hosts_answering);
    std::size_t problem_lines = 0;
    for (std::size_t k = 0; k < plan.size(); ++k) {
        std::vector<std::string> reasons;
        if (!missing[k].empty()) reasons.push_back(missing[k]);
        for (SettingsProblem problem : problems[k].settings)
            reasons.push_back(problem_line(problem));
        const std::string& ip = plan[k].settings.ip;
        if (problems[k].duplicate) {
            std::string lines;
            for (std::size_t other = 0; other < plan.size(); ++other)
                if (other != k && !plan[other].settings.dhcp && plan[other].settings.ip == ip)
                    lines += (lines.empty() ? "" : ", ") + std::to_string(file.lines[other].line);
            reasons.push_back(ip + " is given on line " + lines + " too");
        }
        if (problems[k].listed_as)
            reasons.push_back(ip + " is the address of a listed device (" +
                              cli::printable(*problems[k].listed_as) + ")");
        if (problems[k].host_answers) reasons.push_back("a host answers at " + ip + " already");
        for (const std::string& reason : reasons)
            std::fprintf(stderr, "sondrik2-cli: %s:%zu: %s: %s\n", shown_path.c_str(),
                         file.lines[k].line, plan[k].uuid.c_str(), reason.c_str());
        if (!reasons.empty()) ++problem_lines;
    }
    if (problem_lines > 0) {
        std::fprintf(stderr,
                     "sondrik2-cli: %zu of %zu lines of the plan have problems; nothing "
                     "was sent\n",
                     problem_lines, plan.size());
        return EXIT_USAGE;
    }
    for (const std::string& address : unreachable_addresses(plan, net::list_subnets()))
        std::fprintf(stderr,
                     "sondrik2-cli: %s is on none of this computer's networks: the unit given it "
                     "will not be reachable from here afterwards\n",
                     address.c_str());
    if (signals.token().stop_requested()) {
        std::fprintf(stderr, "sondrik2-cli: stopped; nothing was sent\n");
        return EXIT_NOT_DONE;
    }

    std::vector<ChangeTarget> targets;
    std::vector<ChangeReportEntry> entries;
    for (const PlannedChange& change : plan) {
        MIPASSettings typed = change.settings;
        typed.password = *password;
        const auto checked = validate_settings(typed);
        ChangeTarget target{change.uuid, std::get<MIPASSettings>(checked), std::nullopt,
                            change.current_location};
        if (!change.current_address.empty()) target.current_address = change.current_address;
        targets.push_back(std::move(target));
        ChangeReportEntry entry;
        entry.uuid = change.uuid;
        entry.name = change.name;
        entry.old_address = change.current_address;
        entry.new_address = change.settings.dhcp ? "dhcp" : change.settings.ip;
        if (!change.settings.dhcp) {
            entry.netmask = change.settings.netmask;
            if (change.settings.gateway != NO_GATEWAY) entry.gateway = change.settings.gateway;
        }
        entries.push_back(std::move(entry));
    }

    net::UdpSocket notify_socket;
    const auto problem = bind_notify_socket_or_say_why(notify_socket);
    if (problem)
        std::fprintf(stderr, "sondrik2-cli: %s; a confirmation by NOTIFY cannot be received\n",
                     problem->c_str());
    if (is_terminal(STDERR_FILENO))
        std::fprintf(stderr, "Sending the new settings to %zu unit%s...\n", targets.size(),
                     targets.size() == 1 ? "" : "s");
    std::vector<bool> told(targets.size(), false);
    // One line per unit, as its result comes; the calls come one at a time.
    const MipasExchange::Progress progress = [&](std::size_t i, ChangeState state) {
        if (told[i] || state == ChangeState::waiting || state == ChangeState::sent) return;
        told[i] = true;
        ChangeReportEntry& entry = entries[i];
        entry.time = report_time_now();
        entry.result = change_result_text(state);
        const std::string line = json ? change_report_json_line(entry)
                                      : entry.uuid + " " +
                                            (entry.old_address.empty() ? "?" : entry.old_address) +
                                            " -> " + entry.new_address + ": " + entry.result;
        std::fprintf(stdout, "%s\n", line.c_str());
        std::fflush(stdout);
    };
    CliExchangeHost host;
    std::vector<ChangeOutcome> outcomes;
    {
        Workers workers;
        NotifyReader notify_reader(problem ? nullptr : &notify_socket);
        notify_reader.start(workers);
        MipasExchange exchange(notify_reader, host);
        outcomes = exchange.change(targets, progress, signals.token());
        // Ends the reader, which the workers then join.
        notify_socket.shutdown();
    }
    std::size_t done = 0;
    for (const ChangeOutcome& outcome : outcomes)
        if (outcome.result().success()) ++done;
    if (done < outcomes.size())
        std::fprintf(stderr, "sondrik2-cli: %zu of %zu units did not confirm the new settings\n",
                     outcomes.size() - done, outcomes.size());
    if (std::fflush(stdout) != 0) return EXIT_NOT_DONE;
    return done == outcomes.size() ? EXIT_OK : EXIT_NOT_DONE;
}

int command_plan(Arguments& args) {
    std::optional<std::string> first, mask, gateway, address;
    while (!args.done()) {
        std::string arg = args.take();
        const std::string name = option_name(arg);
        if (name == "--first" || name == "--mask" || name == "--gateway" || name == "--address") {
            const auto value = args.value(arg);
            if (!value) return usage_error(arg + " needs a value");
            (arg == "--first"     ? first
             : arg == "--mask"    ? mask
             : arg == "--gateway" ? gateway
                                  : address) = *value;
        } else {
            return usage_error("unknown argument '" + arg + "' for plan");
        }
    }
    if (!first || !mask) return usage_error("plan needs --first and --mask");
    if (!address_after(*first, 0))
        return usage_error("--first needs an IPv4 address (four numbers 0-255 with dots)");
    if (!has_format(*mask, IP_ADDRESS_RE) && !has_format(*mask, NET_MASK_RE))
        return usage_error("--mask needs a network mask, e.g. 255.255.255.0");
    if (gateway && !gateway->empty() && !has_format(*gateway, IP_ADDRESS_RE))
        return usage_error("--gateway needs an IPv4 address");

    if (is_terminal(STDERR_FILENO)) std::fprintf(stderr, "Looking for the units...\n");
    const cli::SearchOutcome outcome = search_for_plan();
    std::vector<PlannedChange> plan;
    for (const FoundDevice& device : outcome.devices) {
        if (!is_settable_unit(device) || (address && device.address != *address)) continue;
        PlannedChange change;
        change.uuid = *device.uuid;
        change.name = device.name;
        change.current_address = device.address;
        plan.push_back(std::move(change));
    }
    if (plan.empty()) {
        std::fprintf(stderr, "sondrik2-cli: no unit whose settings can be changed was found%s\n",
                     address ? (" at " + cli::printable(*address)).c_str() : "");
        return EXIT_NOT_DONE;
    }
    fill_plan(plan, {false, *first, *mask, gateway.value_or("")});
    if (plan.back().settings.ip.empty())
        return usage_error("the addresses from " + *first + " run past 255.255.255.255");

    std::string text =
        "# uuid,ip,mask,gateway: check it, then: sondrik2-cli set --batch FILE --password-stdin\n";
    for (const PlannedChange& change : plan) {
        text += "# " + cli::printable(change.name) + ", now at " + change.current_address + "\n";
        text += plan_file_line(change.uuid, change.settings) + "\n";
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_NOT_DONE;
}

int command_set(Arguments& args) {
    std::optional<std::string> uuid;
    bool password_stdin = false;
    bool dhcp = false;
    std::optional<std::string> ip, mask, gateway;
    std::optional<std::string> batch;
    bool json = false;
    while (!args.done()) {
        std::string arg = args.take();
        if (arg == "--password-stdin") {
            password_stdin = true;
        } else if (arg == "--json") {
            json = true;
        } else if (option_name(arg) == "--batch") {
            const auto value = args.value(arg);
            if (!value || value->empty()) return usage_error("--batch needs a plan file");
            batch = *value;
        } else if (arg == "--dhcp") {
            dhcp = true;
        } else if (const std::string name = option_name(arg);
                   name == "--ip" || name == "--mask" || name == "--gateway") {
            const auto value = args.value(arg);
            if (!value) return usage_error(arg + " needs a value");
            (arg == "--ip" ? ip : arg == "--mask" ? mask : gateway) = *value;
        } else if (arg.rfind("-", 0) == 0) {
            return usage_error("unknown option '" + arg + "' for set");
        } else if (!uuid) {
            uuid = arg;
        } else {
            return usage_error("set takes one UUID");
        }
    }
    if (batch) {
        if (uuid || dhcp || ip || mask || gateway)
            return usage_error(
                "--batch takes the UUIDs and settings from its file: no UUID, --dhcp, --ip, "
                "--mask or --gateway");
        if (!password_stdin)
            return usage_error("set reads the password from standard input: give --password-stdin");
        return set_batch(*batch, json);
    }
    if (json) return usage_error("--json goes with --batch");
    if (!uuid) return usage_error("set needs the device's UUID");
    if (!is_valid_uuid_token(*uuid))
        return usage_error(
            "the UUID can hold only letters, digits and the characters - . _ : (no spaces or "
            "control characters)");
    if (!password_stdin)
        return usage_error("set reads the password from standard input: give --password-stdin");
    if (dhcp && (ip || mask || gateway))
        return usage_error("--dhcp excludes --ip, --mask and --gateway");

    const std::optional<std::string> password = read_password();
    if (!password) {
        std::fprintf(stderr,
                     "sondrik2-cli: no password on standard input (an empty line is an empty "
                     "password)\n");
        return EXIT_USAGE;
    }
    MIPASSettings typed{*password, dhcp, ip.value_or(""), mask.value_or(""), gateway.value_or("")};
    const auto checked = validate_settings(typed);
    if (const auto* problems = std::get_if<std::vector<SettingsProblem>>(&checked)) {
        const cli::SettingsWarning warning = cli::settings_warning(*problems);
        std::fprintf(stderr, "sondrik2-cli: %s:\n%s\n", warning.title.c_str(),
                     warning.text.c_str());
        return EXIT_USAGE;
    }
    const MIPASSettings& settings = std::get<MIPASSettings>(checked);

    net::UdpSocket notify_socket;
    const auto problem = bind_notify_socket_or_say_why(notify_socket);
    if (problem)
        std::fprintf(stderr, "sondrik2-cli: %s; a confirmation by NOTIFY cannot be received\n",
                     problem->c_str());
    CliExchangeHost host;
    // Where the device is now: what tells its confirmation from another
    // host's, and where to look for it afterwards.
    if (is_terminal(STDERR_FILENO)) std::fprintf(stderr, "Looking for the device...\n");
    const UnitSearch search = locate_unit(*uuid, host.adapters());
    if (!search.found) {
        std::string why = "was not found by a search";
        if (!search.answered_from.empty()) {
            why = "answered from several addresses (";
            for (std::size_t i = 0; i < search.answered_from.size(); ++i)
                why += (i == 0 ? "" : ", ") + search.answered_from[i];
            why += ")";
        }
        std::fprintf(stderr, "sondrik2-cli: device %s %s; %s\n", uuid->c_str(), why.c_str(),
                     settings.dhcp ? "where it was is unknown, and a change to DHCP cannot be "
                                     "confirmed without it"
                                   : "only an answer or announcement from the new address can "
                                     "confirm the change");
    }
    if (is_terminal(STDERR_FILENO)) std::fprintf(stderr, "Sending the new settings...\n");
    ExchangeResult result;
    {
        Workers workers;
        NotifyReader notify_reader(problem ? nullptr : &notify_socket);
        notify_reader.start(workers);
        MipasExchange exchange(notify_reader, host);
        ChangeTarget target{*uuid, settings, std::nullopt, {}};
        if (search.found) {
            target.current_address = search.found->address;
            target.current_location = search.found->location;
        }
        result = exchange.change({target}).front().result();
        // Ends the reader, which the workers then join.
        notify_socket.shutdown();
    }
    if (result.success()) {
        std::printf("%s\n", texts::exchange_succeeded(result).c_str());
        return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_NOT_DONE;
    }
    std::fprintf(stderr, "%s\n", texts::exchange_result(false).c_str());
    return EXIT_NOT_DONE;
}

int command_doctor(Arguments& args) {
    if (!args.done()) return usage_error("doctor takes no arguments");
    int problems = 0;
    const std::vector<net::Adapter> adapters = net::list_adapters();
    auto adapter_of = [&adapters](const std::string& address) -> std::string {
        for (const net::Adapter& adapter : adapters)
            for (const std::string& a : adapter.addresses)
                if (a == address) return adapter.name;
        return "?";
    };

    std::printf("Adapters and their IPv4 addresses:\n");
    bool usable = false;
    for (const net::Adapter& adapter : adapters) {
        std::string line = "  " + cli::printable(adapter.name) + ":";
        for (const std::string& address : adapter.addresses) {
            line += " " + address;
            usable = usable || net::is_usable_address(address);
        }
        std::printf("%s\n", line.c_str());
    }
    if (!usable) {
        std::printf("  PROBLEM: no IPv4 address but 127.0.0.1: nothing can be searched\n");
        ++problems;
    }

    {
        net::UdpSocket notify_socket;
        if (const auto problem = bind_notify_socket_or_say_why(notify_socket)) {
            std::printf("UDP port %u: PROBLEM: %s; NOTIFY messages cannot be received\n",
                        unsigned{ssdp::MULTICAST_SSDP_PORT}, problem->c_str());
            ++problems;
        } else {
            std::printf("UDP port %u: free\n", unsigned{ssdp::MULTICAST_SSDP_PORT});
        }
    }

    const std::string group(ssdp::MULTICAST_SSDP_GROUP);
    if (const auto source = net::source_address_for(group)) {
        std::printf("Multicast route: %s leaves from %s (%s)\n", group.c_str(), source->c_str(),
                    cli::printable(adapter_of(*source)).c_str());
    } else {
        std::printf("Multicast route: PROBLEM: no route to %s\n", group.c_str());
        ++problems;
    }

    std::printf("Search from each address:\n");
    cli::SearchOptions options;
    options.legacy = false;
    options.admit = false;
    const cli::SearchOutcome outcome = cli::run_search(adapters, options, nullptr);
    std::size_t answers = 0;
    for (const cli::AdapterReport& adapter : outcome.adapters)
        for (const cli::AddressReport& entry : adapter.addresses) {
            const std::string where = entry.address + " (" + cli::printable(adapter.name) + ")";
            if (entry.searched) {
                std::printf("  %s: sent, %zu answer%s\n", where.c_str(), entry.answers,
                            entry.answers == 1 ? "" : "s");
                answers += entry.answers;
            } else if (entry.skipped == SkipReason::loopback) {
                std::printf("  %s: not searched: %s\n", where.c_str(),
                            skip_reason_text(entry).c_str());
            } else {
                std::printf("  %s: PROBLEM: %s\n", where.c_str(), skip_reason_text(entry).c_str());
                ++problems;
            }
        }
    if (usable && answers == 0) {
        std::printf("  PROBLEM: no device answered on any address\n");
        ++problems;
    }
    // An adapter that heard nothing may have devices behind a router or a
    // switch that filters multicast: they can be asked directly.
    for (const cli::AdapterReport& adapter : outcome.adapters) {
        bool searched = false;
        std::size_t heard = 0;
        for (const cli::AddressReport& entry : adapter.addresses) {
            searched = searched || entry.searched;
            heard += entry.answers + entry.legacy_answers;
        }
        if (searched && heard == 0)
            std::printf(
                "  note: no answer came on %s: multicast may be filtered on that network; "
                "search --unicast ADDR|RANGE|URL (in the window: Search other "
                "networks...) asks addresses directly\n",
                cli::printable(adapter.name).c_str());
    }

    // Each device's description takes an entry of the table; beyond its
    // limit they wait for entries to free up.
    if (const std::optional<net::NeighbourTable> table = net::read_neighbour_table()) {
        std::printf("Neighbour (ARP) table: %s\n", cli::neighbour_table_state(*table).c_str());
        const std::uint64_t room =
            table->entries < table->gc_thresh3 ? table->gc_thresh3 - table->entries : 0;
        bool short_of_room = false;
        if (net::is_full(*table)) {
            std::printf("  PROBLEM: the table is full: descriptions wait for entries to free up\n");
            short_of_room = true;
        } else if (answers > room) {
            std::printf(
                "  PROBLEM: %zu answers came and the table has room for %llu more entries: the "
                "other descriptions wait for entries to free up\n",
                answers, static_cast<unsigned long long>(room));
            short_of_room = true;
        }
        if (short_of_room) {
            std::printf("  %s\n", cli::neighbour_limit_advice(*table, answers).c_str());
            ++problems;
        }
    } else {
        std::printf("Neighbour (ARP) table: could not be read\n");
    }

    if (problems == 0)
        std::printf("Nothing in the way found.\n");
    else
        std::printf("%d problem%s found.\n", problems, problems == 1 ? "" : "s");
    std::fflush(stdout);
    return problems == 0 ? EXIT_OK : EXIT_NOT_DONE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage_error("no command given");
    const std::string_view command = argv[1];
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return EXIT_OK;
        }
        if (arg == "--version") {
            std::printf("sondrik2-cli %s\n", Version::full().c_str());
            return EXIT_OK;
        }
        // A value of an option is not an option of its own.
        if (has_value(std::string(arg)) && arg.find('=') == std::string_view::npos) ++i;
    }
    Arguments args(argc, argv, 2);
    if (command == "search") return command_search(args);
    if (command == "watch") return command_watch(args);
    if (command == "set") return command_set(args);
    if (command == "plan") return command_plan(args);
    if (command == "doctor") return command_doctor(args);
    return usage_error("unknown command '" + std::string(command) + "'");
}
