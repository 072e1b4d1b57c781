// Event loop, search handling (with the settings exchange), legacy
// discovery, timed sends and standard-input commands of the device simulator.
#include "simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "address_change.h"
#include "event_log.h"
#include "legacy_protocol.h"
#include "text_util.h"

namespace devsim {
namespace {

// Sends done per loop turn before the sockets and stdin are looked at again.
constexpr int kSendBatch = 256;
// Datagrams read per loop turn, for the same reason.
constexpr int kReceiveBatch = 64;
// Bounds the memory a flood of searches can tie up in waiting answers.
constexpr size_t kMaxPendingSends = 500000;
constexpr size_t kMaxCommandLine = 4096;
constexpr size_t kReceiveBufferBytes = 65536;
// Floods send what they owe in a batch every tick; a batch is capped so that
// sockets and stdin are still served between batches.
constexpr auto kFloodTick = std::chrono::milliseconds(10);
constexpr int kFloodBatch = 1024;
// A flood that could not keep up gets this long after its end to catch up;
// what it still owes then is not sent.
constexpr auto kFloodGrace = std::chrono::seconds(1);
constexpr uint32_t kMaxFloodRate = 100000;
constexpr uint32_t kMaxFloodSeconds = 600;

int g_signal_write_fd = -1;

extern "C" void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(g_signal_write_fd, &byte, 1);
    errno = saved;
}

// Received bytes for a log line. A datagram that may carry a settings
// password is never written out.
std::string hexForLog(std::string_view payload) {
    return mentionsMipas(payload) ? "<redacted>" : hexEncode(payload);
}

std::string describeSettings(const NetworkSettings& s) {
    return std::string("dhcp=") + (s.dhcp ? "1" : "0") + " ip=" + s.ip + " netmask=" + s.netmask +
           " gateway=" + s.gateway;
}

std::string floodUsage() {
    return "flood needs <ip|all> <per_second 1-" + std::to_string(kMaxFloodRate) + "> <seconds 1-" +
           std::to_string(kMaxFloodSeconds) + ">";
}

std::optional<uint32_t> parseInRange(std::string_view text, uint32_t lo, uint32_t hi) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < lo || value > hi) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (true) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string_view::npos) break;
        const size_t end = line.find_first_of(" \t", pos);
        words.push_back(line.substr(pos, end == std::string_view::npos ? end : end - pos));
        pos = end;
    }
    return words;
}

}  // namespace

Simulator::Simulator(std::vector<DeviceConfig> devices, uint64_t seed, size_t http_threads)
    : http_threads_(http_threads), rng_(seed), recv_buffer_(kReceiveBufferBytes) {
    devices_.reserve(devices.size());
    for (DeviceConfig& config : devices)
        devices_.push_back(Device{std::move(config), 0, std::nullopt, std::nullopt});
    group_.sin_family = AF_INET;
    group_.sin_port = htons(kSsdpPort);
    inet_pton(AF_INET, kSsdpGroup, &group_.sin_addr);
}

Simulator::~Simulator() {
    if (signal_write_.valid()) {
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        g_signal_write_fd = -1;
    }
}

void Simulator::start() {
    std::vector<Ipv4Interface> interfaces;
    try {
        interfaces = listIpv4Interfaces();
    } catch (const std::exception& e) {
        throw StartupError(e.what());
    }

    for (Device& dev : devices_) {
        const auto it = std::find_if(interfaces.begin(), interfaces.end(), [&](const auto& i) {
            return i.addr.s_addr == dev.config.ip.s_addr;
        });
        if (it == interfaces.end()) {
            throw StartupError("address " + dev.config.ip_text +
                               " is not assigned to any interface here");
        }
        dev.ifindex = it->index;
    }
    noteBroadcasts(interfaces);

    std::vector<std::string> warnings;
    try {
        ssdp_ = DeviceSocket::openSsdp(interfaces, warnings);
        const bool any_legacy = std::any_of(devices_.begin(), devices_.end(), [](const Device& d) {
            return d.config.speaksLegacy();
        });
        if (any_legacy) legacy_ = DeviceSocket::openBroadcast(kLegacyPort);
    } catch (const std::exception& e) {
        throw StartupError(e.what());
    }
    for (const std::string& warning : warnings) printError(warning);

    startDescriptionServer();

    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw StartupError(std::string("pipe: ") + std::strerror(errno));
    }
    signal_read_.reset(fds[0]);
    signal_write_.reset(fds[1]);
    g_signal_write_fd = signal_write_.get();
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A reader that goes away must not kill us; writes just fail then.
    signal(SIGPIPE, SIG_IGN);

    printLine("ready " + std::to_string(devices_.size()) + " devices");
}

void Simulator::startDescriptionServer() {
    std::vector<const DeviceConfig*> configs;
    for (const Device& dev : devices_) configs.push_back(&dev.config);
    http_ = std::make_unique<DescriptionServer>(std::move(configs), http_threads_);
    try {
        http_->start();
    } catch (const std::exception& e) {
        throw StartupError(e.what());
    }
}

void Simulator::noteBroadcasts(const std::vector<Ipv4Interface>& interfaces) {
    broadcast_addrs_.clear();
    for (const Ipv4Interface& iface : interfaces) {
        broadcast_addrs_.insert(broadcast_addrs_.end(), iface.broadcasts.begin(),
                                iface.broadcasts.end());
    }
}

int Simulator::run() {
    while (!stop_) {
        sendDue();
        sendFloods();

        pollfd fds[4] = {};
        nfds_t count = 0;
        fds[count++] = {signal_read_.get(), POLLIN, 0};
        fds[count++] = {ssdp_->fd(), POLLIN, 0};
        const nfds_t legacy_slot = count;
        if (legacy_) fds[count++] = {legacy_->fd(), POLLIN, 0};
        const nfds_t stdin_slot = count;
        if (stdin_open_) fds[count++] = {STDIN_FILENO, POLLIN, 0};

        const auto wait = timeUntilNextSend();
        const int timeout = wait ? static_cast<int>(std::min<int64_t>(wait->count(), 60000)) : -1;
        if (poll(fds, count, timeout) < 0) {
            if (errno == EINTR) continue;
            printError(std::string("poll: ") + std::strerror(errno));
            return 1;
        }

        if (fds[0].revents != 0) {
            char drain[64];
            while (read(signal_read_.get(), drain, sizeof drain) > 0) {
            }
            stop_ = true;
            break;
        }
        if (fds[1].revents != 0) {
            receiveFrom(*ssdp_, [this](const auto& dgram, std::string_view payload) {
                onSearch(dgram, payload);
            });
        }
        if (legacy_ && fds[legacy_slot].revents != 0) {
            receiveFrom(*legacy_, [this](const auto& dgram, std::string_view payload) {
                onLegacyDatagram(dgram, payload);
            });
        }
        if (stdin_open_ && fds[stdin_slot].revents != 0) onStdinReadable();
    }
    // Floods cut short still get their summary.
    for (Device& dev : devices_) {
        if (dev.flood) endFlood(dev);
    }
    return 0;
}

std::optional<std::chrono::milliseconds> Simulator::timeUntilNextSend() const {
    std::optional<Clock::time_point> next;
    if (!pending_.empty()) next = pending_.top().when;
    if (floods_running_ > 0) {
        const auto tick = flood_behind_ ? Clock::time_point::min() : next_flood_tick_;
        next = next ? std::min(*next, tick) : tick;
    }
    if (!next) return std::nullopt;
    const auto now = Clock::now();
    if (*next <= now) return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(*next - now);
}

template <typename Handler>
void Simulator::receiveFrom(DeviceSocket& sock, Handler handle) {
    for (int i = 0; i < kReceiveBatch; ++i) {
        DeviceSocket::Datagram dgram;
        const auto result = sock.receive(recv_buffer_, dgram);
        if (result == DeviceSocket::ReceiveResult::kEmpty) return;
        if (result == DeviceSocket::ReceiveResult::kError) {
            printError(std::string("receive: ") + std::strerror(errno));
            return;
        }
        handle(dgram, std::string_view(recv_buffer_.data(), dgram.size));
    }
}

bool Simulator::addressedToAll(const DeviceSocket::Datagram& dgram) const {
    if (!dgram.has_dst) return true;
    const in_addr_t dst = dgram.dst.s_addr;
    if (IN_MULTICAST(ntohl(dst)) || dst == htonl(INADDR_BROADCAST)) return true;
    return std::any_of(broadcast_addrs_.begin(), broadcast_addrs_.end(),
                       [dst](in_addr b) { return b.s_addr == dst; });
}

bool Simulator::reaches(const DeviceSocket::Datagram& dgram, bool to_all, const Device& dev) const {
    return to_all || dev.config.ip.s_addr == dgram.dst.s_addr;
}

void Simulator::onSearch(const DeviceSocket::Datagram& dgram, std::string_view payload) {
    const SearchRequest req = parseSearch(payload);
    if (!req.is_msearch) return;
    printLine("search " + formatEndpoint(dgram.from) + " st=" + escapeForLog(req.st) +
              " len=" + std::to_string(payload.size()) + " hex=" + hexForLog(payload));
    if (!req.valid) return;
    // A search that carries settings is answered by the confirmation alone.
    if (req.mipas) {
        onSettingsSearch(dgram, req);
        return;
    }

    // A search sent to the group (or a broadcast) is for everyone; one sent
    // to an address only for the devices that have it.
    const bool to_all = addressedToAll(dgram);
    const auto now = Clock::now();
    auto st = std::make_shared<const std::string>(req.st);
    std::uniform_int_distribution<int> delay_ms(0, req.mx * 1000);

    for (uint32_t i = 0; i < devices_.size(); ++i) {
        const DeviceConfig& config = devices_[i].config;
        if (!config.speaksSsdp() || !reaches(dgram, to_all, devices_[i])) continue;
        const SearchMatch match = matchSearchTarget(req.st, config.uuid);
        if (match == SearchMatch::kNone) continue;

        auto when = now;
        if (config.random_delay) when += std::chrono::milliseconds(delay_ms(rng_));
        PendingSend send;
        send.kind = SendKind::kAnswer;
        send.match = match;
        send.device = i;
        send.to = dgram.from;
        send.st = st;
        for (int r = 0; r < config.repeat; ++r) {
            send.when = when + r * std::chrono::milliseconds(config.repeat_ms);
            schedule(send);
        }
        if (config.maker) {
            // Due together with the last answer, and queued after it.
            PendingSend notify;
            notify.kind = SendKind::kNotifyAlive;
            notify.device = i;
            notify.when = when + (config.repeat - 1) * std::chrono::milliseconds(config.repeat_ms);
            schedule(std::move(notify));
        }
    }
}

void Simulator::onSettingsSearch(const DeviceSocket::Datagram& dgram, const SearchRequest& req) {
    constexpr std::string_view kUuidPrefix = "uuid:";
    if (!req.st.starts_with(kUuidPrefix)) return;
    const std::string_view uuid = std::string_view(req.st).substr(kUuidPrefix.size());
    const std::optional<MipasRequest> mipas = parseMipasValue(*req.mipas);
    const bool to_all = addressedToAll(dgram);
    const auto now = Clock::now();

    for (uint32_t i = 0; i < devices_.size(); ++i) {
        Device& dev = devices_[i];
        const DeviceConfig& config = dev.config;
        // Settings go to one device, named exactly.
        if (!config.speaksSsdp() || !reaches(dgram, to_all, dev) || config.uuid != uuid) continue;
        if (!mipas || mipas->password != config.password) {
            printLine("mipas " + config.ip_text + " refused");
            continue;
        }
        dev.accepted = mipas->settings;
        printLine("mipas " + config.ip_text + " accepted " + describeSettings(mipas->settings));

        const auto when = now + std::chrono::milliseconds(config.confirm_delay_ms);
        if (config.confirm == Confirm::kAnswer || config.confirm == Confirm::kBoth) {
            PendingSend answer;
            answer.kind = SendKind::kAnswer;
            answer.match = SearchMatch::kUuid;
            answer.device = i;
            answer.to = dgram.from;
            answer.st = std::make_shared<const std::string>(req.st);
            answer.when = when;
            schedule(std::move(answer));
        }
        if (config.confirm == Confirm::kNotify || config.confirm == Confirm::kBoth) {
            PendingSend notify;
            notify.kind = SendKind::kNotifyAlive;
            notify.device = i;
            notify.when = when;
            schedule(std::move(notify));
        }
        if (config.apply) {
            // Queued after the confirmation, so that it still leaves from
            // the address the request reached.
            PendingSend apply;
            apply.kind = SendKind::kApply;
            apply.device = i;
            apply.settings = std::make_shared<const NetworkSettings>(mipas->settings);
            apply.when = when + std::chrono::milliseconds(config.apply_delay_ms);
            schedule(std::move(apply));
        }
    }
}

void Simulator::onLegacyDatagram(const DeviceSocket::Datagram& dgram, std::string_view payload) {
    printLine("legacy-request " + formatEndpoint(dgram.from) +
              " len=" + std::to_string(payload.size()) + " hex=" + hexForLog(payload));
    if (!isLegacyRequest(payload)) return;

    const bool to_all = addressedToAll(dgram);
    const auto now = Clock::now();
    for (uint32_t i = 0; i < devices_.size(); ++i) {
        const DeviceConfig& config = devices_[i].config;
        if (!config.speaksLegacy() || !reaches(dgram, to_all, devices_[i])) continue;
        PendingSend send;
        send.kind = SendKind::kLegacyAnswer;
        send.device = i;
        send.to = dgram.from;
        const int count = config.legacy_repeat_ms > 0 ? config.legacy_repeat_count : 1;
        for (int r = 0; r < count; ++r) {
            send.when = now + std::chrono::milliseconds(int64_t{r} * config.legacy_repeat_ms);
            schedule(send);
        }
    }
}

void Simulator::schedule(PendingSend send) {
    if (pending_.size() >= kMaxPendingSends) {
        if (!overflow_reported_) {
            printError("too many sends waiting; dropping answers until the queue drains");
            overflow_reported_ = true;
        }
        return;
    }
    overflow_reported_ = false;
    send.seq = next_seq_++;
    pending_.push(std::move(send));
}

void Simulator::sendDue() {
    const auto now = Clock::now();
    for (int i = 0; i < kSendBatch && !pending_.empty() && pending_.top().when <= now; ++i) {
        const PendingSend send = pending_.top();
        pending_.pop();
        switch (send.kind) {
            case SendKind::kAnswer:
                sendAnswer(send);
                break;
            case SendKind::kNotifyAlive:
                sendNotify(devices_[send.device], true);
                break;
            case SendKind::kLegacyAnswer:
                sendLegacyAnswer(send);
                break;
            case SendKind::kApply:
                applySettings(send.device, *send.settings);
                break;
        }
    }
}

void Simulator::sendAnswer(const PendingSend& send) {
    const Device& dev = devices_[send.device];
    const std::string msg = buildSearchAnswer(dev.config, *send.st, send.match);
    const int err = ssdp_->sendFrom(dev.config.ip, 0, send.to, msg);
    if (err != 0) {
        printError("answer from " + dev.config.ip_text + " to " + formatEndpoint(send.to) +
                   " failed: " + std::strerror(err));
        return;
    }
    printLine("answer " + dev.config.ip_text + " -> " + formatEndpoint(send.to));
}

void Simulator::sendNotify(const Device& dev, bool alive) {
    const std::string msg = alive ? buildNotifyAlive(dev.config) : buildNotifyByebye(dev.config);
    const char* kind = alive ? "alive" : "byebye";
    const int err = ssdp_->sendFrom(dev.config.ip, dev.ifindex, group_, msg);
    if (err != 0) {
        printError(std::string("notify ") + kind + " from " + dev.config.ip_text +
                   " failed: " + std::strerror(err));
        return;
    }
    printLine(std::string("notify ") + kind + " " + dev.config.ip_text);
}

void Simulator::sendLegacyAnswer(const PendingSend& send) {
    const Device& dev = devices_[send.device];
    const int err = legacy_->sendFrom(dev.config.ip, 0, send.to, dev.config.legacy_reply);
    if (err != 0) {
        printError("legacy answer from " + dev.config.ip_text + " to " + formatEndpoint(send.to) +
                   " failed: " + std::strerror(err));
        return;
    }
    printLine("legacy-answer " + dev.config.ip_text + " -> " + formatEndpoint(send.to));
}

void Simulator::applySettings(uint32_t index, const NetworkSettings& settings) {
    Device& dev = devices_[index];
    const std::string old_text = dev.config.ip_text;
    const auto stay = [&](const std::string& why) { printLine("stayed " + old_text + " " + why); };

    std::vector<Ipv4Interface> interfaces;
    try {
        interfaces = listIpv4Interfaces();
    } catch (const std::exception& e) {
        stay(std::string("(") + e.what() + ")");
        return;
    }
    const auto held = std::find_if(interfaces.begin(), interfaces.end(), [&](const auto& i) {
        return i.index == dev.ifindex && i.addr.s_addr == dev.config.ip.s_addr;
    });
    if (held == interfaces.end()) {
        stay("(the address is no longer assigned)");
        return;
    }
    const int old_prefix = prefixFromNetmask(held->netmask).value_or(32);

    // The settings were read as dotted quads; from here on only the binary
    // values count, and whatever is printed is printed from them.
    in_addr addr = dev.config.ip;
    int prefix = old_prefix;
    if (settings.dhcp) {
        // No DHCP server in the lab: the device key plays its part.
        if (dev.config.dhcp_address) {
            addr = *dev.config.dhcp_address;
            if (dev.config.dhcp_prefix != 0) prefix = dev.config.dhcp_prefix;
        }
    } else {
        in_addr mask{};
        if (inet_pton(AF_INET, settings.ip.c_str(), &addr) != 1 ||
            inet_pton(AF_INET, settings.netmask.c_str(), &mask) != 1) {
            stay("(unreadable settings)");
            return;
        }
        const auto from_mask = prefixFromNetmask(mask);
        if (!from_mask) {
            stay("netmask " + formatAddress(mask) + " has holes");
            return;
        }
        prefix = *from_mask;
    }
    const std::string target = formatAddress(addr) + "/" + std::to_string(prefix);
    if (const std::string why = unusableAddressReason(addr, prefix); !why.empty()) {
        stay(target + " " + why);
        return;
    }
    const bool moves = addr.s_addr != dev.config.ip.s_addr;
    for (uint32_t j = 0; moves && dev.config.serve_description && j < devices_.size(); ++j) {
        const DeviceConfig& other = devices_[j].config;
        if (j != index && other.serve_description && other.ip.s_addr == addr.s_addr &&
            other.http_port == dev.config.http_port) {
            stay(formatAddress(addr) + ":" + std::to_string(other.http_port) +
                 " is served by another device");
            return;
        }
    }

    if (moves || prefix != old_prefix) {
        if (const std::string why = changeAddress(dev, addr, prefix, old_prefix); !why.empty()) {
            stay(why);
            return;
        }
    }
    if (moves) {
        // The description server's threads read the devices' addresses:
        // they are stopped while one changes, and listen anew after.
        http_.reset();
        moveDevice(dev.config, addr);
        if (dev.flood) dev.flood->message = buildNotifyAlive(dev.config);
        try {
            startDescriptionServer();
        } catch (const std::exception& e) {
            printError(std::string("description server: ") + e.what());
        }
    }
    try {
        noteBroadcasts(listIpv4Interfaces());
    } catch (const std::exception& e) {
        printError(e.what());
    }
    printLine("moved " + old_text + " " + dev.config.ip_text);

    // Announced from the new place at once, as after a restart.
    PendingSend notify;
    notify.kind = SendKind::kNotifyAlive;
    notify.device = index;
    const auto now = Clock::now();
    for (int r = 0; r < dev.config.repeat; ++r) {
        notify.when = now + r * std::chrono::milliseconds(dev.config.repeat_ms);
        schedule(notify);
    }
}

std::string Simulator::changeAddress(const Device& dev, in_addr addr, int prefix, int old_prefix) {
    const std::string target = formatAddress(addr) + "/" + std::to_string(prefix);
    // Already there (another device's, or put there by hand) is as good.
    int err = addIpv4Address(dev.ifindex, addr, prefix);
    if (err != 0 && err != EEXIST) return "cannot add " + target + ": " + std::strerror(err);

    const in_addr old = dev.config.ip;
    const bool old_in_use = std::any_of(devices_.begin(), devices_.end(), [&](const Device& d) {
        return &d != &dev && d.config.ip.s_addr == old.s_addr;
    });
    if (old_in_use) return "";
    // What must still be there after: the new address, and the other
    // devices' addresses on this interface.
    std::vector<std::pair<in_addr, int>> needed = {{addr, prefix}};
    std::vector<Ipv4Interface> interfaces;
    try {
        interfaces = listIpv4Interfaces();
    } catch (const std::exception&) {
        // The address the device had is known at least.
        Ipv4Interface had;
        had.index = dev.ifindex;
        had.addr = old;
        had.netmask.s_addr = htonl(old_prefix == 0 ? 0 : ~uint32_t{0} << (32 - old_prefix));
        interfaces.push_back(had);
    }
    for (const Ipv4Interface& iface : interfaces) {
        const bool others = std::any_of(devices_.begin(), devices_.end(), [&](const Device& d) {
            return &d != &dev && d.config.ip.s_addr == iface.addr.s_addr;
        });
        if (iface.index == dev.ifindex && others) {
            needed.emplace_back(iface.addr, prefixFromNetmask(iface.netmask).value_or(32));
        }
    }

    // The old address goes with every prefix it has there.
    for (const Ipv4Interface& iface : interfaces) {
        const int p = prefixFromNetmask(iface.netmask).value_or(32);
        if (iface.index != dev.ifindex || iface.addr.s_addr != old.s_addr ||
            (old.s_addr == addr.s_addr && p == prefix)) {
            continue;
        }
        err = removeIpv4Address(dev.ifindex, old, p);
        if (err != 0 && err != EADDRNOTAVAIL) {
            printError("cannot remove " + formatAddress(old) + "/" + std::to_string(p) + ": " +
                       std::strerror(err));
        }
    }
    // Where the interface could not be made to promote them, removing a
    // subnet's primary address has removed the others of the subnet too:
    // those the devices need are put back.
    try {
        interfaces = listIpv4Interfaces();
    } catch (const std::exception&) {
        return "";
    }
    for (const auto& [want, want_prefix] : needed) {
        const bool present = std::any_of(interfaces.begin(), interfaces.end(), [&](const auto& i) {
            return i.index == dev.ifindex && i.addr.s_addr == want.s_addr;
        });
        if (present) continue;
        err = addIpv4Address(dev.ifindex, want, want_prefix);
        if (err == 0 || err == EEXIST) continue;
        const std::string what = formatAddress(want) + "/" + std::to_string(want_prefix);
        if (want.s_addr == addr.s_addr) return "cannot add " + what + ": " + std::strerror(err);
        printError("cannot put back " + what + ": " + std::strerror(err));
    }
    return "";
}

void Simulator::onRestartCommand(std::string_view target, std::string_view port_text,
                                 std::optional<std::string_view> friendly) {
    const std::vector<size_t> targets = devicesAt(target);
    if (targets.size() != 1 || target == "all") {
        printError("restart: no single device at " + escapeForLog(target));
        return;
    }
    Device& dev = devices_[targets[0]];
    const auto port = parseInRange(port_text, 1, 65535);
    if (!port || !dev.config.speaksSsdp()) {
        printError("restart: port must be 1..65535 on an SSDP device, not '" +
                   escapeForLog(port_text) + "'");
        return;
    }
    for (size_t j = 0; j < devices_.size(); ++j) {
        const DeviceConfig& other = devices_[j].config;
        if (j != targets[0] && other.serve_description && other.ip.s_addr == dev.config.ip.s_addr &&
            other.http_port == *port) {
            printError("restart: " + dev.config.ip_text + ":" + std::to_string(*port) +
                       " is served by another device");
            return;
        }
    }
    // The description server's threads read the devices' settings: stopped
    // while they change, and listening anew after.
    http_.reset();
    dev.config.http_port = static_cast<uint16_t>(*port);
    if (friendly) dev.config.friendly = std::string(*friendly);
    if (dev.config.boot_id) dev.config.boot_id = *dev.config.boot_id + 1;
    if (dev.flood) dev.flood->message = buildNotifyAlive(dev.config);
    try {
        startDescriptionServer();
    } catch (const std::exception& e) {
        printError(std::string("description server: ") + e.what());
    }
    printLine("restarted " + dev.config.ip_text + " " + std::to_string(*port));
    PendingSend notify;
    notify.kind = SendKind::kNotifyAlive;
    notify.device = targets[0];
    const auto now = Clock::now();
    for (int r = 0; r < dev.config.repeat; ++r) {
        notify.when = now + r * std::chrono::milliseconds(dev.config.repeat_ms);
        schedule(notify);
    }
}

void Simulator::onFloodCommand(std::string_view target, std::string_view per_second,
                               std::string_view seconds) {
    const auto rate = parseInRange(per_second, 1, kMaxFloodRate);
    const auto secs = parseInRange(seconds, 1, kMaxFloodSeconds);
    if (!rate || !secs) {
        printError(floodUsage());
        return;
    }
    const bool all = target == "all";
    const std::vector<size_t> targets = devicesAt(target);
    if (targets.empty() && !all) printError("no device at " + escapeForLog(target));
    const auto now = Clock::now();
    for (size_t i : targets) {
        Device& dev = devices_[i];
        if (!dev.config.speaksSsdp()) {
            if (!all) {
                printError("device " + dev.config.ip_text + " speaks only the legacy protocol");
            }
            continue;
        }
        // A new flood replaces the running one, which reports what it sent.
        if (dev.flood) endFlood(dev);
        if (floods_running_ == 0) {
            next_flood_tick_ = now + kFloodTick;
            flood_behind_ = false;
        }
        Flood flood;
        flood.start = now;
        flood.length = std::chrono::seconds(*secs);
        flood.total = uint64_t{*rate} * *secs;
        flood.message = buildNotifyAlive(dev.config);
        dev.flood = std::move(flood);
        ++floods_running_;
    }
}

void Simulator::sendFloods() {
    if (floods_running_ == 0) return;
    const auto now = Clock::now();
    if (!flood_behind_ && now < next_flood_tick_) return;
    next_flood_tick_ = now + kFloodTick;
    flood_behind_ = false;

    int budget = kFloodBatch;
    const size_t n = devices_.size();
    for (size_t k = 0; k < n && floods_running_ > 0; ++k) {
        Device& dev = devices_[(flood_cursor_ + k) % n];
        if (!dev.flood) continue;
        Flood& flood = *dev.flood;
        const auto elapsed = now - flood.start;
        uint64_t due = flood.total;
        if (elapsed < flood.length) {
            using std::chrono::microseconds;
            const auto done = std::chrono::duration_cast<microseconds>(elapsed).count();
            const auto length = std::chrono::duration_cast<microseconds>(flood.length).count();
            due = flood.total * static_cast<uint64_t>(done) / static_cast<uint64_t>(length);
        }
        while (flood.attempted < due) {
            if (budget == 0) {
                flood_behind_ = true;
                break;
            }
            // Never block the loop on a full send buffer: the next tick retries.
            const int err =
                ssdp_->sendFrom(dev.config.ip, dev.ifindex, group_, flood.message, false);
            if (err == EAGAIN || err == EWOULDBLOCK) break;
            --budget;
            ++flood.attempted;
            if (err == 0) {
                ++flood.sent;
            } else if (!flood.error_reported) {
                printError("flood from " + dev.config.ip_text + " failed: " + std::strerror(err));
                flood.error_reported = true;
            }
        }
        if (flood.attempted == flood.total) {
            endFlood(dev);
        } else if (elapsed >= flood.length + kFloodGrace) {
            printError("flood from " + dev.config.ip_text + " could not keep up; " +
                       std::to_string(flood.total - flood.attempted) + " messages not sent");
            endFlood(dev);
        }
    }
    flood_cursor_ = (flood_cursor_ + 1) % n;
}

void Simulator::endFlood(Device& dev) {
    printLine("flood " + dev.config.ip_text + " sent=" + std::to_string(dev.flood->sent));
    dev.flood.reset();
    --floods_running_;
}

void Simulator::onStdinReadable() {
    char chunk[4096];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        // End of input (or an unusable stdin) only ends the commands, not
        // the simulator: a last line without a newline still counts.
        stdin_open_ = false;
        if (!stdin_buffer_.empty()) onCommand(std::exchange(stdin_buffer_, {}));
        return;
    }
    stdin_buffer_.append(chunk, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t eol; !stop_ && (eol = stdin_buffer_.find('\n', start)) != std::string::npos;
         start = eol + 1) {
        onCommand(std::string_view(stdin_buffer_).substr(start, eol - start));
    }
    stdin_buffer_.erase(0, start);
    if (stdin_buffer_.size() > kMaxCommandLine) {
        printError("command line too long; ignored");
        stdin_buffer_.clear();
    }
}

std::vector<size_t> Simulator::devicesAt(std::string_view target) const {
    std::vector<size_t> found;
    for (size_t i = 0; i < devices_.size(); ++i) {
        if (target == "all" || devices_[i].config.ip_text == target) found.push_back(i);
    }
    return found;
}

void Simulator::onCommand(std::string_view line) {
    const std::vector<std::string_view> words = splitWords(trimSpace(line));
    if (words.empty()) return;
    if (words.size() == 1 && words[0] == "quit") {
        stop_ = true;
        return;
    }
    if (words.size() == 3 && words[0] == "notify" &&
        (words[1] == "alive" || words[1] == "byebye")) {
        const bool all = words[2] == "all";
        const std::vector<size_t> targets = devicesAt(words[2]);
        if (targets.empty() && !all) printError("no device at " + escapeForLog(words[2]));
        for (size_t i : targets) {
            const Device& dev = devices_[i];
            if (dev.config.speaksSsdp()) {
                sendNotify(dev, words[1] == "alive");
            } else if (!all) {
                printError("device " + dev.config.ip_text + " speaks only the legacy protocol");
            }
        }
        return;
    }
    if (words.size() == 2 && words[0] == "settings") {
        const std::vector<size_t> targets = devicesAt(words[1]);
        if (targets.empty() && words[1] != "all") {
            printError("no device at " + escapeForLog(words[1]));
        }
        for (size_t i : targets) {
            const Device& dev = devices_[i];
            printLine("settings " + dev.config.ip_text + " " +
                      (dev.accepted ? describeSettings(*dev.accepted) : "none"));
        }
        return;
    }
    if (words[0] == "restart") {
        if (words.size() == 3 || words.size() == 4) {
            onRestartCommand(words[1], words[2],
                             words.size() == 4 ? std::optional(words[3]) : std::nullopt);
        } else {
            printError("usage: restart <ip> <port> [friendly]");
        }
        return;
    }
    if (words[0] == "flood") {
        if (words.size() == 4) {
            onFloodCommand(words[1], words[2], words[3]);
        } else {
            printError(floodUsage());
        }
        return;
    }
    printError("unknown command '" + escapeForLog(words[0]) +
               "' (commands: notify alive|byebye <ip|all>, flood <ip|all> <per_second> "
               "<seconds>, restart <ip> <port> [friendly], settings <ip|all>, quit)");
}

}  // namespace devsim
