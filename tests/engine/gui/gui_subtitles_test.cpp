#include "engine/gui/gui_subtitles.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/property/property_list.h"
#include "engine/framework/resource_system.h"
#include "engine/gui/gui_inst_message.h"
#include "engine/gui/gui_message.h"
#include "tests/engine/gui/gui_text_fixture.h"
#include "tests/fixtures/gmd_writer.h"
#include "tests/fixtures/gui_writer.h"

namespace {

using kx::test::GuiWriter;

// A subtitle unit playing a layout with message instance 5 and null instance
// 6, with English and French subtitle files on disk.
class GUISubtitles : public kx::test::GUITextFixture {
protected:
    void SetUp() override
    {
        GUITextFixture::SetUp();
        writeResource("msg/eng/sub.gmd", kx::test::writeGmd(kx::test::gmdDesc({"hi", "bye"}, {{"l0", 0}, {"l1", 1}})));
        writeResource("msg/fre/sub.gmd", kx::test::writeGmd(kx::test::gmdDesc({"salut"}, {{"l0", 0}})));
        writeResource("ui/fnt.gfd", kx::test::guiFixtureFont());
        GuiWriter w;
        w.record(GuiWriter::FONT, kx::test::words({0, 0, w.string("ui\\fnt")}));
        w.instance(5, -1, 1, 0, w.string("line"), cGUIInstMessage::DTI().getID(), 0);
        w.instance(6, -1, -1, 0, w.string("plain"), cGUIInstNull::DTI().getID(), 0);
        w.topInstance = 0;
        writeFile("nativePCVosk/ui/sub.gui", w.build());
        layout = static_cast<rGUI*>(mpSystem->getResource(&rGUI::DTI(), "ui\\sub", sResource::FLAG_LOAD_NOW));
        ASSERT_NE(layout, nullptr);
        subtitles.setResource(layout);
        ASSERT_EQ(subtitles.getResource(), layout);
        subtitles.setMessageInstanceId(5);
    }
    void TearDown() override
    {
        subtitles.releaseResource();
        layout->release();
        GUITextFixture::TearDown();
    }
    cGUIInstMessage* line() { return static_cast<cGUIInstMessage*>(subtitles.getInstance(5)); }

    rGUI* layout = nullptr;
    uGUISubtitles subtitles;
};

TEST_F(GUISubtitles, EntriesApplyOnlyToTheLayoutsLanguage)
{
    subtitles.setMessageResourcePath("msg\\eng\\sub");
    uGUISubtitles::Subtitles& other = subtitles.getSubtitle(0);
    other.mLanguage = 1u << 1;
    other.setIndexName("l1");
    other.setVisible(false);
    EXPECT_STREQ(other.mIndexName, "l1");
    EXPECT_FALSE(other.mVisible);
    EXPECT_EQ(line()->getCommands(), nullptr);
    EXPECT_TRUE(line()->isVisible());

    uGUISubtitles::Subtitles& english = subtitles.getSubtitle(21);
    english.mLanguage = 1u << 0;
    english.setIndexName("l1");
    EXPECT_EQ(chars(line()->getCommands()), "bye");
    english.setIndexName("missing"); // unknown label: the line stays
    EXPECT_EQ(chars(line()->getCommands()), "bye");
    english.setVisible(false);
    EXPECT_FALSE(line()->isVisible());

    // Tracks reach the entries through the unit's properties.
    KxPropertyList list;
    subtitles.registerProperties(&list);
    KxProperty entries = *list.find("Subtitles");
    EXPECT_EQ(entries.getCount(), uGUISubtitles::kSubtitleNum);
    entries.mIndex = 21;
    ASSERT_EQ(entries.getData(), &english);
    KxPropertyList fields;
    english.registerProperties(&fields);
    fields.find("IndexName")->setString(KxString("l0"));
    EXPECT_EQ(chars(line()->getCommands()), "hi");
    fields.find("Visible")->setValue<uint8_t>(1);
    EXPECT_TRUE(line()->isVisible());

    const std::string longName(100, 'n');
    english.setIndexName(longName.c_str());
    EXPECT_EQ(std::string(english.mIndexName), longName.substr(0, 63));
}

TEST_F(GUISubtitles, TheLocalisedFileAlreadyRegisteredWinsAndIsNotReloaded)
{
    // Not registered yet: the path as given is loaded.
    gui.setLanguage(0, 2); // "fre"
    subtitles.setMessageResourcePath("msg\\eng\\sub");
    ASSERT_NE(subtitles.getMessageResource(), nullptr);
    EXPECT_STREQ(subtitles.getMessageResourcePath(), "msg\\eng\\sub");

    cResource* french = mpSystem->getResource(&rGUIMessage::DTI(), "msg\\fre\\sub", sResource::FLAG_LOAD_NOW);
    ASSERT_NE(french, nullptr);
    subtitles.setMessageResourcePath("msg\\eng\\sub");
    EXPECT_EQ(subtitles.getMessageResource(), french);
    EXPECT_STREQ(subtitles.getMessageResourcePath(), "msg\\fre\\sub");
    const int32_t held = french->getRefCount();
    subtitles.setMessageResourcePath("msg\\eng\\sub"); // the same file: kept as it is
    EXPECT_EQ(subtitles.getMessageResource(), french);
    EXPECT_EQ(french->getRefCount(), held);
    subtitles.getSubtitle(3).mLanguage = 1u << 2;
    subtitles.getSubtitle(3).setIndexName("l0");
    EXPECT_EQ(chars(line()->getCommands()), "salut");

    subtitles.releaseResource();
    EXPECT_EQ(subtitles.getMessageResource(), nullptr);
    EXPECT_STREQ(subtitles.getMessageResourcePath(), "");
    EXPECT_EQ(french->getRefCount(), held - 1);
    french->release();
}

TEST_F(GUISubtitles, AnInstanceOfAnotherKindIsLeftAlone)
{
    subtitles.setMessageResourcePath("msg\\eng\\sub");
    subtitles.setMessageInstanceId(6);
    uGUISubtitles::Subtitles& entry = subtitles.getSubtitle(1);
    entry.mLanguage = 1u;
    entry.setIndexName("l0");
    entry.setVisible(false);
    EXPECT_TRUE(subtitles.getInstance(6)->isVisible());
    EXPECT_EQ(line()->getCommands(), nullptr);
    // Without a message file nothing is shown either.
    subtitles.setMessageInstanceId(5);
    subtitles.releaseResource();
    entry.setIndexName("l0");
    EXPECT_EQ(subtitles.getInstance(5), nullptr);
}

} // namespace
