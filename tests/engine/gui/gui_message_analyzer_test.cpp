#include "engine/gui/gui_message_analyzer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/gui/gui_font.h"
#include "engine/gui/gui_icon_info.h"
#include "engine/gui/gui_system.h"
#include "tests/engine/gui/gui_font_fixture.h"
#include "tests/fixtures/byte_writer.h"
#include "tests/fixtures/gfd_writer.h"

namespace {

using Command = cGUIMessageAnalyzer::Command;
using kx::test::GfdDesc;
using kx::test::gfdGlyph;

// Printable ASCII but '~', a blank space and U+3042, all on one page.
std::vector<uint8_t> fixtureFont()
{
    GfdDesc d;
    d.name = "ui\\fnt";
    d.pageNum = 1;
    d.glyphs.push_back(gfdGlyph(' ', 0, 0, 0, 0, 0, 5, 0, 0, rGUIFont::GLYPH_BLANK));
    for (uint32_t c = 33; c < 126; ++c)
        d.glyphs.push_back(gfdGlyph(c, 0, (c % 8) * 8, (c / 8) % 8 * 8, 7, 8, 8));
    d.glyphs.push_back(gfdGlyph(0x3042, 0, 0, 56, 8, 8, 9));
    return kx::test::writeGfd(d);
}

struct TestOwner : cGUIMessageAnalyzer::Owner {
    rGUIFont* getSlotFont(int32_t slot) override { return slot >= 0 && slot < 2 ? fonts[slot] : nullptr; }
    int32_t getFontSlot() override { return 0; }
    void getFontSize(int32_t* w, int32_t* h) override { *w = *h = 20; }
    float getTypingSpeed() override { return 2.0f; }
    int16_t getLetterSpace() override { return 1; }
    void getSize(float* w, float* h) override
    {
        *w = 200.0f;
        *h = 100.0f;
    }
    bool isTyping() override { return typing; }
    bool areTagsEnabled() override { return true; }
    uGUI* getUnit() override { return nullptr; }

    rGUIFont* fonts[2] = {};
    bool typing = true;
};

// Remembers the tags handed to the hook; can supply missing glyphs.
class HookGUI : public sGUI {
public:
    explicit HookGUI(uint32_t commands = 4096) : sGUI(commands, 1024, 16384) {}
    void onTag(cGUIMessageAnalyzer*, uint32_t tag, const char* parameter, bool closing, uGUI*) override
    {
        tags.push_back({tag, parameter, closing});
    }
    bool onMissingGlyph(cGUIMessageAnalyzer*, rGUIFont*, uint32_t) override { return supplyGlyphs; }

    struct Tag {
        uint32_t code;
        std::string parameter;
        bool closing;
    };
    std::vector<Tag> tags;
    bool supplyGlyphs = false;
};

class GUIMessageAnalyzer : public GUIFontFixture {
protected:
    void SetUp() override
    {
        GUIFontFixture::SetUp();
        writePage("ui/fnt_00.tex", 39);
        for (rGUIFont& font : fonts) {
            std::vector<uint8_t> bytes = fixtureFont();
            KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
            ASSERT_TRUE(font.load(&stream));
        }
        owner.fonts[0] = &fonts[0];
        owner.fonts[1] = &fonts[1];
    }

    std::string token(const Command& c)
    {
        auto hex = [](uint32_t word) {
            char s[12];
            std::snprintf(s, sizeof(s), "%02x%02x%02x%02x", word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF,
                          word >> 24);
            return std::string(s);
        };
        auto number = [](float f) {
            char s[16];
            std::snprintf(s, sizeof(s), "%g", f);
            return std::string(s);
        };
        const bool close = c.mFlags & Command::FLAG_CLOSE;
        switch (c.mKind) {
            case Command::KIND_FONT:
                return c.mpItem == &fonts[0] ? "F0" : c.mpItem == &fonts[1] ? "F1" : "F?";
            case Command::KIND_SIZE:
                return "S" + number(c.getFloat(1)) +
                       (c.getFloat(2) != c.getFloat(1) ? "x" + number(c.getFloat(2)) : "") + (c.mWords[0] ? "*" : "") +
                       (close ? "!" : "");
            case Command::KIND_COLOR:
                return close ? "C-" : "C" + hex(c.mWords[0]);
            case Command::KIND_RGB:
                return close ? "R-" : "R" + hex(c.mWords[0]);
            case Command::KIND_SPEED:
                return "V" + number(c.getFloat(0));
            case Command::KIND_CHAR: {
                const auto* glyph = static_cast<const rGUIFont::Glyph*>(c.mpItem);
                if (!glyph)
                    return "?";
                if (!(c.mFlags & Command::FLAG_VISIBLE))
                    return "_";
                return glyph->mCode < 128 ? std::string(1, char(glyph->mCode)) : "U" + std::to_string(glyph->mCode);
            }
            case Command::KIND_ICON: {
                const auto* glyph = static_cast<const rGUIFont::Glyph*>(c.mpItem);
                return glyph ? "I" + std::string(1, char(glyph->mCode)) : "I?";
            }
            case Command::KIND_TAB:
                return "T";
            case Command::KIND_WRAP:
                return "W" + std::to_string(c.mWords[0]);
            case Command::KIND_TIME:
                return "t" + std::to_string(int32_t(c.mWords[0]));
            case Command::KIND_STAY:
                return "Y";
            case Command::KIND_PAGE:
                return "P";
            case Command::KIND_DISP:
                return "D" + std::to_string(int32_t(c.mWords[0]));
            case Command::KIND_RUBY:
                return close ? "RUBY/" : "RUBY" + number(c.getFloat(0));
            case Command::KIND_RUBY_BASE:
                return close ? "RB/" : "RB";
            case Command::KIND_RUBY_TEXT:
                return close ? "RT/" : "RT";
            case Command::KIND_CENTER:
                return "<C>";
            case Command::KIND_LEFT:
                return "<L>";
            case Command::KIND_RIGHT:
                return "<R>";
            case Command::KIND_LINE:
                return "L";
            default:
                return "#" + std::to_string(c.mKind);
        }
    }

    // The commands of a text as tokens, and the analyzer's state bits.
    std::string run(const std::string& text, uint32_t* state = nullptr, int32_t page = -1, int32_t speaker = 0,
                    uint32_t length = ~0u)
    {
        cGUIMessageAnalyzer analyzer(&owner, 0, page, speaker, speaker);
        Command* list = analyzer.analyze(text.c_str(), length == ~0u ? static_cast<uint32_t>(text.size()) : length);
        if (state)
            *state = analyzer.getState();
        std::string out;
        for (const Command* c = list; c; c = c->mpNext)
            out += (out.empty() ? "" : " ") + token(*c);
        gui.freeCommands(&list);
        return out;
    }

    HookGUI gui;
    rGUIFont fonts[2];
    TestOwner owner;
};

constexpr const char* kTypingStart = "P L F0 S20* V2";
constexpr const char* kPlainStart = "P L F0 S20*";

TEST_F(GUIMessageAnalyzer, TagsEscapesAndCharactersGiveTheirCommands)
{
    struct Case {
        const char* text;
        const char* commands; // behind the typing start
    };
    const Case cases[] = {
        {"abc", "a b c"},
        {"a b", "a _ b"},
        {"a&<;b", "a < b"},
        {"a&>;b", "a > b"},
        {"a&lt;b", "a & l t ; b"},
        {"a&<", "a &"}, // the bracket opens a tag the text cuts off
        {"<COL ff000080>x</COL>y", "Cff000080 x C- y"},
        {"<COL FF000080><COL 00ff00Ff>x</COL>y</COL>", "Cff000080 C00ff00ff x Cff000080 y C-"},
        {"<RGB 112233>x</RGB>", "R11223300 x R-"},
        {"</FONT>a", "a"},
        {"<FONT 1>a</FONT>b", "F1 a F0 b"},
        {"<FONT 7>a<FONT -1>b", "a b"},
        {"<SIZE 30>a</SIZE>b", "S30 a S20*! b"},
        {"</SIZE>a", "a"},
        {"<SPD 1.5>a</SPD>b", "V1.5 a V2 b"},
        {"<TIME 30><STAY><DISP 5>", "t30 Y D5"},
        {"a<PAGE>\nb", "a P L F0 S20* C- V2 b"},
        {"<COL 010203ff><SPD 3><PAGE>b", "C010203ff V3 P L F0 S20* C010203ff V3 b"},
        {"a\tb\nc", "a T b L c"},
        {"a\r\nb\rc", "a L b L c"},
        {"a\x01\x08\x0b\x1f"
         "b",
         "a b"},
        {"<CNTR><LEFT><RGHT><WW><WWNH>", "<C> <L> <R> W1 W0"},
        {"<ANIM x y>a", "a"},
        {"<ABCDE>", "E >"},
        {"<RUBY><RB>k</RB><RT>y</RT></RUBY>", "RUBY0 RB k RB/ RT S0 y S20*! RT/ RUBY/"},
        {"<RUBY 12><RT><SIZE 40>y</SIZE></RT>", "RUBY12 RT S0 S0 y S0! S20*! RT/"},
        {"<RB>a</RB></RT></RUBY>", "a RUBY/"}, // a closing RT always leaves the state inside ruby
        {"\xE3\x81\x82~", "U12354 ?"},
        {"ab<COL ff", "a b"},
        {"a<", "a"},
        {"a\xC0\x80"
         "b",
         "a"}, // a zero code ends the text however it is written
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.text), std::string(kTypingStart) + " " + c.commands) << c.text;
    }
}

TEST_F(GUIMessageAnalyzer, StateBitsRecordMissingGlyphsFontsAndTypingTags)
{
    uint32_t state = 0;
    run("a~", &state);
    EXPECT_EQ(state, uint32_t(cGUIMessageAnalyzer::STATE_MISSING_GLYPH));
    gui.supplyGlyphs = true; // the hook supplies it: nothing appended, nothing recorded
    EXPECT_EQ(run("a~", &state), std::string(kTypingStart) + " a");
    EXPECT_EQ(state, 0u);

    EXPECT_EQ(run("<ICON Star>a", &state), std::string(kTypingStart) + " a");
    EXPECT_EQ(state, uint32_t(cGUIMessageAnalyzer::STATE_NO_FONT));

    owner.typing = false;
    for (const char* text : {"<STAY>a", "<TIME 3>a", "<DISP 3>a", "<SPD 3>a", "<PAGE>a"}) {
        EXPECT_EQ(run(text, &state), std::string(kPlainStart) + " a") << text;
        EXPECT_EQ(state, uint32_t(cGUIMessageAnalyzer::STATE_TYPING_TAG)) << text;
    }
    EXPECT_EQ(run("a", &state), std::string(kPlainStart) + " a");
    EXPECT_EQ(state, 0u);

    owner.fonts[0] = nullptr;
    EXPECT_EQ(run("ab", &state), "P L F? S20*");
    EXPECT_EQ(state, uint32_t(cGUIMessageAnalyzer::STATE_NO_FONT));
}

TEST_F(GUIMessageAnalyzer, IconsComeFromTheIconFontWhichGoesAgainBehindThem)
{
    kx::test::ByteWriter w;
    w.u32(rGUIIconInfo::kMagic);
    w.u32(rGUIIconInfo::kVersion);
    w.u32(2);
    w.u32('A');
    w.u32('~'); // a name whose code the icon font does not have
    w.u32(10);
    w.text("Star");
    w.text("Gone");
    std::vector<uint8_t> bytes = w.take();
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rGUIIconInfo info;
    ASSERT_TRUE(info.load(&stream));
    ASSERT_TRUE(gui.setIconInfo(&info));
    gui.setIconFont(&fonts[1]);
    uint32_t state = 0;
    EXPECT_EQ(run("<FONT 1>a<ICON Star>b", &state), std::string(kTypingStart) + " F1 a F1 IA F1 b");
    EXPECT_EQ(run("<ICON Star><ICON Gone><ICON None>", &state),
              std::string(kTypingStart) + " F1 IA F0 F1 I? F0 F1 I? F0");
    EXPECT_EQ(state, uint32_t(cGUIMessageAnalyzer::STATE_MISSING_GLYPH));
    gui.setIconFont(nullptr); // the fonts go before the system
}

TEST_F(GUIMessageAnalyzer, PageModeEmitsOnlyTheTargetPageWithTheStylesBeforeIt)
{
    owner.typing = false;
    const std::string text = "<COL ff0000ff>A<TIME 4><PAGE>\nB<PAGE>\r\nC";
    uint32_t state = 0;
    EXPECT_EQ(run(text, &state, 1), std::string(kPlainStart) + " Cff0000ff B");
    EXPECT_EQ(state, 0u); // typing tags in page mode are not recorded
    EXPECT_EQ(run(text, &state, 0), std::string(kPlainStart) + " Cff0000ff A");
    EXPECT_EQ(run(text, &state, 2), std::string(kPlainStart) + " Cff0000ff C");
    EXPECT_EQ(run(text, &state, 5), std::string(kPlainStart) + " Cff0000ff");
}

TEST_F(GUIMessageAnalyzer, SpeakerAndListenerChooseTheirAlternative)
{
    const struct {
        int32_t selector;
        const char* shown;
    } cases[] = {{0, "h e"}, {1, "h e"}, {2, "s h e"}, {3, ""}, {-1, ""}};
    for (const auto& c : cases) {
        const std::string start = std::string(kTypingStart) + (*c.shown ? " " : "");
        EXPECT_EQ(run("<SPKR {he}{she}>", nullptr, -1, c.selector), start + c.shown) << c.selector;
        EXPECT_EQ(run("<LSNR {he}{she}>", nullptr, -1, c.selector), start + c.shown) << c.selector;
    }
    EXPECT_EQ(run("<SPKR {he}>", nullptr, -1, 2), kTypingStart); // no second group
    EXPECT_EQ(run("<SPKR {he>", nullptr, -1, 0), kTypingStart);
}

TEST_F(GUIMessageAnalyzer, ReadsStopAtTheGivenLengthAndUnknownTagsGoToTheHook)
{
    EXPECT_EQ(run("abc", nullptr, -1, 0, 2), std::string(kTypingStart) + " a b");
    EXPECT_EQ(run("a\xE3\x81\x82", nullptr, -1, 0, 3), std::string(kTypingStart) + " a");
    EXPECT_EQ(run("a&<;", nullptr, -1, 0, 3), std::string(kTypingStart) + " a &");
    EXPECT_EQ(run("<COL ff0000ff>", nullptr, -1, 0, 10), kTypingStart);

    const std::string longer(300, 'x');
    run("<ZZ " + longer + "></Q>< >");
    ASSERT_EQ(gui.tags.size(), 3u);
    EXPECT_EQ(gui.tags[0].code, 0x5A5Au);
    EXPECT_EQ(gui.tags[0].parameter, longer.substr(0, 255));
    EXPECT_EQ(gui.tags[1].code, uint32_t('Q'));
    EXPECT_TRUE(gui.tags[1].closing);
    EXPECT_EQ(gui.tags[2].code, 0u);
}

TEST(GUIMessageAnalyzerNodes, RunningOutOfNodesGivesNothingAndReturnsEveryNode)
{
    HookGUI gui(40);
    TestOwner owner; // no font: every character is recorded missing, none appended
    rGUIFont font;
    owner.fonts[0] = &font;
    const uint32_t free = gui.getFreeCommandNum();
    {
        cGUIMessageAnalyzer analyzer(&owner, 0, -1);
        const std::string text(100, '\t');
        EXPECT_EQ(analyzer.analyze(text.c_str(), uint32_t(text.size())), nullptr);
        EXPECT_TRUE(analyzer.getState() & cGUIMessageAnalyzer::STATE_NO_NODES);
    }
    EXPECT_EQ(gui.getFreeCommandNum(), free);
    {
        cGUIMessageAnalyzer analyzer(&owner, 0, -1);
        Command* list = analyzer.analyze("\t\t", 2);
        ASSERT_NE(list, nullptr);
        gui.freeCommands(&list);
    }
    EXPECT_EQ(gui.getFreeCommandNum(), free);
}

} // namespace
