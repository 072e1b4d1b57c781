// The search of addresses beyond multicast's reach: the search request sent
// to each address by unicast (HOST: the address and port 1900, the same
// ST), paced, over one socket, and its answers read with the search's
// rules: reading ends a second after the last send and the last new device,
// ten seconds after the first send at most.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include "net/repeated_request.h"
#include "net/udp_socket.h"

namespace sondrik {

// Requests a second at most, and how many may go out at once.
inline constexpr double UNICAST_RATE = 200;
inline constexpr double UNICAST_BURST = 1;
// The sends a search makes at most: what the pace allows in 8 s, so that
// the last answers are read within the search's cap.
inline constexpr std::size_t UNICAST_SEND_BUDGET = 1600;

// The search request for one address.
std::string unicast_search_request(const std::string& address);

// How many times each of `addresses` addresses is asked: three copies, as
// the multicast search sends, while they fit in the budget; once at least.
std::size_t unicast_copies(std::size_t addresses);

struct UnicastSweepResult {
    std::size_t addresses = 0;  // to ask
    std::size_t asked = 0;      // asked at least once (fewer when the budget ran out)
    std::size_t sent = 0;       // requests sent, copies included
    std::size_t answers = 0;    // datagrams that reached the socket
    std::error_code error;      // why the socket could not be opened or bound
};

// One sweep over `addresses`: each copy of the list goes out in order, at
// the pace above, a copy half a second after the previous one began at the
// earliest. `heard` says what each datagram was (news holds the reading
// open). A stop ends it at once.
UnicastSweepResult unicast_sweep(const std::vector<std::string>& addresses,
                                 const std::function<net::Heard(const net::Datagram&)>& heard,
                                 std::stop_token stop = {});

}  // namespace sondrik
