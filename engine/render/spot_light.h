#pragma once
#include "engine/render/light.h"

// A local light shining in a cone from a point: full inside the cone less
// its spread, fading to its edge. Position and target may sit on joints of
// parent units; in target mode the light points at its target.
class uSpotLight : public uLight {
    KX_DTI_DECLARE(uSpotLight)

public:
    uSpotLight();

    void registerProperties(KxPropertyList* list) override;
    void lateUpdate() override;
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;
    bool addToSphericalHarmonics(cDraw* draw, const KxVector4& sample, float* out) override;
    bool getRangeOBB(RangeBox* outBox) override;
    void setRangeOBB(const RangeBox& box) override;

    const KxVector3& getWorldPos() const { return mWorldPos; }
    const KxVector3& getWorldDir() const { return mWorldDir; }
    KxObject* getParentObject() const { return mpParent.getObject(); }
    void setParentObject(KxObject* object) { mpParent.setObject(object); }
    KxObject* getTargetObject() const { return mpTarget.getObject(); }
    void setTargetObject(KxObject* object) { mpTarget.setObject(object); }

    KxVector3 mPos{};
    KxVector3 mDir{0.0f, 0.0f, 1.0f};
    KxVector3 mTargetPos{};
    bool mTargetMode = false;
    cUnitRef mpParent;
    int32_t mParentNo = -1;
    cUnitRef mpTarget;
    int32_t mTargetNo = -1;
    float mStart = 100.0f;
    float mEnd = 3000.0f;
    // Full angle of the cone and of its fading rim, degrees.
    float mCone = 30.0f;
    float mSpread = 10.0f;
    float mFalloff = 1.0f;
    float mProjectionWrap = 1.0f;
    RangeBox mRangeOBB{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {}, {200, 200, 200}};

private:
    KxVector3 mWorldPos{};
    KxVector3 mWorldDir{0.0f, 0.0f, 1.0f};
};
