#include "engine/render/state_object.h"

#include <algorithm>
#include <cstring>

KX_DTI_DEFINE(nDraw::BlendState, nDraw::Resource, 0, 0)
KX_DTI_DEFINE(nDraw::RasterizerState, nDraw::Resource, 0, 0)
KX_DTI_DEFINE(nDraw::DepthStencilState, nDraw::Resource, 0, 0)
KX_DTI_DEFINE(nDraw::SamplerState, nDraw::Resource, 0, 0)

namespace nDraw {

namespace {

uint32_t word(const uint8_t* bytes, uint32_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

float real(const uint8_t* bytes, uint32_t offset)
{
    const uint32_t bits = word(bytes, offset);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

uint32_t field(uint32_t value, uint32_t first, uint32_t count)
{
    return (value >> first) & ((1u << count) - 1);
}

// Index tables to device numbers; an index past the last row gives 0.
template <size_t N>
uint32_t translate(const uint8_t (&table)[N], uint32_t index)
{
    return index < N ? table[index] : 0;
}

// Blend factor: ZERO 1, ONE 2, SRCCOLOR 3 ... SRCALPHASAT 11, BLENDFACTOR 14,
// INVBLENDFACTOR 15; rows 13-16 are ZERO.
constexpr uint8_t kBlend[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 1, 1, 1, 1};
// ADD, SUBTRACT, REVSUBTRACT, MIN, MAX.
constexpr uint8_t kBlendOp[5] = {1, 2, 3, 4, 5};
// Wireframe, solid.
constexpr uint8_t kFill[2] = {2, 3};
constexpr uint8_t kCullNone = 1, kCullCW = 2, kCullCCW = 3;
constexpr uint8_t kCull[3] = {kCullNone, kCullCW, kCullCCW};
// Comparison and stencil-operation indices 0-7 are the device values 1-8.
constexpr uint8_t kPlusOne[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// WRAP, MIRROR, CLAMP, BORDER, MIRRORONCE.
constexpr uint8_t kAddress[5] = {1, 2, 3, 4, 5};
// Magnification, minification and mip filters of filter indices 0-8
// (9-17 repeat them): 1 point, 2 linear, 3 anisotropic.
constexpr uint8_t kFilter[9][3] = {{1, 1, 1}, {1, 1, 2}, {2, 1, 1}, {2, 1, 2}, {1, 2, 1},
                                   {1, 2, 2}, {2, 2, 1}, {2, 2, 2}, {2, 3, 2}};

uint8_t swapCull(uint8_t cull)
{
    return cull == kCullCW ? kCullCCW : cull == kCullCCW ? kCullCW : cull;
}

void copyDesc(uint8_t* out, const uint8_t* desc, uint32_t size)
{
    if (desc)
        std::memcpy(out, desc, size);
}

} // namespace

BlendState::BlendState(const uint8_t* desc)
{
    copyDesc(mDesc, desc, kDescSize);
    const uint32_t w0 = word(mDesc, 0);
    const uint32_t alphaOp = field(uint32_t(mDesc[6]) | uint32_t(mDesc[7]) << 8, 0, 7);
    mRecord[0] = field(w0, 1, 1) | translate(kBlend, field(w0, 9, 8)) << 1 | translate(kBlend, field(w0, 17, 8)) << 6 |
                 translate(kBlendOp, field(w0, 25, 7)) << 11 | translate(kBlend, mDesc[4]) << 14 |
                 translate(kBlend, mDesc[5]) << 19 | translate(kBlendOp, alphaOp) << 24 |
                 uint32_t(mDesc[8] & 0xF) << 27;
    mRecord[1] = uint32_t(mDesc[9] & 0xF) | uint32_t(mDesc[10] & 0xF) << 4 | uint32_t(mDesc[11] & 0xF) << 8;
    computeCrc32(mRecord, sizeof(mRecord));
}

RasterizerState::RasterizerState(const uint8_t* desc)
{
    copyDesc(mDesc, desc, kDescSize);
    const uint32_t w0 = word(mDesc, 0);
    const int32_t bias = int32_t(word(mDesc, 4));
    uint8_t cull = uint8_t(translate(kCull, field(w0, 3, 3)));
    if (field(w0, 6, 1))
        cull = swapCull(cull);
    // 1 / 16777215 rounded to f32: one step of the 24-bit depth buffer.
    constexpr uint32_t kDepthStepBits = 0x33800001;
    float depthStep;
    std::memcpy(&depthStep, &kDepthStepBits, 4);
    mNormal.words[0] = translate(kFill, field(w0, 0, 3)) | uint32_t(cull) << 8 | field(w0, 7, 4) << 16;
    mNormal.words[1] = bitsOf(float(bias) * depthStep);
    mNormal.words[2] = word(mDesc, 12);
    mMirrored = mNormal;
    mMirrored.words[0] = (mNormal.words[0] & ~0xFF00u) | uint32_t(swapCull(cull)) << 8;
    computeCrc32(mMirrored.words, sizeof(mMirrored.words));
}

DepthStencilState::DepthStencilState(const uint8_t* desc)
{
    copyDesc(mDesc, desc, kDescSize);
    const uint32_t d0 = word(mDesc, 0);
    const uint32_t d1 = word(mDesc, 4);
    const uint32_t frontFail = field(d0, 23, 4), frontDepthFail = field(d0, 27, 4);
    const uint32_t frontPass = field(d1, 0, 4), frontFunc = field(d1, 4, 4);
    const uint32_t backFail = field(d1, 8, 4), backDepthFail = field(d1, 12, 4);
    const uint32_t backPass = field(d1, 16, 4), backFunc = field(d1, 20, 4);
    const bool twoSided =
        backFail != frontFail || backDepthFail != frontDepthFail || backPass != frontPass || backFunc != frontFunc;
    mRecord[0] = field(d0, 0, 2) | translate(kPlusOne, field(d0, 2, 4)) << 2 | field(d0, 6, 1) << 6 |
                 uint32_t(twoSided) << 7 | field(d0, 7, 8) << 8 | field(d0, 15, 8) << 16 |
                 translate(kPlusOne, frontFail) << 24 | translate(kPlusOne, frontPass) << 28;
    mRecord[1] = translate(kPlusOne, frontDepthFail) | translate(kPlusOne, frontFunc) << 4 |
                 translate(kPlusOne, backFail) << 8 | translate(kPlusOne, backPass) << 12 |
                 translate(kPlusOne, backDepthFail) << 16 | translate(kPlusOne, backFunc) << 20;
    computeCrc32(mRecord, sizeof(mRecord));
}

SamplerState::SamplerState(const uint8_t* desc)
{
    copyDesc(mDesc, desc, kDescSize);
    const uint32_t w0 = word(mDesc, 0);
    const uint32_t filter = field(w0, 0, 8);
    uint32_t mag = 0, min = 0, mip = 0;
    if (filter <= 17) {
        const uint8_t* row = kFilter[filter % 9];
        mag = row[0];
        min = row[1];
        mip = row[2];
    }
    const float maxMip = real(mDesc, 8);
    const uint32_t maxMipLevel = maxMip > 0.0f ? std::min(uint32_t(maxMip), 15u) : 0u;
    mRecord[0] = translate(kAddress, field(w0, 8, 3)) | translate(kAddress, field(w0, 11, 3)) << 3 |
                 translate(kAddress, field(w0, 14, 3)) << 6 | mag << 9 | min << 13 | mip << 17 |
                 field(w0, 17, 5) << 21 | maxMipLevel << 26;
    auto channel = [&](uint32_t offset) {
        const float v = std::clamp(real(mDesc, offset), 0.0f, 1.0f);
        return uint32_t(v * 255.0f);
    };
    mRecord[1] = channel(28) << 24 | channel(16) << 16 | channel(20) << 8 | channel(24);
    mRecord[2] = word(mDesc, 4);
    computeCrc32(mRecord, sizeof(mRecord));
}

} // namespace nDraw
