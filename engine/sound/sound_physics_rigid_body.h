#pragma once

#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"

class rSoundRequest;

// The contact-sound table of physics bodies: per event kind a list of sound
// requests (first and finish contact; slide, roll and force ones by a
// threshold), whether the kind looks entries up by material number, and
// the map of material numbers. Filled by its loader; the physics contact
// sounds read it.
class rSoundPhysicsRigidBody : public cResource {
    KX_DTI_DECLARE(rSoundPhysicsRigidBody)

public:
    enum Kind : uint32_t { KIND_FIRST, KIND_FINISH, KIND_SLIDE, KIND_ROLL, KIND_PHYSICS, KIND_NUM };

    // Material numbers run 0-63; start indices are kept for -1 (any) too.
    static constexpr uint32_t kMaterialNum = 64;
    static constexpr uint8_t kNoMaterial = 255;

    // A first or finish entry.
    struct Request {
        rSoundRequest* mpSoundRequest = nullptr;
        int32_t mReqNo = 0;
    };
    // A slide ("Speed"), roll ("Revolution") or force ("Force") entry;
    // within one material number, higher thresholds come first.
    struct ThresholdRequest {
        uint8_t mTargetMaterialNo = 0;
        float mThreshold = 0.0f;
        int32_t mReqNo = 0;
        rSoundRequest* mpSoundRequest = nullptr;
    };

    rSoundPhysicsRigidBody();

    // Where material's entries start in the kind's list: -1 when material + 1
    // (8 bits) exceeds 64; material -1 gives the kind's start for any material.
    int32_t getStartIndex(uint32_t kind, int32_t material) const;
    // Entry material of mMaterialNoConvTbl; 255 for material (8 bits) above 63.
    uint8_t translateMaterialNo(int32_t material) const;

    std::vector<Request> mSoundFirstDataArray;
    std::vector<Request> mSoundFinishDataArray;
    std::vector<ThresholdRequest> mSoundSlideDataArray;
    std::vector<ThresholdRequest> mSoundRollDataArray;
    std::vector<ThresholdRequest> mSoundPhysicsDataArray;
    bool mIsUsingMaterialNo[KIND_NUM] = {};
    bool mEnableRequestDuringContact[KIND_NUM] = {};
    uint8_t mMaterialNoConvTbl[kMaterialNum] = {};
    // Per kind: slot 0 for any material, slot m + 1 for material m; -1 none.
    int32_t mStartIndex[KIND_NUM][kMaterialNum + 1];
};
