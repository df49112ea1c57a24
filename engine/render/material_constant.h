#pragma once
#include <cstdint>

#include "engine/render/material.h"

namespace nDraw {

// A material that draws as the material base under its own kind code;
// material files create it by class.
class MaterialConstant : public Material {
    KX_DTI_DECLARE(MaterialConstant)

public:
    static constexpr uint32_t kKind = 0x56870B59;

    MaterialConstant() : Material(kKind) {}
    ~MaterialConstant() override;
};

} // namespace nDraw
