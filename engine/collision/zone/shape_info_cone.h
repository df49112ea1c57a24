#pragma once
#include "engine/collision/zone/shape_info_base.h"

namespace nZone {

// Upright truncated cone: base disc at mPos, top disc mHeight above it.
class ShapeInfoCone : public ShapeInfoBase {
    KX_DTI_DECLARE(ShapeInfoCone)

public:
    void registerProperties(KxPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase& other) override;
    void move(const KxVector3& offset) override { translate(offset); }
    uint32_t getShapeType() const override { return SHAPE_CONE; }
    bool containsPoint(const KxVector3& point) const override;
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
    ShapeInfoBase* getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const override;
    void transform(const KxMatrix44& m) override;
    float getDecayRate(const KxVector3& point) const override;

    float getHeight() const { return mHeight; }
    // Heights not above 0.001 are stored as 0.001.
    void setHeight(float height);

    float mHeight = 100.0f;
    float mTopRadius = 100.0f;
    KxVector3 mPos;
    float mBottomRadius = 50.0f;
};

} // namespace nZone
