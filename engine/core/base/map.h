#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/core/object/object.h"

// Maps 32-bit keys or texts to objects (not owned). Only the key's hash is
// kept: 256 bucket chains by the hash's low byte, and a list of up to 4096
// hashes in insertion order, or ascending while the sort flag is set, that
// getAt and removeAt index. A key whose hash is present is refused. Entries
// come from the allocator of KxArray's record.
class KxMap : public KxObject {
    KX_DTI_DECLARE(KxMap)

public:
    static constexpr uint32_t kBucketCount = 256;
    static constexpr uint32_t kMaxHashes = 4096;

    KxMap() = default;
    ~KxMap() override;
    KxMap(const KxMap&) = delete;
    KxMap& operator=(const KxMap&) = delete;

    // False when the hash is present, the map is full or no entry could be
    // allocated; the map is then unchanged.
    bool insert(uint32_t key, KxObject* object);
    bool insertString(const KxString& key, KxObject* object);
    // Null when absent.
    KxObject* find(uint32_t key) const;
    KxObject* findString(const KxString& key) const;
    // The object of the index-th hash of the list; null out of range.
    KxObject* getAt(uint32_t index) const;
    uint32_t getHashAt(uint32_t index) const { return index < mHashCount ? mHashes[index] : 0; }
    // False out of range.
    bool removeAt(uint32_t index);
    // False when absent.
    bool removeString(const KxString& key);
    // Frees every entry; the sort flag stays as it is.
    void clear();

    uint32_t getCount() const { return mHashCount; }
    bool isSorted() const { return mbSorted; }
    // Switching it on sorts the list at once.
    void setSorted(bool on);

    // CRC-32 of the key's four bytes, least significant first, from
    // 0xFFFFFFFF: distinct keys give distinct hashes.
    static uint32_t hashKey(uint32_t key);
    // CRC-32 of the characters with the length as start value.
    static uint32_t hashString(const KxString& key);

private:
    struct Entry {
        uint32_t hash;
        KxObject* object;
        Entry* next;
    };

    bool insertHash(uint32_t hash, KxObject* object);
    Entry* findEntry(uint32_t hash) const;
    bool removeHash(uint32_t hash);
    void sortHashes();

    Entry* mBuckets[kBucketCount] = {};
    uint32_t mHashes[kMaxHashes] = {};
    uint32_t mHashCount = 0;
    uint32_t mEntryCount = 0;
    bool mbSorted = false;
};
