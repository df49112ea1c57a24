#include "engine/effect/effect_2d_resource.h"

#include <cstring>
#include <new>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/effect/effect_anim.h"
#include "engine/framework/little_endian.h"
#include "engine/framework/resource_system.h"
#include "engine/model/model_resource.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/texture_resource.h"

KX_DTI_DEFINE(rEffect2D, cResource, 0, 0)

namespace {

namespace le = nLittleEndian;
using Element = rEffect2D::ElementResources;

constexpr uint8_t kMagic[4] = {'E', '2', 'D', 0};
constexpr uint32_t kDataSizeField = 8;
constexpr uint32_t kListNumField = 12;
constexpr uint32_t kFpsField = 16;
constexpr uint32_t kPathSize = rEffect2D::kPathSize;

// How far each kind record is read: its last path or field.
constexpr uint32_t kKindExtent[rEffect2D::kKindNum] = {368, 372, 372, 84, 284};
// Particle record bases by kind.
constexpr uint32_t kParticleBase[rEffect2D::kKindNum] = {192, 192, 160, 128, 224};
constexpr uint32_t kModelOffsetBlockSize = 32;

uint32_t roundUp16(uint32_t v)
{
    return (v + 15) & ~15u;
}

// Block sizes per particle, by block type; the records they name in the
// data block are read to the same extent.
uint32_t blockASize(uint32_t type)
{
    if (type >= 1 && type <= 6)
        return 16;
    return type == 7 || type == 8 ? 48 : 0;
}

uint32_t blockBSize(uint32_t type)
{
    if (type == 0 || type == 3)
        return 16;
    return type == 1 || type == 2 ? 64 : 0;
}

template <class R>
R* request(const char* path, uint32_t flags)
{
    sResource* system = sResource::mpInstance;
    return system ? static_cast<R*>(system->getResource(&R::DTI(), path, flags)) : nullptr;
}

template <class R>
void releaseRef(R*& resource)
{
    if (resource)
        resource->release();
    resource = nullptr;
}

bool hasNul(const uint8_t* path)
{
    return std::memchr(path, 0, kPathSize) != nullptr;
}

// A path of the data block, null when empty (load proved its NUL).
const char* pathAt(const uint8_t* p)
{
    return p[0] ? reinterpret_cast<const char*>(p) : nullptr;
}

} // namespace

rEffectAnim* rEffect2D::ElementResources::getAnim() const
{
    return mpAnimOrModel && mpAnimOrModel->isKindOf(&rEffectAnim::DTI()) ? static_cast<rEffectAnim*>(mpAnimOrModel)
                                                                         : nullptr;
}

rModel* rEffect2D::ElementResources::getModel() const
{
    return mpAnimOrModel && mpAnimOrModel->isKindOf(&rModel::DTI()) ? static_cast<rModel*>(mpAnimOrModel) : nullptr;
}

void rEffect2D::ElementResources::release()
{
    for (rTexture*& t : mpTexture)
        releaseRef(t);
    releaseRef(mpAnimOrModel);
    mLoadFlags = 0;
}

rEffect2D::rEffect2D()
{
    setAttr(kAttr);
}

rEffect2D::~rEffect2D()
{
    clear();
}

void rEffect2D::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_U32, &rEffect2D::getResourceSize>(this, "mResourceSize", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &rEffect2D::getListNumValue>(this, "mListNum", KX_PROP_READONLY));
}

uint32_t rEffect2D::getResourceSize() const
{
    return mData.size() + mElementNum * uint32_t(sizeof(ElementResources)) + uint32_t(sizeof(rEffect2D));
}

void rEffect2D::clear()
{
    for (rRenderTargetTexture*& t : mpRenderTarget)
        releaseRef(t);
    for (rTexture*& t : mpTexture)
        releaseRef(t);
    mRenderTargetNum = 0;
    for (uint32_t i = 0; i < mElementNum; ++i)
        mpElement[i].release();
    mpElement.reset();
    mElementNum = 0;
    mData.reset();
    mListNum = 0;
    mBaseFps = 0.0f;
    setAttr(kAttr);
}

const rEffect2D::ElementResources* rEffect2D::getElementResources(uint32_t entry) const
{
    return entry < mElementNum ? &mpElement[entry] : nullptr;
}

uint32_t rEffect2D::getListWord(uint32_t entry, uint32_t w) const
{
    if (entry >= mListNum || w > WORD_BLOCK_B)
        return 0;
    return le::read32(mData.data() + kListOffset + entry * kEntrySize + 4 * w);
}

const uint8_t* rEffect2D::resolve(uint32_t word) const
{
    const uint32_t offset = word >> kOffsetShift;
    return offset != 0 && offset < mData.size() ? mData.data() + offset : nullptr;
}

rEffect2D::ParticleLayout rEffect2D::getParticleLayout(uint32_t entry) const
{
    ParticleLayout layout;
    const uint32_t kindWord = getListWord(entry, WORD_KIND);
    const uint8_t* kind = resolve(kindWord);
    const uint32_t code = kindWord & kCodeMask;
    if (code >= kKindNum)
        return layout;
    uint32_t extra = 0;
    if (kind && code == 4) {
        extra = le::read32(kind + nE2d::kModelOffsetBlock) != 0 ? kModelOffsetBlockSize : 0;
    } else if (kind && code != 0) {
        const uint32_t word = le::read32(kind + (code == 3 ? nE2d::kPointWordLine : nE2d::kPointWord));
        const uint32_t n = (word >> 8) & 0xFF;
        const uint32_t mode = word & 0xF;
        if (n != 0)
            extra = roundUp16(mode == 1 ? n * 16 + 32 : mode == 2 ? n * 16 + 16 : n * 24);
    }
    const uint32_t a = blockASize(getListWord(entry, WORD_BLOCK_A) & kCodeMask);
    const uint32_t b = blockBSize(getListWord(entry, WORD_BLOCK_B) & kCodeMask);
    const uint32_t base = kParticleBase[code];
    layout.kindExtra = extra ? base : 0;
    layout.blockA = a ? base + extra : 0;
    layout.blockB = b ? base + extra + a : 0;
    layout.size = base + extra + a + b;
    return layout;
}

// Every list word, record and path that the unit and its drawers follow
// lies in the block.
bool rEffect2D::checkBlock() const
{
    const uint8_t* data = mData.data();
    const uint64_t size = mData.size();
    if (size < kListOffset + uint64_t(kEntrySize) * mListNum)
        return false;
    for (uint32_t i = 0; i < 2 * kTargetNum; ++i) {
        if (!hasNul(data + kTargetPaths + i * kPathSize))
            return false;
    }
    auto fitsAt = [&](uint64_t offset, uint64_t extent) { return offset < size && offset + extent <= size; };
    auto fits = [&](uint32_t word, uint64_t extent) {
        const uint32_t offset = word >> kOffsetShift;
        return offset == 0 || fitsAt(offset, extent);
    };
    for (uint32_t e = 0; e < mListNum; ++e) {
        const uint32_t header = getListWord(e, WORD_HEADER);
        const uint32_t kindWord = getListWord(e, WORD_KIND);
        const uint32_t a = getListWord(e, WORD_BLOCK_A);
        const uint32_t b = getListWord(e, WORD_BLOCK_B);
        const uint32_t kind = kindWord & kCodeMask;
        if (!fits(header, nE2d::kHeaderExtent) || !fits(a, blockASize(a & kCodeMask)) ||
            !fits(b, blockBSize(b & kCodeMask)) || !fits(kindWord, kind < kKindNum ? kKindExtent[kind] : 0))
            return false;
        const uint8_t* record = resolve(kindWord);
        if (!record || kind >= kKindNum)
            continue;
        const uint32_t clip = le::read16(record + nE2d::kClipOffset);
        if (clip != 0 && !fitsAt(uint64_t(kindWord >> kOffsetShift) + clip, nE2d::kClipExtent))
            return false;
        if (kind == 4 && !hasNul(record + nE2d::kModelPath))
            return false;
        if (kind <= 2) {
            for (uint32_t at : nE2d::kTexturePaths) {
                if (!hasNul(record + at))
                    return false;
            }
            if (!hasNul(record + nE2d::kAnimPath))
                return false;
        }
    }
    return true;
}

void rEffect2D::fixUp()
{
    const uint8_t* data = mData.data();
    mRenderTargetNum = 0;
    for (uint32_t i = 0; i < kTargetNum; ++i) {
        releaseRef(mpRenderTarget[i]);
        if (const char* p = pathAt(data + kTargetPaths + i * kPathSize)) {
            mpRenderTarget[i] = request<rRenderTargetTexture>(p, sResource::FLAG_LOAD_NOW);
            if (mpRenderTarget[i])
                ++mRenderTargetNum;
        }
    }
    for (uint32_t i = 0; i < kTargetNum; ++i) {
        releaseRef(mpTexture[i]);
        if (const char* p = pathAt(data + kTexturePaths + i * kPathSize))
            mpTexture[i] = request<rTexture>(p, sResource::FLAG_LOAD_NOW);
    }
    for (uint32_t e = 0; e < mElementNum; ++e) {
        Element& element = mpElement[e];
        element.release();
        const uint32_t kindWord = getListWord(e, WORD_KIND);
        const uint8_t* record = resolve(kindWord);
        const uint32_t kind = kindWord & kCodeMask;
        if (!record)
            continue;
        if (kind <= 2) {
            if (const char* p = pathAt(record + nE2d::kAnimPath)) {
                element.mpAnimOrModel = request<rEffectAnim>(p, sResource::FLAG_LOAD_NOW);
                if (!element.mpAnimOrModel)
                    element.mLoadFlags |= Element::MISSING_ANIM;
            } else {
                element.mLoadFlags |= Element::NO_ANIM_PATH;
            }
            bool any = false;
            for (uint32_t slot = 0; slot < kTargetNum; ++slot) {
                const char* p = pathAt(record + nE2d::kTexturePaths[slot]);
                if (!p)
                    continue;
                rTexture* t = request<rTexture>(p, sResource::FLAG_FIND_ONLY);
                if (!t)
                    t = request<rTexture>(p, sResource::FLAG_LOAD_NOW);
                element.mpTexture[slot] = t;
                if (t)
                    any = true;
                else
                    element.mLoadFlags |= Element::MISSING_TEXTURE0 << slot;
            }
            if (!any)
                element.mLoadFlags |= Element::NO_TEXTURE;
        } else if (kind == 4) {
            if (const char* p = pathAt(record + nE2d::kModelPath)) {
                element.mpAnimOrModel = request<rModel>(p, sResource::FLAG_LOAD_NOW);
                if (!element.mpAnimOrModel)
                    element.mLoadFlags |= Element::MISSING_MODEL;
            } else {
                element.mLoadFlags |= Element::NO_MODEL_PATH;
            }
        }
    }
}

bool rEffect2D::load(KxStream* stream)
{
    clear();
    const EffectFileImage file(stream);
    if (!file.startsWith(kMagic, kVersion, kHeaderSize))
        return false;
    const uint32_t size = le::read32(file.data() + kDataSizeField);
    const uint32_t listNum = le::read32(file.data() + kListNumField);
    if (size > file.size() - kHeaderSize)
        return false;
    mBaseFps = le::readF32(file.data() + kFpsField);
    mListNum = listNum;
    if (!mData.allocate(DTI(), size)) {
        clear();
        return false;
    }
    std::memcpy(mData.data(), file.data() + kHeaderSize, size);
    if (!checkBlock()) {
        clear();
        return false;
    }
    mpElement.reset(new (std::nothrow) ElementResources[listNum]);
    if (!mpElement) {
        clear();
        return false;
    }
    mElementNum = listNum;
    fixUp();
    return true;
}

bool rEffect2D::save(KxStream* stream)
{
    if (!mData)
        return false;
    EffectSaveImage image(kMagic, kVersion, kHeaderSize, mData.data(), mData.size());
    uint8_t* p = image.data();
    if (!p)
        return false;
    le::write32(p + kDataSizeField, mData.size());
    le::write32(p + kListNumField, mListNum);
    le::writeF32(p + kFpsField, mBaseFps);
    return image.writeTo(stream);
}
