#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/io/registry.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/app_item.h"
#include "engine/render/render_system.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/platform/temp_folder.h"

namespace {

using platform::gfx::Format;

platform::gfx::ReferenceConfig twoModes()
{
    platform::gfx::ReferenceConfig config;
    config.modes = {{1280, 720, 60, Format::X8R8G8B8}, {1920, 1080, 60, Format::X8R8G8B8}};
    return config;
}

// The application (headless, never created) holding the items, and a
// settings file the test writes.
class RenderItems : public kx::test::RenderFixture {
protected:
    RenderItems() : RenderFixture(twoModes(), 1280, 720), mApp("test --headless")
    {
        mSavedPath = KxRegistry::getInstance().getPath();
        KxRegistry::getInstance().setup(KxRegistry::KIND_PATH, (mFolder / "config.ini").c_str(), false);
    }
    ~RenderItems() override { KxRegistry::getInstance().setup(KxRegistry::KIND_PATH, mSavedPath.c_str(), false); }

    void writeSettings(const std::string& text) { std::ofstream(mFolder / "config.ini") << text; }

    sApp::Item* item(const char* name)
    {
        const int32_t index = mApp.findItem(name, sApp::GROUP_ALL);
        return index < 0 ? nullptr : mApp.getItem(uint32_t(index));
    }

    std::string text(const char* name)
    {
        char buffer[sApp::Item::kValueTextSize];
        item(name)->getValueText(buffer);
        return buffer;
    }

    TempFolder mFolder;
    std::string mSavedPath;
    sApp mApp;
};

TEST_F(RenderItems, InitialisationReadsTheSwitchesAndSchedulesTheFirstCheck)
{
    writeSettings("[GRAPHICS]\r\nSLI=true\r\nStereo=0\r\n[DISPLAY]\r\nFullScreen=ON\r\nVSYNC=off\r\n");
    render().initDevice(0x8);
    EXPECT_TRUE(render().isSLI());
    EXPECT_FALSE(render().isStereo());
    EXPECT_TRUE(render().isFullScreen());
    EXPECT_EQ(render().getPresentInterval(), 0u) << "the file's VSYNC wins over the flag";
    EXPECT_EQ(render().getDisplayChange() & (sRender::DISPLAY_SIZE | sRender::DISPLAY_DEVICE_LOST),
              uint32_t(sRender::DISPLAY_SIZE | sRender::DISPLAY_DEVICE_LOST));
    EXPECT_EQ(render().getResolutionItems().size(), 2u);
    render().updateDisplay();
    EXPECT_EQ(render().getDisplayChange(), 0u);

    writeSettings("");
    render().initDevice(0x8 | sRender::FLAG_NO_RENDER_THREAD);
    EXPECT_EQ(render().getPresentInterval(), 1u) << "without a setting the flag decides";
    EXPECT_FALSE(render().isParallelRendering());
}

TEST_F(RenderItems, ItemsReadAndWriteTheDisplaySettings)
{
    writeSettings("");
    render().initDevice(0);
    render().updateDisplay();
    render().registerItems();
    for (const char* name :
         {"RenderingThread", "HDR", "AntiAlias", "AltAntiAlias", "Resolution", "Aspect", "DeferredLightingLight",
          "DeferredLightingHDR", "RefreshRate", "SLI", "Stereo", "FullScreen", "VSYNC"})
        ASSERT_NE(item(name), nullptr) << name;
    EXPECT_EQ(item("Resolution")->getGroup(), sApp::GROUP_DISPLAY);
    EXPECT_EQ(item("RenderingThread")->getGroup(), sApp::GROUP_CPU);

    EXPECT_EQ(text("Resolution"), "1280x720");
    item("Resolution")->setValueText("1920x1080");
    EXPECT_EQ(render().getBackBufferSize(), (sRender::Size{1920, 1080}));
    EXPECT_EQ(render().getDisplayChange(), uint32_t(sRender::DISPLAY_SIZE));
    render().updateDisplay();
    EXPECT_EQ(text("Resolution"), "1920x1080");

    EXPECT_EQ(text("RefreshRate"), "60.00Hz");
    EXPECT_EQ(text("AntiAlias"), "NONE");
    item("Aspect")->setValueText("16:10");
    EXPECT_EQ(render().getAspect(), uint32_t(sRender::ASPECT_16_10));
    item("VSYNC")->setValueText("TRUE");
    EXPECT_EQ(render().getPresentInterval(), 1u);
    item("DeferredLightingHDR")->setValueText("FLOAT");
    EXPECT_EQ(text("DeferredLightingHDR"), "FLOAT");
    EXPECT_NE(render().getDisplayChange() & sRender::DISPLAY_SCENE_FORMAT, 0u);

    render().setFullScreenAllowed(false);
    item("FullScreen")->setValueText("ON");
    EXPECT_FALSE(render().isFullScreen()) << "the enable callback refuses";
}

} // namespace

namespace {

using RenderProperties = kx::test::RenderFixture;

TEST_F(RenderProperties, ReflectedPropertiesReachTheSettings)
{
    KxPropertyList list;
    render().registerProperties(&list);
    EXPECT_FLOAT_EQ(float(list.find("RenderFps")->getAsReal()), 0.01f) << "before any submission";
    list.find("PresentThreshold")->setAsInt(5);
    EXPECT_EQ(list.find("PresentThreshold")->getAsInt(), 0) << "writes are ignored";
    list.find("PresentInterval")->setAsInt(7);
    EXPECT_EQ(render().getPresentInterval(), 0u);
    list.find("Gamma")->setAsReal(2.0f);
    EXPECT_FLOAT_EQ(render().getGamma(), 2.0f);
    list.find("PresentWidth")->setAsInt(1000);
    EXPECT_EQ(render().getPresentRect().left, 140);
    EXPECT_EQ(list.find("PresentWidth")->getAsInt(), 1000);
    for (const char* name :
         {"RenderFps", "mDrawBufferPt", "mDrawBufferSize", "mTempVertexBufPt", "mTempIndexBufSize", "mFeatureLevel"})
        EXPECT_TRUE(list.find(name)->mAttr & KX_PROP_READONLY) << name;
    EXPECT_EQ(list.find("mFeatureLevel")->getAsInt(), 2);
    ASSERT_TRUE(render().createFrameMemory(4096));
    render().allocFrameMemory(100);
    EXPECT_EQ(list.find("mDrawBufferPt")->getAsInt(), 112);
}

TEST_F(RenderProperties, EveryPropertyInRegistrationOrderWithItsDefault)
{
    KxPropertyList list;
    render().registerProperties(&list);
    const char* const names[] = {"RenderFps",
                                 "PresentInterval",
                                 "PresentThreshold",
                                 "PresentWidth",
                                 "PresentHeight",
                                 "mPresentRect",
                                 "ScaleMode",
                                 "Gamma",
                                 "mSRGBEnable",
                                 "mDisplaySize",
                                 "mBackBufferSize",
                                 "mFrameSkip",
                                 "mScreenSize",
                                 "HalfLambertBlendCoeff",
                                 "SceneAttribute",
                                 "mDeferredLightingHybridLighting",
                                 "mDeferredLightingForcedForwardRendering",
                                 "DeferredLightingNormalType",
                                 "DeferredLightingTransparentType",
                                 "mDeferredLightingDiffuseLuminanceThreshold",
                                 "mDeferredLightingFadeOutLighting",
                                 "DeferredLightingFadeOutLightinDistance",
                                 "mDeferredLightingLodThreshold",
                                 "mTangentRendering",
                                 "mDraw",
                                 "mDrawBufferPt",
                                 "mDrawBufferSize",
                                 "mTempVertexBufPt",
                                 "mTempVertexBufSize",
                                 "mTempIndexBufPt",
                                 "mTempIndexBufSize",
                                 "mDynamicTrans",
                                 "mParallelTrans",
                                 "mParallelRendering",
                                 "mDisableRendering",
                                 "mConnectDrawCall",
                                 "mPersRate",
                                 "mSkinningBorder",
                                 "mFeatureLevel",
                                 "mMipLODBias"};
    ASSERT_EQ(list.getCount(), std::size(names));
    for (uint32_t i = 0; i < std::size(names); ++i)
        EXPECT_STREQ(list.getAt(i)->mName, names[i]) << i;
    const struct {
        const char* name;
        double value;
    } reals[] = {{"HalfLambertBlendCoeff", 1.0},
                 {"mDeferredLightingDiffuseLuminanceThreshold", 0.125},
                 {"DeferredLightingFadeOutLightinDistance", 4000000.0},
                 {"mDeferredLightingLodThreshold", 0.057},
                 {"mPersRate", 0.5},
                 {"mMipLODBias", 0.0}};
    for (const auto& r : reals)
        EXPECT_FLOAT_EQ(float(list.find(r.name)->getAsReal()), float(r.value)) << r.name;
    const struct {
        const char* name;
        int64_t value;
    } integers[] = {{"ScaleMode", 0},        {"SceneAttribute", 0x22421E}, {"mDeferredLightingHybridLighting", 1},
                    {"mDynamicTrans", 1},    {"mParallelTrans", 1},        {"mDisableRendering", 0},
                    {"mConnectDrawCall", 1}, {"mSkinningBorder", 0},       {"mTangentRendering", 0}};
    for (const auto& c : integers)
        EXPECT_EQ(list.find(c.name)->getAsInt(), c.value) << c.name;

    // A fade-out distance of 0 or less is ignored.
    for (float written : {0.0f, -5.0f, 250.0f})
        list.find("DeferredLightingFadeOutLightinDistance")->setAsReal(written);
    EXPECT_FLOAT_EQ(float(list.find("DeferredLightingFadeOutLightinDistance")->getAsReal()), 250.0f);
    // Scene formats change with the scene attribute and the transparent
    // type, not with the normal type.
    render().clearDisplayChange();
    list.find("DeferredLightingNormalType")->setAsInt(3);
    EXPECT_EQ(render().getDisplayChange(), 0u);
    list.find("SceneAttribute")->setAsInt(0x23E);
    EXPECT_EQ(render().getDisplayChange(), uint32_t(sRender::DISPLAY_SCENE_FORMAT));
    render().clearDisplayChange();
    list.find("DeferredLightingTransparentType")->setAsInt(1);
    EXPECT_EQ(render().getDisplayChange(), uint32_t(sRender::DISPLAY_SCENE_FORMAT));
    render().clearDisplayChange();
    // The main list is reflected as a class.
    EXPECT_EQ(list.find("mDraw")->mType, KxProperty::TYPE_CLASS);
}

} // namespace
