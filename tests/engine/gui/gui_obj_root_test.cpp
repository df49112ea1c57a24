#include "engine/gui/gui_obj_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property_list.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_inst_animation.h"
#include "engine/gui/gui_obj_null.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_unit.h"
#include "tests/fixtures/gui_writer.h"

namespace {

using kx::test::GuiWriter;
constexpr uint32_t kNone = GuiWriter::kNone;

// A layout object kind of the tests: hit where its x lies in [PosX, PosX+10).
class cGUIObjHitDesc : public cGUIObjNull {
    KX_DTI_DECLARE(cGUIObjHitDesc)

public:
    bool hitTest(float x, float) override { return x >= mPos.x && x < mPos.x + 10.0f; }
};

// Records its draw calls and the context they came with.
class cGUIObjDrawDesc : public cGUIObjNull {
    KX_DTI_DECLARE(cGUIObjDrawDesc)

public:
    void drawBegin(nGUI::Draw* context) override { calls.push_back({'b', getId(), context}); }
    void draw(nGUI::Draw* context) override { calls.push_back({'d', getId(), context}); }
    void drawEnd(nGUI::Draw* context) override { calls.push_back({'e', getId(), context}); }
    struct Call {
        char kind;
        uint32_t id;
        nGUI::Draw* context;
        bool operator==(const Call&) const = default;
    };
    static inline std::vector<Call> calls;
};

} // namespace

KX_DTI_DEFINE(cGUIObjHitDesc, cGUIObjNull, 0, 0)
KX_DTI_DEFINE(cGUIObjDrawDesc, cGUIObjNull, 0, 0)

namespace {

// Records every object event.
class uEventsDesc : public uGUI {
public:
    void onObjectEvent(uint32_t instanceId, uint32_t animationId, uint32_t argument) override
    {
        events.push_back({instanceId, animationId, argument});
    }
    struct Event {
        uint32_t instance, animation, argument;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
};

// One object of a test tree: its place, class and what it plays in the
// tree's single sequence.
struct ObjectDesc {
    ObjectDesc(uint32_t id_, int32_t next_, int32_t child_, uint32_t classId_, uint16_t flags_ = 0,
               uint16_t loopStart_ = 0, uint16_t loopEnd_ = 0)
        : id(id_), next(next_), child(child_), classId(classId_), flags(flags_), loopStart(loopStart_),
          loopEnd(loopEnd_)
    {}
    uint32_t id;
    int32_t next;  // local index, -1 none
    int32_t child; // local index, -1 none
    uint32_t classId;
    uint16_t flags = 0; // sequence flags: bit 0 loop, bit 1 fix frame
    uint16_t loopStart = 0;
    uint16_t loopEnd = 0;
    // Tracks as (kind, name, keys as (frame, mode), values as words).
    struct TrackDesc {
        uint8_t kind;
        const char* name;
        std::vector<std::pair<uint32_t, uint8_t>> keys;
        std::vector<uint32_t> values;
    };
    std::vector<TrackDesc> tracks;
    // Float value entries applied with the sequence.
    std::vector<std::pair<const char*, float>> values;
};

uint32_t floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

uint32_t kNullClass()
{
    return cGUIObjNull::DTI().getID();
}

// One animation record (id 1, sequences 10 and 11) of the objects, placed
// after `offset` filler objects; links are local indices, written absolute
// (-1 stays none, so -2 names a filler before the record).
GuiWriter treeLayout(const std::vector<ObjectDesc>& objects, uint32_t offset = 0, uint16_t drawNum = 8)
{
    GuiWriter w;
    const uint32_t name = w.string("o");
    for (uint32_t i = 0; i < offset; ++i)
        w.object(900 + i, 0, 0, -1, -1, name, kNullClass(), 0, 0);
    uint32_t slots = 0;
    std::vector<uint32_t> firstSequence;
    for (const ObjectDesc& o : objects) {
        uint32_t trackIndex = 0;
        bool first = true;
        for (const ObjectDesc::TrackDesc& t : o.tracks) {
            uint32_t firstKey = 0;
            for (size_t k = 0; k < t.keys.size(); ++k) {
                const uint32_t at = w.key(t.keys[k].first, t.keys[k].second);
                if (k == 0)
                    firstKey = at;
            }
            uint32_t values = kNone;
            for (size_t k = 0; k < t.values.size(); ++k) {
                const uint32_t at = w.word(t.values[k]);
                if (k == 0)
                    values = at;
            }
            const uint32_t index = w.track(t.kind, uint8_t(t.keys.size()), o.id, w.string(t.name), firstKey, values);
            if (first)
                trackIndex = index;
            first = false;
        }
        uint32_t valueIndex = 0;
        first = true;
        for (const auto& [valueName, f] : o.values) {
            const uint32_t index = w.value(2, w.string(valueName), w.floatWord(f));
            if (first)
                valueIndex = index;
            first = false;
        }
        firstSequence.push_back(w.objectSequence(o.flags, uint8_t(o.values.size()), uint8_t(o.tracks.size()),
                                                 o.loopStart, o.loopEnd, valueIndex, trackIndex));
        w.objectSequence(0, 0, 0, 0, 0, 0, 0); // sequence 11: nothing
        slots += uint32_t(o.tracks.size());
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        const ObjectDesc& o = objects[i];
        auto absolute = [&](int32_t local) { return local == -1 ? -1 : int32_t(offset) + local; };
        w.object(o.id, 0, uint8_t(o.tracks.size()), absolute(o.next), absolute(o.child), name, o.classId, 0,
                 firstSequence[i]);
    }
    // One filler after the record, for links that run past it.
    w.object(999, 0, 0, -1, -1, name, kNullClass(), 0, 0);
    w.sequence(10, 100, w.string("In"));
    w.sequence(11, 50, w.string("Out"));
    w.animation(1, uint16_t(objects.size()), 2, drawNum, uint16_t(slots), offset, w.string("main"), 0);
    return w;
}

const uint32_t kRoot = cGUIObjRoot::DTI().getID();
const uint32_t kNull = cGUIObjNull::DTI().getID();
const uint32_t kHit = cGUIObjHitDesc::DTI().getID();
const uint32_t kDrawn = cGUIObjDrawDesc::DTI().getID();

class GUIObjectTree : public ::testing::Test {
protected:
    bool load(const GuiWriter& w)
    {
        bytes = w.build();
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        return layout.load(&stream);
    }
    cGUIObjRoot* build(const std::vector<ObjectDesc>& objects, uint32_t offset = 0, uint16_t drawNum = 8)
    {
        if (!load(treeLayout(objects, offset, drawNum)))
            return nullptr;
        tree.reset(cGUIInstAnimation::buildTree(&owner, &layout, 1));
        return tree.get();
    }

    sGUI gui;
    uEventsDesc owner;
    rGUI layout;
    std::vector<uint8_t> bytes;
    std::unique_ptr<cGUIObjRoot> tree;
};

TEST_F(GUIObjectTree, BuildsLinksClassesAndOwnership)
{
    const uint32_t layoutClass = rGUI::DTI().getID();
    // root -> a (-> c), b; b has a class of another family, c none at all.
    cGUIObjRoot* root =
        build({{7, -1, 1, kRoot}, {1, 2, 3, kNull}, {2, -1, -1, layoutClass}, {3, -1, -1, 0x7FFFFFF1}}, 2);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getObjectNum(), 4u);
    EXPECT_EQ(root->getAnimationId(), 1u);
    EXPECT_EQ(root->getId(), 7u);
    cGUIObject* a = root->findObject(1);
    cGUIObject* b = root->findObject(2);
    cGUIObject* c = root->findObject(3);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->getParent(), root);
    EXPECT_EQ(b->getParent(), root);
    EXPECT_EQ(c->getParent(), a);
    EXPECT_EQ(a->getNextSibling(), b);
    EXPECT_EQ(b->getDTI(), &cGUIObjNull::DTI());
    EXPECT_EQ(c->getDTI(), &cGUIObjNull::DTI());
    EXPECT_EQ(root->getObject(3), c); // record order
    EXPECT_EQ(c->getOwner(), &owner);
    EXPECT_EQ(c->getLayout(), &layout);
    EXPECT_EQ(root->countChildren(false), 2u);
    EXPECT_EQ(root->countChildren(true), 3u);
    EXPECT_EQ(root->findObject(99), nullptr);
    EXPECT_EQ(c->getFlags() & cGUIObject::FLAG_3D, 0u);
    EXPECT_EQ(c->getFlags(), cGUIObject::kDefaultFlags);
    EXPECT_EQ(c->getFrame(), -1.0f);
    EXPECT_EQ(root->getSequence(), nullptr);

    // An unknown animation id builds nothing; a plain first object becomes a root.
    EXPECT_EQ(cGUIInstAnimation::buildTree(&owner, &layout, 2), nullptr);
    ASSERT_TRUE(load(treeLayout({{7, -1, -1, kNull}})));
    std::unique_ptr<cGUIObjRoot> plain(cGUIInstAnimation::buildTree(&owner, &layout, 1));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getDTI(), &cGUIObjRoot::DTI());
}

TEST_F(GUIObjectTree, LinksThatDoNotFormOneTreeGiveNoTree)
{
    struct Case {
        const char* name;
        std::vector<ObjectDesc> objects;
    };
    // Links are local indices here, made absolute behind two filler objects.
    const Case cases[] = {
        {"child before the record", {{7, -1, -2, kRoot}, {1, -1, -1, kNull}}},
        {"sibling past the record", {{7, -1, 1, kRoot}, {1, 2, -1, kNull}}},
        {"cycle back to the root", {{7, -1, 1, kRoot}, {1, -1, 0, kNull}}},
        {"node reached twice", {{7, -1, 1, kRoot}, {1, 2, 2, kNull}, {2, -1, -1, kNull}}},
        {"node never reached", {{7, -1, -1, kRoot}, {1, -1, -1, kNull}}},
        {"root with a sibling", {{7, 1, -1, kRoot}, {1, -1, -1, kNull}}},
        {"object its own sibling", {{7, -1, 1, kRoot}, {1, 1, -1, kNull}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(load(treeLayout(c.objects, 2))) << c.name;
        EXPECT_EQ(cGUIInstAnimation::buildTree(&owner, &layout, 1), nullptr) << c.name;
    }
}

TEST_F(GUIObjectTree, SequenceSwitchAppliesValuesAndBindsTracks)
{
    ObjectDesc a{1, -1, -1, kNull};
    a.values = {{"PosX", 4.0f}, {"Unknown", 1.0f}};
    a.tracks = {{2, "PosY", {{0, 3}, {10, 3}}, {floatBits(0), floatBits(100)}},
                {2, "SclZ", {{0, 0}}, {floatBits(5)}}, // one key: only setFrame applies it
                {2, "NoSuch", {{0, 3}, {10, 3}}, {floatBits(0), floatBits(1)}}};
    ObjectDesc root{7, -1, 1, kRoot};
    root.tracks = {{2, "SclX", {{0, 3}, {10, 3}}, {floatBits(0), floatBits(1)}}}; // the root has no SclX
    cGUIObjRoot* tree = build({root, a});
    ASSERT_NE(tree, nullptr);
    auto* obj = static_cast<cGUIObjNull*>(tree->findObject(1));
    KxPropertyList list;
    obj->registerProperties(&list);

    tree->setSequence(10);
    ASSERT_NE(tree->getSequence(), nullptr);
    EXPECT_EQ(tree->getSequence()->mId, 10u);
    EXPECT_EQ(obj->getPos().x, 4.0f);
    EXPECT_TRUE(obj->getFlags() & cGUIObject::FLAG_ANIMATED);
    EXPECT_EQ(obj->getBindingNum(), 3u);
    EXPECT_EQ(obj->getFrame(), 0.0f); // started by the switch's update
    tree->update(5.0f);
    EXPECT_EQ(obj->getFrame(), 5.0f);
    EXPECT_FLOAT_EQ(obj->getPos().y, 50.0f);
    EXPECT_EQ(list.find("SclZ")->getF32(), 1.0f);
    obj->setFrame(3.0f, cGUIObject::FRAME_FORCE);
    EXPECT_EQ(list.find("SclZ")->getF32(), 5.0f);
    EXPECT_FLOAT_EQ(obj->getPos().y, 30.0f);
    // An explicitly set frame is not advanced by the next update.
    tree->update(1.0f);
    EXPECT_EQ(obj->getFrame(), 3.0f);
    tree->update(1.0f);
    EXPECT_EQ(obj->getFrame(), 4.0f);

    // Switching again resets; an unknown id leaves no current sequence.
    tree->setSequence(11);
    EXPECT_FALSE(obj->getFlags() & cGUIObject::FLAG_ANIMATED);
    EXPECT_EQ(obj->getBindingNum(), 0u);
    EXPECT_EQ(obj->getFrame(), -1.0f);
    tree->setSequence(12);
    EXPECT_EQ(tree->getSequence(), nullptr);
}

TEST_F(GUIObjectTree, FramesLoopFixAndFire)
{
    ObjectDesc loop{1, 2, -1, kNull, 1, 10, 59};
    ObjectDesc fixed{2, -1, -1, kNull, 2};
    fixed.tracks = {{2, "PosX", {{0, 3}, {10, 3}}, {floatBits(0), floatBits(10)}}};
    loop.tracks = {{2, "PosX", {{0, 3}, {100, 3}}, {floatBits(0), floatBits(100)}}};
    // A trigger key at 0 fires once, on the first update after a reset.
    ObjectDesc root{7, -1, 1, kRoot};
    root.tracks = {{15, "Event03", {{0, 2}, {100, 2}}, {}}};
    cGUIObjRoot* tree = build({root, loop, fixed});
    ASSERT_NE(tree, nullptr);
    tree->setOwnerInstance(42);
    tree->setSequence(10);
    const std::vector<uEventsDesc::Event> once{{42, 1, 3}};
    EXPECT_EQ(owner.events, once);
    cGUIObject* l = tree->findObject(1);
    cGUIObject* f = tree->findObject(2);
    l->setFrame(59.5f, cGUIObject::FRAME_FORCE);
    tree->update(1.0f); // set explicitly: holds
    tree->update(1.0f);
    EXPECT_FLOAT_EQ(l->getFrame(), 10.5f);
    for (int i = 0; i < 5; ++i)
        tree->update(1.0f);
    EXPECT_EQ(owner.events, once);
    EXPECT_EQ(f->getFrame(), -1.0f); // FixFrame: never advanced
    f->setFrame(5.0f, cGUIObject::FRAME_UNLESS_FIXED);
    EXPECT_EQ(f->getFrame(), -1.0f);
    f->setFrame(5.0f, 2); // other modes do nothing
    EXPECT_EQ(f->getFrame(), -1.0f);
    f->setFrame(5.0f, cGUIObject::FRAME_FORCE);
    EXPECT_EQ(f->getFrame(), 5.0f);
    EXPECT_FLOAT_EQ(static_cast<cGUIObj2D*>(f)->getPos().x, 5.0f);

    // A forced frame fires event keys only at their own frame.
    tree->setFrame(50.0f, cGUIObject::FRAME_FORCE);
    EXPECT_EQ(owner.events.size(), 1u);
    tree->setFrame(100.0f, cGUIObject::FRAME_FORCE);
    EXPECT_EQ(owner.events.size(), 2u);
}

TEST_F(GUIObjectTree, PriorityClampsAndSortsSiblingsStably)
{
    cGUIObjRoot* tree = build({{7, -1, 1, kRoot}, {1, 2, -1, kNull}, {2, 3, -1, kNull}, {3, -1, -1, kNull}});
    ASSERT_NE(tree, nullptr);
    cGUIObject* o1 = tree->findObject(1);
    cGUIObject* o2 = tree->findObject(2);
    cGUIObject* o3 = tree->findObject(3);
    o1->setPriority(70000);
    EXPECT_EQ(o1->getPriority(), 65535u);
    o2->setPriority(5);
    o3->setPriority(5);
    tree->draw(nullptr); // clears the draw-list bit
    tree->update(0.0f);
    EXPECT_EQ(tree->getFirstChild(), o2);
    EXPECT_EQ(o2->getNextSibling(), o3); // equal priorities keep their order
    EXPECT_EQ(o3->getNextSibling(), o1);
    EXPECT_EQ(o1->getNextSibling(), nullptr);
    EXPECT_TRUE(tree->getDirty() & cGUIObjRoot::DIRTY_DRAW_LIST);
    EXPECT_FALSE(tree->getFlags() & cGUIObject::FLAG_SORT_CHILDREN);
}

TEST_F(GUIObjectTree, DrawListSkipsHiddenSubtreesAndKeepsToItsStorage)
{
    // root -> a (-> c), b; a and c drawable.
    cGUIObjRoot* tree = build({{7, -1, 1, kRoot}, {1, 2, 3, kDrawn}, {2, -1, -1, kDrawn}, {3, -1, -1, kDrawn}}, 0, 2);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->getDrawCapacity(), 5u);
    cGUIObject* a = tree->findObject(1);
    cGUIObject* b = tree->findObject(2);
    cGUIObject* c = tree->findObject(3);
    for (cGUIObject* o : {a, b, c})
        o->setFlags(cGUIObject::FLAG_DRAWABLE);
    using E = cGUIObjRoot::DrawEntry;
    auto list = [&] {
        std::vector<std::pair<uint32_t, cGUIObject*>> out;
        const E* e = tree->getDrawList();
        for (;; ++e) {
            out.push_back({e->mKind, e->mpObject});
            if (e->mKind == cGUIObjRoot::DRAW_STOP)
                break;
        }
        return out;
    };
    // Three drawables in storage for two: the third is left out.
    nGUI::Draw context(nullptr, false);
    EXPECT_TRUE(context.isDrawingAllowed());
    EXPECT_FALSE(context.is3D());
    EXPECT_EQ(context.getViewIndex(), 0u);
    cGUIObjDrawDesc::calls.clear();
    tree->draw(&context);
    using Call = cGUIObjDrawDesc::Call;
    EXPECT_EQ(cGUIObjDrawDesc::calls, (std::vector<Call>{{'b', 1, &context},
                                                         {'d', 1, &context},
                                                         {'b', 3, &context},
                                                         {'d', 3, &context},
                                                         {'e', 3, &context},
                                                         {'e', 1, &context}}));
    EXPECT_EQ(list(), (std::vector<std::pair<uint32_t, cGUIObject*>>{{0, a}, {0, c}, {1, c}, {1, a}, {2, nullptr}}));
    c->setFlags(cGUIObject::FLAG_MATRIX_CHANGED);
    a->setVisible(false);
    EXPECT_TRUE(tree->getDirty() & cGUIObjRoot::DIRTY_DRAW_LIST);
    tree->draw(nullptr);
    EXPECT_EQ(list(), (std::vector<std::pair<uint32_t, cGUIObject*>>{{0, b}, {1, b}, {2, nullptr}}));
    EXPECT_TRUE(c->getFlags() & cGUIObject::FLAG_MATRIX_CHANGED); // not drawn
    a->setVisible(true);
    tree->draw(nullptr);
    EXPECT_FALSE(c->getFlags() & cGUIObject::FLAG_MATRIX_CHANGED);

    // A record without drawables reserves no list and draws nothing.
    cGUIObjRoot* bare = build({{7, -1, -1, kRoot}}, 0, 0);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getDrawList(), nullptr);
    bare->draw(nullptr);
}

TEST_F(GUIObjectTree, MatrixPassInheritsWithScreenScales)
{
    // root -> a -> b
    cGUIObjRoot* tree = build({{7, -1, 1, kRoot}, {1, -1, 2, kNull}, {2, -1, -1, kNull}});
    ASSERT_NE(tree, nullptr);
    auto* a = static_cast<cGUIObj2D*>(tree->findObject(1));
    auto* b = static_cast<cGUIObj2D*>(tree->findObject(2));
    a->setPos(KxVector4(10.0f, 20.0f, 0.0f, 1.0f));
    b->setPos(KxVector4(1.0f, 2.0f, 0.0f, 1.0f));
    KxMatrix44 parent;
    parent.m[0][0] = parent.m[1][1] = parent.m[2][2] = 2.0f;
    parent.m[3][0] = 100.0f;
    parent.m[3][1] = 50.0f;

    struct Case {
        const char* name;
        nGUI::ScreenScale screen;
        uint32_t scaleModes; // both objects
        float ax, ay, axis, bx, by;
    };
    // Mode 3: a parent scale of 2 scales the offset and size; the screen
    // pair cancels itself out along a chain. Mode 0: nothing inherited but
    // the position, the screen pair still applies.
    const Case cases[] = {
        {"scaled, no screen", {1, 1}, 3, 120, 90, 2, 122, 94},
        {"scaled, screen 2x4", {2, 4}, 3, 120, 90, 2, 122, 94},
        {"unscaled, no screen", {1, 1}, 0, 110, 70, 1, 111, 72},
        {"unscaled, screen 2x4", {2, 4}, 0, 120, 130, 2, 122, 138},
    };
    KxPropertyList la, lb;
    a->registerProperties(&la);
    b->registerProperties(&lb);
    for (const Case& c : cases) {
        owner.setScreenScale(1, c.screen);
        for (KxPropertyList* l : {&la, &lb})
            for (const char* axis : {"ReferenceScaleX", "ReferenceScaleY", "ReferenceScaleZ"})
                l->find(axis)->setU32(c.scaleModes);
        tree->updateMatrices(parent, true);
        EXPECT_FLOAT_EQ(a->getWorldMatrix().m[3][0], c.ax) << c.name;
        EXPECT_FLOAT_EQ(a->getWorldMatrix().m[3][1], c.ay) << c.name;
        EXPECT_FLOAT_EQ(a->getWorldMatrix().m[0][0], c.axis) << c.name;
        EXPECT_FLOAT_EQ(b->getWorldMatrix().m[3][0], c.bx) << c.name;
        EXPECT_FLOAT_EQ(b->getWorldMatrix().m[3][1], c.by) << c.name;
        EXPECT_TRUE(b->getFlags() & cGUIObject::FLAG_MATRIX_CHANGED) << c.name;
        EXPECT_FALSE(b->getFlags() & (cGUIObject::FLAG_TRANSFORM_CHANGED | cGUIObject::FLAG_ANCESTOR_CHANGED))
            << c.name;
        EXPECT_FALSE(tree->getFlags() & cGUIObject::FLAG_MATRIX_CHANGED) << c.name;
    }
    // Modes 11-15 read mode 1's pair.
    a->setResolutionAdjust(12);
    EXPECT_EQ(b->getResolutionAdjust(), 12u);
    tree->updateMatrices(parent, true);
    EXPECT_FLOAT_EQ(b->getWorldMatrix().m[3][1], 138.0f);

    // Only a changed object and what is below it are recomputed.
    b->clearFlags(cGUIObject::FLAG_MATRIX_CHANGED);
    a->clearFlags(cGUIObject::FLAG_MATRIX_CHANGED);
    b->setPos(KxVector4(3.0f, 2.0f, 0.0f, 1.0f));
    tree->updateMatrices(parent, false);
    EXPECT_FALSE(a->getFlags() & cGUIObject::FLAG_MATRIX_CHANGED);
    EXPECT_TRUE(b->getFlags() & cGUIObject::FLAG_MATRIX_CHANGED);
    EXPECT_FLOAT_EQ(b->getWorldMatrix().m[3][0], 126.0f);

    // Rotation is given in degrees, stored in radians, and marks a change once.
    KxPropertyList lr;
    a->registerProperties(&lr);
    a->clearFlags(cGUIObject::FLAG_TRANSFORM_CHANGED);
    lr.find("Rotation")->setF32(90.0f);
    EXPECT_NEAR(a->getRotation().z, 1.5707964f, 1e-6f);
    EXPECT_NEAR(lr.find("RotationZ")->getF32(), 90.0f, 1e-4f);
    EXPECT_TRUE(a->getFlags() & cGUIObject::FLAG_TRANSFORM_CHANGED);
    a->clearFlags(cGUIObject::FLAG_TRANSFORM_CHANGED);
    lr.find("RotationZ")->setF32(90.0f);
    EXPECT_FALSE(a->getFlags() & cGUIObject::FLAG_TRANSFORM_CHANGED);
}

TEST_F(GUIObjectTree, HitTestTriesTheLastDrawnFirst)
{
    // root -> a (-> c), b; every object hit across its own x span.
    cGUIObjRoot* tree = build({{7, -1, 1, kRoot}, {1, 2, 3, kHit}, {2, -1, -1, kHit}, {3, -1, -1, kHit}});
    ASSERT_NE(tree, nullptr);
    auto place = [&](uint32_t id, float x) {
        static_cast<cGUIObj2D*>(tree->findObject(id))->setPos(KxVector4(x, 0, 0, 1));
    };
    place(1, 0);
    place(2, 5);
    place(3, 8);
    EXPECT_EQ(tree->hitTestTree(6, 0), 2);  // b over a
    EXPECT_EQ(tree->hitTestTree(16, 0), 3); // only c
    EXPECT_EQ(tree->hitTestTree(2, 0), 1);
    EXPECT_EQ(tree->hitTestTree(40, 0), -1);
    tree->findObject(2)->setVisible(false);
    EXPECT_EQ(tree->hitTestTree(9, 0), 3); // c, inside a, is drawn after a

    // Tree bounds: world positions of the visible objects; the hidden b adds
    // nothing, nor does c at the origin (the zero box).
    place(1, 20);
    place(2, 30);
    place(3, 0);
    tree->updateMatrices(KxMatrix44(), true);
    const KxAABB own = tree->findObject(1)->getTreeBounds();
    EXPECT_EQ(own.minpos.x, 20.0f);
    EXPECT_EQ(own.maxpos.x, 20.0f);
    const KxAABB box = tree->getTreeBounds();
    EXPECT_EQ(box.minpos.x, 0.0f);
    EXPECT_EQ(box.maxpos.x, 20.0f);
}

} // namespace
