#include "engine/gui/gui_obj_polygon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property_list.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_draw_states.h"
#include "engine/gui/gui_obj_root.h"
#include "engine/gui/gui_obj_texture_set.h"
#include "engine/render/draw.h"
#include "engine/render/texture_resource.h"
#include "tests/fixtures/gui_writer.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using nGUI::Vertex;

// A texture object whose entry the test supplies (a layout is not needed
// to show the drawing).
class TextureProbe : public cGUIObjTexture {
public:
    void useEntry(const rGUI::ResourceEntry* entry) { mpTextureEntry = entry; }
};

class TextureSetProbe : public cGUIObjTextureSet {
public:
    void useEntry(const rGUI::ResourceEntry* entry) { mpTextureEntry = entry; }
};

// Extra data of a texture set: count, first vertex, then the rectangles.
std::vector<uint8_t> setData(uint32_t count, uint32_t first, std::initializer_list<float> rects)
{
    std::vector<uint8_t> out;
    auto put = [&](uint32_t w) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(w >> (8 * i)));
    };
    put(count);
    put(first);
    for (float f : rects) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put(bits);
    }
    return out;
}

// A render system over the reference device, a GUI system whose buffers are
// locked for the frame, and a draw list.
class GUIObjPolygonDraw : public kx::test::RenderFixture {
protected:
    GUIObjPolygonDraw()
    {
        render().createFrameMemory(1u << 20);
        tags.resize(256);
        list.beginList(tags.data(), uint32_t(tags.size()));
        list.setViewport({0, 0, 1280, 720});
        gui.beginFrame();
        entry.mpResource = &texture;
    }
    ~GUIObjPolygonDraw() override { gui.endFrame(); }

    // The draw commands of the list (plain and indexed), in order.
    std::vector<const cDraw::DrawCommand*> recorded()
    {
        std::vector<const cDraw::DrawCommand*> out;
        for (const cDraw::Tag& tag : list.getTags()) {
            const void* command = render().getCommand(tag.mValue);
            const uint32_t kind = (*static_cast<const uint32_t*>(command) >> cDraw::kKindShift) & cDraw::kKindMask;
            if (kind == cDraw::KIND_DRAW || kind == cDraw::KIND_DRAW_INDEXED)
                out.push_back(static_cast<const cDraw::DrawCommand*>(command));
        }
        return out;
    }
    const Vertex* vertices(const sGUI::Range& slot) const
    {
        return reinterpret_cast<const Vertex*>(gui.getVertexData() + slot.mOffset);
    }
    // One object drawn as the root's draw list does: begin, draw, end.
    void drawOne(cGUIObject& object)
    {
        object.drawBegin(&context);
        object.draw(&context);
        object.drawEnd(&context);
    }

    sGUI gui;
    rTexture texture;
    std::vector<cDraw::Tag> tags;
    cDraw list;
    nGUI::Draw context{&list, false};
    rGUI::ResourceEntry entry;
};

TEST_F(GUIObjPolygonDraw, QuadCornersColoursAndReverse)
{
    ASSERT_NE(gui.getVertexData(), nullptr);
    cGUIObjPolygon polygon;
    polygon.setSize(100.0f, 50.0f);
    KxPropertyList properties;
    polygon.registerProperties(&properties);
    properties.find("ControlPoint")->setAsInt(1 | 2 << 2); // centre x, bottom
    polygon.setColor(cGUIObjPolygon::LEFT_TOP, 0xFF000001);
    polygon.setColor(cGUIObjPolygon::RIGHT_TOP, 0xFF000002);
    polygon.setColor(cGUIObjPolygon::LEFT_BOTTOM, 0xFF000003);
    polygon.setColor(cGUIObjPolygon::RIGHT_BOTTOM, 0xFF000004);
    struct Expected {
        float x, y;
        uint32_t color;
    };
    const Expected plain[4] = {{-50, -50, 1}, {50, -50, 2}, {-50, 0, 3}, {50, 0, 4}};
    const Expected reversed[4] = {{50, -50, 2}, {-50, -50, 1}, {50, 0, 4}, {-50, 0, 3}};
    for (bool reverse : {false, true}) {
        polygon.setReverse(reverse);
        drawOne(polygon);
        const Vertex* v = vertices(polygon.getVertexSlot());
        for (int i = 0; i < 4; ++i) {
            const Expected& e = reverse ? reversed[i] : plain[i];
            EXPECT_EQ(v[i].x, e.x) << i << " reverse " << reverse;
            EXPECT_EQ(v[i].y, e.y) << i << " reverse " << reverse;
            EXPECT_EQ(v[i].color, 0xFF000000 | e.color) << i << " reverse " << reverse;
        }
    }
    const auto draws = recorded();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->mCount, 4u);
    EXPECT_EQ(draws[0]->mpStream->buffers[0], gui.getVertexBuffer());
    EXPECT_EQ(draws[0]->mpStream->offsets[0], polygon.getVertexSlot().mOffset);
    EXPECT_EQ(draws[0]->mpStream->strides[0], 24u);
    EXPECT_EQ(list.getState().blend, nGUI::DrawStates::get().blend(1)) << "blend mode 1 when made";
}

// Vertices are written when the slot's generation asks for them: once per
// buffer set, again after a change, never otherwise.
TEST_F(GUIObjPolygonDraw, VerticesAreRewrittenOncePerBufferGeneration)
{
    cGUIObjPolygon polygon;
    auto writes = [&] {
        drawOne(polygon);
        Vertex* v = const_cast<Vertex*>(vertices(polygon.getVertexSlot()));
        const bool written = v[0].color == 0xFFFFFFFF;
        v[0].color = 0; // a mark the next write replaces
        return written;
    };
    EXPECT_TRUE(writes());
    EXPECT_FALSE(writes()) << "the same generation";
    polygon.setColors(0xFFFFFFFE);
    polygon.setColors(0xFFFFFFFF);
    EXPECT_TRUE(writes()) << "a change marks every generation";
    for (uint32_t set = 1; set < sGUI::kBufferSets; ++set) {
        gui.endFrame();
        gui.beginFrame();
        EXPECT_TRUE(writes()) << "the first draw into set " << gui.getCurrentSet();
        EXPECT_FALSE(writes());
    }
    gui.endFrame();
    gui.beginFrame();
    EXPECT_FALSE(writes()) << "every set holds the vertices";
}

TEST_F(GUIObjPolygonDraw, TransparentPolygonsLeaveTheDrawList)
{
    cGUIObjRoot root;
    auto* polygon = new cGUIObjPolygon;
    root.setFirstChild(polygon);
    KxPropertyList properties;
    polygon->registerProperties(&properties);
    polygon->setAlphas(0);
    EXPECT_FALSE(polygon->getFlags() & cGUIObject::FLAG_DRAWABLE);
    EXPECT_TRUE(root.getDirty() & cGUIObjRoot::DIRTY_DRAW_LIST);
    properties.find("VertexColorUp")->setValue(0x01FFFFFFu);
    EXPECT_TRUE(polygon->getFlags() & cGUIObject::FLAG_DRAWABLE) << "one alpha back returns it";
    EXPECT_EQ(polygon->getColor(cGUIObjPolygon::LEFT_TOP), 0x01FFFFFFu);
    EXPECT_EQ(polygon->getColor(cGUIObjPolygon::RIGHT_TOP), 0x01FFFFFFu);
    EXPECT_EQ(polygon->getColor(cGUIObjPolygon::LEFT_BOTTOM), 0x00FFFFFFu) << "the bottom edge stays";
    properties.find("VertexRGB")->setValue(0xFF123456u);
    EXPECT_EQ(polygon->getColor(cGUIObjPolygon::RIGHT_BOTTOM), 0x00123456u) << "alphas kept";
}

TEST_F(GUIObjPolygonDraw, TilingCutsTheLastColumnAndRow)
{
    TextureProbe texture;
    texture.useEntry(&entry);
    texture.setSize(100.0f, 50.0f);
    texture.setTextureRect({0.0f, 0.0f, 32.0f, 32.0f});
    texture.setSamplerState(2); // point sampling: no half-texel inset
    texture.setTiling(1);
    texture.setTiling(3);
    EXPECT_EQ(texture.getTiling(), 1u) << "tiling 3 is ignored";
    cGUIObjTexture::Tiling tiling;
    ASSERT_TRUE(texture.calcTiling(&tiling));
    EXPECT_EQ(tiling.columns, 4u);
    EXPECT_EQ(tiling.rows, 2u);

    drawOne(texture);
    const auto draws = recorded();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->mCount, 6u * 8 - 2);
    EXPECT_EQ(draws[0]->mpStream->indexBuffer, gui.getIndexBuffer());
    const Vertex* v = vertices(texture.getVertexSlot());
    // Tile 3 (last column): x 96-100, texels 0-4.
    EXPECT_FLOAT_EQ(v[12].x, 96.0f);
    EXPECT_FLOAT_EQ(v[13].x, 100.0f);
    EXPECT_FLOAT_EQ(v[13].u, 4.0f);
    // Tile 4 (second row): y 32-50, texels 0-18.
    EXPECT_FLOAT_EQ(v[16].y, 32.0f);
    EXPECT_FLOAT_EQ(v[18].y, 50.0f);
    EXPECT_FLOAT_EQ(v[18].v, 18.0f);
    const auto* indices = reinterpret_cast<const uint16_t*>(gui.getIndexData() + texture.getIndexSlot().mOffset);
    const uint16_t base = uint16_t(texture.getVertexSlot().mOffset / 24);
    EXPECT_EQ(indices[0], base);
    EXPECT_EQ(indices[4], base + 3) << "joined by a repeated index";
    EXPECT_EQ(indices[5], base + 4);
    EXPECT_EQ(draws[0]->mFirst, texture.getIndexSlot().mOffset / 2);
}

TEST_F(GUIObjPolygonDraw, OversizedTilingAndMissingTexturesDrawOnlyTheirMask)
{
    TextureProbe tiled;
    tiled.useEntry(&entry);
    tiled.setTextureRect({0.0f, 0.0f, 1.0f, 1.0f});
    tiled.setSize(1e9f, 1e9f);
    tiled.setTiling(1);
    tiled.setMaskMode(1);
    cGUIObjTexture::Tiling tiling;
    EXPECT_FALSE(tiled.calcTiling(&tiling));

    cGUIObjTexture missing;
    missing.setTextureId(7);
    EXPECT_EQ(missing.getTextureId(), 0xFFFFFFFFu) << "no layout: no id";
    missing.setMaskMode(2);
    for (cGUIObjTexture* object : {static_cast<cGUIObjTexture*>(&tiled), &missing}) {
        object->drawBegin(&context);
        EXPECT_EQ(context.getStencilDepth(), 1u);
        object->draw(&context);
        EXPECT_EQ(context.field(nGUI::Draw::kStencilShift), object->getMaskMode() == 1 ? 2u : 3u)
            << "the mask is applied";
        object->drawEnd(&context);
        EXPECT_EQ(context.getStencilDepth(), 0u);
    }
    EXPECT_TRUE(recorded().empty());
}

TEST(GUIObjPolygon, HitTestsIn2DAnd3D)
{
    cGUIObjPolygon polygon;
    polygon.setSize(40.0f, 20.0f);
    KxMatrix44 parent;
    parent.m[3][0] = 100.0f;
    parent.m[3][1] = 50.0f;
    polygon.setMatrix(parent);
    const struct {
        float x, y, margin;
        bool hit;
    } cases[] = {
        {100.0f, 50.0f, 1.0f, true},  {139.0f, 69.0f, 1.0f, true}, {141.0f, 60.0f, 1.0f, false},
        {99.0f, 60.0f, 1.0f, false},  {141.0f, 60.0f, 1.2f, true}, {130.0f, 65.0f, 0.5f, true},
        {135.0f, 65.0f, 0.5f, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(polygon.hitTestMargin(c.x, c.y, c.margin), c.hit) << c.x << "," << c.y << " margin " << c.margin;
    polygon.setSize(0.0f, 0.0f);
    EXPECT_FALSE(polygon.hitTestMargin(100.0f, 50.0f, 1.0f)) << "no edges: no hit";

    // 3D layouts: y goes up, so the box spans y 0 to -20.
    polygon.setSize(40.0f, 20.0f);
    polygon.setFlags(cGUIObject::FLAG_3D);
    polygon.setMatrix(KxMatrix44::IDENTITY);
    EXPECT_TRUE(polygon.hitTestRay({10.0f, -10.0f, -5.0f}, {0.0f, 0.0f, 1.0f}, 1.0f));
    EXPECT_FALSE(polygon.hitTestRay({10.0f, 10.0f, -5.0f}, {0.0f, 0.0f, 1.0f}, 1.0f));
    EXPECT_FALSE(polygon.hitTestRay({10.0f, -10.0f, -5.0f}, {1.0f, 0.0f, 0.0f}, 1.0f)) << "parallel";
    const KxAABB box = polygon.getBounds();
    EXPECT_FLOAT_EQ(box.minpos.y, -20.0f);
    EXPECT_FLOAT_EQ(box.maxpos.x, 40.0f);
}

// A layout whose vertex block holds ten vertices (a strip of two quads).
TEST_F(GUIObjPolygonDraw, TextureSetsDrawTheirStripOnlyInsideTheBlocks)
{
    kx::test::GuiWriter w;
    w.vertices.resize(10 * sizeof(Vertex));
    std::vector<uint8_t> bytes = w.build();
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rGUI layout;
    ASSERT_TRUE(layout.load(&stream));
    ASSERT_EQ(layout.getVertexBlockSize(), 240u);

    const struct {
        std::vector<uint8_t> data;
        uint32_t size;
        uint32_t quads;
    } cases[] = {
        {setData(2, 0, {0, 0, 10, 10, 20, 0, 30, 10}), 0, 2},
        {setData(2, 1, {0, 0, 10, 10, 20, 0, 30, 10}), 0, 0}, // the strip runs past the block
        {setData(3, 0, {0, 0, 10, 10, 20, 0, 30, 10}), 0, 0}, // rectangles past the data
        {setData(0, 0, {}), 0, 0},
        {setData(0xFFFFFFFF, 0, {0, 0, 1, 1}), 0, 0},
        {setData(1, 0xFFFFFFFF, {0, 0, 1, 1}), 0, 0},
    };
    TextureSetProbe set;
    set.setLayout(&layout);
    for (const auto& c : cases) {
        set.setExtraData(c.data.data(), uint32_t(c.data.size()));
        EXPECT_EQ(set.getQuadNum(), c.quads) << "case " << (&c - cases);
    }
    set.setExtraData(cases[0].data.data(), uint32_t(cases[0].data.size()));
    set.setLayout(nullptr);
    set.setExtraData(cases[0].data.data(), uint32_t(cases[0].data.size()));
    EXPECT_EQ(set.getQuadNum(), 0u) << "only with a layout";
    set.setLayout(&layout);
    set.setExtraData(cases[0].data.data(), uint32_t(cases[0].data.size()));

    // Hit tests and bounds cover each rectangle.
    set.setMatrix(KxMatrix44::IDENTITY);
    EXPECT_TRUE(set.hitTest(5.0f, 5.0f));
    EXPECT_TRUE(set.hitTest(25.0f, 5.0f));
    EXPECT_FALSE(set.hitTest(15.0f, 5.0f));
    EXPECT_FLOAT_EQ(set.getBounds().maxpos.x, 30.0f);

    // VertexColor tints the set through its left-top colour only.
    KxPropertyList properties;
    set.registerProperties(&properties);
    properties.find("VertexColor")->setValue(0x80FF0000u);
    EXPECT_EQ(set.getColor(cGUIObjPolygon::LEFT_TOP), 0x80FF0000u);
    EXPECT_EQ(set.getColor(cGUIObjPolygon::RIGHT_BOTTOM), 0xFFFFFFFFu);
    EXPECT_TRUE(properties.find("Size")->mAttr & 1) << "kept out of layouts";

    set.useEntry(&entry);
    drawOne(set);
    const auto draws = recorded();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->mCount, 10u);
    EXPECT_EQ(draws[0]->mFirst, 0u);
    EXPECT_EQ(draws[0]->mpStream->buffers[0], layout.getVertexBuffer());
    EXPECT_FLOAT_EQ(context.getColorConstant().z, 1.0f);
    EXPECT_FLOAT_EQ(context.getColorConstant().x, 0.0f);
    EXPECT_NEAR(context.getColorConstant().w, 128.0f / 255, 1e-6f);
}

} // namespace
