#include "discovery/description.h"

#include <expat.h>

#include <algorithm>
#include <memory>

#include "discovery/utf8.h"
#include "net/http_fetch.h"

namespace sondrik {

void Properties::set(const std::string& key, std::optional<std::string> value) {
    auto it = std::find_if(_entries.begin(), _entries.end(),
                           [&](const Entry& e) { return e.first == key; });
    if (it == _entries.end())
        _entries.emplace_back(key, std::move(value));
    else
        it->second = std::move(value);
}

bool Properties::contains(const std::string& key) const {
    return std::any_of(_entries.begin(), _entries.end(),
                       [&](const Entry& e) { return e.first == key; });
}

std::optional<std::string> Properties::get(const std::string& key) const {
    for (const auto& e : _entries)
        if (e.first == key) return e.second;
    return std::nullopt;
}

Properties record_properties(const SSDPRecord& record) {
    Properties p;
    p.set("server", record.server);
    p.set("version", record.version);
    p.set("location", record.location);
    p.set("ssdp_url", record.host);
    p.set("uuid", record.uuid);
    return p;
}

namespace {

// Separates namespace URI and local name in the names expat reports.
constexpr char NS_SEPARATOR = '\x01';

struct Flattener {
    UPnPDescription result;
    XML_Parser parser = nullptr;
    int depth = 0;  // the root element is depth 1
    bool root_closed = false;
    // The element at depth 2 or 3 whose own text is still being collected.
    std::string open_name;
    std::string open_text;
    bool collecting = false;

    void finish_own_text() {
        if (!collecting) return;
        collecting = false;
        result.set(open_name,
                   open_text.empty() ? std::nullopt : std::optional<std::string>(open_text));
    }

    static std::string local_name(const XML_Char* name) {
        std::string_view n(name);
        const auto at = n.rfind(NS_SEPARATOR);
        return std::string(at == std::string_view::npos ? n : n.substr(at + 1));
    }

    static void XMLCALL on_start(void* user, const XML_Char* name, const XML_Char**) {
        auto* f = static_cast<Flattener*>(user);
        f->finish_own_text();  // a child ends its parent's own text
        ++f->depth;
        if (f->depth == 2 || f->depth == 3) {
            f->open_name = local_name(name);
            f->open_text.clear();
            f->collecting = true;
            // Take the place now: a grandchild of the same name comes later.
            if (!f->result.contains(f->open_name)) f->result.set(f->open_name, std::nullopt);
        }
    }

    static void XMLCALL on_end(void* user, const XML_Char*) {
        auto* f = static_cast<Flattener*>(user);
        f->finish_own_text();
        if (--f->depth == 0) {
            // The document ends with its root element; bytes some devices
            // send after it (a NUL, a stray line) are not read.
            f->root_closed = true;
            XML_StopParser(f->parser, XML_FALSE);
        }
    }

    static void XMLCALL on_text(void* user, const XML_Char* text, int length) {
        auto* f = static_cast<Flattener*>(user);
        if (f->collecting) f->open_text.append(text, static_cast<std::size_t>(length));
    }
};

}  // namespace

std::optional<UPnPDescription> flatten_description(std::string_view text) {
    // What the handlers reach through their user data outlives the parser.
    Flattener flattener;
    // The text is already decoded: whatever the declaration says, it is UTF-8.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreateNS("UTF-8", NS_SEPARATOR), &XML_ParserFree);
    if (!parser) return std::nullopt;
    flattener.parser = parser.get();
    XML_SetUserData(parser.get(), &flattener);
    XML_SetElementHandler(parser.get(), &Flattener::on_start, &Flattener::on_end);
    XML_SetCharacterDataHandler(parser.get(), &Flattener::on_text);
    // External entities are never loaded (no handler is set), and expat's
    // protection against entity expansion stays on.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) !=
            XML_STATUS_OK &&
        !(flattener.root_closed && XML_GetErrorCode(parser.get()) == XML_ERROR_ABORTED))
        return std::nullopt;
    return std::move(flattener.result);
}

std::optional<UPnPDescription> description_from_body(std::string_view body) {
    if (!is_valid_utf8(body)) return std::nullopt;
    // libcurl hands over the body alone: a blank line in it is part of the
    // document, never the end of a header block.
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (body.substr(0, bom.size()) == bom) body.remove_prefix(bom.size());
    return flatten_description(body);
}

std::optional<UPnPDescription> fetch_description(const std::string& url, std::stop_token stop) {
    std::optional<std::string> body = net::http_get(url, {}, std::move(stop));
    if (!body) return std::nullopt;
    return description_from_body(*body);
}

std::optional<UPnPDescription> fetch_description_quickly(const std::string& url,
                                                         std::stop_token stop) {
    net::FetchLimits limits;
    limits.connect_timeout = std::chrono::milliseconds(1500);
    limits.total_timeout = std::chrono::milliseconds(2000);
    limits.attempts = 1;
    std::optional<std::string> body = net::http_get(url, limits, std::move(stop));
    if (!body) return std::nullopt;
    return description_from_body(*body);
}

}  // namespace sondrik
