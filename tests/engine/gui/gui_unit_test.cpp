#include "engine/gui/gui_unit.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/property/property_list.h"
#include "tests/engine/core/base/test_allocator.h"
#include "tests/engine/gui/gui_unit_fixture.h"

namespace {

using kx::test::floatBits;
using kx::test::GuiWriter;
constexpr uint32_t kNone = GuiWriter::kNone;

// Instances 10 (top) -> 11, 12; 11 -> 13. Values: 11 gets PosX 7. Two
// variables; a track group whose tracks aim at 12 and at a missing 99.
GuiWriter unitLayout()
{
    GuiWriter w;
    const uint32_t nullClass = cGUIInstNull::DTI().getID();
    const uint32_t posX = w.value(2, w.string("PosX"), w.floatWord(7.0f));
    w.instance(10, -1, 1, 0, w.string("top"), nullClass, 0);
    w.instance(11, 2, 3, 1, w.string("a"), nullClass, posX);
    w.instance(12, -1, -1, 0, w.string("b"), nullClass, 0);
    w.instance(13, -1, -1, 0, w.string("c"), nullClass, 0);
    w.topInstance = 0;
    w.nextInstanceId = 500;
    w.variable(1, w.string("count"), cGUIVarInt::DTI().getID(), 12, 0, 9);
    w.variable(2, w.string("ratio"), cGUIVarFloat::DTI().getID(), floatBits(0.25f), floatBits(0.0f), floatBits(1.0f));
    const uint32_t key = w.key(0, 3);
    w.key(10, 3);
    const uint32_t values = w.floatWord(0.0f);
    w.floatWord(100.0f);
    const uint32_t track = w.track(2, 2, 12, w.string("PosY"), key, values);
    w.track(2, 2, 99, w.string("PosY"), key, values);
    w.trackGroup(30, 2, track, 0, 0, 0, kNone, 0);
    w.flowItem(1, 2, w.string("group"), 0);
    w.startFlowItem = kNone;
    return w;
}

using GUIUnit = kx::test::GUIUnitFixture;

TEST_F(GUIUnit, SetUpBuildsTheTreeVariablesAndBindings)
{
    ASSERT_TRUE(setUp(unitLayout()));
    cGUIInstRoot* root = unit.getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getId(), 1u);
    EXPECT_TRUE(root->isRunning());
    EXPECT_EQ(root->getOwner(), &unit);
    cGUIInstance* top = root->getFirstChild();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->getId(), 10u);
    EXPECT_EQ(unit.getInstance(11)->getParent(), top);
    EXPECT_EQ(unit.getInstance(12)->getParent(), top);
    EXPECT_EQ(unit.getInstance(13)->getParent(), unit.getInstance(11));
    EXPECT_EQ(unit.getInstance(13)->getLayout(), unit.getResource());
    EXPECT_EQ(unit.getInstance(99), nullptr);
    // Initialised: layout instances are switched off and got their values.
    EXPECT_FALSE(unit.getInstance(11)->isRunning());
    EXPECT_EQ(null(11)->getPos().x, 7.0f);
    EXPECT_TRUE(unit.getStateFlags() & uGUI::STATE_INSTANCES_INITIALISED);

    // Variables: bounds, then the initial value through the limit rule.
    cGUIVarInt* count = intVariable(1);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->getValue(), 9);
    EXPECT_STREQ(count->getName(), "count");
    auto* ratio = static_cast<cGUIVarFloat*>(unit.findVariable("ratio"));
    ASSERT_NE(ratio, nullptr);
    EXPECT_EQ(ratio->getValue(), 0.25f);
    EXPECT_EQ(unit.findVariable("Ratio"), nullptr);
    EXPECT_EQ(unit.getVariable(3), nullptr);

    // The track at the missing instance is skipped.
    const uGUI::GroupState* state = unit.getGroupState(0);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->mBoundNum, 1u);
    EXPECT_EQ(state->mpFirst[0].mpTarget, unit.getInstance(12));
    EXPECT_EQ(unit.getNextInstanceId(), 500u);
    EXPECT_EQ(unit.findLayoutEntry(1), unit.getResource()->getFlowItem(0));
    EXPECT_EQ(unit.findLayoutEntry(2), nullptr);
    EXPECT_EQ(unit.getFrameRate(), 60.0f);

    // Setting the layout it holds, when its reference is the only one,
    // builds it again without losing it.
    {
        std::vector<uint8_t> bytes = unitLayout().build();
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        auto* only = new rGUI;
        ASSERT_TRUE(only->load(&stream));
        unit.setResource(only);
        only->release();
        unit.setResource(only);
        EXPECT_EQ(unit.getResource(), only);
        EXPECT_EQ(only->getRefCount(), 1);
        ASSERT_NE(unit.getInstance(13), nullptr);
        unit.setResource(layouts.back());
    }

    // Release empties everything and drops the layout's reference.
    rGUI* layout = unit.getResource();
    const int32_t held = layout->getRefCount();
    // Release empties everything and drops the layout's reference.
    unit.setResource(nullptr);
    EXPECT_EQ(layout->getRefCount(), held - 1);
    EXPECT_EQ(unit.getRoot(), nullptr);
    EXPECT_EQ(unit.getVariableList().getLength(), 0u);
    EXPECT_STREQ(unit.getName(), "uGUI");
}

TEST_F(GUIUnit, SetUpFailsWholeOnBadRecords)
{
    const uint32_t nullClass = cGUIInstNull::DTI().getID();
    struct Case {
        const char* name;
        void (*edit)(GuiWriter& w, uint32_t nullClass);
    };
    const Case cases[] = {
        {"instance of no class",
         [](GuiWriter& w, uint32_t) { w.instance(20, -1, -1, 0, w.string("x"), 0x7FFFFFF3, 0); }},
        {"instance of a variable class",
         [](GuiWriter& w, uint32_t) { w.instance(20, -1, -1, 0, w.string("x"), cGUIVarInt::DTI().getID(), 0); }},
        {"instance of the abstract base",
         [](GuiWriter& w, uint32_t) { w.instance(20, -1, -1, 0, w.string("x"), cGUIInstance::DTI().getID(), 0); }},
        {"instance never reached", [](GuiWriter& w, uint32_t c) { w.instance(20, -1, -1, 0, w.string("x"), c, 0); }},
        {"cycle", [](GuiWriter& w, uint32_t c) { w.instance(20, -1, 0, 0, w.string("x"), c, 0); }},
        {"reached twice", [](GuiWriter& w, uint32_t c) { w.instance(20, 3, -1, 0, w.string("x"), c, 0); }},
        {"variable of an instance class", [](GuiWriter& w, uint32_t c) { w.variable(3, w.string("v"), c, 0, 0, 1); }},
    };
    for (const Case& c : cases) {
        // top (0) -> 1 -> 2 (-> 3 by the case), 3 the case's record.
        GuiWriter w;
        w.instance(10, -1, 1, 0, w.string("top"), nullClass, 0);
        w.instance(11, -1, 2, 0, w.string("a"), nullClass, 0);
        w.instance(12, std::string(c.name) == "cycle" || std::string(c.name) == "reached twice" ? 3 : -1, -1, 0,
                   w.string("b"), nullClass, 0);
        w.topInstance = 0;
        c.edit(w, nullClass);
        TestAllocator allocator;
        {
            ScopedCategoryAllocator scope(KxMemoryAllocator::GUI, &allocator);
            rGUI* layout = load(w);
            ASSERT_NE(layout, nullptr) << c.name;
            unit.setResource(layout);
            EXPECT_EQ(unit.getResource(), nullptr) << c.name;
            EXPECT_EQ(unit.getRoot(), nullptr) << c.name;
            EXPECT_EQ(unit.getVariableList().getLength(), 0u) << c.name;
        }
        EXPECT_EQ(allocator.allocations, allocator.frees) << c.name;
    }
}

TEST_F(GUIUnit, PlayStopAndTheFrameClock)
{
    GuiWriter w = unitLayout();
    w.flowItem(2, 0, w.string("start"), 0); // a goto to the group
    w.startFlowItem = 1;
    ASSERT_TRUE(setUp(w));
    unit.play(true);
    EXPECT_TRUE(unit.isPlaying());
    EXPECT_EQ(unit.getCurrentFlowItem(), unit.getResource()->getFlowItem(1));
    unit.getInstance(11)->setStateBit3(true);
    unit.play(true); // already playing: nothing changes
    EXPECT_TRUE(unit.getInstance(11)->isRunning());
    unit.move(); // on the start item: the frame holds; the goto moves on
    EXPECT_EQ(unit.getFrame(), 0.0f);
    EXPECT_EQ(unit.getCurrentFlowItem(), unit.getResource()->getFlowItem(0));
    unit.move();
    EXPECT_EQ(unit.getFrame(), 1.0f);
    unit.play(false);
    EXPECT_EQ(unit.getCurrentFlowItem(), nullptr);
    unit.play(true); // stopped and played again: re-initialised
    EXPECT_FALSE(unit.getInstance(11)->isRunning());
    EXPECT_EQ(unit.getFrame(), 0.0f);

    // A frame near the wrap point, past the start item.
    unit.move();
    unit.setFrameClock(2591999.5f, 2591998.5f);
    unit.advanceFrame(1.0f);
    EXPECT_FLOAT_EQ(unit.getFrame(), 1.5f);
    EXPECT_FLOAT_EQ(unit.getPreviousFrame(), 0.5f);

    // A root without layout.
    uGUI bare;
    bare.play(true);
    EXPECT_FALSE(bare.isPlaying());
    cGUIInstance* made = bare.createInstance(cGUIInstNull::DTI());
    ASSERT_NE(made, nullptr);
    bare.addInstance(made);
    ASSERT_NE(bare.getRoot(), nullptr);
    EXPECT_EQ(bare.getRoot()->getId(), 0xFFFFFFFFu);
    EXPECT_TRUE(bare.getRoot()->isRunning());
    EXPECT_EQ(bare.getInstance(1), made);
}

TEST_F(GUIUnit, StartItemHoldsTheFrameAndHalfRateLayoutsAdvanceByHalf)
{
    struct Case {
        uint32_t settings;
        bool startIsGroup;
        float frame;
        float flowTime;
    };
    const Case cases[] = {
        // The first step leaves the start goto: the frame held for it.
        {0, false, 1.0f, 1.0f},
        {1u << 2, false, 0.5f, 0.5f}, // FrameRateMode 1 (file bit 2)
        {0, true, 0.0f, 2.0f},        // staying on the start item the frame holds
    };
    for (const Case& c : cases) {
        GuiWriter w = unitLayout();
        w.settings = c.settings;
        w.flowItem(2, 0, w.string("start"), 0);
        w.startFlowItem = c.startIsGroup ? 0 : 1;
        ASSERT_TRUE(setUp(w));
        unit.play(true);
        unit.move();
        unit.move();
        EXPECT_FLOAT_EQ(unit.getFrame(), c.frame) << c.settings << c.startIsGroup;
        EXPECT_FLOAT_EQ(unit.getFlowTime(), c.flowTime) << c.settings << c.startIsGroup;
        unit.setResource(nullptr);
    }
}

TEST_F(GUIUnit, LayoutsAreTakenWhenTheirStampMatches)
{
    GuiWriter w = unitLayout();
    w.stamp = 0x0102030405060708ull;
    rGUI* layout = load(w);
    ASSERT_NE(layout, nullptr);
    struct Case {
        uint64_t stamp;
        bool force;
        bool taken;
    };
    for (const Case& c : {Case{0x0102030405060708ull, false, true}, Case{1, false, false}, Case{1, true, true}}) {
        EXPECT_EQ(unit.setResourceIfMatching(layout, c.stamp, c.force), c.taken) << c.stamp << c.force;
        EXPECT_EQ(unit.getResource(), c.taken ? layout : nullptr) << c.stamp << c.force;
    }
    layout->setPath("ui\\menu\\title");
    EXPECT_STREQ(unit.getName(), "title"); // after the last backslash
}

TEST_F(GUIUnit, PropertyClamps)
{
    KxPropertyList list;
    unit.registerProperties(&list);
    list.find("Priority")->setU32(2000000);
    EXPECT_EQ(unit.getPriority(), 0xFFFFFu);
    list.find("Manual3DPriority")->setBool(1);
    list.find("Priority")->setU32(2000000);
    EXPECT_EQ(unit.getPriority(), 2000000u);
    list.find("ScreenLayer")->setU32(200);
    EXPECT_EQ(unit.getScreenLayer(), 127u);
}

TEST_F(GUIUnit, ClonesCopyPropertiesAndChildrenWithNewIds)
{
    ASSERT_TRUE(setUp(unitLayout()));
    cGUIInstNull* a = null(11);
    a->setPosY(3.0f);
    a->setPriority(4);
    a->setStateBit3(true);
    cGUIInstance* clone = unit.cloneInstance(a);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getId(), 500u);
    EXPECT_EQ(clone->getOriginId(), 11u);
    EXPECT_EQ(clone->getDTI(), &cGUIInstNull::DTI());
    EXPECT_EQ(static_cast<cGUIInstNull*>(clone)->getPos().y, 3.0f);
    EXPECT_EQ(static_cast<cGUIInstNull*>(clone)->getPos().x, 7.0f);
    EXPECT_EQ(clone->getPriority(), 4u);
    EXPECT_TRUE(clone->isRunning());
    EXPECT_TRUE(clone->getFlags() & cGUIInstance::FLAG_RUNTIME);
    ASSERT_NE(clone->getFirstChild(), nullptr);
    EXPECT_EQ(clone->getFirstChild()->getOriginId(), 13u);
    EXPECT_EQ(clone->getFirstChild()->getId(), 501u);
    EXPECT_EQ(unit.cloneInstance(nullptr), nullptr);
    unit.addInstance(clone);
    EXPECT_EQ(unit.getRoot()->findByOriginId(13), clone->getFirstChild());

    // Deleting keeps the order of the others.
    cGUIInstance* top = unit.getInstance(10);
    unit.deleteInstance(unit.getInstance(11));
    EXPECT_EQ(top->getFirstChild(), unit.getInstance(12));
    EXPECT_EQ(unit.getInstance(13), nullptr);
    EXPECT_EQ(unit.createInstance(cGUIInstance::DTI()), nullptr);
    EXPECT_EQ(unit.createInstance(cGUIVarInt::DTI()), nullptr);
}

} // namespace
