#pragma once
#include <cstdint>

#include "engine/math/collision_util/allocater_intermediate.h"

// How a geometry collider takes part in node-against-node collision, hung
// by the content tools on a "geo2" array: active (tests others), passive
// (is tested), push (both), its type bits, group, attribute and the test a
// contact runs. A user object may ride along, owned when asked.
class cColliderNodeParam : public nCollision::cAllocaterIntermediate {
    KX_DTI_DECLARE(cColliderNodeParam)

public:
    cColliderNodeParam() = default;
    // Deletes the user object when it is owned: by the flag, or because it
    // came through the property list (an object file's reader made it).
    ~cColliderNodeParam() override;
    void registerProperties(KxPropertyList* list) override;

    uint32_t mColliderType = 0xFFFFFFFF;
    bool mFlgUseActive = false;
    bool mFlgUsePassive = true;
    bool mFlgUsePush = false;
    uint32_t mGroup = 0xFFFFFFFF;
    uint32_t mAttribute = 0xFFFFFFFF;
    uint32_t mActiveUseFunctionID = 1;
    KxObject* mpUserDataPtr = nullptr;
    bool mFlgAutoDeleteUserDataPtr = false;

private:
    uint16_t getVer() const { return 1; }
    KxObject* getUserRef() const { return mpUserDataPtr; }
    void setUserRef(KxObject* object);

    bool mbUserLoaded = false;
};

// The attribute of one geometry of a collider's node.
class cColliderGeometryParam : public nCollision::cAllocaterIntermediate {
    KX_DTI_DECLARE(cColliderGeometryParam)

public:
    cColliderGeometryParam() = default;
    void registerProperties(KxPropertyList* list) override;

    uint32_t mAttribute = 0xFFFFFFFF;

private:
    uint16_t getVer() const { return 1; }
};
