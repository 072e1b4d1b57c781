// The fetch in the lab, where the host's name lookups go to 127.0.0.1: a
// stop ends a fetch that waits for a name server that never answers, as it
// ends one that waits for a connection or an answer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "net/http_fetch.h"
#include "net/udp_socket.h"
#include "support/child_process.h"

namespace sondrik::net {
namespace {

using namespace std::chrono_literals;
using testing::scaled;

// A name server on 127.0.0.1:53 that takes every question and answers none.
class SilentNameServer {
  public:
    SilentNameServer() {
        _fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        _bound = ::bind(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~SilentNameServer() { ::close(_fd); }
    bool bound() const { return _bound; }

  private:
    int _fd = -1;
    bool _bound = false;
};

TEST(FetchLab, AStopEndsAFetchWaitingForANameLookup) {
    SilentNameServer silent;
    ASSERT_TRUE(silent.bound()) << "UDP port 53 on 127.0.0.1 is taken in the lab";
    std::stop_source stop;
    std::optional<std::string> body = std::string("not yet");
    std::atomic<bool> ended{false};
    std::thread fetch([&] {
        body = http_get("http://device.invalid/description.xml", {}, stop.get_token());
        ended = true;
    });
    std::this_thread::sleep_for(500ms);  // the resolver waits 5 s for its first answer
    ASSERT_FALSE(ended) << "the name lookup did not wait: the test shows nothing";
    const auto stopped = std::chrono::steady_clock::now();
    stop.request_stop();
    fetch.join();
    // libcurl looks for a stop a few times a second during a lookup.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, scaled(700ms));
    EXPECT_FALSE(body);
    EXPECT_FALSE(network_stopped());
}

}  // namespace
}  // namespace sondrik::net
