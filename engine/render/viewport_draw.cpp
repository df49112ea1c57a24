#include "engine/render/viewport_draw.h"

#include "engine/render/draw.h"
#include "engine/render/occluder_system.h"
#include "engine/render/render_system.h"
#include "engine/render/scene.h"
#include "engine/render/scene_system.h"
#include "engine/render/scene_texture.h"
#include "engine/render/shadow_system.h"

namespace {

void screenSize(uint32_t& outWidth, uint32_t& outHeight)
{
    const sRender::Size size = sRender::mpInstance ? sRender::mpInstance->getScreenSize() : sRender::Size{};
    outWidth = size.width;
    outHeight = size.height;
}

rSceneTexture* asSceneTexture(cResource* texture)
{
    KxObject* cast = texture ? texture->castTo(&rSceneTexture::DTI()) : nullptr;
    return static_cast<rSceneTexture*>(cast);
}

void sceneTextureSize(cResource* texture, int32_t& outWidth, int32_t& outHeight)
{
    const rSceneTexture* scene = asSceneTexture(texture);
    outWidth = scene ? int32_t(scene->mWidth) : 0;
    outHeight = scene ? int32_t(scene->mHeight) : 0;
}

void beginViewports(nDraw::Scene* scene, uint32_t bgColor)
{
    if (scene)
        scene->setClearColor(bgColor);
    if (sOccluder::mpInstance)
        sOccluder::mpInstance->reset();
}

void beginViewport(cDraw* list, uint32_t priority, uint32_t group)
{
    list->setScenePass(0);
    list->setPriority(priority);
    list->setView(group);
}

void setCamera(cDraw* list, const KxMatrix44& view, const KxMatrix44& projection, const KxRect& rect,
               float focusDistance, const KxMatrix44 (&previous)[3])
{
    list->setCamera(view, projection, {rect.left, rect.top, rect.right, rect.bottom}, focusDistance);
    if (sScene::mpInstance) {
        sScene::mpInstance->applyToneMap(list);
        sScene::mpInstance->applyScene(list, 1);
    }
    list->setPreviousMatrices(previous);
    if (sShadow::mpInstance)
        sShadow::mpInstance->setupView(list);
}

void drawScene(cDraw* list, uint32_t cameraKey, cResource* sceneTexture, nDraw::Scene* scene)
{
    list->setCameraKey(cameraKey);
    if (const rSceneTexture* texture = asSceneTexture(sceneTexture))
        list->drawScene(texture->getScene(), 1, texture->getPath());
    else
        list->drawScene(scene, 1, "Scene");
}

void endScene(cDraw* list)
{
    list->endScene();
}

void clearRect(cDraw* list, const KxRect& rect, const float (&color)[4])
{
    list->setViewport({rect.left, rect.top, rect.right, rect.bottom});
    list->clear(15, color, 1.0f, 0);
}

const CameraDrawInterface kViewportDraw{&screenSize, &sceneTextureSize, &beginViewports, &beginViewport,
                                        &setCamera,  &drawScene,        &endScene,       &clearRect};

} // namespace

namespace nDraw {

const CameraDrawInterface& viewportDrawInterface()
{
    return kViewportDraw;
}

} // namespace nDraw
