#include "engine/gui/gui_system.h"

#include <cstring>
#include <new>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/gui/gui_font.h"
#include "engine/gui/gui_font_filter.h"
#include "engine/gui/gui_instance.h"
#include "engine/gui/gui_layout.h"
#include "engine/gui/gui_object.h"
#include "engine/gui/gui_wrap_point.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_buffer.h"

KX_DTI_DEFINE(sGUI, cSystem, 0, 0)

sGUI* sGUI::mpInstance = nullptr;

namespace {

constexpr uint32_t kAlign = 16;
// The renderer's colour format of the alpha-mask target.
constexpr uint32_t kAlphaMaskFormat = 39;
// Properties a layout never binds: groups, page markers, read-only (bit 0)
// and bit 9.
constexpr uint16_t kUnboundAttributes = 0x0001 | 0x0200;

constexpr const char* kLanguageCodes[sGUI::kLanguageNum] = {
    "jpn", "eng", "fre", "spa", "ger", "ita", "kor", "chT", "chS", "por", "rus",
    "pol", "dut", "fin", "swe", "dan", "nor", "cze", "hun", "slo", "oth", "ptB",
};
constexpr const char* kPlatformNames[] = {"ps3", "360", "wii", "one", "ps4"};
constexpr const char* kPlatformName = "win";

bool isPathSeparator(char c)
{
    return c == '\\' || c == '_' || c == '-' || c == '.';
}

bool isLanguageSeparator(char c)
{
    return isPathSeparator(c) || (c >= '0' && c <= '9');
}

// Copies source with each three-character component that replace() maps
// swapped for its replacement; false when destination was too small.
template <class IsSeparator, class Replace>
bool localizePath(char* destination, uint32_t capacity, const char* source, IsSeparator isSeparator, Replace replace)
{
    if (!destination || capacity == 0)
        return false;
    uint32_t out = 0;
    bool fits = true;
    auto put = [&](const char* text, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            if (out + 1 >= capacity) {
                fits = false;
                return;
            }
            destination[out++] = text[k];
        }
    };
    const char* p = source ? source : "";
    while (*p && fits) {
        if (isSeparator(*p)) {
            put(p, 1);
            ++p;
            continue;
        }
        const char* start = p;
        while (*p && !isSeparator(*p))
            ++p;
        const size_t length = size_t(p - start);
        const char* replacement = length == 3 ? replace(start) : nullptr;
        put(replacement ? replacement : start, length);
    }
    destination[out] = '\0';
    return fits;
}

bool isGroupMarker(uint16_t type)
{
    return type == KxProperty::TYPE_GROUP || type == KxProperty::TYPE_PAGEBEGIN || type == KxProperty::TYPE_PAGEEND ||
           type == KxProperty::TYPE_GROUPEND;
}

bool isBound(const KxProperty& p)
{
    return !isGroupMarker(p.mType) && (p.mAttr & kUnboundAttributes) == 0;
}

// Non-abstract classes strictly below root, depth first.
template <class Visit>
void forEachConcreteClass(const KxDTI& root, Visit visit)
{
    for (const KxDTI* c = root.getChild(); c; c = c->getNext()) {
        if (!c->isAbstract())
            visit(*c);
        forEachConcreteClass(*c, visit);
    }
}

} // namespace

KxProperty sGUI::PropertyHandle::bind(KxObject* owner) const
{
    if (mType == KxProperty::TYPE_EVENT || mType == KxProperty::TYPE_EVENT32)
        return KxProperty::initEvent(owner, mType, mpName, mpEvent, mExtra);
    return KxProperty::initAccessor(owner, mType, mpName, nullptr, mpSetter);
}

sGUI::sGUI(const InitializeParam& param)
{
    construct(param.mTagCount, param.mVertexBytes, param.mIndexBytes);
    if (param.mDefaultWrapPoints == 1) {
        for (uint32_t code : {46u, 9u, 32u})
            if (auto* point = new nGUI::WrapPoint(code, true, true))
                if (!mWrapPointList.push(point))
                    delete point;
    }
}

sGUI::sGUI(uint32_t tagCount, uint32_t vertexUnits, uint32_t indexBytes)
{
    construct(tagCount, kVertexStride * vertexUnits, indexBytes);
}

void sGUI::construct(uint32_t tagCount, uint32_t vertexBytes, uint32_t indexBytes)
{
    setMultiThreadFlag(true);
    mpInstance = this;
    // The system owns its wrap points however it was built.
    mWrapPointList.setAutoDelete(true);

    // A pool whose storage or free stack cannot be had has capacity 0, so
    // that the counts never claim records that do not exist.
    if (uint64_t(tagCount) * sizeof(Command) <= UINT32_MAX) {
        mpCommands = static_cast<Command*>(allocMemory(tagCount * uint32_t(sizeof(Command))));
        mpFreeCommands = static_cast<Command**>(allocMemory(tagCount * uint32_t(sizeof(Command*))));
    }
    if (mpCommands && mpFreeCommands) {
        for (uint32_t i = 0; i < tagCount; ++i)
            mpFreeCommands[i] = &mpCommands[i];
        mCommandCapacity = tagCount;
        mFreeCommandNum = tagCount;
    } else {
        freeMemory(mpCommands);
        freeMemory(mpFreeCommands);
        mpCommands = nullptr;
        mpFreeCommands = nullptr;
    }

    mVBSize = vertexBytes;
    mIBSize = indexBytes;
    for (uint32_t i = 0; i < kBufferSets; ++i) {
        mpVertexBuffers[i] = new nDraw::VertexBuffer(mVBSize, nDraw::USAGE_DYNAMIC);
        mpIndexBuffers[i] = new nDraw::IndexBuffer(mIBSize, nDraw::USAGE_DYNAMIC);
        mBufferMask |= 1u << i;
    }
    mVertexHead.mBits = Range::FREE_AFTER;
    mIndexHead.mBits = Range::FREE_AFTER;
    mVBBlankSize = mVBSize;
    mIBBlankSize = mIBSize;
    if (sRender::mpInstance)
        mResetCount = sRender::mpInstance->getResetCount();

    mpObjectCache = buildPropertyCache(cGUIObject::DTI());
    mpInstanceCache = buildPropertyCache(cGUIInstance::DTI());
}

sGUI::~sGUI()
{
    freePropertyCache(mpObjectCache);
    freePropertyCache(mpInstanceCache);
    mpObjectCache = nullptr;
    mpInstanceCache = nullptr;
    if (mpAlphaMask)
        mpAlphaMask->release();
    mpAlphaMask = nullptr;
    for (rGUIFont*& font : mpFontSlot)
        setHeldFont(&font, nullptr);
    setHeldFont(&mpRubyFont, nullptr);
    setHeldFont(&mpIconFont, nullptr);
    if (mpFontFilterResource)
        mpFontFilterResource->release();
    mpFontFilterResource = nullptr;
    for (uint32_t i = 0; i < kBufferSets; ++i) {
        if (mpVertexBuffers[i])
            mpVertexBuffers[i]->release();
        if (mpIndexBuffers[i])
            mpIndexBuffers[i]->release();
        mpVertexBuffers[i] = nullptr;
        mpIndexBuffers[i] = nullptr;
    }
    freeMemory(mpCommands);
    freeMemory(mpFreeCommands);
    mpCommands = nullptr;
    mpFreeCommands = nullptr;
    freeIconTables();
    if (mpInstance == this)
        mpInstance = nullptr;
    mWrapPointList.clear(true);
}

void* sGUI::allocMemory(uint32_t bytes)
{
    if (bytes == 0)
        return nullptr;
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::GUI)->allocate(bytes, kAlign);
}

void sGUI::freeMemory(void* block)
{
    if (block)
        KxAllocator::getCategoryAllocator(KxMemoryAllocator::GUI)->free(block);
}

void sGUI::registerProperties(KxPropertyList* list)
{
    cSystem::registerProperties(list);
    using P = KxProperty;
    list->addProperty(P::accessor<P::TYPE_U32, &sGUI::getLanguageAt, &sGUI::setLanguageAt, &sGUI::languageCount>(
        this, "Language", KX_PROP_ARRAY));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mWrapPointList", mWrapPointList));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &sGUI::getFontSlotAt, &sGUI::setFontSlotAt, &sGUI::fontSlotCount>(
        this, "FontSlot", KX_PROP_ARRAY | KX_PROP_REFERENCE));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &sGUI::getIconFont, &sGUI::setIconFont>(this, "IconFont", KX_PROP_REFERENCE));
    list->addProperty(P::accessor<P::TYPE_BOOL, &sGUI::getSettingBit1, &sGUI::setSettingBit1>(this, "UseSystemFont"));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &sGUI::getRubyFont, &sGUI::setRubyFont>(this, "RubyFont", KX_PROP_REFERENCE));
    list->addProperty(
        P::accessor<P::TYPE_S32, &sGUI::getRubyLineSpace, &sGUI::setRubyLineSpace>(this, "RubyLineSpace"));
    list->addProperty(P::accessor<P::TYPE_F32, &sGUI::getRubyRatio, &sGUI::setRubyRatio>(this, "RubyRatio"));
    list->addProperty(P::member<P::TYPE_U32>(this, "EnableRubySpace", mEnableRubySpace));
    list->addProperty(
        P::member<P::TYPE_CLASSREF>(this, "mpFontFilterResource", mpFontFilterResource, KX_PROP_REFERENCE));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &sGUI::getSettingBit0, &sGUI::setSettingBit0>(this, "UseIconFontFilter"));
    list->addProperty(P::member<P::TYPE_U32>(this, "TempMTagOffset", mFreeCommandNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "TempMTagBufferCount", mCommandCapacity, KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &sGUI::getUseTempMTagCount>(this, "UseTempMTagCount", KX_PROP_READONLY));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Compaction", P::eventFunction<&sGUI::compactionEvent>()));
    constexpr uint16_t kSizeAttr = KX_PROP_READONLY | KX_PROP_TRANSIENT;
    list->addProperty(P::member<P::TYPE_U32>(this, "VBSize", mVBSize, kSizeAttr));
    list->addProperty(P::member<P::TYPE_U32>(this, "VBBlankSize", mVBBlankSize, kSizeAttr));
    list->addProperty(P::member<P::TYPE_U32>(this, "IBSize", mIBSize, kSizeAttr));
    list->addProperty(P::member<P::TYPE_U32>(this, "IBBlankSize", mIBBlankSize, kSizeAttr));
}

void sGUI::setSettingBit0(bool on)
{
    mSettings = on ? (mSettings | SETTING_ICON_FONT_FILTER) : (mSettings & ~SETTING_ICON_FONT_FILTER);
}

void sGUI::setSettingBit1(bool on)
{
    mSettings = on ? (mSettings | SETTING_SYSTEM_FONT) : (mSettings & ~SETTING_SYSTEM_FONT);
}

// ---- Languages and fonts ----

uint32_t sGUI::getLanguage(uint32_t slot) const
{
    return mLanguage[slot < kLanguageSlots ? slot : 0];
}

void sGUI::setLanguage(uint32_t slot, uint32_t language)
{
    if (slot < kLanguageSlots && language < kLanguageNum)
        mLanguage[slot] = language;
}

void sGUI::setFontFilterResource(cResource* resource)
{
    if (resource)
        resource->addRef();
    if (mpFontFilterResource)
        mpFontFilterResource->release();
    mpFontFilterResource = resource;
}

cGUIFontFilter* sGUI::getFontFilter(uint32_t id) const
{
    if (!mpFontFilterResource || !mpFontFilterResource->isKindOf(&rGUI::DTI()))
        return nullptr;
    KxObject* object = static_cast<const rGUI*>(mpFontFilterResource)->findEmbeddedObject(id & ~(1u << 24));
    return object && object->isKindOf(&cGUIFontFilter::DTI()) ? static_cast<cGUIFontFilter*>(object) : nullptr;
}

const char* sGUI::getLanguageCode(uint32_t language)
{
    return language < kLanguageNum ? kLanguageCodes[language] : nullptr;
}

rGUIFont* sGUI::getFontSlot(uint32_t index) const
{
    return index < kFontSlots ? mpFontSlot[index] : nullptr;
}

void sGUI::setHeldFont(rGUIFont** slot, rGUIFont* font)
{
    if (*slot == font)
        return;
    if (*slot)
        (*slot)->release();
    *slot = font;
    if (font)
        font->addRef();
}

void sGUI::setFontSlot(uint32_t index, rGUIFont* font)
{
    if (index < kFontSlots) {
        cSystem::ScopedLock hold(*this);
        setHeldFont(&mpFontSlot[index], font);
    }
}

void sGUI::setIconFont(rGUIFont* font)
{
    cSystem::ScopedLock hold(*this);
    setHeldFont(&mpIconFont, font);
}

void sGUI::setRubyFont(rGUIFont* font)
{
    cSystem::ScopedLock hold(*this);
    setHeldFont(&mpRubyFont, font);
}

void sGUI::setRubySpace(uint32_t language, bool on)
{
    const uint32_t bit = 1u << (language & 31);
    mEnableRubySpace = on ? (mEnableRubySpace | bit) : (mEnableRubySpace & ~bit);
}

void sGUI::freeIconTables()
{
    freeMemory(mpIconTable);
    freeMemory(mpIconNames);
    mpIconTable = nullptr;
    mpIconNames = nullptr;
}

bool sGUI::setIconInfo(const rGUIIconInfo* iconInfo)
{
    cSystem::ScopedLock hold(*this);
    freeIconTables();
    if (!iconInfo)
        return true;
    return iconInfo->copyTable(&mpIconTable, &mpIconNames, KxAllocator::getCategoryAllocator(KxMemoryAllocator::GUI));
}

int32_t sGUI::findByName(const char* name, const rGUIIconInfo::Entry* table)
{
    return table ? rGUIIconInfo::findByName(table, name) : -1;
}

bool sGUI::onMissingGlyph(cGUIMessageAnalyzer*, rGUIFont*, uint32_t)
{
    return false;
}

void sGUI::onTag(cGUIMessageAnalyzer*, uint32_t, const char*, bool, uGUI*) {}

// ---- Paths ----

bool sGUI::localizeLanguagePath(char* destination, uint32_t capacity, const char* source, uint32_t slot) const
{
    const char* code = kLanguageCodes[getLanguage(slot)];
    return localizePath(destination, capacity, source, isLanguageSeparator, [code](const char* component) {
        for (const char* known : kLanguageCodes)
            if (std::strncmp(component, known, 3) == 0)
                return code;
        return static_cast<const char*>(nullptr);
    });
}

bool sGUI::localizePlatformPath(char* destination, uint32_t capacity, const char* source) const
{
    return localizePath(destination, capacity, source, isPathSeparator, [](const char* component) {
        for (const char* known : kPlatformNames)
            if (std::strncmp(component, known, 3) == 0)
                return kPlatformName;
        return static_cast<const char*>(nullptr);
    });
}

// ---- Property caches ----

sGUI::ClassEntry* sGUI::buildPropertyCache(const KxDTI& root)
{
    uint32_t classNum = 0;
    forEachConcreteClass(root, [&](const KxDTI&) { ++classNum; });
    auto* cache = static_cast<ClassEntry*>(allocMemory((classNum + 1) * uint32_t(sizeof(ClassEntry))));
    if (!cache)
        return nullptr;
    for (uint32_t i = 0; i <= classNum; ++i)
        new (&cache[i]) ClassEntry();

    uint32_t index = 0;
    bool failed = false;
    forEachConcreteClass(root, [&](const KxDTI& type) {
        if (failed)
            return;
        KxObject* object = type.createInstance();
        if (!object) {
            failed = true;
            return;
        }
        KxPropertyList list;
        object->registerProperties(&list);
        uint32_t count = 0;
        for (KxProperty* p = list.getTail(); p; p = p->mpPrev)
            count += isBound(*p) ? 1 : 0;
        ClassEntry& entry = cache[index++];
        entry.mClassId = type.getID();
        entry.mPropertyNum = count;
        if (count) {
            entry.mpHandles = static_cast<PropertyHandle*>(allocMemory(count * uint32_t(sizeof(PropertyHandle))));
            if (!entry.mpHandles)
                failed = true;
        }
        uint32_t h = 0;
        for (KxProperty* p = list.getTail(); p && entry.mpHandles; p = p->mpPrev) {
            if (!isBound(*p))
                continue;
            PropertyHandle* handle = new (&entry.mpHandles[h++]) PropertyHandle();
            handle->mType = p->mType;
            handle->mExtra = p->mType == KxProperty::TYPE_EVENT32 ? uint16_t(p->mCount) : 0;
            handle->mpName = p->mName;
            handle->mpSetter = p->mpSetter;
            handle->mpEvent = p->mpEvent;
        }
        list.clear();
        delete object;
    });
    if (failed) {
        freePropertyCache(cache);
        return nullptr;
    }
    return cache;
}

void sGUI::freePropertyCache(ClassEntry* cache)
{
    if (!cache)
        return;
    for (ClassEntry* entry = cache; entry->mClassId != 0; ++entry)
        freeMemory(entry->mpHandles);
    freeMemory(cache);
}

const sGUI::ClassEntry* sGUI::findClassEntry(const ClassEntry* cache, uint32_t classId)
{
    for (const ClassEntry* entry = cache; entry && entry->mClassId != 0; ++entry)
        if (entry->mClassId == classId)
            return entry;
    return nullptr;
}

const sGUI::PropertyHandle* sGUI::findPropertyHandle(const ClassEntry* entry, const char* name)
{
    if (!entry || !name)
        return nullptr;
    for (uint32_t i = 0; i < entry->mPropertyNum; ++i)
        if (entry->mpHandles[i].mpName && std::strcmp(entry->mpHandles[i].mpName, name) == 0)
            return &entry->mpHandles[i];
    return nullptr;
}

// ---- Command pool ----

sGUI::Command* sGUI::allocCommand(uint8_t kind)
{
    Command* command = nullptr;
    {
        cSystem::ScopedLock hold(*this);
        if (mFreeCommandNum > 0)
            command = mpFreeCommands[--mFreeCommandNum];
    }
    if (!command) {
        onCommandPoolExhausted();
        return nullptr;
    }
    std::memset(static_cast<void*>(command), 0, sizeof(Command));
    command->mKind = kind;
    return command;
}

sGUI::Command* sGUI::allocCommands(uint32_t count)
{
    if (count == 0)
        return nullptr;
    Command* head = nullptr;
    {
        cSystem::ScopedLock hold(*this);
        if (mFreeCommandNum >= count) {
            for (uint32_t i = 0; i < count; ++i) {
                Command* command = mpFreeCommands[--mFreeCommandNum];
                std::memset(static_cast<void*>(command), 0, sizeof(Command));
                command->mpNext = head;
                head = command;
            }
        }
    }
    if (!head)
        onCommandPoolExhausted();
    return head;
}

void sGUI::freeCommand(Command* command)
{
    if (!command)
        return;
    if (command->mKind == Command::KIND_BLOCK && command->mpBlock) {
        releaseCommandBlock(command->mpBlock);
        command->mpBlock = nullptr;
    }
    cSystem::ScopedLock hold(*this);
    if (mFreeCommandNum < mCommandCapacity)
        mpFreeCommands[mFreeCommandNum++] = command;
}

void sGUI::freeCommands(Command** chain)
{
    if (!chain)
        return;
    for (Command* command = *chain; command;) {
        Command* next = command->mpNext;
        freeCommand(command);
        command = next;
    }
    *chain = nullptr;
}

void sGUI::releaseCommandBlock(void* block)
{
    freeMemory(block);
}

// ---- Dynamic buffers ----

bool sGUI::allocVertexRange(Range* range, uint32_t size)
{
    return allocRange({&mVertexHead, &mVBBlankSize, mVBSize}, range, size);
}

bool sGUI::allocIndexRange(Range* range, uint32_t size)
{
    return allocRange({&mIndexHead, &mIBBlankSize, mIBSize}, range, size);
}

void sGUI::freeVertexRange(Range* range)
{
    freeRange({&mVertexHead, &mVBBlankSize, mVBSize}, range);
}

void sGUI::freeIndexRange(Range* range)
{
    freeRange({&mIndexHead, &mIBBlankSize, mIBSize}, range);
}

bool sGUI::allocRange(const RangeList& list, Range* range, uint32_t size)
{
    if (!range)
        return false;
    cSystem::ScopedLock hold(*this);
    const uint32_t stamp = mBufferMask << Range::BUFFER_SHIFT;
    if (range->isInUse()) {
        if (range->getSize() == size) {
            range->mBits = (range->mBits & ~Range::BUFFER_MASK) | stamp;
            return true;
        }
        freeRange(list, range);
    }
    if (size == 0 || size >= Range::SIZE_MASK)
        return false;
    if (*list.mpBlankSize < size) {
        range->mBits &= ~Range::IN_USE;
        return false;
    }
    for (Range* owner = list.mpHead; owner; owner = owner->mpNext) {
        if (!(owner->mBits & Range::FREE_AFTER))
            continue;
        const uint32_t start = owner->mOffset + owner->getSize();
        const uint32_t end = owner->mpNext ? owner->mpNext->mOffset : list.mBufferSize;
        if (end < start || end - start < size)
            continue;
        range->mOffset = start;
        range->mBits = size | Range::IN_USE | stamp | (end - start > size ? Range::FREE_AFTER : 0);
        range->mpPrev = owner;
        range->mpNext = owner->mpNext;
        if (owner->mpNext)
            owner->mpNext->mpPrev = range;
        owner->mpNext = range;
        owner->mBits &= ~Range::FREE_AFTER;
        *list.mpBlankSize -= size;
        return true;
    }
    range->mBits &= ~Range::IN_USE;
    return false;
}

void sGUI::freeRange(const RangeList& list, Range* range)
{
    if (!range)
        return;
    cSystem::ScopedLock hold(*this);
    if (!range->isInUse())
        return;
    range->mBits &= ~Range::IN_USE;
    if (range->mpPrev) {
        range->mpPrev->mBits |= Range::FREE_AFTER;
        range->mpPrev->mpNext = range->mpNext;
    }
    if (range->mpNext)
        range->mpNext->mpPrev = range->mpPrev;
    range->mpPrev = nullptr;
    range->mpNext = nullptr;
    *list.mpBlankSize += range->getSize();
}

void sGUI::compact(Range* head)
{
    const uint32_t stamp = mBufferMask << Range::BUFFER_SHIFT;
    for (Range* range = head->mpNext; range; range = range->mpNext) {
        Range* prev = range->mpPrev;
        if (!(prev->mBits & Range::FREE_AFTER) || (range->mBits & Range::PINNED))
            continue;
        range->mOffset = prev->mOffset + prev->getSize();
        prev->mBits &= ~Range::FREE_AFTER;
        range->mBits = (range->mBits & ~Range::BUFFER_MASK) | stamp | Range::FREE_AFTER;
    }
}

void sGUI::stampAll(Range* head)
{
    const uint32_t stamp = mBufferMask << Range::BUFFER_SHIFT;
    for (Range* range = head->mpNext; range; range = range->mpNext)
        range->mBits = (range->mBits & ~Range::BUFFER_MASK) | stamp;
}

void sGUI::stampRange(Range* range)
{
    if (!range)
        return;
    cSystem::ScopedLock hold(*this);
    if (range->isInUse())
        range->mBits = (range->mBits & ~Range::BUFFER_MASK) | (mBufferMask << Range::BUFFER_SHIFT);
}

bool sGUI::takeRefill(Range* range)
{
    if (!range)
        return false;
    // The set changes only at frame start, before anything draws. Most
    // draws find no mark and skip the lock.
    const uint32_t bit = mCurrentSetBit << Range::BUFFER_SHIFT;
    if (!(range->mBits.load(std::memory_order_relaxed) & bit))
        return false;
    cSystem::ScopedLock hold(*this);
    if (!(range->mBits & bit))
        return false;
    range->mBits &= ~bit;
    return true;
}

void sGUI::requestCompaction()
{
    cSystem::ScopedLock hold(*this);
    mSettings |= SETTING_COMPACTION;
}

void sGUI::beginFrame()
{
    cSystem::ScopedLock hold(*this);
    mCurrentSet = (mCurrentSet + 1) % kBufferSets;
    mCurrentSetBit = 1u << mCurrentSet;
    nDraw::VertexBuffer* vertices = mpVertexBuffers[mCurrentSet];
    nDraw::IndexBuffer* indices = mpIndexBuffers[mCurrentSet];
    mpVertexData = vertices ? static_cast<uint8_t*>(vertices->lock(nDraw::LOCK_DISCARD)) : nullptr;
    mpIndexData = indices ? static_cast<uint8_t*>(indices->lock(nDraw::LOCK_DISCARD)) : nullptr;
    if (sRender::mpInstance) {
        const uint32_t resets = sRender::mpInstance->getResetCount();
        if (resets != mResetCount) {
            mResetCount = resets;
            stampAll(&mVertexHead);
            stampAll(&mIndexHead);
        }
    }
    if (mSettings & SETTING_COMPACTION) {
        compact(&mVertexHead);
        compact(&mIndexHead);
        mSettings &= ~SETTING_COMPACTION;
    }
}

void sGUI::endFrame()
{
    cSystem::ScopedLock hold(*this);
    if (mpVertexData && mpVertexBuffers[mCurrentSet])
        mpVertexBuffers[mCurrentSet]->unlock();
    if (mpIndexData && mpIndexBuffers[mCurrentSet])
        mpIndexBuffers[mCurrentSet]->unlock();
    mpVertexData = nullptr;
    mpIndexData = nullptr;
}

// ---- Alpha mask ----

nDraw::Texture* sGUI::acquireAlphaMask()
{
    cSystem::ScopedLock hold(*this);
    if (mpAlphaMask) {
        mpAlphaMask->tryAddRef();
        return mpAlphaMask;
    }
    if (!sRender::mpInstance)
        return nullptr;
    const sRender::Size size = sRender::mpInstance->getScreenSize();
    mpAlphaMask = new nDraw::Texture(size.width, size.height, 1, 1, kAlphaMaskFormat, nDraw::USAGE_RENDER_TARGET, 0,
                                     nullptr, 0, nullptr, 0);
    return mpAlphaMask;
}

void sGUI::releaseAlphaMask()
{
    cSystem::ScopedLock hold(*this);
    if (!mpAlphaMask)
        return;
    const bool last = mpAlphaMask->getRefCount() <= 1;
    mpAlphaMask->release();
    if (last)
        mpAlphaMask = nullptr;
}

// ---- Fonts being loaded ----

void sGUI::queueFontLoader(rGUIFont* font)
{
    cSystem::ScopedLock hold(*this);
    rGUIFont** link = &mpFontLoaderQueue;
    for (; *link; link = &(*link)->mpLoaderNext)
        if (*link == font)
            return;
    font->setLoaderNext(nullptr);
    *link = font;
}

void sGUI::dequeueFontLoader(rGUIFont* font)
{
    cSystem::ScopedLock hold(*this);
    for (rGUIFont** link = &mpFontLoaderQueue; *link; link = &(*link)->mpLoaderNext)
        if (*link == font) {
            *link = font->getLoaderNext();
            font->setLoaderNext(nullptr);
            return;
        }
}

void sGUI::stepFontLoader()
{
    cSystem::ScopedLock hold(*this);
    if (mpFontLoaderQueue && mpFontLoaderQueue->stepLoader())
        mpFontLoaderQueue = mpFontLoaderQueue->getLoaderNext();
}

// ---- Wrap points ----

const nGUI::WrapPoint* sGUI::findWrapPoint(uint32_t code) const
{
    for (KxObject* element : mWrapPointList.elements()) {
        auto* point = static_cast<const nGUI::WrapPoint*>(element);
        if (point && point->getUnicode() == code)
            return point;
    }
    return nullptr;
}
