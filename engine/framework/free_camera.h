#pragma once
#include "engine/framework/camera.h"
#include "engine/framework/unit_ref.h"

// The engine's free camera: an eye and a target that may hang on units (or
// their joints), flown with a game pad while pad control is on.
class uFreeCamera : public uCamera {
    KX_DTI_DECLARE(uFreeCamera)

public:
    uFreeCamera();
    ~uFreeCamera() override;
    void registerProperties(KxPropertyList* list) override;

    // Pad flight.
    void move() override;
    KxVector3 getTargetPosition() override;
    KxMatrix44 getViewMatrix() override;
    KxMatrix44 getProjectionMatrix() override;
    // Adds the offset to the eye without a parent, to the target without a
    // target unit.
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;

    // The units carrying the eye and the target; a unit leaving the active
    // states is dropped.
    cUnitRef mpParent;
    int32_t mParentNo = -1;
    cUnitRef mpTarget;
    int32_t mTargetNo = -1;
    int32_t mControlPad = -1;
    KxVector3 mControlSpeed{1.0f, 1.0f, 1.0f};
    bool mPadControl = false;

private:
    KxVector3 worldEye();
    KxObject* getParentObject() const { return mpParent.getObject(); }
    void setParentObject(KxObject* object) { mpParent.setObject(object); }
    KxObject* getTargetObject() const { return mpTarget.getObject(); }
    void setTargetObject(KxObject* object) { mpTarget.setObject(object); }
};
