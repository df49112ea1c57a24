#include "engine/gui/gui_obj_child_animation_root.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property_list.h"
#include "engine/gui/gui_inst_animation.h"
#include "engine/gui/gui_obj_root.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_unit.h"
#include "tests/fixtures/gui_writer.h"

namespace {

// Hit where its x lies in [PosX, PosX + 10); counts its draws.
class cGUIObjChildProbeDesc : public cGUIObjNull {
    KX_DTI_DECLARE(cGUIObjChildProbeDesc)

public:
    cGUIObjChildProbeDesc() { mFlags |= FLAG_DRAWABLE; }
    bool hitTest(float x, float) override { return x >= mPos.x && x < mPos.x + 10.0f; }
    void draw(nGUI::Draw*) override { ++draws; }
    KxAABB getBounds() const override
    {
        const KxVector3 at(mWorld.m[3][0], mWorld.m[3][1], mWorld.m[3][2]);
        return {at, KxVector3(at.x + 10.0f, at.y + 10.0f, at.z)};
    }
    int draws = 0;
};

} // namespace

KX_DTI_DEFINE(cGUIObjChildProbeDesc, cGUIObjNull, 0, 0)

namespace {

using kx::test::GuiWriter;
constexpr uint32_t kNone = GuiWriter::kNone;

// Animation 1: a root over a child animation root (id 5) whose extra data
// names child; animation 2: a root over a probe (id 6) at x 100, with
// sequences 1 (30 frames) and 2 (60 frames). Animations 3 and 4 name
// themselves and each other.
GuiWriter childLayout(uint32_t child)
{
    GuiWriter w;
    const uint32_t name = w.string("o");
    const uint32_t root = cGUIObjRoot::DTI().getID();
    const uint32_t holder = cGUIObjChildAnimationRoot::DTI().getID();
    const uint32_t pos = w.value(2, w.string("PosX"), w.floatWord(100.0f));
    // One empty object sequence per object and sequence.
    auto sequences = [&](uint32_t count) {
        uint32_t first = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = w.objectSequence(0, 0, 0, 0, 0, 0, 0);
            first = i == 0 ? at : first;
        }
        return first;
    };
    auto extra = [&](uint32_t id) { return w.extra(&id, 4); };
    // Animation 1: objects 0-1, sequence 0.
    w.object(1, 0, 0, -1, 1, name, root, 0, sequences(1));
    w.object(5, 0, 0, -1, -1, name, holder, 0, sequences(1), extra(child));
    // Animation 2: objects 2-3, sequences 1-2.
    w.object(2, 0, 0, -1, 3, name, root, 0, sequences(2));
    w.object(6, 1, 0, -1, -1, name, cGUIObjChildProbeDesc::DTI().getID(), pos, sequences(2));
    // Animation 3: objects 4-5, naming itself; 4: objects 6-7 naming 3.
    w.object(3, 0, 0, -1, 5, name, root, 0, sequences(1));
    w.object(7, 0, 0, -1, -1, name, holder, 0, sequences(1), extra(3));
    w.object(4, 0, 0, -1, 7, name, root, 0, sequences(1));
    w.object(8, 0, 0, -1, -1, name, holder, 0, sequences(1), extra(3));
    w.sequence(10, 100, w.string("main"));
    w.sequence(1, 30, w.string("In"));
    w.sequence(2, 60, w.string("Loop"));
    w.animation(1, 2, 1, 8, 0, 0, w.string("a"), 0);
    w.animation(2, 2, 2, 8, 0, 2, w.string("b"), 1);
    w.animation(3, 2, 1, 8, 0, 4, w.string("c"), 0);
    w.animation(4, 2, 1, 8, 0, 6, w.string("d"), 0);
    return w;
}

class GUIObjChildAnimationRoot : public ::testing::Test {
protected:
    cGUIObjChildAnimationRoot* build(uint32_t child, uint32_t animation = 1)
    {
        bytes = childLayout(child).build();
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        if (!layout.load(&stream))
            return nullptr;
        tree.reset(cGUIInstAnimation::buildTree(&owner, &layout, animation));
        cGUIObject* holder = tree ? tree->getObject(1) : nullptr;
        return holder && holder->isKindOf(&cGUIObjChildAnimationRoot::DTI())
                   ? static_cast<cGUIObjChildAnimationRoot*>(holder)
                   : nullptr;
    }

    sGUI gui;
    uGUI owner;
    rGUI layout;
    std::vector<uint8_t> bytes;
    std::unique_ptr<cGUIObjRoot> tree;
};

TEST_F(GUIObjChildAnimationRoot, PlaysItsSequenceFrameAndEnd)
{
    cGUIObjChildAnimationRoot* holder = build(2);
    ASSERT_NE(holder, nullptr);
    cGUIObjRoot* child = holder->getChildRoot();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getAnimationId(), 2u);
    EXPECT_EQ(holder->getChildSequenceId(), 1u) << "the stored id starts the child";

    // Playing: the frame follows the updates; the end is the sequence length.
    for (int i = 0; i < 29; ++i)
        holder->update(1.0f);
    EXPECT_FLOAT_EQ(holder->getChildFrame(), 29.0f);
    EXPECT_FALSE(holder->isEnd());
    holder->update(1.0f);
    EXPECT_TRUE(holder->isEnd());

    // Another sequence starts at frame 0; the same one changes nothing.
    holder->setChildSequenceId(2);
    EXPECT_EQ(holder->getChildSequenceId(), 2u);
    EXPECT_FLOAT_EQ(holder->getChildFrame(), 0.0f);
    holder->update(5.0f);
    holder->setChildSequenceId(2);
    EXPECT_FLOAT_EQ(holder->getChildFrame(), 5.0f);

    // Stopped: updates leave the frame; the frame event forces it below.
    KxPropertyList properties;
    holder->registerProperties(&properties);
    properties.find("ChildAnimPlay")->setAsInt(0);
    holder->update(5.0f);
    EXPECT_FLOAT_EQ(holder->getChildFrame(), 5.0f);
    const KxProperty* event = properties.find("ChildAnimFrame");
    ASSERT_NE(event, nullptr);
    event->mpEvent(holder, 59);
    EXPECT_FLOAT_EQ(holder->getChildFrame(), 59.0f);
    EXPECT_FLOAT_EQ(child->findObject(6)->getFrame(), 59.0f);
    EXPECT_FALSE(holder->isEnd());
    holder->setFrame(60.0f);
    EXPECT_TRUE(holder->isEnd());

    // An unknown sequence leaves the child without one.
    holder->setChildSequenceId(9);
    EXPECT_EQ(holder->getChildSequenceId(), 0xFFFFFFFFu);
    EXPECT_TRUE(holder->isEnd()) << "a length of 0";
}

TEST_F(GUIObjChildAnimationRoot, DrawsHitsAndMovesItsChildTree)
{
    cGUIObjChildAnimationRoot* holder = build(2);
    ASSERT_NE(holder, nullptr);
    auto* probe = static_cast<cGUIObjChildProbeDesc*>(holder->getChildRoot()->findObject(6));
    ASSERT_NE(probe, nullptr);

    KxPropertyList properties;
    holder->registerProperties(&properties);
    properties.find("PosX")->setF32(50.0f);
    tree->update(1.0f);
    tree->updateMatrices(KxMatrix44::IDENTITY, false);
    EXPECT_FLOAT_EQ(probe->getWorldMatrix().m[3][0], 150.0f) << "the child tree hangs below the holder";
    // The child root's point at the holder grown by the probe's box.
    EXPECT_FLOAT_EQ(holder->getBounds().minpos.x, 50.0f);
    EXPECT_FLOAT_EQ(holder->getBounds().maxpos.x, 160.0f);

    // The root's hit test reaches the probe through the holder.
    EXPECT_TRUE(holder->hitTest(105.0f, 0.0f));
    EXPECT_FALSE(holder->hitTest(115.0f, 0.0f));
    EXPECT_EQ(tree->hitTestTree(105.0f, 0.0f), 5);

    tree->draw(nullptr);
    EXPECT_EQ(probe->draws, 1);
    properties.find("Visible")->setAsInt(0);
    tree->setDirty(cGUIObjRoot::DIRTY_DRAW_LIST);
    tree->draw(nullptr);
    EXPECT_EQ(probe->draws, 1) << "a hidden holder hides its child tree";
}

// Records that name their own tree, directly or through another, build no
// tree below the first; a record that is not there builds none.
TEST_F(GUIObjChildAnimationRoot, SelfNamingRecordsStopBuilding)
{
    struct Case {
        uint32_t child;
        uint32_t animation;
        bool childTree;
    };
    const Case cases[] = {{1, 1, false}, {3, 1, true}, {7, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        cGUIObjChildAnimationRoot* holder = build(c.child, c.animation);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->getChildRoot() != nullptr, c.childTree);
        EXPECT_EQ(holder->getChildSequenceId(), c.childTree ? 0xFFFFFFFFu : 1u);
        EXPECT_EQ(holder->isEnd(), true);
        if (cGUIObjRoot* child = holder->getChildRoot()) {
            // Animation 3 names itself: its holder builds nothing.
            auto* inner = static_cast<cGUIObjChildAnimationRoot*>(child->getObject(1));
            EXPECT_EQ(inner->getChildRoot(), nullptr);
        }
    }
    // Animation 4 names 3, which names itself.
    cGUIObjChildAnimationRoot* holder = build(0, 4);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->getChildRoot(), nullptr);
    EXPECT_EQ(static_cast<cGUIObjChildAnimationRoot*>(holder->getChildRoot()->getObject(1))->getChildRoot(), nullptr);
}

} // namespace
