// Readings of the kernel's neighbour table, in the lab: an entry appears for
// an address on the link once something is sent to it, none exists for one
// never addressed, and what cannot be told is not guessed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "net/neighbours.h"
#include "support/child_process.h"

namespace sondrik::net {
namespace {

using namespace std::chrono_literals;
using testing::lab;

void send_datagram(const std::string& ip) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    ASSERT_EQ(::inet_pton(AF_INET, ip.c_str(), &to.sin_addr), 1);
    EXPECT_EQ(::sendto(fd, "x", 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), 1);
    ::close(fd);
}

TEST(NeighboursLab, EntriesForAddressesOnTheLink) {
    std::istringstream all(lab("LAB_DEV1_IPS"));
    std::string device;
    all >> device;
    ASSERT_FALSE(device.empty());
    const std::string nobody = "198.18.1.199";  // on the link, never addressed

    EXPECT_EQ(has_neighbour_entry(device), false);
    EXPECT_EQ(has_neighbour_entry(nobody), false);
    send_datagram(device);
    send_datagram(nobody);  // ARP goes unanswered: the entry is made all the same
    for (int i = 0; i < 50 && has_neighbour_entry(device) != true; ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(has_neighbour_entry(device), true);
    EXPECT_EQ(has_neighbour_entry(nobody), true);

    // Not told: the host's own address, text that is no IPv4 address.
    EXPECT_EQ(has_neighbour_entry(lab("LAB_HOST_IP1")), std::nullopt);
    EXPECT_EQ(has_neighbour_entry("device.example"), std::nullopt);
    EXPECT_EQ(has_neighbour_entry(""), std::nullopt);
}

// The table never filled here, so no failure is put down to it.
TEST(NeighboursLab, AFullTableIsBlamedOnlyWhenTheKernelCountedOne) {
    const std::optional<std::uint64_t> fulls = neighbour_table_fulls();
    ASSERT_TRUE(fulls.has_value());
    const std::string never_addressed = "198.18.1.198";
    EXPECT_EQ(has_neighbour_entry(never_addressed), false);
    EXPECT_FALSE(lacked_neighbour_entry(never_addressed, fulls));
    EXPECT_FALSE(lacked_neighbour_entry(never_addressed, std::nullopt));
    // A count from before any refusal, as if the table had filled since.
    if (*fulls > 0) {
        EXPECT_TRUE(lacked_neighbour_entry(never_addressed, *fulls - 1));
    }
}

}  // namespace
}  // namespace sondrik::net
