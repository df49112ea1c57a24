#include "game/game_systems/vyr_render.h"

#include <memory>

#include "engine/core/property/property.h"
#include "engine/framework/app.h"
#include "engine/framework/main_system.h"
#include "platform/gfx/device.h"

KX_DTI_DEFINE(sVyrRender, sRender, 0, 0)

namespace {

using P = KxProperty;

const sApp::EnumValue kFrameRateNames[] = {
    {"FrameRate::Frame30", 0}, {"FrameRate::Frame60", 1}, {"FrameRate::Variableness", 2}, {nullptr, 0}};
const sApp::EnumValue kShadowNames[] = {
    {"ShadowSize::Low", 0}, {"ShadowSize::Normal", 1}, {"ShadowSize::High", 2}, {nullptr, 0}};
const sApp::EnumValue kHDREmphasisNames[] = {
    {"HDREmphasis::Low", 0}, {"HDREmphasis::Normal", 1}, {"HDREmphasis::High", 2}, {nullptr, 0}};

// The OpenGL device draws in the main window; headless the reference device
// stands in unless "--gfx" names the other one (OpenGL then draws without a
// display).
platform::gfx::DeviceBackend chooseDevice(uint64_t& window)
{
    window = 0;
    sApp* app = sApp::mpInstance;
    const bool shown = app && app->getWindowSystem().hasDisplay() && app->getMainWindow() != 0;
    const cAppOptions::Graphics asked = app ? app->getOptions().graphics : cAppOptions::Graphics::Automatic;
    const bool opengl = asked == cAppOptions::Graphics::OpenGL || (asked == cAppOptions::Graphics::Automatic && shown);
    if (opengl && shown)
        window = app->getMainWindow();
    return opengl ? platform::gfx::DeviceBackend::OpenGL : platform::gfx::DeviceBackend::Reference;
}

struct DeviceRequest {
    platform::gfx::DeviceBackend backend;
    platform::gfx::PresentParameters parameters;
    std::unique_ptr<platform::gfx::Device> device;
};

// The device belongs to the window's thread: made there when the
// application serves one. Null when it cannot be made.
std::unique_ptr<platform::gfx::Device> createGameDevice()
{
    platform::gfx::PresentParameters parameters;
    parameters.backBufferWidth = sVyrRender::kRenderWidth;
    parameters.backBufferHeight = sVyrRender::kRenderHeight;
    parameters.backBufferFormat = platform::gfx::Format::A8R8G8B8;
    parameters.enableAutoDepthStencil = true;
    parameters.autoDepthStencilFormat = platform::gfx::Format::D24S8;
    const platform::gfx::DeviceBackend backend = chooseDevice(parameters.window);
    DeviceRequest request{backend, parameters, nullptr};
    auto create = [](void* p) {
        auto* r = static_cast<DeviceRequest*>(p);
        r->device = platform::gfx::createDevice(r->backend, r->parameters);
        return 0;
    };
    if (sApp* app = sApp::mpInstance)
        app->requestCall(create, &request);
    else
        create(&request);
    return std::move(request.device);
}

} // namespace

sVyrRender::sVyrRender() = default;

sVyrRender::sVyrRender(const CreateParam& param)
    : sRender(createGameDevice(), kRenderWidth, kRenderHeight, param.flags), mCreateParam(param)
{
    if (!getDevice()) {
        // The renderer's own fatal error.
        initDevice(param.flags);
        return;
    }
    createFrameMemory(param.commandMemory);
    createDynamicBuffers(param.vertexMemory, param.indexMemory);
    initDevice(param.flags);
    registerItems();
    registerGameItems();
}

uint32_t sVyrRender::getFrameRateLimit(int32_t mode)
{
    switch (mode) {
        case 1:
            return 60;
        case 2:
            return 120;
        default:
            return 30;
    }
}

void sVyrRender::setFrameRateMode(int32_t mode)
{
    mFrameRateMode = mode;
    if (sMain* main = sMain::mpInstance)
        main->setMaxFps(float(getFrameRateLimit(mode)));
}

void sVyrRender::registerGameItems()
{
    sApp* app = sApp::mpInstance;
    if (!app)
        return;
    app->addSwitchItem(
        sApp::GROUP_GRAPHICS,
        P::accessor<P::TYPE_BOOL, &sVyrRender::getMotionBlur, &sVyrRender::setMotionBlur>(this, "MotionBlur"), nullptr);
    app->addEnumItem(
        sApp::GROUP_GRAPHICS,
        P::accessor<P::TYPE_S32, &sVyrRender::getFrameRateMode, &sVyrRender::setFrameRateMode>(this, "FrameRate"),
        kFrameRateNames, nullptr, nullptr);
    app->addEnumItem(sApp::GROUP_GRAPHICS,
                     P::accessor<P::TYPE_S32, &sVyrRender::getShadowSize, &sVyrRender::setShadowSize>(this, "Shadow"),
                     kShadowNames, nullptr, nullptr);
    app->addEnumItem(
        sApp::GROUP_GRAPHICS,
        P::accessor<P::TYPE_S32, &sVyrRender::getHDREmphasis, &sVyrRender::setHDREmphasis>(this, "HDREmphasisSize"),
        kHDREmphasisNames, nullptr, nullptr);
}
