#pragma once
#include "engine/collision/zone/shape_info_base.h"

namespace nZone {

// Zones without volume: met only by queries within a hair of them, and
// without falloff.
class ShapeInfoPoint : public ShapeInfoBase {
    KX_DTI_DECLARE(ShapeInfoPoint)

public:
    void registerProperties(KxPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase& other) override;
    void move(const KxVector3& offset) override { translate(offset); }
    uint32_t getShapeType() const override { return SHAPE_POINT; }
    bool containsPoint(const KxVector3& point) const override;
    bool intersectsSegment(const KxLineSegment& segment) const override;
    bool intersectsGeometry(const KxGeometry* geometry) const override;
    bool overlapsAABB(const KxAABB& box) const override;
    bool contactPoint(const KxVector3& point, KxContactInfo* info) const override;
    void load(KxStreamReader& reader) override;
    void save(KxStreamWriter& writer) override;
    bool hasBoundingBox() const override { return true; }
    KxAABB* getBoundingBox(KxAABB* out) const override;
    KxVector3* getCenterPos(KxVector3* out) const override;
    void setCenterPos(const KxVector3& position) override;
    ShapeInfoBase* getTranslated(ShapeInfoBase* out, const KxVector3& offset) const override;
    void translate(const KxVector3& offset) override;
    ShapeInfoBase* getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const override;
    void transform(const KxMatrix44& m) override;

    KxVector3 mPos;
};

class ShapeInfoLine : public ShapeInfoBase {
    KX_DTI_DECLARE(ShapeInfoLine)

public:
    void registerProperties(KxPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase& other) override;
    void move(const KxVector3& offset) override { translate(offset); }
    uint32_t getShapeType() const override { return SHAPE_LINE; }
    bool containsPoint(const KxVector3& point) const override;
    bool intersectsSegment(const KxLineSegment& segment) const override;
    bool intersectsGeometry(const KxGeometry* geometry) const override;
    bool overlapsAABB(const KxAABB& box) const override;
    bool contactPoint(const KxVector3& point, KxContactInfo* info) const override;
    void load(KxStreamReader& reader) override;
    void save(KxStreamWriter& writer) override;
    bool hasBoundingBox() const override { return true; }
    KxAABB* getBoundingBox(KxAABB* out) const override;
    KxVector3* getCenterPos(KxVector3* out) const override;
    void setCenterPos(const KxVector3& position) override;
    ShapeInfoBase* getTranslated(ShapeInfoBase* out, const KxVector3& offset) const override;
    void translate(const KxVector3& offset) override;
    ShapeInfoBase* getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const override;
    void transform(const KxMatrix44& m) override;
    bool hasBoundingSphere() const override { return true; }
    KxSphere* getBoundingSphere(KxSphere* out) const override;
    ShapeInfoBase* getRotated(ShapeInfoBase* out, const KxMatrix44& rotation) const override;
    void rotate(const KxMatrix44& rotation) override;

    KxLineSegment mLine{{-50.0f, 0.0f, 0.0f}, {50.0f, 0.0f, 0.0f}};
};

} // namespace nZone
