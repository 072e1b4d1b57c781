// Fuzzes the description flattening with any body a device can serve.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "discovery/description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)sondrik::description_from_body(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
