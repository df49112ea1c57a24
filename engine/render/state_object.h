#pragma once
#include <cstdint>

#include "engine/render/draw_resource.h"

namespace nDraw {

// The four state objects: each turns a description record (as stored in
// shader files) into a packed record of device values and keys itself by
// that record. Immutable after construction; a null description reads as
// all zeros.

// Blend: 16-byte description, 8-byte device record.
class BlendState : public Resource {
    KX_DTI_DECLARE(BlendState)

public:
    static constexpr uint32_t kDescSize = 16;
    explicit BlendState(const uint8_t* desc = nullptr);
    const uint8_t* getDesc() const { return mDesc; }
    const uint32_t* getRecord() const { return mRecord; }

private:
    uint8_t mDesc[kDescSize] = {};
    uint32_t mRecord[2] = {};
};

// Rasterizer: 16-byte description, a normal and a mirrored 12-byte record.
class RasterizerState : public Resource {
    KX_DTI_DECLARE(RasterizerState)

public:
    static constexpr uint32_t kDescSize = 16;
    // Word 0 of a record: byte 0 fill mode, byte 1 cull mode, bits 16-19
    // clipping, scissor, multisample, anti-aliased lines; then the depth
    // bias and the slope-scaled bias as f32 bit patterns.
    struct Record {
        uint32_t words[3];
    };
    explicit RasterizerState(const uint8_t* desc = nullptr);
    const Record& getRecord(bool mirrored) const { return mirrored ? mMirrored : mNormal; }
    // The description's first word: the cull field in bits 3-5.
    uint32_t getDescWord() const
    {
        return uint32_t(mDesc[0]) | uint32_t(mDesc[1]) << 8 | uint32_t(mDesc[2]) << 16 | uint32_t(mDesc[3]) << 24;
    }

private:
    uint8_t mDesc[kDescSize] = {};
    Record mNormal{};
    Record mMirrored{};
};

// Depth-stencil: 8-byte description, 8-byte device record.
class DepthStencilState : public Resource {
    KX_DTI_DECLARE(DepthStencilState)

public:
    static constexpr uint32_t kDescSize = 8;
    explicit DepthStencilState(const uint8_t* desc = nullptr);
    const uint32_t* getRecord() const { return mRecord; }
    // Description word i (0 or 1): word 0 holds the depth switches (bits
    // 0-1), the stencil switch (bit 6) and mask (bits 15-22); word 1's low
    // four bits name the stencil use a second pass blends for.
    uint32_t getDescWord(uint32_t i) const
    {
        const uint8_t* d = mDesc + (i & 1) * 4;
        return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
    }

private:
    uint8_t mDesc[kDescSize] = {};
    uint32_t mRecord[2] = {};
};

// Sampler: 32-byte description, 12-byte device record.
class SamplerState : public Resource {
    KX_DTI_DECLARE(SamplerState)

public:
    static constexpr uint32_t kDescSize = 32;
    explicit SamplerState(const uint8_t* desc = nullptr);
    const uint32_t* getRecord() const { return mRecord; }

private:
    uint8_t mDesc[kDescSize] = {};
    uint32_t mRecord[3] = {};
};

} // namespace nDraw
