#pragma once
#include "engine/collision/zone/shape_info_base.h"

namespace nZone {

// Zones around a segment: the capsule and the cylinder share their positions,
// transforms and falloff (measured to the axis segment), and differ in the
// pairwise tests. The cylinder's axis runs from Position0 to Position1.
class ShapeInfoCapsule : public ShapeInfoBase {
    KX_DTI_DECLARE(ShapeInfoCapsule)

public:
    void registerProperties(KxPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase& other) override;
    void move(const KxVector3& offset) override { translate(offset); }
    uint32_t getShapeType() const override { return SHAPE_CAPSULE; }
    bool containsPoint(const KxVector3& point) const override;
    bool intersectsSegment(const KxLineSegment& segment) const override;
    bool intersectsGeometry(const KxGeometry* geometry) const override;
    bool overlapsAABB(const KxAABB& box) const override;
    bool contactPoint(const KxVector3& point, KxContactInfo* info) const override;
    void load(KxStreamReader& reader) override;
    void save(KxStreamWriter& writer) override;
    bool hasBoundingBox() const override { return true; }
    KxAABB* getBoundingBox(KxAABB* out) const override;
    bool hasBoundingSphere() const override { return true; }
    KxSphere* getBoundingSphere(KxSphere* out) const override;
    KxVector3* getCenterPos(KxVector3* out) const override;
    void setCenterPos(const KxVector3& position) override;
    ShapeInfoBase* getTranslated(ShapeInfoBase* out, const KxVector3& offset) const override;
    void translate(const KxVector3& offset) override;
    ShapeInfoBase* getRotated(ShapeInfoBase* out, const KxMatrix44& rotation) const override;
    void rotate(const KxMatrix44& rotation) override;
    ShapeInfoBase* getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const override;
    void transform(const KxMatrix44& m) override;
    float getDecayRate(const KxVector3& point) const override;

    KxCapsule mCapsule{{-50.0f, 50.0f, 0.0f}, {50.0f, 50.0f, 0.0f}, 50.0f};
};

class ShapeInfoCylinder : public ShapeInfoBase {
    KX_DTI_DECLARE(ShapeInfoCylinder)

public:
    void registerProperties(KxPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase& other) override;
    void move(const KxVector3& offset) override { translate(offset); }
    uint32_t getShapeType() const override { return SHAPE_CYLINDER; }
    bool containsPoint(const KxVector3& point) const override;
    bool intersectsSegment(const KxLineSegment& segment) const override;
    bool intersectsGeometry(const KxGeometry* geometry) const override;
    bool overlapsAABB(const KxAABB& box) const override;
    bool contactPoint(const KxVector3& point, KxContactInfo* info) const override;
    void load(KxStreamReader& reader) override;
    void save(KxStreamWriter& writer) override;
    bool hasBoundingBox() const override { return true; }
    KxAABB* getBoundingBox(KxAABB* out) const override;
    bool hasBoundingSphere() const override { return true; }
    KxSphere* getBoundingSphere(KxSphere* out) const override;
    KxVector3* getCenterPos(KxVector3* out) const override;
    void setCenterPos(const KxVector3& position) override;
    ShapeInfoBase* getTranslated(ShapeInfoBase* out, const KxVector3& offset) const override;
    void translate(const KxVector3& offset) override;
    ShapeInfoBase* getRotated(ShapeInfoBase* out, const KxMatrix44& rotation) const override;
    void rotate(const KxMatrix44& rotation) override;
    ShapeInfoBase* getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const override;
    void transform(const KxMatrix44& m) override;
    float getDecayRate(const KxVector3& point) const override;

    KxCylinder mCylinder{{0.0f, 100.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 50.0f};
};

} // namespace nZone
