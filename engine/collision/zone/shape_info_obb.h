#pragma once
#include "engine/collision/zone/shape_info_base.h"

namespace nZone {

// Oriented box zone; the extended decay scales the local axes separately.
class ShapeInfoOBB : public ShapeInfoBase {
    KX_DTI_DECLARE(ShapeInfoOBB)

public:
    ShapeInfoOBB();

    void registerProperties(KxPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase& other) override;
    void move(const KxVector3& offset) override { translate(offset); }
    uint32_t getShapeType() const override { return SHAPE_OBB; }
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

    // Full height along the local y axis; setting it keeps the bottom face
    // in place and ignores negative values.
    float getHeight() const { return mOBB.extent.y * 2.0f; }
    void setHeight(float height);

    KxOBB mOBB{};
    float mDecayY = 1.0f;
    float mDecayZ = 1.0f;
    bool mIsEnableExtendedDecay = false;
};

} // namespace nZone
