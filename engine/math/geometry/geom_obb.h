#pragma once

#include "engine/math/geometry/geometry.h"

// The oriented box shape: built from any transform (a scaled matrix scales the
// box). It is never the moving shape of a test.
class KxGeomOBB : public KxGeomConvex {
    KX_DTI_DECLARE(KxGeomOBB)

public:
    KxGeomOBB();
    explicit KxGeomOBB(const KxOBB& box);
    // Axes in rows 0-2 of the matrix, centre in row 3; half sizes.
    KxGeomOBB(const KxMatrix44& matrix, const KxVector3& extents);
    // A new shape from the type record's allocator; null when it fails.
    static KxGeomOBB* createInstance();

    void registerProperties(KxPropertyList* list) override;
    void read(KxStreamReader* reader) override;
    void write(KxStreamWriter* writer) const override;
    void getAABB(KxVector3* min, KxVector3* max) const override;
    KxVector4 getBoundingSphere() const override;
    // The scale of m moves into the extent axis by axis; the box axes keep their length.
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

    bool contactTriangle(const KxTriangle& partner, KxContactInfo* out) const override;
    bool contactPlaneXZ(const KxPlaneXZ& partner, KxContactInfo* out) const override;
    bool contactPlane(const KxPlane& partner, KxContactInfo* out) const override;
    bool contactOBB(const KxOBB& partner, KxContactInfo* out) const override;
    bool contactAABB(const KxAABB& partner, KxContactInfo* out) const override;
    bool contactCapsule(const KxCapsule& partner, KxContactInfo* out) const override;
    bool contactSphere(const KxSphere& partner, KxContactInfo* out) const override;
    bool contactLineSegment(const KxLineSegment& partner, KxContactInfo* out) const override;
    bool contactRay(const KxRay& partner, KxContactInfo* out) const override;
    bool contactLine(const KxLine& partner, KxContactInfo* out) const override;
    bool contactPoint(const KxVector3& point, KxContactInfo* out) const override;

    bool pushOutXZCapsule(const KxCapsule& partner, KxContactInfo* out) const override;
    bool pushOutXZSphere(const KxSphere& partner, KxContactInfo* out) const override;

    KxVector3 getSupport(const KxVector3& dir) const override;
    KxVector3 getCenter() const override;
    // Scales the half sizes; the centre and axes stay.
    void scale(float factor) override;
    void translate(const KxVector3& offset) override;

    KxOBB mOBB{};
};
