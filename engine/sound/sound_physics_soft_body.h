#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/framework/resource.h"
#include "engine/sound/sound_physics_request.h"

class KxStream;

// The deformation-sound table of soft bodies ("spsr", a "QFS" object
// stream): entries keyed by id with a distance threshold, and a map of ids.
// After a load the entries run by falling id and, within an id, by falling
// distance; a lookup table gives each id's first entry, and the smallest
// distance of all entries is kept.
class rSoundPhysicsSoftBody : public cResource {
    KX_DTI_DECLARE(rSoundPhysicsSoftBody)

public:
    static constexpr uint32_t kFormat = 1;
    static constexpr uint32_t kIdNum = 64;
    static constexpr float kDefaultMinDistance = 100.0f;

    class cSoundPhysicsRequestData : public cSoundPhysicsRequest {
        KX_DTI_DECLARE(cSoundPhysicsRequestData)

    public:
        void registerProperties(KxPropertyList* list) override;

        uint32_t mId = 0;
        float mDistance = 0.0f;
    };

    rSoundPhysicsSoftBody();
    ~rSoundPhysicsSoftBody() override;

    const char* getExtension() override { return "spsr"; }
    void registerProperties(KxPropertyList* list) override;
    // As the rigid-body table's load.
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override { reset(); }
    void reset();
    // Entries whose id is 64 or more stay in the array but are never looked
    // up; they still count for the smallest distance.
    void rebuildTables();

    // The first entry of id 0-63; -1 for none or outside.
    int32_t findFirstIndex(int32_t id) const;
    // "mIdConvTbl" entry of id 0-63; -1 outside.
    int32_t convertId(int32_t id) const;
    float getMinDistance() const { return mMinDistance; }

    uint32_t getDataNum() const { return mSoundPhysicsDataArray.getLength(); }
    // Null past the count.
    const cSoundPhysicsRequestData* getData(uint32_t index) const
    {
        return static_cast<const cSoundPhysicsRequestData*>(mSoundPhysicsDataArray.get(index));
    }
    // A new entry owned by the table, or null.
    cSoundPhysicsRequestData* addData();

    uint32_t mIdConvTbl[kIdNum];

private:
    KxArray mSoundPhysicsDataArray;
    int32_t mFirstIndex[kIdNum];
    float mMinDistance = kDefaultMinDistance;
};
