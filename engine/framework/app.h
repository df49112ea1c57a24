#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/core/base/rect.h"
#include "engine/core/base/string.h"
#include "engine/framework/app_options.h"
#include "engine/framework/system.h"
#include "engine/framework/ui_request_slot.h"
#include "platform/input/input_devices.h"
#include "platform/instance_guard.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "platform/window_quit_signals.h"

class KxProperty;
class sMain;

// The application: the program's first object and its last. The entry
// point builds it on its own stack, then calls create and run. The thread
// that built it becomes the user-interface thread: it owns the windows,
// pumps their messages and serves the request slot; it never does game
// work. The main thread, created by the constructor and started by create,
// builds the game's main system from its type record and runs one frame
// after the other until the user-interface thread raises the exit flag.
// The application also owns the single-instance guard, the parsed command
// line, the language index and the table of configuration items (the item
// operations live in app_item.cpp). Reached through mpInstance.
//
// Command-line options of the engine (cAppOptions): "--headless" runs
// without a window even where a display exists; "--frames N" ends the
// program after N frames through the main system's quit; "--help" and any
// unknown argument stop create before anything starts. The first SIGINT,
// SIGTERM or SIGHUP closes the program as the main window's close box does.
class sApp : public cSystem {
    KX_DTI_DECLARE(sApp)

public:
    class Item;

    // The owner's optional callbacks of a configuration item.
    using EnableFn = bool (*)(KxObject* owner);
    using MaskFn = uint32_t (*)(KxObject* owner);
    // One row of an enumeration item's table; a table ends with a null name.
    struct EnumValue {
        const char* name;
        int32_t value;
    };

    // Configuration groups: the sections of "config.ini".
    enum Group : uint16_t {
        GROUP_GAME = 0x01,
        GROUP_GRAPHICS = 0x02,
        GROUP_SOUNDS = 0x04,
        GROUP_DISPLAY = 0x08,
        GROUP_ETC = 0x10,
        GROUP_DEVELOP = 0x20,
        GROUP_CPU = 0x40,
        GROUP_JOYPAD = 0x80,
        GROUP_ALL = 0xFFFF,
    };
    static constexpr uint32_t kGroupCount = 8;
    static constexpr uint32_t kMaxItems = 256;
    static constexpr uint32_t kGroupTextSize = 512;

    // The language index of a name missing from the table, or of no client.
    static constexpr int32_t kLanguageUnknown = 28;

    // A window's drawing-area size.
    struct Resolution {
        int32_t width;
        int32_t height;
    };

    // The command line is one text: the program's name first, then the
    // arguments, separated by blanks, quoted when they hold blanks. Sets
    // mpInstance, installs the fatal-error box, picks the window back end
    // (see the class comment), switches the screen saver off, reads the
    // language from the store client and creates the main thread suspended.
    explicit sApp(const char* commandLine);
    // Ends a main thread that run did not end (as run does), releases the
    // single-instance guard, frees the command line, switches the screen
    // saver back on and closes the windows.
    ~sApp() override;

    // Why create answered false.
    enum class CreateFailure : uint32_t {
        None,
        Options,        // the arguments asked for help or held a mistake
        NotMainSystem,  // the type is not a concrete class derived from sMain
        AlreadyRunning, // another instance holds the lock
        LockUnusable,   // the lock file cannot be made or locked
        NoWindow,       // the main window cannot be made, headless either
        NoMainThread,
    };

    // Takes the single-instance lock named after the main system's class,
    // creates the windows and starts the main thread, which builds an
    // object of mainSystemType (a class derived from sMain). A window the
    // display cannot make falls back to running headless, with one line
    // saying so. False, with getCreateFailure telling why, when the
    // arguments do not ask for a run, another instance holds the lock, the
    // lock cannot be used, the type is not such a class or no main window
    // can be made; the caller then ends with exit code 1 (2 for a
    // command-line mistake).
    bool create(const char* title, const KxDTI* mainSystemType);
    CreateFailure getCreateFailure() const { return mCreateFailure; }
    const cAppOptions& getOptions() const { return mOptions; }
    const platform::InstanceGuard& getInstanceGuard() const { return mInstanceGuard; }
    // The user-interface loop: returns the exit code of the quit message
    // once the main thread has ended.
    int32_t run();

    // The configuration items' and the application's own properties.
    void registerProperties(KxPropertyList* list) override;
    // The configuration items' menu entries, group by group.
    void createMenuProperty(KxPropertyList* menu) override;

    // ---- Requests to the user-interface thread ----
    // Each blocks its caller until served, unless said otherwise; made on
    // the user-interface thread itself they run at once. Once run has
    // ended they are refused: nothing happens and the answer is 0.

    // A borderless window around the rectangle (left, top, right, bottom);
    // 0 when it cannot be made.
    platform::WindowId requestCreateExternalRegion(const KxRect& rect, bool activate);
    // Returns once the request is handed over.
    void requestDestroyExternalRegion(platform::WindowId window);
    // Runs the function on the user-interface thread and returns its
    // result: the device calls that must run on the window's thread.
    int32_t requestCall(int32_t (*function)(void* argument), void* argument);
    // Returns at once; the cursor changes at the next service.
    void setCursorVisible(bool visible);
    // Any thread, returns at once: the main window's destruction, which
    // stores the window positions and posts the quit message.
    void requestDestroyMainWindow();
    // User-interface thread: serves the request slot and the cursor
    // request; true when either had something to do. A paint that waits
    // for a lock the main thread may hold keeps serving through it.
    bool serviceUIThreadRequest();
    // What the main window's paint message runs (the renderer's present);
    // null removes it, waiting for a paint under way.
    using PaintHandler = void (*)(void* context);
    void setPaintHandler(PaintHandler handler, void* context);

    // ---- State ----

    // Keep taking frames while another program has the focus.
    void setBackgroundMove(bool on) { mbBackgroundMove.store(on, std::memory_order_release); }
    bool getBackgroundMove() const { return mbBackgroundMove.load(std::memory_order_acquire); }
    bool isActive() const { return mbActive.load(std::memory_order_acquire); }
    bool isExiting() const { return mbExit.load(std::memory_order_acquire); }
    int32_t getLanguage() const { return mLanguage; }
    bool isMultiDisplay() const { return mOptions.multiDisplay; }
    // 0 when the frame count is not limited.
    uint32_t getFrameLimit() const { return mOptions.frameLimit; }
    // The windows belong to the user-interface thread; other threads use
    // only the calls the window system marks "any thread".
    platform::WindowSystem& getWindowSystem() { return *mpWindows; }
    platform::WindowId getMainWindow() const { return mMainWindow; }
    platform::WindowId getSubWindow() const { return mSubWindow; }

    // ---- Configuration items (app_item.cpp) ----

    // Each registration answers false, creating nothing, when kMaxItems
    // items exist. The description names the owner's member (its name is
    // the key) and is read and written through the property system.
    bool addSwitchItem(uint16_t group, const KxProperty& description, EnableFn enable);
    bool addEnumItem(uint16_t group, const KxProperty& description, const EnumValue* table, MaskFn allowedMask,
                     EnableFn enable);
    // Values are accepted only when the description's type is f32.
    bool addRealItem(uint16_t group, const KxProperty& description, float minimum, float maximum, EnableFn enable);
    bool addIntItem(uint16_t group, const KxProperty& description, int32_t minimum, int32_t maximum, EnableFn enable);
    // The common step; null when the table is full.
    Item* addItem(uint8_t kind, uint16_t group, const KxProperty& description, EnableFn enable);

    Item* getItem(uint32_t n) const { return n < mItemCount && n < kMaxItems ? mpItems[n] : nullptr; }
    uint32_t getItemCount() const { return mItemCount; }
    // The index of the first item in one of the groups whose name matches
    // without regard to ASCII letter case; -1 when none.
    int32_t findItem(const char* name, uint16_t groups) const;
    // Reads the items of the groups from the settings store; a missing key
    // leaves the value as it is.
    void loadConfig(uint16_t groups);
    // Writes every item, in each of its groups' sections. False when the
    // settings file could not be written; the file then keeps what it
    // held, and the first such failure is reported on the error output.
    bool saveConfig();
    void deleteItems();
    // The description of the groups' hardware (at most 511 characters).
    void setGroupText(uint16_t groups, const char* text);
    const char* getGroupText(uint32_t groupIndex) const;

    // The section name and group bit of the n-th group in the fixed order.
    static const char* getGroupName(uint32_t n);
    static uint16_t getGroupBit(uint32_t n);

    // ---- Helpers with no state ----

    // The language index of a store language name (exact match).
    static int32_t findLanguage(const char* name);
    // A "Resolution" text as a window size: the first two runs of
    // characters other than blanks, '_', '-' and letters are width and
    // height (1280 and 720 when missing), clamped to 640-8192 by 480-8192.
    static Resolution parseResolution(const char* text);

    // The process-wide argument list: parses the text (a leading "@file"
    // takes the file's first line as the start of the command line) and
    // replaces the list. A missing response file is the file object's
    // fatal error.
    static void parseCommandLine(const char* text);
    // The entry point's arguments as one command line: each argument that
    // is empty or holds a blank or tab is enclosed in double quotes.
    static KxString buildCommandLine(int argc, const char* const* argv);
    static void freeCommandLine();
    static uint32_t getArgCount() { return msArgCount; }
    static const char* getArg(uint32_t n) { return n < msArgCount ? msppArgs[n] : nullptr; }

    static sApp* mpInstance;

private:
    static uint32_t mainThreadEntry(void* app);
    uint32_t mainThreadProc();
    static void fatalErrorBox(const char* text, uintptr_t app);
    static void serveRequest(cUIRequestSlot::Request& request, void* app);

    bool createWindow(const char* title);
    void destroyWindows();
    // One line on the error output, the first time only.
    void reportSettingsNotSaved();
    platform::WindowId createExternalRegionWindow(const KxRect& rect, bool activate);
    // Raises the exit flag and serves the windows until the main thread has
    // ended, writing and deleting the items between its last frame and the
    // main system's deletion; then closes the request slot. Once.
    void endMainThread();
    // One message of the windows, as the window procedure handles it.
    void handleMessage(const platform::WindowEvent& event);
    void activate(bool on);

    // The user-interface thread's windows; created by the constructor.
    std::unique_ptr<platform::WindowSystem> mpWindows;
    // The input devices, fed by this thread and read by the main thread's
    // input systems; created by the constructor.
    std::unique_ptr<platform::InputDevices> mpInput;
    platform::InstanceGuard mInstanceGuard;
    platform::QuitSignals mQuitSignals;
    platform::WindowId mMainWindow = 0;
    platform::WindowId mSubWindow = 0;

    Item* mpItems[kMaxItems] = {};
    uint32_t mItemCount = 0;
    char mGroupTexts[kGroupCount][kGroupTextSize] = {};

    cAppOptions mOptions;
    CreateFailure mCreateFailure = CreateFailure::None;
    int32_t mLanguage = kLanguageUnknown;
    bool mbSteamClient = false;
    bool mbMainThreadStarted = false;
    // Settings failures are told once, however often the items are saved.
    bool mbSaveFailureReported = false;
    uint32_t mMainSystemId = 0;

    // The main thread's main system, while it exists.
    std::atomic<sMain*> mpMainSystem{nullptr};
    // Flags between the two threads.
    std::atomic<bool> mbBackgroundMove{false};
    std::atomic<bool> mbActive{false};
    std::atomic<bool> mbExit{false};
    // Shut-down handshake: the main thread has taken its last frame; the
    // user-interface thread has written and deleted the items, so the main
    // thread may delete the main system (whose members the items name).
    std::atomic<bool> mbFramesStopped{false};
    std::atomic<bool> mbItemsReleased{false};

    cUIRequestSlot mRequests;
    // Held while the paint handler runs or changes.
    std::mutex mPaintLock;
    PaintHandler mpPaintHandler = nullptr;
    void* mpPaintContext = nullptr;
    platform::Thread mMainThread;

    static char** msppArgs;
    static uint32_t msArgCount;
};
