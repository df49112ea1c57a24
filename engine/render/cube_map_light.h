#pragma once
#include "engine/math/quaternion.h"
#include "engine/render/light.h"

// Ambient light from a cube map, given to the spherical-harmonics sum as
// three sets of coefficients ("FactorR", "FactorG", "FactorB") tinted by
// "mColor"; without a cube map it gives nothing.
class uCubeMapLight : public uLight {
    KX_DTI_DECLARE(uCubeMapLight)

public:
    uCubeMapLight();
    ~uCubeMapLight() override;

    void registerProperties(KxPropertyList* list) override;
    bool addToSphericalHarmonics(cDraw* draw, const KxVector4& sample, float* out) override;

    rTexture* getCubeMap() const { return mpCubeMap; }
    // Holds a reference on the new cube map, gives back the old one's.
    void setCubeMap(rTexture* texture);
    KxObject* getCubeMapObject() const;
    void setCubeMapObject(KxObject* object);

    // Three float4 of coefficients per colour channel.
    KxVector4 mFactorR[3] = {};
    KxVector4 mFactorG[3] = {};
    KxVector4 mFactorB[3] = {};

protected:
    // The shape's weight at the sample; false where the light gives nothing.
    virtual bool shapeWeight(const KxVector4& sample, float* weight);

private:
    rTexture* mpCubeMap = nullptr;
};

// A cube-map light fading with the distance from "mPos".
class uPointCubeMapLight : public uCubeMapLight {
    KX_DTI_DECLARE(uPointCubeMapLight)

public:
    uPointCubeMapLight();

    void registerProperties(KxPropertyList* list) override;
    void lateUpdate() override;
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;

    KxVector3 mPos{};
    float mStart = 100.0f;
    float mEnd = 3000.0f;

protected:
    bool shapeWeight(const KxVector4& sample, float* weight) override;
};

// A cube-map light fading with the distance from the segment "mPosA"-"mPosB".
class uCapsuleCubeMapLight : public uCubeMapLight {
    KX_DTI_DECLARE(uCapsuleCubeMapLight)

public:
    uCapsuleCubeMapLight();

    void registerProperties(KxPropertyList* list) override;
    void lateUpdate() override;
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;

    KxVector3 mPosA{};
    KxVector3 mPosB{};
    float mStart = 100.0f;
    float mEnd = 3000.0f;

protected:
    bool shapeWeight(const KxVector4& sample, float* weight) override;
};

// A cube-map light filling a turned box given by its six face distances
// from "mCenter", decaying per axis from "mDecayStart" to the faces.
class uCuboidCubeMapLight : public uCubeMapLight {
    KX_DTI_DECLARE(uCuboidCubeMapLight)

public:
    uCuboidCubeMapLight();

    void registerProperties(KxPropertyList* list) override;
    void lateUpdate() override;
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;

    // Euler angles (z, x, y order) of "mQuat".
    KxVector3 getAngle() const;
    void setAngle(const KxVector3& angle);
    const KxVector3& getDecayStart() const { return mDecayStart; }
    // Each component clamped to [0, 0.9999].
    void setDecayStart(const KxVector3& decay);
    // Moves the centre to the middle of the faces; opposite faces take
    // their mean.
    void adjustCenter();

    KxVector3 mCenter{};
    KxQuaternion mQuat{};
    float mTopFace = 500.0f;
    float mBottomFace = 500.0f;
    float mFrontFace = 500.0f;
    float mBackFace = 500.0f;
    float mLeftFace = 500.0f;
    float mRightFace = 500.0f;

protected:
    bool shapeWeight(const KxVector4& sample, float* weight) override;

private:
    // The middle of the faces in the world.
    KxVector3 boxCentre() const;

    KxVector3 mDecayStart{0.8f, 0.8f, 0.8f};
};
