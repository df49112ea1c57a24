#pragma once
#include "engine/framework/coord.h"
#include "engine/framework/unit.h"
#include "engine/math/vector.h"

// An occluder placed in the level: a quadrilateral that hides what lies
// behind it. Registers with the occluder system while it lives; when the
// system refuses it (full), it kills itself at once. Counts only while
// shown (flag 0x4000). It does nothing in move or draw.
class uOccluder : public cUnit {
    KX_DTI_DECLARE(uOccluder)

public:
    uOccluder();
    ~uOccluder() override;

    void registerProperties(KxPropertyList* list) override;
    // Moves corner 3 onto the plane of corners 0-2.
    virtual void fitting();

    // The corners in order around the quad (the fourth value is not read).
    KxVector4 mQuad[4];
};

// Moves every occluder: each frame its world matrix becomes the occluder
// system's transform (the last mover to step wins); destroying it gives
// the identity back.
class uOccluderMover : public uCoord {
    KX_DTI_DECLARE(uOccluderMover)

public:
    uOccluderMover() = default;
    ~uOccluderMover() override;

    void move() override;
};
