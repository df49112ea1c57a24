#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/job_list.h"
#include "engine/gui/gui_inst_message.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_unit.h"
#include "engine/render/draw.h"
#include "tests/engine/gui/gui_font_fixture.h"

namespace {

// Two GUI units, each showing a message, drawn by two job workers into
// their own lists in one frame: their text rents buffer ranges and pool
// commands of the one GUI system at the same time.
class GUIUnitDrawConcurrency : public GUIFontFixture {
protected:
    void SetUp() override
    {
        GUIFontFixture::SetUp();
        writePage("ui/fnt_00.tex", 39);
        std::vector<uint8_t> bytes = kx::test::guiFixtureFont();
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        ASSERT_TRUE(font.load(&stream));
        gui.setFontSlot(0, &font);
        render().createFrameMemory(1u << 20);
    }
    void TearDown() override
    {
        for (uGUI& unit : units)
            unit.releaseResource();
        gui.setFontSlot(0, nullptr);
        GUIFontFixture::TearDown();
    }

    sGUI gui;
    rGUIFont font;
    uGUI units[2];
};

TEST_F(GUIUnitDrawConcurrency, TwoUnitsDrawFromJobWorkersIntoTheirOwnLists)
{
    const char* texts[2] = {"first unit", "the second unit's text"};
    cGUIInstMessage* messages[2];
    std::vector<cDraw::Tag> tags[2];
    cDraw lists[2];
    for (int i = 0; i < 2; ++i) {
        messages[i] = static_cast<cGUIInstMessage*>(units[i].createInstance(cGUIInstMessage::DTI()));
        ASSERT_NE(messages[i], nullptr);
        units[i].addInstance(messages[i]);
        messages[i]->setMessage(texts[i], uint32_t(std::strlen(texts[i])));
        units[i].play(true);
        tags[i].resize(64);
        lists[i].beginList(tags[i].data(), uint32_t(tags[i].size()));
        lists[i].setViewport({0, 0, 1280, 720});
    }
    for (int frame = 0; frame < 4; ++frame) {
        gui.beginFrame();
        cJobList jobs;
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(jobs.add<&uGUI::draw>(&units[i], &lists[i]));
        std::thread worker([&] { jobs.runClaimed(1); });
        jobs.runClaimed(0);
        worker.join();
        gui.endFrame();
    }
    // Each list holds its unit's text, once per frame, from its own range.
    const sGUI::Range& a = messages[0]->getPassCache(0)->mVertices;
    const sGUI::Range& b = messages[1]->getPassCache(0)->mVertices;
    ASSERT_TRUE(a.isInUse() && b.isInUse());
    EXPECT_TRUE(a.mOffset + a.getSize() <= b.mOffset || b.mOffset + b.getSize() <= a.mOffset);
    for (int i = 0; i < 2; ++i) {
        uint32_t draws = 0;
        for (const cDraw::Tag& tag : lists[i].getTags()) {
            const void* command = render().getCommand(tag.mValue);
            if (((*static_cast<const uint32_t*>(command) >> cDraw::kKindShift) & cDraw::kKindMask) ==
                cDraw::KIND_DRAW_INDEXED)
                ++draws;
        }
        EXPECT_EQ(draws, 4u) << i;
    }
}

} // namespace
