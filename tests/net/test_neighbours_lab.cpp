// Readings of the kernel's neighbour table, in the lab: an entry appears for
// an address on the link once something is sent to it, none exists for one
// never addressed, what cannot be told is not guessed, and the table's own
// numbers are its limits and its entries.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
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

// The table's numbers as the kernel keeps them: its limits are the
// system's settings, its entries those of every namespace together, and
// with room left here no failure is put down to it.
TEST(NeighboursLab, TheTablesNumbersAndNoShortageWhileThereIsRoom) {
    const std::optional<NeighbourTable> table = read_neighbour_table();
    ASSERT_TRUE(table.has_value());
    // The limits as iproute2 reads them: the machine's settings, which the
    // lab's namespace does not show under /proc/sys.
    std::uint32_t thresholds[3] = {0, 0, 0};
    if (FILE* ip = ::popen("ip ntable show name arp_cache 2>/dev/null", "r")) {
        char word[64];
        while (std::fscanf(ip, "%63s", word) == 1) {
            const std::string name = word;
            for (int i = 0; i < 3; ++i)
                if (name == "thresh" + std::to_string(i + 1))
                    (void)!std::fscanf(ip, "%u", &thresholds[i]);
        }
        ::pclose(ip);
    }
    ASSERT_NE(thresholds[2], 0u) << "ip ntable gave no limits";
    EXPECT_EQ(table->gc_thresh1, thresholds[0]);
    EXPECT_EQ(table->gc_thresh2, thresholds[1]);
    EXPECT_EQ(table->gc_thresh3, thresholds[2]);
    EXPECT_LE(table->gc_thresh1, table->gc_thresh2);
    EXPECT_LE(table->gc_thresh2, table->gc_thresh3);

    // An entry made here is counted.
    send_datagram("198.18.1.197");
    const std::optional<NeighbourTable> after = read_neighbour_table();
    ASSERT_TRUE(after.has_value());
    EXPECT_GE(after->entries, 1u);

    const std::string never_addressed = "198.18.1.198";
    EXPECT_EQ(has_neighbour_entry(never_addressed), false);
    if (!is_full(*after)) {
        EXPECT_EQ(neighbour_shortage_for(never_addressed), std::nullopt);
    }
}

}  // namespace
}  // namespace sondrik::net
