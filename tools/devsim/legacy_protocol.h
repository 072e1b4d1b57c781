// The older discovery protocol: a client broadcasts a one-line request to
// port 8008 and every device that speaks the protocol answers it by unicast
// with a short line of text about itself.
#pragma once

#include <cstdint>
#include <string_view>

namespace devsim {

inline constexpr uint16_t kLegacyPort = 8008;
inline constexpr std::string_view kLegacyRequestWord = "DISCOVER_GRENDAVIK_REQUEST";

// True for "DISCOVER_GRENDAVIK_REQUEST" alone or followed by a space or a
// line end and anything else (the sender's port, in the usual form). The
// answer goes to the datagram's source, whatever port the text names.
bool isLegacyRequest(std::string_view datagram);

}  // namespace devsim
