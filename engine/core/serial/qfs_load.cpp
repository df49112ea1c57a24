// Reading the binary object format. Every offset, index, object number and
// count the file holds is checked against the file's own bounds before it
// is followed; a file that breaks them fails the load.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <span>

#include "engine/core/base/array.h"
#include "engine/core/io/stream.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"

#include "engine/core/serial/stream_reader.h"
#include <algorithm>

namespace {

using P = KxProperty;

constexpr uint8_t kMagic[4] = {'Q', 'F', 'S', 0};
// The definition block is read in growing pieces, so that a size word
// larger than the data costs no more memory than the data.
constexpr uint32_t kFirstBlockPiece = 1u << 16;

KxAllocator* temporaryAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY);
}

uint32_t loadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads size bytes into a TEMPORARY block; null (nothing kept) when the
// data ends first or memory runs out.
uint8_t* readBlock(KxStreamReader& reader, uint32_t size)
{
    KxAllocator* allocator = temporaryAllocator();
    if (!allocator || !size)
        return nullptr;
    uint8_t* block = nullptr;
    uint32_t capacity = 0;
    uint32_t filled = 0;
    while (filled < size) {
        const uint32_t grown = capacity == 0 ? (size < kFirstBlockPiece ? size : kFirstBlockPiece)
                                             : (size - capacity < capacity ? size : capacity * 2);
        auto* bigger = static_cast<uint8_t*>(allocator->allocate(grown, 16));
        if (!bigger) {
            allocator->free(block);
            return nullptr;
        }
        if (block) {
            std::memcpy(bigger, block, filled);
            allocator->free(block);
        }
        block = bigger;
        capacity = grown;
        const uint32_t got = reader.read(block + filled, capacity - filled);
        filled += got;
        if (filled < capacity) {
            allocator->free(block);
            return nullptr;
        }
    }
    return block;
}

bool isObjectType(uint32_t type)
{
    return type == P::TYPE_CLASS || type == P::TYPE_CLASSREF;
}

bool isTextType(uint32_t type)
{
    return type == P::TYPE_STRING || type == P::TYPE_CSTRING;
}

bool isPropertyType(uint32_t type)
{
    return type == P::TYPE_PROPERTY || type == P::TYPE_PROPERTYLIST;
}

intptr_t offsetIn(const KxObject* object, const void* p)
{
    return static_cast<intptr_t>(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(object));
}

uint8_t* addressIn(KxObject* object, intptr_t offset)
{
    return reinterpret_cast<uint8_t*>(object) + offset;
}

// Bytes a member-form entry spans from its address.
uint64_t memberExtent(const KxProperty& entry)
{
    const uint64_t count = entry.isArray() ? entry.mCount : 1;
    if (entry.mType == P::TYPE_CLASS) {
        const KxObject* first = entry.isArray() && !entry.mCount ? nullptr : entry.getData();
        return first ? count * first->getDTI()->getSize() : 0;
    }
    if (entry.mType == P::TYPE_PROPERTYLIST)
        return sizeof(KxPropertyList);
    return count * P::getStride(entry.mType);
}

} // namespace

// A class definition of the file: its type record and its property
// definitions; matched against the first object read with it.
struct KxQfs::LoadDefinition {
    const KxDTI* type;
    uint32_t first;
    uint32_t count;
    bool matched;
};

// A property definition of the file and the live entry it matched.
struct KxQfs::LoadProperty {
    const char* name;
    uint32_t type;
    uint32_t elementSize;
    bool found;
    // The entry lies inside the matched object: objects of that class reuse
    // it moved by their address.
    bool inside;
    // The class of the object it was matched against.
    const KxDTI* matchedClass;
    intptr_t ownerOffset;
    intptr_t valueOffset;
    KxProperty entry;
};

KxObject* KxQfs::load(KxStream* stream, uint32_t format, KxObject* root)
{
    mbComplete = false;
    if (!stream || !stream->isReadable())
        return nullptr;
    KxStreamReader reader(stream, 4096);
    return readBinary(reader, format, root);
}

KxObject* KxQfs::readBinary(KxStreamReader& reader, uint32_t format, KxObject* root)
{
    mbComplete = false;
    KxStream* stream = reader.getStream();
    if (!stream || !stream->isReadable())
        return nullptr;
    mbCorrupt = false;
    mBodyDepth = 0;

    uint8_t magic[4] = {};
    reader.read(magic, sizeof(magic));
    const uint16_t version = reader.readU16();
    const uint16_t fileFormat = reader.readU16();
    const uint32_t objectCount = reader.readU32();
    reader.readU32(); // reserved
    const uint32_t definitionCount = reader.readU32();
    const uint32_t blockSize = reader.readU32();
    if (std::memcmp(magic, kMagic, sizeof(magic)) != 0 || version != kVersion ||
        fileFormat != static_cast<uint16_t>(format))
        return nullptr;

    KxObject* result = nullptr;
    if (readDefinitions(reader, definitionCount, blockSize) &&
        resetObjects(objectCount < kMaxObjects ? objectCount : kMaxObjects)) {
        result = readObject(reader, root);
        if (mbCorrupt) {
            // Nothing of a corrupt file is handed out; a root made here is
            // ours to delete.
            if (result && result != root)
                delete result;
            result = nullptr;
        }
    }
    releaseObjects();
    releaseLoadTables();
    mbComplete = result && !reader.hasReadPastEnd();
    return result;
}

bool KxQfs::readDefinitions(KxStreamReader& reader, uint32_t count, uint32_t size)
{
    releaseLoadTables();
    // The offset table comes first; every definition needs its header.
    if (uint64_t(count) * (kOffsetEntrySize + kClassHeaderSize) > size)
        return false;
    mpBlock = readBlock(reader, size);
    if (!mpBlock)
        return false;

    // Definitions follow each other in offset-table order without
    // overlapping, so the properties they hold add up to at most the block.
    uint64_t end = uint64_t(count) * kOffsetEntrySize;
    uint32_t properties = 0;
    for (uint32_t d = 0; d < count; ++d) {
        const uint32_t offset = loadU32(mpBlock + kOffsetEntrySize * d);
        if (offset < end || uint64_t(offset) + kClassHeaderSize > size)
            return false;
        const uint32_t n = loadU32(mpBlock + offset + kClassCountOffset) & kPropertyCountMask;
        end = uint64_t(offset) + kClassHeaderSize + uint64_t(n) * kPropertyRecordSize;
        if (end > size)
            return false;
        if (!KxDTI::findById(loadU32(mpBlock + offset)))
            return false;
        properties += n;
    }

    KxAllocator* allocator = temporaryAllocator();
    if (uint64_t(count) * sizeof(LoadDefinition) > 0xFFFFFFFFu ||
        uint64_t(properties) * sizeof(LoadProperty) > 0xFFFFFFFFu)
        return false;
    if (count) {
        mpLoadDefinitions = static_cast<LoadDefinition*>(allocator->allocate(count * sizeof(LoadDefinition), 16));
        if (!mpLoadDefinitions)
            return false;
    }
    if (properties) {
        mpLoadProperties = static_cast<LoadProperty*>(allocator->allocate(properties * sizeof(LoadProperty), 16));
        if (!mpLoadProperties)
            return false;
    }
    uint32_t next = 0;
    for (uint32_t d = 0; d < count; ++d) {
        const uint32_t offset = loadU32(mpBlock + kOffsetEntrySize * d);
        const uint32_t n = loadU32(mpBlock + offset + kClassCountOffset) & kPropertyCountMask;
        mpLoadDefinitions[d] = {KxDTI::findById(loadU32(mpBlock + offset)), next, n, false};
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* record = mpBlock + offset + kClassHeaderSize + kPropertyRecordSize * i;
            const uint32_t name = loadU32(record);
            // A name is a text that ends inside the block.
            if (name >= size || !std::memchr(mpBlock + name, 0, size - name)) {
                mLoadPropertyCount = next;
                return false;
            }
            const uint32_t word = loadU32(record + kTypeWordOffset);
            new (&mpLoadProperties[next]) LoadProperty{reinterpret_cast<const char*>(mpBlock + name),
                                                       word & kTypeCodeMask,
                                                       (word >> kElementSizeShift) & kElementSizeMask,
                                                       false,
                                                       false,
                                                       nullptr,
                                                       0,
                                                       0,
                                                       KxProperty()};
            ++next;
        }
    }
    mLoadPropertyCount = next;
    mDefinitionCount = count;
    return true;
}

KxObject* KxQfs::readObject(KxStreamReader& reader, KxObject* object, const KxProperty* place)
{
    const uint32_t tag = reader.readU32();
    const uint32_t index = tagDefinition(tag);
    // A tag the data ended inside names nothing.
    if (index == kNullDefinition || mbCorrupt || reader.hasReadPastEnd())
        return nullptr;
    const uint32_t number = tagNumber(tag);
    if (index >= mDefinitionCount || number >= mObjectCapacity) {
        mbCorrupt = true;
        return nullptr;
    }
    // Single owner: a number may name only the place's own object.
    if (mbSingleOwner && getObject(number) && getObject(number) != object) {
        mbCorrupt = true;
        return nullptr;
    }
    LoadDefinition& definition = mpLoadDefinitions[index];
    bool failed = false;
    if (object) {
        setObject(number, object);
        failed = !object->isKindOf(definition.type);
    } else {
        // A file decides what data the program holds, never which systems
        // exist: a class no loader creates, or an object of a class the
        // receiving entry does not hold, fails the load.
        object = getObject(number);
        if ((!object && !definition.type->isLoadable()) ||
            (place && !place->acceptsClass(object ? object->getDTI() : definition.type))) {
            mbCorrupt = true;
            return nullptr;
        }
        object = findOrCreateObject(number, definition.type);
        failed = !object || !object->isKindOf(definition.type);
    }
    if (failed) {
        if (tagHasBody(tag))
            skipBody(reader);
        return nullptr;
    }
    if (!tagHasBody(tag))
        return object;

    if (mBodyDepth >= kMaxBodyDepth) {
        mbCorrupt = true;
        return nullptr;
    }
    ++mBodyDepth;
    if (!definition.matched)
        matchDefinition(definition, object);
    reader.readU32(); // the body's size
    for (uint32_t i = 0; i < definition.count && !mbCorrupt; ++i) {
        const LoadProperty& property = mpLoadProperties[definition.first + i];
        if (property.found)
            readValues(reader, object, property);
        else
            skipValues(reader, property, reader.readU32());
    }
    // Single owner: an array owns the objects placed in it, whatever the
    // file says of that.
    if (mbSingleOwner && object->isKindOf(&KxArray::DTI()))
        static_cast<KxArray*>(object)->setAutoDelete(true);
    --mBodyDepth;
    return object;
}

void KxQfs::matchDefinition(LoadDefinition& definition, KxObject* object)
{
    KxPropertyList list;
    object->registerProperties(&list);
    const intptr_t size = object->getDTI()->getSize();
    for (uint32_t i = 0; i < definition.count; ++i) {
        LoadProperty& property = mpLoadProperties[definition.first + i];
        const KxProperty* live = list.findTyped(property.type, property.name);
        property.found = live != nullptr;
        if (!live)
            continue;
        property.entry = *live;
        property.entry.mName = "";
        property.entry.mpPrev = nullptr;
        property.entry.mpNext = nullptr;
        property.entry.mIndex = 0;
        property.matchedClass = object->getDTI();
        property.ownerOffset = offsetIn(object, live->mpOwner);
        property.valueOffset = offsetIn(object, live->mpValue);
        // Offsets serve the class's later objects only when the owner (for
        // accessors) or the whole member lies inside this one.
        if (live->isAccessor())
            property.inside =
                live->mpOwner && property.ownerOffset >= 0 && property.ownerOffset + intptr_t(sizeof(KxObject)) <= size;
        else
            property.inside = live->mpValue && property.valueOffset >= 0 &&
                              uint64_t(property.valueOffset) + memberExtent(property.entry) <= uint64_t(size);
    }
    definition.matched = true;
}

void KxQfs::readValues(KxStreamReader& reader, KxObject* object, const LoadProperty& property)
{
    const uint32_t n = reader.readU32();
    if (!hasEncoding(property.type)) {
        skipValues(reader, property, n);
        return;
    }

    // The entry for this object: the matched one moved to its address, or,
    // for an object of another class or a member outside the object, the
    // object's own entry.
    KxProperty entry;
    if (property.inside && object->getDTI()->isSameClass(property.matchedClass)) {
        entry = property.entry;
        if (entry.mpOwner)
            entry.mpOwner = reinterpret_cast<KxObject*>(addressIn(object, property.ownerOffset));
        if (entry.mpValue)
            entry.mpValue = addressIn(object, property.valueOffset);
    } else {
        KxPropertyList list;
        object->registerProperties(&list);
        const KxProperty* live = list.findTyped(property.type, property.name);
        if (!live) {
            skipValues(reader, property, n);
            return;
        }
        entry = *live;
        entry.mpPrev = nullptr;
        entry.mpNext = nullptr;
    }

    // Elements beyond what the member holds are read past.
    uint32_t live = 1;
    if (property.type == P::TYPE_PROPERTYLIST) {
        live = n; // the list grows
    } else if (entry.isArray()) {
        if (entry.isAccessor()) {
            // Every element takes at least a byte: a count beyond the data
            // left must not size the member.
            const uint64_t size = reader.getStream()->getSize();
            if (size != 0 && uint64_t(n) > size - std::min<uint64_t>(size, reader.tell())) {
                mbCorrupt = true;
                return;
            }
            entry.setCount(n);
            live = entry.mpCountGetter ? entry.getCount() : n;
        } else {
            live = entry.mCount;
        }
    }
    const uint32_t taken = n < live ? n : live;
    for (uint32_t i = 0; i < taken && !mbCorrupt; ++i) {
        entry.mIndex = i;
        readElement(reader, entry);
        if (reader.hasReadPastEnd())
            return;
    }
    skipValues(reader, property, n - taken);
}

void KxQfs::readElement(KxStreamReader& reader, const KxProperty& entry)
{
    const uint32_t type = entry.mType;
    if (isObjectType(type)) {
        // The place's object receives the body; an embedded object is never
        // replaced (setData ignores it), a reference takes the result.
        KxObject* const current = entry.getData();
        KxObject* const result = readObject(reader, current, &entry);
        entry.setData(result);
        // Single owner: a result other than the place's object was made
        // here; one its place refused belongs to nobody.
        if (mbSingleOwner && result && result != current && entry.getData() != result)
            delete result;
    } else if (isTextType(type)) {
        char text[kMaxText + 1];
        reader.readString(text, sizeof(text));
        entry.setString(KxString(text));
    } else if (isPropertyType(type)) {
        readPropertyValue(reader, entry);
    } else if (type >= P::TYPE_CUSTOM) {
        readCustomValue(reader, &entry);
    } else {
        alignas(16) uint8_t bytes[160];
        const uint32_t size = getEncodedSize(type);
        if (reader.read(bytes, size) != size)
            std::memset(bytes, 0, size);
        decodeElement(entry, bytes);
    }
}

void KxQfs::readPropertyValue(KxStreamReader& reader, const KxProperty& entry)
{
    const uint32_t tag = reader.readU32();
    const uint32_t type = reader.readU8();
    char name[kMaxText + 1];
    reader.readString(name, sizeof(name));
    const uint32_t index = tagDefinition(tag);
    if (index == kNullDefinition || reader.hasReadPastEnd())
        return;
    const uint32_t number = tagNumber(tag);
    if (index >= mDefinitionCount || number >= mObjectCapacity) {
        mbCorrupt = true;
        return;
    }
    KxObject* owner = getObject(number);
    if (!owner)
        return;
    KxPropertyList list;
    owner->registerProperties(&list);
    if (const KxProperty* found = list.findTyped(type, name)) {
        KxProperty value = *found;
        value.mpPrev = nullptr;
        value.mpNext = nullptr;
        entry.setProperty(value);
    }
}

void KxQfs::readCustomValue(KxStreamReader& reader, const KxProperty* entry)
{
    const uint32_t k = reader.readU8();
    char text[128];
    for (uint32_t t = 0; t < k; ++t) {
        reader.readString(text, sizeof(text));
        if (t < kCustomTexts) {
            mCustomFields[t].key = "";
            mCustomFields[t].text = text;
        }
    }
    const uint32_t kept = k < kCustomTexts ? k : kCustomTexts;
    if (entry) {
        if (const KxPropertyCustomType* custom = KxProperty::getCustomType(entry->mType))
            custom->importFields(*entry, std::span<const KxPropertyField>(mCustomFields, kept));
    }
    for (KxPropertyField& field : mCustomFields)
        field.text.release();
}

void KxQfs::skipValues(KxStreamReader& reader, const LoadProperty& property, uint32_t count)
{
    const uint32_t type = property.type;
    const uint32_t size = getEncodedSize(type);
    if (size || !hasEncoding(type)) {
        reader.skip(uint64_t(count) * (size ? size : property.elementSize));
        return;
    }
    for (uint32_t i = 0; i < count && !reader.hasReadPastEnd() && !mbCorrupt; ++i) {
        if (isObjectType(type)) {
            const uint32_t tag = reader.readU32();
            if (tagHasBody(tag) && tagDefinition(tag) != kNullDefinition)
                skipBody(reader);
        } else if (isTextType(type)) {
            reader.readString(nullptr, 0);
        } else if (isPropertyType(type)) {
            reader.readU32();
            reader.readU8();
            reader.readString(nullptr, 0);
        } else {
            readCustomValue(reader, nullptr);
        }
    }
}

void KxQfs::skipBody(KxStreamReader& reader)
{
    const uint32_t size = reader.readU32();
    if (size < kBodySizeWord) {
        if (!reader.hasReadPastEnd())
            mbCorrupt = true;
        return;
    }
    reader.skip(size - kBodySizeWord);
}

void KxQfs::releaseLoadTables()
{
    KxAllocator* allocator = temporaryAllocator();
    if (mpLoadProperties) {
        for (uint32_t i = 0; i < mLoadPropertyCount; ++i)
            mpLoadProperties[i].~LoadProperty();
        allocator->free(mpLoadProperties);
    }
    if (mpLoadDefinitions)
        allocator->free(mpLoadDefinitions);
    if (mpBlock)
        allocator->free(mpBlock);
    mpLoadProperties = nullptr;
    mpLoadDefinitions = nullptr;
    mpBlock = nullptr;
    mLoadPropertyCount = 0;
    mDefinitionCount = 0;
}
