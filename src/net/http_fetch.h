// HTTP(S) GET of a device's description document with the limits a hostile
// peer calls for: connect and per-read time-outs, http and https only (also
// on redirects), a bounded number of redirects and a cap on the body size.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace sondrik::net {

struct FetchLimits {
    std::chrono::milliseconds connect_timeout{1000};
    // No byte for this long fails the transfer.
    std::chrono::milliseconds read_timeout{1000};
    std::size_t max_body = 1024 * 1024;
    long max_redirects = 5;
};

// The body of a successful (2xx) GET, or nothing on any failure.
std::optional<std::string> http_get(const std::string& url, const FetchLimits& limits = {});

}  // namespace sondrik::net
