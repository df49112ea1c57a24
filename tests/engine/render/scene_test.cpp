#include "engine/render/scene.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/render/texture.h"
#include "tests/fixtures/render_fixture.h"

using nDraw::Scene;
using nDraw::SceneDesc;
using nDraw::Texture;

namespace {

using SceneTest = kx::test::RenderFixture;

// Each pass as "result|target0|target1|depth", members by short names.
std::vector<std::string> passTable(const Scene& s)
{
    const std::vector<std::pair<const char*, Texture*>> names = {
        {"DS", s.mpDepthStencil},
        {"MainDS", s.mpMainDepthStencil},
        {"ZPre", s.mpZPrepassTarget},
        {"RTMain", s.mpRTMainTarget},
        {"Main", s.mpMainTarget},
        {"RTPost", s.mpRTPostTarget},
        {"Post", s.mpPostTarget},
        {"LM", s.mpLightMask},
        {"AM", s.mpAmbientMask},
        {"GB", s.mpGBuffer},
        {"LA0", s.mpLightAccumulation0},
        {"LA1", s.mpLightAccumulation1},
        {"GBT", s.mpGBufferTrans},
        {"DSFT", s.mpDSFBufferTrans},
        {"LAT0", s.mpLightAccumulationTrans0},
        {"LAT1", s.mpLightAccumulationTrans1},
        {"Tan", s.mpTanBuffer},
        {"Red", s.mpMainTargetReduction},
        {"RedDS", s.mpReducedDepth},
        {"TransDS", s.mpTransparentDepth},
        {"BackDS", s.mpBackFaceDepthStencil},
    };
    auto name = [&](const Texture* t) -> std::string {
        if (!t)
            return "-";
        for (const auto& [text, member] : names)
            if (member == t)
                return text;
        return "?";
    };
    std::vector<std::string> table;
    for (uint32_t pass = 0; pass < Scene::kPassCount; ++pass) {
        const Scene::Pass& p = s.getPass(pass);
        EXPECT_EQ(p.targets[2], nullptr);
        EXPECT_EQ(p.targets[3], nullptr);
        table.push_back(name(p.result) + "|" + name(p.targets[0]) + "|" + name(p.targets[1]) + "|" + name(p.depth));
    }
    return table;
}

SceneDesc desc(uint32_t attributes, int32_t hdr = 0, int32_t antiAlias = 0)
{
    SceneDesc d;
    d.width = 64;
    d.height = 32;
    d.hdr = hdr;
    d.antiAlias = antiAlias;
    d.attributes = attributes;
    d.lightAccumulationLayout = 2;
    d.lightingMode = 1;
    d.transparentMode = 0;
    return d;
}

std::vector<std::string> common(const char* pass3, const char* mainDepth, const char* pass19)
{
    std::vector<std::string> t(25, "-|-|-|-");
    t[3] = t[18] = pass3;
    for (uint32_t pass = 12; pass <= 17; ++pass)
        t[pass] = std::string("Main|RTMain|-|") + mainDepth;
    t[19] = pass19;
    t[20] = "Main|RTMain|-|-";
    for (uint32_t pass = 21; pass <= 24; ++pass)
        t[pass] = "Post|RTPost|-|DS";
    return t;
}

} // namespace

TEST_F(SceneTest, PassTableOfAPlainView)
{
    Scene scene(desc(0));
    EXPECT_EQ(passTable(scene), common("-|ZPre|-|DS", "DS", "Main|RTMain|-|DS"));
    EXPECT_EQ(scene.mpMainDepthStencil, scene.mpDepthStencil);
    EXPECT_EQ(scene.mpPostTarget->getSource(), scene.mpMainTarget) << "post shares the main target";
}

TEST_F(SceneTest, PassTableOfAFullLightPrePassView)
{
    const uint32_t all = Scene::ATTR_LIGHT_MASK | Scene::ATTR_READABLE_DEPTH | Scene::ATTR_REDUCTION |
                         Scene::ATTR_TRANSPARENT | Scene::ATTR_LIGHT_PREPASS | Scene::ATTR_BACK_FACE_DEPTH |
                         Scene::ATTR_AMBIENT_MASK | Scene::ATTR_TANGENT;
    Scene scene(desc(all));
    std::vector<std::string> expected = common("-|DS|-|DS", "DS", "Red|Red|-|RedDS");
    expected[2] = "-|BackDS|-|BackDS";
    expected[4] = expected[5] = "GB|GB|-|DS";
    expected[6] = "LM|LM|-|DS";
    expected[7] = "LA0|LA0|LA1|DS";
    expected[8] = "GBT|GBT|DSFT|RedDS";
    expected[9] = "LAT0|LAT0|LAT1|RedDS";
    expected[10] = "AM|AM|-|DS";
    expected[11] = "Main|Tan|-|DS";
    EXPECT_EQ(passTable(scene), expected);
    EXPECT_EQ(scene.mpGBufferTrans->getWidth(), 32u);
    EXPECT_EQ(scene.mpStencil->getSource(), scene.mpDepthStencil);
    EXPECT_NE(scene.mpDepthStencil->getRenderTargetView(0), nullptr) << "readable depth has a colour copy";
}

TEST_F(SceneTest, PassTableOfAMultisampledView)
{
    Scene scene(desc(0, 0, 2));
    EXPECT_EQ(passTable(scene), common("-|ZPre|-|MainDS", "MainDS", "Main|RTMain|-|MainDS"));
    EXPECT_NE(scene.mpMainDepthStencil, scene.mpDepthStencil);
    EXPECT_EQ(scene.getAntiAliasMode(), 2);
    EXPECT_EQ(scene.mpRTMainTarget->getKind(), Texture::KIND_2D_MS);
    EXPECT_EQ(scene.mpRTMainTarget->getMSAAMode(), 0x200u);
    EXPECT_EQ(scene.mpMainTarget->getKind(), Texture::KIND_2D) << "the resolve target";
}

TEST_F(SceneTest, FullSizeTransparentTargetsUseTheirOwnDepth)
{
    SceneDesc d = desc(Scene::ATTR_LIGHT_PREPASS | Scene::ATTR_TRANSPARENT);
    d.transparentMode = 2;
    d.lightAccumulationLayout = 1;
    Scene scene(d);
    const std::vector<std::string> table = passTable(scene);
    EXPECT_EQ(table[8], "GBT|GBT|DSFT|TransDS");
    EXPECT_EQ(table[9], "LAT0|LAT0|-|TransDS");
    EXPECT_EQ(table[7], "LA0|LA0|-|DS");
    EXPECT_EQ(scene.mpGBufferTrans->getWidth(), 64u);
    EXPECT_FALSE(scene.mpGBufferTrans->isPooled());
}

TEST_F(SceneTest, FactorySetUpHasEncodedMainTargetsAndNoPrePass)
{
    // F = 0x10D000: decode 13, encode 1 in its sRGB form 6.
    Scene scene;
    for (const Texture* main : {scene.mpMainTarget, scene.mpRTMainTarget}) {
        EXPECT_EQ(main->getDecodeMode(), 0xD000u);
        EXPECT_EQ(main->getEncodeMode(), 0x600000u);
    }
    EXPECT_EQ(scene.mpGBuffer, nullptr);
    EXPECT_EQ(scene.mpLightAccumulation0, nullptr);
    EXPECT_EQ(scene.getLightingMode(), 3);
}

TEST_F(SceneTest, LightPrePassForcesAntiAliasingOff)
{
    Scene scene(desc(Scene::ATTR_LIGHT_PREPASS, 0, 4));
    EXPECT_EQ(scene.getAntiAliasMode(), 0);
    EXPECT_EQ(scene.mpRTMainTarget->getKind(), Texture::KIND_2D);
    EXPECT_EQ(scene.mpMainDepthStencil, scene.mpDepthStencil);
}

TEST_F(SceneTest, AntiAliasingTheDeviceLacksIsDropped)
{
    // Index 4 is 4 samples of quality 2; the device has one quality level.
    Scene scene(desc(0, 0, 4));
    EXPECT_EQ(scene.getAntiAliasMode(), 0);
    Scene tooHigh(desc(0, 0, 9));
    EXPECT_EQ(tooHigh.getAntiAliasMode(), 0);
}

TEST_F(SceneTest, FloatHdrWithoutFloatTargetsFallsBackToEncodedTargets)
{
    render().setFormatCaps(0);
    Scene scene(desc(Scene::ATTR_HDR_REDUCTION, 2));
    EXPECT_EQ(scene.getHdrMode(), 1);
    EXPECT_EQ(scene.mpMainTarget->getFormat(), 40u);
    EXPECT_EQ(scene.mpMainTarget->getDecodeMode(), 0xD000u);
    EXPECT_EQ(scene.mpMainTarget->getEncodeMode(), 0x600000u);
    EXPECT_EQ(scene.mpHDRTarget->getFormat(), 40u);
    EXPECT_EQ(scene.mpHDRTarget->getDecodeMode(), 0x11000u);
    EXPECT_EQ(scene.mpHDRTarget->getEncodeMode(), 0x700000u);
    EXPECT_EQ(scene.mpHDRTarget->getWidth(), 32u);
    EXPECT_EQ(scene.mpHDRQuarterTarget->getWidth(), 16u);
    EXPECT_EQ(scene.mpPostTarget->getFormat(), 40u);

    render().setFormatCaps(sRender::CAP_FLOAT16_TARGET | sRender::CAP_A2B10G10R10_TARGET);
    Scene floating(desc(Scene::ATTR_HDR_REDUCTION, 2));
    EXPECT_EQ(floating.getHdrMode(), 2);
    EXPECT_EQ(floating.mpMainTarget->getFormat(), 2u);
    EXPECT_EQ(floating.mpPostTarget->getFormat(), 6u);
    EXPECT_EQ(floating.mpHDRTarget->getFormat(), 2u);
}

TEST_F(SceneTest, FloatMainAttributeMarksMainAndPostTargets)
{
    Scene scene(desc(Scene::ATTR_FLOAT_MAIN, 1));
    EXPECT_EQ(scene.mpMainTarget->getFormat(), 2u);
    EXPECT_EQ(scene.mpMainTarget->getMiscFlags() & 0x80000000u, 0x80000000u);
    EXPECT_EQ(scene.mpPostTarget->getMiscFlags() & 0x80000000u, 0x80000000u);
    EXPECT_EQ(scene.mpPostTarget->getFormat(), 40u);
}

TEST_F(SceneTest, AccumulationFormatByModeLayoutAndCapabilities)
{
    struct Case {
        uint32_t caps;
        int32_t mode, layout, hdr;
        uint32_t format;
        int32_t finalMode;
    };
    const uint32_t f16 = sRender::CAP_FLOAT16_TARGET, wide = sRender::CAP_A2B10G10R10_TARGET,
                   f38 = sRender::CAP_FORMAT38_TARGET;
    // hdr 2 on a device without float targets counts as 1, so the wide
    // format is out of reach there.
    const Case cases[] = {
        {f16 | wide | f38, 1, 2, 0, 38, 1}, {f16, 1, 2, 0, 2, 1},   {wide, 1, 2, 2, 39, 3}, {0, 1, 2, 2, 39, 3},
        {f16 | f38, 2, 2, 0, 2, 2},         {f38, 2, 2, 0, 38, 2},  {f16, 1, 1, 0, 2, 1},   {0, 2, 0, 0, 39, 3},
        {f16 | wide, 0, 2, 2, 6, 0},        {wide, 3, 2, 1, 39, 3}, {f16, 5, 1, 0, 39, 5},  {f16, -1, 1, 0, 39, -1},
    };
    for (const Case& c : cases) {
        render().setFormatCaps(c.caps);
        SceneDesc d = desc(Scene::ATTR_LIGHT_PREPASS, c.hdr);
        d.lightingMode = c.mode;
        d.lightAccumulationLayout = c.layout;
        Scene scene(d);
        EXPECT_EQ(scene.mpLightAccumulation0->getFormat(), c.format) << c.caps << " m" << c.mode << " n" << c.layout;
        EXPECT_EQ(scene.getLightingMode(), c.finalMode) << c.caps << " m" << c.mode << " n" << c.layout;
    }
}

TEST_F(SceneTest, SetUpsOfOneSizeShareTheirGBuffer)
{
    Scene first(desc(Scene::ATTR_LIGHT_PREPASS | Scene::ATTR_LIGHT_MASK));
    Scene second(desc(Scene::ATTR_LIGHT_PREPASS | Scene::ATTR_LIGHT_MASK));
    EXPECT_EQ(second.mpGBuffer->getDeviceTexture(), first.mpGBuffer->getDeviceTexture());
    EXPECT_NE(first.mpGBuffer->getDeviceTexture(), first.mpLightMask->getDeviceTexture());
    EXPECT_NE(second.mpGBuffer->getDeviceTexture(), second.mpLightMask->getDeviceTexture());
}
