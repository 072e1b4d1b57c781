// Listening sockets, acceptor and worker threads of the description server.
// cpp-httplib parses the requests and writes the responses; it runs on
// sockets we accept ourselves, through its protected per-request entry
// point, so that one pool of threads serves every device address and the
// connections between requests wait in the acceptor's epoll set instead.
#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>

#include "description.h"
#include "event_log.h"
#include "fd.h"
#include "net.h"
#include "text_util.h"

namespace devsim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kIoTimeout = std::chrono::seconds(5);
// How often waits look at the stop flag and the client.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);
constexpr size_t kMaxWaitingConnections = 4096;
constexpr size_t kStreamPiece = 64 * 1024;
constexpr size_t kChunkPiece = 97;
constexpr size_t kMaxRequestBody = 64 * 1024;
constexpr size_t kAcceptBatch = 64;
constexpr int kEpollBatch = 256;

// The connection a worker thread is serving; the request handlers and the
// body writers find it here.
struct Connection {
    const DeviceConfig* device = nullptr;
    int fd = -1;
    const std::atomic<bool>* stopping = nullptr;
    const std::string* gzip_bomb = nullptr;  // made at start-up for fault gzipbomb
    // Of the request being answered:
    bool logged = false;
    bool client_closes = false;  // HTTP/1.0, or "Connection: close"
    int status = 0;              // of the response
};
thread_local Connection* t_connection = nullptr;

enum class Pause { kElapsed, kClientGone, kStopping };

// Waits for `duration` without reading from the client, ending early when
// the server stops or the client has closed or reset the connection.
Pause pauseConnection(const Connection& conn, Clock::duration duration) {
    const auto deadline = Clock::now() + duration;
    while (true) {
        if (conn.stopping->load()) return Pause::kStopping;
        char byte;
        const ssize_t n = recv(conn.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return Pause::kClientGone;
        }
        const auto now = Clock::now();
        if (now >= deadline) return Pause::kElapsed;
        std::this_thread::sleep_for(std::min<Clock::duration>(kWaitSlice, deadline - now));
    }
}

std::string logField(std::string_view text) {
    return text.empty() ? "-" : escapeForLog(text);
}

// `target` is the request's path with its query, as sent.
void logRequest(Connection& conn, const std::string& method, const std::string& target,
                int status) {
    if (conn.logged) return;
    conn.logged = true;
    printLine("http " + conn.device->ip_text + " " + logField(method) + " " + logField(target) +
              " -> " + std::to_string(status));
}

// A non-blocking accepted socket as cpp-httplib's Stream: reads are
// buffered, and every wait gives up after kIoTimeout or when the server stops.
class SocketStream final : public httplib::Stream {
  public:
    SocketStream(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

    bool is_readable() const override { return waitFor(POLLIN); }
    bool is_writable() const override { return waitFor(POLLOUT); }

    ssize_t read(char* ptr, size_t size) override {
        if (buffer_pos_ == buffer_end_) {
            if (!is_readable()) return -1;
            ssize_t n;
            do {
                n = recv(fd_, buffer_, sizeof buffer_, MSG_DONTWAIT);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            buffer_pos_ = 0;
            buffer_end_ = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, buffer_end_ - buffer_pos_);
        std::memcpy(ptr, buffer_ + buffer_pos_, n);
        buffer_pos_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        while (true) {
            if (!is_writable()) return -1;
            const ssize_t n = send(fd_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) return n;
            if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        endpoint(getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        endpoint(getsockname, ip, port);
    }
    socket_t socket() const override { return fd_; }

    // Whether bytes of a further request have been read already.
    bool hasBuffered() const { return buffer_pos_ < buffer_end_; }

  private:
    bool waitFor(short events) const {
        const auto deadline = Clock::now() + kIoTimeout;
        while (!stopping_.load()) {
            pollfd pfd{fd_, events, 0};
            const int r = poll(&pfd, 1, static_cast<int>(kWaitSlice.count()));
            // Errors and hang-ups count as ready: the next call reports them.
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
            if (Clock::now() >= deadline) return false;
        }
        return false;
    }

    template <typename GetName>
    void endpoint(GetName get_name, std::string& ip, int& port) const {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        if (get_name(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
        ip = formatAddress(addr.sin_addr);
        port = ntohs(addr.sin_port);
    }

    int fd_;
    const std::atomic<bool>& stopping_;
    char buffer_[4096];
    size_t buffer_pos_ = 0;
    size_t buffer_end_ = 0;
};

// cpp-httplib's server with its per-request entry point opened up: we
// accept the connections ourselves.
class RequestEngine : public httplib::Server {
  public:
    // The library streams bodies only while its server socket is valid, and
    // we never give it one: a descriptor of our own stands in until stop().
    RequestEngine() : placeholder_(open("/dev/null", O_RDONLY | O_CLOEXEC)) {
        svr_sock_ = placeholder_.get();
    }
    ~RequestEngine() override { markStopping(); }

    void markStopping() { svr_sock_ = INVALID_SOCKET; }

    using httplib::Server::process_request;

  private:
    UniqueFd placeholder_;
};

using BodyGenerator = std::function<void(uint64_t offset, size_t length, std::string& out)>;

// Streams a body of `size` bytes from `generate`; with `stall`, only the
// first half, after which the connection stays silent for kStallTime and
// is then dropped.
void setStreamedBody(const httplib::Request& req, httplib::Response& res, int status,
                     const char* content_type, uint64_t size, BodyGenerator generate, bool stall) {
    res.status = status;
    res.set_content_provider(
        static_cast<size_t>(size), content_type,
        [method = req.method, path = req.target, status, size, generate = std::move(generate),
         stall](size_t offset, size_t, httplib::DataSink& sink) {
            Connection& conn = *t_connection;
            // The headers are out by the time the body is asked for.
            logRequest(conn, method, path, status);
            const uint64_t stop_at = stall ? size / 2 : size;
            if (offset >= stop_at) {
                pauseConnection(conn, kStallTime);
                return false;
            }
            std::string piece;
            generate(offset,
                     static_cast<size_t>(std::min<uint64_t>(kStreamPiece, stop_at - offset)),
                     piece);
            return sink.write(piece.data(), piece.size());
        });
}

void setEndlessBody(const httplib::Request& req, httplib::Response& res, const DeviceConfig& dev) {
    res.set_chunked_content_provider(
        "text/xml", [method = req.method, path = req.target, &dev, index = uint64_t{0}](
                        size_t, httplib::DataSink& sink) mutable {
            Connection& conn = *t_connection;
            if (index == 0) {
                logRequest(conn, method, path, 200);
            } else if (pauseConnection(conn, kEndlessInterval) != Pause::kElapsed) {
                return false;
            }
            const std::string piece = endlessBodyPiece(dev, index++);
            return sink.write(piece.data(), piece.size());
        });
}

// Sends `text` with Transfer-Encoding: chunked, in pieces of kChunkPiece
// bytes, which cut across lines and tags.
void setChunkedBody(httplib::Response& res, const char* content_type, std::string text) {
    res.set_chunked_content_provider(content_type, [text = std::move(text), offset = size_t{0}](
                                                       size_t, httplib::DataSink& sink) mutable {
        if (offset >= text.size()) {
            sink.done();
            return true;
        }
        const size_t n = std::min(kChunkPiece, text.size() - offset);
        const bool ok = sink.write(text.data() + offset, n);
        offset += n;
        return ok;
    });
}

// True when the request is for the device's description: its path, and its
// query too when the description's path has one.
bool asksForDescription(const httplib::Request& req, const DeviceConfig& dev) {
    if (dev.description_path.find('?') != std::string::npos) {
        return req.target == dev.description_path;
    }
    return req.path == dev.description_path;
}

// The endless body, kTrickleBytes at a time.
void setTrickleBody(const httplib::Request& req, httplib::Response& res, const DeviceConfig& dev) {
    res.set_chunked_content_provider(
        "text/xml", [method = req.method, path = req.path, &dev, index = uint64_t{0},
                     pending = std::string()](size_t, httplib::DataSink& sink) mutable {
            Connection& conn = *t_connection;
            if (index == 0) {
                logRequest(conn, method, path, 200);
            } else if (pauseConnection(conn, kTrickleInterval) != Pause::kElapsed) {
                return false;
            }
            if (pending.size() < kTrickleBytes) pending += endlessBodyPiece(dev, index);
            ++index;
            const bool sent = sink.write(pending.data(), kTrickleBytes);
            pending.erase(0, kTrickleBytes);
            return sent;
        });
}

// Answers a request for the description (or, with `redirectable`, for the
// path a redirect fault may divert).
void serveDescription(const httplib::Request& req, httplib::Response& res, bool redirectable) {
    Connection& conn = *t_connection;
    const DeviceConfig& dev = *conn.device;
    // The response goes out after the delay even if the client gave up.
    if (dev.hasFault(kFaultSlowHead)) pauseConnection(conn, kSlowHeadDelay);

    if (redirectable && !dev.redirect_to.empty()) {
        res.set_redirect(dev.redirect_to, 302);
        return;
    }
    if (redirectable && (dev.faults & kRedirectFaults) != 0) {
        if (dev.hasFault(kFaultRedirect)) res.set_redirect("/real.xml", 302);
        if (dev.hasFault(kFaultRedirectLoop)) res.set_redirect(dev.description_path, 302);
        if (dev.hasFault(kFaultRedirectFtp)) res.set_redirect("ftp://" + dev.ip_text + "/x", 302);
        return;
    }
    if (dev.hasFault(kFaultEndless)) {
        setEndlessBody(req, res, dev);
        return;
    }
    if (dev.hasFault(kFaultGzipBomb)) {
        res.status = 200;
        res.set_header("Content-Encoding", "gzip");
        res.set_content(*conn.gzip_bomb, "text/xml");
        return;
    }
    if (dev.hasFault(kFaultTrickle)) {
        setTrickleBody(req, res, dev);
        return;
    }
    const bool stall = dev.hasFault(kFaultStall);
    if (dev.hasFault(kFaultHugeBody)) {
        auto body = std::make_shared<const HugeBody>(dev);
        setStreamedBody(
            req, res, 200, "text/xml", body->size(),
            [body](uint64_t offset, size_t length, std::string& out) {
                body->append(offset, length, out);
            },
            stall);
        return;
    }

    int status = 200;
    const char* type = "text/xml";
    std::string text;
    if (dev.hasFault(kFaultHttpError)) {
        status = 404;
        type = "text/plain";
        text = "Not Found\n";
    } else if (dev.hasFault(kFaultEntityBomb)) {
        text = entityBombDocument(dev);
    } else if (dev.hasFault(kFaultBrokenXml)) {
        text = brokenDescriptionDocument(dev);
    } else {
        text = descriptionDocument(dev);
    }
    if (!stall) {
        res.status = status;
        if (dev.serve == Serve::kGzip) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(gzipCompress(text), type);
        } else if (dev.serve == Serve::kChunked) {
            setChunkedBody(res, type, std::move(text));
        } else {
            res.set_content(text, type);
        }
        return;
    }
    auto shared = std::make_shared<const std::string>(std::move(text));
    setStreamedBody(
        req, res, status, type, shared->size(),
        [shared](uint64_t offset, size_t length, std::string& out) {
            out.append(*shared, static_cast<size_t>(offset), length);
        },
        true);
}

// Whether the client wants the connection closed after this response: an
// HTTP/1.0 request (devices do not keep those alive), or a Connection
// header naming "close" in any case.
bool clientCloses(const httplib::Request& req) {
    if (req.version != "HTTP/1.1") return true;
    const auto [begin, end] = req.headers.equal_range("Connection");
    for (auto it = begin; it != end; ++it) {
        std::string_view options = it->second;
        while (!options.empty()) {
            const size_t comma = options.find(',');
            if (equalsIgnoreCase(trimSpace(options.substr(0, comma)), "close")) return true;
            options = comma == std::string_view::npos ? "" : options.substr(comma + 1);
        }
    }
    return false;
}

// Statuses the library answers a request with that it could not read whole;
// what follows on the connection is out of step.
bool unreadRequest(int status) {
    return status == 400 || status == 413 || status == 414;
}

// Lets one process hold a listening socket per device plus connections.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

class DescriptionServer::Impl {
  public:
    Impl(std::vector<const DeviceConfig*> devices, size_t threads)
        : devices_(std::move(devices)), thread_count_(std::max<size_t>(threads, 1)) {
        engine_.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
            // Credentials are the client's mistake: said, never quoted.
            if (req.has_header("Authorization"))
                printLine("http " + t_connection->device->ip_text + " authorization sent");
            if (asksForDescription(req, *t_connection->device)) {
                serveDescription(req, res, true);
            } else if (req.path == "/real.xml") {
                serveDescription(req, res, false);
            } else {
                res.status = 404;
            }
        });
        // Called once the whole response is written; streamed bodies have
        // been logged when their headers went out.
        engine_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            logRequest(*t_connection, req.method, req.target, res.status);
        });
        engine_.set_payload_max_length(kMaxRequestBody);
        // Runs just before the headers go out.
        engine_.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
            t_connection->status = res.status;
            if (unreadRequest(res.status)) {
                res.headers.erase("Keep-Alive");
                res.set_header("Connection", "close");
            }
        });
        // What the Keep-Alive header of each kept-alive response announces.
        engine_.set_keep_alive_timeout(
            std::chrono::duration_cast<std::chrono::seconds>(kKeepAliveIdleTimeout).count());
        engine_.set_keep_alive_max_count(kKeepAliveMaxRequests);
    }

    ~Impl() { stop(); }

    void start() {
        raiseDescriptorLimit();
        std::map<std::pair<in_addr_t, uint16_t>, const DeviceConfig*> taken;
        for (const DeviceConfig* dev : devices_) {
            if (!dev->serve_description) continue;
            const std::string where = dev->ip_text + ":" + std::to_string(dev->http_port);
            if (!taken.emplace(std::pair{dev->ip.s_addr, dev->http_port}, dev).second) {
                throw std::runtime_error("two devices would serve descriptions on " + where);
            }
            listeners_.push_back(Listener{listenOn(*dev, where), dev});
            if (dev->hasFault(kFaultGzipBomb)) gzip_bombs_[dev] = gzipBombBody(*dev);
        }
        if (listeners_.empty()) return;

        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        }
        wake_read_.reset(fds[0]);
        wake_write_.reset(fds[1]);
        epoll_.reset(epoll_create1(EPOLL_CLOEXEC));
        bool watched = epoll_.valid() && watch(wake_read_.get(), EPOLLIN, kWakeTag);
        for (size_t i = 0; watched && i < listeners_.size(); ++i) {
            watched = watch(listeners_[i].fd.get(), EPOLLIN, i);
        }
        if (!watched) throw std::runtime_error(std::string("epoll: ") + std::strerror(errno));
        for (size_t i = 0; i < thread_count_; ++i) workers_.emplace_back([this] { work(); });
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    void stop() {
        if (!acceptor_.joinable() && workers_.empty()) return;
        stopping_ = true;
        engine_.markStopping();
        wake();
        {
            std::lock_guard lock(queue_mutex_);
            queue_changed_.notify_all();
        }
        if (acceptor_.joinable()) acceptor_.join();
        for (std::thread& t : workers_) t.join();
        workers_.clear();
        for (const Job& job : waiting_) close(job.fd);
        waiting_.clear();
        for (const Job& job : returned_) close(job.fd);
        returned_.clear();
        for (const auto& [fd, idle] : idle_) close(fd);
        idle_.clear();
        idle_order_.clear();
        listeners_.clear();
        epoll_.reset();
    }

  private:
    struct Listener {
        UniqueFd fd;
        const DeviceConfig* device;
    };
    // A connection, between the acceptor and the workers.
    struct Job {
        int fd = -1;
        const DeviceConfig* device = nullptr;
        size_t answered = 0;  // responses sent on it so far
    };
    struct Idle {
        Job job;
        Clock::time_point until;
    };

    // epoll tags: listeners are tagged with their index, connections with
    // kConnectionTag plus their descriptor.
    static constexpr uint64_t kWakeTag = uint64_t{1} << 63;
    static constexpr uint64_t kConnectionTag = uint64_t{1} << 62;

    static UniqueFd listenOn(const DeviceConfig& dev, const std::string& where) {
        UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.valid()) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
        const int one = 1;
        setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr = dev.ip;
        addr.sin_port = htons(dev.http_port);
        if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(fd.get(), SOMAXCONN) != 0) {
            throw std::runtime_error("cannot listen on " + where + ": " + std::strerror(errno));
        }
        return fd;
    }

    bool watch(int fd, uint32_t events, uint64_t tag) {
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = tag;
        return epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &ev) == 0;
    }

    void wake() {
        const char byte = 1;
        [[maybe_unused]] ssize_t ignored = write(wake_write_.get(), &byte, 1);
    }

    void acceptLoop() {
        epoll_event events[kEpollBatch];
        while (!stopping_) {
            const int n = epoll_wait(epoll_.get(), events, kEpollBatch, msUntilFirstIdleEnds());
            if (n < 0) {
                if (errno == EINTR) continue;
                printError(std::string("epoll_wait (http): ") + std::strerror(errno));
                return;
            }
            for (int i = 0; i < n && !stopping_; ++i) {
                const uint64_t tag = events[i].data.u64;
                if (tag == kWakeTag) {
                    takeReturned();
                } else if ((tag & kConnectionTag) != 0) {
                    onIdleEvent(static_cast<int>(tag & ~kConnectionTag));
                } else {
                    acceptFrom(listeners_[tag]);
                }
            }
            closeIdleBefore(Clock::now());
        }
    }

    int msUntilFirstIdleEnds() const {
        if (idle_order_.empty()) return -1;
        const auto left = idle_order_.begin()->first - Clock::now();
        if (left <= Clock::duration::zero()) return 0;
        // Rounded up, so the wait does not end just before the deadline.
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }

    void acceptFrom(const Listener& listener) {
        for (size_t i = 0; i < kAcceptBatch; ++i) {
            const int fd =
                accept4(listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE) {
                    printError("out of file descriptors; connections wait");
                    std::this_thread::sleep_for(kWaitSlice);
                } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                           errno != ECONNABORTED) {
                    printError("accept on " + listener.device->ip_text + ": " +
                               std::strerror(errno));
                }
                return;
            }
            // It waits for its first request like a kept-alive one.
            park(Job{fd, listener.device, 0}, Clock::now() + kKeepAliveIdleTimeout);
        }
    }

    // Watches a connection until its next request arrives or `until` passes.
    void park(const Job& job, Clock::time_point until) {
        if (!watch(job.fd, EPOLLIN | EPOLLRDHUP, kConnectionTag | static_cast<uint64_t>(job.fd))) {
            printError("http " + job.device->ip_text + ": epoll: " + std::strerror(errno));
            close(job.fd);
            return;
        }
        idle_.emplace(job.fd, Idle{job, until});
        idle_order_.emplace(until, job.fd);
    }

    Idle unpark(int fd) {
        const auto it = idle_.find(fd);
        Idle idle = it->second;
        idle_.erase(it);
        idle_order_.erase({idle.until, fd});
        epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
        return idle;
    }

    // A waiting connection became readable: a request arrived, or the
    // client closed it.
    void onIdleEvent(int fd) {
        if (!idle_.contains(fd)) return;  // closed earlier in this batch
        const Idle idle = unpark(fd);
        char byte;
        const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) {
            dispatch(idle.job);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            park(idle.job, idle.until);
        } else {
            close(fd);
        }
    }

    void closeIdleBefore(Clock::time_point now) {
        while (!idle_order_.empty() && idle_order_.begin()->first <= now) {
            const int fd = idle_order_.begin()->second;
            unpark(fd);
            close(fd);
        }
    }

    // Connections the workers give back after a response.
    void takeReturned() {
        char drain[256];
        while (read(wake_read_.get(), drain, sizeof drain) > 0) {
        }
        std::vector<Job> returned;
        {
            std::lock_guard lock(returned_mutex_);
            returned.swap(returned_);
        }
        const auto until = Clock::now() + kKeepAliveIdleTimeout;
        for (const Job& job : returned) park(job, until);
    }

    void giveBack(const Job& job) {
        {
            std::lock_guard lock(returned_mutex_);
            returned_.push_back(job);
        }
        wake();
    }

    void dispatch(const Job& job) {
        std::lock_guard lock(queue_mutex_);
        if (waiting_.size() >= kMaxWaitingConnections) {
            close(job.fd);
            if (!overflow_reported_) {
                printError("too many HTTP connections waiting; closing new ones");
                overflow_reported_ = true;
            }
            return;
        }
        overflow_reported_ = false;
        waiting_.push_back(job);
        queue_changed_.notify_one();
    }

    void work() {
        while (true) {
            Job job;
            {
                std::unique_lock lock(queue_mutex_);
                queue_changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
                if (stopping_) return;
                job = waiting_.front();
                waiting_.pop_front();
            }
            serve(job);
        }
    }

    void serve(Job job) {
        Connection conn{job.device, job.fd, &stopping_};
        if (const auto bomb = gzip_bombs_.find(job.device); bomb != gzip_bombs_.end()) {
            conn.gzip_bomb = &bomb->second;
        }
        t_connection = &conn;
        SocketStream stream(job.fd, stopping_);
        bool keep = false;
        try {
            keep = answerRequests(job, conn, stream);
        } catch (const std::exception& e) {
            printError("http " + job.device->ip_text + ": " + e.what());
        }
        t_connection = nullptr;
        if (keep && !stopping_) {
            giveBack(job);
            return;
        }
        shutdown(job.fd, SHUT_WR);
        close(job.fd);
    }

    // Answers the request that has arrived, and those read along with it.
    // Returns whether the connection stays open for the next one.
    bool answerRequests(Job& job, Connection& conn, SocketStream& stream) {
        const ConnectionMode mode = job.device->connection;
        do {
            if (mode == ConnectionMode::kCloseMidRequest && job.answered == 1) {
                // The start of the second request, unless it was read along
                // with the first; the rest stays unread.
                if (!stream.hasBuffered()) {
                    char start[kMidRequestBytes];
                    [[maybe_unused]] ssize_t ignored =
                        recv(job.fd, start, sizeof start, MSG_DONTWAIT);
                }
                return false;
            }
            const bool last =
                mode == ConnectionMode::kClose || job.answered + 1 >= kKeepAliveMaxRequests;
            conn.logged = false;
            conn.client_closes = false;
            conn.status = 0;
            bool library_closes = false;
            const bool sent = engine_.process_request(
                stream, last, library_closes, [&conn](httplib::Request& req) {
                    // Devices compress their documents only when told to
                    // (serve=gzip), whatever the client offers.
                    req.headers.erase("Accept-Encoding");
                    if (clientCloses(req)) {
                        conn.client_closes = true;
                        // The library answers "Connection: close" to this alone.
                        req.headers.erase("Connection");
                        req.headers.emplace("Connection", "close");
                    }
                });
            ++job.answered;
            if (!sent || last || library_closes || conn.client_closes ||
                unreadRequest(conn.status) || mode == ConnectionMode::kCloseAfterBody ||
                stopping_) {
                return false;
            }
        } while (stream.hasBuffered());
        return true;
    }

    std::vector<const DeviceConfig*> devices_;
    size_t thread_count_;
    std::map<const DeviceConfig*, std::string> gzip_bombs_;  // written before the threads start
    RequestEngine engine_;
    std::vector<Listener> listeners_;
    std::atomic<bool> stopping_{false};
    UniqueFd wake_read_;
    UniqueFd wake_write_;
    UniqueFd epoll_;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    std::mutex queue_mutex_;
    std::condition_variable queue_changed_;
    std::deque<Job> waiting_;  // with a request to answer
    bool overflow_reported_ = false;
    std::mutex returned_mutex_;
    std::vector<Job> returned_;  // kept alive, not yet watched again
    // Watched for their next request; the acceptor's alone while it runs.
    std::unordered_map<int, Idle> idle_;
    std::set<std::pair<Clock::time_point, int>> idle_order_;
};

DescriptionServer::DescriptionServer(std::vector<const DeviceConfig*> devices, size_t threads)
    : impl_(std::make_unique<Impl>(std::move(devices), threads)) {}

DescriptionServer::~DescriptionServer() = default;

void DescriptionServer::start() {
    impl_->start();
}

void DescriptionServer::stop() {
    impl_->stop();
}

}  // namespace devsim
