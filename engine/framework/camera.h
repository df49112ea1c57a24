#pragma once
#include "engine/framework/unit.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

// The base of every camera: a unit that answers a view and a projection
// matrix. Viewports of the camera system point at cameras and read them
// once a frame; in the unit system's third pass a camera stores its world
// eye and target. The engine's free and motion cameras and the game's
// cameras derive from it.
class uCamera : public cUnit {
    KX_DTI_DECLARE(uCamera)

public:
    uCamera();
    ~uCamera() override;
    void registerProperties(KxPropertyList* list) override;

    // Adds the offset to the eye and the target.
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;
    // The third pass: the world eye and target of this frame, and the
    // frustums of the viewports showing this camera.
    void lateUpdate() override;

    // The world target: the eye of the view matrix moved along the viewing
    // axis by the eye-to-target distance.
    virtual KxVector3 getTargetPosition();
    virtual KxMatrix44 getViewMatrix() = 0;
    virtual KxMatrix44 getProjectionMatrix() = 0;

    // The eye of any camera, from its view matrix (w = 1).
    static KxVector4 getEyePosition(uCamera* camera);
    // The eye of a view matrix.
    static KxVector3 eyeOfView(const KxMatrix44& view);

    const KxVector3& getWorldEye() const { return mWorldEye; }
    const KxVector3& getWorldTarget() const { return mWorldTarget; }

    float mFarPlane = 4000000.0f;
    float mNearPlane = 16.0f;
    float mAspect = 1.0f;
    float mFov = 40.0f;
    KxVector3 mCameraPos{0.0f, 200.0f, -700.0f};
    KxVector3 mCameraUp{0.0f, 1.0f, 0.0f};
    KxVector3 mTargetPos{0.0f, 200.0f, 0.0f};

protected:
    KxVector3 mWorldEye{0.0f, 200.0f, -700.0f};
    KxVector3 mWorldTarget{0.0f, 200.0f, 0.0f};
};
