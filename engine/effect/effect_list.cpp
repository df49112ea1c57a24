#include "engine/effect/effect_list.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/effect/effect_anim.h"
#include "engine/effect/effect_strip.h"
#include "engine/framework/little_endian.h"
#include "engine/framework/resource_system.h"
#include "engine/framework/vibration_resource.h"
#include "engine/model/model_resource.h"
#include "engine/render/grass_wind_resource.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/texture_resource.h"
#include "engine/sound/sound_request.h"

KX_DTI_DEFINE(rEffectList, cResource, 0, 0)

namespace {

namespace le = nLittleEndian;
using Side = rEffectList::SideResources;

constexpr uint8_t kMagic[4] = {'E', 'F', 'L', 0};

// Header fields.
constexpr uint32_t kDataSizeField = 8;
constexpr uint32_t kFpsField = 12;
constexpr uint32_t kListNumField = 16;
constexpr uint32_t kJointNumField = 18;
constexpr uint32_t kAttrField = 20;
constexpr uint32_t kBlockField = 32;

// Index words: a block offset above a code byte.
constexpr uint32_t kCodeMask = 0xFF;
constexpr uint32_t kOffsetShift = 8;
enum IndexWord : uint32_t { WORD_COMMON, WORD_BODY, WORD_SECOND, WORD_MOVE };

// Common record: u16 path offsets (from the record) of strip, vibration
// and sound request.
constexpr uint32_t kCommonStripPath = 184;
constexpr uint32_t kCommonVibrationPath = 186;
constexpr uint32_t kCommonSoundPath = 188;
constexpr uint32_t kCommonExtent = 190;

// Move record.
constexpr uint32_t kMoveTypeMask = 0xF;
constexpr uint32_t kMoveTypeMax = 8;
constexpr uint32_t kMoveTypeStrip = 3;
constexpr uint32_t kMoveChildOffset = 6;
constexpr uint32_t kMoveStripPath = 128;
constexpr uint32_t kMoveExtent = 8;
constexpr uint32_t kChildPathA = 28;
constexpr uint32_t kChildPathB = 30;
constexpr uint32_t kChildExtent = 32;

// Element body.
constexpr uint32_t kBodyFlags = 4;
constexpr uint32_t kBodyElementFlag = 0x400;
constexpr uint32_t kBodyGrassWindPath = 64;
constexpr uint32_t kBodyTextureOff = 64;
constexpr uint32_t kBodyModelPath = 80;
constexpr uint32_t kBodyAnimPathB = 96;
constexpr uint32_t kBodyValueA = 104;
constexpr uint32_t kBodyValueB = 106;
constexpr uint32_t kBodyValueC = 108;
constexpr uint32_t kBodyTexturePaths[3] = {112, 176, 240};
constexpr uint32_t kBodyPath160 = 160;
constexpr uint32_t kBodyPath224 = 224;
constexpr uint32_t kBodyAnimPath = 304;
constexpr uint32_t kBodyAnimOffset = 312;
constexpr uint32_t kBodyPrimForm = 368;
constexpr float kValueScale = 0.001f;

// List attribute record and the records it names.
constexpr uint32_t kAttributeCulling = 8;
constexpr uint32_t kAttributeChild = 10;
constexpr uint32_t kAttributeExtent = 12;
constexpr uint32_t kCullingExtent = 40;
constexpr uint32_t kChildEffectExtent = 80;

template <class R>
R* request(const char* path, uint32_t flags)
{
    sResource* system = sResource::mpInstance;
    return system ? static_cast<R*>(system->getResource(&R::DTI(), path, flags)) : nullptr;
}

// The effect lists whose side resources this thread is resolving. A list
// is cached only once loaded, so a child naming a list still resolving
// (itself, or one further up) would load that list again inside its own
// load, without end; such a child counts as failed.
thread_local std::vector<const rEffectList*> tResolving;

bool isResolving(const char* path)
{
    char wanted[cResource::kPathSize];
    char held[cResource::kPathSize];
    if (!sResource::normalizePath(path, wanted))
        return false;
    for (const rEffectList* list : tResolving) {
        if (sResource::normalizePath(list->getPath(), held) && strcasecmp(held, wanted) == 0)
            return true;
    }
    return false;
}

template <class R>
void releaseRef(R*& resource)
{
    if (resource)
        resource->release();
    resource = nullptr;
}

} // namespace

class rEffectList::View {
public:
    View(const uint8_t* data, uint32_t size) : mpData(data), mSize(size) {}

    bool holds(uint64_t offset, uint64_t bytes) const { return offset + bytes <= mSize; }
    // Callers have proven the field inside.
    uint8_t u8(uint32_t at) const { return mpData[at]; }
    uint16_t u16(uint32_t at) const { return le::read16(mpData + at); }
    uint32_t u32(uint32_t at) const { return le::read32(mpData + at); }
    // The path at an offset: false when its 64 bytes leave the block or hold
    // no terminator; out is null for an empty path.
    bool path(uint64_t at, const char*& out) const
    {
        out = nullptr;
        if (!holds(at, kPathSize) || !std::memchr(mpData + at, 0, kPathSize))
            return false;
        if (mpData[at] != 0)
            out = reinterpret_cast<const char*>(mpData + at);
        return true;
    }

private:
    const uint8_t* mpData;
    uint32_t mSize;
};

namespace {

// One walk over the records an element names. The checking walk only
// proves every field it would read to lie in the block (its side record is
// scratch); the resolving walk loads the side resources. Both read the same
// fields, so a resolved list reads nothing the check did not prove.
class ElementWalk {
public:
    ElementWalk(const rEffectList::View& view, Side& side, bool resolve) : mView(view), mSide(side), mbResolve(resolve)
    {}

    bool ok() const { return mbOk; }
    Side& side() { return mSide; }

    // A record at an offset (0 = absent) that the walk reads extent bytes of.
    struct Record {
        uint32_t offset = 0;
        bool present() const { return offset != 0; }
    };
    Record record(uint64_t offset, uint32_t extent)
    {
        if (offset != 0 && !mView.holds(offset, extent))
            mbOk = false;
        return mbOk ? Record{uint32_t(offset)} : Record{};
    }
    uint32_t u8(Record r, uint32_t at) const { return r.present() ? mView.u8(r.offset + at) : 0; }
    uint32_t u16(Record r, uint32_t at) const { return r.present() ? mView.u16(r.offset + at) : 0; }
    uint32_t u32(Record r, uint32_t at) const { return r.present() ? mView.u32(r.offset + at) : 0; }
    // Null for an empty path, an absent record or a refused walk.
    const char* path(Record r, uint64_t at)
    {
        const char* out = nullptr;
        if (r.present() && mbOk && !mView.path(uint64_t(r.offset) + at, out))
            mbOk = false;
        return mbOk ? out : nullptr;
    }
    // The path at a u16 offset (from the record) stored at field; null when
    // the offset is 0.
    const char* linkedPath(Record r, uint32_t field)
    {
        const uint32_t link = u16(r, field);
        return link ? path(r, link) : nullptr;
    }

    // Loads (flag 1) the side resource of a non-empty path into slot; a null
    // answer sets failBit.
    template <class R>
    void load(const char* path, R*& slot, uint32_t failBit)
    {
        if (!mbResolve || !path || !mbOk)
            return;
        if constexpr (std::is_same_v<R, rEffectList>) {
            if (isResolving(path)) {
                mSide.mMissing |= failBit;
                return;
            }
        }
        slot = request<R>(path, sResource::FLAG_LOAD_NOW);
        if (!slot)
            mSide.mMissing |= failBit;
    }
    void anim(Record r, uint32_t at, bool required)
    {
        const char* p = path(r, at);
        if (!p && required)
            mSide.mMissing |= Side::NO_ANIM_PATH;
        load(p, mSide.mpAnim, Side::MISSING_ANIM);
    }
    // A texture slot: the cached texture, the cached render target, then
    // each loaded.
    void texture(Record r, uint32_t at, uint32_t slot)
    {
        const char* p = path(r, at);
        if (!mbResolve || !mbOk)
            return;
        rTexture* found = nullptr;
        bool renderTarget = false;
        if (p) {
            found = request<rTexture>(p, sResource::FLAG_FIND_ONLY);
            if (!found && (found = request<rRenderTargetTexture>(p, sResource::FLAG_FIND_ONLY)))
                renderTarget = true;
            if (!found)
                found = request<rTexture>(p, sResource::FLAG_LOAD_NOW);
            if (!found && (found = request<rRenderTargetTexture>(p, sResource::FLAG_LOAD_NOW)))
                renderTarget = true;
        }
        mSide.mpTexture[slot] = found;
        if (renderTarget)
            mSide.mMissing |= Side::RENDER_TARGET0 << slot;
        if (p && !found)
            mSide.mMissing |= Side::MISSING_TEXTURE0 << slot;
        if (slot == 0 && !found)
            mSide.mMissing |= Side::NO_TEXTURE0;
    }
    void textures(Record r, bool onlyNonEmpty)
    {
        for (uint32_t slot = 0; slot < 3; ++slot) {
            if (!onlyNonEmpty || path(r, kBodyTexturePaths[slot]))
                texture(r, kBodyTexturePaths[slot], slot);
        }
    }
    void sideValues(Record r)
    {
        mSide.mValueA = float(u16(r, kBodyValueA)) * kValueScale;
        mSide.mValueB = float(u16(r, kBodyValueB)) * kValueScale;
        const uint32_t bits = u32(r, kBodyValueC);
        std::memcpy(&mSide.mValueC, &bits, sizeof(bits));
        if (u32(r, kBodyFlags) & kBodyElementFlag)
            mSide.mAttr |= Side::ATTR_ELEMENT_FLAG;
    }

private:
    const rEffectList::View& mView;
    Side& mSide;
    bool mbResolve;
    bool mbOk = true;
};

void walkCommon(ElementWalk& w, uint32_t offset)
{
    const ElementWalk::Record r = w.record(offset, kCommonExtent);
    Side& s = w.side();
    w.load(w.linkedPath(r, kCommonStripPath), s.mpStrip, Side::MISSING_STRIP);
    w.load(w.linkedPath(r, kCommonVibrationPath), s.mpVibration, Side::MISSING_VIBRATION);
    w.load(w.linkedPath(r, kCommonSoundPath), s.mpSoundRequest, Side::MISSING_SOUND);
}

void walkMove(ElementWalk& w, uint32_t offset, uint32_t type)
{
    if (offset == 0 || type > kMoveTypeMax)
        return;
    Side& s = w.side();
    const ElementWalk::Record r = w.record(offset, kMoveExtent);
    if (type == kMoveTypeStrip) {
        const char* p = w.path(r, kMoveStripPath);
        if (!p)
            s.mMissing |= Side::NO_MOVE_STRIP_PATH;
        w.load(p, s.mpMoveStrip, Side::MISSING_MOVE_STRIP);
    }
    const uint32_t child = w.u16(r, kMoveChildOffset);
    if (child == 0 || !r.present())
        return;
    const ElementWalk::Record c = w.record(uint64_t(r.offset) + child, kChildExtent);
    if (!c.present())
        return;
    s.mAttr |= Side::ATTR_CHILD_RECORD;
    w.load(w.linkedPath(c, kChildPathA), s.mpChildA, Side::MISSING_CHILD_A);
    w.load(w.linkedPath(c, kChildPathB), s.mpChildB, Side::MISSING_CHILD_B);
}

void walkBody(ElementWalk& w, uint32_t offset, uint32_t kind)
{
    Side& s = w.side();
    ElementWalk::Record r;
    switch (kind) {
        case 0:
        case 3:
        case 13:
        case 19:
        case 20:
        case 21:
            r = w.record(offset, kBodyPrimForm);
            w.anim(r, kBodyAnimPath, true);
            w.textures(r, false);
            w.sideValues(r);
            break;
        case 18:
            s.mAttr |= Side::ATTR_ADHESION;
            [[fallthrough]];
        case 1:
        case 2:
        case 12:
        case 15:
        case 17:
        case 23:
        case 26:
            r = w.record(offset, kBodyPrimForm);
            w.anim(r, kBodyAnimPath, false);
            w.textures(r, false);
            w.sideValues(r);
            break;
        case 6: {
            r = w.record(offset, kBodyPrimForm + 4);
            // Only the forms 1, 3 and 5 draw with an animation and textures.
            const uint32_t form = w.u32(r, kBodyPrimForm) & 0xF;
            if (form == 1 || form == 3 || form == 5) {
                w.anim(r, kBodyAnimPath, false);
                w.textures(r, false);
                w.sideValues(r);
            }
            break;
        }
        case 16:
            r = w.record(offset, kBodyPrimForm);
            w.anim(r, kBodyAnimPath, false);
            w.textures(r, true);
            w.sideValues(r);
            break;
        case 5: {
            r = w.record(offset, kBodyAnimOffset + 2);
            const char* model = w.path(r, kBodyModelPath);
            if (!model)
                s.mMissing |= Side::NO_MODEL_PATH;
            w.load(model, s.mpModel, Side::MISSING_MODEL);
            if (w.u16(r, kBodyAnimOffset))
                w.anim(r, w.u16(r, kBodyAnimOffset), true);
            break;
        }
        case 7:
            r = w.record(offset, kBodyPath224 + rEffectList::kPathSize);
            w.anim(r, kBodyPath160, true);
            w.texture(r, kBodyPath224, 0);
            break;
        case 8:
        case 25:
            r = w.record(offset, kBodyPath160 + rEffectList::kPathSize);
            w.anim(r, kBodyAnimPathB, kind == 8);
            w.texture(r, kBodyPath160, 0);
            break;
        case 9:
            r = w.record(offset, kBodyPath160 + rEffectList::kPathSize);
            if (w.u8(r, kBodyTextureOff) == 0 && w.path(r, kBodyPath160))
                w.texture(r, kBodyPath160, 0);
            break;
        case 24: {
            r = w.record(offset, kBodyGrassWindPath + rEffectList::kPathSize);
            const char* p = w.path(r, kBodyGrassWindPath);
            if (!p)
                s.mMissing |= Side::NO_GRASS_WIND_PATH;
            w.load(p, s.mpGrassWind, Side::MISSING_GRASS_WIND);
            s.mAttr |= Side::ATTR_FORCE;
            break;
        }
        case 10:
            w.record(offset, 1);
            s.mAttr |= Side::ATTR_LIGHT;
            break;
        case 11:
            w.record(offset, 1);
            s.mAttr &= ~Side::ATTR_CHILD_RECORD;
            break;
        default:
            w.record(offset, 1);
            break;
    }
}

} // namespace

// The fields of a file header that load takes over.
struct rEffectList::Header {
    float baseFps = 0.0f;
    uint32_t dataSize = 0;
    uint16_t listNum = 0;
    uint16_t jointNum = 0;
    uint32_t attrFields = 0;
    uint32_t blocks[4] = {};

    explicit Header(const uint8_t* p)
        : baseFps(le::readF32(p + kFpsField)), dataSize(le::read32(p + kDataSizeField)),
          listNum(le::read16(p + kListNumField)), jointNum(le::read16(p + kJointNumField)),
          attrFields(le::read32(p + kAttrField) & kAttrFieldMask)
    {
        for (uint32_t b = 0; b < 4; ++b)
            blocks[b] = le::read32(p + kBlockField + 4 * b);
    }
    uint32_t unitMoveType() const { return (attrFields >> 4) & 0xF; }
    bool hasUnitGenerator() const { return (attrFields & 0xF) != 0; }
};

namespace {

uint32_t indexWord(const rEffectList::View& v, uint32_t i, uint32_t w)
{
    return v.u32(i * rEffectList::kIndexEntrySize + 4 * w);
}

// Walks element i (or, at i == listNum, the unit generator) into side.
bool walkElement(const rEffectList::View& v, uint32_t i, uint32_t listNum, const uint32_t (&blocks)[4],
                 uint32_t unitMoveType, Side& side, bool resolve)
{
    ElementWalk w(v, side, resolve);
    if (i == listNum) {
        walkCommon(w, blocks[rEffectList::BLOCK_UNIT_COMMON]);
        walkMove(w, blocks[rEffectList::BLOCK_UNIT_MOVE], unitMoveType);
        return w.ok();
    }
    const uint32_t common = indexWord(v, i, WORD_COMMON);
    const uint32_t body = indexWord(v, i, WORD_BODY);
    const uint32_t move = indexWord(v, i, WORD_MOVE);
    walkCommon(w, common >> kOffsetShift);
    walkMove(w, move >> kOffsetShift, move & kMoveTypeMask);
    const uint32_t kind = body & kCodeMask;
    if (kind < rEffectList::kKindNum)
        walkBody(w, body >> kOffsetShift, kind);
    else
        w.record(body >> kOffsetShift, 1);
    w.record(indexWord(v, i, WORD_SECOND) >> kOffsetShift, 1);
    return w.ok();
}

// The path of the attribute record's child effect record, through out;
// false when a record leaves the block.
bool childListPath(const rEffectList::View& v, uint32_t attribute, const char*& out)
{
    out = nullptr;
    if (attribute == 0)
        return true;
    if (!v.holds(attribute, kAttributeExtent))
        return false;
    const uint32_t culling = v.u16(attribute + kAttributeCulling);
    if (culling && !v.holds(uint64_t(attribute) + culling, kCullingExtent))
        return false;
    const uint32_t child = v.u16(attribute + kAttributeChild);
    if (!child)
        return true;
    return v.holds(uint64_t(attribute) + child, kChildEffectExtent) && v.path(uint64_t(attribute) + child, out);
}

// Every offset of the header, the index and the joint table, every record
// and path that resolving reads, and every joint number lie in the block.
bool validate(const rEffectList::View& v, const rEffectList::Header& h)
{
    const uint64_t jointTable = uint64_t(h.listNum) * rEffectList::kIndexEntrySize;
    if (!v.holds(0, jointTable + uint64_t(h.jointNum) * 4))
        return false;
    for (uint32_t j = 0; j < h.jointNum; ++j) {
        if (!v.holds(v.u32(uint32_t(jointTable) + 4 * j), 1))
            return false;
    }
    for (uint32_t b = 0; b < 4; ++b) {
        if (h.blocks[b] != 0 && !v.holds(h.blocks[b], 1))
            return false;
    }
    const uint32_t sideNum = h.listNum + (h.hasUnitGenerator() ? 1 : 0);
    for (uint32_t i = 0; i < sideNum; ++i) {
        Side scratch;
        if (i < h.listNum && (indexWord(v, i, WORD_COMMON) & kCodeMask) >= h.jointNum)
            return false;
        if (!walkElement(v, i, h.listNum, h.blocks, h.unitMoveType(), scratch, false))
            return false;
    }
    const char* child = nullptr;
    return childListPath(v, h.blocks[rEffectList::BLOCK_ATTRIBUTE], child);
}

} // namespace

float rEffectList::SideResources::getTextureInvWidth() const
{
    for (const rTexture* t : mpTexture) {
        if (t)
            return t->getInvWidth();
    }
    return 0.0f;
}

float rEffectList::SideResources::getTextureInvHeight() const
{
    for (const rTexture* t : mpTexture) {
        if (t)
            return t->getInvHeight();
    }
    return 0.0f;
}

void rEffectList::SideResources::release()
{
    for (rTexture*& t : mpTexture)
        releaseRef(t);
    releaseRef(mpAnim);
    releaseRef(mpModel);
    releaseRef(mpStrip);
    releaseRef(mpMoveStrip);
    releaseRef(mpChildA);
    releaseRef(mpChildB);
    releaseRef(mpVibration);
    releaseRef(mpSoundRequest);
    releaseRef(mpGrassWind);
    mMissing = 0;
    mAttr = 0;
    mValueA = 0.0f;
    mValueB = 0.0f;
    mValueC = 5.0f;
}

rEffectList::rEffectList()
{
    setAttr(kAttr);
}

rEffectList::~rEffectList()
{
    releaseAll();
}

void rEffectList::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_U32, &rEffectList::getResourceSize>(this, "mResourceSize", KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_F32>(this, "mBaseFps", mBaseFps, KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &rEffectList::getListNumValue>(this, "mListNum", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &rEffectList::getJointNumValue>(this, "mJointNum", KX_PROP_READONLY));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &rEffectList::getJointShareValue>(this, "mJointShare", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &rEffectList::getUnitGeneratorTypeValue>(this, "mUnitGeneratorType",
                                                                                        KX_PROP_READONLY));
    list->addProperty(
        P::accessor<P::TYPE_U32, &rEffectList::getUnitMoveTypeValue>(this, "mUnitMoveType", KX_PROP_READONLY));
}

uint32_t rEffectList::getResourceSize() const
{
    return mData.size() + mSideNum * uint32_t(sizeof(SideResources)) + uint32_t(sizeof(rEffectList));
}

bool rEffectList::kindUsesParticleRecord(uint32_t kind)
{
    return kind < kKindNum && kind != 7 && kind != 10 && kind != 11 && kind != 24;
}

uint32_t rEffectList::readU16(uint64_t at) const
{
    return mData.holds(at, 2) ? le::read16(mData.data() + at) : 0;
}

uint32_t rEffectList::readU32(uint64_t at) const
{
    return mData.holds(at, 4) ? le::read32(mData.data() + at) : 0;
}

float rEffectList::readF32(uint64_t at) const
{
    return mData.holds(at, 4) ? le::readF32(mData.data() + at) : 0.0f;
}

uint32_t rEffectList::getIndexWord(uint32_t i, uint32_t w) const
{
    if (i >= mListNum || w > 3)
        return 0;
    return View(mData.data(), mData.size()).u32(i * kIndexEntrySize + 4 * w);
}

uint32_t rEffectList::getJointOffset(uint32_t joint) const
{
    if (joint >= mJointNum)
        return 0;
    return le::read32(mData.data() + mJointTableOffset + 4 * joint);
}

void rEffectList::releaseAll()
{
    for (uint32_t i = 0; i < mSideNum; ++i)
        mpSide[i].release();
    mpSide.reset();
    mSideNum = 0;
    mData.reset();
    mbLoaded = false;
    releaseRef(mpChildList);
    mListNum = 0;
}

bool rEffectList::clear()
{
    if (mUnitHolds.load(std::memory_order_acquire) > 0)
        return false;
    releaseAll();
    mBaseFps = 0.0f;
    mJointNum = 0;
    mJointTableOffset = 0;
    mAttrWord = kJointShareBit;
    std::memset(mBlockOffset, 0, sizeof(mBlockOffset));
    setAttr(kAttr);
    return true;
}

bool rEffectList::load(KxStream* stream)
{
    if (mUnitHolds.load(std::memory_order_acquire) > 0)
        return false;
    const EffectFileImage file(stream);
    if (!file.startsWith(kMagic, kVersion, kHeaderSize))
        return false;
    const Header h(file.data());
    if (h.dataSize > file.size() - kHeaderSize)
        return false;
    const View fileData(file.data() + kHeaderSize, h.dataSize);
    if (!validate(fileData, h))
        return false;

    releaseAll();
    mBaseFps = h.baseFps;
    mListNum = h.listNum;
    mJointNum = h.jointNum;
    mAttrWord = (mAttrWord & ~kAttrFieldMask) | h.attrFields;
    mJointTableOffset = uint16_t(h.listNum * kIndexEntrySize);
    std::memcpy(mBlockOffset, h.blocks, sizeof(mBlockOffset));
    const uint32_t sideNum = h.listNum + (h.hasUnitGenerator() ? 1u : 0u);
    if (sideNum) {
        mpSide.reset(new (std::nothrow) SideResources[sideNum]);
        if (!mpSide)
            return false;
        mSideNum = uint16_t(sideNum);
    }
    if (h.dataSize) {
        if (!mData.allocate(DTI(), h.dataSize))
            return false;
        std::memcpy(mData.data(), file.data() + kHeaderSize, h.dataSize);
    }
    mbLoaded = true;
    resolve(View(mData.data(), mData.size()));
    return true;
}

void rEffectList::resolve(const View& data)
{
    tResolving.push_back(this);
    for (uint32_t i = 0; i < mSideNum; ++i)
        walkElement(data, i, mListNum, mBlockOffset, getUnitMoveType(), mpSide[i], true);
    const char* child = nullptr;
    childListPath(data, mBlockOffset[BLOCK_ATTRIBUTE], child);
    if (child && !isResolving(child))
        mpChildList = request<rEffectList>(child, sResource::FLAG_LOAD_NOW);
    tResolving.pop_back();
}

bool rEffectList::save(KxStream* stream)
{
    if (!mbLoaded)
        return false;
    EffectSaveImage image(kMagic, kVersion, kHeaderSize, mData.data(), mData.size());
    uint8_t* p = image.data();
    if (!p)
        return false;
    le::write32(p + kDataSizeField, mData.size());
    le::writeF32(p + kFpsField, mBaseFps);
    le::write16(p + kListNumField, mListNum);
    le::write16(p + kJointNumField, mJointNum);
    le::write32(p + kAttrField, mAttrWord & kAttrFieldMask);
    for (uint32_t b = 0; b < 4; ++b)
        le::write32(p + kBlockField + 4 * b, mBlockOffset[b]);
    return image.writeTo(stream);
}
