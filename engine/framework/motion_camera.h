#pragma once
#include "engine/framework/camera.h"
#include "engine/framework/camera_list.h"
#include "engine/framework/unit_ref.h"

// The engine's motion camera: plays one cut of a camera list frame by
// frame, optionally attached to a unit's joint, and holds its pose when
// there is nothing to play.
class uMotionCamera : public uCamera {
    KX_DTI_DECLARE(uMotionCamera)

public:
    uMotionCamera();
    ~uMotionCamera() override;
    void registerProperties(KxPropertyList* list) override;

    // Playback.
    void move() override;
    KxMatrix44 getViewMatrix() override;
    KxMatrix44 getProjectionMatrix() override;
    // Adds the offset to eye and target without a parent.
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;

    void setTarget(cUnit* unit, int32_t joint);
    // Gives back the old list, holds the new one and forgets the cached cut.
    void setCameraList(rCameraList* list);
    rCameraList* getCameraList() const { return mpCameraList; }

    KxVector3 mOffsetPos;
    KxVector3 mTrackPos;
    KxVector3 mTrackTarget;
    float mZoom = 0.0f;
    float mRoll = 0.0f;
    uint32_t mCut = 0;
    float mFrame = 0.0f;
    float mSpeed = 1.0f;
    uint32_t mFovType = 0;
    bool mTrackLink = false;
    bool mRepeat = false;
    bool mCutRepeat = false;
    bool mShowPath = false;
    bool mShowLineOfSight = false;
    cUnitRef mpParent;
    int32_t mParentNo = -1;

private:
    KxObject* getParentObject() const { return mpParent.getObject(); }
    void setParentObject(KxObject* object) { mpParent.setObject(object); }
    KxObject* getCameraListObject() const { return mpCameraList; }
    void setCameraListObject(KxObject* object);

    rCameraList* mpCameraList = nullptr;
    int32_t mCachedCut = -1;
    cTrackCursor mPositionCursor;
    cTrackCursor mTargetCursor;
    cTrackCursor mRotationCursor;
    cTrackCursor mFovCursor;
};
