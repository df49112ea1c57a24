#pragma once
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

// What a layout object or instance takes over from its parent's world
// matrix, shared by both families.
namespace nGUI {

// The lengths of a parent matrix's rows 0-2 (all four components), which
// both the inherited frame and the inherited scale read.
struct RowLengths {
    float row[3];
};
RowLengths rowLengths(const KxMatrix44& parent);

// The inherited frame: rows 0-2 the identity, or with rotation the parent's
// rows each normalised (a row shorter than 1.1920929e-7 used unchanged);
// row 3 (0, 0, 0, 1), or with position the parent's translation with w 1.
KxMatrix44 inheritRotation(const KxMatrix44& parent, const RowLengths& lengths, bool rotation, bool position);

// Per-axis factors of a child under a parent of scale s (the lengths of the
// parent's rows 0-2, x and y divided by the screen scale pair unless 3D).
struct InheritedScale {
    KxVector4 position; // t: s_k when bit 0 of the axis mode is set, else 1
    KxVector4 size;     // z: own_k * s_k when bit 1 is set, else own_k
};

// modes holds the three two-bit modes of x, y and z (x in bits 0-1).
InheritedScale inheritScale(const RowLengths& lengths, float screenX, float screenY, bool is3D, uint32_t modes,
                            const KxVector4& own);

// A child's world matrix: local's axis rows scaled by the size factors,
// its translation by the position factors (in 2D also by the screen pair),
// times the inherited frame; in 2D rows 0 and 1 then take the screen pair.
KxMatrix44 composeWorld(KxMatrix44 local, const KxMatrix44& frame, const InheritedScale& scale, float screenX,
                        float screenY, bool is3D);

} // namespace nGUI
