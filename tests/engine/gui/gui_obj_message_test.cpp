#include "engine/gui/gui_obj_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property_list.h"
#include "engine/gui/gui_inst_animation.h"
#include "engine/gui/gui_obj_polygon.h"
#include "engine/gui/gui_obj_root.h"
#include "engine/gui/gui_obj_text.h"
#include "tests/engine/gui/gui_text_fixture.h"
#include "tests/fixtures/gui_writer.h"

namespace {

using kx::test::GuiWriter;

class GUIObjMessage : public kx::test::GUITextFixture {
protected:
    // Animation 1: a root over polygon 1, message 2, polygon 3 (siblings).
    cGUIObjRoot* buildTree()
    {
        GuiWriter w;
        const uint32_t name = w.string("o");
        const uint32_t classes[] = {cGUIObjRoot::DTI().getID(), cGUIObjPolygon::DTI().getID(),
                                    cGUIObjMessage::DTI().getID(), cGUIObjPolygon::DTI().getID()};
        const int32_t next[] = {-1, 2, 3, -1};
        const int32_t child[] = {1, -1, -1, -1};
        for (uint32_t i = 0; i < 4; ++i)
            w.object(i == 0 ? 10 : i, 0, 0, next[i], child[i], name, classes[i], 0,
                     w.objectSequence(0, 0, 0, 0, 0, 0, 0));
        w.sequence(1, 100, w.string("main"));
        w.animation(1, 4, 1, 8, 0, 0, w.string("a"), 0);
        bytes = w.build();
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        if (!layout.load(&stream))
            return nullptr;
        tree.reset(cGUIInstAnimation::buildTree(&unit, &layout, 1));
        return tree.get();
    }
    // The ids of the draw list's begin entries.
    std::vector<uint32_t> drawn()
    {
        tree->draw(nullptr);
        std::vector<uint32_t> out;
        for (const cGUIObjRoot::DrawEntry* e = tree->getDrawList(); e && e->mKind != cGUIObjRoot::DRAW_STOP; ++e)
            if (e->mKind == cGUIObjRoot::DRAW_BEGIN)
                out.push_back(e->mpObject->getId());
        return out;
    }

    rGUI layout;
    std::vector<uint8_t> bytes;
    std::unique_ptr<cGUIObjRoot> tree;
};

TEST_F(GUIObjMessage, IsInItsTreesDrawListOnlyWithText)
{
    // The tree's layout has no fonts: the system's are used.
    KxPropertyList settings;
    gui.registerProperties(&settings);
    settings.find("UseSystemFont")->setAsInt(1);
    ASSERT_NE(buildTree(), nullptr);
    auto* message = static_cast<cGUIObjMessage*>(tree->findObject(2));
    ASSERT_TRUE(message->isKindOf(&cGUIObjMessage::DTI()));
    EXPECT_EQ(drawn(), (std::vector<uint32_t>{1, 3})) << "made empty";

    message->setMessage("ab", 2);
    ASSERT_NE(message->getCommands(), nullptr);
    EXPECT_EQ(drawn(), (std::vector<uint32_t>{1, 2, 3})) << "back at its place";
    message->clear();
    EXPECT_EQ(drawn(), (std::vector<uint32_t>{1, 3}));
    message->setMessage("ab", 2);
    message->setMessage(nullptr, 0);
    EXPECT_EQ(drawn(), (std::vector<uint32_t>{1, 3})) << "a null text clears";

    // Hiding clears the text only when the object asks for it.
    message->setMessage("ab", 2);
    message->setVisible(false);
    message->setVisible(true);
    EXPECT_EQ(drawn(), (std::vector<uint32_t>{1, 2, 3}));
    message->setFlags(cGUIObjMessage::FLAG_CLEAR_ON_HIDE);
    message->setVisible(false);
    EXPECT_EQ(message->getCommands(), nullptr);
    message->setVisible(true);
    EXPECT_EQ(drawn(), (std::vector<uint32_t>{1, 3}));
    settings.find("UseSystemFont")->setAsInt(0);
}

TEST_F(GUIObjMessage, SizeAndControlPointPlaceTheBoxAndTheText)
{
    auto* object = new cGUIObjMessage;
    std::unique_ptr<cGUIObjMessage> owned(object);
    KxPropertyList properties;
    object->registerProperties(&properties);
    properties.find("ControlPoint")->setAsInt(1 | 1 << 2); // centre, centre
    object->setSize(40.0f, 20.0f);
    object->setFontSize(20, 20);
    KxMatrix44 parent;
    parent.m[3][0] = 100.0f;
    parent.m[3][1] = 50.0f;
    object->setMatrix(parent);

    const struct {
        float x, y;
        bool hit;
    } cases[] = {{100.0f, 50.0f, true},
                 {81.0f, 41.0f, true},
                 {119.0f, 59.0f, true},
                 {79.0f, 50.0f, false},
                 {100.0f, 61.0f, false}};
    for (const auto& c : cases)
        EXPECT_EQ(object->hitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
    const KxAABB box = object->getBounds();
    EXPECT_FLOAT_EQ(box.minpos.x, 80.0f);
    EXPECT_FLOAT_EQ(box.minpos.y, 40.0f);
    EXPECT_FLOAT_EQ(box.maxpos.x, 120.0f);
    EXPECT_FLOAT_EQ(box.maxpos.y, 60.0f);

    // The text sits in the box: an instance of the same settings places it
    // about its own origin, the object about its control point.
    object->setMessage("ab", 2);
    auto* instance = make<cGUIInstMessage>();
    instance->setSize(40.0f, 20.0f);
    instance->setFontSize(20, 20);
    instance->setMessage("ab", 2);
    for (uint32_t i = 0; i < 2; ++i) {
        const Command* mine = nthChar(object->getCommands(), i);
        const Command* theirs = nthChar(instance->getCommands(), i);
        ASSERT_NE(mine, nullptr);
        ASSERT_NE(theirs, nullptr);
        EXPECT_FLOAT_EQ(mine->getFloat(cGUIMessageAnalyzer::WORD_X),
                        theirs->getFloat(cGUIMessageAnalyzer::WORD_X) - 20.0f);
        EXPECT_FLOAT_EQ(mine->getFloat(cGUIMessageAnalyzer::WORD_Y),
                        theirs->getFloat(cGUIMessageAnalyzer::WORD_Y) - 10.0f);
    }

    // Without a size nothing is hit, whatever the text.
    object->setSize(0.0f, 0.0f);
    EXPECT_FALSE(object->hitTest(100.0f, 50.0f));
    object->setFlags(cGUIObject::FLAG_3D);
    EXPECT_FALSE(object->hitTestRay({100.0f, 50.0f, -5.0f}, {0.0f, 0.0f, 1.0f}, 1.0f));
}

TEST_F(GUIObjMessage, OwnResolutionAdjustOrTheTreesAndItsProperties)
{
    auto* object = new cGUIObjText;
    std::unique_ptr<cGUIObjText> owned(object);
    KxPropertyList properties;
    object->registerProperties(&properties);
    std::vector<std::string> names;
    for (uint32_t i = 0; const KxProperty* p = properties.getAt(i); ++i)
        names.push_back(p->mName);
    auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_EQ(at("ResolutionAdjust"), at("ControlPoint") + 1);
    EXPECT_EQ(std::vector<std::string>(names.end() - 23, names.end()),
              (std::vector<std::string>{"Color",        "Alpha",         "RGB",         "Font",      "FontFilter0",
                                        "FontFilter1",  "SamplerState",  "AutoWrap",    "AutoScale", "Monospace",
                                        "UseRuby",      "LineSpace",     "LetterSpace", "Layout",    "LetterHAlign",
                                        "LetterVAlign", "IconColorType", "FontSize",    "Size",      "MessageId",
                                        "MessageIndex", "TypingSpeed",   "TypingEvent"}));
    EXPECT_EQ(at("Billboard"), std::ptrdiff_t(names.size()));
    EXPECT_EQ(properties.find("StayCancel"), nullptr) << "no events";
    EXPECT_EQ(properties.find("NextPage"), nullptr);

    // Own value 0 takes the tree's mode; another is the object's.
    const struct {
        uint32_t own, inherited, expected;
    } cases[] = {{0, 3, 3}, {0, 1, 1}, {2, 3, 2}, {5, 1, 5}};
    for (const auto& c : cases) {
        properties.find("ResolutionAdjust")->setAsInt(int32_t(c.own));
        object->setResolutionAdjust(c.inherited);
        EXPECT_EQ(object->getResolutionAdjust(), c.expected) << c.own << " over " << c.inherited;
        EXPECT_EQ(properties.find("ResolutionAdjust")->getAsInt(), int32_t(c.own));
    }
    EXPECT_EQ(object->getLayoutField(cGUIObjMessage::LETTER_VALIGN_SHIFT, 3), 3u) << "other fields stay";

    properties.find("TypingSpeed")->setAsReal(4.0f);
    EXPECT_FLOAT_EQ(object->getInterval(), 4.0f);
}

// What a text object reports: the object hooks, a negative delta typing
// forward, a display time hiding the object.
TEST_F(GUIObjMessage, TextObjectsTypeForwardAndReportToTheObjectHooks)
{
    auto* object = new cGUIObjText;
    std::unique_ptr<cGUIObjText> owned(object);
    object->setOwner(&unit);
    object->setTypingEvent(true);
    object->setCharEvent(true);
    object->setMessage("ab<STAY>c<DISP 10>", uint32_t(std::strlen("ab<STAY>c<DISP 10>")));
    for (unit.frame = 2; unit.frame <= 40; unit.frame += 2) {
        if (unit.frame == 30)
            object->cancelStay();
        object->update(-2.0f);
    }
    EXPECT_EQ(unit.log, "0:obj state 1<0 | 10:obj char a | 10:obj typed 1 | 20:obj char b | 20:obj state 3<1 | "
                        "20:obj typed 1 | 30:obj state 1<3 | 40:obj char c | 40:obj state 5<1 | 40:obj typed 1");
    unit.log.clear();
    for (unit.frame = 42; unit.frame <= 50; unit.frame += 2)
        object->update(-2.0f);
    EXPECT_EQ(unit.log, "50:obj state 0<5");
    EXPECT_FALSE(object->isVisible());
}

} // namespace
