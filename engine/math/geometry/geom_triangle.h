#pragma once

#include "engine/math/geometry/geometry.h"

// A single triangle handed to the shape tests: overlap and contact against
// every probe and volume, no moving test of its own.
class KxGeomTriangle : public KxGeomConvex {
    KX_DTI_DECLARE(KxGeomTriangle)

public:
    KxGeomTriangle();
    KxGeomTriangle(const KxVector3& a, const KxVector3& b, const KxVector3& c);
    // A new shape from the type record's allocator; null when it fails.
    static KxGeomTriangle* createInstance();

    void registerProperties(KxPropertyList* list) override;
    void read(KxStreamReader* reader) override;
    void write(KxStreamWriter* writer) const override;
    void getAABB(KxVector3* min, KxVector3* max) const override;
    KxVector4 getBoundingSphere() const override;
    // Too short an edge, parallel edges, or an area below 0.005.
    bool isDegenerate() const override;
    void transform(const KxGeometry& source, const KxMatrix44& m) override;
    void copy(const KxGeometry& source) override;

    bool testCylinder(const KxCylinder& partner) const override;
    bool testTriangle(const KxTriangle& partner) const override;
    bool testOBB(const KxOBB& partner) const override;
    bool testAABB(const KxAABB& partner) const override;
    bool testCapsule(const KxCapsule& partner) const override;
    bool testSphere(const KxSphere& partner) const override;
    bool testLineSegment(const KxLineSegment& partner) const override;
    bool testRay(const KxRay& partner) const override;
    bool testLine(const KxLine& partner) const override;
    bool testPoint(const KxVector3& point) const override;

    bool contactOBB(const KxOBB& partner, KxContactInfo* out) const override;
    bool contactAABB(const KxAABB& partner, KxContactInfo* out) const override;
    bool contactCapsule(const KxCapsule& partner, KxContactInfo* out) const override;
    bool contactSphere(const KxSphere& partner, KxContactInfo* out) const override;
    bool contactLineSegment(const KxLineSegment& partner, KxContactInfo* out) const override;
    bool contactRay(const KxRay& partner, KxContactInfo* out) const override;
    bool contactLine(const KxLine& partner, KxContactInfo* out) const override;
    bool contactPoint(const KxVector3& point, KxContactInfo* out) const override;

    KxVector3 getSupport(const KxVector3& dir) const override;
    KxVector3 getCenter() const override;
    void scale(float factor) override;
    void translate(const KxVector3& offset) override;

    KxTriangle mTriangle{};
};
