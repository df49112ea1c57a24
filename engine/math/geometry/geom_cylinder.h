#pragma once

#include "engine/math/geometry/geometry.h"

// A solid cylinder with flat end discs. The dispatchers never select it as
// partner, so it is always the first shape of a test or is called directly.
class KxGeomCylinder : public KxGeomConvex {
    KX_DTI_DECLARE(KxGeomCylinder)

public:
    KxGeomCylinder();
    // A new shape from the type record's allocator; null when it fails.
    static KxGeomCylinder* createInstance();

    void registerProperties(KxPropertyList* list) override;
    void read(KxStreamReader* reader) override;
    void write(KxStreamWriter* writer) const override;
    void getAABB(KxVector3* min, KxVector3* max) const override;
    KxVector4 getBoundingSphere() const override;
    // The end centres move as points; the radius grows by the matrix's largest row scale.
    void transform(const KxGeometry& source, const KxMatrix44& m) override;
    void copy(const KxGeometry& source) override;

    bool testCylinder(const KxCylinder& partner) const override;
    bool testTriangle(const KxTriangle& partner) const override;
    bool testPlane(const KxPlane& partner) const override;
    bool testOBB(const KxOBB& partner) const override;
    bool testAABB(const KxAABB& partner) const override;
    bool testCapsule(const KxCapsule& partner) const override;
    bool testSphere(const KxSphere& partner) const override;
    bool testLineSegment(const KxLineSegment& partner) const override;
    bool testRay(const KxRay& partner) const override;
    bool testLine(const KxLine& partner) const override;
    bool testPoint(const KxVector3& point) const override;

    bool contactCapsule(const KxCapsule& partner, KxContactInfo* out) const override;
    bool contactSphere(const KxSphere& partner, KxContactInfo* out) const override;
    bool contactLineSegment(const KxLineSegment& partner, KxContactInfo* out) const override;
    bool contactRay(const KxRay& partner, KxContactInfo* out) const override;
    bool contactLine(const KxLine& partner, KxContactInfo* out) const override;
    bool contactPoint(const KxVector3& point, KxContactInfo* out) const override;

    KxVector3 getSupport(const KxVector3& dir) const override;
    KxVector3 getCenter() const override;
    // Scales about the world origin.
    void scale(float factor) override;
    void translate(const KxVector3& offset) override;

    KxCylinder mCylinder{};
};
