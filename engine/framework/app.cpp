#include "engine/framework/app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/base/string.h"
#include "engine/core/io/file.h"
#include "engine/core/io/registry.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/object/fatal_error.h"
#include "engine/framework/app_item.h"
#include "engine/framework/keyboard.h"
#include "engine/framework/main_system.h"
#include "engine/framework/mouse.h"
#include "engine/framework/pad.h"
#include "platform/http/http.h"
#include "platform/online/online.h"
#include "platform/process.h"
#include "platform/shift_jis.h"

KX_DTI_DEFINE_RECORD(sApp, "sApp", cSystem, 0, 0, KxDTI)

sApp* sApp::mpInstance = nullptr;
char** sApp::msppArgs = nullptr;
uint32_t sApp::msArgCount = 0;

namespace {

struct LanguageRow {
    const char* name;
    int32_t index;
};

// Store language names and the game's language indexes; 19, 21 and 23 have
// no store name.
constexpr LanguageRow kLanguages[] = {
    {"japanese", 0}, {"english", 1},    {"french", 2},   {"spanish", 3},    {"german", 4},
    {"italian", 5},  {"koreana", 6},    {"tchinese", 7}, {"schinese", 8},   {"portuguese", 9},
    {"russian", 10}, {"polish", 11},    {"dutch", 12},   {"finnish", 13},   {"swedish", 14},
    {"danish", 15},  {"norwegian", 16}, {"czech", 17},   {"hungarian", 18}, {"brazilian", 20},
    {"turkish", 22}, {"arabic", 24},    {"thai", 25},    {"greek", 26},     {"ukrainian", 27},
};

constexpr int32_t kDefaultWidth = 1280;
constexpr int32_t kDefaultHeight = 720;
constexpr int32_t kMainWindowDefaultPosition = 32;
constexpr int32_t kSubWindowDefaultPosition = 64;
// A response file's first line longer than this is cut.
constexpr uint32_t kMaxResponseBytes = 32768;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isResolutionSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '_' || c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The command line is parsed before the game's heaps exist and freed after:
// its blocks go back to the allocator that made them, not to whatever
// serves the GLOBAL category by then.
KxAllocator* gpCommandLineAllocator = nullptr;

void* allocArgs(uint32_t size)
{
    return gpCommandLineAllocator ? gpCommandLineAllocator->allocate(size, 16) : nullptr;
}

void freeArgs(void* p)
{
    if (gpCommandLineAllocator)
        gpCommandLineAllocator->free(p);
}

char* copyText(const char* text, uint32_t length)
{
    char* copy = static_cast<char*>(allocArgs(length + 1));
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

// The command line with a leading "@file" replaced by the file's first
// line; null when memory runs out.
char* expandResponseFile(const char* text)
{
    while (isBlank(*text))
        ++text;
    if (*text != '@')
        return copyText(text, static_cast<uint32_t>(std::strlen(text)));

    const char* name = text + 1;
    if (*name == '"')
        ++name;
    const char* rest = name;
    while (*rest && !isBlank(*rest))
        ++rest;
    uint32_t nameLength = static_cast<uint32_t>(rest - name);
    if (nameLength > 0 && name[nameLength - 1] == '"')
        --nameLength;
    char path[KxFile::kMaxPath] = {};
    std::memcpy(path, name, nameLength < KxFile::kMaxPath ? nameLength : KxFile::kMaxPath - 1);

    // A file that cannot be opened is the file object's fatal error.
    KxFile file(path, KxFile::MODE_READ);
    const uint32_t size = file.getSize();
    const uint32_t wanted = size < kMaxResponseBytes ? size : kMaxResponseBytes;
    char* content = static_cast<char*>(allocArgs(wanted + 1));
    if (!content)
        return nullptr;
    const uint32_t got = file.read(content, wanted);
    content[got] = '\0';

    // The first line; double-byte characters are stepped over whole.
    uint32_t line = 0;
    while (content[line] && content[line] != '\r' && content[line] != '\n')
        line += static_cast<uint32_t>(platform::shiftJisCharLength(content + line));

    const uint32_t restLength = static_cast<uint32_t>(std::strlen(rest));
    char* joined = static_cast<char*>(allocArgs(line + restLength + 1));
    if (joined) {
        std::memcpy(joined, content, line);
        std::memcpy(joined + line, rest, restLength + 1);
    }
    freeArgs(content);
    return joined;
}

} // namespace

// ---- Helpers with no state ----

int32_t sApp::findLanguage(const char* name)
{
    if (!name)
        return kLanguageUnknown;
    for (const LanguageRow& row : kLanguages)
        if (std::strcmp(row.name, name) == 0)
            return row.index;
    return kLanguageUnknown;
}

sApp::Resolution sApp::parseResolution(const char* text)
{
    int32_t numbers[2] = {kDefaultWidth, kDefaultHeight};
    uint32_t found = 0;
    const char* p = text ? text : "";
    while (*p && found < 2) {
        while (*p && isResolutionSeparator(*p))
            ++p;
        if (!*p)
            break;
        const char* run = p;
        while (*p && !isResolutionSeparator(*p))
            ++p;
        // The run as a decimal number (leading digits; none reads 0),
        // saturated well above the clamp.
        int64_t value = 0;
        for (const char* d = run; d < p && *d >= '0' && *d <= '9' && value < 100000; ++d)
            value = value * 10 + (*d - '0');
        numbers[found++] = static_cast<int32_t>(value);
    }
    auto clamp = [](int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; };
    return {clamp(numbers[0], 640, 8192), clamp(numbers[1], 480, 8192)};
}

void sApp::parseCommandLine(const char* text)
{
    freeCommandLine();
    gpCommandLineAllocator = KxAllocator::getCategoryAllocator(KxMemoryAllocator::GLOBAL);
    char* line = expandResponseFile(text ? text : "");
    if (!line)
        return;

    // Arguments go into a scratch copy one after the other, each ended by
    // a zero; the scratch copy is never longer than the line.
    const uint32_t length = static_cast<uint32_t>(std::strlen(line));
    char* scratch = static_cast<char*>(allocArgs(length + 1));
    if (!scratch) {
        freeArgs(line);
        return;
    }
    uint32_t count = 0;
    uint32_t out = 0;
    for (uint32_t i = 0; line[i];) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        bool quoted = false;
        while (line[i]) {
            if (platform::shiftJisCharLength(line + i) == 2) {
                scratch[out++] = line[i++];
                scratch[out++] = line[i++];
                continue;
            }
            if (!quoted && isBlank(line[i]))
                break;
            if (line[i] == '"')
                quoted = !quoted;
            scratch[out++] = line[i++];
        }
        scratch[out++] = '\0';
        ++count;
    }

    msppArgs = count ? static_cast<char**>(allocArgs(count * sizeof(char*))) : nullptr;
    if (msppArgs) {
        const char* arg = scratch;
        for (uint32_t n = 0; n < count; ++n) {
            uint32_t argLength = static_cast<uint32_t>(std::strlen(arg));
            const char* next = arg + argLength + 1;
            if (argLength >= 2 && arg[0] == '"' && arg[argLength - 1] == '"') {
                ++arg;
                argLength -= 2;
            }
            msppArgs[n] = copyText(arg, argLength);
            if (msppArgs[n])
                msArgCount = n + 1;
            else
                break;
            arg = next;
        }
    }
    freeArgs(scratch);
    freeArgs(line);
}

KxString sApp::buildCommandLine(int argc, const char* const* argv)
{
    KxString line;
    for (int n = 0; n < argc; ++n) {
        const char* arg = argv[n] ? argv[n] : "";
        if (n != 0)
            line.appendChar(' ');
        const bool quote = !arg[0] || std::strpbrk(arg, " \t");
        if (quote)
            line.appendChar('"');
        line.append(arg);
        if (quote)
            line.appendChar('"');
    }
    return line;
}

void sApp::freeCommandLine()
{
    for (uint32_t n = 0; n < msArgCount; ++n)
        freeArgs(msppArgs[n]);
    if (msppArgs)
        freeArgs(msppArgs);
    msppArgs = nullptr;
    msArgCount = 0;
}

// ---- Life cycle ----

sApp::sApp(const char* commandLine)
    : mRequests(&sApp::serveRequest, this), mMainThread(&sApp::mainThreadEntry, this, 0, "MainThread")
{
    setFatalErrorHandler(&sApp::fatalErrorBox, reinterpret_cast<uintptr_t>(this));
    mpInstance = this;
    mRequests.setServerThread(platform::currentThreadId());

    parseCommandLine(commandLine);
    mOptions = cAppOptions::read(msArgCount > 1 ? msppArgs + 1 : nullptr, msArgCount > 1 ? msArgCount - 1 : 0);
    // Help and mistakes end before anything is shown.
    const bool headless = mOptions.headless || mOptions.verdict != cAppOptions::Verdict::Run;
    mpWindows =
        platform::createWindowSystem(headless ? platform::WindowBackend::Headless : platform::WindowBackend::Automatic);
    mpWindows->setScreenSaverEnabled(false);
    mpInput = platform::createInputDevices(mpWindows->hasDisplay() ? platform::InputBackend::Automatic
                                                                   : platform::InputBackend::Headless);
    platform::setInputDevices(mpInput.get());

    platform::online::Client& steam = platform::online::client(0);
    mbSteamClient = steam.init();
    if (mbSteamClient)
        mLanguage = findLanguage(steam.getCurrentGameLanguage());
}

sApp::~sApp()
{
    // A main thread that run never saw to its end.
    endMainThread();
    deleteItems();
    freeCommandLine();
    setFatalErrorHandler(nullptr, 0);
    mpWindows->setScreenSaverEnabled(true);
    destroyWindows();
    if (platform::getInputDevices() == mpInput.get())
        platform::setInputDevices(nullptr);
    mpInput.reset();
    mpWindows.reset();
    mInstanceGuard.release();
    if (mpInstance == this)
        mpInstance = nullptr;
}

bool sApp::create(const char* title, const KxDTI* mainSystemType)
{
    auto failWith = [this](CreateFailure failure) {
        mCreateFailure = failure;
        return false;
    };
    if (mOptions.verdict != cAppOptions::Verdict::Run)
        return failWith(CreateFailure::Options);
    bool isMainSystem = false;
    for (const KxDTI* record = mainSystemType; record && !isMainSystem; record = record->getParent())
        isMainSystem = record->isSameClass(&sMain::DTI());
    if (!isMainSystem || mainSystemType->isAbstract())
        return failWith(CreateFailure::NotMainSystem);
    switch (mInstanceGuard.acquire(mainSystemType->getName())) {
        case platform::InstanceGuard::Result::Acquired:
            break;
        case platform::InstanceGuard::Result::Busy:
            return failWith(CreateFailure::AlreadyRunning);
        case platform::InstanceGuard::Result::Unusable:
            return failWith(CreateFailure::LockUnusable);
    }
    if (!createWindow(title)) {
        if (!mpWindows->hasDisplay())
            return failWith(CreateFailure::NoWindow);
        // A display that cannot make the window: run without one.
        destroyWindows();
        platform::writeError("The window could not be made on this display; running without a window.\n");
        mpWindows = platform::createWindowSystem(platform::WindowBackend::Headless);
        mpWindows->setScreenSaverEnabled(false);
        if (!createWindow(title))
            return failWith(CreateFailure::NoWindow);
    }
    mMainSystemId = mainSystemType->getID();
    mbMainThreadStarted = mMainThread.resume();
    if (!mbMainThreadStarted)
        return failWith(CreateFailure::NoMainThread);
    return true;
}

void sApp::destroyWindows()
{
    if (mSubWindow)
        mpWindows->destroyWindow(mSubWindow);
    if (mMainWindow)
        mpWindows->destroyWindow(mMainWindow);
    mSubWindow = 0;
    mMainWindow = 0;
}

bool sApp::createWindow(const char* title)
{
    const KxRegistry& registry = KxRegistry::getInstance();
    char defaultResolution[16];
    std::snprintf(defaultResolution, sizeof(defaultResolution), "%dx%d", kDefaultWidth, kDefaultHeight);
    const Resolution size = parseResolution(registry.getString("DISPLAY", "Resolution", defaultResolution).getText());

    platform::WindowDesc desc;
    desc.title = title ? title : "";
    desc.x = registry.getInt("Window", "MainX", kMainWindowDefaultPosition);
    desc.y = registry.getInt("Window", "MainY", kMainWindowDefaultPosition);
    desc.clientWidth = size.width;
    desc.clientHeight = size.height;
    mMainWindow = mpWindows->createWindow(desc);
    if (!mMainWindow)
        return false;
    mpInput->setMainWindow(mMainWindow);

    if (isMultiDisplay()) {
        desc.title = "SubDisplay";
        desc.x = registry.getInt("Window", "SubX", kSubWindowDefaultPosition);
        desc.y = registry.getInt("Window", "SubY", kSubWindowDefaultPosition);
        mSubWindow = mpWindows->createWindow(desc);
    }
    // Neither an input-method status window nor an accelerator table exists
    // here; dropped files arrive as messages without being asked for.
    mpWindows->showWindow(mMainWindow, true);
    if (mSubWindow)
        mpWindows->showWindow(mSubWindow, false);
    return true;
}

// ---- The user-interface thread ----

int32_t sApp::run()
{
    mRequests.setServerThread(platform::currentThreadId());
    platform::online::Client& steam = platform::online::client(0);
    int32_t exitCode = 0;
    for (bool quit = false; !quit;) {
        bool busy = false;
        platform::WindowEvent event;
        while (mpWindows->pollEvent(event)) {
            busy = true;
            if (event.message == platform::WindowMessage::Quit) {
                quit = true;
                exitCode = event.value;
                break;
            }
            handleMessage(event);
        }
        // The keyboard and mouse snapshots the main thread reads.
        mpInput->pump();
        if (!quit && mQuitSignals.take()) {
            handleMessage({platform::WindowMessage::CloseRequest, mMainWindow, 0, {}});
            busy = true;
        }
        if (mbSteamClient)
            steam.runCallbacks();
        // HTTP completions are delivered here, with or without a store client.
        busy |= platform::http::pump() != 0;
        busy |= serviceUIThreadRequest();
        if (!quit && !busy)
            mRequests.waitForWork(1);
    }

    endMainThread();
    if (mbSteamClient)
        steam.shutdown();
    return exitCode;
}

void sApp::endMainThread()
{
    if (!mbMainThreadStarted || mbItemsReleased.load(std::memory_order_acquire))
        return;
    // Keeps the windows answering and the slot served while the main
    // thread finishes; a further quit message changes nothing.
    auto pumpUntil = [this](auto done) {
        while (!done()) {
            bool busy = false;
            platform::WindowEvent event;
            if (mpWindows->pollEvent(event)) {
                busy = true;
                if (event.message != platform::WindowMessage::Quit)
                    handleMessage(event);
            }
            busy |= serviceUIThreadRequest();
            if (!busy)
                mRequests.waitForWork(1);
        }
    };

    // The items name members of systems the main thread changes during
    // its frames: they are written once it has taken its last frame, and
    // before it deletes the systems.
    mbExit.store(true, std::memory_order_release);
    pumpUntil([this] { return mbFramesStopped.load(std::memory_order_acquire); });
    saveConfig();
    deleteItems();
    mbItemsReleased.store(true, std::memory_order_release);
    mbItemsReleased.notify_all();
    pumpUntil([this] { return mMainThread.exitCode() != platform::Thread::kStillActive; });
    mRequests.close();
}

void sApp::handleMessage(const platform::WindowEvent& event)
{
    using platform::WindowMessage;
    switch (event.message) {
        case WindowMessage::CloseRequest:
            if (event.window == mSubWindow && mSubWindow) {
                // Closing the second display window ends it, and so the program.
                mpWindows->postEvent({WindowMessage::Destroy, event.window, 0, {}});
                return;
            }
            // The external region's window answers to the renderer.
            if (event.window != mMainWindow)
                return;
            if (sMain* main = mpMainSystem.load(std::memory_order_acquire)) {
                if (main->canClose())
                    main->quit();
            } else {
                // Nothing to ask yet: the window closes.
                requestDestroyMainWindow();
            }
            return;
        case WindowMessage::Destroy:
            if (event.window == mMainWindow) {
                // A minimised window's position is not where it was shown.
                if (!mpWindows->isMinimized(mMainWindow)) {
                    KxRegistry& registry = KxRegistry::getInstance();
                    int32_t x = 0;
                    int32_t y = 0;
                    bool saved = true;
                    if (mpWindows->getPosition(mMainWindow, x, y))
                        saved = registry.setInt("Window", "MainX", x) && registry.setInt("Window", "MainY", y);
                    if (saved && mSubWindow && mpWindows->getPosition(mSubWindow, x, y))
                        saved = registry.setInt("Window", "SubX", x) && registry.setInt("Window", "SubY", y);
                    if (!saved)
                        reportSettingsNotSaved();
                }
            } else if (event.window == mSubWindow && mSubWindow) {
                mpWindows->destroyWindow(mSubWindow);
                mSubWindow = 0;
            } else {
                return;
            }
            mpWindows->postEvent({WindowMessage::Quit, 0, 0, {}});
            return;
        case WindowMessage::FocusGained:
            if (!mpWindows->isMinimized(event.window))
                activate(true);
            return;
        case WindowMessage::FocusLost:
            // The motion gathered meanwhile belongs to another program.
            sMouse::skipMotionOfInstance();
            mpInput->clipCursor(nullptr);
            activate(false);
            return;
        case WindowMessage::Expose:
            if (event.window == mMainWindow) {
                std::lock_guard guard(mPaintLock);
                if (mpPaintHandler)
                    mpPaintHandler(mpPaintContext);
            }
            return;
        case WindowMessage::KeyDown: // keys reach the game through the keyboard system
        case WindowMessage::AltF4:   // does not close the window
        case WindowMessage::DropFile:
        case WindowMessage::Quit:
        // Meant for the handlers of other windows (the second display's).
        case WindowMessage::Activate:
        case WindowMessage::CompositionStart:
        case WindowMessage::CompositionEnd:
            return;
    }
}

void sApp::activate(bool on)
{
    mbActive.store(on, std::memory_order_release);
    if (!on)
        sPad::stopAllVibrationOfInstance();
    // The accessibility shortcut keys stay off while the program is active.
    sKeyboard::setShortcutKeysAllowedOfInstance(!on);
    mpWindows->setScreenSaverEnabled(!on);
}

void sApp::setPaintHandler(PaintHandler handler, void* context)
{
    std::lock_guard guard(mPaintLock);
    mpPaintHandler = handler;
    mpPaintContext = context;
}

bool sApp::serviceUIThreadRequest()
{
    bool busy = mRequests.serve();
    bool visible = true;
    if (mRequests.takeCursorRequest(visible)) {
        mpWindows->setCursorVisible(visible);
        busy = true;
    }
    return busy;
}

void sApp::serveRequest(cUIRequestSlot::Request& request, void* app)
{
    sApp& self = *static_cast<sApp*>(app);
    switch (request.code) {
        case cUIRequestSlot::CODE_CREATE_EXTERNAL_REGION:
            request.window = self.createExternalRegionWindow(request.rect, request.activate);
            return;
        case cUIRequestSlot::CODE_DESTROY_EXTERNAL_REGION:
            self.mpWindows->destroyWindow(request.window);
            return;
        case cUIRequestSlot::CODE_CALL:
            request.result = request.function(request.argument);
            return;
        default:
            return;
    }
}

platform::WindowId sApp::createExternalRegionWindow(const KxRect& rect, bool activate)
{
    if (rect.isEmpty())
        return 0;
    platform::WindowDesc desc;
    desc.title = "ExternalRegion";
    desc.x = rect.left;
    desc.y = rect.top;
    desc.clientWidth = rect.right - rect.left;
    desc.clientHeight = rect.bottom - rect.top;
    desc.borderless = true;
    const platform::WindowId window = mpWindows->createWindow(desc);
    if (window)
        mpWindows->showWindow(window, activate);
    return window;
}

// ---- Requests ----

platform::WindowId sApp::requestCreateExternalRegion(const KxRect& rect, bool activate)
{
    cUIRequestSlot::Request request;
    request.code = cUIRequestSlot::CODE_CREATE_EXTERNAL_REGION;
    request.rect = rect;
    request.activate = activate;
    mRequests.submit(request, true);
    return request.window;
}

void sApp::requestDestroyExternalRegion(platform::WindowId window)
{
    if (!window)
        return;
    cUIRequestSlot::Request request;
    request.code = cUIRequestSlot::CODE_DESTROY_EXTERNAL_REGION;
    request.window = window;
    mRequests.submit(request, false);
}

int32_t sApp::requestCall(int32_t (*function)(void* argument), void* argument)
{
    if (!function)
        return 0;
    cUIRequestSlot::Request request;
    request.code = cUIRequestSlot::CODE_CALL;
    request.function = function;
    request.argument = argument;
    mRequests.submit(request, true);
    return request.result;
}

void sApp::setCursorVisible(bool visible)
{
    mRequests.postCursorVisible(visible);
}

void sApp::requestDestroyMainWindow()
{
    mpWindows->postEvent({platform::WindowMessage::Destroy, mMainWindow, 0, {}});
}

// ---- The main thread ----

uint32_t sApp::mainThreadEntry(void* app)
{
    return static_cast<sApp*>(app)->mainThreadProc();
}

uint32_t sApp::mainThreadProc()
{
    const KxDTI* type = KxDTI::findById(mMainSystemId);
    KxObject* object = type ? type->createInstance() : nullptr;
    sMain* main = object ? static_cast<sMain*>(object->castTo(&sMain::DTI())) : nullptr;
    if (!main) {
        // Without a main system there is nothing to run.
        delete object;
        mpWindows->postEvent({platform::WindowMessage::Quit, 0, 1, {}});
    } else {
        mpMainSystem.store(main, std::memory_order_release);
        // The file always holds every item afterwards.
        loadConfig(GROUP_ALL);
        saveConfig();
        uint32_t frames = 0;
        while (!isExiting()) {
            const uint32_t limit = mOptions.frameLimit;
            const bool limitReached = limit != 0 && frames >= limit;
            if (limitReached || (!isActive() && !getBackgroundMove())) {
                platform::Thread::sleep(1);
                continue;
            }
            main->move();
            if (++frames == limit)
                main->quit();
        }
    }

    mbFramesStopped.store(true, std::memory_order_release);
    while (!mbItemsReleased.load(std::memory_order_acquire))
        mbItemsReleased.wait(false, std::memory_order_acquire);
    if (main) {
        mpMainSystem.store(nullptr, std::memory_order_release);
        delete main;
    }
    return 1;
}

void sApp::fatalErrorBox(const char* text, uintptr_t app)
{
    // From the main system's start on (its processor check included); the
    // process ends right after, so a stale read of the pointer on another
    // thread costs at most the box.
    const sApp* self = reinterpret_cast<const sApp*>(app);
    if (sMain::mpInstance)
        self->mpWindows->showErrorBox("Fatal error.", text);
}
