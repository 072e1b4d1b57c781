#include "discovery/list_export.h"

#include <array>
#include <nlohmann/json.hpp>

namespace sondrik {
namespace {

using Json = nlohmann::ordered_json;

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// Text that is only XML white space: the document's indentation between
// elements, not data.
bool only_white_space(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// An object in the description's order, of the elements with text; text
// is kept as the document writes it.
Json description_object(const std::optional<Properties>& description) {
    if (!description) return nullptr;
    Json object = Json::object();
    for (const auto& [key, value] : description->entries())
        if (value && !only_white_space(*value)) object[key] = *value;
    return object;
}

// New columns go at the end: scripts read the columns by their place.
constexpr std::array<std::string_view, 14> CSV_HEADER{
    "section",    "name",        "address",  "link", "model",           "firmware",
    "uuid",       "maker_model", "settings", "tag",  "adapter_address", "shares_address_with",
    "gone_since", "adapter"};

Json device_object(const FoundDevice& device) {
    return Json{{"section", device.section},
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
                {"adapter", device.adapter},
                {"description", description_object(device.description)},
                {"shares_address_with", device.shares_address_with},
                {"gone_since", optional_text(device.gone_since)}};
}

// Text that is not UTF-8 cannot be written as JSON: replaced, not fatal.
std::string dump(const Json& json, int indent) {
    return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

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
                item["skipped"] = skip_reason_text(entry);
            }
            addresses.push_back(std::move(item));
        }
        adapters.push_back(Json{{"name", adapter.name}, {"addresses", std::move(addresses)}});
    }
    Json devices = Json::array();
    for (const FoundDevice& device : found) devices.push_back(device_object(device));
    const Json document{{"adapters", std::move(adapters)}, {"devices", std::move(devices)}};
    return dump(document, 2) + "\n";
}

std::string device_event_json(std::string_view event, std::string_view time,
                              const FoundDevice& device) {
    return dump(Json{{"event", event}, {"time", time}, {"device", device_object(device)}}, -1);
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

namespace {

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

}  // namespace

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
              device.adapter_address, joined(device.shares_address_with),
              device.gone_since.value_or(""), device.adapter});
    return out;
}

}  // namespace sondrik
