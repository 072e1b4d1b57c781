#include "net/adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace sondrik::net {

std::vector<Adapter> list_adapters() {
    std::vector<Adapter> adapters;
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) return adapters;
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(raw, &freeifaddrs);
    for (ifaddrs* it = raw; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        auto* in = reinterpret_cast<sockaddr_in*>(it->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
        std::string name = it->ifa_name ? it->ifa_name : "";
        auto adapter = std::find_if(adapters.begin(), adapters.end(),
                                    [&](const Adapter& a) { return a.name == name; });
        if (adapter == adapters.end()) adapter = adapters.insert(adapters.end(), Adapter{name, {}});
        adapter->addresses.emplace_back(text);
    }
    return adapters;
}

bool is_usable_address(const std::string& address) {
    return address != "127.0.0.1";
}

std::optional<std::string> source_address_for(const std::string& destination) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    if (inet_pton(AF_INET, destination.c_str(), &to.sin_addr) != 1) return std::nullopt;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return std::nullopt;
    // Connecting a UDP socket only chooses its route and source address.
    std::optional<std::string> source;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    char text[INET_ADDRSTRLEN] = {};
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) != nullptr)
        source = text;
    ::close(fd);
    return source;
}

}  // namespace sondrik::net
