// Test-side tools for driving sondrik2-devsim inside the lab: a child process
// running in a device namespace with its output collected line by line, and
// UDP sockets in the host namespace that search and listen.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace labtest {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// An upper time bound stretched by SONDRIK_TEST_TIMEOUT_SCALE (slow machines,
// sanitizer builds); lower bounds stay as they are.
milliseconds slack(milliseconds bound);

// Name or address from the lab's environment; empty when unset.
std::string labEnv(const char* name);

// Path of the simulator binary under test (set from the command line).
extern std::string g_devsim_path;

// Runs `ip ARGS...` (no shell) and tells whether it succeeded.
bool runIp(const std::vector<std::string>& args);

class DevsimProcess {
  public:
    // Starts `ip netns exec NS devsim ARGS...`. With `null_stdin` the
    // simulator reads /dev/null; otherwise send() writes to its stdin.
    DevsimProcess(const std::string& ns, const std::vector<std::string>& args,
                  bool null_stdin = false);
    ~DevsimProcess();
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    bool waitReady(milliseconds timeout = milliseconds(5000));
    // Waits until at least `count` stdout lines start with `prefix`.
    bool waitForCount(const std::string& prefix, size_t count, milliseconds timeout);
    std::vector<std::string> lines() const;
    std::vector<std::string> linesStartingWith(const std::string& prefix) const;
    std::string errors() const;

    void send(const std::string& text);
    void signal(int sig);
    // Exit code (or 128 + signal); nullopt while still running at the timeout.
    std::optional<int> waitExit(milliseconds timeout);
    bool running() { return !waitExit(milliseconds(0)).has_value(); }

  private:
    void readOutput(int out_fd, int err_fd);

    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    std::optional<int> exit_code_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::string partial_;
    std::string errors_;
};

struct Received {
    std::string from_ip;
    uint16_t from_port = 0;
    std::string data;
    int ttl = -1;          // IP TTL, when asked for
    unsigned ifindex = 0;  // arrival interface
    Clock::time_point at;
};

class UdpSocket {
  public:
    // Binds local_ip:port; multicast goes out through local_ip's interface
    // and is not looped back to this host.
    explicit UdpSocket(const std::string& local_ip, uint16_t port = 0);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    uint16_t port() const { return port_; }
    void joinSsdpGroup(const char* ifname);
    void sendTo(const std::string& ip, uint16_t port, std::string_view data);
    void search(const std::string& st, int mx = 1);  // to 239.255.255.250:1900

    // Collects datagrams until `count` have arrived or `timeout` passes,
    // then for `grace` longer to catch any extra ones.
    std::vector<Received> receive(size_t count, milliseconds timeout,
                                  milliseconds grace = milliseconds(250));

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// What a raw HTTP request got back, byte for byte.
struct HttpReply {
    int connect_error = 0;                         // errno of a failed connect, else 0
    std::string raw;                               // everything received
    bool closed = false;                           // the server closed the connection
    std::optional<milliseconds> first_byte_after;  // since the request was sent

    bool complete() const { return raw.find("\r\n\r\n") != std::string::npos; }
    int status() const;                               // 0 without a status line
    std::string header(std::string_view name) const;  // first value, any case
    std::string body() const;                         // after the header block
};

// Sends "METHOD PATH HTTP/1.1" with a Host header and reads until the server
// closes, `timeout` passes or `max_bytes` have arrived. The connection is
// closed (abortively when data is still coming) on return.
HttpReply httpRequest(const std::string& ip, uint16_t port, const std::string& path,
                      milliseconds timeout, const std::string& method = "GET",
                      size_t max_bytes = size_t{1} << 20);

// "METHOD PATH VERSION" with a Host header and `extra_headers` (whole lines
// with their CR LF), as a client that keeps its connection would send it.
std::string httpRequestText(const std::string& host, const std::string& path,
                            const std::string& extra_headers = "",
                            const std::string& version = "HTTP/1.1",
                            const std::string& method = "GET");

// A client connection that stays open across requests, for keep-alive.
class HttpConnection {
  public:
    // Connects at once; connectError() tells whether that failed.
    HttpConnection(const std::string& ip, uint16_t port);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    int connectError() const { return connect_error_; }
    void send(std::string_view bytes);

    // Reads one response as its framing delimits it (Content-Length, chunked,
    // or the headers alone after a HEAD request), or what arrived until the
    // server closed or `timeout` passed. Bytes after it wait for the next
    // call. `closed` in the reply says whether the server has closed so far.
    HttpReply readResponse(milliseconds timeout, bool head = false);

    // Waits for the server to close the connection without anything more
    // arriving; returns how long that took, or nullopt when it is still
    // open after `timeout` or sent bytes instead.
    std::optional<milliseconds> waitClosed(milliseconds timeout);

  private:
    // Reads what arrives until `deadline`, once; false when nothing came.
    bool receiveMore(Clock::time_point deadline);

    int fd_ = -1;
    int connect_error_ = 0;
    bool closed_ = false;
    std::string pending_;  // received, not yet returned
};

std::string searchMessage(const std::string& st, int mx = 1);
std::string hex(std::string_view bytes);

}  // namespace labtest
