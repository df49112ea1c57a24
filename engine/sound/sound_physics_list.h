#pragma once

#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"

class rSoundPhysicsRigidBody;

// The contact-sound list of the physics system: contact-sound tables, the
// sound index each entry answers with its three play switches, and a map of
// material numbers to entries. Holds one reference on each table.
class rSoundPhysicsList : public cResource {
    KX_DTI_DECLARE(rSoundPhysicsList)

public:
    static constexpr uint32_t kMaterialNum = 64;

    // What an entry plays when the physics asks without a mode.
    struct Flags {
        bool mForce = false;
        bool mSlide = false;
        bool mRoll = false;
    };

    rSoundPhysicsList();
    ~rSoundPhysicsList() override;

    // Appends a table (a reference is taken) answering soundIndex.
    void addEntry(rSoundPhysicsRigidBody* table, int32_t soundIndex, const Flags& flags);
    // Maps a material number (0-63) to an entry; false otherwise.
    bool setMaterialEntry(int32_t material, int32_t entry);

    uint32_t getEntryCount() const { return static_cast<uint32_t>(mEntries.size()); }
    // Null past the count.
    rSoundPhysicsRigidBody* getEntry(uint32_t i) const { return i < mEntries.size() ? mEntries[i].mpTable : nullptr; }
    // The entry answering soundIndex, -1 when none; outFlags (may be null)
    // receives its switches.
    int32_t findEntry(int32_t soundIndex, Flags* outFlags) const;
    // The entry of material n; -1 when n + 1 (8 bits) exceeds 64 or no entry is mapped.
    int32_t getMaterialEntry(int32_t material) const;

private:
    struct Entry {
        rSoundPhysicsRigidBody* mpTable = nullptr;
        int32_t mSoundIndex = -1;
        Flags mFlags;
    };

    std::vector<Entry> mEntries;
    int32_t mMaterialEntry[kMaterialNum];
};
