#include "net/http_fetch.h"

#include "net/location.h"
#include "net/neighbours.h"

namespace sondrik::net {

std::optional<std::string> http_get(const std::string& url, const FetchLimits& limits,
                                    std::stop_token stop) {
    const std::optional<Location> location = parse_location(url);
    const std::string host = location ? location->host : std::string();
    bool held_back = false;
    const AttemptFunction attempt = [&](const FetchLimits& attempt_limits) {
        FetchAttempt result = http_get_once(url, attempt_limits, stop);
        // The kernel drops the SYN to a device it cannot make a neighbour
        // entry for and reports nothing: such an attempt looks lost. The
        // table's own numbers, read now, tell it apart.
        if (result.outcome == FetchOutcome::lost && !result.connected && !fetch_stopped(stop)) {
            if (const std::optional<NeighbourTable> table = neighbour_shortage_for(host)) {
                result.outcome = FetchOutcome::local;
                NeighbourHoldBackLog::shared().record(std::chrono::steady_clock::now(), *table,
                                                      !held_back);
                held_back = true;
            }
        }
        return result;
    };
    return fetch_with_retries(attempt, limits, ConnectionPacer::shared(), stop);
}

}  // namespace sondrik::net
