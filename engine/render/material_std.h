#pragma once
#include <cstdint>

#include "engine/render/material.h"

namespace nDraw {

class Scene;
class Texture;

// The material of ordinary model surfaces: the base's part, plus a part
// drawn again under the scene set-up's technique (scene passes 12, 13, 15
// and 17) and a part drawn into scene pass 11 (passes 12 and 13).
class MaterialStd : public Material {
    KX_DTI_DECLARE(MaterialStd)

public:
    static constexpr uint32_t kKind = 0x25FCFB54;
    // Settings read here: word 1 bits 23-24 the offset row, word 2 bit 30
    // (the set-up part in pass 17), word 3 bit 0 (the pass-11 part) and
    // bit 1 (the alternative shading slot).
    static constexpr uint32_t kOffsetRowShift = 23;
    static constexpr uint32_t kTransparentSetup = 1u << 30;
    static constexpr uint32_t kPass11Part = 1u << 0;
    static constexpr uint32_t kAltShading = 1u << 1;
    // The offset table of the set-up part in pass 17; row 3 reads row 2.
    static constexpr float kOffsetTable[3][4] = {
        {1.0f, 0.0f, -0.4f, 0.4f}, {0.0f, 1.0f, 0.4f, -0.4f}, {1.0f, 1.0f, -0.4f, -0.4f}};

    MaterialStd() : Material(kKind) {}
    ~MaterialStd() override;

    uint32_t setupDraw(cDraw* list, uint32_t pass) override;
    bool setupPart(cDraw* list, uint32_t part) override;
    void endPart(cDraw* list, uint32_t part) override;

    // The offset-table row of the settings (row 2 for the value 3).
    uint32_t getOffsetRow() const;

protected:
    explicit MaterialStd(uint32_t kind) : Material(kind) {}

private:
    // n, or n + 1 when the scene set-up adds its part.
    uint32_t addSetupPart(cDraw* list, uint32_t n) const;
    // Whether this draw has the pass-11 part (always part 1 when it has).
    bool hasPass11Part(const cDraw* list) const;
    bool setupScenePart(cDraw* list) const;
};

// Standard materials under kind codes of their own.
class MaterialStdEst : public MaterialStd {
    KX_DTI_DECLARE(MaterialStdEst)

public:
    static constexpr uint32_t kKind = 0xC111EB57;
    MaterialStdEst() : MaterialStd(kKind) {}
    ~MaterialStdEst() override;
};

class MaterialStdPN : public MaterialStd {
    KX_DTI_DECLARE(MaterialStdPN)

public:
    static constexpr uint32_t kKind = 0x9F515B5A;
    MaterialStdPN() : MaterialStd(kKind) {}
    ~MaterialStdPN() override;
};

class MaterialStdDM : public MaterialStd {
    KX_DTI_DECLARE(MaterialStdDM)

public:
    static constexpr uint32_t kKind = 0xE73FAB5C;
    MaterialStdDM() : MaterialStd(kKind) {}
    ~MaterialStdDM() override;
};

// The HUD material: a standard material under a technique of its own.
class MaterialHud : public MaterialStd {
    KX_DTI_DECLARE(MaterialHud)

public:
    static constexpr uint32_t kKind = 0xA221FB7F;
    MaterialHud() : MaterialStd(kKind) {}
    ~MaterialHud() override;
};

} // namespace nDraw
