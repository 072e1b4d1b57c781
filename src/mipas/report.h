// The report of a batch of settings changes, as the user saves it: one entry
// per unit, never the password.
#pragma once

#include <string>
#include <vector>

#include "mipas/exchange.h"

namespace sondrik {

struct ChangeReportEntry {
    std::string time;  // when its result came, ISO 8601 in UTC ("2027-01-02T19:40:05Z")
    std::string uuid;
    std::string name;
    std::string old_address;
    std::string new_address;  // "dhcp" for a change to DHCP
    std::string netmask;      // empty for DHCP
    std::string gateway;      // empty for none and for DHCP
    // "confirmed", "found at the new address", "not confirmed" or
    // "cancelled".
    std::string result;
};

// Comma-separated, with a header line; fields quoted where they hold a comma,
// a quote or a line break, and a field that a spreadsheet would run as a
// formula starts with "'".
std::string change_report_csv(const std::vector<ChangeReportEntry>& entries);
// An object {"changes": [...]} with the fields above by their names.
std::string change_report_json(const std::vector<ChangeReportEntry>& entries);
// One entry as such an object, on one line without its line end.
std::string change_report_json_line(const ChangeReportEntry& entry);

// How a unit's change ended, as ChangeReportEntry::result words it (not
// translated: the report is read by other programs).
std::string change_result_text(ChangeState state);

// Now, as ChangeReportEntry::time.
std::string report_time_now();

}  // namespace sondrik
