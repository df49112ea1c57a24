#include <gtest/gtest.h>

#include <vector>

#include "engine/core/base/color.h"
#include "engine/core/property/property_list.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_inst_animation.h"
#include "engine/gui/gui_inst_null.h"
#include "engine/gui/gui_inst_root.h"
#include "engine/gui/gui_obj_null.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_unit.h"
#include "engine/render/draw.h"
#include "tests/fixtures/render_fixture.h"

namespace {

// Notes what the draw context holds when it draws.
class cGUIInstColorProbeDesc : public cGUIInstNull {
    KX_DTI_DECLARE(cGUIInstColorProbeDesc)

public:
    void draw(nGUI::Draw* context) override
    {
        ++draws;
        transform = context->getColorTransform();
        shader = context->getPixelShader();
        depth = context->getColorTransformDepth();
    }
    uint32_t draws = 0;
    nGUI::Draw::ColorTransform transform;
    uint32_t shader = 0;
    uint32_t depth = 0;
};

// Answers ray tests by noting the ray and margin it got.
class cGUIObjRayProbeDesc : public cGUIObjNull {
    KX_DTI_DECLARE(cGUIObjRayProbeDesc)

public:
    bool hitTestRay(const KxVector3& o, const KxVector3& d, float m) const override
    {
        origin = o;
        direction = d;
        margin = m;
        return true;
    }
    mutable KxVector3 origin, direction;
    mutable float margin = 0.0f;
};

} // namespace

KX_DTI_DEFINE(cGUIInstColorProbeDesc, cGUIInstNull, 0, 0)
KX_DTI_DEFINE(cGUIObjRayProbeDesc, cGUIObjNull, 0, 0)

namespace {

class GUIInstDraw : public kx::test::RenderFixture {
protected:
    GUIInstDraw()
    {
        render().createFrameMemory(1u << 20);
        tags.resize(64);
        list.beginList(tags.data(), uint32_t(tags.size()));
        list.setViewport({0, 0, 1280, 720});
    }
    ~GUIInstDraw() override { unit.releaseResource(); }

    template <class T>
    T* make(cGUIInstance* parent = nullptr)
    {
        auto* instance = static_cast<T*>(unit.createInstance(T::DTI()));
        if (parent)
            parent->addChild(instance);
        else
            unit.addInstance(instance);
        return instance;
    }

    sGUI gui;
    uGUI unit;
    std::vector<cDraw::Tag> tags;
    cDraw list;
    nGUI::Draw context{&list, false};
};

// ColorControl 0 pushes ColorScale and AmbientColor for the subtree and
// nests them; 1 switches the alpha change; an alpha scale of 0 keeps the
// subtree from drawing; the stack is empty again after the walk.
TEST_F(GUIInstDraw, ColourSettingsNestDownTheTree)
{
    auto* outer = make<cGUIInstNull>();
    auto* inner = make<cGUIInstNull>(outer);
    auto* probe = make<cGUIInstColorProbeDesc>(inner);
    outer->setColorControl(0);
    outer->setColorScale(KxVector4(0.5f, 1.0f, 1.0f, 1.0f));
    KxPropertyList outerProperties;
    outer->registerProperties(&outerProperties);
    outerProperties.find("AmbientColor")->setColor(KxColor{0x33, 0, 0, 0}); // red + 0.2
    inner->setColorControl(0);
    inner->setColorScale(KxVector4(0.5f, 0.5f, 1.0f, 1.0f));
    unit.getRoot()->drawTree(&context);
    ASSERT_EQ(probe->draws, 1u);
    EXPECT_EQ(probe->depth, 2u);
    EXPECT_FLOAT_EQ(probe->transform.scale.x, 0.25f);
    EXPECT_FLOAT_EQ(probe->transform.scale.y, 0.5f);
    EXPECT_FLOAT_EQ(probe->transform.offset.x, 0.2f);
    EXPECT_EQ(context.getColorTransformDepth(), 0u);

    // The identity scale without ambient colour pushes nothing.
    inner->setColorScale(KxVector4(1.0f, 1.0f, 1.0f, 1.0f));
    unit.getRoot()->drawTree(&context);
    EXPECT_EQ(probe->depth, 1u);

    // Alpha only: the alpha change is on while the subtree draws.
    inner->setColorControl(1);
    inner->setColorScale(KxVector4(1.0f, 1.0f, 1.0f, 0.25f));
    unit.getRoot()->drawTree(&context);
    EXPECT_EQ(probe->shader, uint32_t(nGUI::Draw::PS_ALPHA_CHANGE));
    EXPECT_FLOAT_EQ(context.getPixelConstant().x, 0.25f);
    EXPECT_EQ(context.getPixelShader(), uint32_t(nGUI::Draw::PS_PLAIN));

    // Alpha scale 0 stops the subtree.
    outer->setColorScale(KxVector4(1.0f, 1.0f, 1.0f, 0.0f));
    const uint32_t before = probe->draws;
    unit.getRoot()->drawTree(&context);
    EXPECT_EQ(probe->draws, before);
    EXPECT_TRUE(context.isDrawingAllowed());
}

TEST_F(GUIInstDraw, DrawPassAndDepthStateAreSelected)
{
    auto* null = make<cGUIInstNull>();
    KxPropertyList p;
    null->registerProperties(&p);
    struct Case {
        uint32_t pass, depthState;
        uint32_t passSeen, depthSeen;
    };
    // 0 keeps both; values past the range keep them too.
    const Case cases[] = {{3, 2, 3, 2}, {0, 0, 3, 2}, {1, 4, 1, 4}, {7, 9, 1, 4}, {2, 1, 2, 1}};
    for (const Case& c : cases) {
        p.find("DrawPass")->setU32(c.pass);
        p.find("DepthState")->setU32(c.depthState);
        null->draw(&context);
        EXPECT_EQ(context.field(nGUI::Draw::kPassShift), c.passSeen);
        EXPECT_EQ(context.field(nGUI::Draw::kDepthShift), c.depthSeen);
    }
}

// 2D: a Mask brackets the tree with that mask mode instead of the colour
// begin; 3D with Foundation: a stencil mask around it, depth state 4 after.
TEST_F(GUIInstDraw, AnimationMasksAndFoundations)
{
    auto* anim = make<cGUIInstAnimation>();
    anim->setColorControl(0);
    anim->setColorScale(KxVector4(0.5f, 1.0f, 1.0f, 1.0f));
    KxPropertyList p;
    anim->registerProperties(&p);
    p.find("Mask")->setU32(1); // a stencil mask mode
    ASSERT_EQ(nGUI::Draw::maskKind(1), nGUI::Draw::MaskKind::Stencil);
    anim->drawBegin(&context);
    EXPECT_EQ(context.getStencilDepth(), 1u);
    EXPECT_EQ(context.getColorTransformDepth(), 0u) << "no colour begin with a mask";
    anim->draw(&context);
    anim->drawEnd(&context);
    EXPECT_EQ(context.getStencilDepth(), 0u);

    p.find("Mask")->setU32(0);
    anim->drawBegin(&context);
    EXPECT_EQ(context.getColorTransformDepth(), 1u);
    anim->drawEnd(&context);
    EXPECT_EQ(context.getColorTransformDepth(), 0u);

    nGUI::Draw context3D(&list, true);
    anim->setFlags(cGUIInstance::FLAG_3D);
    p.find("Foundation")->setBool(1);
    anim->drawBegin(&context3D);
    EXPECT_EQ(context3D.getStencilDepth(), 1u);
    EXPECT_EQ(context3D.getColorTransformDepth(), 1u);
    anim->draw(&context3D);
    EXPECT_EQ(context3D.field(nGUI::Draw::kDepthShift), 1u);
    EXPECT_EQ(context3D.field(nGUI::Draw::kStencilShift), uint32_t(nGUI::Draw::STENCIL_INSIDE));
    anim->drawEnd(&context3D);
    EXPECT_EQ(context3D.getStencilDepth(), 0u);
    EXPECT_EQ(context3D.field(nGUI::Draw::kDepthShift), 4u);
    EXPECT_EQ(context3D.getColorTransformDepth(), 0u);

    // The unit's own stencil reference suspends the foundation's mask.
    nGUI::Draw referenced(&list, true);
    referenced.setStencilRef(3);
    anim->drawBegin(&referenced);
    EXPECT_EQ(referenced.getStencilDepth(), 0u);
    anim->drawEnd(&referenced);
}

TEST_F(GUIInstDraw, HitTest3DHandsTheObjectARayByBillboard)
{
    auto* anim = make<cGUIInstAnimation>();
    cGUIObjRayProbeDesc probe;
    const uGUI::PickRay local = unit.getLocalPickRay(640.0f, 360.0f, 0);
    EXPECT_TRUE(anim->hitTest3D(&probe, 640.0f, 360.0f, 0, 1.5f));
    EXPECT_FLOAT_EQ(probe.margin, 1.5f);
    EXPECT_FLOAT_EQ(probe.direction.z, local.direction.z);
    for (uint32_t billboard : {1u, 2u}) {
        anim->setBillboard(billboard);
        EXPECT_TRUE(anim->hitTest3D(&probe, 640.0f, 360.0f, 0, 1.0f)) << billboard;
    }
    anim->setBillboard(3);
    EXPECT_FALSE(anim->hitTest3D(&probe, 640.0f, 360.0f, 0, 1.0f)) << "no ray for other modes";
    EXPECT_FALSE(anim->hitTest3D(nullptr, 640.0f, 360.0f, 0, 1.0f));
}

} // namespace
