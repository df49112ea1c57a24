#pragma once
#include "engine/math/collision_util/allocater_intermediate.h"

namespace nZone {
class cLayoutElement;
}

// The base of the optional per-element object through which a game system
// attaches its own data to a layout element and hears about enable changes.
// Created through type records (file reading, cloning) and owned by its
// element, which deletes it.
class cZoneExtendObject : public nCollision::cAllocaterIntermediate {
    KX_DTI_DECLARE(cZoneExtendObject)

public:
    cZoneExtendObject() = default;
    ~cZoneExtendObject() override;

    void registerProperties(KxPropertyList* list) override;
    // Called with the element's enable value each time it is set, changed
    // or not.
    virtual void onEnableChanged(bool enable);

    nZone::cLayoutElement* mpOwner = nullptr;
};
