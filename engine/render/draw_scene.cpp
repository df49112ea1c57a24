// The draw list's scene recording: a view's branch with what its scene
// passes need beside the units' draws.
#include <cstring>

#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "engine/render/scene.h"

namespace {

// Alpha test off, function 7 (always), reference 0, device alpha test wanted.
constexpr uint32_t kSceneAlphaFunc = 7;

} // namespace

void cDraw::setPreviousMatrices(const KxMatrix44 (&previous)[3])
{
    constexpr uint32_t kFloats = 48;
    float* block = newConstantBlock(SLOT_PREVIOUS_CAMERA, kFloats);
    if (!block)
        return;
    for (uint32_t i = 0; i < 3; ++i)
        std::memcpy(block + 16 * i, &previous[i].m[0][0], 16 * sizeof(float));
    setParam(SLOT_PREVIOUS_CAMERA, reinterpret_cast<uintptr_t>(block), getParam(SLOT_PREVIOUS_CAMERA).mId);
}

bool cDraw::drawScene(nDraw::Scene* scene, uint32_t layers, const char* name)
{
    if (!beginBranch(layers, name))
        return false;
    if (scene && sRender::mpInstance)
        scene->setRefFrame(int32_t(sRender::mpInstance->getFrame() + sRender::mpInstance->getFramesInFlight()));
    setScene(scene);
    setScenePass(1);
    const uint32_t word = mState.shaderWord;
    const uint32_t wanted =
        (word & ~(kShaderAlphaTest | (0xFFu << kAlphaFuncShift) | (0xFFu << kAlphaRefShift) | kShaderDirty)) |
        (kSceneAlphaFunc << kAlphaFuncShift) | kShaderDeviceAlpha;
    if ((word & ~kShaderDirty) != wanted)
        setShaderWord(wanted);
    return true;
}

void cDraw::endScene()
{
    endBranch();
}
