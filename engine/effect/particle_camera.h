#pragma once
#include <cstdint>

#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

class cDraw;

// Camera queries of the particle kinds.

// The scene pass of an element's blend kind: 0 -> 17, 1 -> 23, 2 -> 19,
// 3 -> 15, any other -> 17.
uint32_t blendKindToScenePass(uint32_t kind);
// The view position of the list's current view, w 0.
KxVector4 getDrawViewPosition(const cDraw* list);
// The list's camera-to-world matrix (rows the camera's axes, row 3 its
// eye); the identity without a camera.
KxMatrix44 getDrawViewMatrix(const cDraw* list);
// Row 3 of that matrix, all four components.
KxVector4 getDrawViewTranslation(const cDraw* list);
// Locks one basis row to a world axis and rebuilds the other two by cross
// products: modes 2 and 6 row 0 to X, 3 and 7 row 1 to Y, 4 and 8 row 2 to
// Z (a fallback construction when the first cross product is exactly
// zero); rows 0-2 end with w 0. Other modes leave the matrix.
void lockBasisAxis(KxMatrix44& m, uint32_t mode);

// The state word and draw flags of a textured particle: texture number in
// bits 5-15, animation flags 0x100, 0x200 and 0x1000 as bits 26, 27 and
// 28; bits 0-4 and 16-25 kept from the previous state word.
struct ParticleState {
    uint32_t state = 0;
    uint32_t drawFlags = 0;
};
void composeParticleState(ParticleState& out, uint32_t texture, uint32_t animFlags, uint32_t drawFlags);
