#pragma once
#include "engine/collision/zone/shape_info_base.h"

namespace nZone {

// Axis-aligned box zone with a per-axis falloff (the extended decay).
class ShapeInfoAABB : public ShapeInfoBase {
    KX_DTI_DECLARE(ShapeInfoAABB)

public:
    // Corner codes: one face bit per axis.
    static constexpr uint32_t X_MIN = 1, X_MAX = 2, Y_MIN = 4, Y_MAX = 8, Z_MIN = 16, Z_MAX = 32;

    void registerProperties(KxPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase& other) override;
    void move(const KxVector3& offset) override { translate(offset); }
    uint32_t getShapeType() const override { return SHAPE_AABB; }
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
    ShapeInfoBase* getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const override;
    void transform(const KxMatrix44& m) override;
    float getDecayRate(const KxVector3& point) const override;

    // Moves the faces named by the corner code to the value, keeping each
    // axis's min not above its max (0.001 apart when the value crosses).
    void setCorner(uint32_t code, const KxVector3& value);

    KxVector3 getMinPos() const { return mAABB.minpos; }
    KxVector3 getMaxPos() const { return mAABB.maxpos; }
    template <uint32_t Code>
    KxVector3 getCornerValue() const
    {
        return {(Code & X_MIN) ? mAABB.minpos.x : mAABB.maxpos.x, (Code & Y_MIN) ? mAABB.minpos.y : mAABB.maxpos.y,
                (Code & Z_MIN) ? mAABB.minpos.z : mAABB.maxpos.z};
    }
    template <uint32_t Code>
    void setCornerValue(const KxVector3& value)
    {
        setCorner(Code, value);
    }

    KxAABB mAABB{{-50.0f, 0.0f, -50.0f}, {50.0f, 100.0f, 50.0f}};
    float mDecayY = 1.0f;
    float mDecayZ = 1.0f;
    bool mIsEnableExtendedDecay = false;
};

} // namespace nZone
