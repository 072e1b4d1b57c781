#include "cli/output.h"

#include <algorithm>
#include <vector>

#include "discovery/device_list.h"
#include "discovery/list_export.h"
#include "mipas/settings.h"

namespace sondrik::cli {

std::string to_json(const SearchOutcome& outcome) {
    return list_json(outcome.adapters, outcome.devices);
}

std::string to_csv(const SearchOutcome& outcome) {
    return list_csv(outcome.devices);
}

std::string printable(std::string_view text) {
    return visible_text(text);
}

std::string watch_json(std::string_view event, const FoundDevice& device,
                       std::chrono::system_clock::time_point when) {
    return device_event_json(event, local_time_text(when, true), device);
}

std::string watch_text(std::string_view event, const FoundDevice& device,
                       std::chrono::system_clock::time_point when) {
    // Padded to the longest event name, "conflict", so the names line up.
    std::string name(event);
    name.resize(std::max<std::size_t>(name.size(), 8), ' ');
    return local_time_text(when, true) + "  " + name + "  " + printable(device.name) + "  " +
           printable(device.address) + "  " + printable(device.uuid.value_or("-"));
}

std::string to_text(const SearchOutcome& outcome) {
    using Row = std::vector<std::string>;
    auto table = [](const std::vector<Row>& rows) {
        std::vector<std::size_t> widths;
        for (const Row& row : rows)
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (widths.size() <= i) widths.push_back(0);
                widths[i] = std::max(widths[i], count_characters(row[i]));
            }
        std::string out;
        for (const Row& row : rows) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i) {
                line += row[i];
                if (i + 1 < row.size())
                    line += std::string(widths[i] - count_characters(row[i]) + 2, ' ');
            }
            // An empty last cell (a fallback row's link) leaves no padding behind.
            line.erase(line.find_last_not_of(' ') + 1);
            out += line + "\n";
        }
        return out;
    };

    // A column of marks leads the table only when some device shares its
    // address or was announced from elsewhere too, so that the usual table
    // stays as it was.
    const auto any = [&outcome](auto has) {
        return std::any_of(outcome.devices.begin(), outcome.devices.end(), has);
    };
    const bool shared =
        any([](const FoundDevice& device) { return !device.shares_address_with.empty(); });
    const bool claimed =
        any([](const FoundDevice& device) { return !device.also_announced_from.empty(); });
    const bool conflicts = shared || claimed;
    std::vector<Row> ssdp{{"NAME", "ADDRESS", "MODEL", "FIRMWARE", "SETTINGS", "UUID", "LINK"}};
    if (conflicts) ssdp[0].insert(ssdp[0].begin(), "");
    std::vector<Row> legacy{{"NAME", "URL"}};
    const auto cell = [](std::string_view text) { return visible_text_cut(text, TABLE_CELL_MAX); };
    const auto link = [](std::string_view text) { return visible_text_cut(text, TABLE_LINK_MAX); };
    // The maker's units are told apart as the window tells them apart: by
    // their UUID's end, where another unit of their model is listed or
    // they share their address. The end is kept whole when the name is cut.
    ModelTally models;
    for (const FoundDevice& device : outcome.devices)
        if (device.section != "legacy" && device.maker_model)
            models.count(device.model.value_or(""), +1);
    const auto name = [&](const FoundDevice& device) {
        const std::string uuid = device.uuid.value_or("");
        if (!device.maker_model || uuid.empty()) return cell(device.name);
        const bool told_apart =
            models.shared(device.model.value_or("")) || !device.shares_address_with.empty();
        const std::string whole = unit_name(device.name, uuid, told_apart);
        const std::string end = unit_name_end(uuid);
        if (!whole.ends_with(end)) return cell(whole);
        const std::string plain = whole.substr(0, whole.size() - end.size());
        // The end is at most a dozen characters: a UUID's last eight.
        return visible_text_cut(plain, TABLE_CELL_MAX - count_characters(end)) + visible_text(end);
    };
    for (const FoundDevice& device : outcome.devices) {
        if (device.section == "legacy") {
            legacy.push_back({cell(device.name), link(device.link)});
            continue;
        }
        Row row{name(device), cell(device.address), cell(device.model.value_or("")),
                cell(device.firmware.value_or("")), device.settings, cell(device.uuid.value_or("")),
                // Nothing was fetched from where its LOCATION pointed: say where.
                device.location_elsewhere
                    ? link("(LOCATION pointed to " + *device.location_elsewhere + ")")
                    : link(device.link)};
        if (conflicts)
            row.insert(row.begin(), std::string(device.shares_address_with.empty() ? "" : "!") +
                                        (device.also_announced_from.empty() ? "" : "*"));
        ssdp.push_back(std::move(row));
    }
    if (ssdp.size() == 1 && legacy.size() == 1) return "No devices found.\n";
    std::string out;
    if (ssdp.size() > 1) out += table(ssdp);
    if (shared) out += "! shares its address with another device: an address conflict\n";
    if (claimed)
        out +=
            "* its UUID is also announced from another address, while it still answers "
            "here\n";
    if (legacy.size() > 1) {
        if (!out.empty()) out += "\n";
        out += "Legacy Protocol Devices\n" + table(legacy);
    }
    return out;
}

}  // namespace sondrik::cli
