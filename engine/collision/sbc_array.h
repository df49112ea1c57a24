#pragma once
#include <cstdint>

#include "engine/collision/col_array.h"
#include "engine/collision/collision_system.h"

// The registered static collision bodies, one per slot; the array owns
// them. So far registration, release and the requests that set and clear
// the bodies' move matrices; the broad-phase trees come with the static
// collision bodies.
class sCollision::cSbcArrayBP : public cColArray {
    KX_DTI_DECLARE(cSbcArrayBP)

public:
    cSbcArrayBP() = default;

    // The first slot that is empty or whose body holds no resource, else a
    // new one at the end. The body takes a reference on the resource.
    uint32_t registerSbc(rCollision* resource, uint32_t type, uint32_t group);
    // Registers the request's resource, hands its reference back and
    // writes the slot.
    void applyRegist(cSbcRegistReserveInfo& request);
    // A placement for an enabled body; a disabled one keeps its own.
    void applyMove(const cSbcMoveReserveInfoAll& request);
    void applyMoveReset(const cSbcMoveResetReserveInfoAll& request);
    void applyPartsMove(const cSbcMoveReserveInfo& request);
    void applyPartsMoveReset(const cSbcMoveResetReserveInfo& request);

    uint32_t getSbcNum() const { return getLength(); }
    // Null for a slot beyond the array or an empty one.
    Sbc* getSbc(uint32_t slot) const;
};
