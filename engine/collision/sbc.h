#pragma once
#include <cstdint>

#include "engine/collision/collision_system.h"
#include "engine/collision/common_filter.h"
#include "engine/collision/sbc_move_matrix.h"
#include "engine/math/collision_util/dynamic_bvh.h"

// One registered static collision body: the resource, its type and group
// filter, a reference count, the move matrix that places it, one record
// per part of the resource, and its leaf in the broad phase of the array
// that owns it.
class sCollision::Sbc : public KxObject {
    KX_DTI_DECLARE(Sbc)

public:
    // Leaf kinds: which tree holds a body's or part's leaf.
    static constexpr int32_t kLeafStatic = -1; // body: static tree; part: no own leaf
    static constexpr int32_t kLeafStill = 0;
    static constexpr int32_t kLeafMoving = 1;

    // One part record of the resource. A placement of its own is the part's
    // whole local-to-world matrix, not combined with the body's.
    class Parts : public KxObject {
        KX_DTI_DECLARE(Parts)

    public:
        // Status of setMoveMatrix for a disabled part given a matrix.
        static constexpr uint32_t kStatusDisabled = 7;

        // The resource's box of part mIndex; false without a resource.
        bool getLocalAABB(KxVector3& min, KxVector3& max) const;
        // The world box with a margin of 1 on every side (no margin and the
        // local box when unplaced); false without a resource.
        bool calcLeafAABB(KxVector3& min, KxVector3& max) const;
        // The leaf's box when the part has one; otherwise the local box
        // placed without margin, or the empty box and false.
        bool getWorldAABB(KxVector3& min, KxVector3& max) const;
        // A disabled part refuses a matrix (kStatusDisabled); otherwise the
        // move matrix's status.
        uint32_t setMoveMatrix(const KxMatrix44* matrix, bool stillHint);

        uint32_t mIndex = 0;
        Sbc* mpSbc = nullptr;
        uint8_t mbEnable = 1;
        cDynamicBVHCollision::Node* mpLeaf = nullptr;
        int32_t mLeafKind = kLeafStatic;
        cSbcMoveMatrix mMoveMatrix;
    };

    Sbc() = default;
    // Unregisters.
    ~Sbc() override;

    // Releases the resource, drops parts and leaf and clears the placement;
    // the reference count and the slot stay, and the slot is free for the
    // next registration.
    void unregist();
    uint32_t getPartsNum() const { return mPartsNum; }
    Parts* getParts(uint32_t i) const { return i < mPartsNum ? &mpParts[i] : nullptr; }
    // Resets the placements of the current parts, then makes count fresh
    // ones.
    void setPartsNum(uint32_t count);
    // Group from the mask's lowest set bit (0 without one); the leaves
    // follow into that group's trees.
    void setGroupMask(uint32_t mask);
    // The resource box placed by the current matrix (swept over the
    // previous one unless still); the stored box and false when unplaced;
    // false and nothing written without a resource.
    bool calcWorldAABB(KxVector3& min, KxVector3& max) const;
    // The group whose trees hold this body's and its parts' leaves.
    uint32_t getTreeGroup() const { return mFilter.getTreeGroup(); }

    uint8_t mFlag0 = 1;
    uint8_t mbEnable = 1;
    uint32_t mIndex = 0;
    nCollision::cScrCommonFilter mFilter;
    int32_t mOwnerId = 0;
    uint32_t mRefCount = 0;
    int32_t mLeafKind = kLeafStatic;
    cDynamicBVHCollision::Node* mpLeaf = nullptr;
    cSbcMoveMatrix mMoveMatrix;
    rCollision* mpCollision = nullptr;
    Parts* mpParts = nullptr;
    uint32_t mPartsNum = 0;
    uint32_t mOwnLeafPartsNum = 0;
    // The array whose trees hold the leaves; set at registration.
    cSbcArrayBP* mpArray = nullptr;
};
