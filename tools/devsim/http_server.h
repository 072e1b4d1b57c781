// The emulated devices' HTTP side: each device that serves a description
// gets a listening socket on its own address and http_port, so a device
// without one refuses connections even when its neighbours on the same port
// serve theirs.
//
// One acceptor thread watches the listening sockets and every connection
// that waits for a request: new ones, and kept-alive ones between requests.
// Once a request arrives it hands the connection to a fixed pool of worker
// threads; the worker answers it (and any request already read behind it)
// and gives the connection back to the acceptor unless it is to be closed.
// Waiting connections thus hold no thread; the acceptor closes them after
// kKeepAliveIdleTimeout without a request.
//
// A connection occupies a worker for as long as its response lasts: the
// slow fault modes (slowhead, stall, endless, trickle, hugebody) each hold one until
// they end or the client goes away, and other connections wait meanwhile.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "device_config.h"

namespace devsim {

inline constexpr auto kSlowHeadDelay = std::chrono::seconds(3);
inline constexpr auto kStallTime = std::chrono::seconds(30);
inline constexpr auto kEndlessInterval = std::chrono::milliseconds(100);
// The trickle fault: kTrickleBytes every kTrickleInterval, 256 bytes a second.
inline constexpr size_t kTrickleBytes = 32;
inline constexpr auto kTrickleInterval = std::chrono::milliseconds(125);

// Like common embedded and media servers: a connection may wait this long
// for its next request, and carries this many responses at most.
inline constexpr auto kKeepAliveIdleTimeout = std::chrono::seconds(5);
inline constexpr size_t kKeepAliveMaxRequests = 100;
// connection=close-mid-request reads this much of the second request.
inline constexpr size_t kMidRequestBytes = 16;

inline constexpr size_t kDefaultHttpThreads = 32;
inline constexpr size_t kMaxHttpThreads = 1024;

class DescriptionServer {
  public:
    // The devices must outlive the server.
    DescriptionServer(std::vector<const DeviceConfig*> devices, size_t threads);
    ~DescriptionServer();
    DescriptionServer(const DescriptionServer&) = delete;
    DescriptionServer& operator=(const DescriptionServer&) = delete;

    // Binds and listens on every serving device's address, then starts the
    // threads. Throws std::runtime_error naming the address that failed.
    void start();

    // Stops accepting, ends the responses in progress and joins the threads.
    void stop();

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace devsim
