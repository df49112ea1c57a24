#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

// Moves a point and a rotation from a start pose to an end pose over a
// given time: positions linearly, rotations along the shorter arc by
// normalised linear interpolation. Owners start it and read the pose every
// frame; angles go in and out in the engine's Euler convention.
class cInterp : public KxObject {
    KX_DTI_DECLARE(cInterp)

public:
    cInterp() = default;
    ~cInterp() override = default;

    void start(float duration, const KxVector3& endPos, const KxVector3& endAngles, const KxVector3& startPos,
               const KxVector3& startAngles);
    // The same with rotations about the vertical axis only.
    void startYaw(float duration, const KxVector3& endPos, float endYaw, const KxVector3& startPos, float startYaw);
    // Adds the main system's frame time; true once the end is reached.
    bool update(KxVector3* outPos, float* outYaw);
    // Adds deltaSec seconds; true once the end is reached.
    bool updateBy(float deltaSec, KxVector3* outPos, float* outYaw);
    // Jumps to the share t of the duration.
    bool setRate(float t, KxVector3* outPos, KxVector3* outAngles);
    // The pose at share t (used as given, also outside 0-1, until the time
    // is up); true once the end is reached.
    bool evaluate(float t, KxVector3* outPos, KxVector3* outAngles);
    KxVector3 getEndAngles() const;

    float getElapsed() const { return mElapsed; }
    bool isActive() const { return mActive != 0; }

private:
    float mElapsed = 0.0f;
    float mDuration = 0.0f;
    KxVector3 mStartPos;
    float mStartYaw = 0.0f;
    KxQuaternion mStartQuat = KxQuaternion::IDENTITY;
    KxVector3 mEndPos;
    float mEndYaw = 0.0f;
    KxQuaternion mEndQuat = KxQuaternion::IDENTITY;
    uint32_t mActive = 0;
};
