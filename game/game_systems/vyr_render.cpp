#include "game/game_systems/vyr_render.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/core/io/registry.h"
#include "engine/core/property/property.h"
#include "engine/framework/app.h"
#include "engine/framework/main_system.h"
#include "engine/render/shadow_system.h"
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
    applyStartupMode();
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

uint32_t sVyrRender::getShadowMapSize(int32_t size)
{
    switch (size) {
        case 1:
            return 1024;
        case 2:
            return 2048;
        default:
            return 512;
    }
}

int32_t sVyrRender::chooseDefaultMode(std::span<const DisplayMode> modes)
{
    constexpr int32_t kWidth = 1920;
    constexpr int32_t kHeight = 1080;
    int32_t best = -1;
    int32_t bestWidth = 0;
    int32_t bestHeight = 0;
    for (size_t i = 0; i < modes.size(); ++i) {
        const int32_t dw = std::abs(kWidth - int32_t(modes[i].width));
        const int32_t dh = std::abs(kHeight - int32_t(modes[i].height));
        if (dw == 0 && dh == 0)
            return int32_t(i);
        if (best < 0 || dw < bestWidth || (dw == bestWidth && dh < bestHeight)) {
            best = int32_t(i);
            bestWidth = dw;
            bestHeight = dh;
        }
    }
    return best;
}

sRender::Size sVyrRender::fitToDisplay(uint32_t aspect, Size display)
{
    return fitScreen(aspect, display);
}

uint32_t sVyrRender::getModeCount() const
{
    return uint32_t(getResolutionItems().size());
}

const char* sVyrRender::getModeName(int32_t index) const
{
    if (index < 0 || uint32_t(index) >= getModeCount())
        return nullptr;
    return getResolutionItems()[size_t(index)].name;
}

int32_t sVyrRender::getCurrentModeIndex() const
{
    char name[32];
    std::snprintf(name, sizeof(name), "%dx%d", int(getBackBufferSize().width), int(getBackBufferSize().height));
    for (uint32_t i = 0; i < getModeCount(); ++i) {
        if (std::strcmp(getModeName(int32_t(i)), name) == 0)
            return int32_t(i);
    }
    return -1;
}

void sVyrRender::setModeByIndex(int32_t index)
{
    if (index >= 0 && uint32_t(index) < getModeCount())
        setResolution(uint32_t(index));
}

void sVyrRender::applyStartupMode()
{
    // One mode per size, in list order, as the resolution items hold them.
    std::vector<DisplayMode> modes;
    for (uint32_t i = 0; i < getModeCount(); ++i) {
        for (const DisplayMode& mode : getModeList()) {
            if (mode.sizeText == getModeName(int32_t(i))) {
                modes.push_back(mode);
                break;
            }
        }
    }
    const KxString saved = KxRegistry::getInstance().getString("DISPLAY", "Resolution", "NONE");
    for (const DisplayMode& mode : modes) {
        if (mode.sizeText == saved.getText())
            return;
    }
    setModeByIndex(chooseDefaultMode(modes));
}

sRender::Size sVyrRender::getDisplaySize() const
{
    int32_t width = 0;
    int32_t height = 0;
    if (sApp* app = sApp::mpInstance;
        app && app->getWindowSystem().getDesktopSize(width, height) && width > 0 && height > 0)
        return {uint32_t(width), uint32_t(height)};
    return getBackBufferSize();
}

void sVyrRender::setFullScreen(bool on)
{
    on = on && isFullScreenAllowed();
    if (on == isFullScreen())
        return;
    // The engine's reset tests the device first and asks for the size, the
    // window mode and (leaving full screen) no refresh-rate change.
    resetDevice(on, fitToDisplay(getAspect(), getDisplaySize()), false);
}

void sVyrRender::setSceneDrawing(bool on)
{
    mbSkipSceneDraw = !on;
    sShadow* shadows = sShadow::mpInstance;
    if (!shadows)
        return;
    if (on) {
        shadows->setupCache(getShadowMapSize(0));
        shadows->mbDraw = true;
        shadows->mMode = 2;
    } else {
        shadows->mMode = 0;
        shadows->mbDraw = false;
    }
}
