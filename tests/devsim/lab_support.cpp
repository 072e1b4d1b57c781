// Process and socket helpers for the simulator's lab tests.
#include "lab_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace labtest {

// Runs the simulator as a child process inside a network namespace and talks to it over UDP and
// HTTP from the test side. A background thread splits the child's stdout into lines under a mutex,
// and the waiting methods sleep on a condition variable until those lines satisfy them. The HTTP
// helpers keep replies as raw bytes, which the reply type parses on demand; one helper closes
// after a single request, while the connection class buffers surplus bytes between responses.
// Failed system calls mostly surface as exceptions carrying errno, but a failed connect is stored
// for the test to inspect. The path below must be set before a simulator is started.
std::string g_devsim_path;

namespace {

// Reads errno on entry, so it has to be called before anything else can overwrite the value left
// by the failed call.
[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void checkedPipe(int fds[2]) {
    // Close-on-exec keeps these ends out of other children started later. A stray copy of a write
    // end would keep the reader from ever seeing end of file.
    if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe2");
}

}  // namespace

milliseconds slack(milliseconds bound) {
    const char* scale = std::getenv("SONDRIK_TEST_TIMEOUT_SCALE");
    // A value below 1 or one that is not a number (atof gives 0) counts as 1, so a bound is never
    // shortened. With 2.5, a bound of 200 ms becomes 500 ms.
    const double factor = scale ? std::max(1.0, std::atof(scale)) : 1.0;
    return milliseconds(static_cast<long long>(static_cast<double>(bound.count()) * factor));
}

// A variable that is set but empty looks the same as an unset one.
std::string labEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: bytes from 0x80 up would otherwise be negative where char is
    // signed and index outside the digits. "A\n" gives "410a".
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Neither argument is checked, so odd values go on the wire as given. The blank line at the end
// closes the header block.
std::string searchMessage(const std::string& st, int mx) {
    return "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: " +
           std::to_string(mx) + "\r\nST: " + st + "\r\n\r\n";
}

// ---------------------------------------------------------------- process

DevsimProcess::DevsimProcess(const std::string& ns, const std::vector<std::string>& args,
                             bool null_stdin) {
    if (ns.empty()) throw std::runtime_error("no lab namespace given");
    // The argument list is built before the fork because the child should not allocate: another
    // thread, such as a reader, may hold the heap lock at that moment and does not exist in the
    // child.
    std::vector<std::string> argv_storage = {"ip", "netns", "exec", ns, g_devsim_path};
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only once the vector is complete, since growing it can move the
    // strings and leave earlier pointers dangling.
    for (std::string& a : argv_storage) argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2], out[2], err[2];
    checkedPipe(in);
    checkedPipe(out);
    checkedPipe(err);
    pid_ = fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        if (null_stdin) {
            const int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, STDIN_FILENO);
        } else {
            dup2(in[0], STDIN_FILENO);
        }
        // dup2 leaves close-on-exec off on the new descriptor, so the three standard streams
        // survive the exec while the original pipe ends do not.
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // An exec call returns only on failure, so the fixed paths are tried in turn when PATH
        // does not lead to ip.
        execvp("ip", argv.data());
        execv("/usr/sbin/ip", argv.data());
        execv("/sbin/ip", argv.data());
        // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent.
        // If no ip could be run, waitExit() reports 127.
        _exit(127);
    }
    close(in[0]);
    // The parent must drop its copies of the write ends, or the reader would not reach end of file
    // after the child exits.
    close(out[1]);
    close(err[1]);
    if (null_stdin) {
        close(in[1]);
    } else {
        stdin_fd_ = in[1];
    }
    // The thread starts last, when all members it uses are constructed. It gets the read ends by
    // value and closes them itself at end of file.
    reader_ = std::thread([this, o = out[0], e = err[0]] { readOutput(o, e); });
}

// Waits without a time limit. A command that ends by a signal, or an ip that cannot be run (status
// 127), counts as failure.
bool runIp(const std::vector<std::string>& args) {
    std::vector<std::string> argv_storage = {"ip"};
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        execvp("ip", argv.data());
        execv("/usr/sbin/ip", argv.data());
        execv("/sbin/ip", argv.data());
        _exit(127);
    }
    int status = 0;
    // A wait interrupted by a signal is repeated, because status is filled in only when the child
    // has been reaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

DevsimProcess::~DevsimProcess() {
    if (!exit_code_ && pid_ > 0) {
        // SIGKILL cannot be caught, so the child ends even if it ignores other signals. waitExit()
        // then reaps it and normally joins the reader as well.
        kill(pid_, SIGKILL);
        waitExit(milliseconds(5000));
    }
    if (stdin_fd_ >= 0) close(stdin_fd_);
    // A std::thread that is destroyed while still joinable terminates the program, so a reader not
    // yet joined by waitExit() is joined here.
    if (reader_.joinable()) reader_.join();
}

// Runs on the reader thread until both pipes have ended. Polling them together keeps the child
// from blocking on a full stderr pipe while only stdout is read, or the other way round.
void DevsimProcess::readOutput(int out_fd, int err_fd) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open_count = 2;
    char buf[65536];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a closed pipe may report only POLLHUP,
            // and the read then returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the ended pipe no longer wakes the loop
                // while the other one is still open.
                fds[i].fd = -1;
                --open_count;
                continue;
            }
            // The lock is taken after the read, so callers of lines() or errors() are not held up
            // while the pipes are silent.
            std::lock_guard lock(mutex_);
            if (i == 1) {
                errors_.append(buf, static_cast<size_t>(n));
            } else {
                partial_.append(buf, static_cast<size_t>(n));
                size_t start = 0;
                // Only finished lines are published. "a\nb" yields "a" and leaves "b" in partial_;
                // a following "c\n" then completes "bc". Text without a final newline never shows
                // up in lines().
                for (size_t eol; (eol = partial_.find('\n', start)) != std::string::npos;
                     start = eol + 1) {
                    lines_.push_back(partial_.substr(start, eol - start));
                }
                partial_.erase(0, start);
            }
            changed_.notify_all();
        }
    }
}

bool DevsimProcess::waitReady(milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so a ready line that came earlier counts at once.
    // An exit of the simulator does not cut the wait short.
    return changed_.wait_for(lock, timeout, [&] {
        for (const auto& l : lines_) {
            if (l.starts_with("ready ")) return true;
        }
        return false;
    });
}

// The count covers all lines since the start, as lines_ is never cleared. To wait for one more
// after two matches, ask for 3.
bool DevsimProcess::waitForCount(const std::string& prefix, size_t count, milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        size_t n = 0;
        for (const auto& l : lines_) n += l.starts_with(prefix) ? 1 : 0;
        return n >= count;
    });
}

std::vector<std::string> DevsimProcess::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> DevsimProcess::linesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    // Works on the copy from lines(), which takes the lock itself; holding mutex_ here as well
    // would deadlock, as it is not recursive.
    for (const auto& l : lines()) {
        if (l.starts_with(prefix)) found.push_back(l);
    }
    return found;
}

std::string DevsimProcess::errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

// The text goes out as it is, with no newline added. A write that takes only part of it counts as
// an error.
void DevsimProcess::send(const std::string& text) {
    if (stdin_fd_ < 0) throw std::runtime_error("simulator has no stdin pipe");
    if (write(stdin_fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        fail("write to simulator");
    }
}

void DevsimProcess::signal(int sig) {
    // Once the child has been reaped its pid may belong to another process, so nothing is sent
    // after an exit code is known.
    if (!exit_code_) kill(pid_, sig);
}

// Polls every 10 ms. The result is kept in exit_code_, so later calls return it without another
// waitpid. A zero timeout makes a single check, which is what running() relies on.
std::optional<int> DevsimProcess::waitExit(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!exit_code_) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // A child killed by SIGKILL (9) gives 128 + 9 = 137.
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // What the process wrote last may still sit in the pipes: the
            // reader ends once it has read them to their end.
            if (reader_.joinable()) reader_.join();
            break;
        }
        if (r < 0 && errno != EINTR) fail("waitpid");
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return exit_code_;
}

// ---------------------------------------------------------------- HTTP

int HttpReply::status() const {
    // In "HTTP/1.1 200 OK" the code occupies characters 9 to 11, hence the minimum of 12 bytes.
    if (!raw.starts_with("HTTP/1.") || raw.size() < 12) return 0;
    return std::atoi(raw.substr(9, 3).c_str());
}

// Walks from one CR LF to the next, starting after the status line. A missing header and an empty
// value both give "". While the blank line has not arrived yet, the lines received so far are
// searched.
std::string HttpReply::header(std::string_view name) const {
    const size_t end = raw.find("\r\n\r\n");
    size_t pos = raw.find("\r\n");
    while (pos != std::string::npos && pos < end) {
        const size_t start = pos + 2;
        pos = raw.find("\r\n", start);
        const std::string line = raw.substr(start, pos - start);
        const size_t colon = line.find(':');
        // The first colon must sit right after a name of this length. For "ST: upnp:rootdevice"
        // and the name "ST" it is at 2, and the value starts at 4. pos has already moved on, so
        // continue goes to the next line.
        if (colon != name.size()) continue;
        if (strncasecmp(line.data(), name.data(), name.size()) != 0) continue;
        const size_t value = line.find_first_not_of(' ', colon + 1);
        return value == std::string::npos ? "" : line.substr(value);
    }
    return "";
}

// Chunk sizes are not decoded: a chunked body comes back with its framing.
std::string HttpReply::body() const {
    const size_t end = raw.find("\r\n\r\n");
    return end == std::string::npos ? "" : raw.substr(end + 4);
}

HttpReply httpRequest(const std::string& ip, uint16_t port, const std::string& path,
                      milliseconds timeout, const std::string& method, size_t max_bytes) {
    HttpReply reply;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail("socket");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
    // A host that drops the SYN must not hold the test for the kernel's
    // minutes of retries: the connect gives up after `timeout` too.
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    // timeval wants seconds and microseconds apart: 1500 ms is 1500000 µs, split into 1 and
    // 500000.
    timeval limit{static_cast<time_t>(whole / 1000000), static_cast<suseconds_t>(whole % 1000000)};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        // errno is saved before close, which may change it.
        reply.connect_error = errno;
        close(fd);
        return reply;
    }
    const std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + ip + ":" +
                                std::to_string(port) + "\r\nConnection: close\r\n\r\n";
    const auto sent = Clock::now();
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        close(fd);
        fail("send HTTP request");
    }
    const auto deadline = sent + timeout;
    std::vector<char> buf(65536);
    // The limit is tested between reads, so raw can pass max_bytes by up to one buffer less a
    // byte. closed stays false when the limit or the deadline ends the loop.
    while (reply.raw.size() < max_bytes) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0) {
            // Both an orderly end (0) and a receive error such as a reset (-1) are recorded as
            // closed.
            reply.closed = true;
            break;
        }
        if (!reply.first_byte_after) {
            reply.first_byte_after = std::chrono::duration_cast<milliseconds>(Clock::now() - sent);
        }
        reply.raw.append(buf.data(), static_cast<size_t>(n));
    }
    close(fd);
    return reply;
}

std::string httpRequestText(const std::string& host, const std::string& path,
                            const std::string& extra_headers, const std::string& version,
                            const std::string& method) {
    // The last CR LF forms the blank line that ends the headers. No Connection header is added
    // unless extra_headers brings one.
    return method + " " + path + " " + version + "\r\nHost: " + host + "\r\n" + extra_headers +
           "\r\n";
}

namespace {

// Length of the whole response at the start of `data`; 0 while it is
// incomplete or ends only when the server closes.
size_t responseLength(const std::string& data, bool head) {
    const size_t header_end = data.find("\r\n\r\n");
    if (header_end == std::string::npos) return 0;
    const size_t body = header_end + 4;
    // A reply to HEAD may announce a Content-Length although no body follows, so the framing
    // headers must not be consulted.
    if (head) return body;
    HttpReply headers;
    headers.raw = data.substr(0, body);
    if (strcasecmp(headers.header("Transfer-Encoding").c_str(), "chunked") == 0) {
        size_t pos = body;
        while (true) {
            const size_t eol = data.find("\r\n", pos);
            if (eol == std::string::npos) return 0;
            // Sizes are hexadecimal, and parsing stops at the first other character, so "1a;x"
            // means 26.
            const size_t size = std::stoul(data.substr(pos, eol - pos), nullptr, 16);
            // Skips the size line, the data and the CR LF after it. Counted from the body,
            // "5\r\nhello\r\n0\r\n\r\n" moves pos to 10 and then to 15, the full length.
            pos = eol + 2 + size + 2;  // no trailers after the last chunk
            if (pos > data.size()) return 0;
            if (size == 0) return pos;
        }
    }
    const std::string length = headers.header("Content-Length");
    // With neither framing header the end is unknown, so readResponse() goes on until the server
    // closes or time runs out.
    if (length.empty()) return 0;
    const size_t end = body + std::stoul(length);
    return end <= data.size() ? end : 0;
}

}  // namespace

HttpConnection::HttpConnection(const std::string& ip, uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) fail("socket");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
    // A failed connect does not throw, so a test can examine the error. The descriptor stays owned
    // by the object and is closed by the destructor.
    if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) connect_error_ = errno;
}

HttpConnection::~HttpConnection() {
    close(fd_);
}

void HttpConnection::send(std::string_view bytes) {
    if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(bytes.size())) {
        fail("send on HTTP connection");
    }
}

bool HttpConnection::receiveMore(Clock::time_point deadline) {
    if (closed_) return false;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    pollfd pfd{fd_, POLLIN, 0};
    // A deadline already past is raised to 0, an immediate check; a negative timeout would make
    // poll wait forever.
    if (poll(&pfd, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) return false;
    char buf[65536];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {  // an orderly close or a reset
        closed_ = true;
        return false;
    }
    pending_.append(buf, static_cast<size_t>(n));
    return true;
}

HttpReply HttpConnection::readResponse(milliseconds timeout, bool head) {
    HttpReply reply;
    const auto start = Clock::now();
    const auto deadline = start + timeout;
    // Bytes left over from the previous call may already hold a full response, which is then
    // returned without touching the socket.
    size_t length = responseLength(pending_, head);
    while (length == 0 && Clock::now() < deadline) {
        const bool had_bytes = !pending_.empty();
        if (receiveMore(deadline)) {
            // Set only when the buffer was empty before this read, and measured from the start of
            // this call, not from the sending of the request.
            if (!had_bytes && !reply.first_byte_after) {
                reply.first_byte_after =
                    std::chrono::duration_cast<milliseconds>(Clock::now() - start);
            }
            length = responseLength(pending_, head);
        } else if (closed_) {
            break;
        }
    }
    // No complete response was recognised, so everything received is handed over and removed from
    // the buffer, even if it is only part of one.
    if (length == 0) length = pending_.size();
    reply.raw = pending_.substr(0, length);
    pending_.erase(0, length);
    reply.closed = closed_;
    return reply;
}

// Bytes already in pending_ do not matter, only new ones do. If the close was noticed earlier, the
// loop is skipped and the result is about 0 ms.
std::optional<milliseconds> HttpConnection::waitClosed(milliseconds timeout) {
    const auto start = Clock::now();
    const auto deadline = start + timeout;
    while (!closed_ && Clock::now() < deadline) {
        if (receiveMore(deadline)) return std::nullopt;
    }
    if (!closed_) return std::nullopt;
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// ---------------------------------------------------------------- sockets

UdpSocket::UdpSocket(const std::string& local_ip, uint16_t port) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) fail("socket");
    const int one = 1, zero = 0, big = 4 << 20;
    // SO_REUSEADDR has to be set before bind to have an effect there.
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    // This and IP_PKTINFO make the kernel attach the TTL and the arrival interface to each
    // datagram, where receive() picks them up.
    setsockopt(fd_, IPPROTO_IP, IP_RECVTTL, &one, sizeof one);
    setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &zero, sizeof zero);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, local_ip.c_str(), &addr.sin_addr) != 1) {
        throw std::runtime_error("bad local address " + local_ip);
    }
    // The wildcard address names no interface, so the outgoing multicast interface is then left to
    // the system.
    if (addr.sin_addr.s_addr != htonl(INADDR_ANY)) {
        in_addr ifaddr = addr.sin_addr;
        if (setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &ifaddr, sizeof ifaddr) != 0) {
            fail("IP_MULTICAST_IF");
        }
    }
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("bind " + local_ip);
    socklen_t len = sizeof addr;
    // With port 0 the kernel picks a free port at bind; reading the address back tells which one.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) close(fd_);
}

void UdpSocket::joinSsdpGroup(const char* ifname) {
    ip_mreqn req{};
    inet_pton(AF_INET, "239.255.255.250", &req.imr_multiaddr);
    req.imr_ifindex = static_cast<int>(if_nametoindex(ifname));
    // Index 0 would leave the choice of interface to the kernel, so an unknown name is treated as
    // a failure.
    if (req.imr_ifindex == 0 ||
        setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &req, sizeof req) != 0) {
        fail(std::string("join SSDP group on ") + ifname);
    }
}

void UdpSocket::sendTo(const std::string& ip, uint16_t port, std::string_view data) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
    if (sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) !=
        static_cast<ssize_t>(data.size())) {
        fail("sendto " + ip);
    }
}

void UdpSocket::search(const std::string& st, int mx) {
    sendTo("239.255.255.250", 1900, searchMessage(st, mx));
}

std::vector<Received> UdpSocket::receive(size_t count, milliseconds timeout, milliseconds grace) {
    std::vector<Received> got;
    auto deadline = Clock::now() + timeout;
    bool in_grace = false;
    // With a count of 0 the timeout is not used: the call just listens for the grace period, which
    // suits checks that nothing arrives.
    if (count == 0) {
        deadline = Clock::now() + grace;
        in_grace = true;
    }
    // Larger than any UDP datagram over IPv4, so nothing is cut off.
    std::vector<char> buf(70000);
    while (true) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            if (in_grace) break;
            in_grace = true;
            // The grace period also follows a timeout. With count 2, timeout 1000 and grace 250, a
            // second datagram at 300 ms ends the call near 550 ms; if it never comes, the call
            // ends near 1250 ms.
            deadline = Clock::now() + grace;
            continue;
        }
        pollfd pfd{fd_, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;

        sockaddr_in from{};
        iovec iov{buf.data(), buf.size()};
        alignas(cmsghdr) char control[256];
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        // Linux may report a socket readable and then drop the datagram, for example over a bad
        // checksum. MSG_DONTWAIT keeps the call from blocking past the deadline in that case.
        const ssize_t n = recvmsg(fd_, &msg, MSG_DONTWAIT);
        if (n < 0) continue;
        Received r;
        r.at = Clock::now();
        char ip[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        r.from_ip = ip;
        r.from_port = ntohs(from.sin_port);
        r.data.assign(buf.data(), static_cast<size_t>(n));
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != IPPROTO_IP) continue;
            // Copied with memcpy because CMSG_DATA need not be aligned for the type. ttl stays -1
            // if no such entry is attached.
            if (c->cmsg_type == IP_TTL) std::memcpy(&r.ttl, CMSG_DATA(c), sizeof r.ttl);
            if (c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                r.ifindex = static_cast<unsigned>(info.ipi_ifindex);
            }
        }
        got.push_back(std::move(r));
        // Only the datagram that completes the count starts the grace period; extra ones are
        // collected without prolonging it.
        if (!in_grace && got.size() >= count) {
            in_grace = true;
            deadline = Clock::now() + grace;
        }
    }
    return got;
}

}  // namespace labtest
