#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gfx/device.h"

// Shared by the device tests of both back ends.
namespace gfx_test {

using namespace platform::gfx;

// A 64 x 32 back buffer with a depth buffer, for a window of 7 (no window
// for the OpenGL device: it would look the window up).
inline PresentParameters windowParameters(uint32_t width = 64, uint32_t height = 32, uint64_t window = 7)
{
    PresentParameters p;
    p.backBufferWidth = width;
    p.backBufferHeight = height;
    p.backBufferFormat = Format::A8R8G8B8;
    p.window = window;
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = Format::D24S8;
    return p;
}

inline uint32_t read32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The whole of a render target, packed, through a system-memory copy.
inline std::vector<uint32_t> readBack(Device& device, Surface* target)
{
    const SurfaceDesc desc = target->getDesc();
    Texture* copy = nullptr;
    EXPECT_EQ(device.createTexture(desc.width, desc.height, 1, 0, desc.format, Pool::SystemMemory, &copy), Result::Ok);
    Surface* level = nullptr;
    copy->getSurface(0, 0, &level);
    EXPECT_EQ(device.getRenderTargetData(target, level), Result::Ok);
    LockedRect locked;
    EXPECT_EQ(level->lockRect(locked, nullptr, LOCK_READONLY), Result::Ok);
    std::vector<uint32_t> texels;
    for (uint32_t y = 0; y < desc.height; ++y)
        for (uint32_t x = 0; x < desc.width; ++x)
            texels.push_back(read32(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4));
    level->unlockRect();
    level->release();
    copy->release();
    return texels;
}

} // namespace gfx_test
