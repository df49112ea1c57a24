#pragma once
#include <cstdint>

#include "engine/framework/resource.h"

class KxAllocator;

// Icon names of the icon font and the character code each one draws. The
// entry table ends with a pair of a null name and code 0; the names lie one
// after the other, zero-terminated, in the name block.
class rGUIIconInfo : public cResource {
    KX_DTI_DECLARE(rGUIIconInfo)

public:
    static constexpr uint32_t kMagic = 0x00494947; // "GII\0"
    static constexpr uint32_t kVersion = 0x10000;

    struct Entry {
        const char* mpName;
        uint32_t mCode;
    };

    rGUIIconInfo() = default;
    ~rGUIIconInfo() override;

    const char* getExtension() override { return "gii"; }
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override;

    // Copies the table and its names into blocks of the allocator. Without
    // a table: a single end pair and no names. On a failed allocation both
    // outputs are null and nothing is kept.
    bool copyTable(Entry** table, char** names, KxAllocator* allocator) const;

    // The code of the first entry named exactly name in a table ending with
    // the end pair; -1 when there is none.
    static int32_t findByName(const Entry* table, const char* name);

    const Entry* getTable() const { return mpTable; }
    // Entries before the end pair.
    uint32_t getEntryNum() const;

private:
    uint32_t getNameBlockSize() const;

    uint32_t mVersion = kVersion;
    Entry* mpTable = nullptr;
    char* mpNames = nullptr;
};
