// A batch of settings changes, planned before anything is sent: the units,
// the settings each is to take, and what speaks against any of them.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mipas/settings.h"
#include "net/adapters.h"

namespace sondrik {

// One unit of the batch and what it is to take.
struct PlannedChange {
    std::string uuid;
    std::string name;              // as its row shows it; may be empty
    std::string current_address;   // where it is listed; empty when not known
    std::string current_location;  // its LOCATION there; empty when not known
    // The settings as typed (dhcp, ip, netmask, gateway); the password is
    // the batch's, added when it is sent.
    MIPASSettings settings;
    bool operator==(const PlannedChange&) const = default;
};

// How the new addresses are filled: from `first` on, one after the other,
// with one mask and one gateway for all; or DHCP for all.
struct AddressRule {
    bool dhcp = false;
    std::string first;
    std::string netmask;
    std::string gateway;  // empty for none
};

// The address `count` places after `first` (dotted IPv4), or nothing when
// `first` is not one or the sum leaves IPv4.
std::optional<std::string> address_after(const std::string& first, std::size_t count);

// Gives each change its settings by the rule, in the order given: with a
// first address that is not one, the addresses are left empty (the checks
// then say so).
void fill_plan(std::vector<PlannedChange>& plan, const AddressRule& rule);

// What speaks against one change of the plan.
struct ChangeProblems {
    // The single change's rules (format, values that strand the unit), the
    // password left out: it is the batch's and checked once.
    std::vector<SettingsProblem> settings;
    // Another change of the plan gives the same address.
    bool duplicate = false;
    // A device of the list has the address already: its name (or its
    // address where it has none).
    std::optional<std::string> listed_as;
    // A host on this computer's subnets answers for the address.
    bool host_answers = false;

    bool any() const { return !settings.empty() || duplicate || listed_as || host_answers; }
    bool operator==(const ChangeProblems&) const = default;
};

// The addresses of the devices listed (SSDP and legacy), each with the name
// to give for it.
using ListedAddresses = std::map<std::string, std::string>;

// Whether a host answers for each address (a datagram to it, then its
// neighbour entry): those that do. Asked once for the whole batch.
using HostProbe = std::function<std::vector<std::string>(const std::vector<std::string>&)>;

// The checks before anything is sent, one entry per change in the plan's
// order. A unit's own current address does not count against it: settings
// that keep its address may be sent again. DHCP changes are checked for
// nothing but their own rules. `probe` is asked only for the addresses that
// pass every other check and lie on one of `subnets` (nothing else can
// answer there as a neighbour), each once, and never for a unit's own
// current address (the unit itself answers there); without a probe nothing
// is asked.
std::vector<ChangeProblems> check_plan(const std::vector<PlannedChange>& plan,
                                       const ListedAddresses& listed,
                                       const std::vector<net::Subnet>& subnets,
                                       const HostProbe& probe = {});

// The fixed addresses of the plan that lie on none of `subnets`, in the
// plan's order, each once: asked about once for the batch.
std::vector<std::string> unreachable_addresses(const std::vector<PlannedChange>& plan,
                                               const std::vector<net::Subnet>& subnets);

// The kernel's answer to whether hosts are at these addresses: one datagram
// to each (UDP port 9, discard) from an ordinary socket, a short wait, then
// each address's neighbour entry. An address whose entry holds a link
// address answers; one without an entry, or with a failed one, does not. No
// raw socket, no privilege. This computer's own addresses answer too.
std::vector<std::string> hosts_answering(const std::vector<std::string>& addresses);

// A plan as a file, one change per line: "uuid,ip,mask,gateway" or
// "uuid,dhcp"; empty lines and lines starting with "#" are skipped, blanks
// around a field are not part of it. An empty gateway field is none. A line
// is an error, and left out, when it has another number of fields, a UUID
// that is not a valid token (is_valid_uuid_token) or one an earlier line
// has (letter case aside), or an address or mask of the wrong format; the
// settings rules are check_plan's.
struct PlanLine {
    std::size_t line = 0;  // from 1
    std::string uuid;
    MIPASSettings settings;
};
struct PlanFileError {
    std::size_t line = 0;
    std::string what;
};
struct PlanFile {
    std::vector<PlanLine> lines;
    std::vector<PlanFileError> errors;
};
PlanFile parse_plan_file(std::string_view text);
// One line of a plan file for a change (fixed settings with an empty or
// "0.0.0.0" gateway leave that field empty).
std::string plan_file_line(const std::string& uuid, const MIPASSettings& settings);

}  // namespace sondrik
