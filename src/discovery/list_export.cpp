#include "discovery/list_export.h"

#include <array>
#include <nlohmann/json.hpp>

namespace sondrik {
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

std::string list_json(const std::vector<AdapterReport>& adapter_reports,
                      const std::vector<FoundDevice>& found) {
    Json adapters = Json::array();
    for (const AdapterReport& adapter : adapter_reports) {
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
    for (const FoundDevice& device : found)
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

std::string list_csv(const std::vector<FoundDevice>& found) {
    std::string out;
    auto line = [&out](const std::vector<std::string>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) out += ',';
            out += csv_field(fields[i]);
        }
        out += "\r\n";
    };
    line(std::vector<std::string>(CSV_HEADER.begin(), CSV_HEADER.end()));
    for (const FoundDevice& device : found)
        line({device.section, device.name, device.address, device.link, device.model.value_or(""),
              device.firmware.value_or(""), device.uuid.value_or(""),
              device.maker_model ? "true" : "false", device.settings, device.tag,
              device.adapter_address});
    return out;
}

}  // namespace sondrik
