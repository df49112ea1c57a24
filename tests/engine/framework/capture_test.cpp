#include "engine/framework/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "engine/core/base/random.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/camera_system.h"
#include "engine/framework/main_system.h"
#include "tests/platform/temp_folder.h"
#include "tests/support/env_guard.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The renderer as the capture sees it: a final image of a given format
// whose pixels the test sets, one picture per read (the last one repeats).
struct FakeRenderer {
    uint32_t width = 3;
    uint32_t height = 2;
    uint32_t format = 39;
    uint32_t pixelBytes = 4;
    std::vector<Bytes> pictures;
    uint32_t reads = 0;
    bool srgb = false;
    bool locked = false;
    float mipBias = 0.5f;
    uint32_t sceneAttribute = 0x22421E;
    uint32_t attributeWrites = 0;
};

FakeRenderer* gFake = nullptr;

const CaptureRenderInterface kFakeInterface = {
    [](uint32_t& outWidth, uint32_t& outHeight) {
        outWidth = gFake->width;
        outHeight = gFake->height;
        return true;
    },
    [](CaptureImage& out) {
        if (gFake->pictures.empty())
            return false;
        const Bytes& picture = gFake->pictures[std::min<size_t>(gFake->reads++, gFake->pictures.size() - 1)];
        out = {picture.data(), gFake->width * gFake->pixelBytes, gFake->format, gFake->width, gFake->height};
        gFake->locked = true;
        return true;
    },
    [] { gFake->locked = false; },
    [] { return gFake->srgb; },
    [] { return gFake->mipBias; },
    [](float bias) { gFake->mipBias = bias; },
    [] { return gFake->sceneAttribute; },
    [](uint32_t value) {
        gFake->attributeWrites += value != gFake->sceneAttribute;
        gFake->sceneAttribute = value;
    },
};

// A BGRA picture (format 39) of the fake's size from red, green, blue and
// alpha of each pixel, row by row from the top.
Bytes bgra(const std::vector<std::array<uint8_t, 4>>& rgba)
{
    Bytes out;
    for (const auto& p : rgba)
        out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    return out;
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

uint32_t u32At(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void putU16(Bytes& b, uint32_t v)
{
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
}

void putU32(Bytes& b, uint32_t v)
{
    putU16(b, v & 0xFFFF);
    putU16(b, v >> 16);
}

// The BMP the capture should write for a picture of W x H pixels given as
// red, green, blue rows from the top.
Bytes expectedBmp(uint32_t W, uint32_t H, const std::vector<std::array<uint8_t, 3>>& rgb)
{
    const uint32_t row = (W * 3 + 3) & ~3u;
    Bytes b = {'B', 'M'};
    putU32(b, 54 + row * H);
    putU32(b, 0);
    putU32(b, 54);
    putU32(b, 40);
    putU32(b, W);
    putU32(b, H);
    putU16(b, 1);
    putU16(b, 24);
    for (int i = 0; i < 6; ++i)
        putU32(b, 0);
    for (uint32_t y = H; y-- > 0;) {
        for (uint32_t x = 0; x < W; ++x) {
            const auto& p = rgb[y * W + x];
            b.insert(b.end(), {p[2], p[1], p[0]});
        }
        b.insert(b.end(), row - W * 3, 0);
    }
    return b;
}

// A main system, the camera system and a capture over the fake renderer,
// writing below a data folder of the test's own.
class Capture : public testing::Test {
protected:
    Capture() : mData("XDG_DATA_HOME", mFolder.path())
    {
        mPrevious = sCapture::getRenderInterface();
        sCapture::setRenderInterface(&kFakeInterface);
        gFake = &mRenderer;
        mMain = std::make_unique<sMain>();
        mCamera = std::make_unique<sCamera>();
        mCapture = std::make_unique<sCapture>();
    }
    ~Capture() override
    {
        mCapture.reset();
        mCamera.reset();
        mMain.reset();
        sCapture::setRenderInterface(mPrevious);
        gFake = nullptr;
    }

    // The capture's output folder as a system path.
    std::string out(const std::string& name) const { return mFolder.path() + "/kx-framework/" + name; }
    // Starts through the event and steps until the capture ends; the
    // number of steps taken.
    uint32_t run(uint32_t limit = 1000)
    {
        mCapture->onStartCapture();
        uint32_t steps = 0;
        while (mCapture->isCapturing() && steps < limit) {
            mCapture->move();
            ++steps;
        }
        return steps;
    }
    // The colour of the single pixel a 1 x 1 TGA capture wrote, as
    // red, green, blue, alpha.
    std::array<uint32_t, 4> tgaPixel(const std::string& name)
    {
        const Bytes b = readFile(out(name));
        if (b.size() != 22)
            return {9999, 9999, 9999, 9999};
        return {b[20], b[19], b[18], b[21]};
    }

    TempFolder mFolder;
    ScopedEnv mData;
    FakeRenderer mRenderer;
    const CaptureRenderInterface* mPrevious = nullptr;
    std::unique_ptr<sMain> mMain;
    std::unique_ptr<sCamera> mCamera;
    std::unique_ptr<sCapture> mCapture;
};

TEST_F(Capture, DefaultRunWritesOneBmpAfterTwoLeadFramesAndPutsEverythingBack)
{
    // A width of 3 pads each row of 9 bytes to 12.
    const std::vector<std::array<uint8_t, 4>> picture = {{1, 2, 3, 255}, {40, 50, 60, 255}, {200, 100, 0, 255},
                                                         {7, 8, 9, 255}, {0, 0, 0, 255},    {255, 255, 255, 255}};
    mRenderer.pictures = {bgra(picture)};
    // The first number whose first picture does not exist yet.
    writeBytes(out("capture0000-00000.bmp"), "taken");
    mCamera->mBGColor = 0xFF123456;
    mCapture->mBGColor = {10, 20, 30, 0};
    mMain->setFrameWait(false);

    mCapture->onStartCapture();
    ASSERT_TRUE(mCapture->isCapturing());
    EXPECT_EQ(mCapture->getFileNumber(), 1u);
    EXPECT_EQ(mCamera->mBGColor, 0xFF0A141Eu) << "the capture's background with alpha 255";
    EXPECT_TRUE(mMain->getFrameWait());
    EXPECT_FLOAT_EQ(mRenderer.mipBias, -1.0f);
    EXPECT_EQ(mCapture->makeFileName(), (mFolder.path() + "\\kx-framework\\capture0001-00000.bmp").c_str());

    const std::string name = out("capture0001-00000.bmp");
    for (int step = 1; step <= 4; ++step) {
        mCapture->move();
        EXPECT_FALSE(std::filesystem::exists(name)) << "step " << step;
        EXPECT_TRUE(mCapture->isCapturing());
    }
    mCapture->move();
    EXPECT_FALSE(mCapture->isCapturing());
    EXPECT_EQ(mRenderer.reads, 1u);
    EXPECT_FALSE(mRenderer.locked);
    EXPECT_EQ(readFile(name),
              expectedBmp(3, 2, {{1, 2, 3}, {40, 50, 60}, {200, 100, 0}, {7, 8, 9}, {0, 0, 0}, {255, 255, 255}}));
    EXPECT_EQ(mCapture->getOutputFrame(), 1u);

    // Put back.
    EXPECT_EQ(mCamera->mBGColor, 0xFF123456u);
    EXPECT_FALSE(mMain->getFrameWait());
    EXPECT_FALSE(mMain->getPause());
    EXPECT_FLOAT_EQ(mRenderer.mipBias, 0.5f);
    EXPECT_EQ(mCamera->mProjectionOffset[0], 0.0f);
    EXPECT_EQ(mCamera->mBlendFactor, 0.0f);
}

TEST_F(Capture, DecodesEveryReadableFormat)
{
    mRenderer.width = mRenderer.height = 1;
    mCapture->mFormat = sCapture::FORMAT_TGA;
    mCapture->setAlpha(2); // the averaged alpha as it is
    auto half = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        Bytes out;
        for (uint32_t v : {r, g, b, a})
            putU16(out, v);
        return out;
    };
    auto word = [](uint32_t v) {
        Bytes out;
        putU32(out, v);
        return out;
    };
    const struct {
        uint32_t format;
        bool srgb;
        Bytes pixel;
        std::array<uint32_t, 4> rgba;
    } cases[] = {
        // 0.5, 1.0, -0.5 (negative), 2.0 (above 255)
        {2, false, half(0x3800, 0x3C00, 0xB800, 0x4000), {127, 255, 255, 255}},
        // -0.0 truncates to 0, NaN counts as 255, 0.25
        {2, false, half(0x8000, 0x7E00, 0x3400, 0x3C00), {0, 255, 63, 255}},
        // 10-bit channels: 1023, 511, 0; alpha 1 of 3
        {6, false, word(1023 | 511 << 10 | 1u << 30), {255, 127, 0, 85}},
        {46, false, word(255 << 10 | 3u << 30), {0, 63, 0, 255}},
        // 255 / 1023 raised to 1 / 2.2
        {6, true, word(255 << 10 | 3u << 30), {0, 135, 0, 255}},
        {7, false, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {9, true, {10, 20, 30, 40}, {10, 20, 30, 40}},
        // packed floats: 1.0 (11 bits), 0.5 (11 bits), 2.0 (10 bits)
        {38, false, word(0x3C0 | 0x380 << 11 | 0x200u << 22), {255, 127, 255, 255}},
        {39, false, {30, 20, 10, 40}, {10, 20, 30, 40}},
        {40, true, {30, 20, 10, 40}, {10, 20, 30, 40}},
        {45, false, {40, 10, 20, 30}, {10, 20, 30, 40}},
        // through the sRGB table
        {45, true, {40, 10, 20, 30}, {58, 80, 96, 40}},
        // not read: nothing added
        {5, false, {1, 2, 3, 4}, {0, 0, 0, 0}},
    };
    uint32_t number = 0;
    for (const auto& c : cases) {
        mRenderer.format = c.format;
        mRenderer.pixelBytes = c.format == 2 ? 8 : 4;
        mRenderer.srgb = c.srgb;
        mRenderer.pictures = {c.pixel};
        mRenderer.reads = 0;
        run();
        char name[32];
        std::snprintf(name, sizeof(name), "capture%04u-00000.tga", number++);
        EXPECT_EQ(tgaPixel(name), c.rgba) << "format " << c.format << (c.srgb ? " sRGB" : "");
    }
}

TEST_F(Capture, ReductionAveragesFourSourcePixels)
{
    mRenderer.width = 4;
    mRenderer.height = 2;
    mCapture->mScaling = 1;
    mRenderer.pictures = {bgra({{0, 0, 0, 255},
                                {8, 0, 0, 255},
                                {40, 0, 0, 255},
                                {80, 0, 0, 255},
                                {4, 0, 0, 255},
                                {12, 0, 0, 255},
                                {60, 0, 0, 255},
                                {100, 0, 0, 255}})};
    run();
    EXPECT_EQ(mCapture->getOutputWidth(), 2u);
    EXPECT_EQ(mCapture->getOutputHeight(), 1u);
    EXPECT_EQ(mCapture->getDivisor(), 4u);
    EXPECT_EQ(readFile(out("capture0000-00000.bmp")), expectedBmp(2, 1, {{6, 0, 0}, {70, 0, 0}}));
}

TEST_F(Capture, DoubleSizeInterleavesFourTiles)
{
    mRenderer.width = mRenderer.height = 2;
    mCapture->mScaling = 3;
    // Sub-frame k shows red 10k + 1 + the pixel's index.
    for (uint8_t k = 0; k < 4; ++k) {
        std::vector<std::array<uint8_t, 4>> p;
        for (uint8_t i = 0; i < 4; ++i)
            p.push_back({uint8_t(10 * k + 1 + i), 0, 0, 255});
        mRenderer.pictures.push_back(bgra(p));
    }
    mCapture->onStartCapture();
    EXPECT_EQ(mCapture->getSubFrames(), 4u);
    EXPECT_FLOAT_EQ(mRenderer.mipBias, -2.0f);
    // The projection offset of each sub-frame's tile, made two steps
    // before its image is read.
    std::vector<std::pair<float, float>> offsets;
    while (mCapture->isCapturing()) {
        mCapture->move();
        if (mCapture->isCapturing() && offsets.size() < 4 && mCapture->getSubFrameCounter() > 0)
            offsets.push_back({mCamera->mProjectionOffset[0], mCamera->mProjectionOffset[1]});
    }
    EXPECT_EQ(offsets, (std::vector<std::pair<float, float>>{{1.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.5f}, {0.5f, 0.5f}}));
    // Output (x, y) comes from the tile (x mod 2, y mod 2) at (x / 2, y / 2).
    std::vector<std::array<uint8_t, 3>> expected;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t k = (y % 2) * 2 + x % 2;
            expected.push_back({uint8_t(10 * k + 1 + (y / 2) * 2 + x / 2), 0, 0});
        }
    EXPECT_EQ(readFile(out("capture0000-00000.bmp")), expectedBmp(4, 4, expected));
}

TEST_F(Capture, MotionBlurGradesTheBlendAndHoldsTheGameBetweenOutputFrames)
{
    mRenderer.width = mRenderer.height = 1;
    mCapture->mMotionBlur = 4;
    mCapture->mViewBlurPower = 2.0f;
    mCapture->mWorldBlurPower = 0.5f;
    mCapture->mCaptureFrame = 2;
    for (uint8_t v : {0, 40, 80, 120, 200, 200, 200, 200})
        mRenderer.pictures.push_back(bgra({{v, 0, 0, 255}}));
    mCapture->onStartCapture();
    std::vector<float> view, world;
    std::vector<bool> paused;
    while (mCapture->isCapturing()) {
        const int32_t c = mCapture->getSubFrameCounter();
        mCapture->move();
        if (c >= 0 && c < 4) {
            view.push_back(mCamera->mBlendFactor);
            world.push_back(mCamera->mWorldBlendFactor);
        }
        if (mCapture->isCapturing())
            paused.push_back(mMain->getPause());
    }
    EXPECT_EQ(view, (std::vector<float>{1.5f, 1.0f, 0.5f, 0.0f}));
    EXPECT_EQ(world, (std::vector<float>{0.375f, 0.25f, 0.125f, 0.0f}));
    // Two lead steps leave the pause as the start set it; then the game
    // runs once per output frame: at the fifth sub-frame step.
    const std::vector<bool> expected = {true, true, true, true, true, true, false, true, true, true, false};
    EXPECT_EQ(paused, expected);
    EXPECT_EQ(readFile(out("capture0000-00000.bmp")), expectedBmp(1, 1, {{60, 0, 0}}));
    EXPECT_EQ(readFile(out("capture0000-00001.bmp")), expectedBmp(1, 1, {{200, 0, 0}}));
}

TEST_F(Capture, AntiAliasingJittersWithinEachCellAndAverages)
{
    KxRandom random(77);
    mCapture->setRandom(&random);
    mRenderer.width = mRenderer.height = 1;
    mCapture->mAntiAliasing = 4;
    for (uint8_t v : {10, 20, 30, 41})
        mRenderer.pictures.push_back(bgra({{v, v, v, 255}}));
    mCapture->onStartCapture();
    std::vector<std::pair<float, float>> offsets;
    while (mCapture->isCapturing()) {
        const int32_t c = mCapture->getSubFrameCounter();
        mCapture->move();
        if (c >= 0 && c < 4)
            offsets.push_back({1.0f - mCamera->mProjectionOffset[0], mCamera->mProjectionOffset[1]});
    }
    // Sample a of 4 falls in cell (a mod 2, a / 2) of a 2 x 2 grid.
    ASSERT_EQ(offsets.size(), 4u);
    for (uint32_t a = 0; a < 4; ++a) {
        EXPECT_GE(offsets[a].first, 0.5f * float(a % 2)) << a;
        EXPECT_LT(offsets[a].first, 0.5f * float(a % 2 + 1)) << a;
        EXPECT_GE(offsets[a].second, 0.5f * float(a / 2)) << a;
        EXPECT_LT(offsets[a].second, 0.5f * float(a / 2 + 1)) << a;
    }
    EXPECT_NE(offsets[0].first, 0.0f) << "jittered, not the cell corner";
    EXPECT_EQ(readFile(out("capture0000-00000.bmp")), expectedBmp(1, 1, {{25, 25, 25}}));
}

TEST(CaptureMipBias, FollowsScalingAndAntiAliasing)
{
    const struct {
        uint32_t scaling;
        float withoutSamples, withSamples;
    } rows[] = {{0, 0.0f, -1.0f},  {1, 0.0f, 0.0f},   {2, 0.0f, 0.0f},   {3, -1.0f, -2.0f},
                {4, -2.0f, -3.0f}, {5, -3.0f, -4.0f}, {6, -4.0f, -5.0f}, {7, 0.0f, 0.0f}};
    for (const auto& r : rows) {
        EXPECT_EQ(sCapture::mipBias(r.scaling, 0), r.withoutSamples) << r.scaling;
        EXPECT_EQ(sCapture::mipBias(r.scaling, 1), r.withSamples) << r.scaling;
        EXPECT_EQ(sCapture::mipBias(r.scaling, 9), r.withSamples) << r.scaling;
    }
}

TEST_F(Capture, NamesFollowFormatAndOverwrite)
{
    mCapture->setFilePath((mFolder.path() + "\\shots\\").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(mFolder / "shots")) << "the setter makes the folder";
    EXPECT_EQ(mCapture->getFilePath(), (mFolder.path() + "\\shots").c_str()) << "one separator dropped";
    mCapture->mFileName = "shot";
    const std::string base = mFolder.path() + "\\shots\\";
    const struct {
        uint32_t format;
        bool overwrite;
        int32_t frames;
        std::string name;
    } cases[] = {
        {sCapture::FORMAT_AVI, false, 5, "shot0000.avi"},       {sCapture::FORMAT_WMV, true, 1, "shot0000.wmv"},
        {sCapture::FORMAT_BMP, false, 1, "shot0000-00000.bmp"}, {sCapture::FORMAT_TGA, false, 3, "shot0000-00000.tga"},
        {sCapture::FORMAT_JPEG, true, 1, "shot.jpg"},           {sCapture::FORMAT_BMP, true, 2, "shot-00000.bmp"},
    };
    for (const auto& c : cases) {
        mCapture->mFormat = c.format;
        mCapture->mFileOverWrite = c.overwrite;
        mCapture->mCaptureFrame = c.frames;
        EXPECT_EQ(mCapture->makeFileName(), (base + c.name).c_str());
    }
}

TEST_F(Capture, OverwriteReplacesTheFileOfASingleFrame)
{
    mRenderer.width = mRenderer.height = 1;
    mRenderer.pictures = {bgra({{9, 8, 7, 255}})};
    mCapture->mFileOverWrite = true;
    writeBytes(out("capture.bmp"), "an older capture, longer than the new one will be");
    run();
    EXPECT_EQ(readFile(out("capture.bmp")), expectedBmp(1, 1, {{9, 8, 7}}));
    mCapture->mCaptureFrame = 2;
    run();
    EXPECT_TRUE(std::filesystem::exists(out("capture-00000.bmp")));
    EXPECT_TRUE(std::filesystem::exists(out("capture-00001.bmp")));
}

TEST_F(Capture, RefusedSettingsChangeNothing)
{
    const struct {
        uint32_t antiAliasing, motionBlur, scaling, format;
    } cases[] = {
        {0, 1, 0, sCapture::FORMAT_BMP},
        {1, 0, 0, sCapture::FORMAT_BMP},
        {16, 17, 0, sCapture::FORMAT_BMP},
        {1, 65, 1, sCapture::FORMAT_BMP},
        {1, 17, 2, sCapture::FORMAT_BMP},
        {1, 1, 0, 5},
        // No Windows Media writer here: the start fails and is undone.
        {1, 1, 0, sCapture::FORMAT_WMV},
    };
    mCamera->mBGColor = 0xFF000001;
    mMain->setFrameWait(false);
    mMain->setPause(false);
    mCapture->mUseTempFile = true;
    for (const auto& c : cases) {
        mCapture->mAntiAliasing = c.antiAliasing;
        mCapture->mMotionBlur = c.motionBlur;
        mCapture->mScaling = c.scaling;
        mCapture->mFormat = c.format;
        mCapture->onStartCapture();
        EXPECT_FALSE(mCapture->isCapturing()) << c.antiAliasing << " " << c.motionBlur << " " << c.format;
        EXPECT_EQ(mCamera->mBGColor, 0xFF000001u);
        EXPECT_FALSE(mMain->getFrameWait());
        EXPECT_FALSE(mMain->getPause());
        EXPECT_FLOAT_EQ(mRenderer.mipBias, 0.5f);
        EXPECT_FALSE(std::filesystem::exists(out("acctemp.bin")));
    }
    // 257 samples still fit in 16-bit sums.
    mCapture->mAntiAliasing = 1;
    mCapture->mMotionBlur = 257;
    mCapture->mScaling = 0;
    mCapture->mFormat = sCapture::FORMAT_BMP;
    mCapture->onStartCapture();
    EXPECT_TRUE(mCapture->isCapturing());
}

TEST_F(Capture, NoImageMeansNoStart)
{
    sCapture::setRenderInterface(nullptr);
    mCapture->onStartCapture();
    EXPECT_FALSE(mCapture->isCapturing());
    EXPECT_FALSE(mMain->getPause());
}

TEST_F(Capture, TempFileStoreGivesTheSamePictureAndIsDeleted)
{
    mRenderer.pictures = {bgra(
        {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}, {13, 14, 15, 255}, {16, 17, 18, 255}})};
    mCapture->mUseTempFile = true;
    mCapture->mAntiAliasing = 2;
    mCapture->onStartCapture();
    ASSERT_TRUE(mCapture->isCapturing());
    EXPECT_TRUE(std::filesystem::exists(out("acctemp.bin")));
    while (mCapture->isCapturing())
        mCapture->move();
    EXPECT_FALSE(std::filesystem::exists(out("acctemp.bin")));
    EXPECT_EQ(readFile(out("capture0000-00000.bmp")),
              expectedBmp(3, 2, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}}));
}

TEST_F(Capture, TgaAlphaModes)
{
    mRenderer.width = 4;
    mRenderer.height = 1;
    // Opaque, full background, 40 % background, and 40 % background in a
    // colour that would pass 1 once the background is taken out.
    mRenderer.pictures = {bgra({{100, 50, 25, 0}, {100, 50, 25, 255}, {60, 30, 15, 102}, {255, 60, 0, 102}})};
    mCapture->mFormat = sCapture::FORMAT_TGA;
    run();
    Bytes b = readFile(out("capture0000-00000.tga"));
    ASSERT_EQ(b.size(), 18u + 16u);
    const Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1, 0, 32, 0};
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 18), header);
    EXPECT_EQ(b[18 + 3], 255) << "mode 0 writes opaque pixels";
    EXPECT_EQ(b[18 + 7], 255);

    mCapture->setAlpha(1);
    run();
    b = readFile(out("capture0001-00000.tga"));
    ASSERT_EQ(b.size(), 18u + 16u);
    auto pixel = [&](uint32_t x) {
        return std::array<int, 4>{b[18 + 4 * x + 2], b[18 + 4 * x + 1], b[18 + 4 * x], b[18 + 4 * x + 3]};
    };
    EXPECT_EQ(pixel(0), (std::array<int, 4>{100, 50, 25, 255})) << "no background: the colour as it is";
    EXPECT_EQ(pixel(1), (std::array<int, 4>{100, 50, 25, 0}));
    const auto divided = pixel(2);
    EXPECT_NEAR(divided[0], 100, 1);
    EXPECT_NEAR(divided[1], 50, 1);
    EXPECT_NEAR(divided[2], 25, 1);
    EXPECT_NEAR(divided[3], 153, 1);
    const auto limited = pixel(3);
    EXPECT_EQ(limited[0], 255) << "scaled so that the largest is 1";
    EXPECT_NEAR(limited[1], 60, 1);
    EXPECT_EQ(limited[2], 0);

    // With sRGB output the colour is taken out in linear light and encoded
    // again: an opaque pixel keeps its colour.
    mRenderer.srgb = true;
    run();
    b = readFile(out("capture0002-00000.tga"));
    ASSERT_EQ(b.size(), 18u + 16u);
    EXPECT_NEAR(pixel(0)[0], 100, 1);
    EXPECT_NEAR(pixel(0)[1], 50, 1);
    EXPECT_NEAR(pixel(0)[2], 25, 1);
}

TEST_F(Capture, AlphaAsksTheRendererForAnAlphaImage)
{
    mCapture->setAlpha(1);
    EXPECT_EQ(mRenderer.sceneAttribute, 0x22421Eu | 0x800u);
    mCapture->setAlpha(2);
    EXPECT_EQ(mRenderer.attributeWrites, 1u) << "no change, no rebuild";
    mCapture->setAlpha(0);
    EXPECT_EQ(mRenderer.sceneAttribute, 0x22421Eu);
}

TEST_F(Capture, CurrentFrameCountsOutputFrames)
{
    mRenderer.width = mRenderer.height = 1;
    mRenderer.pictures = {bgra({{1, 1, 1, 255}})};
    mCapture->mMotionBlur = 2;
    mCapture->mCaptureFrame = 3;
    KxPropertyList list;
    mCapture->registerProperties(&list);
    mCapture->onStartCapture();
    for (int i = 0; i < 2 + 4; ++i)
        mCapture->move();
    EXPECT_EQ(list.find("mCurrentFrame")->getU32(), 2u);
    list.find("mCurrentFrame")->setU32(1);
    EXPECT_EQ(mCapture->getSubFrameCounter(), 2);
}

// Decodes a JPEG file into RGB rows.
bool decodeJpeg(const Bytes& file, uint32_t& width, uint32_t& height, Bytes& rgb)
{
    struct Error {
        jpeg_error_mgr base;
        std::jmp_buf jump;
    } error;
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = [](j_common_ptr i) { std::longjmp(reinterpret_cast<Error*>(i->err)->jump, 1); };
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = info.output_width;
    height = info.output_height;
    rgb.assign(size_t(width) * height * 3, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb.data() + size_t(info.output_scanline) * width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

TEST_F(Capture, JpegDecodesBackToThePicture)
{
    mRenderer.width = 16;
    mRenderer.height = 8;
    std::vector<std::array<uint8_t, 4>> picture;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            picture.push_back({uint8_t(x * 16), uint8_t(y * 32), uint8_t(128), 255});
    mRenderer.pictures = {bgra(picture)};
    mCapture->mFormat = sCapture::FORMAT_JPEG;
    run();
    uint32_t w = 0, h = 0;
    Bytes rgb;
    ASSERT_TRUE(decodeJpeg(readFile(out("capture0000-00000.jpg")), w, h, rgb));
    ASSERT_EQ(w, 16u);
    ASSERT_EQ(h, 8u);
    double error = 0;
    for (size_t i = 0; i < picture.size(); ++i)
        for (uint32_t c = 0; c < 3; ++c)
            error += std::abs(int(rgb[3 * i + c]) - int(picture[i][c]));
    EXPECT_LT(error / double(rgb.size()), 4.0) << "mean error per channel at quality 90";
}

// The chunks of a RIFF list body: tag, offset of the body, size.
struct Chunk {
    std::string tag;
    size_t at;
    uint32_t size;
};

std::vector<Chunk> chunks(const Bytes& b, size_t from, size_t to)
{
    std::vector<Chunk> out;
    while (from + 8 <= to) {
        const uint32_t size = u32At(b, from + 4);
        out.push_back({std::string(b.begin() + long(from), b.begin() + long(from) + 4), from + 8, size});
        from += 8 + size + (size & 1);
    }
    return out;
}

TEST_F(Capture, AviHoldsEveryFrameAsAnUncompressedKeyFrame)
{
    mRenderer.pictures = {
        bgra({{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}, {13, 14, 15, 255}, {16, 17, 18, 255}}),
        bgra({{99, 0, 0, 255}, {99, 0, 0, 255}, {99, 0, 0, 255}, {99, 0, 0, 255}, {99, 0, 0, 255}, {99, 0, 0, 255}})};
    mCapture->mFormat = sCapture::FORMAT_AVI;
    mCapture->mCaptureFrame = 2;
    mCapture->mFps = 30.0f;
    run();
    const Bytes b = readFile(out("capture0000.avi"));
    ASSERT_GT(b.size(), 12u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(u32At(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "AVI ");
    const auto top = chunks(b, 12, b.size());
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].tag, "LIST");
    EXPECT_EQ(top[2].tag, "idx1");

    // Headers: 2 frames, 30000 / 1000 a second, 3 x 2 pixels of 24 bits.
    const auto header = chunks(b, top[0].at + 4, top[0].at + top[0].size);
    ASSERT_EQ(header.size(), 2u);
    EXPECT_EQ(header[0].tag, "avih");
    EXPECT_EQ(u32At(b, header[0].at + 16), 2u);
    EXPECT_EQ(u32At(b, header[0].at + 32), 3u);
    EXPECT_EQ(u32At(b, header[0].at + 36), 2u);
    const auto stream = chunks(b, header[1].at + 4, header[1].at + header[1].size);
    ASSERT_EQ(stream.size(), 3u);
    EXPECT_EQ(std::string(b.begin() + long(stream[0].at), b.begin() + long(stream[0].at) + 8), "vidsDIB ");
    EXPECT_EQ(u32At(b, stream[0].at + 20), 1000u);
    EXPECT_EQ(u32At(b, stream[0].at + 24), 30000u);
    EXPECT_EQ(u32At(b, stream[0].at + 32), 2u);
    EXPECT_EQ(stream[1].tag, "strf");
    EXPECT_EQ(u32At(b, stream[1].at + 4), 3u);
    EXPECT_EQ(u32At(b, stream[1].at + 8), 2u);
    EXPECT_EQ(u32At(b, stream[1].at + 20), 24u);
    EXPECT_EQ(stream[2].tag, "strn");
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[stream[2].at]), "Video #1");

    // Frames: rows of 9 bytes padded to 12, the bottom row first.
    EXPECT_EQ(std::string(b.begin() + long(top[1].at), b.begin() + long(top[1].at) + 4), "movi");
    const auto frames = chunks(b, top[1].at + 4, top[1].at + top[1].size);
    ASSERT_EQ(frames.size(), 2u);
    const Bytes first(b.begin() + long(frames[0].at), b.begin() + long(frames[0].at + frames[0].size));
    const Bytes bmp = expectedBmp(3, 2, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}});
    EXPECT_EQ(first, Bytes(bmp.begin() + 54, bmp.end()));
    EXPECT_EQ(b[frames[1].at + 2], 99);
    ASSERT_EQ(top[2].size, 32u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(std::string(b.begin() + long(top[2].at + 16 * i), b.begin() + long(top[2].at + 16 * i + 4)), "00db");
        EXPECT_EQ(u32At(b, top[2].at + 16 * i + 4), 0x10u) << "key frame";
        EXPECT_EQ(top[1].at + u32At(b, top[2].at + 16 * i + 8) + 8, frames[i].at);
    }
}

} // namespace
