#include "cli/output.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <vector>

#include "mipas/settings.h"

namespace sondrik::cli {
namespace {

using Json = nlohmann::ordered_json;

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// An object in the description's order; an element without text is null.
Json description_object(const std::optional<Properties>& description) {
    if (!description) return nullptr;
    Json object = Json::object();
    for (const auto& [key, value] : description->entries()) object[key] = optional_text(value);
    return object;
}

constexpr std::array<std::string_view, 11> CSV_HEADER{
    "section", "name",        "address",  "link", "model",          "firmware",
    "uuid",    "maker_model", "settings", "tag",  "adapter_address"};

}  // namespace

std::string to_json(const SearchOutcome& outcome) {
    Json adapters = Json::array();
    for (const AdapterReport& adapter : outcome.adapters) {
        Json addresses = Json::array();
        for (const AddressReport& entry : adapter.addresses) {
            Json item{{"address", entry.address}, {"searched", entry.searched}};
            if (entry.searched) {
                item["answers"] = entry.answers;
                item["legacy_answers"] = entry.legacy_answers;
            } else {
                item["skipped"] = entry.skipped;
            }
            addresses.push_back(std::move(item));
        }
        adapters.push_back(Json{{"name", adapter.name}, {"addresses", std::move(addresses)}});
    }
    Json devices = Json::array();
    for (const FoundDevice& device : outcome.devices)
        devices.push_back(Json{{"section", device.section},
                               {"name", device.name},
                               {"address", device.address},
                               {"link", device.link},
                               {"model", optional_text(device.model)},
                               {"firmware", optional_text(device.firmware)},
                               {"uuid", optional_text(device.uuid)},
                               {"maker_model", device.maker_model},
                               {"settings", device.settings},
                               {"tag", device.tag},
                               {"adapter_address", device.adapter_address},
                               {"description", description_object(device.description)}});
    const Json document{{"adapters", std::move(adapters)}, {"devices", std::move(devices)}};
    // Text that is not UTF-8 cannot be written as JSON: replaced, not fatal.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string to_csv(const SearchOutcome& outcome) {
    std::string out;
    auto line = [&out](const std::vector<std::string>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) out += ',';
            out += csv_field(fields[i]);
        }
        out += "\r\n";
    };
    line(std::vector<std::string>(CSV_HEADER.begin(), CSV_HEADER.end()));
    for (const FoundDevice& device : outcome.devices)
        line({device.section, device.name, device.address, device.link, device.model.value_or(""),
              device.firmware.value_or(""), device.uuid.value_or(""),
              device.maker_model ? "true" : "false", device.settings, device.tag,
              device.adapter_address});
    return out;
}

std::string printable(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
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
            out += line + "\n";
        }
        return out;
    };

    std::vector<Row> ssdp{{"NAME", "ADDRESS", "MODEL", "FIRMWARE", "SETTINGS", "UUID", "LINK"}};
    std::vector<Row> legacy{{"NAME", "URL"}};
    for (const FoundDevice& device : outcome.devices) {
        if (device.section == "legacy")
            legacy.push_back({printable(device.name), printable(device.link)});
        else
            ssdp.push_back({printable(device.name), printable(device.address),
                            printable(device.model.value_or("")),
                            printable(device.firmware.value_or("")), device.settings,
                            printable(device.uuid.value_or("")), printable(device.link)});
    }
    if (ssdp.size() == 1 && legacy.size() == 1) return "No devices found.\n";
    std::string out;
    if (ssdp.size() > 1) out += table(ssdp);
    if (legacy.size() > 1) {
        if (!out.empty()) out += "\n";
        out += "Legacy Protocol Devices\n" + table(legacy);
    }
    return out;
}

}  // namespace sondrik::cli
