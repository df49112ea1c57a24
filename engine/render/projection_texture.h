#pragma once
#include <cstdint>

#include "engine/core/property/property_value.h"
#include "engine/framework/unit.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

class rTexture;
class uCamera;

namespace nDraw {
class BlendState;
}

// Projects a texture onto the scene drawn so far, as a slide projector
// does: a projector camera (eye, direction, up; perspective or
// orthographic) whose frustum's screen area is drawn with the projection
// shader, which reads the scene texture of the list's scene set-up and
// blends the texture in with a colour, wrapping, an offset and a fade
// along the projector. The projector can follow a camera unit.
class uProjectionTexture : public cUnit {
    KX_DTI_DECLARE(uProjectionTexture)

public:
    // The projection constant block: colour, texture matrix, offset, wrap,
    // three constants and the two fade terms.
    static constexpr uint32_t kBlockFloats = 28;
    // The 18 strip indices of the volume's eight projected corners.
    static constexpr uint16_t kVolumeIndices[18] = {4, 5, 6, 7, 2, 3, 0, 1, 1, 6, 6, 2, 4, 0, 5, 1, 7, 3};

    struct VolumeVertex {
        float x, y;
        uint32_t colour;
        uint32_t unused;
    };

    uProjectionTexture();
    ~uProjectionTexture() override;

    void registerProperties(KxPropertyList* list) override;
    // Follows the camera (forgotten once it leaves the active states).
    void move() override;
    void draw(cDraw* list) override;

    virtual void applyDrawPass(cDraw* list);
    virtual void applyBlendState(cDraw* list);
    virtual void applyTechnique(cDraw* list);

    // View x projection of the projector.
    KxMatrix44 getProjectorMatrix() const;
    // The projector matrix mapped into texture space.
    KxMatrix44 getTextureMatrix() const;
    // The fade-in end and fade-out start between the planes, 0-1.
    void getFadeTerms(float* outIn, float* outOut) const;
    // The frustum's eight world corners.
    void getFrustumCorners(KxVector3 (&out)[8]) const;

    rTexture* getTexture() const { return mpTexture; }
    void setTexture(rTexture* texture);
    uCamera* getCamera() const { return mpCamera; }
    void setCamera(uCamera* camera) { mpCamera = camera; }

    KxVector4 mColor{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t mDrawPass = 22;
    uint32_t mBlendMode = 0;
    uint32_t mProjectionMode = 0;
    float mNear = 10.0f;
    float mFar = 10000.0f;
    float mWidth = 1000.0f;
    float mHeight = 1000.0f;
    float mFov = 45.0f;
    float mAspectRatio = 1.0f;
    float mFadeInEnd = 100.0f;
    float mFadeOutStart = 9900.0f;
    float mUVWrap = 1.0f;
    KxPropertyValue::Float2 mUVOffset{0.0f, 0.0f};
    KxVector3 mCameraPos{0.0f, 1000.0f, 0.0f};
    KxVector3 mCameraDir{0.0f, -0.5f, 0.5f};
    KxVector3 mUpVector{0.0f, 1.0f, 0.0f};

protected:
    // The camera part of move.
    void followCamera();

private:
    KxObject* getTextureObject() const;
    void setTextureObject(KxObject* object);
    KxObject* getCameraObject() const;
    void setCameraObject(KxObject* object);

    rTexture* mpTexture = nullptr;
    uCamera* mpCamera = nullptr;
};

// The projection drawn into the light-mask pass for a shadow group: a
// blend state per group writes only that group's channels of the first
// target, and the technique variant follows the channel. Can follow a
// spot or an infinite light. Its type record names cUnit as parent.
class uProjectionShadow : public uProjectionTexture {
    KX_DTI_DECLARE(uProjectionShadow)

public:
    static constexpr uint32_t kGroupNum = 4;

    uProjectionShadow();
    ~uProjectionShadow() override;

    void registerProperties(KxPropertyList* list) override;
    void move() override;
    void applyDrawPass(cDraw* list) override;
    // Blend state mShadowGroup (values past 3 use 3).
    void applyBlendState(cDraw* list) override;
    void applyTechnique(cDraw* list) override;

    const nDraw::BlendState* getBlendState(uint32_t group) const { return mpBlend[group % kGroupNum]; }
    cUnit* getLight() const { return mpLight; }
    void setLight(cUnit* light) { mpLight = light; }

    uint32_t mShadowGroup = 1;
    uint32_t mChannel = 3;
    float mIntensity = 1.0f;

private:
    KxObject* getLightObject() const { return mpLight; }
    void setLightObject(KxObject* object);

    nDraw::BlendState* mpBlend[kGroupNum] = {};
    cUnit* mpLight = nullptr;
};
