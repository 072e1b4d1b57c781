// The real fetch against a description server on loopback that keeps its
// connection open after the answer, as the UPnP servers of real networks
// do, or ends it at other moments. libcurl closes a kept connection only
// when its handle is cleaned up, through the fetch's own socket callbacks:
// those must still have what they use by then.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <string>
#include <thread>

#include "net/http_fetch.h"

namespace sondrik::net {
namespace {

using namespace std::chrono_literals;

const std::string DOCUMENT = "<root><device><friendlyName>Kept</friendlyName></device></root>";

enum class After {
    keep_open,     // HTTP/1.1 keep-alive: open until the client closes it
    close,         // closes right after the body, keep-alive announced all the same
    http10_close,  // HTTP/1.0, Connection: close, then closes
};

// One connection at a time on 127.0.0.1, answered with DOCUMENT.
class Server {
  public:
    explicit Server(After after) : _after(after) {
        _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(_listener, 8) != 0 ||
            ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        _port = ntohs(address.sin_port);
        _thread = std::jthread([this](std::stop_token stop) { _serve(stop); });
    }
    ~Server() {
        _thread.request_stop();
        _thread.join();
        ::close(_listener);
    }

    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(_port) + "/description.xml";
    }
    // Connections the client itself closed after its answer.
    int closed_by_client() const { return _closed_by_client; }
    int requests() const { return _requests; }

  private:
    static bool readable(int fd, std::chrono::milliseconds wait) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
    }

    void _serve(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            if (!readable(_listener, 20ms)) continue;
            const int fd = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            _answer(fd, stop);
            ::close(fd);
        }
    }

    void _answer(int fd, const std::stop_token& stop) {
        std::string request;
        char chunk[2048];
        while (request.find("\r\n\r\n") == std::string::npos) {
            if (stop.stop_requested()) return;
            if (!readable(fd, 20ms)) continue;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            request.append(chunk, static_cast<std::size_t>(n));
        }
        ++_requests;
        const std::string head =
            _after == After::http10_close
                ? "HTTP/1.0 200 OK\r\nConnection: close\r\n"
                : "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nKeep-Alive: timeout=30\r\n";
        const std::string answer =
            head + "Content-Type: text/xml\r\nContent-Length: " + std::to_string(DOCUMENT.size()) +
            "\r\n\r\n" + DOCUMENT;
        (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        if (_after != After::keep_open) return;
        // Open until the client goes, as a server with a long idle time.
        while (!stop.stop_requested()) {
            if (!readable(fd, 20ms)) continue;
            if (::recv(fd, chunk, sizeof chunk, 0) <= 0) {
                ++_closed_by_client;
                return;
            }
        }
    }

    After _after;
    int _listener = -1;
    std::uint16_t _port = 0;
    std::atomic<int> _closed_by_client{0};
    std::atomic<int> _requests{0};
    std::jthread _thread;
};

TEST(HttpFetch, KeptAndDroppedConnectionsGiveTheDocumentAndAreClosedByTheFetch) {
    const struct {
        const char* what;
        After after;
    } cases[] = {
        {"keep-alive, open until the client closes", After::keep_open},
        {"keep-alive announced, closed after the body", After::close},
        {"HTTP/1.0, closed after the body", After::http10_close},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Server server(c.after);
        // Several fetches in a row, each with a handle of its own.
        for (int i = 0; i < 3; ++i) {
            const std::optional<std::string> body = http_get(server.url());
            ASSERT_TRUE(body.has_value());
            EXPECT_EQ(*body, DOCUMENT);
        }
        EXPECT_EQ(server.requests(), 3);
        if (c.after == After::keep_open) {
            // Nothing kept open after the fetch: the server saw each go.
            const auto until = std::chrono::steady_clock::now() + 2s;
            while (server.closed_by_client() < 3 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(10ms);
            EXPECT_EQ(server.closed_by_client(), 3);
        }
    }
}

TEST(HttpFetch, KeptConnectionsOfFetchesOnManyThreadsAtOnce) {
    Server server(After::keep_open);
    std::atomic<int> fetched{0};
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&] {
                if (http_get_once(server.url(), FetchLimits{}).outcome == FetchOutcome::ok)
                    ++fetched;
            });
    }
    EXPECT_EQ(fetched, 8);
}

}  // namespace
}  // namespace sondrik::net
