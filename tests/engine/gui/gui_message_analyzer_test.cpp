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
#include "engine/gui/gui_wrap_point.h"
#include "tests/engine/gui/gui_font_fixture.h"
#include "tests/fixtures/byte_writer.h"
#include "tests/fixtures/gfd_writer.h"

namespace {

using Command = cGUIMessageAnalyzer::Command;
using kx::test::GfdDesc;
using kx::test::gfdGlyph;

struct TestOwner : cGUIMessageAnalyzer::Owner {
    rGUIFont* getSlotFont(int32_t slot) override { return slot >= 0 && slot < 2 ? fonts[slot] : nullptr; }
    int32_t getFontSlot() override { return 0; }
    void getFontSize(int32_t* w, int32_t* h) override { *w = *h = fontSize; }
    float getTypingSpeed() override { return 2.0f; }
    int16_t getLetterSpace() override { return 1; }
    void getSize(float* w, float* h) override
    {
        *w = boxWidth;
        *h = boxHeight;
    }
    uint32_t getLayoutWord() override { return layout; }
    float getLineSpace() override { return lineSpace; }
    bool isAutoScale() override { return autoScale; }
    bool isUseRuby() override { return useRuby; }
    bool isTyping() override { return typing; }
    bool areTagsEnabled() override { return true; }
    uGUI* getUnit() override { return nullptr; }
    Offset getAnchorOffset() override { return anchor; }

    rGUIFont* fonts[2] = {};
    bool typing = true;
    int32_t fontSize = 20;
    float boxWidth = 200.0f;
    float boxHeight = 100.0f;
    uint32_t layout = 0;
    float lineSpace = 0.0f;
    bool autoScale = false;
    bool useRuby = false;
    Offset anchor;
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
            std::vector<uint8_t> bytes = kx::test::guiFixtureFont();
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

    // Icons "Star" (code 'A' of font 1) and "Gone" (a code font 1 lacks).
    void installIcons(rGUIIconInfo* info)
    {
        kx::test::ByteWriter w;
        w.u32(rGUIIconInfo::kMagic);
        w.u32(rGUIIconInfo::kVersion);
        w.u32(2);
        w.u32('A');
        w.u32('~');
        w.u32(10);
        w.text("Star");
        w.text("Gone");
        std::vector<uint8_t> bytes = w.take();
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        ASSERT_TRUE(info->load(&stream));
        ASSERT_TRUE(gui.setIconInfo(info));
        gui.setIconFont(&fonts[1]);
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
        {"<RUBY><RB>k</RB><RT>y</RT></RUBY>", "RUBY0 RB k RB/ RT S10 y S20*! RT/ RUBY/"}, // ruby size: 20 x RubyRatio
        {"<RUBY 12><RT><SIZE 40>y</SIZE></RT>", "RUBY12 RT S12 S12 y S0! S20*! RT/"},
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
    rGUIIconInfo info;
    installIcons(&info);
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

// An analyzer that never hands its list out returns the nodes its
// construction appended; one given a caller's list leaves it to the caller.
TEST(GUIMessageAnalyzerNodes, AnAnalyzerReturnsOnlyTheListItBuilt)
{
    HookGUI gui(40);
    TestOwner owner;
    rGUIFont font;
    owner.fonts[0] = &font;
    const uint32_t free = gui.getFreeCommandNum();
    {
        cGUIMessageAnalyzer unused(&owner, 0, -1);
    }
    EXPECT_EQ(gui.getFreeCommandNum(), free);

    Command* list = nullptr;
    {
        cGUIMessageAnalyzer first(&owner, 0, -1);
        list = first.analyze("\t\t", 2);
        ASSERT_NE(list, nullptr);
        cGUIMessageAnalyzer again(&owner, 0, -1);
        ASSERT_TRUE(again.relayout(list));
        ASSERT_TRUE(again.relayout(list)) << "a second relayout keeps the caller's list";
    }
    gui.freeCommands(&list);
    EXPECT_EQ(gui.getFreeCommandNum(), free);
}

} // namespace

namespace {

// Layout against the fixture font: glyphs 7 x 8 advancing 8, a blank space
// advancing 5, ascent 16 + descent 4 at font size 20; letter space 1.
class GUIMessageLayout : public GUIMessageAnalyzer {
protected:
    struct Laid {
        std::vector<Command*> lines;
        std::vector<Command*> glyphs;
        Command* list = nullptr;
        uint32_t state = 0;
        float width = 0.0f;
        float height = 0.0f;
    };

    Laid lay(const std::string& text, int32_t ownerKind = 0)
    {
        Laid laid;
        cGUIMessageAnalyzer analyzer(&owner, ownerKind, -1);
        laid.list = analyzer.analyze(text.c_str(), uint32_t(text.size()));
        laid.state = analyzer.getState();
        laid.width = analyzer.getWidth();
        laid.height = analyzer.getHeight();
        for (Command* c = laid.list; c; c = c->mpNext) {
            if (c->mKind == Command::KIND_LINE)
                laid.lines.push_back(c);
            else if (c->mKind == Command::KIND_CHAR || c->mKind == Command::KIND_TAB)
                laid.glyphs.push_back(c);
        }
        mLists.push_back(laid.list);
        return laid;
    }
    static float f(const Command* c, uint32_t word) { return c->getFloat(word); }

    void TearDown() override
    {
        for (Command*& list : mLists)
            gui.freeCommands(&list);
        GUIMessageAnalyzer::TearDown();
    }
    std::vector<Command*> mLists;
};

constexpr uint32_t kWrap1 = 1u << 18;
constexpr uint32_t kWrap2 = 2u << 18;

TEST_F(GUIMessageLayout, BlockAndLetterAlignmentsPlaceLinesAndGlyphs)
{
    // "ab" is 8 + 1 + 8 = 17 wide, "cde" 26; lines 20 high, 2 apart: page 26 x 42.
    struct Case {
        uint32_t layout;
        float x0, x1, top;
    };
    const Case cases[] = {
        {0x000, 0.0f, 0.0f, 0.0f},     {0x100, 4.5f, 0.0f, 0.0f},     {0x200, 9.0f, 0.0f, 0.0f},
        {0x300, 0.0f, 0.0f, 0.0f},     {0x001, 87.0f, 87.0f, 0.0f},   {0x101, 91.5f, 87.0f, 0.0f},
        {0x201, 96.0f, 87.0f, 0.0f},   {0x002, 174.0f, 174.0f, 0.0f}, {0x102, 178.5f, 174.0f, 0.0f},
        {0x202, 183.0f, 174.0f, 0.0f}, {0x010, 0.0f, 0.0f, 29.0f},    {0x020, 0.0f, 0.0f, 58.0f},
    };
    owner.lineSpace = 2.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        owner.layout = c.layout;
        const Laid laid = lay("ab\ncde");
        ASSERT_EQ(laid.lines.size(), 2u);
        ASSERT_EQ(laid.glyphs.size(), 5u);
        EXPECT_FLOAT_EQ(laid.width, 26.0f);
        EXPECT_FLOAT_EQ(laid.height, 42.0f);
        EXPECT_FLOAT_EQ(f(laid.lines[0], cGUIMessageAnalyzer::WORD_WIDTH), 17.0f);
        EXPECT_FLOAT_EQ(f(laid.lines[1], cGUIMessageAnalyzer::WORD_WIDTH), 26.0f);
        EXPECT_FLOAT_EQ(f(laid.lines[0], cGUIMessageAnalyzer::WORD_HEIGHT), 20.0f);
        EXPECT_FLOAT_EQ(f(laid.glyphs[1], cGUIMessageAnalyzer::WORD_X), c.x0 + 9.0f);
        EXPECT_FLOAT_EQ(f(laid.glyphs[4], cGUIMessageAnalyzer::WORD_X), c.x1 + 18.0f);
        EXPECT_FLOAT_EQ(f(laid.glyphs[0], cGUIMessageAnalyzer::WORD_Y), c.top);
        EXPECT_FLOAT_EQ(f(laid.glyphs[2], cGUIMessageAnalyzer::WORD_Y), c.top + 22.0f);
        EXPECT_EQ(laid.state & (cGUIMessageAnalyzer::STATE_OVER_WIDTH | cGUIMessageAnalyzer::STATE_OVER_HEIGHT), 0u);
    }
}

TEST_F(GUIMessageLayout, LetterVerticalAlignmentAndBaselinesOfTwoSizes)
{
    // Glyphs 8 high in a 20-high line: top, centre, bottom, baseline.
    const float expected[] = {0.0f, 6.0f, 12.0f, 8.0f};
    for (uint32_t v = 0; v < 4; ++v) {
        owner.layout = v << 10;
        const Laid laid = lay("a");
        EXPECT_FLOAT_EQ(f(laid.glyphs[0], cGUIMessageAnalyzer::WORD_Y), expected[v]) << v;
    }
    // A doubled glyph beside a plain one: ascent 32, descent 8; both sit on y 32.
    owner.layout = 3u << 10;
    const Laid laid = lay("a<SIZE 40>b");
    EXPECT_FLOAT_EQ(f(laid.lines[0], cGUIMessageAnalyzer::WORD_HEIGHT), 40.0f);
    EXPECT_FLOAT_EQ(f(laid.lines[0], cGUIMessageAnalyzer::WORD_DESCENT), 8.0f);
    for (const Command* g : laid.glyphs)
        EXPECT_FLOAT_EQ(f(g, cGUIMessageAnalyzer::WORD_Y) + f(g, cGUIMessageAnalyzer::WORD_HEIGHT), 32.0f);
    EXPECT_FLOAT_EQ(f(laid.glyphs[1], cGUIMessageAnalyzer::WORD_X), 9.0f);
    EXPECT_FLOAT_EQ(f(laid.glyphs[1], cGUIMessageAnalyzer::WORD_ADVANCE), 16.0f);
}

TEST_F(GUIMessageLayout, BaselinesOfTwoFontsMeetWithTheirClassOffsets)
{
    // Font 1: ascent 24, descent 8 and a baseline table whose class 1 sits
    // 3 pixels low; class 5 is past the table.
    GfdDesc d;
    d.name = "ui\\tall";
    d.maxAscent = 24.0f;
    d.maxDescent = 8.0f;
    d.baselines = {0.0f, 3.0f};
    d.glyphs.push_back(gfdGlyph('b', 0, 0, 0, 7, 12, 8, 0, 1));
    d.glyphs.push_back(gfdGlyph('c', 0, 8, 0, 7, 12, 8, 0, 5));
    writePage("ui/tall_00.tex", 39);
    std::vector<uint8_t> bytes = kx::test::writeGfd(d);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    ASSERT_TRUE(fonts[1].load(&stream));

    owner.layout = 3u << 10;
    const Laid laid = lay("a<FONT 1>bc</FONT>a");
    ASSERT_EQ(laid.glyphs.size(), 4u);
    // Line: ascent max(16, 24), descent max(4, 8); the baseline is at y 24.
    EXPECT_FLOAT_EQ(f(laid.lines[0], cGUIMessageAnalyzer::WORD_HEIGHT), 32.0f);
    const float offsets[] = {0.0f, 3.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < 4; ++i) {
        const Command* g = laid.glyphs[i];
        EXPECT_FLOAT_EQ(f(g, cGUIMessageAnalyzer::WORD_OFFSET), offsets[i]) << i;
        EXPECT_FLOAT_EQ(f(g, cGUIMessageAnalyzer::WORD_Y) + f(g, cGUIMessageAnalyzer::WORD_HEIGHT) - offsets[i], 24.0f)
            << i;
    }
}

TEST_F(GUIMessageLayout, LayoutObjectsAreOffsetByTheirAnchor)
{
    owner.layout = 0x11; // centred both ways
    owner.anchor = {-50.0f, 7.0f};
    const Laid instance = lay("ab\nc\td");
    const Laid object = lay("ab\nc\td", 1);
    ASSERT_EQ(object.glyphs.size(), instance.glyphs.size());
    ASSERT_EQ(object.lines.size(), 2u);
    auto shifted = [](const Command* a, const Command* b) {
        return f(b, cGUIMessageAnalyzer::WORD_X) == f(a, cGUIMessageAnalyzer::WORD_X) - 50.0f &&
               f(b, cGUIMessageAnalyzer::WORD_Y) == f(a, cGUIMessageAnalyzer::WORD_Y) + 7.0f;
    };
    for (size_t i = 0; i < object.glyphs.size(); ++i)
        EXPECT_TRUE(shifted(instance.glyphs[i], object.glyphs[i])) << "glyph " << i;
    for (size_t i = 0; i < object.lines.size(); ++i)
        EXPECT_TRUE(shifted(instance.lines[i], object.lines[i])) << "line " << i;
    EXPECT_FLOAT_EQ(object.width, instance.width);
}

TEST_F(GUIMessageLayout, LineTagsMoveTheRestOfTheLine)
{
    // "abcd" is 35 wide in a 200 box.
    const struct {
        const char* text;
        float x; // of 'c'
    } cases[] = {{"ab<RGHT>cd", 165.0f + 18.0f}, {"ab<CNTR>cd", 82.5f + 18.0f}, {"<RGHT>ab<LEFT>cd", 18.0f}};
    for (const auto& c : cases) {
        const Laid laid = lay(c.text);
        EXPECT_FLOAT_EQ(f(laid.glyphs[2], cGUIMessageAnalyzer::WORD_X), c.x) << c.text;
    }
}

TEST_F(GUIMessageLayout, WrapModesBreakAtWrapPointsAndRuns)
{
    gui.getWrapPointList().push(new nGUI::WrapPoint(' ', true, true));
    gui.getWrapPointList().push(new nGUI::WrapPoint('!', false, true));
    gui.getWrapPointList().push(new nGUI::WrapPoint('.', true, true));
    struct Case {
        uint32_t layout;
        float box;
        const char* text;
        const char* commands; // behind the typing start
    };
    const Case cases[] = {
        {0, 30.0f, "abcdef", "a b c d e f"},
        {kWrap1, 30.0f, "abcdef", "a b c L d e f"},
        {kWrap1, 30.0f, "ab<WW>cdef", "a b - L c d e L f"},
        {kWrap1, 30.0f, "ab<WWNH>cdef", "a b W0 L c d e L f"},
        {kWrap1, 30.0f, "a bcd", "a _ b L c d"},
        {kWrap2, 30.0f, "a bcd", "a _ L b c d"},
        {kWrap2, 40.0f, "a!bcde", "a ! L b c d e"},
        {kWrap2, 40.0f, "a!!bcd", "a ! ! b L c d"}, // no break inside or after the run
        {kWrap2, 40.0f, "a..bcd", "a . . L b c d"}, // the run's last one breaks
        {kWrap2, 40.0f, "<RUBY><RB>a b</RB></RUBY>cd", "RUBY0 RB a _ b RB/ RUBY/ c L d"},
    };
    for (const Case& c : cases) {
        owner.layout = c.layout;
        owner.boxWidth = c.box;
        EXPECT_EQ(run(c.text), std::string(kTypingStart) + " " + c.commands) << c.text;
    }
    // One glyph wider than the box stays, still over width.
    owner.layout = kWrap1;
    owner.boxWidth = 5.0f;
    uint32_t state = 0;
    EXPECT_EQ(run("a", &state), std::string(kTypingStart) + " a");
    EXPECT_TRUE(state & cGUIMessageAnalyzer::STATE_OVER_WIDTH);
}

TEST_F(GUIMessageLayout, SqueezeHalvesWidthsAndKeepsHeights)
{
    owner.autoScale = true;
    owner.boxWidth = 31.0f; // "abcdefg" is 62 wide
    const Laid laid = lay("abcdefg");
    EXPECT_FLOAT_EQ(f(laid.lines[0], cGUIMessageAnalyzer::WORD_WIDTH), 31.0f);
    EXPECT_FLOAT_EQ(f(laid.glyphs[1], cGUIMessageAnalyzer::WORD_ADVANCE), 4.0f);
    EXPECT_FLOAT_EQ(f(laid.glyphs[1], cGUIMessageAnalyzer::WORD_DRAWN), 3.5f);
    EXPECT_FLOAT_EQ(f(laid.glyphs[1], cGUIMessageAnalyzer::WORD_X), 4.5f);
    EXPECT_FLOAT_EQ(f(laid.glyphs[1], cGUIMessageAnalyzer::WORD_HEIGHT), 8.0f);
    EXPECT_EQ(laid.state & cGUIMessageAnalyzer::STATE_OVER_WIDTH, 0u);
    EXPECT_FLOAT_EQ(laid.width, 31.0f);
}

TEST_F(GUIMessageLayout, AnIconOnlyLineTakesNoPartInTheSqueeze)
{
    rGUIIconInfo info;
    installIcons(&info);
    owner.autoScale = true;
    owner.boxWidth = 8.0f; // the icon line is exactly its fixed part: 8 of 8
    const Laid laid = lay("<ICON Star>\nabcdefg");
    const float factor = 8.0f / 62.0f;
    ASSERT_EQ(laid.lines.size(), 2u);
    EXPECT_FLOAT_EQ(f(laid.lines[0], cGUIMessageAnalyzer::WORD_WIDTH), 8.0f);
    EXPECT_NEAR(f(laid.lines[1], cGUIMessageAnalyzer::WORD_WIDTH), 8.0f, 1e-4f);
    EXPECT_FLOAT_EQ(f(laid.glyphs[1], cGUIMessageAnalyzer::WORD_ADVANCE), 8.0f * factor);
    gui.setIconFont(nullptr);
}

TEST_F(GUIMessageLayout, ExtentsThresholdsTabsAndEmptyText)
{
    const Laid empty = lay("");
    EXPECT_EQ(empty.lines.size(), 1u);
    EXPECT_FLOAT_EQ(empty.width, 0.0f);
    EXPECT_FLOAT_EQ(empty.height, 20.0f); // the line still has the font's height
    // "ab" is 17 wide: 0.5 over the box is not too wide, 0.6 is.
    for (const auto& [box, over] : {std::pair{16.5f, false}, std::pair{16.4f, true}}) {
        owner.boxWidth = box;
        EXPECT_EQ((lay("ab").state & cGUIMessageAnalyzer::STATE_OVER_WIDTH) != 0, over) << box;
    }
    owner.boxWidth = 200.0f;
    owner.lineSpace = 2.0f;
    EXPECT_TRUE(lay("a\nb\nc\nd\ne").state & cGUIMessageAnalyzer::STATE_OVER_HEIGHT); // 5 x 20 + 4 x 2
    EXPECT_FALSE(lay("a\nb\nc\nd").state & cGUIMessageAnalyzer::STATE_OVER_HEIGHT);
    // At size 10 a tab is twice the size; with no size, twice the font's size.
    owner.fontSize = 10;
    Laid tab = lay("a\tb");
    EXPECT_FLOAT_EQ(f(tab.glyphs[1], cGUIMessageAnalyzer::WORD_X), 5.0f);
    EXPECT_FLOAT_EQ(f(tab.glyphs[2], cGUIMessageAnalyzer::WORD_X), 26.0f);
    tab = lay("<SIZE 0>a\tb");
    EXPECT_FLOAT_EQ(f(tab.glyphs[1], cGUIMessageAnalyzer::WORD_ADVANCE), 40.0f);
    EXPECT_FLOAT_EQ(f(tab.glyphs[2], cGUIMessageAnalyzer::WORD_X), 50.0f);
}

TEST_F(GUIMessageLayout, RubyTextSpreadsOverItsBase)
{
    // Ruby size 20 x 0.5: 'x' advances 4 and stands 4 high over a 17-wide base.
    Laid laid = lay("<RUBY><RB>ab</RB><RT>x</RT></RUBY>");
    ASSERT_EQ(laid.glyphs.size(), 3u);
    EXPECT_FLOAT_EQ(f(laid.lines[0], cGUIMessageAnalyzer::WORD_HEIGHT), 24.0f);
    EXPECT_FLOAT_EQ(f(laid.glyphs[0], cGUIMessageAnalyzer::WORD_Y), 4.0f);
    EXPECT_FLOAT_EQ(f(laid.glyphs[2], cGUIMessageAnalyzer::WORD_X), 6.5f); // equal gaps both sides
    EXPECT_FLOAT_EQ(f(laid.glyphs[2], cGUIMessageAnalyzer::WORD_Y), 0.0f);
    EXPECT_FLOAT_EQ(f(laid.lines[0], cGUIMessageAnalyzer::WORD_WIDTH), 17.0f); // ruby does not widen
    // Wider ruby (2 x 16 over 8) starts 12 before the base, without gaps.
    laid = lay("<RUBY 40><RB>a</RB><RT>xy</RT></RUBY>");
    EXPECT_FLOAT_EQ(f(laid.glyphs[1], cGUIMessageAnalyzer::WORD_X), -12.0f);
    EXPECT_FLOAT_EQ(f(laid.glyphs[2], cGUIMessageAnalyzer::WORD_X), 4.0f);
    EXPECT_FLOAT_EQ(f(laid.glyphs[1], cGUIMessageAnalyzer::WORD_Y), 0.0f);
}

TEST_F(GUIMessageLayout, UseRubyReservesTheBandWhereTheLanguageAllowsIt)
{
    owner.useRuby = true;
    gui.setRubyLineSpace(2);
    // Band: font size 20 x ratio 0.5 + ruby line space 2, over every line.
    for (const auto& [on, height] : {std::pair{true, 32.0f}, std::pair{false, 20.0f}}) {
        gui.setRubySpace(gui.getLanguage(0), on);
        const Laid laid = lay("a\nb");
        EXPECT_FLOAT_EQ(f(laid.lines[1], cGUIMessageAnalyzer::WORD_HEIGHT), height) << on;
        EXPECT_FLOAT_EQ(f(laid.glyphs[1], cGUIMessageAnalyzer::WORD_Y), height + height - 20.0f) << on;
        EXPECT_FLOAT_EQ(laid.height, 2.0f * height) << on;
    }
}

TEST_F(GUIMessageLayout, RelayoutAdoptsAListForANewBox)
{
    const uint32_t free = gui.getFreeCommandNum();
    {
        cGUIMessageAnalyzer analyzer(&owner, 0, -1);
        Command* list = analyzer.analyze("abcdef", 6);
        owner.boxWidth = 30.0f;
        owner.layout = kWrap1;
        cGUIMessageAnalyzer again(&owner, 0, -1);
        ASSERT_TRUE(again.relayout(list));
        uint32_t lines = 0;
        for (const Command* c = again.getHead(); c; c = c->mpNext)
            lines += c->mKind == Command::KIND_LINE;
        EXPECT_EQ(lines, 2u);
        EXPECT_FLOAT_EQ(again.getWidth(), 26.0f);
        EXPECT_EQ(again.getHead(), list); // the owner keeps its chain
        gui.freeCommands(&list);
    }
    EXPECT_EQ(gui.getFreeCommandNum(), free);
}

} // namespace
