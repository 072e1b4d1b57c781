#include "mipas/plan.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <set>
#include <thread>
#include <variant>

#include "discovery/list_export.h"
#include "mipas/exchange.h"
#include "net/neighbours.h"

namespace sondrik {

namespace {

// The value of dotted IPv4 text, or nothing when it has not the format.
std::optional<std::uint32_t> ipv4_value(const std::string& text) {
    if (!has_format(text, IP_ADDRESS_RE)) return std::nullopt;
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;
    return ntohl(parsed.s_addr);
}

std::string dotted(std::uint32_t value) {
    return std::to_string(value >> 24) + "." + std::to_string((value >> 16) & 255) + "." +
           std::to_string((value >> 8) & 255) + "." + std::to_string(value & 255);
}

bool is_password_problem(SettingsProblem problem) {
    return problem == SettingsProblem::password_control_character ||
           problem == SettingsProblem::password_too_long;
}

// The change's own rules, the password left out.
std::vector<SettingsProblem> settings_problems(const MIPASSettings& settings) {
    MIPASSettings typed = settings;
    typed.password.clear();
    const auto checked = validate_settings(typed);
    const auto* problems = std::get_if<std::vector<SettingsProblem>>(&checked);
    if (problems == nullptr) return {};
    std::vector<SettingsProblem> kept;
    for (SettingsProblem problem : *problems)
        if (!is_password_problem(problem)) kept.push_back(problem);
    return kept;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string> split_fields(std::string_view line) {
    std::vector<std::string> fields;
    while (true) {
        const std::size_t comma = line.find(',');
        fields.emplace_back(trimmed(line.substr(0, comma)));
        if (comma == std::string_view::npos) return fields;
        line.remove_prefix(comma + 1);
    }
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A field of the file as an error names it: its control characters shown,
// and a long one cut.
std::string quoted(std::string_view field) {
    // Appended, not prefixed: GCC 12 at -O3 misreads an insert at the front
    // as an overlapping copy (-Werror=restrict).
    std::string out(1, '\'');
    out += visible_text_cut(field, 60);
    out += '\'';
    return out;
}

}  // namespace

std::optional<std::string> address_after(const std::string& first, std::size_t count) {
    const std::optional<std::uint32_t> start = ipv4_value(first);
    if (!start) return std::nullopt;
    const std::uint64_t value = std::uint64_t{*start} + count;
    if (value > 0xFFFFFFFFull) return std::nullopt;
    return dotted(static_cast<std::uint32_t>(value));
}

void fill_plan(std::vector<PlannedChange>& plan, const AddressRule& rule) {
    for (std::size_t i = 0; i < plan.size(); ++i) {
        MIPASSettings& settings = plan[i].settings;
        settings.dhcp = rule.dhcp;
        if (rule.dhcp) {
            settings.ip.clear();
            settings.netmask.clear();
            settings.gateway.clear();
            continue;
        }
        settings.ip = address_after(rule.first, i).value_or("");
        settings.netmask = rule.netmask;
        settings.gateway = rule.gateway;
    }
}

std::vector<ChangeProblems> check_plan(const std::vector<PlannedChange>& plan,
                                       const ListedAddresses& listed,
                                       const std::vector<net::Subnet>& subnets,
                                       const HostProbe& probe) {
    std::vector<ChangeProblems> problems(plan.size());
    std::map<std::string, std::size_t> given;  // fixed address -> changes giving it
    for (const PlannedChange& change : plan)
        if (!change.settings.dhcp && !change.settings.ip.empty()) ++given[change.settings.ip];

    std::vector<std::string> to_probe;
    std::vector<bool> probed(plan.size(), false);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlannedChange& change = plan[i];
        ChangeProblems& found = problems[i];
        found.settings = settings_problems(change.settings);
        if (change.settings.dhcp) continue;
        const std::string& ip = change.settings.ip;
        if (ip.empty()) continue;
        found.duplicate = given[ip] > 1;
        // Settings that keep the unit where it is may be sent again.
        const bool own = ip == change.current_address;
        if (const auto device = listed.find(ip); device != listed.end() && !own)
            found.listed_as = device->second.empty() ? device->first : device->second;
        // The unit itself answers at its own address.
        if (found.any() || own || !net::reachable_from(ip, subnets)) continue;
        probed[i] = true;
        if (std::find(to_probe.begin(), to_probe.end(), ip) == to_probe.end())
            to_probe.push_back(ip);
    }
    if (!probe || to_probe.empty()) return problems;

    const std::vector<std::string> answering = probe(to_probe);
    const std::set<std::string> answered(answering.begin(), answering.end());
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (probed[i] && answered.count(plan[i].settings.ip) != 0) problems[i].host_answers = true;
    return problems;
}

std::vector<std::string> unreachable_addresses(const std::vector<PlannedChange>& plan,
                                               const std::vector<net::Subnet>& subnets) {
    std::vector<std::string> out;
    for (const PlannedChange& change : plan) {
        const std::string& ip = change.settings.ip;
        if (change.settings.dhcp || !ipv4_value(ip) || net::reachable_from(ip, subnets)) continue;
        if (std::find(out.begin(), out.end(), ip) == out.end()) out.push_back(ip);
    }
    return out;
}

std::vector<std::string> hosts_answering(const std::vector<std::string>& addresses) {
    // The computer's own addresses answer too: a unit given one would
    // clash with this computer.
    std::set<std::string> own;
    for (const net::Subnet& subnet : net::list_subnets()) own.insert(subnet.address);

    std::vector<std::string> asked;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    for (const std::string& address : addresses) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(9);  // discard
        if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) continue;
        asked.push_back(address);
        if (fd < 0 || own.count(address) != 0) continue;
        // The datagram only makes the kernel resolve the address; whether it
        // arrives does not matter.
        const char byte = 0;
        (void)::sendto(fd, &byte, 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to);
    }
    if (fd >= 0) ::close(fd);
    // A host on the link answers the kernel's ARP request within
    // milliseconds; the first retry comes only after a second.
    if (!asked.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(700));

    std::vector<std::string> answering;
    for (const std::string& address : asked) {
        if (own.count(address) != 0) {
            answering.push_back(address);
            continue;
        }
        const std::optional<net::NeighbourEntry> entry = net::neighbour_entry(address);
        if (entry && net::shows_host(*entry)) answering.push_back(address);
    }
    return answering;
}

PlanFile parse_plan_file(std::string_view text) {
    PlanFile file;
    std::map<std::string, std::size_t> seen;  // UUID, lowered -> its line
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;

        auto error = [&file, number](std::string what) {
            file.errors.push_back({number, std::move(what)});
        };
        const std::vector<std::string> fields = split_fields(line);
        PlanLine planned;
        planned.line = number;
        planned.uuid = fields[0];
        if (fields.size() == 2) {
            if (lowered(fields[1]) != "dhcp") {
                error("expected \"dhcp\" after the UUID, found " + quoted(fields[1]));
                continue;
            }
            planned.settings.dhcp = true;
        } else if (fields.size() == 4) {
            planned.settings.ip = fields[1];
            planned.settings.netmask = fields[2];
            planned.settings.gateway = fields[3];
        } else {
            error("expected 4 fields (uuid,ip,mask,gateway) or 2 (uuid,dhcp), found " +
                  std::to_string(fields.size()));
            continue;
        }
        if (!is_valid_uuid_token(planned.uuid)) {
            error(planned.uuid.empty()
                      ? std::string("the UUID is missing")
                      : "the UUID " + quoted(planned.uuid) +
                            " can hold only letters, digits and the characters - . _ :");
            continue;
        }
        const MIPASSettings& s = planned.settings;
        if (!s.dhcp) {
            std::string bad;
            if (!has_format(s.ip, IP_ADDRESS_RE))
                bad = "the address " + quoted(s.ip) + " is not an IPv4 address";
            else if (!has_format(s.netmask, IP_ADDRESS_RE) && !has_format(s.netmask, NET_MASK_RE))
                bad = "the mask " + quoted(s.netmask) + " is not a network mask";
            else if (!s.gateway.empty() && !has_format(s.gateway, IP_ADDRESS_RE))
                bad = "the gateway " + quoted(s.gateway) + " is not an IPv4 address";
            if (!bad.empty()) {
                error(bad);
                continue;
            }
        }
        const auto [before, first] = seen.emplace(lowered(planned.uuid), number);
        if (!first) {
            error("the UUID " + quoted(planned.uuid) + " is on line " +
                  std::to_string(before->second) + " already");
            continue;
        }
        file.lines.push_back(std::move(planned));
    }
    return file;
}

std::string plan_file_line(const std::string& uuid, const MIPASSettings& settings) {
    if (settings.dhcp) return uuid + ",dhcp";
    const std::string gateway = settings.gateway == NO_GATEWAY ? std::string() : settings.gateway;
    return uuid + "," + settings.ip + "," + settings.netmask + "," + gateway;
}

}  // namespace sondrik
