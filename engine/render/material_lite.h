#pragma once
#include <cstdint>
#include <span>

#include "engine/render/material.h"

namespace nDraw {

// The light-weight and toon materials: each keeps its base colour in a
// constant block of its own, stores a UV transform's V offset negated, and
// chooses its shader switch options from its constant values.
class MaterialConstantLite : public Material {
    KX_DTI_DECLARE(MaterialConstantLite)

public:
    static constexpr uint32_t kKind = 0x3EEF1B82;
    static constexpr uint32_t kColorBlock = 0xFD5F7325;
    MaterialConstantLite() : Material(kKind) {}
    ~MaterialConstantLite() override;

    KxVector4 getBaseColor() const override { return blockColor(kColorBlock, 0); }
    void setBaseColor(const KxVector4& colour) override { setBlockColor(kColorBlock, 0, colour); }
    void setMemberRows(uint32_t block, uint32_t member, std::span<const uint32_t> words) override;
    void updateSwitches() override;
};

class MaterialStdLite : public Material {
    KX_DTI_DECLARE(MaterialStdLite)

public:
    static constexpr uint32_t kKind = 0x4ED89B81;
    static constexpr uint32_t kColorBlock = 0x16A5B323;
    static constexpr uint32_t kColorFirst = 20;
    MaterialStdLite() : Material(kKind) {}
    ~MaterialStdLite() override;

    KxVector4 getBaseColor() const override { return blockColor(kColorBlock, kColorFirst); }
    void setBaseColor(const KxVector4& colour) override { setBlockColor(kColorBlock, kColorFirst, colour); }
    void setMemberRows(uint32_t block, uint32_t member, std::span<const uint32_t> words) override;
    void updateSwitches() override;
};

class MaterialToonSM : public Material {
    KX_DTI_DECLARE(MaterialToonSM)

public:
    static constexpr uint32_t kKind = 0x1059FB83;
    static constexpr uint32_t kColorBlock = 0x798AA326;
    MaterialToonSM() : Material(kKind) {}
    ~MaterialToonSM() override;

    KxVector4 getBaseColor() const override { return blockColor(kColorBlock, 0); }
    void setBaseColor(const KxVector4& colour) override { setBlockColor(kColorBlock, 0, colour); }
    void setMemberRows(uint32_t block, uint32_t member, std::span<const uint32_t> words) override;
    void updateSwitches() override;
};

} // namespace nDraw
