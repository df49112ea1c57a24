#include "engine/gui/gui_instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_inst_scissor_mask.h"
#include "tests/engine/gui/gui_unit_fixture.h"

namespace {

// Records resets, updates and draws into one shared log.
class cGUIInstLogDesc : public cGUIInstNull {
    KX_DTI_DECLARE(cGUIInstLogDesc)

public:
    cGUIInstLogDesc() { mFlags |= FLAG_HAS_UPDATE; }
    void reset() override { log.push_back("reset " + std::to_string(mId)); }
    void update(float) override { log.push_back("update " + std::to_string(mId)); }
    void draw(nGUI::Draw*) override { log.push_back("draw " + std::to_string(mId)); }
    void drawEnd(nGUI::Draw*) override { log.push_back("end " + std::to_string(mId)); }
    static inline std::vector<std::string> log;
};

} // namespace

KX_DTI_DEFINE(cGUIInstLogDesc, cGUIInstNull, 0, 0)

namespace {

using GUIInstance = kx::test::GUIUnitFixture;

// An unlinked running instance of the unit.
cGUIInstLogDesc* make(uGUI& unit, uint32_t id)
{
    auto* instance = static_cast<cGUIInstLogDesc*>(unit.createInstance(cGUIInstLogDesc::DTI()));
    instance->setId(id);
    return instance;
}

TEST_F(GUIInstance, DefaultsPriorityOrderAndWalks)
{
    cGUIInstNull plain;
    EXPECT_EQ(plain.getFlags(), cGUIInstance::kDefaultFlags);
    EXPECT_EQ(plain.getSettings(), cGUIInstNull::kDefaultSettings);
    EXPECT_EQ(plain.getViewMask(), 15u);
    EXPECT_EQ(cGUIInstRoot().getFlags(), cGUIInstRoot::kRootFlags);
    plain.setPriority(70000);
    EXPECT_EQ(plain.getPriority(), 65535u);

    // 5, 1, 5 draw as 1, the first 5, the second 5.
    cGUIInstLogDesc* a = make(unit, 1);
    cGUIInstLogDesc* b = make(unit, 2);
    cGUIInstLogDesc* c = make(unit, 3);
    cGUIInstLogDesc* d = make(unit, 4); // below c
    unit.addInstance(a);
    unit.addInstance(b);
    unit.addInstance(c);
    c->addChild(d);
    a->setPriority(5);
    b->setPriority(1);
    c->setPriority(5);
    auto& log = cGUIInstLogDesc::log;
    log.clear();
    nGUI::Draw context(nullptr, false);
    unit.getRoot()->drawTree(&context);
    EXPECT_EQ(log,
              (std::vector<std::string>{"draw 2", "end 2", "draw 1", "end 1", "draw 3", "draw 4", "end 4", "end 3"}));

    // Views: with UseViewInstance only instances whose mask has view 0's bit.
    a->setViewMask(2);
    unit.setStateFlag(uGUI::STATE_USE_VIEW_INSTANCE, true);
    log.clear();
    unit.getRoot()->drawTree(&context);
    EXPECT_EQ(log, (std::vector<std::string>{"draw 2", "end 2", "draw 3", "draw 4", "end 4", "end 3"}));

    // Updates skip a stopped or paused instance with its subtree.
    log.clear();
    KxPropertyList props;
    c->registerProperties(&props);
    props.find("Play")->setBool(0);
    unit.getRoot()->updateTree(1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"update 2", "update 1"})); // sorted order

    // Hiding or stopping resets every descendant, whatever their own bits.
    log.clear();
    c->setVisible(false);
    EXPECT_EQ(log, (std::vector<std::string>{"reset 3", "reset 4"}));
    EXPECT_TRUE(d->isVisible());
    c->setVisible(false); // unchanged: nothing
    log.clear();
    c->setStateBit3(false);
    EXPECT_EQ(log, (std::vector<std::string>{"reset 3", "reset 4"}));
}

TEST_F(GUIInstance, MatricesFollowTheReferenceModes)
{
    // root -> parent (scale 2, rotated 90 degrees, at 100, 50) -> child (at 10, 0)
    auto* parent = static_cast<cGUIInstNull*>(unit.createInstance(cGUIInstNull::DTI()));
    auto* child = static_cast<cGUIInstNull*>(unit.createInstance(cGUIInstNull::DTI()));
    unit.addInstance(parent);
    parent->addChild(child);
    parent->setPos(KxVector4(100.0f, 50.0f, 0.0f, 0.0f));
    parent->setSclX(2.0f);
    parent->setSclY(2.0f);
    parent->setSclZ(2.0f);
    parent->setRotZ(1.5707964f);
    child->setPosX(10.0f);
    KxPropertyList props;
    child->registerProperties(&props);

    struct Case {
        const char* name;
        bool position, rotation;
        uint32_t scaleMode;
        float x, y, size; // child's translation and the length of its x row
    };
    // The parent's x axis points down the screen (y) after 90 degrees.
    const Case cases[] = {
        {"all", true, true, 3, 100.0f, 70.0f, 2.0f},
        {"no position, no rotation, scale 3", false, false, 3, 20.0f, 0.0f, 2.0f},
        {"scale mode 1: position only", true, true, 1, 100.0f, 70.0f, 1.0f},
        {"scale mode 2: size only", true, true, 2, 100.0f, 60.0f, 2.0f},
        {"scale mode 0", false, true, 0, 0.0f, 10.0f, 1.0f},
    };
    for (const Case& c : cases) {
        props.find("ReferencePosition")->setBool(c.position);
        props.find("ReferenceRotation")->setBool(c.rotation);
        for (const char* axis : {"ReferenceScaleX", "ReferenceScaleY", "ReferenceScaleZ"})
            props.find(axis)->setU32(c.scaleMode);
        parent->setFlags(cGUIInstance::FLAG_TRANSFORM_CHANGED);
        unit.getRoot()->calcTreeMatrices(KxMatrix44());
        const KxMatrix44& m = child->getWorldMatrix();
        EXPECT_NEAR(m.m[3][0], c.x, 1e-4f) << c.name;
        EXPECT_NEAR(m.m[3][1], c.y, 1e-4f) << c.name;
        EXPECT_NEAR(std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1]), c.size, 1e-5f) << c.name;
        EXPECT_TRUE(child->getFlags() & cGUIInstance::FLAG_MOVED) << c.name;
        EXPECT_FALSE(child->getFlags() & (cGUIInstance::FLAG_TRANSFORM_CHANGED | cGUIInstance::FLAG_PARENT_CHANGED))
            << c.name;
    }
    // An unchanged pass moves nothing.
    unit.getRoot()->calcTreeMatrices(KxMatrix44());
    EXPECT_FALSE(child->getFlags() & cGUIInstance::FLAG_MOVED);

    // Rotation in degrees, stored in radians, marked once.
    props.find("RotationZ")->setF32(90.0f);
    EXPECT_NEAR(child->getRotation().z, 1.5708f, 1e-4f);
    EXPECT_TRUE(child->getFlags() & cGUIInstance::FLAG_TRANSFORM_CHANGED);
    child->clearFlags(cGUIInstance::FLAG_TRANSFORM_CHANGED);
    props.find("RotationZ")->setF32(90.0f);
    EXPECT_FALSE(child->getFlags() & cGUIInstance::FLAG_TRANSFORM_CHANGED);
    props.find("ColorControl")->setU32(0); // colour settings mark nothing
    EXPECT_FALSE(child->getFlags() & cGUIInstance::FLAG_TRANSFORM_CHANGED);
}

TEST_F(GUIInstance, ResolutionAdjustHandsDownAndScalesTheScreen)
{
    // a -> b -> c; b sets its own mode, a's 0 lets the inherited one through.
    auto* a = static_cast<cGUIInstNull*>(unit.createInstance(cGUIInstNull::DTI()));
    auto* b = static_cast<cGUIInstNull*>(unit.createInstance(cGUIInstNull::DTI()));
    auto* c = static_cast<cGUIInstNull*>(unit.createInstance(cGUIInstNull::DTI()));
    unit.addInstance(a);
    a->addChild(b);
    b->addChild(c);
    b->setResolutionAdjust(4);
    a->setResolutionAdjust(3);
    EXPECT_EQ(b->getInheritedResolutionAdjust(), 3u);
    EXPECT_EQ(c->getInheritedResolutionAdjust(), 4u); // stops below b's own mode
    EXPECT_EQ(c->getEffectiveResolutionAdjust(), 4u);
    a->setResolutionAdjust(0);
    EXPECT_EQ(b->getInheritedResolutionAdjust(), 1u); // a's own inherited mode

    // Screen scale 2 x 3 under mode 4: a child at (10, 10) of an unscaled
    // parent lands at (20, 30) with rows 2 and 3 long.
    unit.setScreenScale(4, {2.0f, 3.0f});
    c->setPos(KxVector4(10.0f, 10.0f, 0.0f, 0.0f));
    unit.getRoot()->calcTreeMatrices(KxMatrix44());
    EXPECT_FLOAT_EQ(b->getWorldMatrix().m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(c->getWorldMatrix().m[3][0], 20.0f);
    EXPECT_FLOAT_EQ(c->getWorldMatrix().m[3][1], 30.0f);
    EXPECT_FLOAT_EQ(c->getWorldMatrix().m[0][0], 2.0f); // the parent's screen scale is divided out once
    EXPECT_FLOAT_EQ(c->getWorldMatrix().m[1][1], 3.0f);

    // Alignments 1-9 place at an anchor, 10-15 relative to the parent.
    unit.setAnchor(2, {640.0f, 360.0f});
    KxPropertyList props;
    a->registerProperties(&props);
    a->setPos(KxVector4(1.0f, 0.0f, 0.0f, 0.0f));
    for (uint32_t alignment : {2u, 12u}) {
        props.find("Alignment")->setU32(alignment);
        unit.getRoot()->calcTreeMatrices(KxMatrix44());
        EXPECT_FLOAT_EQ(a->getWorldMatrix().m[3][0], alignment == 2 ? 641.0f : 1.0f) << alignment;
    }
}

TEST_F(GUIInstance, ScissorMaskRectangleAndMargins)
{
    auto* mask = static_cast<cGUIInstScissorMask*>(unit.createInstance(cGUIInstScissorMask::DTI()));
    unit.addInstance(mask);
    mask->setPos(KxVector4(10.0f, 20.0f, 0.0f, 0.0f));
    mask->setSize(100, 50);
    unit.getRoot()->calcTreeMatrices(KxMatrix44());
    EXPECT_EQ(mask->getMaskRect().left, 10);
    EXPECT_EQ(mask->getMaskRect().top, 20);
    EXPECT_EQ(mask->getMaskRect().right, 110);
    EXPECT_EQ(mask->getMaskRect().bottom, 70);
    struct Case {
        float x, y, margin;
        bool hit;
    };
    const Case cases[] = {
        // Edges count; points are truncated first.
        {10.0f, 20.0f, 1.0f, true},   {110.9f, 70.0f, 1.0f, true},
        {9.5f, 20.0f, 1.0f, false},   {-30.0f, 20.0f, 2.0f, true}, // margin 2 grows by half the size each side
        {-41.0f, 20.0f, 2.0f, false}, {60.0f, 45.0f, 0.0f, true},  // margin 0 shrinks to the centre
        {59.0f, 45.0f, 0.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mask->hitTest(c.x, c.y, c.margin), c.hit) << c.x << " " << c.y << " " << c.margin;
    mask->setFlags(cGUIInstance::FLAG_3D);
    EXPECT_FALSE(mask->hitTest(50.0f, 50.0f, 1.0f));
}

TEST_F(GUIInstance, BillboardsFaceTheView)
{
    auto* instance = static_cast<cGUIInstNull*>(unit.createInstance(cGUIInstNull::DTI()));
    unit.addInstance(instance);
    instance->setPos(KxVector4(1.0f, 2.0f, 3.0f, 0.0f));
    instance->setSclX(2.0f);
    instance->setFlags(cGUIInstance::FLAG_3D);
    unit.getRoot()->calcTreeMatrices(KxMatrix44());
    // A view turned 90 degrees about y, tilted: rows x, y, z.
    KxMatrix44 view;
    const float s = std::sqrt(0.5f);
    view.m[0][0] = 0.0f, view.m[0][1] = 0.0f, view.m[0][2] = -1.0f;
    view.m[1][0] = s, view.m[1][1] = s, view.m[1][2] = 0.0f;
    view.m[2][0] = s, view.m[2][1] = -s, view.m[2][2] = 0.0f;
    KxMatrix44 out;
    ASSERT_TRUE(instance->getBillboardMatrix(1, &view, &out));
    EXPECT_FLOAT_EQ(out.m[0][2], -2.0f); // the view's x row, two long
    EXPECT_FLOAT_EQ(out.m[1][0], s);
    EXPECT_FLOAT_EQ(out.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(out.m[3][2], 3.0f);
    ASSERT_TRUE(instance->getBillboardMatrix(2, &view, &out));
    // Upright: y is the world's up, x across up and the view direction.
    EXPECT_FLOAT_EQ(out.m[1][1], 1.0f);
    EXPECT_FLOAT_EQ(out.m[0][1], 0.0f);
    const float dot = out.m[0][0] * view.m[2][0] + out.m[0][1] * view.m[2][1] + out.m[0][2] * view.m[2][2];
    EXPECT_NEAR(dot, 0.0f, 1e-6f);
    EXPECT_NEAR(std::sqrt(out.m[0][0] * out.m[0][0] + out.m[0][2] * out.m[0][2]), 2.0f, 1e-5f);
    KxMatrix44 untouched = view;
    EXPECT_FALSE(instance->getBillboardMatrix(3, &view, &untouched));
    EXPECT_EQ(untouched.m[0][2], -1.0f);
    ASSERT_TRUE(instance->getBillboardMatrix(3, nullptr, &out)); // no view: the unit's matrix
    EXPECT_EQ(out.m[3][0], 0.0f);
}

TEST_F(GUIInstance, RootEventsReachTheUnitWithTheCurrentFlowItem)
{
    kx::test::GuiWriter w;
    w.instance(10, -1, -1, 0, w.string("top"), nullClass(), 0);
    w.topInstance = 0;
    w.trackGroup(100, 0, 0, 0, 2, 0, kx::test::GuiWriter::kNone, 0);
    w.flowItem(77, 2, w.string("wait"), 0);
    w.startFlowItem = 0;
    ASSERT_TRUE(setUp(w));
    KxPropertyList props;
    unit.getRoot()->registerProperties(&props);
    EXPECT_EQ(props.find("Visible")->mAttr & KX_PROP_READONLY, KX_PROP_READONLY);
    props.find("Event05")->callEvent(); // no current flow item: nothing
    EXPECT_TRUE(unit.events.empty());
    unit.play(true);
    props.find("Event05")->callEvent();
    EXPECT_EQ(unit.events, (std::vector<std::pair<uint32_t, uint32_t>>{{77, 5}}));
}

} // namespace
