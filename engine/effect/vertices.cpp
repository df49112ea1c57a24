#include "engine/effect/vertices.h"

#include <cstring>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/little_endian.h"

KX_DTI_DEFINE(rVertices, cResource, 0, 0)

namespace {

namespace le = nLittleEndian;

constexpr uint8_t kMagic[4] = {'V', 'T', 'S', 0};
constexpr uint32_t kSizeField = 8;
constexpr uint32_t kCountField = 12;

} // namespace

rVertices::rVertices()
{
    setAttr(kAttr);
}

rVertices::~rVertices() = default;

void rVertices::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_U32, &rVertices::getResourceSize>(this, "mResourceSize", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &rVertices::getVertexNum>(this, "mVertexNum", KX_PROP_READONLY));
}

uint32_t rVertices::getResourceSize() const
{
    return mData.size() + uint32_t(sizeof(rVertices));
}

void rVertices::unload()
{
    mData.reset();
    mVertexNum = 0;
    setAttr(kAttr);
}

bool rVertices::load(KxStream* stream)
{
    unload();
    const EffectFileImage file(stream);
    if (!file.startsWith(kMagic, kVersion, kHeaderSize))
        return false;
    const uint32_t size = le::read32(file.data() + kSizeField);
    const uint32_t count = le::read32(file.data() + kCountField);
    if (size > file.size() - kHeaderSize || uint64_t(count) * kVertexSize > size || !mData.allocate(DTI(), size))
        return false;
    std::memcpy(mData.data(), file.data() + kHeaderSize, size);
    mVertexNum = count;
    return true;
}

bool rVertices::save(KxStream* stream)
{
    if (!mData)
        return false;
    EffectSaveImage image(kMagic, kVersion, kHeaderSize, mData.data(), mData.size());
    uint8_t* p = image.data();
    if (!p)
        return false;
    le::write32(p + kSizeField, mData.size());
    le::write32(p + kCountField, mVertexNum);
    return image.writeTo(stream);
}

KxVector3 rVertices::getVertex(uint32_t i) const
{
    if (i >= mVertexNum || !mData.holds(uint64_t(i) * kVertexSize, kVertexSize))
        return KxVector3::ZERO;
    const uint8_t* p = mData.data() + i * kVertexSize;
    return {le::readF32(p), le::readF32(p + 4), le::readF32(p + 8)};
}
