#include "discovery/list_export.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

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
constexpr std::array<std::string_view, 16> CSV_HEADER{"section",
                                                      "name",
                                                      "address",
                                                      "link",
                                                      "model",
                                                      "firmware",
                                                      "uuid",
                                                      "maker_model",
                                                      "settings",
                                                      "tag",
                                                      "adapter_address",
                                                      "shares_address_with",
                                                      "gone_since",
                                                      "adapter",
                                                      "location_elsewhere",
                                                      "also_announced_from"};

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
                {"gone_since", optional_text(device.gone_since)},
                {"location_elsewhere", optional_text(device.location_elsewhere)},
                {"also_announced_from", device.also_announced_from}};
}

// One character of UTF-8 text: its code point and length in bytes; none
// when the bytes at `at` are not a well-formed character.
struct Character {
    std::uint32_t code_point = 0;
    std::size_t length = 1;
};

std::optional<Character> character_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80) return Character{first, 1};
    std::size_t length;
    std::uint32_t code_point;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        code_point = first & 0x1Fu;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        code_point = first & 0x0Fu;
        if (first == 0xE0) low = 0xA0;   // overlong
        if (first == 0xED) high = 0x9F;  // surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        code_point = first & 0x07u;
        if (first == 0xF0) low = 0x90;   // overlong
        if (first == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return std::nullopt;
    }
    if (text.size() - at < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(at + k);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return std::nullopt;
        code_point = (code_point << 6) | (next & 0x3Fu);
    }
    return Character{code_point, length};
}

bool is_c0_or_del(std::uint32_t c) {
    return c < 0x20 || c == 0x7F;
}

// Characters that are shown as escapes although they are well-formed text:
// C1 controls, and those that reorder or hide what is around them.
bool is_hidden_mark(std::uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || c == 0x2060 || (c >= 0x2066 && c <= 0x2069) ||
           c == 0xFEFF;
}

std::string escape(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Calls `piece` with each piece of the visible text in turn: a character as
// it came, or the escape that stands for it; and its width in characters.
template <typename Piece>
void for_each_visible(std::string_view text, LineBreaks breaks, Piece&& piece) {
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<Character> c = character_at(text, at);
        if (!c) {
            const std::string shown = escape("\\x%02x", static_cast<unsigned char>(text[at]));
            piece(std::string_view(shown), shown.size());
            ++at;
            continue;
        }
        const std::string_view as_sent = text.substr(at, c->length);
        const bool line_break =
            as_sent == "\n" || (as_sent == "\r" && text.substr(at + 1, 1) == "\n");
        if (breaks == LineBreaks::kept && line_break) {
            piece(as_sent, 0);
        } else if (is_c0_or_del(c->code_point)) {
            const std::string shown = escape("\\x%02x", c->code_point);
            piece(std::string_view(shown), shown.size());
        } else if (is_hidden_mark(c->code_point)) {
            const std::string shown = escape("\\u%04x", c->code_point);
            piece(std::string_view(shown), shown.size());
        } else {
            piece(as_sent, 1);
        }
        at += c->length;
    }
}

}  // namespace

// JSON whose strings hold no character that a terminal or a text view would
// take for a command or a mark: nlohmann escapes the C0 controls, the rest
// (DEL, C1, bidi and zero-width characters) become \u escapes here; they
// can stand only inside strings, so the values stay exactly what they were.
std::string without_hidden_marks(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t at = 0; at < json.size();) {
        const std::optional<Character> c = character_at(json, at);
        const std::size_t length = c ? c->length : 1;
        if (c && (c->code_point == 0x7F || is_hidden_mark(c->code_point)))
            out += escape("\\u%04x", c->code_point);
        else
            out.append(json, at, length);
        at += length;
    }
    return out;
}

namespace {

// Text that is not UTF-8 cannot be written as JSON: replaced, not fatal.
std::string dump(const Json& json, int indent) {
    return without_hidden_marks(json.dump(indent, ' ', false, Json::error_handler_t::replace));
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

std::string visible_text(std::string_view text, LineBreaks breaks) {
    std::string out;
    out.reserve(text.size());
    for_each_visible(text, breaks, [&out](std::string_view piece, std::size_t) { out += piece; });
    return out;
}

std::string visible_text_cut(std::string_view text, std::size_t max_characters) {
    std::string out;
    std::size_t width = 0;
    std::size_t kept = 0;  // bytes of `out` that fit before an ellipsis
    for_each_visible(text, LineBreaks::escaped, [&](std::string_view piece, std::size_t chars) {
        width += chars;
        if (width < max_characters) kept = out.size() + piece.size();
        if (width <= max_characters) out += piece;
    });
    if (width <= max_characters) return out;
    if (max_characters == 0) return {};
    out.resize(kept);
    return out + "\u2026";
}

std::string csv_field(std::string_view text) {
    // OWASP's advice against CSV injection: such a cell is text to a
    // spreadsheet only after a leading '.
    const bool formula =
        !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    std::string shown;
    if (formula) shown += '\'';
    shown += visible_text(text, LineBreaks::kept);
    if (shown.find_first_of(",\"\r\n") == std::string::npos) return shown;
    std::string out = "\"";
    for (char c : shown) {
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
              device.gone_since.value_or(""), device.adapter,
              device.location_elsewhere.value_or(""), joined(device.also_announced_from)});
    return out;
}

}  // namespace sondrik
