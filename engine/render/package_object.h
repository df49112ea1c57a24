#pragma once
#include <cstdint>

class cDraw;

namespace nDraw {

class Texture;

// Shader-package objects named by text, for units whose shaders the
// package provides under names of their own (instancing, projection):
// found through the shader system's name-hash index.

// The object's code (name hash << 12 | index); 0 without the object or a
// shader system.
uint32_t findPackageObject(const char* name);
// A {switch, option} pair: the switch's slot to the option (both must
// exist), or back to its own default.
void switchOn(cDraw* draw, const char* const (&setting)[2]);
void switchOff(cDraw* draw, const char* const (&setting)[2]);
// A new block of the named constant buffer from its default data, bound
// in its slot; null without the buffer or when memory ran out. outWords
// gets the block's length in words.
float* newPackageBlock(cDraw* draw, const char* name, uint32_t* outWords = nullptr);
// Binds a texture (none unbinds) into the named texture parameter.
void bindPackageTexture(cDraw* draw, const char* name, Texture* texture);

} // namespace nDraw
