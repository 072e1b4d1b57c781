// Hostile hosts for the lab tests of the command line and the window: where
// each stands in the lab, a UDP socket made inside a lab namespace, a host
// that answers every search with one datagram, and the NOTIFYs they send.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace sondrik::testing::hostile {

// On the host's first network: a foreign device, a maker unit and a
// device with hostile text; the attackers are elsewhere.
inline const std::string VICTIM_IP = "198.18.1.10";
inline const std::string VICTIM_UUID = "5d3f0000-0000-4000-8000-0000c612010a";
inline const std::string UNIT_IP = "198.18.1.11";
inline const std::string UNIT_UUID = "5d3f0000-0000-4000-8000-00000000b011";
inline const std::string TEXT_IP = "198.18.1.12";
// Answers searches with the victim's LOCATION.
inline const std::string POINTER_IP = "198.18.1.250";
// Serves a description claiming the unit's UDN and announces it.
inline const std::string CLAIMER_IP = "198.18.2.10";
// Sends byebyes for devices it is not.
inline const std::string THIRD_IP = "198.18.2.11";
// Makes up more units than the list holds.
inline const std::string FLOODER_IP = "198.18.2.12";

// A UDP socket made inside a lab namespace (only the short-lived thread
// that makes it enters the namespace), bound to one of its addresses or,
// with `group_on`, to port 1900 of all of them and joined to the SSDP group
// on that address's interface.
class LabSocket {
  public:
    LabSocket(const std::string& netns, const std::string& ip, const std::string& group_on = "") {
        std::thread([&] {
            const int ns = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0) return;
            if (::setns(ns, CLONE_NEWNET) == 0)
                _fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ::close(ns);
            if (_fd < 0) return;
            sockaddr_in local{};
            local.sin_family = AF_INET;
            const int on = 1;
            bool ok = true;
            in_addr interface {};
            inet_pton(AF_INET, group_on.empty() ? ip.c_str() : group_on.c_str(), &interface);
            if (group_on.empty()) {
                local.sin_addr = interface;
            } else {
                local.sin_port = htons(1900);
                ok = ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
            }
            ok = ok && ::bind(_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
                 ::setsockopt(_fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface) == 0;
            if (ok && !group_on.empty()) {
                ip_mreq join{};
                inet_pton(AF_INET, "239.255.255.250", &join.imr_multiaddr);
                join.imr_interface = interface;
                ok = ::setsockopt(_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0;
            }
            if (!ok) {
                ::close(_fd);
                _fd = -1;
            }
        }).join();
    }
    ~LabSocket() {
        if (_fd >= 0) ::close(_fd);
    }
    LabSocket(const LabSocket&) = delete;
    LabSocket& operator=(const LabSocket&) = delete;

    bool ok() const { return _fd >= 0; }
    bool send_to(const std::string& datagram, const std::string& ip, uint16_t port) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
        return ::sendto(_fd, datagram.data(), datagram.size(), 0,
                        reinterpret_cast<const sockaddr*>(&to),
                        sizeof to) == static_cast<ssize_t>(datagram.size());
    }
    bool send_to_group(const std::string& datagram) const {
        return send_to(datagram, "239.255.255.250", 1900);
    }
    // The next datagram within `wait`, with its sender.
    std::optional<std::pair<std::string, sockaddr_in>> receive(std::chrono::milliseconds wait) {
        pollfd pfd{_fd, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
        char buffer[2048];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n =
            ::recvfrom(_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0) return std::nullopt;
        return std::make_pair(std::string(buffer, static_cast<std::size_t>(n)), from);
    }

  private:
    int _fd = -1;
};

// Answers every M-SEARCH that comes from the host's first network with
// `answer`, at once, until it goes.
class Responder {
  public:
    Responder(const std::string& netns, const std::string& ip, std::string answer)
        : _socket(netns, "", ip), _answer(std::move(answer)) {
        _thread = std::thread([this] {
            while (!_stop) {
                const auto got = _socket.receive(std::chrono::milliseconds(100));
                if (!got || got->first.rfind("M-SEARCH", 0) != 0) continue;
                char from[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, &got->second.sin_addr, from, sizeof from);
                if (std::string(from).rfind("198.18.1.", 0) != 0) continue;
                _socket.send_to(_answer, from, ntohs(got->second.sin_port));
                ++answered;
            }
        });
    }
    ~Responder() {
        _stop = true;
        _thread.join();
    }
    bool ok() const { return _socket.ok(); }
    std::atomic<int> answered{0};

  private:
    LabSocket _socket;
    std::string _answer;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

inline std::string notify_alive(const std::string& uuid, const std::string& location,
                                const std::string& server) {
    return "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800\r\n"
           "LOCATION: " +
           location + "\r\nNT: upnp:rootdevice\r\nNTS: ssdp:alive\r\nSERVER: " + server +
           "\r\nUSN: uuid:" + uuid + "::upnp:rootdevice\r\n\r\n";
}

inline std::string notify_byebye(const std::string& uuid) {
    return "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: upnp:rootdevice\r\n"
           "NTS: ssdp:byebye\r\nUSN: uuid:" +
           uuid + "::upnp:rootdevice\r\n\r\n";
}

}  // namespace sondrik::testing::hostile
