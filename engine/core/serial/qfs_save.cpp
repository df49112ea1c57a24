// Writing the binary object format: header, definition block, then the
// root's body with every object it reaches.
#include <cstring>
#include <span>

#include "engine/core/io/stream.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/object/crc32.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"
#include "engine/core/serial/stream_writer.h"

namespace {

constexpr uint32_t kNoDefinition = 0xFFFFFFFFu;
// A save's object table starts small and doubles: most files hold few
// objects, and a full-size table would be cleared for nothing.
constexpr uint32_t kFirstSaveObjects = 256;
constexpr uint8_t kMagic[4] = {'Q', 'F', 'S', 0};

KxAllocator* temporaryAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY);
}

// The type word of a property definition: code, low attribute bits and the
// size of one element as the property table records it.
uint32_t typeWord(const KxProperty& p)
{
    return (p.mType & KxQfs::kTypeCodeMask) | uint32_t(p.mAttr & KxQfs::kTypeAttrMask) << KxQfs::kTypeAttrShift |
           (KxProperty::getTypeSize(p.mType) & KxQfs::kElementSizeMask) << KxQfs::kElementSizeShift;
}

const char* nameOf(const KxProperty& p)
{
    return p.mName ? p.mName : "";
}

// A hash of the stored properties' type words and names, so that finding
// the definition of an object's layout compares words before texts.
uint32_t signatureOf(const KxPropertyList& list, KxQfs::Mode mode)
{
    uint32_t hash = 0xFFFFFFFFu;
    for (const KxProperty* p = list.getTail(); p; p = p->mpPrev) {
        if (!KxQfs::isStoredBinary(*p, mode))
            continue;
        const uint32_t word = typeWord(*p);
        hash = calcCrc32(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&word), sizeof(word)), hash);
        hash = calcCrc32(nameOf(*p), hash);
    }
    return hash;
}

// Objects still to visit, from the TEMPORARY category, doubling as needed.
class VisitStack {
public:
    VisitStack() = default;
    ~VisitStack()
    {
        if (mpItems)
            temporaryAllocator()->free(mpItems);
    }
    VisitStack(const VisitStack&) = delete;
    VisitStack& operator=(const VisitStack&) = delete;

    bool push(KxObject* object)
    {
        if (mSize == mCapacity) {
            const uint64_t grown = mCapacity ? uint64_t(mCapacity) * 2 : 64;
            if (grown * sizeof(KxObject*) > 0xFFFFFFFFu)
                return false;
            auto* items = static_cast<KxObject**>(
                temporaryAllocator()->allocate(static_cast<uint32_t>(grown * sizeof(KxObject*)), 16));
            if (!items)
                return false;
            if (mpItems) {
                std::memcpy(items, mpItems, mSize * sizeof(KxObject*));
                temporaryAllocator()->free(mpItems);
            }
            mpItems = items;
            mCapacity = static_cast<uint32_t>(grown);
        }
        mpItems[mSize++] = object;
        return true;
    }
    KxObject* pop() { return mpItems[--mSize]; }
    uint32_t size() const { return mSize; }
    // Reverses the items from first on, so that they pop in push order.
    void reverseFrom(uint32_t first)
    {
        for (uint32_t a = first, b = mSize; a + 1 < b; ++a, --b) {
            KxObject* t = mpItems[a];
            mpItems[a] = mpItems[b - 1];
            mpItems[b - 1] = t;
        }
    }

private:
    KxObject** mpItems = nullptr;
    uint32_t mSize = 0;
    uint32_t mCapacity = 0;
};

} // namespace

// A class definition while writing: the class id and, per stored property,
// its name (offset in the pool) and type word.
struct KxQfs::SaveDefinition {
    struct Property {
        uint32_t name;
        uint32_t typeWord;
    };
    uint32_t classId;
    uint32_t signature;
    uint32_t propertyCount;
    Property* properties;
};

bool KxQfs::save(KxStream* stream, uint32_t format, KxObject* root, KxQfs::Mode mode, const KxDTI* type)
{
    if (!stream || !stream->isWritable())
        return false;
    KxStreamWriter writer(stream, 4096, 4096);
    const bool ok = writeBinary(writer, format, root, mode, type);
    writer.flush();
    return ok && !writer.hasError();
}

bool KxQfs::writeBinary(KxStreamWriter& writer, uint32_t format, KxObject* root, KxQfs::Mode mode, const KxDTI* type)
{
    KxStream* stream = writer.getStream();
    if (!stream || !stream->isWritable() || writer.hasError())
        return false;
    mbSaveFailed = false;
    const uint32_t capacity = mObjectCapacity;
    const bool built = buildDefinitions(root, mode, type);
    if (!built) {
        releaseSaveTables();
        releaseObjects();
        mObjectCapacity = capacity;
        return false;
    }

    const uint32_t headerPosition = writer.tell();
    uint32_t blockSize = kOffsetEntrySize * mDefinitionCount + ((mNamePoolSize + 3) & ~3u);
    for (uint32_t i = 0; i < mDefinitionCount; ++i)
        blockSize += kClassHeaderSize + kPropertyRecordSize * mppSaveDefinitions[i]->propertyCount;
    writer.write(kMagic, sizeof(kMagic));
    writer.writeU16(static_cast<uint16_t>(kVersion));
    writer.writeU16(static_cast<uint16_t>(format));
    writer.writeU32(0); // object count, patched at the end
    writer.writeU32(0);
    writer.writeU32(mDefinitionCount);
    writer.writeU32(blockSize);
    writeDefinitions(writer);

    // Objects are numbered in writing order.
    if (!resetObjects(kFirstSaveObjects))
        mbSaveFailed = true;
    writeObject(writer, root, true, mode, type);
    const uint32_t objectCount = getObjectCount();
    releaseObjects();
    releaseSaveTables();
    mObjectCapacity = capacity;

    const uint32_t end = writer.tell();
    if (writer.seek(static_cast<int32_t>(headerPosition + kObjectCountOffset), KxStream::ORIGIN_BEGIN) !=
        headerPosition + kObjectCountOffset)
        return false;
    writer.writeU32(objectCount);
    if (writer.seek(static_cast<int32_t>(end), KxStream::ORIGIN_BEGIN) != end)
        return false;
    return !mbSaveFailed && !writer.hasError();
}

bool KxQfs::buildDefinitions(KxObject* root, KxQfs::Mode mode, const KxDTI* type)
{
    KxAllocator* allocator = temporaryAllocator();
    if (!allocator || !resetObjects(kFirstSaveObjects))
        return false;
    mppSaveDefinitions =
        static_cast<SaveDefinition**>(allocator->allocate(kMaxDefinitions * sizeof(SaveDefinition*), 16));
    if (!mppSaveDefinitions)
        return false;
    mDefinitionCount = 0;
    mNamePoolSize = 0;

    // Depth first, each object's children in registration order, as a
    // recursive walk would visit them, without its stack depth.
    VisitStack stack;
    if (!stack.push(root))
        return false;
    bool first = true;
    while (stack.size()) {
        KxObject* object = stack.pop();
        const KxDTI* record = first ? type : nullptr;
        first = false;
        if (!object || findObject(object) != kNoObject)
            continue;
        if (addObject(object) == kNoObject)
            return false;
        KxPropertyList list;
        object->registerProperties(&list);
        const uint32_t classId = (record ? record : object->getDTI())->getID();
        if (findDefinition(classId, list, mode) == kNoDefinition && addDefinition(classId, list, mode) == kNoDefinition)
            return false;
        const uint32_t children = stack.size();
        for (KxProperty* p = list.getTail(); p; p = p->mpPrev) {
            if ((p->mType != KxProperty::TYPE_CLASS && p->mType != KxProperty::TYPE_CLASSREF) ||
                !isStoredBinary(*p, mode))
                continue;
            const uint32_t n = getElementCount(*p);
            for (uint32_t i = 0; i < n; ++i) {
                p->mIndex = i;
                if (KxObject* child = p->getData(); child && !stack.push(child))
                    return false;
            }
        }
        stack.reverseFrom(children);
    }
    return !mbSaveFailed;
}

uint32_t KxQfs::findDefinition(uint32_t classId, const KxPropertyList& list, KxQfs::Mode mode) const
{
    const uint32_t signature = signatureOf(list, mode);
    for (uint32_t d = 0; d < mDefinitionCount; ++d) {
        const SaveDefinition& definition = *mppSaveDefinitions[d];
        if (definition.classId != classId || definition.signature != signature)
            continue;
        // Same class id and the same stored properties: objects of one class
        // that register differently get definitions of their own.
        uint32_t i = 0;
        bool same = true;
        for (const KxProperty* p = list.getTail(); p && same; p = p->mpPrev) {
            if (!isStoredBinary(*p, mode))
                continue;
            same = i < definition.propertyCount && definition.properties[i].typeWord == typeWord(*p) &&
                   std::strcmp(mpNamePool + definition.properties[i].name, nameOf(*p)) == 0;
            ++i;
        }
        if (same && i == definition.propertyCount)
            return d;
    }
    return kNoDefinition;
}

uint32_t KxQfs::addDefinition(uint32_t classId, const KxPropertyList& list, KxQfs::Mode mode)
{
    if (mDefinitionCount == kMaxDefinitions) {
        mbSaveFailed = true;
        return kNoDefinition;
    }
    uint32_t count = 0;
    for (const KxProperty* p = list.getTail(); p; p = p->mpPrev)
        count += isStoredBinary(*p, mode) ? 1 : 0;
    if (count > kPropertyCountMask) {
        mbSaveFailed = true;
        return kNoDefinition;
    }
    auto* definition = static_cast<SaveDefinition*>(
        temporaryAllocator()->allocate(sizeof(SaveDefinition) + count * sizeof(SaveDefinition::Property), 16));
    if (!definition) {
        mbSaveFailed = true;
        return kNoDefinition;
    }
    definition->classId = classId;
    definition->signature = signatureOf(list, mode);
    definition->propertyCount = count;
    definition->properties = reinterpret_cast<SaveDefinition::Property*>(definition + 1);
    uint32_t i = 0;
    for (const KxProperty* p = list.getTail(); p; p = p->mpPrev) {
        if (!isStoredBinary(*p, mode))
            continue;
        definition->properties[i].name = addName(nameOf(*p));
        definition->properties[i].typeWord = typeWord(*p);
        ++i;
    }
    mppSaveDefinitions[mDefinitionCount] = definition;
    return mDefinitionCount++;
}

uint32_t KxQfs::addName(const char* name)
{
    for (uint32_t at = 0; at < mNamePoolSize;) {
        const char* entry = mpNamePool + at;
        if (std::strcmp(entry, name) == 0)
            return at;
        at += static_cast<uint32_t>(std::strlen(entry)) + 1;
    }
    const uint32_t length = static_cast<uint32_t>(std::strlen(name));
    const uint64_t needed = uint64_t(mNamePoolSize) + length + 1;
    if (needed > kNamePoolSize) {
        mbSaveFailed = true;
        return 0;
    }
    if (needed > mNamePoolCapacity) {
        uint32_t capacity = mNamePoolCapacity ? mNamePoolCapacity : 4096;
        while (capacity < needed)
            capacity *= 2;
        KxAllocator* allocator = temporaryAllocator();
        auto* pool = static_cast<char*>(allocator->allocate(capacity, 16));
        if (!pool) {
            mbSaveFailed = true;
            return 0;
        }
        if (mpNamePool) {
            std::memcpy(pool, mpNamePool, mNamePoolSize);
            allocator->free(mpNamePool);
        }
        mpNamePool = pool;
        mNamePoolCapacity = capacity;
    }
    const uint32_t at = mNamePoolSize;
    std::memcpy(mpNamePool + at, name, length + 1);
    mNamePoolSize += length + 1;
    return at;
}

void KxQfs::writeDefinitions(KxStreamWriter& writer)
{
    // Offsets in the block count from its first byte.
    writer.pushFrame();
    for (uint32_t d = 0; d < mDefinitionCount; ++d)
        writer.writeReference(mppSaveDefinitions[d]);
    uint32_t poolOffset = kOffsetEntrySize * mDefinitionCount;
    for (uint32_t d = 0; d < mDefinitionCount; ++d)
        poolOffset += kClassHeaderSize + kPropertyRecordSize * mppSaveDefinitions[d]->propertyCount;
    for (uint32_t d = 0; d < mDefinitionCount; ++d) {
        const SaveDefinition& definition = *mppSaveDefinitions[d];
        if (!writer.patchReference(&definition))
            mbSaveFailed = true;
        writer.writeU32(definition.classId);
        writer.writeU32(definition.propertyCount);
        for (uint32_t i = 0; i < definition.propertyCount; ++i) {
            writer.writeU32(poolOffset + definition.properties[i].name);
            writer.writeU32(definition.properties[i].typeWord);
            for (uint32_t w = 0; w < 4; ++w)
                writer.writeU32(0);
        }
    }
    static constexpr uint8_t kZeros[4] = {};
    if (mNamePoolSize)
        writer.write(mpNamePool, mNamePoolSize);
    writer.write(kZeros, (4 - (mNamePoolSize & 3)) & 3);
    writer.popFrame();
}

void KxQfs::writeObject(KxStreamWriter& writer, KxObject* object, bool body, KxQfs::Mode mode, const KxDTI* type)
{
    if (!object) {
        writer.writeU32(kNullTag);
        return;
    }
    uint32_t number = findObject(object);
    const bool withBody = body && !isWritten(number);
    if (number != kNoObject && !withBody) {
        writer.writeU32(makeTag(number, mpObjects[number].definition, false));
        return;
    }
    KxPropertyList list;
    object->registerProperties(&list);
    uint32_t definition = kNoDefinition;
    if (number != kNoObject) {
        definition = mpObjects[number].definition;
    } else {
        const uint32_t classId = (type ? type : object->getDTI())->getID();
        definition = findDefinition(classId, list, mode);
        if (definition == kNoDefinition) {
            // Not reached while the definitions were built (a getter that
            // made a new object): stored as null, so that the file stays
            // readable.
            writer.writeU32(kNullTag);
            return;
        }
        number = addObject(object);
        if (number == kNoObject || number >= kMaxObjects) {
            mbSaveFailed = true;
            writer.writeU32(kNullTag);
            return;
        }
        mpObjects[number].definition = definition;
    }
    writer.writeU32(makeTag(number, definition, withBody));
    if (!withBody)
        return;

    // The body's frame starts at its size word, so that placing the object
    // at the end stores the body's size there.
    if (!writer.pushFrame()) {
        mbSaveFailed = true;
        writer.popFrame();
        return;
    }
    writer.writeReference(object);
    setWritten(number);
    // The definition's own layout: the one this object's list matched.
    const SaveDefinition& stored = *mppSaveDefinitions[definition];
    uint32_t i = 0;
    for (KxProperty* p = list.getTail(); p && i < stored.propertyCount; p = p->mpPrev) {
        if (!isStoredBinary(*p, mode))
            continue;
        writeValues(writer, *p, mode);
        ++i;
    }
    for (; i < stored.propertyCount; ++i)
        writer.writeU32(0);
    if (!writer.patchReference(object))
        mbSaveFailed = true;
    writer.popFrame();
}

void KxQfs::writeValues(KxStreamWriter& writer, const KxProperty& property, KxQfs::Mode mode)
{
    KxProperty p = property;
    const uint32_t n = getElementCount(p);
    writer.writeU32(n);
    for (uint32_t i = 0; i < n; ++i) {
        p.mIndex = i;
        switch (p.mType) {
            case KxProperty::TYPE_CLASS:
            case KxProperty::TYPE_CLASSREF:
                writeObject(writer, p.getData(), !(p.mAttr & KX_PROP_REFERENCE), mode, nullptr);
                break;
            case KxProperty::TYPE_STRING:
            case KxProperty::TYPE_CSTRING:
                writer.writeString(p.getString());
                break;
            case KxProperty::TYPE_PROPERTY:
            case KxProperty::TYPE_PROPERTYLIST:
                writePropertyValue(writer, p.getProperty());
                break;
            default:
                if (p.mType >= KxProperty::TYPE_CUSTOM) {
                    KxPropertyField fields[kCustomTexts];
                    const KxPropertyCustomType* custom = KxProperty::getCustomType(p.mType);
                    uint32_t k = custom ? custom->exportFields(p, fields) : 0;
                    k = k < kCustomTexts ? k : kCustomTexts;
                    writer.writeU8(static_cast<uint8_t>(k));
                    for (uint32_t t = 0; t < k; ++t)
                        writer.writeString(fields[t].text.getText());
                } else {
                    uint8_t bytes[160];
                    writer.write(bytes, encodeElement(p, bytes));
                }
                break;
        }
    }
}

void KxQfs::writePropertyValue(KxStreamWriter& writer, const KxProperty& value)
{
    // The owner by its number; one not numbered yet reads as null.
    const uint32_t number = findObject(value.mpOwner);
    if (number == kNoObject || number >= kMaxObjects)
        writer.writeU32(kNullTag);
    else
        writer.writeU32(makeTag(number, mpObjects[number].definition, false));
    writer.writeU8(static_cast<uint8_t>(value.mType));
    writer.writeString(nameOf(value));
}

void KxQfs::releaseSaveTables()
{
    KxAllocator* allocator = temporaryAllocator();
    if (mppSaveDefinitions) {
        for (uint32_t d = 0; d < mDefinitionCount; ++d)
            allocator->free(mppSaveDefinitions[d]);
        allocator->free(mppSaveDefinitions);
    }
    if (mpNamePool)
        allocator->free(mpNamePool);
    mppSaveDefinitions = nullptr;
    mpNamePool = nullptr;
    mDefinitionCount = 0;
    mNamePoolSize = 0;
    mNamePoolCapacity = 0;
}
