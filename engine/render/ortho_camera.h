#pragma once
#include "engine/framework/camera.h"

// A camera whose projection is orthographic: the visible height is set in
// world units and divided by the zoom factor mScale; the width follows
// from the aspect ratio. Looks from mCameraPos at mTargetPos.
class uOrthoCamera : public uCamera {
    KX_DTI_DECLARE(uOrthoCamera)

public:
    uOrthoCamera();
    ~uOrthoCamera() override;

    // The cUnit properties, then the camera's own.
    void registerProperties(KxPropertyList* list) override;
    KxMatrix44 getViewMatrix() override;
    KxMatrix44 getProjectionMatrix() override;

    float mViewHeight = 500.0f;
    float mScale = 1.0f;
};
