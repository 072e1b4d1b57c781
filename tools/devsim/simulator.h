// The simulator's event loop. All emulated devices share one SSDP socket
// and, when any of them speaks the legacy protocol, one legacy socket;
// poll() watches them, standard input (commands) and a self-pipe for
// signals, and its timeout drives the timed sends (delayed and repeated
// answers, NOTIFYs, settings confirmations, legacy answers). Further
// sockets plug into the same loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <queue>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "device_config.h"
#include "fd.h"
#include "http_server.h"
#include "net.h"
#include "ssdp_messages.h"

namespace devsim {

// Something in the environment prevents start-up (address not assigned,
// port in use, ...).
class StartupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Simulator {
  public:
    Simulator(std::vector<DeviceConfig> devices, uint64_t seed,
              size_t http_threads = kDefaultHttpThreads);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Checks the addresses, opens the SSDP socket and the description
    // listeners and installs the signal handlers, then prints the "ready"
    // line. Throws StartupError.
    void start();

    // Runs until "quit", SIGTERM or SIGINT. Returns the exit code.
    int run();

  private:
    using Clock = std::chrono::steady_clock;

    // A run of NOTIFY ssdp:alive started by the "flood" command: `total`
    // messages spread evenly over `length` from `start`.
    struct Flood {
        Clock::time_point start;
        Clock::duration length{};
        uint64_t total = 0;
        uint64_t attempted = 0;  // sent, or failed for good
        uint64_t sent = 0;
        bool error_reported = false;
        std::string message;  // built once: the device's NOTIFY never changes
    };

    struct Device {
        DeviceConfig config;
        unsigned ifindex = 0;  // interface holding config.ip
        // The last settings the device took over MIPAS (never the password).
        std::optional<NetworkSettings> accepted;
        std::optional<Flood> flood;
    };

    // kApply: the device moves to the settings it took (apply=1).
    enum class SendKind : uint8_t { kAnswer, kNotifyAlive, kLegacyAnswer, kApply };

    struct PendingSend {
        Clock::time_point when;
        uint64_t seq = 0;  // keeps sends due at the same time in order
        SendKind kind = SendKind::kAnswer;
        SearchMatch match = SearchMatch::kNone;
        uint32_t device = 0;
        sockaddr_in to{};
        std::shared_ptr<const std::string> st;            // shared by all answers to one search
        std::shared_ptr<const NetworkSettings> settings;  // for kApply
    };
    struct LaterFirst {
        bool operator()(const PendingSend& a, const PendingSend& b) const {
            return a.when != b.when ? a.when > b.when : a.seq > b.seq;
        }
    };

    // Reads what is waiting on `sock` (a batch at most) and hands each
    // datagram to `handle`.
    template <typename Handler>
    void receiveFrom(DeviceSocket& sock, Handler handle);
    void onSearch(const DeviceSocket::Datagram& dgram, std::string_view payload);
    void onSettingsSearch(const DeviceSocket::Datagram& dgram, const SearchRequest& req);
    void onLegacyDatagram(const DeviceSocket::Datagram& dgram, std::string_view payload);
    // Whether the datagram is for every device, or only those that have
    // its destination address.
    bool addressedToAll(const DeviceSocket::Datagram& dgram) const;
    bool reaches(const DeviceSocket::Datagram& dgram, bool to_all, const Device& dev) const;
    void schedule(PendingSend send);

    void onStdinReadable();
    void onCommand(std::string_view line);
    // Indexes of the devices a command names: "all" or one address.
    std::vector<size_t> devicesAt(std::string_view target) const;

    void sendDue();
    void sendAnswer(const PendingSend& send);
    void sendNotify(const Device& dev, bool alive);
    void sendLegacyAnswer(const PendingSend& send);

    // Moves the device to the address the settings give, as a unit does
    // once it has taken them, and announces it there; or says why it stays.
    void applySettings(uint32_t device, const NetworkSettings& settings);
    // Puts `addr`/`prefix` in the place of the device's address on its
    // interface. Returns why it could not, or an empty string.
    std::string changeAddress(const Device& dev, in_addr addr, int prefix, int old_prefix);
    // Listens on the devices' current addresses. Throws StartupError.
    void startDescriptionServer();
    void noteBroadcasts(const std::vector<Ipv4Interface>& interfaces);

    // restart <ip> <port> [friendly]: the device comes back with its
    // description on another port (and another name), its boot counted up.
    void onRestartCommand(std::string_view target, std::string_view port,
                          std::optional<std::string_view> friendly);
    void onFloodCommand(std::string_view target, std::string_view per_second,
                        std::string_view seconds);
    // Sends what the running floods owe by now, a batch at most per call,
    // and ends the floods that are done.
    void sendFloods();
    // Prints the flood's summary line and forgets it.
    void endFlood(Device& dev);

    std::optional<std::chrono::milliseconds> timeUntilNextSend() const;

    std::vector<Device> devices_;
    size_t http_threads_;
    // Refers to devices_, so it is declared (and destroyed) after them.
    std::unique_ptr<DescriptionServer> http_;
    std::mt19937_64 rng_;
    std::optional<DeviceSocket> ssdp_;
    std::optional<DeviceSocket> legacy_;  // only when a device speaks the legacy protocol
    std::vector<in_addr> broadcast_addrs_;
    sockaddr_in group_{};

    UniqueFd signal_read_;
    UniqueFd signal_write_;
    bool stdin_open_ = true;
    std::string stdin_buffer_;
    bool stop_ = false;

    std::priority_queue<PendingSend, std::vector<PendingSend>, LaterFirst> pending_;
    uint64_t next_seq_ = 0;
    bool overflow_reported_ = false;
    std::vector<char> recv_buffer_;

    size_t floods_running_ = 0;
    size_t flood_cursor_ = 0;  // device served first, so each gets its turn
    Clock::time_point next_flood_tick_;
    bool flood_behind_ = false;  // the last batch ran out before the floods were due
};

}  // namespace devsim
