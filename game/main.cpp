#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/io/file.h"
#include "engine/core/io/registry.h"
#include "engine/framework/app.h"
#include "engine/framework/core_lifecycle.h"
#include "game/game_systems/heap_setup.h"
#include "game/game_systems/vyr_main.h"
#include "platform/process.h"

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

// A lock folder that cannot be used (the conventional "cannot create"
// status), told apart from a second copy's 1.
constexpr int kLockUnusableExitCode = 73;

void say(const std::string& line)
{
    platform::writeError(line + "\n");
}

std::string systemPath(const char* enginePath)
{
    char path[KxFile::kMaxPath * 3];
    KxFile::toSystemPath(enginePath, path);
    return path;
}

// Help or a command-line mistake: the exit code after the list or one line.
int reportOptions(const cAppOptions& options)
{
    if (options.verdict == cAppOptions::Verdict::Help) {
        std::fputs("Usage: game [options]\n", stdout);
        std::fputs(cAppOptions::usage(), stdout);
        return 0;
    }
    say(options.error + " (see --help)");
    return cAppOptions::kUsageExitCode;
}

// The exit code for a create that failed, after one line saying why.
int reportCreateFailure(const sApp& app)
{
    const char* lock = app.getInstanceGuard().getPath();
    switch (app.getCreateFailure()) {
        case sApp::CreateFailure::AlreadyRunning:
            say(std::string("The game is already running (it holds the lock \"") + lock + "\").");
            return 1;
        case sApp::CreateFailure::LockUnusable:
            say(std::string("The lock file \"") + lock +
                "\" cannot be used: " + std::strerror(app.getInstanceGuard().getErrorNumber()) + ".");
            return kLockUnusableExitCode;
        case sApp::CreateFailure::NoWindow:
            say("The main window could not be made.");
            return 1;
        case sApp::CreateFailure::Options:
        case sApp::CreateFailure::NotMainSystem:
        case sApp::CreateFailure::NoMainThread:
        case sApp::CreateFailure::None:
            break;
    }
    say("The game could not start.");
    return 1;
}

// Reads the settings, starts the application and runs it: the exit code.
int runGame(sApp& app)
{
    if (app.getOptions().verdict != cAppOptions::Verdict::Run)
        return reportOptions(app.getOptions());
    KxRegistry& registry = KxRegistry::getInstance();
    registry.setProtectedKeys(kUnsavedKeys);
    if (!registry.setup(KxRegistry::KIND_INI, "OSTREL/NIGHTFERN LEDGER2", true)) {
        say("No settings folder could be named (neither XDG_CONFIG_HOME nor HOME); the settings go to \"" +
            systemPath(registry.getPath()) + "\".");
    }
    if (!app.create("NIGHTFERN LEDGER 2 / VYRMARK LEDGER 2", &sVyrMain::DTI()))
        return reportCreateFailure(app);
    say(std::string(app.getWindowSystem().hasDisplay() ? "Running in a window" : "Running headless") +
        "; settings in \"" + systemPath(registry.getPath()) + "\".");
    const int exitCode = app.run();
    say("Ended with exit code " + std::to_string(exitCode) + ".");
    return exitCode;
}

} // namespace

// The game's entry: the application first, then the memory categories and
// heaps, then the settings file; the application runs the game's main
// system until the window closes. Options: see cAppOptions ("--help").
int main(int argc, char** argv)
{
    int exitCode = 1;
    {
        sApp app(sApp::buildCommandLine(argc, argv).getText());
        setupHeapCategories();
        exitCode = runGame(app);
    }
    finalizeEngineCore();
    return exitCode;
}
