// The limits of a description fetch and how one attempt at it ended: what
// the transfer, the retry rules and their callers share.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

namespace sondrik::net {

// How one attempt ended.
enum class FetchOutcome {
    ok,
    // The network lost it: no connection (time-out, refused, reset), a
    // silent server, a body cut off. Worth another attempt.
    lost,
    // This host ran short (neighbour table, buffers, ports): says nothing
    // about the device. Worth another attempt once the host has had time,
    // and not counted against the device.
    local,
    // The device answered, and the answer is no description: an HTTP error
    // status, a body over the cap, a refused protocol or redirect, a server
    // that keeps sending too slowly. Asking again gives the same answer.
    answered,
};

// The numbers below are sized together; see the reasoning at each.
struct FetchLimits {
    // TCP sends its first SYN again after 1 s and its second after 3 s: a
    // lost SYN or SYN-ACK costs a second, and 3 s leaves room for it. A
    // handshake lost twice is left to the next attempt.
    std::chrono::milliseconds connect_timeout{3000};
    // Once the answer has begun, no byte for this long fails the attempt
    // (a server that stopped halfway). Looked at each time libcurl reports
    // progress, which it does at least once a second: a stalled answer ends
    // between one and two read time-outs after its last byte.
    std::chrono::milliseconds read_timeout{1000};
    // One attempt, connection and redirects included. A server that took
    // the connection has all of it for its first byte: a busy or just-woken
    // device answers late, and is slow, not gone. A description is a few
    // kilobytes that a device on the LAN sends in milliseconds once it
    // answers; so this also ends one that keeps sending slowly. It must
    // exceed the connect time-out (a connection made late still gets half
    // a second).
    std::chrono::milliseconds total_timeout{3500};
    std::size_t max_body = 1024 * 1024;
    long max_redirects = 5;

    // Attempts after a loss, and the pause before each further one: short,
    // as a loss on a LAN is a dropped packet, not a busy server, but long
    // enough that a burst of drops (a switch's queue) has passed.
    int attempts = 3;
    std::array<std::chrono::milliseconds, 2> backoff{std::chrono::milliseconds(500),
                                                     std::chrono::milliseconds(1000)};
    // The whole fetch, all attempts: 3 x 3.5 s + 0.5 s + 1 s = 12 s, so that
    // the three attempts always fit; the last one is cut short to end by it.
    // Time lost to this host's own shortage is not the device's: attempts
    // that ended for a local reason, and the pauses after them, move the
    // deadline on (within the host's patience, below).
    std::chrono::milliseconds deadline{12000};
    // An attempt with less time than this left is not started: it could not
    // make a connection, and libcurl reads a time-out of zero as none.
    std::chrono::milliseconds min_attempt{250};
    // How much longer than its deadline a fetch held back by the host's
    // shortage may take, counted from its own start, whatever the program's
    // other fetches do; and how long it keeps trying while none of them
    // makes a connection. A full neighbour table frees entries only once
    // they have been idle for some seconds after the kernel's reachable
    // time (15 to 45 s, drawn at random per interface): 60 s covers the
    // longest such wait. The wait for the pacing of the first attempt
    // counts as the host's too.
    std::chrono::milliseconds host_patience{60000};
    // The pause after a local failure: the neighbour table frees entries
    // some seconds after their last use, buffers and ports sooner.
    std::chrono::milliseconds local_backoff{700};
};

// One attempt. os_error is the system's error number of a failed transfer,
// as libcurl reports it, or 0.
struct FetchAttempt {
    FetchOutcome outcome = FetchOutcome::lost;
    std::string body;
    int os_error = 0;
    bool connected = false;  // a connection was made (also when it failed later)
};

}  // namespace sondrik::net
