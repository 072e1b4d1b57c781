/*
 * Builds nft commands as text, runs them through a shell in a named network namespace, and reads
 * the rule's counter back out of the printed listing. The constructor adds a table of its own and
 * the destructor deletes it, while the count is asked for anew at each call, so the object keeps
 * just the two names.
 */
#include "support/packet_drop.h"

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace sondrik::testing {
namespace {

std::string run(const std::string& command) {
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) throw std::runtime_error("popen: " + command);
    std::string out;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
    // release() leaves the closing to this pclose, so the deleter does not close the stream again;
    // its status tells of a refused command.
    if (pclose(pipe.release()) != 0) throw std::runtime_error("failed: " + command);
    return out;
}

// Gives the objects of one process distinct tables: sdkdrop0, then sdkdrop1.
int next_table = 0;

}  // namespace

PacketDrop::PacketDrop(std::string netns, const std::string& hook, const std::string& match,
                       int first)
    : _netns(std::move(netns)), _table("sdkdrop" + std::to_string(next_table++)) {
    // numgen inc counts only the packets that reached it, that is those that
    // matched: the first `first` of them are dropped.
    const std::string which =
        first == EVERY ? "" : " numgen inc mod 1000000 < " + std::to_string(first);
    const std::string rules = "add table inet " + _table + "; add chain inet " + _table +
                              " c { type filter hook " + hook +
                              " priority 0; policy accept; }; add rule inet " + _table + " c " +
                              match + which + " counter drop";
    run("ip netns exec '" + _netns + "' nft '" + rules + "' 2>&1");
}

PacketDrop::~PacketDrop() {
    try {
        run("ip netns exec '" + _netns + "' nft delete table inet " + _table + " 2>&1");
    } catch (const std::exception&) {
        // The lab's namespace goes at its tear-down, with the table in it.
    }
}

int PacketDrop::dropped() const {
    const std::string listing =
        run("ip netns exec '" + _netns + "' nft list table inet " + _table + " 2>&1");
    const auto at = listing.find("counter packets ");
    if (at == std::string::npos) return 0;
    // 16 is the length of the text searched for; stoi stops after the digits.
    return std::stoi(listing.substr(at + 16));
}

}  // namespace sondrik::testing
