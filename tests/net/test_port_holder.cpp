// Finding the processes that hold a UDP port, on a made-up /proc tree: the
// socket tables of both address families, descriptors that link elsewhere,
// and processes whose descriptors cannot be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "net/port_holder.h"

namespace sondrik::net {
namespace {

namespace fs = std::filesystem;

// Each test gets its own made-up tree under the temporary directory, named after the test
// program's pid so that programs running at once stay apart. A port leads to a process in two
// steps: a row of net/udp or net/udp6 gives the socket's inode, and a descriptor linking to
// "socket:[inode]" gives the process.
class FakeProc : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("sondrik-proc-" + std::to_string(getpid()));
        fs::create_directories(root / "net");
        // 0x076C is 1900, 0x076D 1901.
        write("net/udp",
              "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
              "timeout inode ref pointer drops\n"
              "  1: 00000000:076C 00000000:0000 07 00000000:00000000 00:00000000 00000000     0  "
              "      0 4001 2 0000000000000000 0\n"
              "  2: 0101A8C0:076D 00000000:0000 07 00000000:00000000 00:00000000 00000000     0  "
              "      0 4002 2 0000000000000000 0\n");
        // Inode 4003 appears in this table alone, so pid 77 is found for port 1900 only if the
        // IPv6 table is read too.
        write(
            "net/udp6",
            "  sl  local_address                         remote_address                        st "
            "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n"
            "  3: 00000000000000000000000000000000:076C 00000000000000000000000000000000:0000 07 "
            "00000000:00000000 00:00000000 00000000     0        0 4003 2 0000000000000000 0\n");
        process(310, "minissdpd", {{"3", "socket:[4001]"}, {"4", "/dev/null"}});
        process(42, "other", {{"5", "socket:[4002]"}});
        process(77, "six", {{"0", "pipe:[9]"}, {"9", "socket:[4003]"}});
        fs::create_directories(root / "88");  // a process whose descriptors are hidden
        write("88/comm", "hidden\n");
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const std::string& path, const std::string& text) {
        std::ofstream(root / path) << text;
    }
    // The link targets need not exist: "socket:[4001]" is only the text that reading the link
    // gives back, as under the real /proc.
    void process(int pid, const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& fds) {
        const fs::path dir = root / std::to_string(pid);
        fs::create_directories(dir / "fd");
        write(std::to_string(pid) + "/comm", name + "\n");
        for (const auto& [fd, target] : fds) fs::create_symlink(target, dir / "fd" / fd);
    }

    fs::path root;
};

TEST_F(FakeProc, HoldersOfBothFamiliesByPid) {
    const auto holders = find_udp_port_holders(1900, root.string());
    EXPECT_EQ(holders, (std::vector<PortHolder>{{77, "six"}, {310, "minissdpd"}}));
    EXPECT_EQ(describe_port_holders(holders), "six (pid 77), minissdpd (pid 310)");
    EXPECT_EQ(find_udp_port_holders(1901, root.string()), (std::vector<PortHolder>{{42, "other"}}));
}

// Port 1902 is 0x076E, which neither table lists. A root that does not exist gives an empty list
// too, not an error.
TEST_F(FakeProc, NoneForAFreePortOrAMissingProc) {
    EXPECT_TRUE(find_udp_port_holders(1902, root.string()).empty());
    EXPECT_TRUE(find_udp_port_holders(1900, (root / "absent").string()).empty());
    EXPECT_EQ(describe_port_holders({}), "");
}

}  // namespace
}  // namespace sondrik::net
