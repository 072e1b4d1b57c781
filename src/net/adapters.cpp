#include "net/adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>

namespace sondrik::net {

namespace {

// Calls `take(entry, address)` for each IPv4 address of the host, in the
// system's order; false when the system gave no list.
template <typename Take>
bool for_each_ipv4(Take take) {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) return false;
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(raw, &freeifaddrs);
    for (ifaddrs* it = raw; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        auto* in = reinterpret_cast<sockaddr_in*>(it->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
        take(*it, std::string(text));
    }
    return true;
}

}  // namespace

std::vector<Adapter> list_adapters() {
    std::vector<Adapter> adapters;
    for_each_ipv4([&](const ifaddrs& entry, std::string address) {
        std::string name = entry.ifa_name ? entry.ifa_name : "";
        auto adapter = std::find_if(adapters.begin(), adapters.end(),
                                    [&](const Adapter& a) { return a.name == name; });
        if (adapter == adapters.end()) adapter = adapters.insert(adapters.end(), Adapter{name, {}});
        adapter->addresses.push_back(std::move(address));
    });
    return adapters;
}

namespace {

// The address in host order, or nothing for text that is no IPv4 address.
std::optional<std::uint32_t> address_value(const std::string& dotted) {
    in_addr address{};
    if (inet_pton(AF_INET, dotted.c_str(), &address) != 1) return std::nullopt;
    return ntohl(address.s_addr);
}

std::uint32_t mask_of(int prefix) {
    if (prefix <= 0) return 0;
    if (prefix >= 32) return 0xFFFFFFFFu;
    return 0xFFFFFFFFu << (32 - prefix);
}

}  // namespace

std::vector<Subnet> list_subnets() {
    std::vector<Subnet> subnets;
    for_each_ipv4([&](const ifaddrs& entry, std::string address) {
        // An address without a mask is a subnet of itself alone.
        int prefix = 32;
        if (entry.ifa_netmask != nullptr && entry.ifa_netmask->sa_family == AF_INET) {
            const auto* mask = reinterpret_cast<const sockaddr_in*>(entry.ifa_netmask);
            prefix = std::popcount(ntohl(mask->sin_addr.s_addr));
        }
        subnets.push_back(Subnet{std::move(address), prefix});
    });
    return subnets;
}

bool reachable_from(const std::string& ip, const std::vector<Subnet>& subnets) {
    const auto device = address_value(ip);
    if (!device) return false;
    return std::any_of(subnets.begin(), subnets.end(), [&](const Subnet& subnet) {
        const auto own = address_value(subnet.address);
        if (!own || (*own >> 24) == 127) return false;
        const std::uint32_t mask = mask_of(subnet.prefix);
        return (*device & mask) == (*own & mask);
    });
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
