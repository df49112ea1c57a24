#include "engine/effect/effect_anim.h"

#include <cstring>

#include "engine/framework/little_endian.h"

KX_DTI_DEFINE(rEffectAnim, cResource, 0, 0)

namespace {

namespace le = nLittleEndian;

constexpr uint8_t kMagic[4] = {'E', 'A', 'N', 0};
constexpr uint32_t kSizeField = 8;
constexpr uint32_t kValueField = 12;
constexpr uint32_t kFlagField = 15;

} // namespace

rEffectAnim::rEffectAnim()
{
    setAttr(kAttr);
}

rEffectAnim::~rEffectAnim() = default;

void rEffectAnim::unload()
{
    mData.reset();
    mHeaderValue = 0;
    mbHeaderFlag = false;
    setAttr(kAttr);
}

bool rEffectAnim::allocData(uint32_t size)
{
    return mData.allocate(DTI(), size);
}

bool rEffectAnim::load(KxStream* stream)
{
    unload();
    const EffectFileImage file(stream);
    if (!file.startsWith(kMagic, kVersion, kHeaderSize))
        return false;
    const uint32_t size = le::read32(file.data() + kSizeField);
    if (size > file.size() - kHeaderSize || !allocData(size))
        return false;
    mHeaderValue = le::read32(file.data() + kValueField) & kValueMask;
    mbHeaderFlag = file.data()[kFlagField] != 0;
    std::memcpy(mData.data(), file.data() + kHeaderSize, size);
    return true;
}

bool rEffectAnim::save(KxStream* stream)
{
    if (!mData)
        return false;
    EffectSaveImage image(kMagic, kVersion, kHeaderSize, mData.data(), mData.size());
    uint8_t* p = image.data();
    if (!p)
        return false;
    le::write32(p + kSizeField, mData.size());
    le::write32(p + kValueField, (mHeaderValue & kValueMask) | (mbHeaderFlag ? 1u << 24 : 0u));
    return image.writeTo(stream);
}
