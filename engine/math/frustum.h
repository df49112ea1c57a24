#pragma once

#include <cstdint>

#include "engine/math/matrix44.h"
#include "engine/math/primitives.h"
#include "engine/math/vector.h"

// Six-plane view volume for culling boxes and spheres. Built in view space
// (eye at the origin looking down −Z), moved to world space by transform.
// A point p is inside plane (n, d) when n·p + d ≥ 0. In the five-plane mode
// the far plane exists but every test and the transform skip it.
class KxFrustum {
public:
    enum Plane : uint32_t { BOTTOM = 0, TOP, LEFT, RIGHT, NEAR_PLANE, FAR_PLANE, PLANE_COUNT };

    // Five-plane frustum without a far plane.
    KxFrustum(float fovY, float aspect, float nearZ);
    KxFrustum(float fovY, float aspect, float nearZ, float farZ);

    // Writes the view-space planes; the five-plane flag is kept.
    void setPerspective(float fovY, float aspect, float nearZ, float farZ);
    // Moves the planes by the inverse of m (the identity when m is singular),
    // so a camera's world transform gives world-space planes; each plane is
    // then rescaled to a unit normal.
    void transform(const KxMatrix44& m);

    // False when the shape lies wholly outside one plane; touching is inside.
    bool testAABB(const KxAABB& box) const;
    bool testOBB(const KxOBB& box) const;
    // False when the centre lies at least r behind one plane.
    bool testSphere(const KxSphere& sphere) const;

    uint32_t getPlaneCount() const { return noFar ? PLANE_COUNT - 1 : PLANE_COUNT; }

    KxVector4 planes[PLANE_COUNT];
    bool noFar;
};
