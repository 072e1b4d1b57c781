// Fuzzes the address and mask format checks and the settings rules with any
// text a user can type.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mipas/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    (void)sondrik::has_format(text, sondrik::IP_ADDRESS_RE);
    (void)sondrik::has_format(text, sondrik::NET_MASK_RE);
    sondrik::MIPASSettings typed{text, size % 2 == 1, text, text, text};
    (void)sondrik::validate_settings(typed);
    return 0;
}
