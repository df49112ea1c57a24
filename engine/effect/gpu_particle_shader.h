#pragma once
#include <cstdint>

#include "engine/effect/gpu_particle.h"

class cDraw;
class sShader2;
namespace nDraw {
class Texture;
} // namespace nDraw

// The particle shaders' objects in the shader package, found by name once
// per frame (the lookups are linear): techniques, switches with their
// numbered options ("<switch><n>", for the sampler parameter its presets),
// constant blocks and the texture input.
// Objects the package lacks are skipped by the draws.
struct sGpuParticle::ShaderObjects {
    enum Technique : uint32_t { TECH_LINE, TECH_QUAD, TECH_STRIP, TECH_STATIC, TECH_NUM };
    enum Switch : uint32_t {
        SW_LAYOUT,
        SW_FIXED,
        SW_SHAPE,
        SW_TEXTURE,
        SW_ADDRESSING,
        SW_FLAG18,
        SW_FLAG8,
        SW_RANGE,
        SW_SCENE_A,
        SW_SCENE_B,
        SW_STATIC_1,
        SW_STATIC_2,
        SW_STATIC_3,
        SW_STATIC_4,
        SW_STATIC_5,
        SW_STATIC_6,
        SW_STATIC_7,
        // Not a switch: the static texture's sampler parameter, whose
        // numbered options are the two sampler presets.
        SW_STATIC_SAMPLER,
        SW_NUM,
    };
    enum Block : uint32_t { BLOCK_FADE, BLOCK_TEXTURE, BLOCK_RANGE, BLOCK_STATIC, BLOCK_STATIC_TEXTURE, BLOCK_NUM };
    // Options 1-4 after each switch's default.
    static constexpr uint32_t kMaxOption = 4;
    // Rasterizer presets of the package: the dynamic kinds', the static's.
    static constexpr uint32_t kDynamicRasterizer = 667;
    static constexpr uint32_t kStaticRasterizer = 668;

    static const char* const kTechniqueNames[TECH_NUM];
    static const char* const kSwitchNames[SW_NUM];
    static const char* const kBlockNames[BLOCK_NUM];
    static const char* const kTextureName;

    // Looks every object up again when the shader system or its package
    // changed.
    void resolve();

    // The technique's id; 0 when the package lacks it.
    uint32_t technique(Technique t) const { return mTechnique[t]; }
    // Value 0 is the switch's default, k its k-th option; an option the
    // package lacks falls back to the default.
    void select(cDraw* list, Switch s, uint32_t value) const;
    // A new constant block of the named kind with count floats.
    void writeBlock(cDraw* list, Block b, const float* values, uint32_t count) const;
    // Binds the particle texture input.
    void bindTexture(cDraw* list, nDraw::Texture* texture) const;
    // The package's state object in slot index when it is of that kind.
    static void* stateObject(const cDraw* list, uint32_t index, uint32_t kind);

    const sShader2* mpShaders = nullptr;
    uint32_t mObjectNum = 0;
    uint32_t mTechnique[TECH_NUM] = {};
    uint16_t mSwitch[SW_NUM] = {};
    uint16_t mOption[SW_NUM][kMaxOption + 1] = {};
    uint16_t mBlock[BLOCK_NUM] = {};
    uint32_t mTexture = 0;
};
