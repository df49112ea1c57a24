#pragma once
#include <cstdint>

#include "engine/math/vector.h"

class cDraw;

// Camera queries of the particle kinds.

// The scene pass of an element's blend kind: 0 -> 17, 1 -> 23, 2 -> 19,
// 3 -> 15, any other -> 17.
uint32_t blendKindToScenePass(uint32_t kind);
// The view position of the list's current view, w 0.
KxVector4 getDrawViewPosition(const cDraw* list);
