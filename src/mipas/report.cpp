#include "mipas/report.h"

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "discovery/list_export.h"

namespace sondrik {

namespace {

using Json = nlohmann::ordered_json;

Json entry_object(const ChangeReportEntry& entry) {
    return Json{{"time", entry.time},
                {"uuid", entry.uuid},
                {"name", entry.name},
                {"old_address", entry.old_address},
                {"new_address", entry.new_address},
                {"netmask", entry.netmask},
                {"gateway", entry.gateway},
                {"result", entry.result}};
}

// As the list's JSON: text that is not UTF-8 (a device's name) is
// replaced, not fatal, and nothing in it acts on a terminal.
std::string dump(const Json& json, int indent) {
    return without_hidden_marks(json.dump(indent, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

std::string change_report_csv(const std::vector<ChangeReportEntry>& entries) {
    std::string out;
    auto line = [&out](std::initializer_list<std::string_view> fields) {
        bool first = true;
        for (std::string_view field : fields) {
            if (!first) out += ',';
            first = false;
            out += csv_field(field);
        }
        out += "\r\n";
    };
    line({"time", "uuid", "name", "old_address", "new_address", "netmask", "gateway", "result"});
    for (const ChangeReportEntry& e : entries)
        line(
            {e.time, e.uuid, e.name, e.old_address, e.new_address, e.netmask, e.gateway, e.result});
    return out;
}

std::string change_report_json(const std::vector<ChangeReportEntry>& entries) {
    Json changes = Json::array();
    for (const ChangeReportEntry& entry : entries) changes.push_back(entry_object(entry));
    return dump(Json{{"changes", std::move(changes)}}, 2) + "\n";
}

std::string change_report_json_line(const ChangeReportEntry& entry) {
    return dump(entry_object(entry), -1);
}

std::string change_result_text(ChangeState state) {
    switch (state) {
        case ChangeState::confirmed:
            return "confirmed";
        case ChangeState::found_at_new_address:
            return "found at the new address";
        case ChangeState::cancelled:
            return "cancelled";
        default:
            return "not confirmed";
    }
}

std::string report_time_now() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

}  // namespace sondrik
