#pragma once

#include "engine/model/model.h"

// An animated model with a clip plane that follows it: the plane passes
// through the model's world position plus an offset, along a normal.
class uModelPlaneClip : public uModel {
    KX_DTI_DECLARE(uModelPlaneClip)

public:
    void registerProperties(KxPropertyList* list) override;
    // The model's move, then the plane's distance from the new position
    // while clipping is on.
    void move() override;
    // Stores v, normalised unless shorter than FLT_EPSILON; the distance
    // is kept until the next move with clipping on.
    void setPlaneNormal(const KxVector3& v);
    // Stores v and recomputes the distance at once.
    void setPlaneOffset(const KxVector3& v);
    const KxVector3& getPlaneNormal() const { return mPlaneNormal; }
    const KxVector3& getPlaneOffset() const { return mPlaneOffset; }
    // d of the plane n . p + d = 0.
    float getPlaneDistance() const { return mPlaneDistance; }

    bool mEnableClip = false;

private:
    KxVector3 getPlaneNormalValue() const { return mPlaneNormal; }
    KxVector3 getPlaneOffsetValue() const { return mPlaneOffset; }
    void updatePlaneDistance();

    KxVector3 mPlaneOffset;
    KxVector3 mPlaneNormal{0.0f, 1.0f, 0.0f};
    float mPlaneDistance = -0.0f;
};
