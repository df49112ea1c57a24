#pragma once
#include "engine/render/light.h"

// A local light shining from a point, optionally placed on a joint of a
// parent unit, fading from "mStart" to "mEnd", optionally projecting a
// texture and limited to a range box.
class uPointLight : public uLight {
    KX_DTI_DECLARE(uPointLight)

public:
    uPointLight();

    void registerProperties(KxPropertyList* list) override;
    void lateUpdate() override;
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;
    bool addToSphericalHarmonics(cDraw* draw, const KxVector4& sample, float* out) override;
    bool getRangeOBB(RangeBox* outBox) override;
    void setRangeOBB(const RangeBox& box) override;

    const KxVector3& getWorldPos() const { return mWorldPos; }
    KxObject* getParentObject() const { return mpParent.getObject(); }
    void setParentObject(KxObject* object) { mpParent.setObject(object); }

    KxVector3 mPos{};
    cUnitRef mpParent;
    int32_t mParentNo = -1;
    float mStart = 100.0f;
    float mEnd = 3000.0f;
    // Radians about x, y and z.
    KxVector3 mProjectionAngle{};
    RangeBox mRangeOBB{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {}, {200, 200, 200}};

private:
    KxVector3 mWorldPos{};
};
