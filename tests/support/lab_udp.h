// A UDP socket of the program's own kind, opened inside a lab namespace for
// the core's lab tests: what it sends leaves by that namespace's interface,
// as another host's would.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "net/udp_socket.h"

namespace sondrik::testing {

// Bound to (ip, port) in `netns`; null, with a test failure, when it cannot be.
inline std::unique_ptr<net::UdpSocket> socket_in(const std::string& netns, const std::string& ip,
                                                 std::uint16_t port = 0) {
    std::unique_ptr<net::UdpSocket> socket;
    std::string failure;
    // Only this short-lived thread enters the namespace; the socket stays in it.
    std::thread([&] {
        const int fd = ::open(("/var/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
            failure = "cannot enter " + netns;
        } else {
            socket = std::make_unique<net::UdpSocket>();
            if (socket->bind(ip, port)) failure = "cannot bind " + ip;
        }
        if (fd >= 0) ::close(fd);
    }).join();
    EXPECT_EQ(failure, "");
    return failure.empty() ? std::move(socket) : nullptr;
}

}  // namespace sondrik::testing
