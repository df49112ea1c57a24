#pragma once

#include <cfloat>

#include "engine/math/vector.h"

// Result record of every shape test, one per shape of the test (either may be
// absent). The normal points from this record's shape towards the partner;
// depth is positive for separation and negative for penetration.
struct KxContactInfo {
    KxVector3 point;  // contact or closest point on this record's shape
    KxVector3 normal; // unit direction towards the partner
    float depth = FLT_MAX;
    // Distance travelled along a displacement (moving tests), or the
    // closest-point parameter along the record's own line, segment or ray (their
    // contacts against thin shapes and points); 0 for static tests.
    float travelled = 0.0f;
    bool hit = false;

    // Writes every field (both fourth floats 0) and returns the hit flag.
    bool set(const KxVector3& aPoint, const KxVector3& aNormal, float aDepth, float aTravelled, bool aHit)
    {
        point = aPoint;
        normal = aNormal;
        depth = aDepth;
        travelled = aTravelled;
        hit = aHit;
        return hit;
    }

    // The copy under the name the contact routines use: every field, both
    // fourth floats 0 (as the assignment does).
    void copyFrom(const KxContactInfo& source) { *this = source; }

    // The state a caller writes into a scratch record before a test; point and
    // normal keep their x, y, z.
    void reset()
    {
        point.w = 0.0f;
        normal.w = 0.0f;
        depth = FLT_MAX;
        travelled = 0.0f;
        hit = false;
    }
};
