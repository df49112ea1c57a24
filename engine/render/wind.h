#pragma once
#include "engine/core/object/object.h"
#include "engine/math/vector.h"

// The wind generator an environment or the effect system embeds: each step
// yields the wind vector for a time step. So far it holds a fixed vector;
// the gusts that vary it are not built yet.
class cWind : public KxObject {
    KX_DTI_DECLARE(cWind)

public:
    // The wind vector after a step of deltaTime frames.
    KxVector3 update(float deltaTime);

    void setVector(const KxVector3& vector) { mVector = vector; }
    const KxVector3& getVector() const { return mVector; }
    // Time stepped so far, in frames.
    float getTime() const { return mTime; }

private:
    KxVector3 mVector;
    float mTime = 0.0f;
};
