#include "net/http_fetch.h"

#include "net/location.h"
#include "net/neighbours.h"

namespace sondrik::net {

std::optional<std::string> http_get(const std::string& url, const FetchLimits& limits,
                                    std::stop_token stop) {
    const std::optional<Location> location = parse_location(url);
    const std::string host = location ? location->host : std::string();
    const AttemptFunction attempt = [&](const FetchLimits& attempt_limits) {
        // The kernel drops the SYN to a device it cannot make a neighbour
        // entry for and reports nothing: such an attempt looks lost. The
        // table's own count of refusals tells it apart.
        const std::optional<std::uint64_t> fulls_before = neighbour_table_fulls();
        FetchAttempt result = http_get_once(url, attempt_limits, stop);
        if (result.outcome == FetchOutcome::lost && !result.connected && !fetch_stopped(stop) &&
            lacked_neighbour_entry(host, fulls_before))
            result.outcome = FetchOutcome::local;
        return result;
    };
    return fetch_with_retries(attempt, limits, ConnectionPacer::shared(), stop);
}

}  // namespace sondrik::net
