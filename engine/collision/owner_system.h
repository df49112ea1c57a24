#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

namespace nCollisionUtil {

// An optional link to an owner object with a liveness test; geometry units
// embed one so that they end when their owner does.
class cOwnerSystem : public KxObject {
    KX_DTI_DECLARE(cOwnerSystem)

public:
    cOwnerSystem() = default;
    void registerProperties(KxPropertyList* list) override;

    // False for null (nothing changes).
    bool registOwner(KxObject* owner);
    // True while no owner was ever registered; false for a registered null
    // owner; otherwise the owner's own activity answer.
    bool isOwnerAlive() const;
    // Forgets the owner: as if none had ever been registered.
    void reset();

    KxObject* mpOwner = nullptr;
    bool mRegistOwner = false;
    uint8_t mFlag = 0;
};

} // namespace nCollisionUtil
