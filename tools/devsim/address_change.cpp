// Address checks and the rtnetlink requests that add and remove a device's
// address. The addresses come from settings received off the network; they
// reach the kernel only as binary values, never as text of a command.
#include "address_change.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "fd.h"

namespace devsim {
namespace {

// How long the kernel may take to acknowledge a request.
constexpr int kAckTimeoutMs = 2000;

uint32_t maskOf(int prefix) {
    return prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
}

struct AddressRequest {
    nlmsghdr header;
    ifaddrmsg body;
    char attributes[64];
};

void appendAttribute(AddressRequest& req, uint16_t type, in_addr value) {
    auto* attr = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&req) +
                                           NLMSG_ALIGN(req.header.nlmsg_len));
    attr->rta_type = type;
    attr->rta_len = RTA_LENGTH(sizeof value);
    std::memcpy(RTA_DATA(attr), &value, sizeof value);
    req.header.nlmsg_len = NLMSG_ALIGN(req.header.nlmsg_len) + RTA_ALIGN(attr->rta_len);
}

// Sends one request and waits for the kernel's acknowledgement.
int changeAddress(uint16_t type, uint16_t flags, unsigned ifindex, in_addr addr, int prefix) {
    if (prefix < 1 || prefix > 32 || ifindex == 0) return EINVAL;
    UniqueFd fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd.valid()) return errno;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;

    AddressRequest req{};
    req.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    req.header.nlmsg_type = type;
    req.header.nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | NLM_F_ACK | flags);
    req.header.nlmsg_seq = 1;
    req.body.ifa_family = AF_INET;
    req.body.ifa_prefixlen = static_cast<unsigned char>(prefix);
    req.body.ifa_scope = RT_SCOPE_UNIVERSE;
    req.body.ifa_index = ifindex;
    appendAttribute(req, IFA_LOCAL, addr);
    appendAttribute(req, IFA_ADDRESS, addr);
    if (type == RTM_NEWADDR && prefix <= 30) {
        in_addr broadcast{};
        broadcast.s_addr = htonl(ntohl(addr.s_addr) | ~maskOf(prefix));
        appendAttribute(req, IFA_BROADCAST, broadcast);
    }
    if (sendto(fd.get(), &req, req.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0) {
        return errno;
    }

    alignas(nlmsghdr) char reply[8192];
    while (true) {
        pollfd wait{fd.get(), POLLIN, 0};
        const int ready = poll(&wait, 1, kAckTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ready == 0 ? ETIMEDOUT : errno;
        const ssize_t n = recv(fd.get(), reply, sizeof reply, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        size_t left = static_cast<size_t>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(reply); NLMSG_OK(h, left);
             h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_seq != req.header.nlmsg_seq || h->nlmsg_type != NLMSG_ERROR) continue;
            if (h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return EPROTO;
            const auto* err = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
            return -err->error;
        }
    }
}

// Removing a subnet's primary address removes the other addresses of that
// subnet with it, unless the interface promotes one of them instead. This
// turns promotion on for the interface while it lives, and back off after.
class PromotedSecondaries {
  public:
    explicit PromotedSecondaries(unsigned ifindex) {
        char name[IF_NAMESIZE] = {};
        if (if_indextoname(ifindex, name) == nullptr) return;
        // Under /proc/sys/net, the namespace of the process that opens it.
        path_ = std::string("/proc/sys/net/ipv4/conf/") + name + "/promote_secondaries";
        char value = 0;
        UniqueFd fd(open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid() || read(fd.get(), &value, 1) != 1 || value != '0') return;
        restore_ = write('1');
    }
    ~PromotedSecondaries() {
        if (restore_) write('0');
    }
    PromotedSecondaries(const PromotedSecondaries&) = delete;
    PromotedSecondaries& operator=(const PromotedSecondaries&) = delete;

  private:
    bool write(char value) const {
        UniqueFd fd(open(path_.c_str(), O_WRONLY | O_CLOEXEC));
        return fd.valid() && ::write(fd.get(), &value, 1) == 1;
    }

    std::string path_;
    bool restore_ = false;
};

}  // namespace

std::optional<int> prefixFromNetmask(in_addr netmask) {
    const uint32_t mask = ntohl(netmask.s_addr);
    // Contiguous ones from the top: the complement plus one is a power of two.
    const uint32_t hosts = ~mask;
    if ((hosts & (hosts + 1)) != 0) return std::nullopt;
    int prefix = 0;
    for (uint32_t m = mask; m & 0x80000000u; m <<= 1) ++prefix;
    return prefix;
}

std::string unusableAddressReason(in_addr addr, int prefix) {
    const uint32_t a = ntohl(addr.s_addr);
    if (prefix < 1 || prefix > 32) return "has netmask 0.0.0.0";
    if ((a >> 24) == 0) return "is in 0.0.0.0/8";
    if ((a >> 24) == 127) return "is a loopback address";
    if (a >= 0xe0000000u) return "is a multicast or reserved address";
    if (prefix <= 30) {
        const uint32_t mask = maskOf(prefix);
        if ((a & ~mask) == 0) return "is the network address of its subnet";
        if ((a & ~mask) == ~mask) return "is the broadcast address of its subnet";
    }
    return "";
}

int addIpv4Address(unsigned ifindex, in_addr addr, int prefix) {
    return changeAddress(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL, ifindex, addr, prefix);
}

int removeIpv4Address(unsigned ifindex, in_addr addr, int prefix) {
    const PromotedSecondaries promoted(ifindex);
    return changeAddress(RTM_DELADDR, 0, ifindex, addr, prefix);
}

}  // namespace devsim
