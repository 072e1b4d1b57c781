// Recognising legacy discovery requests.
#include "legacy_protocol.h"

namespace devsim {

bool isLegacyRequest(std::string_view datagram) {
    if (!datagram.starts_with(kLegacyRequestWord)) return false;
    if (datagram.size() == kLegacyRequestWord.size()) return true;
    const char next = datagram[kLegacyRequestWord.size()];
    return next == ' ' || next == '\r' || next == '\n';
}

}  // namespace devsim
