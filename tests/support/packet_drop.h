// Deterministic loss for lab tests: an nftables rule in one lab namespace that
// drops the first packets matching an expression, and nothing after them.
#pragma once

#include <string>

namespace sondrik::testing {

class PacketDrop {
  public:
    // Drops every matching packet.
    static constexpr int EVERY = -1;

    // hook: "input" or "output" of the namespace; match: an nftables match
    // such as "udp dport 1900"; first: how many matching packets are dropped,
    // or EVERY. Throws std::runtime_error when nft refuses.
    PacketDrop(std::string netns, const std::string& hook, const std::string& match, int first = 1);
    ~PacketDrop();
    PacketDrop(const PacketDrop&) = delete;
    PacketDrop& operator=(const PacketDrop&) = delete;

    // Packets dropped so far.
    int dropped() const;

  private:
    std::string _netns;
    std::string _table;
};

}  // namespace sondrik::testing
