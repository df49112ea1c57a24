#include "engine/gui/gui_message_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property_list.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_font_filter.h"
#include "engine/gui/gui_icon_info.h"
#include "engine/gui/gui_inst_text.h"
#include "engine/gui/gui_layout.h"
#include "engine/gui/gui_obj_message.h"
#include "engine/render/draw.h"
#include "engine/render/texture_resource.h"
#include "tests/engine/gui/gui_text_fixture.h"
#include "tests/fixtures/byte_writer.h"
#include "tests/fixtures/gfd_writer.h"
#include "tests/fixtures/gui_writer.h"

namespace {

using nGUI::MessageDraw;
using nGUI::Vertex;
using Command = cGUIMessageAnalyzer::Command;

class SizedTexture : public rTexture {
public:
    SizedTexture(uint32_t width, uint32_t height) { setBaseSize(width, height, 1); }
};

// Messages of the fixture font drawn into a list on the reference device,
// with the GUI system's buffers locked for the frame.
class GUIMessageDraw : public kx::test::GUITextFixture {
protected:
    void SetUp() override
    {
        GUITextFixture::SetUp();
        render().createFrameMemory(1u << 20);
        tags.resize(256);
        list.beginList(tags.data(), uint32_t(tags.size()));
        list.setViewport({0, 0, 1280, 720});
        gui.beginFrame();
        ASSERT_NE(gui.getVertexData(), nullptr);
    }
    void TearDown() override
    {
        gui.endFrame();
        GUITextFixture::TearDown();
    }

    cGUIInstMessage* message(const char* text, uint32_t color = 0xFFFFFFFF)
    {
        auto* m = make<cGUIInstMessage>();
        m->setFontSize(20, 20);
        m->setColor(color);
        m->setMessage(text, uint32_t(std::strlen(text)));
        return m;
    }
    // The indexed draws of the list, in order.
    std::vector<const cDraw::DrawCommand*> recorded()
    {
        std::vector<const cDraw::DrawCommand*> out;
        for (const cDraw::Tag& tag : list.getTags()) {
            const void* command = render().getCommand(tag.mValue);
            if (((*static_cast<const uint32_t*>(command) >> cDraw::kKindShift) & cDraw::kKindMask) ==
                cDraw::KIND_DRAW_INDEXED)
                out.push_back(static_cast<const cDraw::DrawCommand*>(command));
        }
        return out;
    }
    const Vertex* vertices(const sGUI::Range& range) const
    {
        return reinterpret_cast<const Vertex*>(gui.getVertexData() + range.mOffset);
    }
    std::vector<uint16_t> indices(const cDraw::DrawCommand* draw) const
    {
        const auto* data = reinterpret_cast<const uint16_t*>(gui.getIndexData()) + draw->mFirst;
        return {data, data + draw->mCount};
    }
    void nextFrame()
    {
        gui.endFrame();
        gui.beginFrame();
    }
    // The fixture font's texel rectangle of a code (glyphs 7 x 8 in rows of 8).
    static void texels(uint32_t code, float* u0, float* v0)
    {
        *u0 = float(code % 8 * 8);
        *v0 = float(code / 8 % 8 * 8);
    }

    std::vector<cDraw::Tag> tags;
    cDraw list;
    nGUI::Draw context{&list, false};
};

TEST_F(GUIMessageDraw, PlainPassWritesInsetQuadsInTheirColoursAndOneStrip)
{
    // COL and RGB change the text colour; closing them goes back to Color.
    cGUIInstMessage* m = message("a<COL ff000080>b<RGB 00ff00>c</RGB></COL>d", 0xC0FFFFFF);
    m->draw(&context);
    EXPECT_EQ(context.getBlendMode(), 1u);
    EXPECT_EQ(context.field(nGUI::Draw::kRenderModeShift), 1u);
    EXPECT_TRUE(m->getMessageFlags() & cGUIInstMessage::MESSAGE_CACHE_VALID);

    const auto drawn = recorded();
    ASSERT_EQ(drawn.size(), 1u);
    const sGUI::Range& range = m->getPassCache(0)->mVertices;
    EXPECT_EQ(drawn[0]->mpStream->offsets[0], range.mOffset);
    EXPECT_EQ(indices(drawn[0]),
              (std::vector<uint16_t>{0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 7, 8, 8, 9, 10, 11, 11, 12, 12, 13, 14, 15}));

    const uint32_t colors[] = {0xC0FFFFFF, 0x800000FF, 0x8000FF00, 0xC0FFFFFF};
    const char codes[] = "abcd";
    const Vertex* v = vertices(range);
    for (uint32_t i = 0; i < 4; ++i, v += 4) {
        SCOPED_TRACE(codes[i]);
        const Command* c = nthChar(m->getCommands(), i);
        const float x = 8.0f * float(i), y = c->getFloat(cGUIMessageAnalyzer::WORD_Y);
        float u0, v0;
        texels(uint32_t(codes[i]), &u0, &v0);
        const Vertex expected[4] = {{x, y, 0, colors[i], u0 + 0.5f, v0 + 0.5f},
                                    {x + 7, y, 0, colors[i], u0 + 6.5f, v0 + 0.5f},
                                    {x, y + 8, 0, colors[i], u0 + 0.5f, v0 + 7.5f},
                                    {x + 7, y + 8, 0, colors[i], u0 + 6.5f, v0 + 7.5f}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(v[k].x, expected[k].x);
            EXPECT_FLOAT_EQ(v[k].y, expected[k].y);
            EXPECT_EQ(v[k].color, expected[k].color);
            EXPECT_FLOAT_EQ(v[k].u, expected[k].u);
            EXPECT_FLOAT_EQ(v[k].v, expected[k].v);
        }
    }
}

TEST_F(GUIMessageDraw, NothingIsDrawnWithoutText)
{
    cGUIInstMessage* m = message("ab");
    m->setMessage(nullptr, 0);
    m->draw(&context);
    EXPECT_TRUE(recorded().empty());
    EXPECT_FALSE(m->getPassCache(0)->mVertices.isInUse());
}

// A layout object draws the quads of the same text as an instance, moved to
// its control point, under its own world matrix; made empty it draws nothing.
TEST_F(GUIMessageDraw, ObjectsDrawTheTextInTheirBoxWithTheirMatrix)
{
    auto* object = new cGUIObjMessage;
    std::unique_ptr<cGUIObjMessage> owned(object);
    KxPropertyList properties;
    object->registerProperties(&properties);
    properties.find("ControlPoint")->setAsInt(1 | 1 << 2); // centre, centre
    object->setSize(40.0f, 20.0f);
    object->setFontSize(20, 20);
    KxMatrix44 world;
    world.m[3][0] = 100.0f;
    world.m[3][1] = 50.0f;
    object->setMatrix(world);
    object->draw(&context);
    EXPECT_TRUE(recorded().empty()) << "no text";

    object->setMessage("ab", 2);
    cGUIInstMessage* instance = message("ab");
    instance->setSize(40.0f, 20.0f);
    instance->relayout();
    object->draw(&context);
    EXPECT_FLOAT_EQ(context.getWorldMatrix().m[3][0], 100.0f);
    EXPECT_FLOAT_EQ(context.getWorldMatrix().m[3][1], 50.0f);
    EXPECT_EQ(context.getBlendMode(), 1u);
    EXPECT_EQ(context.getCullMode(), 1u);
    instance->draw(&context);
    const auto drawn = recorded();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(indices(drawn[0]), indices(drawn[1]));
    const Vertex* mine = vertices(object->getPassCache(0)->mVertices);
    const Vertex* theirs = vertices(instance->getPassCache(0)->mVertices);
    for (int k = 0; k < 8; ++k) {
        EXPECT_FLOAT_EQ(mine[k].x, theirs[k].x - 20.0f) << k;
        EXPECT_FLOAT_EQ(mine[k].y, theirs[k].y - 10.0f) << k;
        EXPECT_FLOAT_EQ(mine[k].u, theirs[k].u) << k;
        EXPECT_EQ(mine[k].color, theirs[k].color) << k;
    }

    // In a 3D layout y points up: the box spans 10 down to -10 and the text
    // hangs from its top under the 3D world matrix.
    object->setFlags(cGUIObject::FLAG_3D);
    object->setMessage("ab", 2);
    object->draw(&context);
    mine = vertices(object->getPassCache(0)->mVertices);
    for (int k = 0; k < 8; ++k) {
        EXPECT_FLOAT_EQ(mine[k].x, theirs[k].x - 20.0f) << k;
        EXPECT_FLOAT_EQ(mine[k].y, 10.0f - theirs[k].y) << k;
    }
}

// Each of the three buffer sets gets the vertices once; a colour change
// refills them all again without rebuilding the batches; a new text builds
// new ones.
TEST_F(GUIMessageDraw, VerticesAreRewrittenOncePerBufferGeneration)
{
    cGUIInstMessage* m = message("ab");
    const nGUI::MessageDraw& md = m->getMessageDraw();
    m->draw(&context);
    m->draw(&context);
    EXPECT_EQ(md.getFillCount(), 1u) << "a second draw in the frame only issues";
    const Command* batches = m->getPassCache(0)->mpBatches;
    ASSERT_NE(batches, nullptr);

    const uint32_t fillsByFrame[] = {2, 3, 3, 3};
    for (uint32_t expected : fillsByFrame) {
        nextFrame();
        m->draw(&context);
        EXPECT_EQ(md.getFillCount(), expected);
    }
    m->setColor(0xFF00FF00);
    for (uint32_t expected : {4u, 5u, 6u, 6u}) {
        nextFrame();
        m->draw(&context);
        EXPECT_EQ(md.getFillCount(), expected);
    }
    EXPECT_EQ(m->getPassCache(0)->mpBatches, batches);
    EXPECT_EQ(vertices(m->getPassCache(0)->mVertices)[0].color, 0xFF00FF00u);
    EXPECT_EQ(recorded().size(), 10u) << "every draw issues its batch";
}

TEST_F(GUIMessageDraw, QuadsAreBatchedPerTexture)
{
    kx::test::GfdDesc d;
    d.name = "ui\\two";
    d.pageNum = 2;
    d.glyphs.push_back(kx::test::gfdGlyph('A', 0, 0, 0, 7, 8, 8));
    d.glyphs.push_back(kx::test::gfdGlyph('B', 1, 8, 0, 7, 8, 8));
    writePage("ui/two_00.tex", 39);
    writePage("ui/two_01.tex", 39);
    std::vector<uint8_t> bytes = kx::test::writeGfd(d);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rGUIFont two;
    ASSERT_TRUE(two.load(&stream));
    ASSERT_NE(two.getTexture(0), two.getTexture(1));
    gui.setFontSlot(1, &two);
    struct Reset {
        sGUI& gui;
        ~Reset() { gui.setFontSlot(1, nullptr); }
    } reset{gui};

    auto* m = make<cGUIInstMessage>();
    m->setFontSize(20, 20);
    m->setFontSlot(1);
    m->setMessage("ABBA", 4);
    m->draw(&context);
    struct Batch {
        nDraw::Texture* texture;
        uint32_t quads, firstVertex, firstIndex;
    };
    const Batch expected[] = {{two.getTexture(0), 2, 0, 0}, {two.getTexture(1), 2, 8, 10}};
    const Command* batch = m->getPassCache(0)->mpBatches;
    for (const Batch& e : expected) {
        ASSERT_NE(batch, nullptr);
        EXPECT_EQ(batch->mKind, MessageDraw::BATCH_QUADS);
        EXPECT_EQ(batch->mpItem, e.texture);
        EXPECT_EQ(batch->mWords[MessageDraw::BATCH_QUAD_NUM], e.quads);
        EXPECT_EQ(batch->mWords[MessageDraw::BATCH_FIRST_VERTEX], e.firstVertex);
        EXPECT_EQ(batch->mWords[MessageDraw::BATCH_FIRST_INDEX], e.firstIndex);
        batch = batch->mpNext;
    }
    EXPECT_EQ(batch, nullptr);
    const auto drawn = recorded();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(indices(drawn[1]), (std::vector<uint16_t>{8, 9, 10, 11, 11, 12, 12, 13, 14, 15}));
    // The second and third glyphs (both B) are the second texture's quads.
    const Vertex* v = vertices(m->getPassCache(0)->mVertices);
    EXPECT_FLOAT_EQ(v[8].x, 8.0f);
    EXPECT_FLOAT_EQ(v[12].x, 16.0f);
    EXPECT_FLOAT_EQ(v[4].x, 24.0f);
    EXPECT_EQ(context.getTexture(), two.getTexture(1));
    m->clear();
}

TEST_F(GUIMessageDraw, IconsTakeTheColourTheirTypeSays)
{
    kx::test::ByteWriter w;
    w.u32(rGUIIconInfo::kMagic);
    w.u32(rGUIIconInfo::kVersion);
    w.u32(1);
    w.u32('A');
    w.u32(5);
    w.text("Star");
    std::vector<uint8_t> bytes = w.take();
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rGUIIconInfo info;
    ASSERT_TRUE(info.load(&stream));
    ASSERT_TRUE(gui.setIconInfo(&info));
    gui.setIconFont(&font);

    const uint32_t icons[] = {0xFFFFFFFF, 0x80FFFFFF, 0x800000FF, 0xFFFFFFFF};
    for (uint32_t type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        auto* m = make<cGUIInstMessage>();
        m->setFontSize(20, 20);
        m->setLayoutField(cGUIInstMessage::ICON_COLOR_TYPE_SHIFT, 3, type, true);
        const char* text = "<COL ff000080>a<ICON Star></COL>";
        m->setMessage(text, uint32_t(std::strlen(text)));
        m->draw(&context);
        const Vertex* v = vertices(m->getPassCache(0)->mVertices);
        EXPECT_EQ(v[0].color, 0x800000FFu) << "the character";
        EXPECT_EQ(v[4].color, icons[type]) << "the icon";
        m->clear();
    }
    gui.setIconFont(nullptr);
}

// A typing text on its second page: only that page's batches, and only the
// characters revealed so far are drawn.
TEST_F(GUIMessageDraw, TypingTextDrawsWhatItRevealedOfItsPage)
{
    auto* t = make<cGUIInstText>();
    t->setFontSize(20, 20);
    t->setMessage("ab<PAGE>cde", 11);
    auto typeUntil = [&](uint32_t count) {
        for (int i = 0; i < 100 && t->getTypedCount() < count; ++i)
            t->update(1.0f);
        ASSERT_EQ(t->getTypedCount(), count);
    };
    typeUntil(1);
    t->draw(&context);
    auto drawn = recorded();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->mCount, 4u) << "one quad of two";
    EXPECT_EQ(t->getPassCache(0)->mpBatches->mWords[MessageDraw::BATCH_QUAD_NUM], 2u);

    typeUntil(2);
    for (int i = 0; i < 20 && t->getTypingState() != cGUIInstText::TYPING_PAGE; ++i)
        t->update(1.0f);
    ASSERT_EQ(t->getTypingState(), cGUIInstText::TYPING_PAGE);
    t->nextPage();
    t->update(1.0f);
    typeUntil(2);
    t->draw(&context);
    drawn = recorded();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(t->getPassCache(0)->mpBatches->mWords[MessageDraw::BATCH_QUAD_NUM], 3u) << "c, d and e";
    EXPECT_EQ(drawn[1]->mCount, 10u) << "c and d";
    float u0, v0;
    texels('c', &u0, &v0);
    const Vertex* v = vertices(t->getPassCache(0)->mVertices);
    EXPECT_FLOAT_EQ(v[0].u, u0 + 0.5f);
    EXPECT_FLOAT_EQ(v[0].x, 0.0f);
    EXPECT_FLOAT_EQ(v[4].x, 8.0f);
}

// FontFilter1's pass, then FontFilter0's, then the plain text; a filter
// without copies reserves nothing, Shading reserves without drawing.
TEST_F(GUIMessageDraw, FilterPassesComeFirstInOrder)
{
    cGUIInstMessage* m = message("ab", 0x80FFFFFF);
    MessageDraw::Text text;
    text.pageStart = m->getCommands();
    text.color = m->getColor();
    cGUIFontFilterBorder border; // type 0: 4 copies
    border.setType(1);
    cGUIFontFilterShadow shadow;
    cGUIFontFilterShading shading;
    cGUIFontFilterBorder none;
    none.setType(4);

    struct Case {
        const char* name;
        cGUIFontFilter* filters[2];
        bool plain;
        std::vector<uint32_t> passes; // in draw order
        std::vector<uint32_t> counts;
        bool shadingRange;
    };
    const Case cases[] = {
        {"border and shadow", {&border, &shadow}, true, {2, 1, 0}, {10, 46, 10}, false},
        {"shading", {&shading, nullptr}, true, {0}, {10}, true},
        {"no copies", {&none, nullptr}, true, {0}, {10}, false},
        {"plain skipped", {&border, nullptr}, false, {1}, {46}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.beginList(tags.data(), uint32_t(tags.size()));
        MessageDraw md;
        md.draw(context, text, c.filters, false, c.plain, nullptr);
        const auto drawn = recorded();
        ASSERT_EQ(drawn.size(), c.passes.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i]->mpStream->offsets[0], md.getPass(c.passes[i]).mVertices.mOffset);
            EXPECT_EQ(drawn[i]->mCount, c.counts[i]);
        }
        EXPECT_EQ(md.getPass(1).mVertices.isInUse(), c.shadingRange || c.filters[0] == &border);
    }

    // The border's first copy of a: moved up and left by 1, in black at the
    // text's alpha, from the plain glyph's texels.
    MessageDraw md;
    cGUIFontFilter* filters[2] = {&border, nullptr};
    md.draw(context, text, filters, false, true, nullptr);
    const Vertex* copy = vertices(md.getPass(1).mVertices);
    const Vertex* plain = vertices(md.getPass(0).mVertices);
    EXPECT_FLOAT_EQ(copy[0].x, plain[0].x - 1.0f);
    EXPECT_FLOAT_EQ(copy[0].y, plain[0].y - 1.0f);
    EXPECT_FLOAT_EQ(copy[0].u, plain[0].u);
    EXPECT_EQ(copy[0].color, 0x80000000u);
}

// A message finds FontFilter0 among its layout's embedded objects; a new id
// rebuilds the passes, an id the layout lacks leaves the plain text only.
TEST_F(GUIMessageDraw, FilterIdsAreLookedUpInTheLayout)
{
    kx::test::GuiWriter w;
    w.record(kx::test::GuiWriter::EMBEDDED,
             kx::test::words({cGUIFontFilterBorder::DTI().getID(), 5, 1, 1, 0xFF000000}));
    std::vector<uint8_t> bytes = w.build();
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rGUI layout;
    ASSERT_TRUE(layout.load(&stream));

    cGUIInstMessage* m = message("ab");
    m->setLayout(&layout);
    m->draw(&context);
    KxPropertyList properties;
    m->registerProperties(&properties);
    properties.find("FontFilter0")->setU32(5);
    m->draw(&context);
    properties.find("FontFilter0")->setU32(77);
    m->draw(&context);
    std::vector<uint32_t> counts;
    for (const cDraw::DrawCommand* d : recorded())
        counts.push_back(d->mCount);
    // Plain; the border's 4 copies of 2 glyphs, plain; plain.
    EXPECT_EQ(counts, (std::vector<uint32_t>{10, 46, 10, 10}));
    EXPECT_FALSE(m->getMessageFlags() & cGUIInstMessage::MESSAGE_FILTER_DRAWS);
    EXPECT_FALSE(m->getPassCache(1)->mVertices.isInUse()) << "the missing filter's pass was returned";
    m->clear();
    m->setLayout(nullptr);
}

// A texture filter replaces the plain text and gets each line's constants
// before that line's glyphs.
TEST_F(GUIMessageDraw, LineFiltersGetABatchPerLine)
{
    cGUIInstMessage* m = message("ab\ncd");
    SizedTexture texture(32, 64);
    cGUIFontFilterGradationOverlay overlay;
    overlay.setTexture(&texture);
    MessageDraw::Text text;
    text.pageStart = m->getCommands();
    cGUIFontFilter* filters[2] = {&overlay, nullptr};
    MessageDraw md;
    md.draw(context, text, filters, false, false, nullptr);

    std::vector<uint8_t> kinds;
    for (const Command* b = md.getPass(1).mpBatches; b; b = b->mpNext)
        kinds.push_back(b->mKind);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{MessageDraw::BATCH_LINE, MessageDraw::BATCH_QUADS, MessageDraw::BATCH_LINE,
                                           MessageDraw::BATCH_QUADS}));
    EXPECT_EQ(recorded().size(), 2u);
    // The second line's constants are in force last: (0, 0, y, 1 / height).
    const Command* line = static_cast<const Command*>(md.getPass(1).mpBatches->mpNext->mpNext->mpItem);
    ASSERT_EQ(context.getFilterConstantNum(), 4u);
    EXPECT_FLOAT_EQ(context.getFilterConstants()[2], line->getFloat(cGUIMessageAnalyzer::WORD_Y));
    EXPECT_FLOAT_EQ(context.getFilterConstants()[3], 1.0f / line->getFloat(cGUIMessageAnalyzer::WORD_HEIGHT));
    EXPECT_EQ(context.field(nGUI::Draw::kRenderModeShift), 1u) << "the pass ended";
    md.release();
    overlay.setTexture(nullptr);
}

} // namespace
