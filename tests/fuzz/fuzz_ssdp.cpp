// Fuzzes the SSDP parser and the NOTIFY test with any bytes a peer can send,
// the way the receive loops feed them: cut to the buffer size, UTF-8 only.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "discovery/ssdp_record.h"
#include "discovery/utf8.h"
#include "net/ssdp_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(
        reinterpret_cast<const char*>(data),
        size < sondrik::ssdp::DATAGRAM_BUFFER_SIZE ? size : sondrik::ssdp::DATAGRAM_BUFFER_SIZE);
    if (!sondrik::is_valid_utf8(text)) return 0;
    (void)sondrik::is_notify(text);
    const sondrik::SSDPRecord record = sondrik::parse_ssdp_data(text);
    // The address is a piece of the text, never more.
    if (record.host.size() > text.size() || record.location.size() > text.size()) __builtin_trap();
    return 0;
}
