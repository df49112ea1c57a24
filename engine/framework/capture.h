#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/base/color.h"
#include "engine/core/base/string.h"
#include "engine/framework/system.h"

class KxFile;
class KxRandom;
class KxStream;
namespace platform::capture {
class AviWriter;
class JpegEncoder;
} // namespace platform::capture

// A locked image of the renderer: rows pitch bytes apart, pixels in the
// layout of the engine texture format code.
struct CaptureImage {
    const uint8_t* bits = nullptr;
    uint32_t pitch = 0;
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// What the capture needs of the renderer. The render library sits above
// this one and registers these functions when it is linked in; without
// them there is no image and a capture cannot start.
struct CaptureRenderInterface {
    // The size of the primary scene's final image; false without one.
    bool (*getFinalImageSize)(uint32_t& outWidth, uint32_t& outHeight);
    // Reads level 0 of the final image back; false when it cannot.
    bool (*lockFinalImage)(CaptureImage& out);
    void (*unlockFinalImage)();
    // The renderer's sRGB output switch.
    bool (*isSRGB)();
    float (*getMipLODBias)();
    void (*setMipLODBias)(float bias);
    // The scene creation flags; a change rebuilds the scene.
    uint32_t (*getSceneAttribute)();
    void (*setSceneAttribute)(uint32_t value);
};

// Records what the renderer shows as still pictures (BMP, TGA, JPEG) or
// films (AVI). Every output frame averages several rendered sub-frames:
// jittered samples smooth edges, sub-frames with graded blend factors blur
// motion, interleaved tiles enlarge the picture 2-16 times and a box filter
// shrinks it to 1/2 or 1/4. Driven from its properties ("Start Capture");
// works in its per-frame step, which runs after the renderer's frame end,
// and advances the game one frame per output frame while it records.
// Main thread only; one instance, reached through mpInstance.
class sCapture : public cSystem {
    KX_DTI_DECLARE(sCapture)

public:
    enum Format : uint32_t { FORMAT_AVI = 0, FORMAT_BMP = 1, FORMAT_TGA = 2, FORMAT_WMV = 3, FORMAT_JPEG = 4 };
    // Sums are 16 bits: at most this many samples add up in one pixel.
    static constexpr uint32_t kMaxSamples = 257;
    // The scene attribute bit that keeps the final image's alpha.
    static constexpr uint32_t kAlphaSceneAttribute = 0x800;

    sCapture();
    ~sCapture() override;

    void registerProperties(KxPropertyList* list) override;
    // Two lead frames, then one sub-frame per step: reads the image made
    // with the settings of two steps ago, writes a finished output frame
    // and makes the next sub-frame's camera settings.
    void move() override;

    // "Start Capture": a start that fails puts everything back at once.
    void onStartCapture();
    bool startCapture();
    // Closes the writer and puts back everything the start changed.
    void stopCapture();
    // The name of the current output: films "<folder>\<stem><NNNN>.<ext>",
    // pictures "<folder>\<stem><NNNN>-<FFFFF>.<ext>", and with overwrite
    // "<folder>\<stem>-<FFFFF>.<ext>", or "<folder>\<stem>.<ext>" for a
    // capture of one frame.
    KxString makeFileName() const;
    // Adds one image of the source as sub-frame subFrame.
    void accumulate(const CaptureImage& image, uint32_t subFrame);
    // Hands the finished output frame to the writer of the format.
    void writeFrame();

    // The renderer's mip bias while capturing with these settings.
    static float mipBias(uint32_t scaling, uint32_t antiAliasing);
    // The folder of outputs and of the accumulation file when nothing else
    // is set: "kx-framework" below the user's data folder.
    static KxString defaultFolder();

    static void setRenderInterface(const CaptureRenderInterface* table);
    static const CaptureRenderInterface* getRenderInterface();
    // The generator of the jitter offsets (the shared one unless set).
    void setRandom(KxRandom* random) { mpRandom = random; }

    const KxString& getFilePath() const { return mFilePath; }
    // Drops one trailing separator and makes the folder.
    void setFilePath(const KxString& path);
    uint32_t getAlpha() const { return mAlpha; }
    // Non-zero asks the renderer for a final image with alpha.
    void setAlpha(uint32_t alpha);
    // Progress in output frames.
    uint32_t getCurrentFrame() const;
    void setCurrentFrame(uint32_t frame);
    bool isCapturing() const { return mbCapturing; }
    int32_t getSubFrameCounter() const { return mCounter; }
    uint32_t getSubFrames() const { return mSubFrames; }
    uint32_t getOutputWidth() const { return mOutputWidth; }
    uint32_t getOutputHeight() const { return mOutputHeight; }
    uint32_t getFileNumber() const { return mFileNumber; }
    uint32_t getOutputFrame() const { return mOutputFrame; }
    // The divisor of the sums: samples per output pixel.
    uint32_t getDivisor() const;

    static sCapture* mpInstance;

    KxString mFileName = "capture";
    uint32_t mTarget = 4;
    uint32_t mFormat = FORMAT_BMP;
    uint32_t mScaling = 0;
    uint32_t mAntiAliasing = 1;
    uint32_t mMotionBlur = 1;
    float mViewBlurPower = 0.0f;
    float mWorldBlurPower = 0.5f;
    float mFps = 60.0f;
    bool mUseTempFile = false;
    KxColor mBGColor;
    uint32_t mVideoFormat = 2;
    uint32_t mVbrQuality = 90;
    bool mUsePredictedFrame = false;
    uint32_t mJpegEncoderQuality = 90;
    int32_t mCaptureFrame = 1;
    bool mFileOverWrite = false;

private:
    // The tile of a sub-frame for enlargements (column, row, tiles a side);
    // 1 tile otherwise.
    struct Tile {
        uint32_t column = 0;
        uint32_t row = 0;
        uint32_t count = 1;
    };
    Tile tileOf(uint32_t subFrame) const;
    void applySettings(uint32_t subFrame);
    void readSource(uint32_t subFrame);
    bool isSRGB() const;
    bool openStore();
    bool openAvi();
    // No Windows Media writer exists here: always false.
    bool openWmv();
    bool openJpegEncoder();
    // The writers: rows from the store, each sum divided by the divisor.
    bool writeBmp();
    bool writeTga();
    bool writeJpeg();
    bool writeAviFrame();
    // Reads output row y of the store into the row buffer (zeros for a
    // row without samples); false when the store cannot give it.
    bool readRow(uint32_t y);
    // Output row y averaged into red, green, blue, alpha bytes.
    bool loadOutputRow(uint32_t y);
    // Output row y as blue, green, red bytes in the line buffer.
    void fillBgrLine(uint32_t y);
    KxString folder() const;
    const char* extension() const;
    bool firstFileExists(uint32_t number) const;
    void restorePause();

    KxString mFilePath;
    uint32_t mAlpha = 0;

    bool mbCapturing = false;
    int32_t mCounter = -2;
    uint32_t mSubFrames = 0;
    uint32_t mSourceWidth = 0;
    uint32_t mSourceHeight = 0;
    uint32_t mOutputWidth = 0;
    uint32_t mOutputHeight = 0;
    uint32_t mFileNumber = 0;
    uint32_t mOutputFrame = 0;
    std::unique_ptr<uint16_t[]> mpRow;
    std::unique_ptr<uint8_t[]> mpRowMarks;
    // One averaged output row, and the bytes of one written row.
    std::unique_ptr<uint8_t[]> mpPixels;
    std::unique_ptr<uint8_t[]> mpLine;
    std::unique_ptr<KxStream> mpStore;
    std::unique_ptr<KxFile> mpStoreFile;
    KxString mStoreFileName;
    std::unique_ptr<platform::capture::AviWriter> mpAvi;
    std::unique_ptr<platform::capture::JpegEncoder> mpJpeg;
    float mSavedMipLODBias = 0.0f;
    uint32_t mSavedBGColor = 0;
    bool mbSavedFrameWait = false;
    bool mbSavedPause = false;
    bool mbSavedState = false;
    KxRandom* mpRandom = nullptr;
};
