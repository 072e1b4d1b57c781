// How a settings exchange ended: what was seen of the device taking its new
// settings, for the box or the line that ends it.
#pragma once

namespace sondrik {

struct ExchangeResult {
    // A datagram that only the device could have sent confirmed the change
    // (its answer from where it was or now is, its announcement from its
    // new address).
    bool confirmed = false;
    // Its description at the new address names its UUID.
    bool found_at_new_address = false;

    bool success() const { return confirmed || found_at_new_address; }
    bool operator==(const ExchangeResult&) const = default;
};

}  // namespace sondrik
