#include "engine/core/base/map.h"

#include <cstring>

#include "engine/core/base/array.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/object/crc32.h"

KX_DTI_DEFINE(KxMap, KxObject, 0, 0)

KxMap::~KxMap()
{
    clear();
}

uint32_t KxMap::hashKey(uint32_t key)
{
    const uint8_t bytes[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};
    return calcCrc32(bytes, 0xFFFFFFFF);
}

uint32_t KxMap::hashString(const KxString& key)
{
    return calcCrc32(key.getText(), key.getLength());
}

bool KxMap::insert(uint32_t key, KxObject* object)
{
    return insertHash(hashKey(key), object);
}

bool KxMap::insertString(const KxString& key, KxObject* object)
{
    return insertHash(hashString(key), object);
}

KxObject* KxMap::find(uint32_t key) const
{
    const Entry* entry = findEntry(hashKey(key));
    return entry ? entry->object : nullptr;
}

KxObject* KxMap::findString(const KxString& key) const
{
    const Entry* entry = findEntry(hashString(key));
    return entry ? entry->object : nullptr;
}

KxObject* KxMap::getAt(uint32_t index) const
{
    if (index >= mHashCount)
        return nullptr;
    const Entry* entry = findEntry(mHashes[index]);
    return entry ? entry->object : nullptr;
}

bool KxMap::removeAt(uint32_t index)
{
    return index < mHashCount && removeHash(mHashes[index]);
}

bool KxMap::removeString(const KxString& key)
{
    return removeHash(hashString(key));
}

void KxMap::clear()
{
    KxAllocator* allocator = KxArray::DTI().getAllocator();
    for (Entry*& bucket : mBuckets) {
        while (Entry* entry = bucket) {
            bucket = entry->next;
            if (allocator)
                allocator->free(entry);
            --mEntryCount;
        }
    }
    std::memset(mHashes, 0, sizeof(mHashes));
    mHashCount = 0;
}

void KxMap::setSorted(bool on)
{
    mbSorted = on;
    if (on)
        sortHashes();
}

bool KxMap::insertHash(uint32_t hash, KxObject* object)
{
    Entry** link = &mBuckets[hash & 0xFF];
    for (; *link; link = &(*link)->next)
        if ((*link)->hash == hash)
            return false;
    if (mHashCount >= kMaxHashes)
        return false;
    KxAllocator* allocator = KxArray::DTI().getAllocator();
    auto* entry = allocator ? static_cast<Entry*>(allocator->allocate(sizeof(Entry), 16)) : nullptr;
    if (!entry)
        return false;
    *entry = {hash, object, nullptr};
    *link = entry;
    ++mEntryCount;
    mHashes[mHashCount++] = hash;
    if (mbSorted)
        sortHashes();
    return true;
}

KxMap::Entry* KxMap::findEntry(uint32_t hash) const
{
    for (Entry* entry = mBuckets[hash & 0xFF]; entry; entry = entry->next)
        if (entry->hash == hash)
            return entry;
    return nullptr;
}

bool KxMap::removeHash(uint32_t hash)
{
    bool found = false;
    for (Entry** link = &mBuckets[hash & 0xFF]; *link; link = &(*link)->next) {
        if ((*link)->hash == hash) {
            Entry* entry = *link;
            *link = entry->next;
            if (KxAllocator* allocator = KxArray::DTI().getAllocator())
                allocator->free(entry);
            --mEntryCount;
            found = true;
            break;
        }
    }
    for (uint32_t i = 0; i < mHashCount; ++i) {
        if (mHashes[i] == hash) {
            std::memmove(mHashes + i, mHashes + i + 1, (mHashCount - i - 1) * sizeof(uint32_t));
            mHashes[--mHashCount] = 0;
            break;
        }
    }
    return found;
}

// Insertion sort: after an insert into a sorted list only the new last hash
// moves, so each insert costs one pass.
void KxMap::sortHashes()
{
    for (uint32_t i = 1; i < mHashCount; ++i) {
        const uint32_t hash = mHashes[i];
        uint32_t j = i;
        for (; j > 0 && mHashes[j - 1] > hash; --j)
            mHashes[j] = mHashes[j - 1];
        mHashes[j] = hash;
    }
}
