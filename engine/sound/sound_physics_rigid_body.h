#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/framework/resource.h"
#include "engine/sound/sound_physics_request.h"

class KxStream;

// The contact-sound table of rigid bodies ("sprr", a "QFS" object stream):
// per event kind (0 first contact, 1 finish, 2 slide, 3 roll, 4 force) an
// owning array of entries, whether the kind picks entries by material, and
// the map of body materials to lookup materials. After a load the slide,
// roll and force entries are sorted by falling threshold (within a
// material when the kind uses materials) and a lookup table per kind gives
// each material's first entry. The physics contact sounds read it.
class rSoundPhysicsRigidBody : public cResource {
    KX_DTI_DECLARE(rSoundPhysicsRigidBody)

public:
    enum Kind : uint32_t { KIND_FIRST, KIND_FINISH, KIND_SLIDE, KIND_ROLL, KIND_PHYSICS, KIND_NUM };

    static constexpr uint32_t kFormat = 1;
    static constexpr uint32_t kMaterialNum = 64;
    // Lookup slot of target material -1 (any material).
    static constexpr uint32_t kAnyMaterialSlot = kMaterialNum;

    // One entry of any kind: its target material (-1 any) and, for slide,
    // roll and force entries, the threshold the measured value must reach.
    class cRequestData : public cSoundPhysicsRequest {
        KX_DTI_DECLARE(cRequestData)

    public:
        int8_t mTargetMaterialNo = 0;
        float mThreshold = 0.0f;
    };
    class cSoundFirstRequestData : public cRequestData {
        KX_DTI_DECLARE(cSoundFirstRequestData)

    public:
        void registerProperties(KxPropertyList* list) override;
    };
    class cSoundFinishRequestData : public cRequestData {
        KX_DTI_DECLARE(cSoundFinishRequestData)

    public:
        void registerProperties(KxPropertyList* list) override;
    };
    // "Speed".
    class cSoundSlideRequestData : public cRequestData {
        KX_DTI_DECLARE(cSoundSlideRequestData)

    public:
        void registerProperties(KxPropertyList* list) override;
    };
    // "Revolution": shown in revolutions, kept in radians.
    class cSoundRollRequestData : public cRequestData {
        KX_DTI_DECLARE(cSoundRollRequestData)

    public:
        void registerProperties(KxPropertyList* list) override;
        float getRevolution() const;
        void setRevolution(float revolutions);
    };
    // "Force".
    class cSoundPhysicsRequestData : public cRequestData {
        KX_DTI_DECLARE(cSoundPhysicsRequestData)

    public:
        void registerProperties(KxPropertyList* list) override;
    };

    rSoundPhysicsRigidBody();
    ~rSoundPhysicsRigidBody() override;

    const char* getExtension() override { return "sprr"; }
    void registerProperties(KxPropertyList* list) override;
    // Resets, reads the object stream and rebuilds the lookup tables. False
    // (and reset) for a stream the reader refuses or cuts short, and for an
    // array holding anything but its kind's entry class.
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override { reset(); }
    // Empties the arrays and restores the defaults of the switches and tables.
    void reset();
    // Orders the arrays and fills the lookup tables from them; entries whose
    // target material lies outside -1..63 stay in the array but are never
    // looked up.
    void rebuildTables();

    // The kind's first entry for material -1..63; -1 for none or outside.
    int32_t findFirstIndex(uint32_t kind, int32_t material) const;
    // The lookup material of body material 0-63; -1 outside.
    int32_t convertMaterial(int32_t material) const;

    uint32_t getDataNum(uint32_t kind) const { return kind < KIND_NUM ? mDataArray[kind].getLength() : 0; }
    // Null past the kind's count.
    const cRequestData* getData(uint32_t kind, uint32_t index) const;
    // Appends a new entry of the kind's class (owned by the table); null for
    // an unknown kind. Call rebuildTables once the entries are filled.
    cRequestData* addData(uint32_t kind);

    bool mIsUsingMaterialNo[KIND_NUM];
    bool mEnableRequestDuringContact[KIND_NUM];
    int8_t mMaterialNoConvTbl[kMaterialNum];

private:
    KxArray mDataArray[KIND_NUM];
    // Per kind: slot m for material 0-63, kAnyMaterialSlot for -1; -1 none.
    int32_t mFirstIndex[KIND_NUM][kMaterialNum + 1];
};
