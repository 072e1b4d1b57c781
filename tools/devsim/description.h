// The UPnP device description documents the emulated devices serve over
// HTTP, and the damaged variants their fault modes call for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device_config.h"

namespace devsim {

inline constexpr uint64_t kHugeBodySize = uint64_t{100} << 20;  // 100 MiB

// Escapes the five XML special characters for element text.
std::string xmlEscape(std::string_view text);

// The device's description document, as configured.
std::string descriptionDocument(const DeviceConfig& dev);

// The document cut off in the middle of the modelName start tag.
std::string brokenDescriptionDocument(const DeviceConfig& dev);

// The document with a DOCTYPE of ten levels of entities, each expanding to
// ten of the level below, and friendlyName set to the top level: about
// 3 * 10^9 characters once expanded.
std::string entityBombDocument(const DeviceConfig& dev);

// A well-formed document of exactly kHugeBodySize bytes: the device's own
// document with a huge comment after the root start tag. The body is never
// held in memory; `appendHugeBody` renders the part at [offset, offset+len).
class HugeBody {
  public:
    explicit HugeBody(const DeviceConfig& dev);
    uint64_t size() const { return kHugeBodySize; }
    void append(uint64_t offset, size_t length, std::string& out) const;

  private:
    std::string head_;  // up to and including "<!--"
    std::string tail_;  // from "-->" to the end
};

// `data` as one gzip member.
std::string gzipCompress(std::string_view data);

// The huge body (see HugeBody) as one gzip member: some hundred KiB that
// expand to kHugeBodySize bytes.
std::string gzipBombBody(const DeviceConfig& dev);

// One piece of an endless body: the first piece opens a document, all later
// ones add filler elements. Each is kEndlessPieceSize bytes.
inline constexpr size_t kEndlessPieceSize = 4096;
std::string endlessBodyPiece(const DeviceConfig& dev, uint64_t index);

}  // namespace devsim
