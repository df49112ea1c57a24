#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

class uCoord;

// A thrown object's ballistic flight under a fixed gravity along -Y. Its
// owner (throwing code, thrown bombs, scenario orders) embeds one, aims it
// with setup and steps it every frame. So far the aim: setup and the throw
// solution.
class cParabola : public KxObject {
    KX_DTI_DECLARE(cParabola)

public:
    static constexpr float kGravity = 735.4988f;
    // "ThrowSet" values that aim at mThrowTar.
    static constexpr uint32_t kThrowAim = 2;
    static constexpr uint32_t kThrowAimOffset = 3;
    static constexpr int32_t kNoJoint = 255;

    // A throw's start speed and its flight time to the target.
    struct ThrowSolution {
        KxVector3 mSpeed;
        float mTime = 0.0f;
    };

    cParabola() = default;
    ~cParabola() override = default;

    // The speed that reaches offset at elevation angle (raised to clear a
    // target above it); zero for a target straight above or out of reach.
    static ThrowSolution solveThrow(const KxVector3& offset, float angle);

    // Places the object at a world pose and aims it as "ThrowSet" says.
    void setup(const KxVector3& worldPos, const KxQuaternion& worldQuat);
    // Flies local to a joint of parent (kNoJoint for none), or in the world
    // without a parent.
    void attach(uCoord* parent, int32_t joint);

    uint32_t mThrowSet = 0;
    KxVector3 mThrowTar;
    float mThrowAng = 0.0f;
    KxVector3 mThrowDist;
    int32_t mRno = 0;
    KxVector3 mPos;
    KxQuaternion mQuat = KxQuaternion::IDENTITY;
    KxVector3 mMoveSpd;
    float mEstTime = 0.0f;
    KxVector3 mWorldPos;
    KxQuaternion mWorldQuat = KxQuaternion::IDENTITY;
    // The thrower's own speed, added by setup.
    KxVector3 mBaseSpeed;

private:
    uCoord* mpParent = nullptr;
    int32_t mParentJoint = kNoJoint;
};
