#include "engine/gui/gui_draw.h"

#include <gtest/gtest.h>

#include "engine/gui/gui_draw_states.h"
#include "engine/render/draw.h"
#include "engine/render/state_object.h"

namespace {

using nGUI::Draw;

// The depth-stencil state the list holds and its reference.
struct StencilSeen {
    nDraw::DepthStencilState* state;
    uint32_t reference;
};
StencilSeen stencilOf(const cDraw& list)
{
    return {list.getState().depthStencil, list.getState().pipelineFlags & 0xFF};
}
nDraw::DepthStencilState* stencilState(uint32_t depth, uint32_t function)
{
    return nGUI::DrawStates::get().depthStencil(depth, function);
}

TEST(GUIDraw, ConstructionSelectsThePassAndDepthOfItsKind)
{
    for (bool is3D : {false, true}) {
        cDraw list;
        Draw context(&list, is3D);
        EXPECT_EQ(context.field(Draw::kPassShift), is3D ? 3u : 2u);
        EXPECT_EQ(list.getStateWord() & 0x1F, is3D ? 17u : 23u);
        EXPECT_EQ(stencilOf(list).state, stencilState(is3D ? 4 : 1, 0));
        EXPECT_EQ(context.isWorldPending(), is3D);
        EXPECT_TRUE(context.isDrawingAllowed());
        // Kind 0 and kinds past 3 change nothing.
        context.selectPassKind(0);
        context.selectPassKind(4);
        EXPECT_EQ(context.field(Draw::kPassShift), is3D ? 3u : 2u);
        context.selectPassKind(1);
        EXPECT_EQ(list.getStateWord() & 0x1F, 12u);
    }
}

TEST(GUIDraw, BlendModesOutsideTheTableUseModeZero)
{
    cDraw list;
    Draw context(&list, false);
    const auto& states = nGUI::DrawStates::get();
    context.setBlendMode(1);
    EXPECT_EQ(list.getState().blend, states.blend(1));
    context.setBlendMode(21);
    EXPECT_EQ(context.getBlendMode(), 0u);
    EXPECT_EQ(list.getState().blend, states.blend(0));
    // Every mode is its own state object.
    for (uint32_t a = 0; a < Draw::kBlendModeNum; ++a)
        for (uint32_t b = a + 1; b < Draw::kBlendModeNum; ++b)
            EXPECT_NE(states.blend(a)->getCRC(), states.blend(b)->getCRC()) << a << " and " << b;
}

TEST(GUIDraw, SamplerModesPickTheTextureVariant)
{
    const struct {
        uint32_t mode;
        bool wrap;
        uint32_t stored, variant;
    } cases[] = {{0, false, 0, 0}, {1, false, 1, 0}, {1, true, 1, 1}, {3, true, 3, 1},
                 {0, true, 0, 2},  {2, true, 2, 2},  {4, true, 0, 2}};
    Draw context(nullptr, false);
    for (const auto& c : cases) {
        context.setSamplerState(c.mode, c.wrap);
        EXPECT_EQ(context.getSamplerMode(), c.stored) << c.mode;
        EXPECT_EQ(context.getTextureVariant(), c.variant) << c.mode << " wrap " << c.wrap;
    }
}

TEST(GUIDraw, ColorTransformsNestAndAlphaZeroStopsDrawing)
{
    Draw context(nullptr, false);
    context.pushColorTransform({0.5f, 1.0f, 2.0f, 1.0f}, {0.1f, 0.0f, 0.0f, 0.0f});
    context.pushColorTransform({0.5f, 0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f, 0.2f});
    const Draw::ColorTransform& t = context.getColorTransform();
    EXPECT_FLOAT_EQ(t.scale.x, 0.25f);
    EXPECT_FLOAT_EQ(t.scale.z, 1.0f);
    EXPECT_FLOAT_EQ(t.scale.w, 0.5f);
    // offset = previous offset + previous scale x given offset.
    EXPECT_FLOAT_EQ(t.offset.x, 0.1f + 0.5f * 0.2f);
    EXPECT_FLOAT_EQ(t.offset.z, 2.0f * 0.2f);
    EXPECT_EQ(context.getPixelShader(), uint32_t(Draw::PS_COLOR_TRANSFORM));

    context.pushColorTransform({1, 1, 1, 0}, {});
    EXPECT_FALSE(context.isDrawingAllowed());
    context.pushColorTransform({1, 1, 1, 1}, {});
    EXPECT_FALSE(context.isDrawingAllowed()) << "alpha stays 0 below";
    context.popColorTransform();
    context.popColorTransform();
    EXPECT_TRUE(context.isDrawingAllowed());
    context.popColorTransform();
    context.popColorTransform();
    EXPECT_EQ(context.getColorTransformDepth(), 0u);
    EXPECT_EQ(context.getPixelShader(), uint32_t(Draw::PS_PLAIN));
    EXPECT_FLOAT_EQ(context.getColorTransform().scale.x, 1.0f);
    // A pop with nothing pushed does nothing.
    context.popColorTransform();
    EXPECT_TRUE(context.isDrawingAllowed());
}

// Pushes past the depth are ignored with their pops: the entries below
// stay paired with their own pops.
TEST(GUIDraw, OverflowingPushesAreIgnoredWithTheirPops)
{
    Draw context(nullptr, false);
    for (uint32_t i = 0; i < Draw::kStackDepth + 2; ++i) {
        context.pushColorTransform({1, 1, 1, i == 0 ? 0.5f : 1.0f}, {});
        context.pushStencilMask(1);
        context.beginOffscreen(3);
    }
    EXPECT_EQ(context.getColorTransformDepth(), Draw::kStackDepth);
    EXPECT_EQ(context.getStencilDepth(), Draw::kStackDepth);
    EXPECT_EQ(context.getOffscreenDepth(), Draw::kStackDepth);
    EXPECT_EQ(context.getStencilRef(), Draw::kStackDepth);
    EXPECT_EQ(context.getOverflowCount(), 6u);
    for (uint32_t i = 0; i < 2; ++i) {
        context.popColorTransform();
        context.popStencilMask();
        context.endOffscreen();
    }
    EXPECT_EQ(context.getColorTransformDepth(), Draw::kStackDepth);
    EXPECT_EQ(context.getStencilDepth(), Draw::kStackDepth);
    EXPECT_EQ(context.getOffscreenDepth(), Draw::kStackDepth);
    for (uint32_t i = 0; i < Draw::kStackDepth - 1; ++i) {
        context.popColorTransform();
        context.popStencilMask();
        context.endOffscreen();
    }
    EXPECT_FLOAT_EQ(context.getColorTransform().scale.w, 0.5f) << "the first entry is still in force";
    EXPECT_EQ(context.getStencilRef(), 1u);
    EXPECT_EQ(context.getOffscreenDepth(), 1u);
}

TEST(GUIDraw, StencilMasksNestByReferenceAndRestore)
{
    cDraw list;
    Draw context(&list, false);
    context.beginMask(1);
    EXPECT_EQ(stencilOf(list).state, stencilState(1, Draw::STENCIL_WRITE));
    EXPECT_EQ(stencilOf(list).reference, 1u);
    context.applyMask(1);
    EXPECT_EQ(stencilOf(list).state, stencilState(1, Draw::STENCIL_INSIDE));

    context.beginMask(2);
    EXPECT_EQ(stencilOf(list).reference, 2u);
    context.applyMask(2);
    EXPECT_EQ(stencilOf(list).state, stencilState(1, Draw::STENCIL_OUTSIDE));
    context.endMask(2);
    EXPECT_EQ(stencilOf(list).state, stencilState(1, Draw::STENCIL_INSIDE)) << "the outer mask again";
    EXPECT_EQ(stencilOf(list).reference, 1u);
    context.endMask(1);
    EXPECT_EQ(stencilOf(list).state, stencilState(1, Draw::STENCIL_OFF));
    EXPECT_EQ(context.getStencilDepth(), 0u);

    // Modes without a stencil leave it alone.
    for (uint32_t mode : {0u, 7u, 15u}) {
        context.beginMask(mode);
        EXPECT_EQ(context.getStencilDepth(), 0u) << mode;
        context.endMask(mode);
    }
}

TEST(GUIDraw, TheUnitsStencilReferenceSuspendsMasks)
{
    cDraw list;
    Draw context(&list, false);
    context.setStencilRef(9);
    EXPECT_TRUE(context.getFlags() & Draw::FLAG_UNIT_STENCIL);
    EXPECT_EQ(stencilOf(list).state, stencilState(1, Draw::STENCIL_UNIT));
    EXPECT_EQ(stencilOf(list).reference, 9u);
    for (uint32_t mode : {1u, 2u, 4u, 5u}) {
        context.beginMask(mode);
        context.applyMask(mode);
        EXPECT_EQ(context.getStencilDepth(), 0u) << mode;
        EXPECT_EQ(stencilOf(list).reference, 9u);
        context.endMask(mode);
    }
    context.setDepthState(3);
    EXPECT_EQ(stencilOf(list).state, stencilState(3, Draw::STENCIL_UNIT)) << "by depth state alone";
}

TEST(GUIDraw, OffscreenMasksBeginBindAndEnd)
{
    Draw context(nullptr, false);
    context.beginMask(3);
    EXPECT_EQ(context.getOffscreenDepth(), 1u);
    EXPECT_FALSE(context.isOffscreenBound());
    context.applyMask(3);
    EXPECT_TRUE(context.isOffscreenBound());
    EXPECT_EQ(context.getPixelShader(), uint32_t(Draw::PS_OFFSCREEN));
    context.endMask(6);
    EXPECT_EQ(context.getOffscreenDepth(), 0u);
    EXPECT_FALSE(context.isOffscreenBound());
    EXPECT_EQ(context.getPixelShader(), uint32_t(Draw::PS_PLAIN));
}

TEST(GUIDraw, ScissorRectanglesMapOntoTheViewportAndClamp)
{
    const struct {
        KxRect rect;
        cDraw::Rect expected;
    } cases[] = {
        // x' = x * 2 + 10 + 100, y' = y * 2 + 20 + 50.
        {{0, 0, 100, 50}, {110, 70, 310, 170}},
        // Clamped to the viewport (100, 50)-(900, 650).
        {{-100, -100, 1000, 1000}, {100, 50, 900, 650}},
        // Wholly outside: empty.
        {{500, 400, 600, 500}, {0, 0, 0, 0}},
        // Empty on one axis only.
        {{-300, 0, -200, 10}, {0, 70, 0, 90}},
    };
    cDraw list;
    list.setViewport({100, 50, 900, 650});
    Draw context(&list, false);
    context.setScreenTransform({10, 20, 0, 0}, {2, 2, 1, 1});
    for (const auto& c : cases) {
        context.setScissorRect(c.rect);
        EXPECT_EQ(list.getScissor(), c.expected) << c.rect.left << "," << c.rect.top;
        EXPECT_EQ(context.getScissorRect(), c.rect) << "the unmapped rectangle is the context's";
        const cDraw::Rect& e = c.expected;
        EXPECT_EQ(list.getState().snapshot.halfScissor,
                  (cDraw::Rect{e.left / 2, e.top / 2, e.right / 2, e.bottom / 2}));
    }
}

TEST(GUIDraw, WorldMatricesOf2DObjectsTakeTheBaseDepth)
{
    Draw context(nullptr, false);
    context.setBaseDepth(0.25f);
    KxMatrix44 m;
    m.m[3][2] = 1.0f;
    context.markWorldPending();
    context.setWorldMatrix(m);
    EXPECT_FLOAT_EQ(context.getWorldMatrix().m[3][2], 1.25f);
    EXPECT_FALSE(context.isWorldPending());
    context.setWorldMatrix3D(m);
    EXPECT_FLOAT_EQ(context.getWorldMatrix().m[3][2], 1.0f);
}

TEST(GUIDraw, LanguageCodes)
{
    EXPECT_STREQ(nGUI::Language::getCode(0), "jpn");
    EXPECT_STREQ(nGUI::Language::getCode(7), "chT");
    EXPECT_STREQ(nGUI::Language::getCode(21), "ptB");
    EXPECT_EQ(nGUI::Language::getCode(22), nullptr);
}

} // namespace
