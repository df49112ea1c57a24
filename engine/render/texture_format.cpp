#include "engine/render/texture_format.h"

namespace nDraw {

namespace {

using F = platform::gfx::Format;
constexpr Storage R = Storage::Row;
constexpr Storage B8 = Storage::Block8;
constexpr Storage B16 = Storage::Block16;

constexpr FormatEntry kFormats[kFormatCount] = {
    {F::Unknown, 32, R, false, 0, 0},        // 0
    {F::A32B32G32R32F, 128, R, false, 0, 0}, // 1
    {F::A16B16G16R16F, 64, R, false, 0, 0},  // 2
    {F::A16B16G16R16, 64, R, false, 0, 0},   // 3
    {F::Q16W16V16U16, 64, R, false, 0, 0},   // 4
    {F::G32R32F, 64, R, false, 0, 0},        // 5
    {F::A2B10G10R10, 32, R, false, 0, 0},    // 6
    {F::A8B8G8R8, 32, R, false, 0, 0},       // 7
    {F::Q8W8V8U8, 32, R, false, 0, 0},       // 8
    {F::A8B8G8R8, 32, R, true, 0, 0},        // 9
    {F::A4R4G4B4, 16, R, false, 0, 0},       // 10
    {F::G16R16F, 32, R, false, 0, 0},        // 11
    {F::G16R16, 32, R, false, 0, 0},         // 12
    {F::V16U16, 32, R, false, 0, 0},         // 13
    {F::R32F, 32, R, false, 0, 0},           // 14
    {F::D24S8, 32, R, false, 10, 10},        // 15
    {F::R16F, 16, R, false, 0, 0},           // 16
    {F::L16, 16, R, false, 0, 0},            // 17
    {F::A8, 8, R, false, 0, 0},              // 18
    {F::DXT1, 4, B8, false, 0, 0},           // 19
    {F::DXT1, 4, B8, true, 0, 0},            // 20
    {F::DXT3, 8, B16, false, 0, 0},          // 21
    {F::DXT3, 8, B16, true, 0, 0},           // 22
    {F::DXT5, 8, B16, false, 0, 0},          // 23
    {F::DXT5, 8, B16, true, 0, 0},           // 24
    {F::DXT1, 4, B8, false, 5, 0},           // 25
    {F::DXT1, 4, B8, false, 0, 0},           // 26
    {F::DXT5, 8, B16, false, 0, 0},          // 27
    {F::R5G6B5, 16, R, false, 0, 0},         // 28
    {F::A1R5G5B5, 16, R, false, 0, 0},       // 29
    {F::DXT1, 4, B8, false, 1, 0},           // 30
    {F::DXT5, 8, B16, false, 3, 0},          // 31
    {F::DXT5, 8, B16, false, 8, 0},          // 32
    {F::DXT5, 8, B16, false, 9, 0},          // 33
    {F::X8R8G8B8, 32, R, false, 0, 0},       // 34
    {F::DXT5, 8, B16, true, 8, 0},           // 35
    {F::DXT5, 8, B16, true, 9, 0},           // 36
    {F::DXT5, 8, B16, false, 15, 11},        // 37
    {F::A16B16G16R16F, 32, R, false, 0, 0},  // 38
    {F::A8R8G8B8, 32, R, false, 0, 0},       // 39
    {F::A8R8G8B8, 32, R, true, 0, 0},        // 40
    {F::DXT1, 4, B8, false, 20, 0},          // 41
    {F::DXT5, 8, B16, false, 21, 0},         // 42
    {F::DXT5, 8, B16, false, 22, 0},         // 43
    {F::L8, 8, R, false, 0, 0},              // 44
    {F::A8B8G8R8, 32, R, false, 0, 0},       // 45
    {F::A2B10G10R10, 32, R, false, 0, 0},    // 46
    {F::DXT5, 8, B16, true, 24, 0},          // 47
    {F::Unknown, 32, R, false, 0, 0},        // 48
    {F::Unknown, 32, R, false, 0, 0},        // 49
    {F::Unknown, 32, R, false, 0, 0},        // 50 (12-bit rows, see getLevelPitch)
    {F::Unknown, 16, R, false, 0, 0},        // 51
    {F::Unknown, 8, R, false, 0, 0},         // 52
};

constexpr Multisample kMultisample[9] = {{0, 0}, {2, 0}, {4, 0}, {8, 0}, {4, 2}, {8, 0}, {4, 4}, {8, 2}, {8, 4}};

} // namespace

const FormatEntry& getFormatEntry(uint32_t format)
{
    return format < kFormatCount ? kFormats[format] : kFormats[0];
}

bool hasDeviceFormat(uint32_t format)
{
    return format < kFormatCount && kFormats[format].device != F::Unknown;
}

Multisample getMultisample(uint32_t index)
{
    return index < 9 ? kMultisample[index] : Multisample{0, 0};
}

uint32_t levelCountFor(uint32_t size)
{
    uint32_t levels = 1;
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

} // namespace nDraw
