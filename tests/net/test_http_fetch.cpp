// The real fetch against a description server on loopback that keeps its
// connection open after the answer, as the UPnP servers of real networks
// do, or ends it at other moments. libcurl closes a kept connection only
// when its handle is cleaned up, through the fetch's own socket callbacks:
// those must still have what they use by then.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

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

// When and how much of the answer a server sends.
struct Pace {
    std::chrono::milliseconds head_delay{0};  // before the head of each answer
    bool stall_midway = false;    // half the document, then nothing until the client goes
    bool redirect_first = false;  // the first request of all is sent elsewhere at once
};

// One connection at a time on a loopback address (127.0.0.1 unless told),
// answered with DOCUMENT.
class Server {
  public:
    explicit Server(After after, Pace pace = {}, in_addr_t ip = INADDR_LOOPBACK)
        : _after(after), _pace(pace) {
        _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(ip);
        socklen_t length = sizeof address;
        if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(_listener, 8) != 0 ||
            ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        _port = ntohs(address.sin_port);
        char text[INET_ADDRSTRLEN];
        _ip = ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        _thread = std::jthread([this](std::stop_token stop) { _serve(stop); });
    }
    ~Server() {
        _thread.request_stop();
        _thread.join();
        ::close(_listener);
    }

    std::string url() const {
        return "http://" + _ip + ":" + std::to_string(_port) + "/description.xml";
    }
    std::uint16_t port() const { return _port; }
    // Where the redirect of Pace::redirect_first points, "/again.xml" unless
    // set before the first request.
    void redirect_to(const std::string& location) {
        std::lock_guard lock(_mutex);
        _redirect_location = location;
    }
    // Requests that carried an Authorization header.
    int with_credentials() const { return _with_credentials; }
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

    // Waits, unless the test ends meanwhile.
    static bool pause(std::chrono::milliseconds wait, const std::stop_token& stop) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until)
            if (stop.stop_requested())
                return false;
            else
                std::this_thread::sleep_for(10ms);
        return true;
    }

    // The requests of one connection.
    void _answer(int fd, const std::stop_token& stop) {
        std::string pending;
        char chunk[2048];
        for (int answered = 0;; ++answered) {
            std::size_t end;
            while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                if (stop.stop_requested()) return;
                if (!readable(fd, 20ms)) continue;
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    // Kept open until the client went, as a server with a
                    // long idle time.
                    if (_after == After::keep_open && answered > 0 && pending.empty())
                        ++_closed_by_client;
                    return;
                }
                pending.append(chunk, static_cast<std::size_t>(n));
            }
            std::string request_head = pending.substr(0, end + 2);
            for (char& c : request_head) c = static_cast<char>(std::tolower(c));
            if (request_head.find("\r\nauthorization:") != std::string::npos) ++_with_credentials;
            pending.erase(0, end + 4);
            const bool redirect = _pace.redirect_first && _requests == 0;
            ++_requests;
            if (!redirect && !pause(_pace.head_delay, stop)) return;
            const std::string head =
                _after == After::http10_close
                    ? "HTTP/1.0 " + std::string(redirect ? "302 Found" : "200 OK") +
                          "\r\nConnection: close\r\n"
                    : "HTTP/1.1 " + std::string(redirect ? "302 Found" : "200 OK") +
                          "\r\nConnection: keep-alive\r\nKeep-Alive: timeout=30\r\n";
            const std::string body = redirect             ? std::string()
                                     : _pace.stall_midway ? DOCUMENT.substr(0, DOCUMENT.size() / 2)
                                                          : DOCUMENT;
            std::string location;
            {
                std::lock_guard lock(_mutex);
                location = "Location: " + _redirect_location + "\r\n";
            }
            const std::string answer =
                head + (redirect ? location : "") + "Content-Type: text/xml\r\nContent-Length: " +
                std::to_string(redirect ? 0 : DOCUMENT.size()) + "\r\n\r\n" + body;
            (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            if (_after != After::keep_open && !_pace.stall_midway) return;
        }
    }

    After _after;
    Pace _pace;
    int _listener = -1;
    std::uint16_t _port = 0;
    std::string _ip;
    std::mutex _mutex;
    std::string _redirect_location = "/again.xml";
    std::atomic<int> _with_credentials{0};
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

// A URL that names an address is fetched from that address alone: a
// redirect to another gets no connection, and is the server's answer (no
// retries). User information, in the URL or a redirect's, is never sent.
TEST(HttpFetch, StaysOnTheAddressAndSendsNoCredentials) {
    Server other(After::close, {}, INADDR_LOOPBACK + 1);  // 127.0.0.2
    Server away(After::close, {.redirect_first = true});
    away.redirect_to(other.url());
    EXPECT_EQ(http_get(away.url()), std::nullopt);
    EXPECT_EQ(away.requests(), 1);
    EXPECT_EQ(other.requests(), 0);

    Server same(After::close, {.redirect_first = true});
    const std::string here = "127.0.0.1:" + std::to_string(same.port());
    same.redirect_to("http://user:secret@" + here + "/again.xml");
    EXPECT_EQ(http_get("http://admin:secret@" + here + "/description.xml"), DOCUMENT);
    EXPECT_EQ(same.requests(), 2);
    EXPECT_EQ(same.with_credentials(), 0);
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

// A server that took the connection has the attempt's whole time to begin
// its answer (a busy or just-woken device), also after a redirect; one that
// stops halfway is given up by the read rule and is worth another attempt,
// where a server still sending at the attempt's end would not be.
TEST(HttpFetch, AnAnswerMayBeginLateButNotStopHalfway) {
    const auto late = 1500ms;  // past the read time-out, well within the attempt's time
    ASSERT_GT(late, FetchLimits{}.read_timeout);
    ASSERT_LT(late + 1s, FetchLimits{}.total_timeout);
    const struct {
        const char* what;
        After after;
        Pace pace;
        FetchOutcome outcome;
    } cases[] = {
        {"head 1.5 s late", After::close, {late}, FetchOutcome::ok},
        {"head 1.5 s late, HTTP/1.0", After::http10_close, {late}, FetchOutcome::ok},
        {"redirected at once, then the head 1.5 s late",
         After::keep_open,
         {late, false, true},
         FetchOutcome::ok},
        {"half the document, then silence", After::keep_open, {0ms, true}, FetchOutcome::lost},
    };
    std::vector<std::unique_ptr<Server>> servers;
    std::vector<std::future<FetchAttempt>> attempts;
    for (const auto& c : cases) {
        servers.push_back(std::make_unique<Server>(c.after, c.pace));
        attempts.push_back(std::async(std::launch::async, [url = servers.back()->url()] {
            return http_get_once(url, FetchLimits{});
        }));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const FetchAttempt attempt = attempts[i].get();
        EXPECT_EQ(attempt.outcome, cases[i].outcome);
        EXPECT_TRUE(attempt.connected || attempt.outcome == FetchOutcome::ok);
        if (cases[i].outcome == FetchOutcome::ok) {
            EXPECT_EQ(attempt.body, DOCUMENT);
        }
    }
}

// The read rule alone: a first byte may come at any time, later bytes
// within the read time-out of the one before; an answer that another one
// follows leaves the next its own first byte to wait for.
TEST(ReadWatch, WaitsForTheFirstByteThenForEachNext) {
    using time_point = ReadWatch::time_point;
    const time_point t0 = time_point{} + 1h;
    {
        ReadWatch watch(1000ms);
        EXPECT_FALSE(watch.stalled(t0 + 3s));  // no byte yet
        watch.received(t0 + 3s);
        EXPECT_FALSE(watch.stalled(t0 + 4s));
        EXPECT_TRUE(watch.stalled(t0 + 4s + 1ms));
        watch.received(t0 + 4s + 1ms);
        EXPECT_FALSE(watch.stalled(t0 + 5s));
    }
    for (const long status : {100L, 101L, 301L, 302L, 307L, 308L}) {
        SCOPED_TRACE(status);
        ReadWatch watch(1000ms);
        watch.received(t0);
        watch.head_ended(status);
        EXPECT_FALSE(watch.stalled(t0 + 3s));
        watch.received(t0 + 3s);
        EXPECT_TRUE(watch.stalled(t0 + 5s));
    }
    for (const long status : {200L, 204L, 404L, 500L, 0L}) {
        SCOPED_TRACE(status);
        ReadWatch watch(1000ms);
        watch.received(t0);
        watch.head_ended(status);
        EXPECT_TRUE(watch.stalled(t0 + 2s));
    }
}

}  // namespace
}  // namespace sondrik::net
