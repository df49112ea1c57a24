#include "engine/render/cbuffer.h"

#include <algorithm>
#include <cstring>

#include "engine/render/animation.h"
#include "engine/render/render_system.h"
#include "engine/render/shader_system.h"

KX_DTI_DEFINE(nDraw::CBuffer, nDraw::Resource, 0, 0)
KX_DTI_DEFINE(nDraw::CBufferSystem, nDraw::Resource, 0, 0)

namespace nDraw {

namespace {

uint32_t wordsOf(uint32_t code)
{
    const sShader2* shaders = sShader2::mpInstance;
    const rShader2::Object* object = shaders ? shaders->getObject(code & sShader2::kIndexMask) : nullptr;
    return object ? object->mSizeWords : 0;
}

} // namespace

CBuffer::CBuffer(std::span<const uint32_t> codes, uint32_t capacity) : mCapacity(capacity)
{
    for (const uint32_t code : codes) {
        if (mCodes.size() >= mCapacity)
            break;
        const uint32_t slot = code & sShader2::kIndexMask;
        if (std::any_of(mCodes.begin(), mCodes.end(),
                        [&](uint32_t held) { return (held & sShader2::kIndexMask) == slot; }))
            continue;
        mCodes.push_back(code);
        mOffsets.push_back(mParityWords);
        mSizes.push_back(wordsOf(code));
        // Regions keep 16-byte alignment.
        mParityWords += (mSizes.back() + 3) & ~3u;
    }
    mData.assign(size_t(mParityWords) * kParities, 0.0f);
}

CBuffer::~CBuffer() = default;

void CBuffer::stamp()
{
    if (const sRender* render = sRender::mpInstance)
        setRefFrame(int32_t(render->getFrame() + render->getFramesInFlight()));
}

int32_t CBuffer::indexOf(uint32_t code) const
{
    const uint32_t slot = code & sShader2::kIndexMask;
    for (size_t i = 0; i < mCodes.size(); ++i) {
        if ((mCodes[i] & sShader2::kIndexMask) == slot)
            return int32_t(i);
    }
    return -1;
}

float* CBuffer::findRegion(uint32_t code, uint32_t parity)
{
    stamp();
    const int32_t i = indexOf(code);
    return i < 0 ? nullptr : mData.data() + size_t(parity & 1) * mParityWords + mOffsets[size_t(i)];
}

bool CBuffer::update(uint32_t code, const void* data)
{
    const uint32_t parity = sRender::mpInstance ? sRender::mpInstance->getBufferIndex() : 0;
    float* region = findRegion(code, parity);
    if (!region || !data)
        return false;
    std::memcpy(region, data, size_t(mSizes[size_t(indexOf(code))]) * sizeof(float));
    return true;
}

CBufferSystem::CBufferSystem(const Animation* animation, std::span<const uint32_t> codes)
{
    if (!codes.empty())
        mpExplicit = new CBuffer(codes, uint32_t(codes.size()));
    if (animation) {
        const std::vector<uint32_t> ids = animatedBlockIds(*animation);
        if (!ids.empty())
            mpAnimated = new CBuffer(ids, kAnimatedCapacity);
    }
}

CBufferSystem::~CBufferSystem()
{
    if (mpAnimated)
        mpAnimated->release();
    if (mpExplicit)
        mpExplicit->release();
}

std::vector<uint32_t> CBufferSystem::animatedBlockIds(const Animation& animation)
{
    std::vector<uint32_t> ids;
    for (uint32_t s = 0; s < animation.getSequenceNum(); ++s) {
        const Animation::Sequence& sequence = animation.getSequence(s);
        for (uint32_t i = 0; i < sequence.getBlockIdNum(); ++i)
            ids.push_back(animation.getBlockId(sequence, i));
    }
    return ids;
}

} // namespace nDraw
