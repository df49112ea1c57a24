#pragma once
#include <cstdint>

#include "engine/math/geometry/geometry.h"
#include "engine/math/matrix44.h"

class rConvexHull;

// A convex hull placed in the world: one counted reference to its
// rConvexHull, a local offset and a transform kept with its inverse. It
// answers the support point (a hill climb over the hull's edge graph), box
// and sphere that the convex solvers and the broad phase need; it has no
// pairwise tests of its own.
class cGeomConvexHull : public KxGeomConvex {
    KX_DTI_DECLARE(cGeomConvexHull)

public:
    cGeomConvexHull();
    ~cGeomConvexHull() override;
    cGeomConvexHull(const cGeomConvexHull&) = delete;
    cGeomConvexHull& operator=(const cGeomConvexHull&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // The box of the hull's local bounds under the transform; without a
    // resource, the transformed offset.
    void getAABB(KxVector3* min, KxVector3* max) const override;
    // Centre x, y, z and radius; without a resource, the transformed offset
    // with radius 0.
    KxVector4 getBoundingSphere() const override;
    // This transform becomes the source hull's transform times m; the
    // resource and offset stay.
    void transform(const KxGeometry& source, const KxMatrix44& m) override;
    // Copies the source hull's transform and inverse; the resource and
    // offset stay.
    void copy(const KxGeometry& source) override;
    // The hull vertex farthest along dir in world space (the first vertex a
    // climb from vertex 0 cannot improve on); zero without vertices.
    KxVector3 getSupport(const KxVector3& dir) const override;

    // Holds one reference to hull (may be null), dropping the previous one.
    void setResource(rConvexHull* hull);
    rConvexHull* getResource() const { return mpResource; }
    // Stores m and its inverse (the identity when m is singular).
    void setTransform(const KxMatrix44& m);
    KxMatrix44 getTransform() const { return mTransform; }
    const KxMatrix44& getInvTransform() const { return mInvTransform; }
    void setOffset(const KxVector3& offset) { mOffset = offset; }
    const KxVector3& getOffset() const { return mOffset; }

private:
    // x, y, z of (p, 1) times mTransform divided by w; 0 when w is 0.
    KxVector3 toWorld(const KxVector3& p) const;

    KxVector3 mOffset;
    KxMatrix44 mTransform;
    KxMatrix44 mInvTransform;
    rConvexHull* mpResource = nullptr;
};
