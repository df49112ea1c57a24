#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/draw.h"
#include "engine/render/scene.h"
#include "engine/render/shader_system.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

using S = nDraw::Scene;

// A view's scene branch recorded into a list over a package that has the
// scene-wide parameter slots; the branch's clears and copies read back as
// "pass:priority kind ..." lines in record order.
class DrawScene : public kx::test::RenderFixture {
protected:
    DrawScene()
    {
        kx::test::ShaderPackageBuilder b;
        // The blend state the pass-12 draws bake with into pass 2.
        b.padTo(392);
        b.state("BlendBake", rShader2::KIND_BLEND);
        // The scene-wide slots and their partners hold blocks, so that each
        // default is a value of its own.
        for (const uint32_t slot : {1017u, 1018u, 1023u, 1025u, 1298u, 1299u, 1303u, 1304u, 1305u, 1306u, 1308u, 1309u,
                                    1310u, 1311u, 1780u, 1781u, 1799u, 1814u}) {
            b.padTo(slot);
            b.buffer("CBScene" + std::to_string(slot), 4);
        }
        b.padTo(1900);
        mShaders = std::make_unique<sShader2>(b.build(), false);
        render().createFrameMemory(1u << 22);
        render().beginFrame();
        mTags.resize(4096);
    }
    ~DrawScene() override { render().endFrame(); }

    // inside runs with the branch still open.
    std::vector<std::string> record(uint32_t attributes, uint32_t group, const std::function<void()>& inside = {})
    {
        nDraw::SceneDesc desc;
        desc.width = 64;
        desc.height = 32;
        desc.attributes = attributes;
        desc.clearColor = 0x80FF0000; // red, half alpha
        mScene.reset(new S(desc));
        list.beginList(mTags.data(), uint32_t(mTags.size()));
        list.setView(group);
        list.setViewport({0, 0, 64, 32});
        EXPECT_TRUE(list.drawScene(mScene.get(), 1, "Scene"));
        if (inside)
            inside();
        list.endScene();
        std::vector<std::string> out;
        const cDraw::BranchCommand* branch = list.getBranch(0);
        EXPECT_NE(branch, nullptr);
        for (uint32_t i = 0; branch && i < branch->mTagNum; ++i) {
            const cDraw::Tag& tag = branch->mpTags[i];
            const void* command = render().getCommand(tag.mValue);
            const uint32_t kind = (*static_cast<const uint32_t*>(command) >> cDraw::kKindShift) & cDraw::kKindMask;
            std::ostringstream line;
            line << (tag.mKey >> 27) << ((tag.mKey & 0x7FFFFFF) == 0x7FFFFFF ? " top" : "");
            if (kind == cDraw::KIND_CLEAR) {
                const auto* c = static_cast<const cDraw::ClearCommand*>(command);
                line << " clear " << c->mFlags << " " << c->mColor[0] << "," << c->mColor[1] << "," << c->mColor[2]
                     << "," << c->mColor[3] << " s" << c->mStencil;
            } else if (kind == cDraw::KIND_COPY) {
                const auto* c = static_cast<const cDraw::CopyCommand*>(command);
                line << " copy " << (c->mpTexture == mScene->getPass(23).result ? "final" : "other");
            } else {
                continue;
            }
            out.push_back(line.str());
        }
        return out;
    }

    struct SceneDeleter {
        void operator()(S* s) const { s->release(); }
    };
    std::unique_ptr<sShader2> mShaders;
    std::unique_ptr<S, SceneDeleter> mScene;
    std::vector<cDraw::Tag> mTags;
    cDraw list;
};

constexpr uint32_t kDeferred = S::ATTR_LIGHT_PREPASS | S::ATTR_TRANSPARENT | S::ATTR_AMBIENT_MASK | S::ATTR_TANGENT |
                               S::ATTR_LIGHT_MASK | S::ATTR_HDR_REDUCTION;

TEST_F(DrawScene, PassesClearAndResolveInOrder)
{
    std::vector<std::string> passes = record(kDeferred, 0);
    ASSERT_TRUE(mScene->getLightingMode() == 3) << "white light buffers below";
    const std::vector<std::string> expected{
        "3 clear 63 1,1,1,0 s0", "6 clear 15 0,0,0,0 s0",     "4 clear 15 0,0,0,0 s0",
        "7 clear 15 1,1,1,1 s0", "7 top clear 32 0,0,0,0 s0", "11 clear 15 0.5,0.5,0.5,1 s0",
        "8 clear 63 0,0,0,0 s1", "9 clear 15 1,1,1,1 s0",     "10 clear 15 0,0,0,0 s0"};
    ASSERT_GE(passes.size(), expected.size() + 3);
    EXPECT_EQ(std::vector<std::string>(passes.begin(), passes.begin() + long(expected.size())), expected);
    // Pass 12 takes the scene's colour, pass 19 black, and the final image
    // is resolved last at the highest priority.
    EXPECT_EQ(passes[expected.size()].rfind("12 clear 15 ", 0), 0u) << passes[expected.size()];
    EXPECT_EQ(passes[passes.size() - 2], "19 clear 63 0,0,0,1 s0");
    EXPECT_EQ(passes.back(), "23 top copy final");

    // A back-face depth starts with pass 2.
    passes = record(kDeferred | S::ATTR_BACK_FACE_DEPTH, 0);
    ASSERT_FALSE(passes.empty());
    EXPECT_EQ(passes[0], "2 clear 63 1,1,1,0 s0");
    EXPECT_EQ(passes[1], "3 clear 63 1,1,1,0 s0");
}

TEST_F(DrawScene, ForcedForwardRenderingSkipsTheLightPassesAndResolvesPass19)
{
    render().setDeferredLightingForcedForwardRendering(true);
    const std::vector<std::string> passes = record(kDeferred, 3);
    for (const std::string& line : passes) {
        const uint32_t p = uint32_t(std::stoul(line));
        EXPECT_TRUE(p != 4 && p != 7 && p != 8 && p != 9 && p != 11 && p != 18) << line;
    }
    ASSERT_GE(passes.size(), 2u);
    EXPECT_EQ(passes[passes.size() - 2], "19 top copy other");
    EXPECT_EQ(passes.back(), "23 top copy final");
}

TEST_F(DrawScene, RenderSystemGroupsGetTheBranchAndAlphaSetUpOnly)
{
    for (const uint32_t group : {8u, 9u}) {
        uint32_t word = 0;
        uintptr_t lightingModelId = 0;
        EXPECT_TRUE(record(kDeferred, group,
                           [&] {
                               word = list.getShaderWord();
                               lightingModelId = list.getParam(1017).mValue;
                           })
                        .empty())
            << group;
        EXPECT_EQ(list.getBranchNum(), 1u);
        EXPECT_EQ((word >> cDraw::kAlphaFuncShift) & 0xFF, 7u);
        EXPECT_EQ(word & cDraw::kShaderAlphaTest, 0u);
        EXPECT_NE(word & cDraw::kShaderDeviceAlpha, 0u);
        EXPECT_EQ(lightingModelId, mShaders->getDefaults()[1017].mValue) << "no scene-wide parameters";
    }
}

TEST_F(DrawScene, SceneWideSlotsTakeTheirPartnersDefaultsBySetting)
{
    // The fixture's device output is sRGB and the scene's mode value is 3.
    ASSERT_TRUE(render().isSRGB());
    const struct {
        uint32_t slot, from;
    } cases[] = {{1017, 1018}, {1298, 1299}, {1305, 1814}, {1306, 1308}, {1303, 1304},
                 {1799, 1799}, {1309, 1309}, {1310, 1310}, {1780, 1780}, {1023, 1023}};
    record(kDeferred, 0, [&] {
        for (const auto& c : cases) {
            EXPECT_EQ(list.getParam(c.slot).mValue, mShaders->getDefaults()[c.from].mValue) << c.slot;
            if (c.from != c.slot) {
                EXPECT_EQ(list.getParam(c.slot).mId, mShaders->makeObjectCode(c.from)) << c.slot;
            }
        }
    });
    record(kDeferred | 0x400, 0,
           [&] { EXPECT_EQ(list.getParam(1023).mId, mShaders->makeObjectCode(1025)) << "lighting-model flag"; });
}

TEST_F(DrawScene, PartialViewportOfAWholeFinalSceneKeepsTheFinalImage)
{
    nDraw::SceneDesc desc;
    desc.width = 64;
    desc.height = 32;
    desc.attributes = 0x40;
    mScene.reset(new S(desc));
    list.beginList(mTags.data(), uint32_t(mTags.size()));
    list.setView(0);
    list.setViewport({0, 0, 32, 32});
    list.drawScene(mScene.get(), 1, "Scene");
    EXPECT_EQ(list.getViewport(), (nDraw::DrawRect{0, 0, 32, 32})) << "the opening's viewport again";
    list.endScene();
    const cDraw::BranchCommand* branch = list.getBranch(0);
    ASSERT_NE(branch, nullptr);
    for (uint32_t i = 0; i < branch->mTagNum; ++i)
        EXPECT_NE(branch->mpTags[i].mKey >> 27, 23u);
}

} // namespace
