#include "engine/gui/gui_font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/base/string.h"
#include "engine/core/io/memory_stream.h"
#include "engine/framework/resource_system.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_utf8.h"
#include "engine/render/scene_system.h"
#include "engine/render/texture.h"
#include "platform/thread.h"
#include "tests/engine/gui/gui_font_fixture.h"
#include "tests/fixtures/gfd_writer.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/tex_writer.h"
#include "tests/platform/temp_folder.h"

namespace {

using kx::test::GfdDesc;
using kx::test::gfdGlyph;
using kx::test::writeGfd;

bool loadBytes(rGUIFont& font, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), KxMemoryStream::FLAG_READ);
    return font.load(&stream);
}

std::vector<uint8_t> savedBytes(rGUIFont& font)
{
    KxMemoryStream out(0, KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    EXPECT_TRUE(font.save(&out));
    const uint8_t* p = static_cast<const uint8_t*>(out.getBuffer());
    return {p, p + out.tell()};
}

// Glyphs 'A'..'C', a gap, then 'E' and U+3042 on page 1.
GfdDesc staticDesc()
{
    GfdDesc d;
    d.name = "ui\\fnt";
    d.pageNum = 2;
    d.baselines = {0.0f, 3.5f};
    d.glyphs = {gfdGlyph('A', 0, 0, 0, 10, 16, 11), gfdGlyph('B', 0, 10, 0, 9, 16, 10, 1),
                gfdGlyph('C', 0, 20, 0, 8, 16, 9, 0, 1), gfdGlyph('E', 1, 0, 0, 9, 16, 10),
                gfdGlyph(0x3042, 1, 16, 0, 16, 16, 16)};
    return d;
}

// Dynamic fonts copy from "ui\fnt_NN" pages of 64x64 texels.
GfdDesc dynamicDesc(uint32_t format)
{
    GfdDesc d;
    d.flags = 1;
    d.name = "ui\\fnt";
    d.pageNum = 2;
    d.maxAscent = 8.0f;
    d.maxDescent = 2.0f;
    d.textureFormat = format;
    d.dynamicTextureNum = 2;
    d.dynamicTextureSize = 0;
    d.glyphs = {gfdGlyph('A', 0, 0, 0, 13, 10, 14), gfdGlyph('B', 1, 16, 12, 8, 8, 9), gfdGlyph('C', 0, 32, 0, 8, 8, 9),
                gfdGlyph(' ', 0, 0, 0, 0, 0, 5, 0, 0, rGUIFont::GLYPH_BLANK),
                gfdGlyph('D', 0, 252, 0, 8, 8, 9)}; // leaves its 256-texel texture
    // Sorted by code: ' ' first.
    std::swap(d.glyphs[0], d.glyphs[3]);
    std::swap(d.glyphs[1], d.glyphs[3]);
    std::swap(d.glyphs[2], d.glyphs[3]);
    for (uint16_t i = 0; i < d.glyphs.size(); ++i)
        d.entries.push_back({uint32_t(i % 2) | (uint32_t(4 * i) << 8) | (uint32_t(8 * i) << 20), 99, 7, 3, 5});
    return d;
}

// The device's texels of a texture's level 0, row by row without padding.
std::vector<uint8_t> texels(nDraw::Texture& texture, uint32_t rowBytes, uint32_t rows)
{
    nDraw::Texture::LockResult locked = texture.lock(0, 0);
    std::vector<uint8_t> out;
    for (uint32_t r = 0; locked.bits && r < rows; ++r)
        out.insert(out.end(), locked.bits + size_t(r) * locked.pitch,
                   locked.bits + size_t(r) * locked.pitch + rowBytes);
    texture.unlock(0);
    return out;
}

using GUIFontFile = GUIFontFixture;

TEST_F(GUIFontFile, StaticFontHoldsItsPagesFindsGlyphsAndSavesTheBytesItRead)
{
    writePage("ui/fnt_00.tex", 39);
    writePage("ui/fnt_01.tex", 39);
    GfdDesc desc = staticDesc();
    desc.flags = rGUIFont::FLAG_EVEN_INTERVALS;
    desc.fontType = 5;
    desc.fontSize = 24;
    const std::vector<uint8_t> file = writeGfd(desc);
    rGUIFont font;
    ASSERT_TRUE(loadBytes(font, file));
    EXPECT_FALSE(font.isDynamic());
    EXPECT_EQ(font.getFontSize(), 24u);
    EXPECT_EQ(font.getFontType(), 5u);
    EXPECT_FLOAT_EQ(font.getMaxAscent(), 16.0f);
    EXPECT_FLOAT_EQ(font.getBaseline(1), 3.5f);
    EXPECT_EQ(font.getBaseline(2), 0.0f);
    ASSERT_NE(font.getTexture(1), nullptr);
    EXPECT_EQ(font.getTexture(1)->getWidth(), 64u);
    EXPECT_NE(font.getTexture(0), font.getTexture(1));
    EXPECT_EQ(font.getTexture(2), nullptr);

    const struct {
        uint32_t code;
        bool found;
        uint32_t advance;
    } lookups[] = {{'A', true, 11}, {'C', true, 9},     {'D', false, 0}, {0x3042, true, 16},
                   {'@', false, 0}, {0x3043, false, 0}, {0, false, 0},   {0xFFFFFFFF, false, 0}};
    for (const auto& l : lookups) {
        const rGUIFont::Glyph* glyph = font.findGlyph(l.code);
        EXPECT_EQ(glyph != nullptr, l.found) << l.code;
        if (glyph) {
            EXPECT_EQ(glyph->mCode, l.code);
            EXPECT_EQ(glyph->getAdvance(), l.advance);
            EXPECT_TRUE(font.canDraw(l.code));
        }
    }
    EXPECT_EQ(font.findGlyph('B')->getOverhang(), 1u);
    EXPECT_EQ(font.findGlyph('C')->getBaselineClass(), 1u);
    EXPECT_EQ(font.findGlyph('E')->getPage(), 1u);
    EXPECT_EQ(savedBytes(font), file);
}

TEST_F(GUIFontFile, AMissingPageFailsTheLoadAndClearsTheFont)
{
    writePage("ui/fnt_00.tex", 39);
    rGUIFont font;
    EXPECT_FALSE(loadBytes(font, writeGfd(staticDesc())));
    EXPECT_EQ(font.getGlyphNum(), 0u);
    EXPECT_EQ(font.getTextureNum(), 0u);
    EXPECT_EQ(font.getTexture(0), nullptr);
    EXPECT_EQ(font.findGlyph('A'), nullptr);
}

TEST_F(GUIFontFile, DynamicFontsRoundCellsToBlocksAndSaveTheirEntriesAsHeld)
{
    struct Case {
        uint32_t format, cellWidth, cellHeight, bytesPerBlockRow;
    };
    // 'A' is 13x10; ascent and descent give a 10-texel start height.
    for (const Case& c : {Case{39, 13, 10, 4}, Case{24, 16, 12, 16}, Case{43, 16, 12, 16}}) {
        SCOPED_TRACE(c.format);
        GfdDesc desc = dynamicDesc(c.format);
        rGUIFont font;
        ASSERT_TRUE(loadBytes(font, writeGfd(desc)));
        EXPECT_TRUE(font.isDynamic());
        EXPECT_EQ(font.getCellWidth(), c.cellWidth);
        EXPECT_EQ(font.getCellHeight(), c.cellHeight);
        EXPECT_EQ(font.getRowsPerTexture(), 256 / c.cellHeight);
        ASSERT_NE(font.getTexture(1), nullptr);
        EXPECT_EQ(font.getTexture(1)->getWidth(), 256u);
        EXPECT_EQ(font.getTexture(1)->getFormat(), c.format);
        EXPECT_EQ(font.getTexture(2), nullptr);
        // Nothing is resident before the loader copies it.
        EXPECT_NE(font.findGlyph('A'), nullptr);
        EXPECT_FALSE(font.canDraw('A'));

        // Entries as held: their own index, no link; requested glyphs wait
        // on their page's list in glyph order.
        for (uint16_t i = 0; i < desc.entries.size(); ++i) {
            desc.entries[i].glyph = i;
            desc.entries[i].link = 0xFFFF;
            desc.entries[i].next = 0xFFFF;
        }
        // Page of entry i is i % 2: page 0 holds 0, 2, 4; page 1 holds 1, 3.
        // Glyph 0 (' ') is blank and 4 ('D') leaves its texture: not asked.
        desc.entries[1].next = 3;
        for (uint32_t i : {1u, 2u, 3u})
            desc.glyphs[i].metric |= rGUIFont::GLYPH_COPY_REQUESTED;
        desc.flags = 1;
        EXPECT_EQ(savedBytes(font), writeGfd(desc));
        EXPECT_EQ(font.getFlags() & rGUIFont::FLAG_COPY_PENDING, rGUIFont::FLAG_COPY_PENDING);
    }
}

TEST_F(GUIFontFile, TheLoaderCopiesRequestedGlyphsFromTheirPagesIntoTheDynamicTextures)
{
    struct Case {
        uint32_t format, k, blockBytes;
    };
    for (const Case& c : {Case{39, 1, 4}, Case{24, 4, 16}}) {
        SCOPED_TRACE(c.format);
        writePage("ui/fnt_00.tex", c.format);
        writePage("ui/fnt_01.tex", c.format);
        sGUI gui;
        rGUIFont font;
        font.setCopyBudget(1);
        GfdDesc desc = dynamicDesc(c.format);
        ASSERT_TRUE(loadBytes(font, writeGfd(desc)));
        EXPECT_EQ(gui.getFontLoaderQueue(), &font);
        uint32_t steps = 0;
        while (gui.getFontLoaderQueue() && steps < 10000) {
            gui.stepFontLoader();
            ++steps;
            platform::Thread::sleep(0);
        }
        EXPECT_EQ(gui.getFontLoaderQueue(), nullptr);
        EXPECT_GE(steps, 3u); // one glyph a step
        EXPECT_EQ(font.getLoaderState(), uint32_t(rGUIFont::LOADER_IDLE));
        EXPECT_EQ(font.getFlags() & rGUIFont::FLAG_COPY_PENDING, 0u);
        EXPECT_FALSE(font.canDraw(' '));
        EXPECT_FALSE(font.canDraw('D'));

        // The page texels as written: 64 texels (64 / k blocks) a row.
        const uint32_t pageRow = 64 / c.k * c.blockBytes;
        for (uint32_t code : {'A', 'B', 'C'}) {
            SCOPED_TRACE(char(code));
            const rGUIFont::Glyph* g = font.findGlyph(code);
            ASSERT_TRUE(font.canDraw(code));
            const uint32_t index = uint32_t(g - font.getGlyphs());
            const uint32_t source = font.getDynamicEntries()[index].mSource;
            const uint32_t sx = ((source >> 8) & 0xFFF) / c.k, sy = (source >> 20) / c.k;
            const uint32_t dx = g->getX() / c.k, dy = g->getY() / c.k;
            const uint32_t columns = (g->getWidth() + c.k - 1) / c.k, rows = (g->getHeight() + c.k - 1) / c.k;
            const uint32_t targetRow = 256 / c.k * c.blockBytes;
            const std::vector<uint8_t> target = texels(*font.getTexture(g->getPage()), targetRow, 256 / c.k);
            for (uint32_t r = 0; r < rows; ++r)
                for (uint32_t b = 0; b < columns * c.blockBytes; ++b)
                    ASSERT_EQ(target[size_t(dy + r) * targetRow + dx * c.blockBytes + b],
                              kx::test::texByte(0, 0, (sy + r) * pageRow + sx * c.blockBytes + b))
                        << r << " " << b;
            // Texels beside the rectangle stay untouched.
            EXPECT_EQ(target[size_t(dy) * targetRow + (dx + columns) * c.blockBytes], 0);
        }
    }
}

TEST_F(GUIFontFile, MissingGlyphsAreReplacedAndDrawableOnesKeptByteForByte)
{
    writePage("ui/fnt_00.tex", 39);
    writePage("ui/fnt_01.tex", 39);
    rGUIFont font;
    ASSERT_TRUE(loadBytes(font, writeGfd(staticDesc())));
    struct Case {
        const char* text;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"ABC", "?", "ABC"},
        {"AxB\xE3\x81\x82"
         "D",
         "[]",
         "A[]B\xE3\x81\x82"
         "[]"},                     // U+3042 is drawn
        {"A\xE3\x81\x83", "", "A"}, // U+3043 is not
        {"A\xE3\x81", "?", "A"},    // a sequence cut by the terminator ends the text
        {"", "?", ""},
        {"DD", nullptr, ""},
    };
    for (const Case& c : cases) {
        KxString out("stale");
        nGUI::replaceMissingGlyphs(&out, c.text, c.replacement, &font);
        EXPECT_STREQ(out.getText(), c.expected) << c.text;
    }
    KxString out;
    nGUI::replaceMissingGlyphs(&out, "AB", "-", nullptr);
    EXPECT_STREQ(out.getText(), "--");

    // A dynamic font draws only what the loader has copied.
    sGUI gui;
    rGUIFont dynamic;
    ASSERT_TRUE(loadBytes(dynamic, writeGfd(dynamicDesc(39))));
    nGUI::replaceMissingGlyphs(&out, "AB CD", "_", &dynamic);
    EXPECT_STREQ(out.getText(), "_____");
    for (int i = 0; i < 1000 && gui.getFontLoaderQueue(); ++i) {
        gui.stepFontLoader();
        platform::Thread::sleep(0);
    }
    nGUI::replaceMissingGlyphs(&out, "AB CD", "_", &dynamic);
    EXPECT_STREQ(out.getText(), "AB_C_"); // the blank and the glyph outside its texture never arrive
}

TEST(GUIFont, PageNamesCarryTheSuffixOfTheTable)
{
    const char* expected[] = {"p\\f_07",        "p\\f_07_ID",       "p\\f_07_HQ", "p\\f_07_ID_HQ", "p\\f_07_IDL",
                              "p\\f_07_IDL_HQ", "p\\f_07_AM_NOMIP", "p\\f_07",    "p\\f_07",       "p\\f_07"};
    for (uint32_t suffix = 0; suffix < 10; ++suffix) {
        GfdDesc desc;
        desc.pageNum = 0;
        desc.name = "p\\f";
        desc.suffix = suffix;
        rGUIFont font;
        ASSERT_TRUE(loadBytes(font, writeGfd(desc)));
        char name[64];
        font.makePageName(name, sizeof(name), 7);
        EXPECT_STREQ(name, expected[suffix]) << suffix;
    }
}

TEST(GUIFont, NewAndClearedFontsHaveTheirDefaults)
{
    rGUIFont font;
    EXPECT_EQ(font.getFontSize(), 20u);
    EXPECT_EQ(font.getSuffix(), 3u);
    EXPECT_EQ(font.getDynamicTextureNum(), 1u);
    EXPECT_EQ(font.getDynamicTextureSize(), 4u);
    EXPECT_EQ(font.getTextureFormat(), 39u);
    EXPECT_STREQ(font.getExtension(), "gfd");
    EXPECT_EQ(font.findGlyph(0), nullptr);
}

struct RefusalCase {
    const char* name;
    std::function<void(GfdDesc&)> bend;
    size_t cut = 0; // bytes taken off the end
};

class GUIFontRefusal : public kx::test::RenderFixture {
protected:
    sScene scene;
};

TEST_F(GUIFontRefusal, MalformedFilesAreRefusedAndLeaveTheFontCleared)
{
    const std::vector<RefusalCase> cases = {
        {"magic", [](GfdDesc& d) { d.magic = 0x00444648; }},
        {"version", [](GfdDesc& d) { d.version = 0x10C05; }},
        {"glyph records cut short", [](GfdDesc&) {}, 13},
        {"dynamic entries cut short", [](GfdDesc&) {}, 1},
        {"name cut short",
         [](GfdDesc& d) {
             d.baselines.clear();
             d.glyphs.clear();
             d.entries.clear();
             d.name = std::string(3, 'x');
         },
         1},
        {"name terminator before its length", [](GfdDesc& d) { d.name = std::string("ab\0d", 4); }},
        {"more pages than a glyph can name", [](GfdDesc& d) { d.pageNum = 257; }},
        {"glyph on no dynamic texture", [](GfdDesc& d) { d.glyphs[1].place |= 2; }},
        {"entry on no page", [](GfdDesc& d) { d.entries[2].source |= 2; }},
        {"dynamic size outside the table", [](GfdDesc& d) { d.dynamicTextureSize = 7; }},
        {"cell height 0",
         [](GfdDesc& d) {
             d.maxAscent = d.maxDescent = 0.0f;
             for (GfdDesc::Glyph& g : d.glyphs)
                 g.shape &= 0xFFFFF;
         }},
        {"static glyph on no page",
         [](GfdDesc& d) {
             d.flags = 0;
             d.pageNum = 0;
         }},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        GfdDesc desc = dynamicDesc(39);
        c.bend(desc);
        std::vector<uint8_t> file = writeGfd(desc);
        file.resize(file.size() - c.cut);
        rGUIFont font;
        ASSERT_TRUE(loadBytes(font, writeGfd(dynamicDesc(39))));
        EXPECT_FALSE(loadBytes(font, file));
        EXPECT_EQ(font.getGlyphNum(), 0u);
        EXPECT_EQ(font.getTextureNum(), 0u);
        EXPECT_EQ(font.getDynamicTextureNum(), 1u);
        EXPECT_EQ(font.getTexture(0), nullptr);
    }
}

} // namespace
