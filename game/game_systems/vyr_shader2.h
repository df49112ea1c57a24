#pragma once
#include "engine/render/shader_system.h"

// The game's shader system: the engine's, over the game's shader package
// with its root shader set loaded at construction.
class sVyrShader2 : public sShader2 {
    KX_DTI_DECLARE(sVyrShader2)

public:
    // The type record's form: the engine's default package.
    sVyrShader2() = default;
    explicit sVyrShader2(const char* packagePath) : sShader2(packagePath, true) {}
};
