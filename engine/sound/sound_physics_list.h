#pragma once
#include <cstdint>

#include "engine/framework/resource.h"

class KxStream;
class rSoundPhysicsRigidBody;

// The contact-sound list ("splr"): up to 65 rigid-body contact-sound tables
// and a map of material numbers -1..63 to them. Holds one reference on each
// table. The physics system plays through it: each table also answers a
// sound index with three play switches, which a loaded list sets to the
// table's own index with every switch off.
class rSoundPhysicsList : public cResource {
    KX_DTI_DECLARE(rSoundPhysicsList)

public:
    static constexpr uint32_t kMagic = 0x004C5053; // "SPL\0"
    static constexpr uint32_t kVersion = 2011020800;
    static constexpr uint32_t kTableNum = 65;
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kPathSize = 256;

    // What an entry plays when the physics asks without a mode.
    struct Flags {
        bool mForce = false;
        bool mSlide = false;
        bool mRoll = false;
    };

    rSoundPhysicsList();
    ~rSoundPhysicsList() override;

    const char* getExtension() override { return "splr"; }
    // Resets, then reads the header, the material map and the table paths,
    // getting each table at once. False for an empty stream, a wrong magic
    // or version (the count then reads 0), a count above 65 and a file
    // ending early; the list keeps what it read.
    bool load(KxStream* stream) override;
    // The header, the map and each table's path (empty for a missing table).
    bool save(KxStream* stream) override;
    void unload() override { reset(); }
    // Releases the tables and empties the map.
    void reset();

    // Appends a table (a reference is taken) answering soundIndex; false
    // when the list is full.
    bool addEntry(rSoundPhysicsRigidBody* table, int32_t soundIndex, const Flags& flags);
    // Maps material -1..63 to a table index; false outside that range.
    bool setTableIndex(int32_t material, int32_t index);

    uint32_t getTableNum() const { return mCount; }
    // Null for an index of 65 or above, or an empty slot.
    rSoundPhysicsRigidBody* getTable(uint32_t index) const
    {
        return index < kTableNum ? mEntries[index].mpTable : nullptr;
    }
    // The map entry of material -1..63; -1 outside or unmapped.
    int32_t getTableIndex(int32_t material) const;
    // The table answering soundIndex, -1 when none; outFlags (may be null)
    // receives its switches.
    int32_t findEntry(int32_t soundIndex, Flags* outFlags) const;

    uint32_t mMagic = kMagic;
    uint32_t mVersion = kVersion;
    uint32_t mReserved = 0;

private:
    struct Entry {
        rSoundPhysicsRigidBody* mpTable = nullptr;
        int32_t mSoundIndex = -1;
        Flags mFlags;
    };

    uint32_t mCount = 0;
    Entry mEntries[kTableNum];
    // Material n at n + 1.
    int32_t mTableIndex[kTableNum];
};
