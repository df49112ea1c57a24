#pragma once
#include <cstdint>

#include "engine/collision/col_array.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/common_filter.h"
#include "engine/math/collision_util/dynamic_bvh.h"

// The registered static collision bodies, one per slot; the array owns
// them, and the broad phase: five trees per collision group. Unplaced
// bodies sit in the static tree with their resource's box, placed ones in
// the still or moving tree with their world box, and parts moved alone in
// a parts tree of their own; a body whose parts all have own leaves keeps
// no body leaf.
class sCollision::cSbcArrayBP : public cColArray {
    KX_DTI_DECLARE(cSbcArrayBP)

public:
    // The five trees of one group with a filter, as a standalone object;
    // made only through its type record. The array keeps its trees itself.
    class cDBVTMaster : public KxObject {
        KX_DTI_DECLARE(cDBVTMaster)

    public:
        nCollision::cScrCommonFilter mFilter;
        cDynamicBVHCollision mStaticTree;
        cDynamicBVHCollision mMovingTree;
        cDynamicBVHCollision mStillTree;
        cDynamicBVHCollision mStillPartsTree;
        cDynamicBVHCollision mMovingPartsTree;
    };

    cSbcArrayBP() = default;

    // The first slot that is empty or whose body holds no resource, else a
    // new one at the end. The body takes a reference on the resource.
    uint32_t registerSbc(rCollision* resource, uint32_t type, uint32_t group);
    // The body's slot number becomes slot; the body is stored there when the
    // slot lies within the array.
    void setAt(Sbc* body, uint32_t slot);
    // Registers the request's resource, hands its reference back and
    // writes the slot.
    void applyRegist(cSbcRegistReserveInfo& request);
    // A placement for an enabled body; a disabled one keeps its own.
    void applyMove(const cSbcMoveReserveInfoAll& request);
    void applyMoveReset(const cSbcMoveResetReserveInfoAll& request);
    void applyPartsMove(const cSbcMoveReserveInfo& request);
    void applyPartsMoveReset(const cSbcMoveResetReserveInfo& request);
    // Takes the leaves of body and its parts from group oldGroup's trees to
    // newGroup's, keeping their boxes and kinds.
    void changeGroup(Sbc* body, uint32_t oldGroup, uint32_t newGroup);
    // Takes the body leaf out of its tree; nothing without one.
    void removeLeaf(Sbc* body);
    // After a part's leaf kind changed from oldKind to newKind: counts own
    // part leaves and drops or brings back the body leaf.
    void updateOwnLeafCount(Sbc* body, int32_t newKind, int32_t oldKind);
    // The body tree of a leaf kind in a group, and the parts tree.
    cDynamicBVHCollision& bodyTree(uint32_t group, int32_t kind);
    cDynamicBVHCollision& partsTree(uint32_t group, int32_t kind);

    // Sizes the node pools of group g's trees from the parameter's tables.
    void reserveNodes(const cSystemInitializeParam& param);
    // Empties the static and both parts trees of every group.
    void clearTrees();

    uint32_t getSbcNum() const { return getLength(); }
    // Null for a slot beyond the array or an empty one.
    Sbc* getSbc(uint32_t slot) const;

    static constexpr uint32_t kGroupNum = 32;
    cDynamicBVHCollision mStaticTree[kGroupNum];
    cDynamicBVHCollision mMovingTree[kGroupNum];
    cDynamicBVHCollision mStillTree[kGroupNum];
    cDynamicBVHCollision mStillPartsTree[kGroupNum];
    cDynamicBVHCollision mMovingPartsTree[kGroupNum];
};
