#include "engine/gui/gui_inst_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/core/property/property_list.h"
#include "tests/engine/gui/gui_text_fixture.h"

namespace {

using GUIInstText = kx::test::GUITextFixture;

// What a text instance reports while typing, frame by frame, at the default
// 10 frames per character; a release comes before the update of its frame.
// A step's state changes come before the count it typed.
TEST_F(GUIInstText, TypesAtItsSpeedAndWaitsWhereTheTextSays)
{
    struct Case {
        const char* text;
        int frames;
        int releaseAt; // StayCancel and NextPage both, 0 for none
        const char* log;
        bool visible;
    };
    const Case cases[] = {
        {"ab<STAY>c", 45, 30,
         "0:state 1<0 | 10:typed 1 | 20:state 3<1 | 20:typed 1 | 30:state 1<3 | 40:state 0<1 | 40:typed 1", true},
        {"ab<STAY>c", 45, 0, "0:state 1<0 | 10:typed 1 | 20:state 3<1 | 20:typed 1", true},
        {"a<TIME 30>b", 55, 0, "0:state 1<0 | 10:state 2<1 | 10:typed 1 | 40:state 1<2 | 50:state 0<1 | 50:typed 1",
         true},
        {"x<DISP 60>", 75, 0, "0:state 1<0 | 10:state 5<1 | 10:typed 1 | 70:state 0<5", false},
        {"p1<PAGE>p2", 55, 30,
         "0:state 1<0 | 10:typed 1 | 20:state 4<1 | 20:typed 1 | 30:state 1<4 | 40:typed 1 | 50:state 0<1 | 50:typed 1",
         true},
        {"a<SPD 5>bc</SPD>d", 35, 0, "0:state 1<0 | 10:typed 1 | 15:typed 1 | 20:typed 1 | 30:state 0<1 | 30:typed 1",
         true},
        // A hook event reaches the unit as soon as the typing passes it.
        {"a<EVT 7>b", 25, 0, "0:state 1<0 | 10:hook 1,2,7 | 10:typed 1 | 20:state 0<1 | 20:typed 1", true},
        // Ruby text comes with its base, without a wait of its own.
        {"<RUBY><RB>a</RB><RT>xy</RT></RUBY>b", 25, 0, "0:state 1<0 | 10:typed 1 | 20:state 0<1 | 20:typed 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        unit.log.clear();
        unit.frame = 0;
        auto* text = make<cGUIInstText>();
        text->setFontSize(20, 20);
        text->setTypingEvent(true);
        text->setMessage(c.text, uint32_t(std::strlen(c.text)));
        for (unit.frame = 1; unit.frame <= c.frames; ++unit.frame) {
            if (unit.frame == c.releaseAt) {
                text->cancelStay();
                text->nextPage();
            }
            text->update(1.0f);
        }
        EXPECT_EQ(unit.log, c.log);
        EXPECT_EQ(text->isVisible(), c.visible);
        unit.deleteInstance(text);
    }
}

TEST_F(GUIInstText, ANewPageStartsBehindThePageCommandWithTheCountReset)
{
    auto* text = make<cGUIInstText>();
    const char* message = "p1<PAGE>p2";
    text->setMessage(message, uint32_t(std::strlen(message)));
    for (int f = 0; f < 25; ++f)
        text->update(1.0f);
    ASSERT_EQ(text->getTypingState(), cGUIInstText::TYPING_PAGE);
    ASSERT_EQ(text->getCursor()->mKind, cGUIMessageAnalyzer::Command::KIND_PAGE);
    EXPECT_EQ(text->getTypedCount(), 2u);
    const cGUIMessageAnalyzer::Command* behind = text->getCursor()->mpNext;
    text->nextPage();
    text->update(1.0f);
    EXPECT_EQ(text->getPageStart(), behind);
    EXPECT_EQ(text->getTypedCount(), 0u);
    EXPECT_EQ(chars(text->getPageStart()), "p2");
}

TEST_F(GUIInstText, SkipAndRevealShowTextWithoutWaiting)
{
    struct Case {
        const char* text;
        std::function<void(cGUIInstText*)> request;
        uint32_t typed;
        uint32_t state;
    };
    const Case cases[] = {
        // Skip: to the next page, which it waits at.
        {"abc<STAY>d<PAGE>e", &cGUIInstText::skipPage, 4, cGUIInstText::TYPING_PAGE},
        {"abc", &cGUIInstText::skipPage, 3, cGUIInstText::TYPING_IDLE},
        // Reveal: up to the next typing command.
        {"abc<STAY>d", &cGUIInstText::revealAtOnce, 3, cGUIInstText::TYPING_STAY},
        {"ab", &cGUIInstText::revealAtOnce, 2, cGUIInstText::TYPING_IDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto* text = make<cGUIInstText>();
        text->setMessage(c.text, uint32_t(std::strlen(c.text)));
        text->update(1.0f);
        ASSERT_EQ(text->getTypedCount(), 0u);
        c.request(text);
        text->update(1.0f);
        EXPECT_EQ(text->getTypedCount(), c.typed);
        EXPECT_EQ(text->getTypingState(), c.state);
        EXPECT_EQ(text->getTypingFlags() & cGUIInstText::kRequestBits, 0u);
        unit.deleteInstance(text);
    }
}

TEST_F(GUIInstText, CharacterEventsAndClearingReportInOrder)
{
    auto* text = make<cGUIInstText>();
    text->setCharEvent(true);
    text->setMessage("a b", 3);
    unit.frame = 1;
    text->update(30.0f);
    unit.frame = 2;
    text->setMessage(nullptr, 0);
    EXPECT_EQ(unit.log, "0:state 1<0 | 1:char a | 1:char   | 1:char b | 1:state 0<1");
    text->setMessage("ab<STAY>", 8);
    text->update(15.0f);
    text->clear();
    EXPECT_EQ(text->getCursor(), nullptr);
    EXPECT_EQ(text->getCommands(), nullptr);
    EXPECT_EQ(text->getTypedCount(), 0u);
    EXPECT_TRUE(unit.log.ends_with("2:state 1<0 | 2:char a | 2:state 0<1")) << unit.log;
}

TEST_F(GUIInstText, ARelayoutOutOfNodesLeavesTheInstanceEmpty)
{
    auto* text = make<cGUIInstText>();
    text->setFontSize(20, 20);
    const uint32_t free = gui.getFreeCommandNum();
    // Fits the pool as one line; wrapped two characters a line it does not.
    const std::string line(free * 3 / 4, 'x');
    text->setMessage(line.c_str(), uint32_t(line.size()));
    ASSERT_NE(text->getCommands(), nullptr);
    text->update(25.0f);
    ASSERT_EQ(text->getTypedCount(), 2u);
    text->setSize(20.0f, 0.0f);
    text->setLayoutField(cGUIInstMessage::AUTO_WRAP_SHIFT, 3, 1, false);
    text->setFontSize(20, 21);
    unit.log.clear();
    text->update(1.0f);
    EXPECT_EQ(text->getCommands(), nullptr);
    EXPECT_EQ(text->getCursor(), nullptr);
    EXPECT_EQ(text->getTypingState(), cGUIInstText::TYPING_IDLE);
    EXPECT_EQ(unit.log, "0:state 0<1");
    EXPECT_EQ(gui.getFreeCommandNum(), free);
}

TEST_F(GUIInstText, PropertiesAndEventsReachTheTypingState)
{
    auto* text = make<cGUIInstText>();
    KxPropertyList properties;
    text->registerProperties(&properties);
    KxPropertyList events;
    text->registerEvents(&events);
    properties.find("TypingSpeed")->setF32(3.0f);
    EXPECT_FLOAT_EQ(text->getInterval(), 3.0f);
    properties.find("TypingEvent")->setValue<uint8_t>(1);
    EXPECT_TRUE(text->getTypingFlags() & cGUIInstText::TYPING_EVENT);
    events.find("StayCancel")->callEvent();
    events.find("NextPage")->callEvent();
    EXPECT_EQ(text->getTypingFlags() & (cGUIInstText::TYPING_STAY_CANCEL | cGUIInstText::TYPING_NEXT_PAGE),
              cGUIInstText::TYPING_STAY_CANCEL | cGUIInstText::TYPING_NEXT_PAGE);
    // A new text forgets releases that came before it; it types at the speed.
    text->setMessage("a<STAY>b", 8);
    EXPECT_EQ(text->getTypingFlags() & cGUIInstText::kRequestBits, 0u);
    text->update(3.0f);
    EXPECT_EQ(text->getTypedCount(), 1u);
    EXPECT_EQ(text->getTypingState(), cGUIInstText::TYPING_STAY);
}

} // namespace
