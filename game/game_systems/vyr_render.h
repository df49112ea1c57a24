#pragma once
#include <cstdint>

#include "engine/render/render_system.h"

// The game's render system: the engine's, made with its device for the main
// window (or headless), with the game's four render options and their
// configuration items. The frame-rate option sets the main system's
// highest frame rate.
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

    CreateParam mCreateParam;
    int32_t mFrameRateMode = 2;
    int32_t mShadowSize = 0;
    bool mbMotionBlur = false;
    int32_t mHDREmphasis = 0;
};
