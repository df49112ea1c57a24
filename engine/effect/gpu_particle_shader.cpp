#include "engine/effect/gpu_particle_shader.h"

#include <algorithm>
#include <string>

#include "engine/render/draw.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"

const char* const sGpuParticle::ShaderObjects::kTechniqueNames[TECH_NUM] = {"TParticleLine", "TParticleQuad",
                                                                            "TParticleStrip", "TParticleStatic"};
const char* const sGpuParticle::ShaderObjects::kSwitchNames[SW_NUM] = {
    "SParticleLayout",  "SParticleFixed",   "SParticleShape",        "SParticleTexture", "SParticleAddressing",
    "SParticleFlag18",  "SParticleFlag8",   "SParticleRange",        "SParticleSceneA",  "SParticleSceneB",
    "SParticleStatic1", "SParticleStatic2", "SParticleStatic3",      "SParticleStatic4", "SParticleStatic5",
    "SParticleStatic6", "SParticleStatic7", "SamplerParticleStatic",
};
const char* const sGpuParticle::ShaderObjects::kBlockNames[BLOCK_NUM] = {
    "CBParticleFade", "CBParticleTexture", "CBParticleRange", "CBParticleStatic", "CBParticleStaticTexture"};
const char* const sGpuParticle::ShaderObjects::kTextureName = "TexParticle";

void sGpuParticle::ShaderObjects::resolve()
{
    const sShader2* shaders = sShader2::mpInstance;
    const uint32_t objects = shaders ? shaders->getObjectNum() : 0;
    if (shaders == mpShaders && objects == mObjectNum)
        return;
    *this = ShaderObjects();
    mpShaders = shaders;
    mObjectNum = objects;
    if (!shaders)
        return;
    auto index = [shaders](const std::string& name) {
        return uint16_t(shaders->findObjectByName(name.c_str()) & sShader2::kIndexMask);
    };
    for (uint32_t t = 0; t < TECH_NUM; ++t)
        mTechnique[t] = shaders->findObjectByName(kTechniqueNames[t]);
    for (uint32_t s = 0; s < SW_NUM; ++s) {
        mSwitch[s] = index(kSwitchNames[s]);
        for (uint32_t k = 1; mSwitch[s] && k <= kMaxOption; ++k)
            mOption[s][k] = index(kSwitchNames[s] + std::to_string(k));
    }
    for (uint32_t b = 0; b < BLOCK_NUM; ++b)
        mBlock[b] = index(kBlockNames[b]);
    mTexture = shaders->findObjectByName(kTextureName);
}

void sGpuParticle::ShaderObjects::select(cDraw* list, Switch s, uint32_t value) const
{
    const uint32_t slot = mSwitch[s];
    if (slot == 0 || mpShaders != sShader2::mpInstance)
        return;
    const uint32_t option = value <= kMaxOption ? mOption[s][value] : 0;
    list->setRuleSlot(slot, option ? option : slot);
}

void sGpuParticle::ShaderObjects::writeBlock(cDraw* list, Block b, const float* values, uint32_t count) const
{
    const uint32_t slot = mBlock[b];
    if (slot == 0 || mpShaders != sShader2::mpInstance)
        return;
    // A block that cannot be had is skipped; the draw still records.
    if (float* block = list->newConstantBlock(slot, count)) {
        std::copy(values, values + count, block);
        list->setParam(slot, reinterpret_cast<uintptr_t>(block), list->getParam(slot).mId);
    }
}

void sGpuParticle::ShaderObjects::bindTexture(cDraw* list, nDraw::Texture* texture) const
{
    if (mTexture == 0 || mpShaders != sShader2::mpInstance)
        return;
    if (list->getParam(mTexture).mValue != reinterpret_cast<uintptr_t>(texture))
        sScene::bindTexture(list, mTexture & sShader2::kIndexMask, texture, mTexture & ~sShader2::kIndexMask);
}

void* sGpuParticle::ShaderObjects::stateObject(const cDraw* list, uint32_t index, uint32_t kind)
{
    const sShader2* shaders = sShader2::mpInstance;
    const rShader2::Object* object = shaders ? shaders->getObject(index) : nullptr;
    if (shaders && (!object || object->getKind() != kind))
        return nullptr;
    return reinterpret_cast<void*>(list->getParam(index).mValue);
}
