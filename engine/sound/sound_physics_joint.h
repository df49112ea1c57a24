#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/framework/resource.h"
#include "engine/sound/sound_physics_request.h"

class KxStream;

// The joint-sound table of ragdolls ("spjr", a "QFS" object stream): entries
// keyed by joint number with a speed threshold and the joint to sound at,
// and a map of joint numbers. After a load the entries run by falling joint
// number and, within a joint, by falling speed; a lookup table gives each
// joint's first entry. The ragdoll's joint sounds read it.
class rSoundPhysicsJoint : public cResource {
    KX_DTI_DECLARE(rSoundPhysicsJoint)

public:
    static constexpr uint32_t kFormat = 1;
    static constexpr uint32_t kJointNum = 500;

    class cSoundJointRequestData : public cSoundPhysicsRequest {
        KX_DTI_DECLARE(cSoundJointRequestData)

    public:
        void registerProperties(KxPropertyList* list) override;

        uint32_t mJointNo = 0;
        float mSpeed = 0.0f;
        // -1: the moving joint itself.
        int32_t mSoundJointNo = -1;
    };

    rSoundPhysicsJoint();
    ~rSoundPhysicsJoint() override;

    const char* getExtension() override { return "spjr"; }
    void registerProperties(KxPropertyList* list) override;
    // As the rigid-body table's load.
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override { reset(); }
    void reset();
    // Entries whose joint number is 500 or more stay in the array but are
    // never looked up.
    void rebuildTables();

    // The first entry of joint 0-499; -1 for none or outside.
    int32_t findFirstIndex(int32_t joint) const;
    // "mJointNoConvTbl" entry of joint 0-499; -1 outside.
    int32_t convertJoint(int32_t joint) const;

    uint32_t getDataNum() const { return mSoundJointDataArray.getLength(); }
    // Null past the count.
    const cSoundJointRequestData* getData(uint32_t index) const
    {
        return static_cast<const cSoundJointRequestData*>(mSoundJointDataArray.get(index));
    }
    // A new entry owned by the table, or null.
    cSoundJointRequestData* addData();

    uint32_t mJointNoConvTbl[kJointNum];

private:
    KxArray mSoundJointDataArray;
    int32_t mFirstIndex[kJointNum];
};
