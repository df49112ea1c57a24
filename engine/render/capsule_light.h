#pragma once
#include "engine/render/light.h"

// A local light shining from a segment between two ends (on joints of a
// parent unit when one is set), fading from "mStart" to "mEnd"; one light
// function in every shading mode.
class uCapsuleLight : public uLight {
    KX_DTI_DECLARE(uCapsuleLight)

public:
    uCapsuleLight();

    void registerProperties(KxPropertyList* list) override;
    void lateUpdate() override;
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;
    KxObject* getParentObject() const { return mpParent.getObject(); }
    void setParentObject(KxObject* object) { mpParent.setObject(object); }

    KxVector3 mPos0{};
    KxVector3 mPos1{1.0f, 1.0f, 1.0f};
    cUnitRef mpParent;
    int32_t mParentNo = -1;
    float mStart = 100.0f;
    float mEnd = 3000.0f;
};
