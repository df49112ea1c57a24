#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/draw_resource.h"

namespace nDraw {

class Animation;

// Per-frame copies of constant blocks: for each code (a shader object id of
// a constant block) one region per frame parity, so that the rendering
// thread reads the previous frame's values while the main thread writes
// the next. Codes are found by their slot.
class CBuffer : public Resource {
    KX_DTI_DECLARE(CBuffer)

public:
    static constexpr uint32_t kParities = 2;

    CBuffer() = default;
    // Room for capacity codes; the first capacity of codes are taken, a
    // slot already taken is skipped. Region sizes come from the shader
    // system (the object's word count).
    CBuffer(std::span<const uint32_t> codes, uint32_t capacity);
    ~CBuffer() override;

    uint32_t getCodeNum() const { return uint32_t(mCodes.size()); }
    uint32_t getCapacity() const { return mCapacity; }
    uint32_t getCode(uint32_t i) const { return i < mCodes.size() ? mCodes[i] : 0; }
    // The region of code's slot for a parity; null when the code is not
    // held. Stamps the buffer.
    float* findRegion(uint32_t code, uint32_t parity);
    // Copies the object's word count of words of data into the code's
    // region of the render system's current parity; false when the code is
    // not held.
    bool update(uint32_t code, const void* data);

private:
    void stamp();
    // The index of the code holding code's slot; -1 when none.
    int32_t indexOf(uint32_t code) const;

    uint32_t mCapacity = 0;
    std::vector<uint32_t> mCodes;
    // Word offset and word count of each code's region within a parity.
    std::vector<uint32_t> mOffsets;
    std::vector<uint32_t> mSizes;
    uint32_t mParityWords = 0;
    std::vector<float> mData;
};

// The constant buffers of one material: the animated buffer (the constant
// blocks its animation's sequences change) and an explicit one (codes the
// caller gives); each is made only when it has codes.
class CBufferSystem : public Resource {
    KX_DTI_DECLARE(CBufferSystem)

public:
    // Distinct animated blocks the animated buffer holds; further ones stay
    // out, and their draws take the slot's default.
    static constexpr uint32_t kAnimatedCapacity = 256;

    CBufferSystem() = default;
    CBufferSystem(const Animation* animation, std::span<const uint32_t> codes);
    ~CBufferSystem() override;

    CBuffer* getAnimatedBuffer() const { return mpAnimated; }
    CBuffer* getExplicitBuffer() const { return mpExplicit; }
    bool hasBuffers() const { return mpAnimated || mpExplicit; }
    // The animated block ids of every sequence, in order, duplicates kept.
    static std::vector<uint32_t> animatedBlockIds(const Animation& animation);

private:
    CBuffer* mpAnimated = nullptr;
    CBuffer* mpExplicit = nullptr;
};

} // namespace nDraw
