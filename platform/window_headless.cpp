#include <array>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/window.h"

namespace platform {

namespace {

// Windows that exist only as records: tests and machines without a display
// run the whole program through them. Showing a window with activation
// queues the focus message a desktop would send.
class HeadlessWindowSystem final : public WindowSystem {
public:
    bool hasDisplay() const override { return false; }

    WindowId createWindow(const WindowDesc& desc) override
    {
        Record record;
        record.title = desc.title ? desc.title : "";
        record.x = desc.x;
        record.y = desc.y;
        record.width = desc.clientWidth;
        record.height = desc.clientHeight;
        mWindows.push_back(record);
        return static_cast<WindowId>(mWindows.size());
    }

    void destroyWindow(WindowId window) override
    {
        if (Record* record = find(window))
            record->alive = false;
    }

    void showWindow(WindowId window, bool activate) override
    {
        Record* record = find(window);
        if (!record)
            return;
        record->shown = true;
        if (activate)
            postEvent({WindowMessage::FocusGained, window, 0, {}});
    }

    bool isShown(WindowId window) const override
    {
        const Record* record = find(window);
        return record && record->shown;
    }

    bool getPosition(WindowId window, int32_t& x, int32_t& y) const override
    {
        const Record* record = find(window);
        if (!record)
            return false;
        x = record->x;
        y = record->y;
        return true;
    }

    void setPosition(WindowId window, int32_t x, int32_t y) override
    {
        if (Record* record = find(window)) {
            record->x = x;
            record->y = y;
        }
    }

    bool setFullScreen(WindowId window, bool on) override
    {
        Record* record = find(window);
        if (!record)
            return false;
        if (on == record->fullScreen)
            return true;
        if (on) {
            record->saved = {record->x, record->y, record->width, record->height};
            record->x = 0;
            record->y = 0;
            record->width = kDesktopWidth;
            record->height = kDesktopHeight;
        } else {
            record->x = record->saved[0];
            record->y = record->saved[1];
            record->width = record->saved[2];
            record->height = record->saved[3];
        }
        record->fullScreen = on;
        return true;
    }

    bool isFullScreen(WindowId window) const override
    {
        const Record* record = find(window);
        return record && record->fullScreen;
    }

    bool getDesktopSize(int32_t& width, int32_t& height) const override
    {
        width = kDesktopWidth;
        height = kDesktopHeight;
        return true;
    }

    bool getClientSize(WindowId window, int32_t& width, int32_t& height) const override
    {
        const Record* record = find(window);
        if (!record)
            return false;
        width = record->width;
        height = record->height;
        return true;
    }

    std::string getTitle(WindowId window) const override
    {
        const Record* record = find(window);
        return record ? record->title : std::string();
    }

    bool isMinimized(WindowId window) const override
    {
        const Record* record = find(window);
        return record && record->minimized;
    }

    void setMinimized(WindowId window, bool minimized) override
    {
        if (Record* record = find(window))
            record->minimized = minimized;
    }

    bool pollEvent(WindowEvent& event) override
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(mQueueLock);
                if (mQueue.empty())
                    return false;
                event = std::move(mQueue.front());
                mQueue.pop_front();
            }
            if (!dispatchToHandler(event))
                return true;
        }
    }

    void postEvent(const WindowEvent& event) override
    {
        std::lock_guard<std::mutex> guard(mQueueLock);
        mQueue.push_back(event);
    }

    void setCursorVisible(bool visible) override { mbCursorVisible = visible; }
    bool isCursorVisible() const override { return mbCursorVisible; }
    void setScreenSaverEnabled(bool enabled) override { mbScreenSaver = enabled; }
    bool isScreenSaverEnabled() const override { return mbScreenSaver; }
    void showErrorBox(const char*, const char*) override {}

private:
    // The desktop a headless program pretends to have.
    static constexpr int32_t kDesktopWidth = 1920;
    static constexpr int32_t kDesktopHeight = 1080;

    struct Record {
        std::string title;
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        bool shown = false;
        bool minimized = false;
        bool alive = true;
        bool fullScreen = false;
        // The window's x, y, width and height before full screen.
        std::array<int32_t, 4> saved{};
    };

    Record* find(WindowId window)
    {
        return window >= 1 && window <= mWindows.size() && mWindows[window - 1].alive ? &mWindows[window - 1] : nullptr;
    }
    const Record* find(WindowId window) const { return const_cast<HeadlessWindowSystem*>(this)->find(window); }

    // Ids are positions in this list; destroyed windows keep their slot so
    // an id is never reused.
    std::vector<Record> mWindows;
    bool mbCursorVisible = true;
    bool mbScreenSaver = true;
    // Guards the queue: posts come from any thread.
    std::mutex mQueueLock;
    std::deque<WindowEvent> mQueue;
};

} // namespace

std::unique_ptr<WindowSystem> createHeadlessWindowSystem()
{
    return std::make_unique<HeadlessWindowSystem>();
}

} // namespace platform
