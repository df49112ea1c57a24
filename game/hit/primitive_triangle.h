#pragma once
#include "engine/collision/sbc_info.h"
#include "engine/math/vector.h"

// The world corners (w 0) of the triangle a collision record names: a
// height-field cell's, a body part's through its placement, a skinned
// mesh's as skinned. False, outputs untouched, for a record naming no
// triangle (a geometry unit's geometry, a part or cell that is gone).
bool getPrimitiveTriangle(const sCollision::SbcInfo& record, KxVector4* outA, KxVector4* outB, KxVector4* outC);
