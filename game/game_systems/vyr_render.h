#pragma once
#include <cstdint>
#include <span>

#include "engine/render/render_system.h"

// The game's render system: the engine's, made with its device for the main
// window (or headless), with the game's four render options and their
// configuration items, the start-up resolution and the display modes by
// name. The frame-rate option sets the main system's highest frame rate;
// full screen sizes the back buffer to the display.
class sVyrRender : public sRender {
    KX_DTI_DECLARE(sVyrRender)

public:
    // What the main system creates it with.
    struct CreateParam {
        uint32_t flags = 0;
        uint32_t commandMemory = 0;
        uint32_t vertexMemory = 0;
        uint32_t secondVertexMemory = 0;
        uint32_t indexMemory = 0;
        uint32_t words[3] = {};
    };
    // The render size of the headless device.
    static constexpr uint32_t kRenderWidth = 1280;
    static constexpr uint32_t kRenderHeight = 720;

    // The type record's form: no device.
    sVyrRender();
    // Makes the device (a failure is the renderer's fatal error), the frame
    // memory and dynamic buffers, then registers the items.
    explicit sVyrRender(const CreateParam& param);

    // Frames a second of a frame-rate mode: 30, 60, 120; 30 for any other.
    static uint32_t getFrameRateLimit(int32_t mode);
    // Shadow-map texels a side of a shadow size: 512, 1024, 2048; 512 for
    // any other.
    static uint32_t getShadowMapSize(int32_t size);
    // The start-up mode among modes: "1920x1080" when there, else the first
    // mode with the smallest width difference to it, the height difference
    // breaking ties; -1 for none.
    static int32_t chooseDefaultMode(std::span<const DisplayMode> modes);
    // The back buffer of full screen: the largest rectangle of the aspect
    // mode that fits the display.
    static Size fitToDisplay(uint32_t aspect, Size display);

    // The display modes by name, each size once.
    uint32_t getModeCount() const;
    // Null outside the list.
    const char* getModeName(int32_t index) const;
    // The back buffer's mode; -1 when it is none of them.
    int32_t getCurrentModeIndex() const;
    void setModeByIndex(int32_t index);

    // The back buffer follows the display in full screen; a lost device
    // changes nothing.
    void setFullScreen(bool on) override;
    // Off also stops shadows; on sets up their cache and drawing.
    void setSceneDrawing(bool on);
    bool isSceneDrawing() const { return !mbSkipSceneDraw; }
    int32_t getModeWord() const { return mModeWord; }
    void setModeWord(int32_t word) { mModeWord = word; }

    int32_t getFrameRateMode() const { return mFrameRateMode; }
    // Also the main system's highest frame rate.
    void setFrameRateMode(int32_t mode);
    int32_t getShadowSize() const { return mShadowSize; }
    void setShadowSize(int32_t size) { mShadowSize = size; }
    bool getMotionBlur() const { return mbMotionBlur; }
    void setMotionBlur(bool on) { mbMotionBlur = on; }
    int32_t getHDREmphasis() const { return mHDREmphasis; }
    void setHDREmphasis(int32_t value) { mHDREmphasis = value; }
    const CreateParam& getCreateParam() const { return mCreateParam; }

private:
    // "MotionBlur", "FrameRate", "Shadow" and "HDREmphasisSize".
    void registerGameItems();
    // The saved "Resolution" when it names a mode, else the default mode.
    void applyStartupMode();
    // The display's size: the desktop's, else the back buffer's.
    Size getDisplaySize() const;

    CreateParam mCreateParam;
    int32_t mFrameRateMode = 2;
    int32_t mShadowSize = 0;
    bool mbMotionBlur = false;
    int32_t mHDREmphasis = 0;
    int32_t mModeWord = 0;
    bool mbSkipSceneDraw = true;
};
