// A device table that records the SSDP rows it is given, for tests of
// admission without widgets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "discovery/admission.h"

namespace sondrik::testing {

struct Row {
    std::string name, link, ip;
    std::optional<std::string> uuid;
    Properties props;
    std::string tag;
};

class RecordingTable : public DeviceTable {
  public:
    void insert_ssdp_item(const std::string& name, const std::string& link, const std::string& ip,
                          const std::optional<std::string>& uuid, const Properties& props,
                          std::string_view tag) override {
        std::lock_guard guard(_rows_mutex);
        rows.push_back({name, link, ip, uuid, props, std::string(tag)});
    }
    void add_row_old_item(const std::string&, const std::string&, std::string_view) override {}
    bool lists_address(const std::string& ip) override {
        std::lock_guard guard(_rows_mutex);
        return std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.ip == ip; });
    }
    // A copy of the rows, for reading while admissions may still insert.
    std::vector<Row> snapshot() {
        std::lock_guard guard(_rows_mutex);
        return rows;
    }
    std::vector<Row> rows;

  private:
    std::mutex _rows_mutex;
};

}  // namespace sondrik::testing
