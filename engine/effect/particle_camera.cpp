#include "engine/effect/particle_camera.h"

#include "engine/render/draw.h"

uint32_t blendKindToScenePass(uint32_t kind)
{
    static constexpr uint32_t kPass[4] = {17, 23, 19, 15};
    return kind < 4 ? kPass[kind] : 17;
}

KxVector4 getDrawViewPosition(const cDraw* list)
{
    const KxVector3* eye = list ? list->getEyePosition() : nullptr;
    return eye ? KxVector4{eye->x, eye->y, eye->z, 0.0f} : KxVector4{0.0f, 0.0f, 0.0f, 0.0f};
}
