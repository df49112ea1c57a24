#pragma once
#include "engine/collision/zone/shape_info_base.h"

namespace nZone {

// Vertical prism over a four-cornered outline at height mBottom. The outline
// may be convex, have one reflex corner or cross itself; setting a corner
// analyses it once so queries can split it into two triangles inside it.
class ShapeInfoArea : public ShapeInfoBase {
    KX_DTI_DECLARE(ShapeInfoArea)

public:
    ShapeInfoArea();

    void registerProperties(KxPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase& other) override;
    void move(const KxVector3& offset) override { translate(offset); }
    uint32_t getShapeType() const override { return SHAPE_AREA; }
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
    ShapeInfoBase* getRotatedEuler(ShapeInfoBase* out, const KxVector3& angles) const override;
    void rotateEuler(const KxVector3& angles) override;
    ShapeInfoBase* getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const override;
    void transform(const KxMatrix44& m) override;
    ShapeInfoBase* getTransformedEuler(ShapeInfoBase* out, const KxVector3& angles,
                                       const KxVector3& position) const override;
    void transformEuler(const KxVector3& angles, const KxVector3& position) override;
    float getDecayRate(const KxVector3& point) const override;

    // Corner i := (p.x, mBottom, p.z), then the outline analysis.
    void setVertex(uint32_t i, const KxVector3& p);
    KxVector3 getVertex(uint32_t i) const { return mVertex[i & 3]; }
    uint32_t getVertexNum() const { return 4; }
    void setBottom(float y);
    float getBottom() const { return mBottom; }
    // Heights not above 0.0625 are stored as 0.0625.
    void setHeight(float h);
    float getHeight() const { return mHeight; }
    // Triangle 0 or 1 of the outline split, turned to face up.
    KxTriangle getTriangle(uint32_t index) const;
    // The x-z point-in-outline test (edges inside).
    bool insideOutline(const KxVector3& q) const;

    float mHeight = 100.0f;
    float mBottom = 0.0f;
    KxVector3 mVertex[4];
    KxVector3 mConcaveCrossPos;
    uint32_t mConcaveStatus = 0;
    bool mFlgConvex = true;

private:
    void analyseOutline();
    void updateCrossPos();
    void cornerWeights(uint32_t i, float* u, float* w, float* den) const;
    bool cornerPasses(uint32_t i) const;
    void setVertexValue(const KxVector3& p, uint32_t i) { setVertex(i, p); }
};

// Flat quadrilateral of any orientation: triangles (c3, c0, c1) and
// (c2, c3, c1) split along c1-c3.
class ShapeInfoPanel : public ShapeInfoBase {
    KX_DTI_DECLARE(ShapeInfoPanel)

public:
    ShapeInfoPanel();

    void registerProperties(KxPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase& other) override;
    void move(const KxVector3& offset) override { translate(offset); }
    uint32_t getShapeType() const override { return SHAPE_PANEL; }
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

    KxTriangle getTriangle(uint32_t index) const;
    // Editor actions: reverse the facing; move the split diagonal.
    void reverseDirection();
    void shiftDiagonal();

    KxVector3 mVertex[4];
};

} // namespace nZone
