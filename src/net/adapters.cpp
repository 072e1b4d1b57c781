#include "net/adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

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

bool is_usable_address(const std::string& address) { return address != "127.0.0.1"; }

}  // namespace sondrik::net
