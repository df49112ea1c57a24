#include "engine/gui/gui_inst_animation.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_inst_anim_control.h"
#include "engine/gui/gui_obj_2d.h"
#include "engine/gui/gui_obj_null.h"
#include "engine/gui/gui_obj_root.h"
#include "tests/engine/gui/gui_unit_fixture.h"

namespace {

using kx::test::floatBits;
using kx::test::GuiWriter;
constexpr uint32_t kNone = GuiWriter::kNone;

struct EntryDesc {
    uint32_t flags;
    int32_t value;
    uint32_t first; // start frame bits, or a sequence id
    uint32_t second;
};

// Animation 1: a root and one animated null object, sequences 10 (60
// frames) and 11 (20 frames). Instance 10 (top) of the given class shows it,
// with variable 1 (an integer, -100 to 100) for the variable kinds.
GuiWriter animationLayout(uint32_t instanceClass, const std::vector<EntryDesc>& entries = {},
                          uint32_t countOverride = kNone, bool useSequence = false)
{
    GuiWriter w;
    const uint32_t name = w.string("o");
    const uint32_t key = w.key(0, 3);
    w.key(100, 3);
    const uint32_t values = w.floatWord(0.0f);
    w.floatWord(100.0f);
    const uint32_t track = w.track(2, 2, 2, w.string("PosX"), key, values);
    w.objectSequence(0, 0, 0, 0, 0, 0, 0);     // root, sequence 10
    w.objectSequence(0, 0, 0, 0, 0, 0, 0);     // root, sequence 11
    w.objectSequence(0, 0, 1, 0, 0, 0, track); // object, sequence 10
    w.objectSequence(0, 0, 1, 0, 0, 0, track); // object, sequence 11
    w.object(1, 0, 0, -1, 1, name, cGUIObjRoot::DTI().getID(), 0, 0);
    w.object(2, 0, 1, -1, -1, name, cGUIObjNull::DTI().getID(), 0, 2);
    w.sequence(10, 60, w.string("a"));
    w.sequence(11, 20, w.string("b"));
    w.animation(1, 2, 2, 0, 1, 0, w.string("anim"), 0);

    const uint32_t animationId = w.value(1, w.string("AnimationId"), w.word(1));
    w.value(1, w.string("SequenceId"), w.word(useSequence ? 11 : 10));
    w.value(1, w.string("Variable"), w.word(1));
    w.value(3, w.string("UseSequence"), w.byte(useSequence ? 1 : 0));
    uint32_t extra = kNone;
    if (!entries.empty() || countOverride != kNone) {
        std::vector<uint8_t> bytes;
        auto put = [&](uint32_t v) {
            for (int k = 0; k < 4; ++k)
                bytes.push_back(uint8_t(v >> (8 * k)));
        };
        put(countOverride != kNone ? countOverride : uint32_t(entries.size()));
        for (const EntryDesc& e : entries) {
            put(0);
            put(e.flags);
            put(uint32_t(e.value));
            put(e.first);
            put(e.second);
        }
        extra = w.extra(bytes.data(), uint32_t(bytes.size()));
    }
    w.instance(10, -1, -1, 4, w.string("anim"), instanceClass, animationId, extra);
    w.topInstance = 0;
    w.variable(1, w.string("v"), cGUIVarInt::DTI().getID(), 0, uint32_t(-100), 100);
    return w;
}

using GUIInstAnimation = kx::test::GUIUnitFixture;

TEST_F(GUIInstAnimation, BuildsItsTreeAndPlaysByTime)
{
    ASSERT_TRUE(setUp(animationLayout(cGUIInstAnimation::DTI().getID())));
    auto* anim = static_cast<cGUIInstAnimation*>(unit.getInstance(10));
    ASSERT_NE(anim, nullptr);
    ASSERT_NE(anim->getTree(), nullptr);
    EXPECT_EQ(anim->getTree()->getOwnerInstance(), 10u);
    EXPECT_EQ(anim->getObjectNum(), 2u);
    EXPECT_EQ(anim->getSequenceId(), 10u);
    EXPECT_EQ(anim->getSequenceLength(), 60u);
    EXPECT_EQ(anim->getFrame(), -1.0f);
    // The first update shows frame 0 without advancing.
    anim->update(1.0f);
    EXPECT_EQ(anim->getFrame(), 0.0f);
    anim->setSpeed(2.0f);
    anim->update(1.0f);
    EXPECT_EQ(anim->getFrame(), 2.0f);
    // The tree's objects keep frames of their own: they advanced in the
    // update that raised the instance's frame to 0 as well.
    EXPECT_FLOAT_EQ(anim->getTree()->getObject(1)->getFrame(), 3.0f);
    anim->setSequenceId(10); // the current one: the frame stays
    EXPECT_EQ(anim->getFrame(), 2.0f);
    anim->setSequenceId(11);
    EXPECT_EQ(anim->getFrame(), 0.0f);
    EXPECT_EQ(anim->getSequenceLength(), 20u);
    EXPECT_FALSE(anim->isEnd());

    // A pending frame of 30 at speed 2 stops on the update that reaches it.
    anim->setPendingFrame(30.0f);
    for (int i = 0; i < 14; ++i)
        anim->update(1.0f);
    EXPECT_EQ(anim->getFrame(), 28.0f);
    EXPECT_TRUE(anim->getFlags() & cGUIInstance::FLAG_PLAY);
    anim->update(1.0f);
    EXPECT_EQ(anim->getFrame(), 30.0f);
    EXPECT_FALSE(anim->getFlags() & cGUIInstance::FLAG_PLAY);
    EXPECT_EQ(anim->getPendingFrame(), -1.0f);
    EXPECT_TRUE(anim->isEnd()); // past the 20-frame sequence

    // The frame stops advancing at 65535.
    anim->setFrame(65534.0f, true);
    anim->update(1.0f);
    anim->update(1.0f);
    EXPECT_EQ(anim->getFrame(), 65536.0f);
    anim->update(1.0f);
    EXPECT_EQ(anim->getFrame(), 65536.0f);

    // "Frame Reset" goes back to 0; hiding resets; release drops the tree.
    KxPropertyList events;
    anim->registerEvents(&events);
    events.find("Frame Reset")->callEvent();
    EXPECT_EQ(anim->getFrame(), 0.0f);
    anim->setAnimationId(7); // no such record: no tree
    EXPECT_EQ(anim->getTree(), nullptr);
    EXPECT_EQ(anim->getSequenceId(), 1u);
    EXPECT_TRUE(anim->isEnd());
    anim->setAnimationId(1);
    ASSERT_NE(anim->getTree(), nullptr);
    anim->release();
    EXPECT_EQ(anim->getTree(), nullptr);
    EXPECT_EQ(anim->getAnimationId(), kNone);
}

TEST_F(GUIInstAnimation, BoundsOfTheTree)
{
    ASSERT_TRUE(setUp(animationLayout(cGUIInstAnimation::DTI().getID())));
    auto* anim = static_cast<cGUIInstAnimation*>(unit.getInstance(10));
    auto* object = static_cast<cGUIObj2D*>(anim->getTree()->getObject(1));
    object->setPos(KxVector4(4.0f, 6.0f, 0.0f, 1.0f));
    anim->getTree()->updateMatrices(KxMatrix44(), true);
    KxAABB box = anim->getBounds();
    EXPECT_EQ(box.maxpos.x, 4.0f);
    EXPECT_EQ(box.maxpos.y, 6.0f);
    // In 3D through the unit's world matrix (here at 100, 0, 0).
    unit.mPos = KxVector3(100.0f, 0.0f, 0.0f);
    unit.updateLocalMatrix();
    unit.updateWorldMatrix();
    anim->setFlags(cGUIInstance::FLAG_3D);
    box = anim->getBounds();
    EXPECT_EQ(box.minpos.x, 100.0f);
    EXPECT_EQ(box.maxpos.x, 104.0f);
    anim->release();
    box = anim->getBounds();
    EXPECT_EQ(box.maxpos.x, 0.0f);
}

TEST_F(GUIInstAnimation, SequenceEndWaitsForRunningAnimations)
{
    GuiWriter w = animationLayout(cGUIInstAnimation::DTI().getID());
    w.trackGroup(5, 0, 0, 0, 2, 0, kNone, 0);
    w.flowItem(1, 2, w.string("group"), 0);
    w.flowItem(2, 0, w.string("start"), 0);
    w.startFlowItem = 1;
    ASSERT_TRUE(setUp(w));
    unit.play(true);
    unit.getInstance(10)->setStateBit3(true);
    for (int i = 0; i < 8; ++i)
        unit.advanceFrame(1.0f);
    EXPECT_TRUE(unit.isSequenceEnd(false));
    EXPECT_FALSE(unit.isSequenceEnd(true)); // the animation's 60 frames still play
    unit.getInstance(10)->setStateBit3(false);
    EXPECT_TRUE(unit.isSequenceEnd(true)); // stopped instances pass
}

TEST_F(GUIInstAnimation, VariableInstanceFollowsItsVariable)
{
    ASSERT_TRUE(setUp(animationLayout(cGUIInstAnimVariable::DTI().getID())));
    auto* anim = static_cast<cGUIInstAnimVariable*>(unit.getInstance(10));
    ASSERT_NE(anim->getVariable(), nullptr);
    intVariable(1)->setValue(12);
    anim->update(1.0f);
    EXPECT_EQ(anim->getFrame(), 12.0f);
    EXPECT_FLOAT_EQ(anim->getTree()->getObject(1)->getFrame(), 12.0f);
    intVariable(1)->setValue(-5);
    anim->update(1.0f);
    EXPECT_EQ(anim->getFrame(), 0.0f);
    EXPECT_TRUE(anim->isEnd());
    anim->setVariableId(9);
    EXPECT_EQ(anim->getVariable(), nullptr);
    anim->update(1.0f); // nothing without a variable
}

TEST_F(GUIInstAnimation, ControlRangesPlayOnceOrLoop)
{
    const uint32_t cls = cGUIInstAnimControl::DTI().getID();
    const std::vector<EntryDesc> entries = {
        {0, 1, floatBits(5.0f), floatBits(8.0f)},  // once, forward
        {1, 2, floatBits(0.0f), floatBits(10.0f)}, // looping
        {2, 3, floatBits(5.0f), floatBits(8.0f)},  // once, reversed
        {0, 4, floatBits(7.0f), floatBits(7.0f)},  // a single frame, once
        {1, 5, floatBits(7.0f), floatBits(7.0f)},  // a single frame, looping
    };
    ASSERT_TRUE(setUp(animationLayout(cls, entries)));
    auto* anim = static_cast<cGUIInstAnimControl*>(unit.getInstance(10));
    ASSERT_EQ(anim->getEntryNum(), 5u);
    cGUIVarInt* v = intVariable(1);
    auto frames = [&](int n) {
        std::vector<float> out;
        for (int i = 0; i < n; ++i) {
            anim->update(1.0f);
            v->clearChanged();
            out.push_back(anim->getFrame());
        }
        return out;
    };
    EXPECT_TRUE(anim->isEnd()); // no value matched yet (value 0)
    v->setValue(1);
    EXPECT_EQ(frames(5), (std::vector<float>{5, 6, 7, 8, 8}));
    EXPECT_TRUE(anim->isEnd());

    v->setValue(2);
    std::vector<float> loop = frames(14);
    EXPECT_EQ(loop, (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1, 2}));
    EXPECT_FALSE(anim->isEnd());

    v->setValue(3);
    EXPECT_EQ(frames(5), (std::vector<float>{8, 7, 6, 5, 5}));
    EXPECT_TRUE(anim->isEnd());

    v->setValue(4);
    EXPECT_EQ(frames(1), (std::vector<float>{7}));
    EXPECT_TRUE(anim->isEnd()); // in the very update that selects it
    v->setValue(5);
    EXPECT_EQ(frames(3), (std::vector<float>{7, 7, 7}));
    EXPECT_FALSE(anim->isEnd());

    // "Frame Reset" restarts the entry.
    v->setValue(1);
    frames(2);
    anim->frameReset();
    EXPECT_EQ(anim->getFrame(), 5.0f);
    EXPECT_EQ(anim->getPosition(), 5.0f);

    // Speed 1.5: positions 0, 1.5, ..., 10.5, 12; at 12 the loop wraps and
    // the overshoot of one frame plays at that speed.
    anim->setSpeed(1.5f);
    v->setValue(2);
    frames(8);
    EXPECT_EQ(frames(1), (std::vector<float>{1.5f}));
    EXPECT_EQ(anim->getPosition(), 1.5f);
}

TEST_F(GUIInstAnimation, ControlSequencesAndBadTables)
{
    const uint32_t cls = cGUIInstAnimControl::DTI().getID();
    const std::vector<EntryDesc> entries = {
        {0, 1, 10, 0}, // sequence 10 once
        {2, 2, 11, 0}, // sequence 11 reversed
    };
    ASSERT_TRUE(setUp(animationLayout(cls, entries, kNone, true)));
    auto* anim = static_cast<cGUIInstAnimControl*>(unit.getInstance(10));
    ASSERT_TRUE(anim->getUseSequence());
    cGUIVarInt* v = intVariable(1);
    // The unit clears the changed bits at the end of each frame.
    auto step = [&] {
        anim->update(1.0f);
        v->clearChanged();
    };
    v->setValue(1);
    step();
    EXPECT_EQ(anim->getSequenceId(), 10u);
    EXPECT_EQ(anim->getFrame(), 0.0f);
    for (int i = 0; i < 59; ++i)
        step();
    EXPECT_EQ(anim->getFrame(), 59.0f);
    EXPECT_FALSE(anim->isEnd());
    step(); // reaches the length: played out, no sequence (its switch sets frame 0)
    EXPECT_TRUE(anim->isEnd());
    EXPECT_EQ(anim->getSequenceId(), kNone);
    v->setValue(2);
    step();
    EXPECT_EQ(anim->getSequenceId(), 11u);
    EXPECT_EQ(anim->getFrame(), 20.0f); // reversed: from the length
    step();
    EXPECT_EQ(anim->getFrame(), 19.0f);
    unit.setResource(nullptr);

    // A count whose entries would pass the end of the data gives none.
    ASSERT_TRUE(setUp(animationLayout(cls, {{0, 1, 0, 0}}, 0x0CCCCCCC)));
    EXPECT_EQ(static_cast<cGUIInstAnimControl*>(unit.getInstance(10))->getEntryNum(), 0u);
}

} // namespace
