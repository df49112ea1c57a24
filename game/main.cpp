#include "engine/core/io/registry.h"
#include "engine/framework/app.h"
#include "engine/framework/core_lifecycle.h"
#include "game/game_systems/heap_setup.h"
#include "game/game_systems/vyr_main.h"

namespace {

// Settings the game reads from "config.ini" but never writes back.
constexpr KxRegistry::ProtectedKey kUnsavedKeys[] = {
    {"DEVELOP", "BackgroundMove"},
    {"GAME", "MouseBaseSpeed"},
    {"GRAPHICS", "AntiAlias"},
    {"GRAPHICS", "HDR"},
    {"GRAPHICS", "DeferredLightingLight"},
    {"GRAPHICS", "DeferredLightingHDR"},
    {"GRAPHICS", "SLI"},
    {"GRAPHICS", "Stereo"},
    {"GRAPHICS", "TextureMipLimite"},
    {"CPU", "JobThread"},
    {"CPU", "RenderingThread"},
    {nullptr, nullptr},
};

} // namespace

// The game's entry: the application first, then the memory categories and
// heaps, then the settings file; the application runs the game's main
// system until the window closes. Options: "--headless" and "--frames N"
// (see sApp).
int main(int argc, char** argv)
{
    int exitCode = 1;
    {
        sApp app(sApp::buildCommandLine(argc, argv).getText());
        setupHeapCategories();
        KxRegistry& registry = KxRegistry::getInstance();
        registry.setProtectedKeys(kUnsavedKeys);
        registry.setup(KxRegistry::KIND_INI, "OSTREL/NIGHTFERN LEDGER2", true);
        if (app.create("NIGHTFERN LEDGER 2 / VYRMARK LEDGER 2", &sVyrMain::DTI()))
            exitCode = app.run();
    }
    finalizeEngineCore();
    return exitCode;
}
