#include "engine/gui/gui_layout.h"

#include <algorithm>
#include <cstring>

#include "engine/core/io/stream.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/object/dti.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/resource_system.h"
#include "engine/gui/gui_font.h"
#include "engine/gui/gui_message.h"
#include "engine/gui/gui_system.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/texture_resource.h"
#include "engine/render/vertex_buffer.h"

KX_DTI_DEFINE(rGUI, cResource, 0, 0)

namespace {

constexpr uint32_t kTableOffsets = 0xA4;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kEmbeddedCountOffset = 0x78;
// Room for a localised resource path; a longer result falls back to the
// plain path.
constexpr uint32_t kLocalPathSize = 256;

// Header word holding each table's entry count (0: the table has none) and
// the size of its records.
struct TableShape {
    uint32_t countOffset;
    uint32_t recordSize;
};

constexpr TableShape kShapes[rGUI::kTableNum] = {
    {0x28, 24}, {0x2C, 12}, {0x30, 36}, {0x34, 16}, {0x38, 16}, {0x3C, 24}, {0x44, 36}, {0x48, 20},
    {0x4C, 36}, {0x50, 8},  {0x54, 8},  {0x58, 8},  {0x5C, 16}, {0x60, 4},  {0, 12},    {0x64, 16},
    {0x6C, 28}, {0x70, 64}, {0x74, 12}, {0, 0},     {0x7C, 12}, {0x80, 12}, {0x84, 16}, {0x88, 52},
    {0, 0},     {0x40, 8},  {0, 0},     {0, 0},     {0, 0},     {0, 0},
};

// Bytes a value reference of the kind reads from its pool, and which pool;
// false for the kinds whose value is held in the entry or that have none.
bool valuePool(uint32_t kind, rGUI::Table* pool, uint32_t* bytes)
{
    switch (kind) {
        case 1:
        case 2:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 16:
        case 19:
            *pool = rGUI::TABLE_WORD_POOL;
            *bytes = 4;
            return true;
        case 3:
            *pool = rGUI::TABLE_BYTE_POOL;
            *bytes = 1;
            return true;
        case 4:
            *pool = rGUI::TABLE_VECTOR_POOL;
            *bytes = 16;
            return true;
        default:
            return false;
    }
}

// Reads of the loaded block, each checked against its end.
class BlockView {
public:
    BlockView(const uint8_t* data, uint32_t size) : mpData(data), mSize(size) {}

    uint32_t u32(uint64_t at) const
    {
        if (at + 4 > mSize)
            return 0;
        return uint32_t(mpData[at]) | (uint32_t(mpData[at + 1]) << 8) | (uint32_t(mpData[at + 2]) << 16) |
               (uint32_t(mpData[at + 3]) << 24);
    }
    uint16_t u16(uint64_t at) const
    {
        return at + 2 > mSize ? 0 : static_cast<uint16_t>(mpData[at] | (mpData[at + 1] << 8));
    }
    uint8_t u8(uint64_t at) const { return at < mSize ? mpData[at] : 0; }

    uint32_t tableOffset(uint32_t table) const { return u32(kTableOffsets + 4 * table); }

    // bytes from offset into the pool, or null when the pool is absent or
    // they leave the block.
    const uint8_t* pool(uint32_t table, uint32_t offset, uint64_t bytes) const
    {
        const uint64_t base = tableOffset(table);
        if (base == 0 || base + offset + bytes > mSize)
            return nullptr;
        return mpData + base + offset;
    }
    // A zero-terminated string of the string pool, or null.
    const char* string(uint32_t offset) const
    {
        const uint64_t base = tableOffset(rGUI::TABLE_STRING);
        if (base == 0 || base + offset >= mSize)
            return nullptr;
        const uint8_t* start = mpData + base + offset;
        return std::memchr(start, 0, mSize - (base + offset)) ? reinterpret_cast<const char*>(start) : nullptr;
    }

private:
    const uint8_t* mpData;
    uint32_t mSize;
};

// first .. first + n lie inside a table of count entries.
bool rangeFits(uint32_t first, uint32_t n, uint32_t count)
{
    return n == 0 || (first < count && n <= count - first);
}

uint64_t recordAt(const BlockView& v, rGUI::Table table, uint32_t index)
{
    return uint64_t(v.tableOffset(table)) + uint64_t(index) * kShapes[table].recordSize;
}

// -1, or an index inside a table of count entries.
bool optionalIndex(uint32_t index, uint32_t count)
{
    return index == kNone || index < count;
}

// Entry tables in the order of rGUI::mEntries.
constexpr rGUI::Table kEntryTables[5] = {rGUI::TABLE_TEXTURE, rGUI::TABLE_FONT, rGUI::TABLE_MESSAGE, rGUI::TABLE_CHILD,
                                         rGUI::TABLE_RESOURCE};

} // namespace

rGUI::rGUI()
{
    setAttr(ATTR_NATIVE);
}

rGUI::~rGUI()
{
    unload();
}

uint64_t rGUI::getHeaderPair() const
{
    return uint64_t(getHeaderWord(0x10)) | (uint64_t(getHeaderWord(0x14)) << 32);
}

uint32_t rGUI::getHeaderWord(uint32_t offset) const
{
    if (!mpData || offset > kHeaderSize - 4)
        return 0;
    return BlockView(mpData, mDataSize).u32(offset);
}

const rGUI::Animation* rGUI::findAnimation(uint32_t id, uint32_t* index) const
{
    for (uint32_t i = 0; i < mAnimations.size(); ++i) {
        if (mAnimations[i].mId == id) {
            if (index)
                *index = i;
            return &mAnimations[i];
        }
    }
    if (index)
        *index = static_cast<uint32_t>(mAnimations.size());
    return nullptr;
}

void rGUI::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_BOOL, &rGUI::getUseAlphaMask, &rGUI::setUseAlphaMask>(this, "UseAlphaMask"));
    list->addProperty(P::accessor<P::TYPE_U32, &rGUI::getBaseZ, &rGUI::setBaseZ>(this, "BaseZ"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &rGUI::getFrameRateMode, &rGUI::setFrameRateMode>(this, "FrameRateMode"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &rGUI::getLanguageSettingNo, &rGUI::setLanguageSettingNo>(this, "LanguageSettingNo"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &rGUI::get3D, &rGUI::set3D>(this, "3D", 0x01));
}

cResource* rGUI::replaceTexture(uint32_t id, rTexture* texture)
{
    for (ResourceEntry& e : mEntries[0]) {
        if (e.mId != id)
            continue;
        cResource* previous = e.mpResource;
        e.mpResource = texture;
        // A texture without a size gives no coordinates rather than
        // infinities.
        const uint32_t width = texture ? texture->getBaseWidth() : 0;
        const uint32_t height = texture ? texture->getBaseHeight() : 0;
        e.mInvWidth = width ? 1.0f / float(width) : 0.0f;
        e.mInvHeight = height ? 1.0f / float(height) : 0.0f;
        for (int k = 0; k < 4; ++k)
            e.mUV[k] = float(e.mTexels[k]) * (k % 2 == 0 ? e.mInvWidth : e.mInvHeight);
        return previous;
    }
    return nullptr;
}

const rGUI::ResourceEntry* rGUI::findEntry(Table table, uint32_t id) const
{
    for (uint32_t t = 0; t < 5; ++t)
        if (kEntryTables[t] == table)
            for (const ResourceEntry& entry : mEntries[t])
                if (entry.mId == id)
                    return &entry;
    return nullptr;
}

bool rGUI::getCondition(uint32_t index, Condition* out) const
{
    if (index >= mConditions.size())
        return false;
    *out = mConditions[index];
    return true;
}

void rGUI::clearTables()
{
    mInstances.clear();
    mFlowItems.clear();
    mTrackGroups.clear();
    mActions.clear();
    mBranches.clear();
    mChoices.clear();
    mChoiceEntries.clear();
    mCalls.clear();
    mVariables.clear();
    mFlowRefs.clear();
    mConditions.clear();
    for (std::vector<ResourceEntry>& entries : mEntries)
        entries.clear();
    mTopInstance = -1;
    mStartFlowItem = -1;
    mFirstEventTrack = 0;
    mEventTrackNum = 0;
    mpVertices = nullptr;
    mVertexBlockSize = 0;
    std::memset(mCounts, 0, sizeof mCounts);
    mAnimations.clear();
    mSequences.clear();
    mObjects.clear();
    mObjectSequences.clear();
    mValues.clear();
    mTracks.clear();
    mKeys.clear();
    mCurves.clear();
    mTexts.clear();
}

void rGUI::unload()
{
    deleteEmbeddedObjects();
    releaseResources();
    if (mpVertexBuffer)
        mpVertexBuffer->release();
    mpVertexBuffer = nullptr;
    clearTables();
    KxAllocator::getCategoryAllocator(KxMemoryAllocator::RESOURCE)->free(mpData);
    mpData = nullptr;
    mDataSize = 0;
    mSettings &= ~1u;
}

bool rGUI::load(KxStream* stream)
{
    unload();
    if (!stream)
        return false;
    const uint32_t size = stream->getSize();
    if (size < kHeaderSize)
        return false;
    KxAllocator* allocator = KxAllocator::getCategoryAllocator(KxMemoryAllocator::RESOURCE);
    uint8_t* data = static_cast<uint8_t*>(allocator->allocate(size, 16));
    if (!data)
        return false;
    const BlockView view(data, size);
    if (stream->read(data, size) != size || view.u32(0) != kMagic || view.u32(4) != kVersion) {
        allocator->free(data);
        return false;
    }
    mpData = data;
    mDataSize = size;
    if (!validateAndResolve()) {
        unload();
        return false;
    }
    mAttributes = view.u32(0x0C);
    mScreenWidth = view.u32(0x98);
    mScreenHeight = view.u32(0x9C);
    mSettings = ((view.u32(0x94) & 0x1F) << 1) | 1u;
    resolveResources();
    if (!createEmbeddedObjects()) {
        unload();
        return false;
    }
    if (mpVertices) {
        mpVertexBuffer = new nDraw::VertexBuffer(mVertexBlockSize, nDraw::USAGE_DYNAMIC);
        if (void* bits = mpVertexBuffer->lock(nDraw::LOCK_DISCARD)) {
            std::memcpy(bits, mpVertices, mVertexBlockSize);
            mpVertexBuffer->unlock();
        }
    }
    return true;
}

namespace {

// The layouts this thread is resolving, innermost last: a child layout on
// the chain is still loading, and getting it would load it again without
// end.
thread_local std::vector<const rGUI*> tLoadingChain;

bool onLoadingChain(const char* path)
{
    for (const rGUI* gui : tLoadingChain)
        if (std::strcmp(gui->getPath(), path) == 0)
            return true;
    return false;
}

} // namespace

void rGUI::resolveResources()
{
    sResource* system = sResource::mpInstance;
    if (!system)
        return;
    tLoadingChain.push_back(this);
    // A resource still loading (a layout naming itself or one of the layouts
    // loading it) or dead is not kept.
    auto get = [&](const KxDTI* type, const char* path, uint32_t flags) -> cResource* {
        cResource* resource = system->getResource(type, path, flags);
        if (resource && (!resource->isLoaded() || resource->isDead())) {
            resource->release();
            return nullptr;
        }
        return resource;
    };
    // Textures, fonts and messages: the one already there under the path
    // localised for the layout's language (and platform), else the plain
    // path loaded now.
    const sGUI* gui = sGUI::mpInstance;
    auto findOrLoad = [&](ResourceEntry& e, const KxDTI* type, bool platform) {
        char language[kLocalPathSize];
        char local[kLocalPathSize];
        bool localised = gui && gui->localizeLanguagePath(language, kLocalPathSize, e.mpPath, getLanguageSettingNo());
        if (localised && platform)
            localised = gui->localizePlatformPath(local, kLocalPathSize, language);
        else if (localised)
            std::memcpy(local, language, kLocalPathSize);
        e.mpResource = get(type, localised ? local : e.mpPath, sResource::FLAG_FIND_ONLY);
        if (!e.mpResource)
            e.mpResource = get(type, e.mpPath, sResource::FLAG_LOAD_NOW);
    };
    for (ResourceEntry& e : mEntries[0])
        if (e.mpPath)
            findOrLoad(e, (e.mFlags & 3) == 1 ? &rRenderTargetTexture::DTI() : &rTexture::DTI(), true);
    for (ResourceEntry& e : mEntries[1])
        if (e.mpPath)
            findOrLoad(e, &rGUIFont::DTI(), true);
    for (ResourceEntry& e : mEntries[2])
        if (e.mpPath)
            findOrLoad(e, &rGUIMessage::DTI(), false);
    for (ResourceEntry& e : mEntries[3])
        if (e.mpPath && !onLoadingChain(e.mpPath))
            e.mpResource = get(&rGUI::DTI(), e.mpPath, sResource::FLAG_LOAD_NOW);
    for (ResourceEntry& e : mEntries[4]) {
        // Only a concrete resource class can be looked up.
        if (e.mpPath && e.mpClass->isKindOf(&cResource::DTI()) && !e.mpClass->isAbstract() &&
            !(e.mpClass->isKindOf(&rGUI::DTI()) && onLoadingChain(e.mpPath)))
            e.mpResource = get(e.mpClass, e.mpPath, sResource::FLAG_LOAD_NOW);
    }
    tLoadingChain.pop_back();
}

KxObject* rGUI::findEmbeddedObject(uint32_t id) const
{
    for (const Embedded& e : mEmbedded)
        if (e.mpObject && e.mId == id)
            return e.mpObject;
    return nullptr;
}

void rGUI::deleteEmbeddedObjects()
{
    for (Embedded& e : mEmbedded)
        delete e.mpObject;
    mEmbedded.clear();
}

bool rGUI::createEmbeddedObjects()
{
    const BlockView v(mpData, mDataSize);
    const uint64_t base = v.tableOffset(TABLE_EMBEDDED);
    const uint32_t count = base ? v.u32(kEmbeddedCountOffset) : 0;
    uint64_t at = base;
    auto word = [&](uint32_t* out) {
        if (at + 4 > mDataSize)
            return false;
        *out = v.u32(at);
        at += 4;
        return true;
    };
    // Each object takes at least its class id word: a count the block cannot
    // hold is refused before anything is made.
    if (uint64_t(count) * 4 > mDataSize - base)
        return false;
    mEmbedded.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t classId = 0;
        if (!word(&classId))
            return false;
        if (classId == 0) {
            uint32_t skipped;
            if (!word(&skipped))
                return false;
            continue;
        }
        // Only a concrete class outside the systems is made; of any other the
        // values cannot be told apart, so the next class id follows at once.
        const KxDTI* type = KxDTI::findById(classId & 0x7FFFFFFF);
        if (!type || type->isAbstract() || type->isKindOf(&cSystem::DTI()))
            continue;
        uint32_t id = 0;
        if (!word(&id))
            return false;
        KxObject* object = type->createInstance();
        if (!object)
            break;
        mEmbedded[i] = {id, object};
        KxPropertyList list;
        object->registerProperties(&list);
        for (KxProperty* p = list.getTail(); p; p = p->mpPrev) {
            uint32_t value = 0;
            switch (p->mType) {
                case KxProperty::TYPE_U32:
                case KxProperty::TYPE_S32:
                    if (!word(&value))
                        return false;
                    p->setAsInt(int32_t(value));
                    break;
                case KxProperty::TYPE_F32:
                    if (!word(&value))
                        return false;
                    p->setF32(float(value));
                    break;
                case KxProperty::TYPE_COLOR:
                    if (!word(&value))
                        return false;
                    p->setValue(value);
                    break;
                case KxProperty::TYPE_CUSTOM: {
                    uint32_t resourceClass = 0, path = 0;
                    if (!word(&resourceClass) || !word(&path))
                        return false;
                    if (resourceClass == kNone || path == kNone)
                        break;
                    const char* text = v.string(path);
                    if (!text)
                        return false;
                    const KxDTI* kind = KxDTI::findById(resourceClass & 0x7FFFFFFF);
                    if (!kind || kind->isAbstract() || !kind->isKindOf(&cResource::DTI()) || !sResource::mpInstance)
                        break;
                    if (cResource* resource =
                            sResource::mpInstance->getResource(kind, text, sResource::FLAG_LOAD_NOW)) {
                        p->setData(resource);
                        resource->release();
                    }
                    break;
                }
                default:
                    break;
            }
        }
    }
    return true;
}

void rGUI::releaseResources()
{
    for (std::vector<ResourceEntry>& entries : mEntries) {
        for (ResourceEntry& e : entries) {
            if (e.mpResource)
                e.mpResource->release();
            e.mpResource = nullptr;
        }
    }
}

bool rGUI::validateAndResolve()
{
    const BlockView v(mpData, mDataSize);
    uint32_t base[kTableNum];
    for (uint32_t t = 0; t < kTableNum; ++t) {
        base[t] = v.tableOffset(t);
        if (base[t] > mDataSize)
            return false;
        if (kShapes[t].countOffset == 0)
            continue;
        // An absent table has no entries whatever its count says.
        mCounts[t] = base[t] ? v.u32(kShapes[t].countOffset) : 0;
        if (uint64_t(mCounts[t]) * kShapes[t].recordSize > mDataSize - base[t])
            return false;
    }
    auto record = [&](Table t, uint32_t i) { return uint64_t(base[t]) + uint64_t(i) * kShapes[t].recordSize; };

    // Keys, with the curves of kind 8 copied out of the extra data pool.
    const uint32_t keyNum = mCounts[TABLE_KEY];
    mKeys.resize(keyNum);
    std::vector<uint32_t> curveOf(keyNum, kNone);
    for (uint32_t i = 0; i < keyNum; ++i) {
        const uint64_t r = record(TABLE_KEY, i);
        mKeys[i].mFrameMode = v.u32(r);
        if (mKeys[i].getMode() != nGUI::KEY_CURVE)
            continue;
        const uint8_t* curve = v.pool(TABLE_EXTRA, v.u32(r + 4), sizeof(KxHermiteCurve));
        if (!curve)
            return false;
        KxHermiteCurve copy;
        for (int k = 0; k < KxHermiteCurve::kKeyCount; ++k) {
            std::memcpy(&copy.x[k], curve + 4 * k, 4);
            std::memcpy(&copy.y[k], curve + 32 + 4 * k, 4);
        }
        curveOf[i] = static_cast<uint32_t>(mCurves.size());
        mCurves.push_back(copy);
    }
    for (uint32_t i = 0; i < keyNum; ++i)
        if (curveOf[i] != kNone)
            mKeys[i].mpCurve = &mCurves[curveOf[i]];

    // Text values need their string addresses kept: count them first so the
    // side table never moves once pointers into it are handed out.
    uint64_t textNum = 0;
    for (uint32_t i = 0; i < mCounts[TABLE_VALUE]; ++i)
        textNum += v.u8(record(TABLE_VALUE, i)) == nGUI::VALUE_TEXT;
    for (uint32_t i = 0; i < mCounts[TABLE_TRACK]; ++i) {
        const uint64_t r = record(TABLE_TRACK, i);
        if (v.u8(r) == nGUI::VALUE_TEXT)
            textNum += v.u8(r + 1);
    }
    mTexts.reserve(textNum);
    auto text = [&](uint32_t wordOffset) -> const char** {
        const uint8_t* word = v.pool(TABLE_WORD_POOL, wordOffset, 4);
        const char* s = word ? v.string(BlockView(word, 4).u32(0)) : nullptr;
        if (!s)
            return nullptr;
        mTexts.push_back(s);
        return &mTexts.back();
    };

    mValues.resize(mCounts[TABLE_VALUE]);
    for (uint32_t i = 0; i < mCounts[TABLE_VALUE]; ++i) {
        const uint64_t r = record(TABLE_VALUE, i);
        Value& value = mValues[i];
        value.mRecord.mKind = v.u8(r);
        value.mpName = v.string(v.u32(r + 8));
        if (!value.mpName)
            return false;
        const uint32_t ref = v.u32(r + 12);
        Table pool;
        uint32_t bytes;
        if (value.mRecord.mKind == nGUI::VALUE_TEXT) {
            if (!(value.mRecord.mpValue = text(ref)))
                return false;
        } else if (valuePool(value.mRecord.mKind, &pool, &bytes)) {
            if (!(value.mRecord.mpValue = v.pool(pool, ref, bytes)))
                return false;
        } else if (value.mRecord.mKind == nGUI::VALUE_BYTE || value.mRecord.mKind == nGUI::VALUE_WORD) {
            value.mRecord.mpValue = mpData + r + 12; // held in the entry
        }
    }

    mTracks.resize(mCounts[TABLE_TRACK]);
    for (uint32_t i = 0; i < mCounts[TABLE_TRACK]; ++i) {
        const uint64_t r = record(TABLE_TRACK, i);
        Track& track = mTracks[i];
        track.mTrack.mKind = v.u8(r);
        track.mTrack.mKeyNum = v.u8(r + 1);
        track.mTargetId = v.u32(r + 8);
        track.mpName = v.string(v.u32(r + 12));
        track.mFirstKey = v.u32(r + 16);
        const uint32_t n = track.mTrack.mKeyNum;
        if (!track.mpName || !rangeFits(track.mFirstKey, n, keyNum))
            return false;
        track.mTrack.mpKeys = n ? &mKeys[track.mFirstKey] : nullptr;
        const uint32_t ref = v.u32(r + 20);
        Table pool;
        uint32_t bytes;
        if (n == 0 || !valuePool(track.mTrack.mKind, &pool, &bytes))
            continue;
        if (!v.pool(pool, ref, uint64_t(bytes) * n))
            return false;
        if (track.mTrack.mKind == nGUI::VALUE_TEXT) {
            const char** first = nullptr;
            for (uint32_t k = 0; k < n; ++k) {
                const char** s = text(ref + 4 * k);
                if (!s)
                    return false;
                first = first ? first : s;
            }
            track.mTrack.mpValues = first;
        } else {
            track.mTrack.mpValues = v.pool(pool, ref, uint64_t(bytes) * n);
        }
    }

    mSequences.resize(mCounts[TABLE_SEQUENCE]);
    for (uint32_t i = 0; i < mCounts[TABLE_SEQUENCE]; ++i) {
        const uint64_t r = record(TABLE_SEQUENCE, i);
        mSequences[i] = {v.u32(r), v.u32(r + 4), v.string(v.u32(r + 8))};
        if (!mSequences[i].mpName)
            return false;
    }

    mObjectSequences.resize(mCounts[TABLE_OBJECT_SEQUENCE]);
    for (uint32_t i = 0; i < mCounts[TABLE_OBJECT_SEQUENCE]; ++i) {
        const uint64_t r = record(TABLE_OBJECT_SEQUENCE, i);
        ObjectSequence& s = mObjectSequences[i];
        s = {v.u16(r), v.u8(r + 2), v.u8(r + 3), v.u16(r + 4), v.u16(r + 6), v.u32(r + 8), v.u32(r + 12)};
        if (!rangeFits(s.mFirstValue, s.mValueNum, mCounts[TABLE_VALUE]) ||
            !rangeFits(s.mFirstTrack, s.mTrackNum, mCounts[TABLE_TRACK]))
            return false;
    }

    mObjects.resize(mCounts[TABLE_OBJECT]);
    const int64_t objectNum = mCounts[TABLE_OBJECT];
    for (uint32_t i = 0; i < objectNum; ++i) {
        const uint64_t r = record(TABLE_OBJECT, i);
        Object& o = mObjects[i];
        o.mId = v.u32(r);
        o.mValueNum = v.u8(r + 4);
        o.mSlotNum = v.u8(r + 5);
        o.mNext = static_cast<int32_t>(v.u32(r + 8));
        o.mChild = static_cast<int32_t>(v.u32(r + 12));
        o.mpName = v.string(v.u32(r + 16));
        o.mpClass = KxDTI::findById(v.u32(r + 20) & 0x7FFFFFFF);
        o.mFirstValue = v.u32(r + 24);
        o.mFirstObjectSequence = v.u32(r + 28);
        const uint32_t extra = v.u32(r + 32);
        if (!o.mpName || o.mNext < -1 || o.mNext >= objectNum || o.mChild < -1 || o.mChild >= objectNum ||
            !rangeFits(o.mFirstValue, o.mValueNum, mCounts[TABLE_VALUE]))
            return false;
        if (extra != kNone && !(o.mpExtra = v.pool(TABLE_EXTRA, extra, 1)))
            return false;
        o.mExtraSize = o.mpExtra ? uint32_t(mDataSize - (o.mpExtra - mpData)) : 0;
    }

    mAnimations.resize(mCounts[TABLE_ANIMATION]);
    for (uint32_t i = 0; i < mCounts[TABLE_ANIMATION]; ++i) {
        const uint64_t r = record(TABLE_ANIMATION, i);
        Animation& a = mAnimations[i];
        a = {v.u32(r),
             v.u16(r + 4),
             v.u16(r + 6),
             v.u16(r + 8),
             v.u16(r + 10),
             v.u32(r + 12),
             v.string(v.u32(r + 16)),
             v.u32(r + 20)};
        if (!a.mpName || !rangeFits(a.mFirstObject, a.mObjectNum, mCounts[TABLE_OBJECT]) ||
            !rangeFits(a.mFirstSequence, a.mSequenceNum, mCounts[TABLE_SEQUENCE]))
            return false;
        uint32_t slots = 0;
        for (uint32_t k = 0; k < a.mObjectNum; ++k) {
            const Object& o = mObjects[a.mFirstObject + k];
            slots += o.mSlotNum;
            if (!rangeFits(o.mFirstObjectSequence, a.mSequenceNum, mCounts[TABLE_OBJECT_SEQUENCE]))
                return false;
            for (uint32_t s = 0; s < a.mSequenceNum; ++s)
                if (mObjectSequences[o.mFirstObjectSequence + s].mTrackNum > o.mSlotNum)
                    return false;
        }
        // The root keeps one binding per slot of every object.
        if (slots > a.mBindingNum)
            return false;
    }
    return validateInstancesAndFlow() && validateEntries();
}

bool rGUI::validateInstancesAndFlow()
{
    const BlockView v(mpData, mDataSize);
    const uint32_t instanceNum = mCounts[TABLE_INSTANCE];
    mInstances.resize(instanceNum);
    for (uint32_t i = 0; i < instanceNum; ++i) {
        const uint64_t r = recordAt(v, TABLE_INSTANCE, i);
        Instance& n = mInstances[i];
        const uint32_t valueNum = v.u32(r + 16);
        n.mId = v.u32(r);
        n.mNext = static_cast<int32_t>(v.u32(r + 8));
        n.mChild = static_cast<int32_t>(v.u32(r + 12));
        n.mValueNum = static_cast<uint16_t>(valueNum);
        n.mpName = v.string(v.u32(r + 20));
        n.mpClass = KxDTI::findById(v.u32(r + 24) & 0x7FFFFFFF);
        n.mFirstValue = v.u32(r + 28);
        const uint32_t extra = v.u32(r + 32);
        if (!n.mpName || !optionalIndex(v.u32(r + 8), instanceNum) || !optionalIndex(v.u32(r + 12), instanceNum) ||
            valueNum > 0xFFFF || !rangeFits(n.mFirstValue, valueNum, mCounts[TABLE_VALUE]))
            return false;
        if (extra != kNone && !(n.mpExtra = v.pool(TABLE_EXTRA, extra, 1)))
            return false;
        n.mExtraSize = n.mpExtra ? uint32_t(mDataSize - (n.mpExtra - mpData)) : 0;
    }
    const uint32_t top = v.u32(0x24);
    const uint32_t start = v.u32(0xA0);
    mEventTrackNum = v.u32(0x8C);
    mFirstEventTrack = v.u32(0x11C);
    if (!optionalIndex(top, instanceNum) || !optionalIndex(start, mCounts[TABLE_FLOW]) ||
        !rangeFits(mFirstEventTrack, mEventTrackNum, mCounts[TABLE_TRACK]))
        return false;
    mTopInstance = static_cast<int32_t>(top);
    mStartFlowItem = static_cast<int32_t>(start);

    const uint32_t flowNum = mCounts[TABLE_FLOW];
    mFlowItems.resize(flowNum);
    for (uint32_t i = 0; i < flowNum; ++i) {
        const uint64_t r = recordAt(v, TABLE_FLOW, i);
        const uint32_t ref = v.u32(r + 16);
        mFlowItems[i] = {v.u32(r), v.u32(r + 4), v.string(v.u32(r + 12)), static_cast<int32_t>(ref)};
        if (!mFlowItems[i].mpName)
            return false;
        switch (v.u32(r + 4)) {
            case 0:
                if (!optionalIndex(ref, flowNum))
                    return false;
                break;
            case 2:
                if (ref >= mCounts[TABLE_TRACK_GROUP])
                    return false;
                break;
            case 3:
                if (ref >= mCounts[TABLE_BRANCH])
                    return false;
                break;
            case 4:
                if (ref >= mCounts[TABLE_CHOICE])
                    return false;
                break;
            case 5:
                if (ref >= mCounts[TABLE_CALL])
                    return false;
                break;
            default:
                break;
        }
    }
    mTrackGroups.resize(mCounts[TABLE_TRACK_GROUP]);
    for (uint32_t i = 0; i < mCounts[TABLE_TRACK_GROUP]; ++i) {
        const uint64_t r = recordAt(v, TABLE_TRACK_GROUP, i);
        mTrackGroups[i] = {v.u32(r + 4),
                           v.u32(r + 8),
                           v.u32(r + 12),
                           v.u32(r + 16),
                           v.u32(r + 20),
                           v.u32(r + 24),
                           static_cast<int32_t>(v.u32(r + 28)),
                           v.u32(r + 32)};
        if (!rangeFits(v.u32(r + 12), v.u32(r + 8), mCounts[TABLE_TRACK]) ||
            !rangeFits(v.u32(r + 32), v.u32(r + 16), mCounts[TABLE_ACTION]) || !optionalIndex(v.u32(r + 28), flowNum))
            return false;
    }
    mActions.resize(mCounts[TABLE_ACTION]);
    for (uint32_t i = 0; i < mCounts[TABLE_ACTION]; ++i) {
        const uint64_t r = recordAt(v, TABLE_ACTION, i);
        mActions[i] = {v.u32(r), v.u32(r + 4), v.u32(r + 8), v.string(v.u32(r + 12))};
        if (!mActions[i].mpName)
            return false;
    }
    mBranches.resize(mCounts[TABLE_BRANCH]);
    for (uint32_t i = 0; i < mCounts[TABLE_BRANCH]; ++i) {
        const uint64_t r = recordAt(v, TABLE_BRANCH, i);
        mBranches[i] = {v.u32(r), v.u32(r + 4)};
        if (!rangeFits(v.u32(r + 4), v.u32(r), mCounts[TABLE_FLOW_REF]))
            return false;
    }
    // A flow item reference always names an item: -1 has no item to become.
    mFlowRefs.resize(mCounts[TABLE_FLOW_REF]);
    for (uint32_t i = 0; i < mCounts[TABLE_FLOW_REF]; ++i) {
        mFlowRefs[i] = static_cast<int32_t>(v.u32(recordAt(v, TABLE_FLOW_REF, i)));
        if (uint32_t(mFlowRefs[i]) >= flowNum)
            return false;
    }
    mChoices.resize(mCounts[TABLE_CHOICE]);
    for (uint32_t i = 0; i < mCounts[TABLE_CHOICE]; ++i) {
        const uint64_t r = recordAt(v, TABLE_CHOICE, i);
        mChoices[i] = {v.u32(r), v.u32(r + 4)};
        if (!rangeFits(v.u32(r + 4), v.u32(r), mCounts[TABLE_CHOICE_ENTRY]))
            return false;
    }
    // The condition table has no count: each choice entry's conditions must
    // lie inside the block.
    const uint64_t conditions = v.tableOffset(TABLE_CONDITION);
    const uint32_t conditionSize = kShapes[TABLE_CONDITION].recordSize;
    mChoiceEntries.resize(mCounts[TABLE_CHOICE_ENTRY]);
    uint64_t conditionNum = 0;
    for (uint32_t i = 0; i < mCounts[TABLE_CHOICE_ENTRY]; ++i) {
        const uint64_t r = recordAt(v, TABLE_CHOICE_ENTRY, i);
        const uint32_t first = v.u32(r + 12);
        const uint64_t num = v.u32(r + 4);
        mChoiceEntries[i] = {v.u32(r), v.u32(r + 4), static_cast<int32_t>(v.u32(r + 8)), static_cast<int32_t>(first)};
        if (!optionalIndex(v.u32(r + 8), flowNum))
            return false;
        if (first != kNone && num != 0) {
            if (conditions == 0 || conditions + (uint64_t(first) + num) * conditionSize > mDataSize)
                return false;
            conditionNum = std::max(conditionNum, uint64_t(first) + num);
        }
    }
    // The conditions the entries reach, copied out of the block.
    mConditions.resize(conditionNum);
    for (uint64_t i = 0; i < conditionNum; ++i) {
        const uint64_t r = conditions + i * conditionSize;
        mConditions[i] = {static_cast<int32_t>(v.u32(r)), v.u32(r + 4), v.u32(r + 8)};
    }
    mCalls.resize(mCounts[TABLE_CALL]);
    for (uint32_t i = 0; i < mCounts[TABLE_CALL]; ++i) {
        const uint64_t r = recordAt(v, TABLE_CALL, i);
        mCalls[i] = {static_cast<int32_t>(v.u32(r)), static_cast<int32_t>(v.u32(r + 4))};
        if (!optionalIndex(v.u32(r), flowNum) || !optionalIndex(v.u32(r + 4), flowNum))
            return false;
    }
    mVariables.resize(mCounts[TABLE_VARIABLE]);
    for (uint32_t i = 0; i < mCounts[TABLE_VARIABLE]; ++i) {
        const uint64_t r = recordAt(v, TABLE_VARIABLE, i);
        mVariables[i] = {v.u32(r),      v.string(v.u32(r + 8)), KxDTI::findById(v.u32(r + 12) & 0x7FFFFFFF),
                         v.u32(r + 16), v.u32(r + 20),          v.u32(r + 24)};
        if (!mVariables[i].mpName)
            return false;
    }

    const uint32_t vertexSize = v.u32(0x90);
    const uint32_t vertexOffset = v.u32(0x120);
    if (vertexSize != 0) {
        if (uint64_t(vertexOffset) + vertexSize > mDataSize)
            return false;
        mpVertices = mpData + vertexOffset;
        mVertexBlockSize = vertexSize;
    }
    return true;
}

bool rGUI::validateEntries()
{
    const BlockView v(mpData, mDataSize);
    // -1 for none, else a string that must end inside the pool.
    auto optionalString = [&](uint32_t offset, const char** out) {
        *out = offset == kNone ? nullptr : v.string(offset);
        return offset == kNone || *out;
    };
    for (uint32_t t = 0; t < 5; ++t) {
        const Table table = kEntryTables[t];
        std::vector<ResourceEntry>& entries = mEntries[t];
        entries.resize(mCounts[table]);
        for (uint32_t i = 0; i < entries.size(); ++i) {
            const uint64_t r = recordAt(v, table, i);
            ResourceEntry& e = entries[i];
            e.mId = v.u32(r);
            bool ok;
            if (table == TABLE_TEXTURE) {
                e.mFlags = v.u32(r + 4);
                for (int k = 0; k < 4; ++k) {
                    e.mTexels[k] = static_cast<int16_t>(v.u16(r + 8 + 2 * k));
                    const uint32_t bits = v.u32(r + 16 + 4 * k);
                    std::memcpy(&e.mUV[k], &bits, 4);
                }
                const uint32_t invWidth = v.u32(r + 32), invHeight = v.u32(r + 36);
                std::memcpy(&e.mInvWidth, &invWidth, 4);
                std::memcpy(&e.mInvHeight, &invHeight, 4);
                ok = optionalString(v.u32(r + 44), &e.mpPath) && optionalString(v.u32(r + 48), &e.mpName);
            } else if (table == TABLE_RESOURCE) {
                e.mpClass = KxDTI::findById(v.u32(r + 4) & 0x7FFFFFFF);
                ok = optionalString(v.u32(r + 12), &e.mpPath);
                // Without a class there is nothing to look the path up as.
                if (!e.mpClass)
                    e.mpPath = nullptr;
            } else {
                ok = optionalString(v.u32(r + 8), &e.mpPath);
            }
            if (!ok)
                return false;
        }
    }
    for (uint32_t i = 0; i < mCounts[TABLE_ENTRY52]; ++i) {
        const char* s;
        if (!optionalString(v.u32(recordAt(v, TABLE_ENTRY52, i) + 48), &s))
            return false;
    }
    return true;
}
