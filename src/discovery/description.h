// A device's description document flattened to an ordered map: the root
// element's children and grandchildren by local name, with their own text.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discovery/ssdp_record.h"

namespace sondrik {

// Text-keyed properties in first-insertion order; a value is absent for an
// element without text of its own. Also carries an SSDPRecord's fields.
class Properties {
  public:
    using Entry = std::pair<std::string, std::optional<std::string>>;

    // Sets the value; a new key goes last, a known key keeps its place.
    void set(const std::string& key, std::optional<std::string> value);
    bool contains(const std::string& key) const;
    // The value, or nothing when the key is missing or its value absent.
    std::optional<std::string> get(const std::string& key) const;
    const std::vector<Entry>& entries() const { return _entries; }
    bool operator==(const Properties&) const = default;

  private:
    std::vector<Entry> _entries;
};

using UPnPDescription = Properties;

// The record's fields in their order: server, version, location, host (under
// the key "ssdp_url"), uuid.
Properties record_properties(const SSDPRecord& record);

// Flattens a description document held as text; nothing when it is not
// well-formed XML.
std::optional<UPnPDescription> flatten_description(std::string_view text);

// A fetched body to a description: it must be UTF-8 and is the document as
// it is (a leading byte-order mark is skipped).
std::optional<UPnPDescription> description_from_body(std::string_view body);

// Fetches and flattens a description document; nothing on any failure, and
// when a stop is requested through `stop` before it is done.
std::optional<UPnPDescription> fetch_description(const std::string& url, std::stop_token stop = {});

// The same, within shorter bounds: whether a device still answers where it
// was. One attempt, which a lost SYN (sent again after 1 s) still fits in:
// an address that no longer answers costs a second and a half, not the
// whole fetch's twelve.
std::optional<UPnPDescription> fetch_description_quickly(const std::string& url,
                                                         std::stop_token stop = {});

}  // namespace sondrik
