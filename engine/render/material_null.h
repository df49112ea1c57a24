#pragma once
#include <cstdint>

#include "engine/render/material.h"

namespace nDraw {

// The material of a part that has no material of its own: draws as the
// material base under its own kind code. The shader system keeps one.
class MaterialNull : public Material {
    KX_DTI_DECLARE(MaterialNull)

public:
    static constexpr uint32_t kKind = 0x4AF70B47;

    MaterialNull() : Material(kKind) {}
    ~MaterialNull() override;
};

} // namespace nDraw
