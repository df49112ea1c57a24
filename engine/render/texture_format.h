#pragma once
#include <cstdint>

#include "platform/gfx/device.h"

namespace nDraw {

// How texels of an engine format are stored: rows padded to 4 bytes, or
// 4x4 blocks of 8 or 16 bytes.
enum class Storage : uint8_t { Row, Block8, Block16 };

// One row of the engine's format table.
struct FormatEntry {
    platform::gfx::Format device;
    uint8_t bits;
    Storage storage;
    bool srgb;
    uint8_t decodeMode;
    uint8_t encodeMode;
};

// Engine formats are numbered 0-47 with a device format, 48-52 without.
constexpr uint32_t kFormatCount = 53;

// The row of an engine format; the row of format 0 (no device format,
// 32 bits) for numbers outside the table.
const FormatEntry& getFormatEntry(uint32_t format);
// Whether the engine format has a device format.
bool hasDeviceFormat(uint32_t format);

// The multisample table: index (0-8) to sample count and quality; above 8
// none.
struct Multisample {
    uint32_t type;
    uint32_t quality;
};
Multisample getMultisample(uint32_t index);

// The number of levels of a full chain for a largest side: the powers of
// two 1, 2, 4 ... not above it.
uint32_t levelCountFor(uint32_t size);

} // namespace nDraw
