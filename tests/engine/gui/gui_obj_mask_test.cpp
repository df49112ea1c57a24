#include <gtest/gtest.h>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_inst_scissor_mask.h"
#include "engine/gui/gui_obj_color_adjust.h"
#include "engine/gui/gui_obj_scissor_mask.h"
#include "engine/render/draw.h"

namespace {

// A mask of size w x h placed at (x, y).
void place(cGUIObjScissorMask& mask, float x, float y, int32_t w, int32_t h)
{
    KxMatrix44 parent;
    parent.m[3][0] = x;
    parent.m[3][1] = y;
    mask.setSize(w, h);
    mask.setMatrix(parent);
}

class GUIScissorMask : public ::testing::Test {
protected:
    GUIScissorMask() { list.setViewport({0, 0, 1280, 720}); }
    cDraw list;
    nGUI::Draw context{&list, false};
};

TEST_F(GUIScissorMask, NestedMasksIntersectAndRestore)
{
    cGUIObjScissorMask outer, inner;
    place(outer, 100, 100, 400, 300);
    place(inner, 300, 50, 400, 200);
    EXPECT_FALSE(context.isScissorEnabled());
    outer.drawBegin(&context);
    EXPECT_TRUE(context.isScissorEnabled());
    EXPECT_EQ(list.getScissor(), (cDraw::Rect{100, 100, 500, 400}));
    inner.drawBegin(&context);
    EXPECT_EQ(list.getScissor(), (cDraw::Rect{300, 100, 500, 250})) << "the intersection";
    inner.drawEnd(&context);
    EXPECT_EQ(list.getScissor(), (cDraw::Rect{100, 100, 500, 400})) << "the outer rectangle again";
    EXPECT_TRUE(context.isScissorEnabled());
    outer.drawEnd(&context);
    EXPECT_FALSE(context.isScissorEnabled()) << "the switch as it was";
    EXPECT_EQ(context.getScissorRect(), KxRect{});
}

TEST_F(GUIScissorMask, OutsideTheViewportIsEmptyAndDisabledMasksDoNothing)
{
    cGUIObjScissorMask far;
    place(far, 2000, 1000, 100, 100);
    far.drawBegin(&context);
    EXPECT_EQ(list.getScissor(), (cDraw::Rect{0, 0, 0, 0}));
    far.drawEnd(&context);

    cGUIObjScissorMask off;
    KxPropertyList properties;
    off.registerProperties(&properties);
    properties.find("Enable")->setBool(0);
    place(off, 10, 10, 50, 50);
    list.setScissor({1, 2, 3, 4});
    off.drawBegin(&context);
    EXPECT_FALSE(context.isScissorEnabled());
    EXPECT_EQ(list.getScissor(), (cDraw::Rect{1, 2, 3, 4}));
    off.drawEnd(&context);
    EXPECT_EQ(list.getScissor(), (cDraw::Rect{1, 2, 3, 4}));
}

TEST_F(GUIScissorMask, InstancesClipTheSameWay)
{
    cGUIInstScissorMask instance;
    instance.setSize(200, 100);
    instance.calcMatrix(KxMatrix44::IDENTITY);
    cGUIObjScissorMask object;
    place(object, 50, 50, 400, 400);
    object.drawBegin(&context);
    instance.drawBegin(&context);
    EXPECT_EQ(list.getScissor(), (cDraw::Rect{50, 50, 200, 100}));
    instance.drawEnd(&context);
    object.drawEnd(&context);
    EXPECT_FALSE(context.isScissorEnabled());
}

TEST(GUIScissorMaskHit, MarginsAndThreeD)
{
    cGUIObjScissorMask mask;
    place(mask, 100, 100, 100, 50);
    EXPECT_TRUE(mask.hitTestMargin(200.0f, 150.0f, 1.0f)) << "edges included";
    EXPECT_FALSE(mask.hitTestMargin(201.0f, 150.0f, 1.0f));
    EXPECT_TRUE(mask.hitTestMargin(210.0f, 150.0f, 1.2f));
    mask.setFlags(cGUIObject::FLAG_3D);
    EXPECT_FALSE(mask.hitTestMargin(150.0f, 120.0f, 1.0f));
}

TEST(GUIColorAdjust, ModesTintGreyOrLeaveUnchanged)
{
    cGUIObjColorAdjust adjust;
    KxPropertyList properties;
    adjust.registerProperties(&properties);
    properties.find("Saturation")->setF32(0.25f);
    EXPECT_FLOAT_EQ(adjust.getColorScale().w, 0.25f) << "Saturation is ColorScale's fourth component";
    adjust.setColorScale({0.5f, 1.0f, 1.0f, 1.0f});
    adjust.setAmbientColor(0x000000FF); // red byte 255

    nGUI::Draw context(nullptr, false);
    adjust.drawBegin(&context);
    EXPECT_EQ(context.getColorTransformDepth(), 1u);
    EXPECT_FLOAT_EQ(context.getColorTransform().scale.x, 0.5f);
    EXPECT_FLOAT_EQ(context.getColorTransform().offset.x, 1.0f);
    EXPECT_FLOAT_EQ(context.getColorTransform().offset.y, 0.0f);
    adjust.drawEnd(&context);
    EXPECT_EQ(context.getColorTransformDepth(), 0u);

    adjust.setMode(1);
    adjust.setSaturation(0.3f);
    adjust.drawBegin(&context);
    EXPECT_EQ(context.getPixelShader(), uint32_t(nGUI::Draw::PS_GREY));
    EXPECT_FLOAT_EQ(context.getPixelConstant().x, 0.3f);
    adjust.drawEnd(&context);
    EXPECT_EQ(context.getPixelShader(), uint32_t(nGUI::Draw::PS_PLAIN));

    adjust.setMode(2);
    adjust.drawBegin(&context);
    EXPECT_EQ(context.getColorTransformDepth(), 0u);
    EXPECT_EQ(context.getPixelShader(), uint32_t(nGUI::Draw::PS_PLAIN));
    adjust.drawEnd(&context);
}

// Colour transforms nest down the tree: an adjust inside an adjust
// multiplies the scales.
TEST(GUIColorAdjust, NestedTransformsMultiply)
{
    cGUIObjColorAdjust outer, inner;
    outer.setColorScale({0.5f, 0.5f, 0.5f, 1.0f});
    inner.setColorScale({0.5f, 1.0f, 1.0f, 0.0f});
    nGUI::Draw context(nullptr, false);
    outer.drawBegin(&context);
    inner.drawBegin(&context);
    EXPECT_FLOAT_EQ(context.getColorTransform().scale.x, 0.25f);
    EXPECT_FALSE(context.isDrawingAllowed()) << "alpha scale 0 stops drawing";
    inner.drawEnd(&context);
    EXPECT_TRUE(context.isDrawingAllowed());
    outer.drawEnd(&context);
}

} // namespace
