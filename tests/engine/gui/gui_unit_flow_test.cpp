#include <gtest/gtest.h>

#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_inst_text.h"
#include "engine/gui/gui_scheduler.h"
#include "tests/engine/gui/gui_unit_fixture.h"

namespace {

using kx::test::floatBits;
using kx::test::GuiWriter;
constexpr uint32_t kNone = GuiWriter::kNone;

enum : uint32_t { GOTO = 0, RETURN = 1, GROUP = 2, BRANCH = 3, CHOICE = 4, CALL = 5 };

// A layout with instance 10 (top), 11 and the text instance 12 below it, an
// integer variable 1 (0-100) and a float variable 2 holding 1.5; tests add
// flow items.
GuiWriter base()
{
    GuiWriter w;
    const uint32_t nullClass = cGUIInstNull::DTI().getID();
    w.instance(10, -1, 1, 0, w.string("top"), nullClass, 0);
    w.instance(11, 2, -1, 0, w.string("leaf"), nullClass, 0);
    w.instance(12, -1, -1, 0, w.string("text"), cGUIInstText::DTI().getID(), 0);
    w.topInstance = 0;
    w.variable(1, w.string("i"), cGUIVarInt::DTI().getID(), 0, 0, 100);
    w.variable(2, w.string("f"), cGUIVarFloat::DTI().getID(), floatBits(1.5f), floatBits(0.0f), floatBits(10.0f));
    return w;
}

class GUIFlow : public kx::test::GUIUnitFixture {
protected:
    // Sets up and plays; the first item written is the start item.
    void start(GuiWriter& w)
    {
        w.startFlowItem = 0;
        ASSERT_TRUE(setUp(w));
        unit.play(true);
    }
    uint32_t current() const { return unit.getCurrentFlowItem() ? unit.getCurrentFlowItem()->mId : kNone; }
};

TEST_F(GUIFlow, WaitRefusesJumpsExceptFromGotos)
{
    GuiWriter w = base();
    w.trackGroup(2, 0, 0, 0, 0, 0, 1, 0);     // ends after 2 frames, then item 1
    w.trackGroup(0, 0, 0, 0, 2, 0, kNone, 0); // never ends
    w.flowItem(100, GROUP, w.string("a"), 0);
    w.flowItem(101, GOTO, w.string("g"), 2);
    w.flowItem(102, GROUP, w.string("b"), 1);
    start(w);
    unit.setStateFlag(uGUI::STATE_WAIT, true);
    for (int i = 0; i < 4; ++i)
        unit.advanceFrame(1.0f);
    EXPECT_EQ(current(), 100u); // ended, but the jump is refused
    EXPECT_FALSE(unit.jumpTo(unit.findLayoutEntry(102), true));
    unit.setStateFlag(uGUI::STATE_WAIT, false);
    unit.advanceFrame(1.0f);
    EXPECT_EQ(current(), 101u); // a goto reached from a group waits for the next frame
    unit.advanceFrame(1.0f);
    EXPECT_EQ(current(), 102u);
    // From a goto a jump is always allowed.
    ASSERT_TRUE(unit.jumpTo(unit.findLayoutEntry(101), false));
    unit.setStateFlag(uGUI::STATE_WAIT, true);
    EXPECT_TRUE(unit.jumpTo(unit.findLayoutEntry(100), true));
    EXPECT_EQ(current(), 100u);
}

TEST_F(GUIFlow, CallsNestEightDeepAndReturnsUnwind)
{
    GuiWriter w = base();
    // Calls 0-8 each call the next; every call continues at the return (9).
    for (uint32_t i = 0; i < 9; ++i) {
        w.call(i + 1, 9);
        w.flowItem(200 + i, CALL, w.string("call"), i);
    }
    w.flowItem(300, RETURN, w.string("return"), 0);
    start(w);
    unit.advanceFrame(1.0f);
    // The ninth call went straight to its continue item.
    EXPECT_EQ(unit.getCallDepth(), 8u);
    EXPECT_EQ(current(), 300u);
    for (uint32_t depth = 7; depth > 0; --depth) {
        unit.advanceFrame(1.0f);
        EXPECT_EQ(unit.getCallDepth(), depth);
    }
    unit.advanceFrame(1.0f);
    EXPECT_EQ(unit.getCallDepth(), 0u);
    EXPECT_TRUE(unit.isPlaying());
    EXPECT_EQ(unit.flowEnds, 0u);
    // The empty stack's return stops the unit and reports the end once.
    unit.advanceFrame(1.0f);
    EXPECT_FALSE(unit.isPlaying());
    unit.advanceFrame(1.0f);
    EXPECT_EQ(unit.flowEnds, 1u);
}

TEST_F(GUIFlow, ChoiceChainsRunAtMostTwiceAFrame)
{
    GuiWriter w = base();
    // 0: a choice leading to itself; 1 and 2: choices leading to each other.
    w.choiceEntry(0, 0, 0, kNone);
    w.choiceEntry(0, 0, 2, kNone);
    w.choiceEntry(0, 0, 1, kNone);
    w.choiceList(1, 0);
    w.choiceList(1, 1);
    w.choiceList(1, 2);
    w.flowItem(400, CHOICE, w.string("self"), 0);
    w.flowItem(401, CHOICE, w.string("a"), 1);
    w.flowItem(402, CHOICE, w.string("b"), 2);
    start(w);
    unit.advanceFrame(1.0f);
    EXPECT_EQ(unit.changes, (std::vector<uint32_t>{400, 400}));
    unit.changes.clear();
    ASSERT_TRUE(unit.jumpTo(unit.findLayoutEntry(401), false));
    unit.advanceFrame(1.0f);
    EXPECT_EQ(unit.changes, (std::vector<uint32_t>{402, 401})); // stops before the second a
}

TEST_F(GUIFlow, GotoCycleEndsTheFrameAndTheNextFrameGoesOn)
{
    GuiWriter w = base();
    w.flowItem(500, GOTO, w.string("a"), 1);
    w.flowItem(501, GOTO, w.string("b"), 0);
    start(w);
    unit.advanceFrame(1.0f);
    EXPECT_EQ(unit.changes.size(), 4u); // twice the two items
    unit.advanceFrame(1.0f);
    EXPECT_EQ(unit.changes.size(), 8u);
    EXPECT_TRUE(unit.isPlaying());
}

TEST_F(GUIFlow, ChoiceConditions)
{
    struct Case {
        const char* name;
        uint32_t kind;
        int32_t value;
        uint32_t op;
        uint32_t id;
        bool holds;
        const char* text = nullptr; // given to text instance 12 (typing: state 1)
    };
    const Case cases[] = {
        {"float bits above 1", 1, 1, 5, 2, true},
        {"float bits not equal 1.5's", 1, int32_t(floatBits(1.5f)), 1, 2, false},
        {"int equal", 1, 0, 0, 1, true},
        {"int below", 1, 0, 3, 1, false},
        {"int at most", 1, 0, 2, 1, true},
        {"no such variable", 1, 5, 0, 9, true},
        {"unknown operator", 1, 5, 9, 1, true},
        {"language equal", 2, 2, 0, 0, true},
        {"language differs", 2, 2, 1, 0, false},
        {"language other operator", 2, 7, 4, 0, true},
        {"text state idle", 3, 0, 0, 12, true},
        {"text state not typing", 3, 1, 0, 12, false},
        {"text state typing", 3, 1, 0, 12, true, "ab"},
        {"text state other than typing", 3, 1, 1, 12, false, "ab"},
        {"text state other than idle", 3, 0, 1, 12, true, "ab"},
        {"text state of a null instance", 3, 1, 0, 11, true},
        {"text state of no instance", 3, 1, 0, 99, true},
        {"text state other operator", 3, 1, 2, 12, true},
        {"kind 0", 0, 0, 1, 0, true},
    };
    gui.setLanguage(0, 2);
    for (const Case& c : cases) {
        GuiWriter w = base();
        w.condition(c.value, c.op, c.id);
        w.choiceEntry(c.kind, 1, 1, 0);
        w.choiceList(1, 0);
        w.flowItem(600, CHOICE, w.string("choose"), 0);
        w.trackGroup(0, 0, 0, 0, 2, 0, kNone, 0);
        w.flowItem(601, GROUP, w.string("chosen"), 0);
        w.startFlowItem = 0;
        ASSERT_TRUE(setUp(w));
        if (c.text)
            static_cast<cGUIInstText*>(unit.getInstance(12))->setMessage(c.text, 2);
        unit.play(true);
        unit.advanceFrame(1.0f);
        EXPECT_EQ(current(), c.holds ? 601u : 600u) << c.name;
        unit.setResource(nullptr);
    }
}

TEST_F(GUIFlow, EndConditions)
{
    struct Case {
        const char* name;
        uint32_t endKind;
        uint32_t length;
        uint32_t parameter;
        // The step (1-based) on which the group is left; 0 never within 12.
        int leaveAt;
    };
    const Case cases[] = {
        {"length", 0, 3, 0, 3},
        {"frame parameter", 1, 0, 10, 10},
        {"never", 2, 0, 0, 0},
        {"variable unchanged", 3, 0, 1, 0},
        {"instance ended", 4, 0, 11, 1},
        {"all instances ended", 4, 0, kNone, 1},
        {"no such instance", 4, 0, 77, 0},
    };
    for (const Case& c : cases) {
        GuiWriter w = base();
        w.trackGroup(c.length, 0, 0, 0, c.endKind, c.parameter, 1, 0);
        w.trackGroup(0, 0, 0, 0, 2, 0, kNone, 0);
        w.flowItem(700, GROUP, w.string("group"), 0);
        w.flowItem(701, GROUP, w.string("after"), 1);
        start(w);
        int left = 0;
        for (int step = 1; step <= 12 && !left; ++step) {
            unit.advanceFrame(1.0f);
            if (current() == 701)
                left = step;
        }
        EXPECT_EQ(left, c.leaveAt) << c.name;
        unit.setResource(nullptr);
    }
}

TEST_F(GUIFlow, VariableEndSeesAChangeSetBackWithinTheFrame)
{
    GuiWriter w = base();
    w.trackGroup(0, 0, 0, 0, 3, 1, 1, 0);
    w.trackGroup(0, 0, 0, 0, 2, 0, kNone, 0);
    w.flowItem(700, GROUP, w.string("group"), 0);
    w.flowItem(701, GROUP, w.string("after"), 1);
    start(w);
    unit.advanceFrame(1.0f);
    unit.advanceFrame(1.0f);
    EXPECT_EQ(current(), 700u);
    intVariable(1)->setValue(5);
    intVariable(1)->setValue(0); // back, but the changed bit stays this frame
    unit.advanceFrame(1.0f);
    EXPECT_EQ(current(), 701u);
    EXPECT_FALSE(intVariable(1)->isChanged()); // cleared at the frame's end
}

TEST_F(GUIFlow, ActionsAndEventTracksRunWhenAGroupStarts)
{
    GuiWriter w = base();
    // Event track: Execute of 11 on at frame 800, off at 801.
    const uint32_t key = w.key(800, 0);
    w.key(801, 0);
    const uint32_t on = w.byte(1);
    w.byte(0);
    w.firstEventTrack = w.track(3, 2, 11, w.string("Execute"), key, on);
    w.eventTrackNum = 1;
    w.action(3, 1, 42, w.string("")); // set variable 1
    w.action(2, 1, 0, w.string("increment"));
    w.action(2, 2, 0, w.string("increment"));    // the float kind has no events
    w.action(1, 11, 0, w.string("Frame Reset")); // null instances have no events
    w.action(0, 11, 7, w.string("PosX"));        // variable index outside the list
    w.action(3, 2, uint32_t(-3), w.string(""));  // the float gets -3.0
    w.action(9, 1, 0, w.string(""));             // unknown kind
    w.trackGroup(0, 0, 0, 7, 2, 0, kNone, 0);
    w.trackGroup(5, 0, 0, 0, 0, 0, kNone, 0);
    w.flowItem(800, GROUP, w.string("group"), 0);
    w.flowItem(801, GROUP, w.string("off"), 1);
    start(w);
    unit.advanceFrame(1.0f);
    EXPECT_EQ(intVariable(1)->getValue(), 43);
    EXPECT_EQ(static_cast<cGUIVarFloat*>(unit.getVariable(2))->getValue(), 0.0f); // clamped at the minimum
    EXPECT_TRUE(unit.getInstance(11)->isRunning());
    EXPECT_EQ(null(11)->getPos().x, 0.0f);
    ASSERT_TRUE(unit.jumpTo(unit.findLayoutEntry(801), true));
    unit.advanceFrame(1.0f);
    EXPECT_FALSE(unit.getInstance(11)->isRunning());

    // Stopped inside a group and played again, the start group's first step
    // (its actions) runs again.
    unit.play(false);
    unit.play(true);
    unit.advanceFrame(1.0f);
    EXPECT_EQ(intVariable(1)->getValue(), 43); // set to 42 again, then incremented
    EXPECT_TRUE(unit.getInstance(11)->isRunning());
}

TEST_F(GUIFlow, GroupTracksPlayOnTheFlowClockAndSequenceEnd)
{
    GuiWriter w = base();
    const uint32_t key = w.key(0, 3);
    w.key(10, 3);
    const uint32_t values = w.floatWord(0.0f);
    w.floatWord(100.0f);
    const uint32_t track = w.track(2, 2, 11, w.string("PosY"), key, values);
    w.trackGroup(10, 1, track, 0, 2, 0, kNone, 0);
    w.flowItem(900, GROUP, w.string("slide"), 0);
    start(w);
    EXPECT_FALSE(unit.isSequenceEnd(false));
    for (int i = 0; i < 4; ++i)
        unit.advanceFrame(1.0f);
    // Four advances: the first started the group at flow time 1.
    EXPECT_FLOAT_EQ(null(11)->getPos().y, 40.0f);
    EXPECT_FALSE(unit.isSequenceEnd(true));
    for (int i = 0; i < 6; ++i)
        unit.advanceFrame(1.0f);
    EXPECT_TRUE(unit.isSequenceEnd(false));
    EXPECT_TRUE(unit.isSequenceEnd(true)); // no animation instance holds it
    unit.play(false);
    EXPECT_TRUE(unit.isSequenceEnd(false));
}

} // namespace

namespace {

TEST_F(GUIFlow, SchedulerHoldsTheItemItIsSentTo)
{
    GuiWriter w = base();
    w.trackGroup(1, 0, 0, 0, 0, 0, 1, 0); // ends at once, then item 1
    w.trackGroup(0, 0, 0, 0, 2, 0, kNone, 0);
    w.flowItem(1000, GROUP, w.string("short"), 0);
    w.flowItem(1001, GROUP, w.string("long"), 1);
    w.startFlowItem = 1;
    rGUI* layout = load(w);
    ASSERT_NE(layout, nullptr);
    uGUIScheduler scheduler;
    KxPropertyList props;
    scheduler.registerProperties(&props);
    KxProperty* flowId = props.find("FlowId");
    flowId->setU32(1000); // no layout: nothing
    EXPECT_EQ(flowId->getU32(), kNone);
    scheduler.setResource(layout);
    EXPECT_TRUE(scheduler.isPlaying());
    EXPECT_EQ(flowId->getU32(), 1001u);
    flowId->setU32(1000);
    EXPECT_TRUE(scheduler.getStateFlags() & uGUI::STATE_WAIT);
    for (int i = 0; i < 3; ++i)
        scheduler.advanceFrame(1.0f);
    EXPECT_EQ(flowId->getU32(), 1000u); // ended, held by Wait
    flowId->setU32(4242);               // unknown: nothing changes
    EXPECT_EQ(flowId->getU32(), 1000u);
    EXPECT_TRUE(scheduler.getStateFlags() & uGUI::STATE_WAIT);
    scheduler.play(false);
    flowId->setU32(1001); // stopped: nothing
    EXPECT_EQ(flowId->getU32(), kNone);
    scheduler.setResource(nullptr);
}

} // namespace
