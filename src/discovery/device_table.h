// The device table as the workers see it: where admission and the legacy
// search put their rows. Implementations take whatever lock they need
// themselves, so every call is safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "discovery/description.h"

namespace sondrik {

// Row tags.
inline constexpr std::string_view TAG_LOCAL = "local";
inline constexpr std::string_view TAG_NOT_LOCAL = "not_local";
inline constexpr std::string_view TAG_OLD_LOCAL = "old_local";

class DeviceTable {
  public:
    virtual ~DeviceTable() = default;
    // Adds an SSDP row at its sorted place, or drops it as a duplicate, as
    // one step that clearing the table cannot come between. uuid: none for a
    // foreign device, empty text for a maker's model whose settings cannot
    // be changed, else the device's UUID.
    virtual void insert_ssdp_item(const std::string& name, const std::string& link,
                                  const std::string& ip_address,
                                  const std::optional<std::string>& uuid,
                                  const Properties& other_data, std::string_view tag) = 0;
    virtual void add_row_old_item(const std::string& name, const std::string& link,
                                  std::string_view tag) = 0;
    // True when an SSDP row for this address is listed (or was dropped for
    // it) since the table was last cleared: a new one would be dropped too.
    virtual bool lists_address(const std::string& ip_address) = 0;
};

}  // namespace sondrik
