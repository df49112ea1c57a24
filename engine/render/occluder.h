#pragma once
#include "engine/framework/unit.h"
#include "engine/math/vector.h"

// An occluder placed in the level: a quadrilateral that hides what lies
// behind it. Registers with the occluder system while it lives; when the
// system refuses it (no room), it marks itself for deletion. Counts only
// while shown (flag 0x4000). So far the fields the occluder system reads;
// its placement data comes with the occluder units.
class uOccluder : public cUnit {
    KX_DTI_DECLARE(uOccluder)

public:
    uOccluder();
    ~uOccluder() override;

    // The corners in order around the quad (the fourth value is not read).
    KxVector4 mCorner[4] = {};
};
