#include "engine/gui/gui_font_filter.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/render/texture_resource.h"
#include "tests/engine/gui/gui_unit_fixture.h"

namespace {

using Glyph = cGUIFontFilter::Glyph;
using nGUI::Vertex;

// A texture of a given size without a file behind it.
class SizedTexture : public rTexture {
public:
    SizedTexture(uint32_t width, uint32_t height) { setBaseSize(width, height, 1); }
};

// A glyph at (10, 20), 8 x 12, texels (100, 50)-(108, 62), half-opaque text.
Glyph glyph(float sizeScale = 1.0f, bool flipY = false)
{
    Glyph g;
    g.x = 10.0f;
    g.y = 20.0f;
    g.width = 8.0f;
    g.height = 12.0f;
    g.u0 = 100.0f;
    g.v0 = 50.0f;
    g.u1 = 108.0f;
    g.v1 = 62.0f;
    g.color = 0x80FFFFFF;
    g.sizeScale = sizeScale;
    g.depth = 0.0f;
    g.flipY = flipY;
    return g;
}

std::vector<Vertex> write(const cGUIFontFilter& filter, const Glyph& g)
{
    std::vector<Vertex> out(32);
    out.resize(filter.writeGlyph(out.data(), g));
    return out;
}

TEST(GUIFontFilter, QuadStripsJoinQuadsWithDegenerateTriangles)
{
    uint16_t indices[16] = {};
    EXPECT_EQ(nGUI::writeQuadStrip(indices, 8, 3), 16u);
    const uint16_t expected[16] = {8, 9, 10, 11, 11, 12, 12, 13, 14, 15, 15, 16, 16, 17, 18, 19};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(indices[i], expected[i]) << i;
    EXPECT_EQ(nGUI::writeQuadStrip(indices, 0, 0), 0u);
}

TEST(GUIFontFilter, CountsFollowTheCopiesPerGlyph)
{
    cGUIFontFilterBorder border;
    cGUIFontFilterShadow shadow;
    cGUIFontFilterShading shading;
    cGUIFontFilterGradationOverlay gradation;
    const struct {
        const cGUIFontFilter* filter;
        uint32_t borderType;
        uint32_t vertices, indices;
    } cases[] = {
        {&border, 0, 4 * 4 * 3, 6 * 4 * 3 - 2},
        {&border, 1, 4 * 4 * 3, 6 * 4 * 3 - 2},
        {&border, 2, 4 * 8 * 3, 6 * 8 * 3 - 2},
        {&border, 3, 4 * 8 * 3, 6 * 8 * 3 - 2},
        {&border, 4, 0, 0},
        {&border, 15, 0, 0},
        {&shadow, 0, 12, 16},
        {&shading, 0, 12, 16},
        {&gradation, 0, 12, 16},
    };
    for (const auto& c : cases) {
        border.setType(c.borderType);
        uint32_t vertices = 1, indices = 1;
        c.filter->getCounts(3, &vertices, &indices);
        EXPECT_EQ(vertices, c.vertices) << c.filter->getDTI()->getName() << " type " << c.borderType;
        EXPECT_EQ(indices, c.indices) << c.filter->getDTI()->getName() << " type " << c.borderType;
    }
    border.setType(4);
    EXPECT_TRUE(write(border, glyph()).empty()) << "type 4 draws nothing";
    // Shading reserves its pass but writes and draws nothing.
    EXPECT_TRUE(write(shading, glyph()).empty());
    uint16_t indices[16];
    EXPECT_EQ(shading.writeIndices(indices, 0, 3), 0u);
    EXPECT_EQ(shadow.writeIndices(indices, 4, 3), 16u);
}

// Each copy as (left, top) and (right, bottom) of its first and last
// vertices; f = Distance x size scale = 2 x 1.5 = 3, g = f sin 45.
TEST(GUIFontFilter, BorderCopiesByType)
{
    const float f = 3.0f, g = 3.0f * 0.70710678f;
    const float l = 10, t = 20, r = 18, b = 32;
    struct Copy {
        float l, t, r, b;
    };
    const struct {
        uint32_t type;
        std::vector<Copy> copies;
    } cases[] = {
        {0, {{l - f, t - f, r, b}, {l, t - f, r + f, b}, {l - f, t, r, b + f}, {l, t, r + f, b + f}}},
        {1,
         {{l - f, t - f, r - f, b - f},
          {l + f, t - f, r + f, b - f},
          {l - f, t + f, r - f, b + f},
          {l + f, t + f, r + f, b + f}}},
        {2,
         {{l - f, t - f, r - f, b - f},
          {l + f, t - f, r + f, b - f},
          {l - f, t + f, r - f, b + f},
          {l + f, t + f, r + f, b + f},
          {l - f, t, r - f, b},
          {l, t - f, r, b - f},
          {l, t + f, r, b + f},
          {l + f, t, r + f, b}}},
        {3,
         {{l - f, t, r - f, b},
          {l - g, t - g, r - g, b - g},
          {l, t - f, r, b - f},
          {l + g, t - g, r + g, b - g},
          {l + f, t, r + f, b},
          {l + g, t + g, r + g, b + g},
          {l, t + f, r, b + f},
          {l - g, t + g, r - g, b + g}}},
    };
    cGUIFontFilterBorder border;
    border.setDistance(2);
    border.setColor(0x80112233);
    for (const auto& c : cases) {
        border.setType(c.type);
        const std::vector<Vertex> v = write(border, glyph(1.5f));
        ASSERT_EQ(v.size(), 4 * c.copies.size()) << c.type;
        for (size_t i = 0; i < c.copies.size(); ++i) {
            const Copy& e = c.copies[i];
            const Vertex& first = v[4 * i];
            const Vertex& last = v[4 * i + 3];
            EXPECT_NEAR(first.x, e.l, 1e-4f) << "type " << c.type << " copy " << i;
            EXPECT_NEAR(first.y, e.t, 1e-4f) << "type " << c.type << " copy " << i;
            EXPECT_NEAR(last.x, e.r, 1e-4f) << "type " << c.type << " copy " << i;
            EXPECT_NEAR(last.y, e.b, 1e-4f) << "type " << c.type << " copy " << i;
            // Later copies lie behind; alpha 0x80 x text alpha 0x80 / 255.
            EXPECT_EQ(first.z, -float(i));
            EXPECT_EQ(last.color, 0x40112233u);
        }
    }
}

TEST(GUIFontFilter, BorderDistanceIsSignedAndNegativeDrawsInward)
{
    cGUIFontFilterBorder border;
    EXPECT_EQ(border.getDistance(), 1) << "made with distance 1";
    for (int32_t d : {-2, 2047, -2048, 0}) {
        border.setDistance(d);
        EXPECT_EQ(border.getDistance(), d);
    }

    // Through the registered property, as a layout sets it.
    KxPropertyList list;
    border.registerProperties(&list);
    KxProperty* distance = list.find("Distance");
    ASSERT_NE(distance, nullptr);
    distance->setAsInt(-2);
    EXPECT_EQ(border.getDistance(), -2);
    border.setType(1);
    const std::vector<Vertex> v = write(border, glyph());
    ASSERT_EQ(v.size(), 16u);
    EXPECT_FLOAT_EQ(v[0].x, 12.0f) << "the top-left copy moves right and down";
    EXPECT_FLOAT_EQ(v[0].y, 22.0f);
}

TEST(GUIFontFilter, CopiesInsetTexelsByHalfAndFlipYIn3D)
{
    cGUIFontFilterShadow shadow;
    shadow.setDistance(0);
    for (bool flip : {false, true}) {
        const std::vector<Vertex> v = write(shadow, glyph(1.0f, flip));
        ASSERT_EQ(v.size(), 4u);
        const float s = flip ? -1.0f : 1.0f;
        const float expected[4][4] = {{10, 20 * s, 100.5f, 50.5f},
                                      {18, 20 * s, 107.5f, 50.5f},
                                      {10, 32 * s, 100.5f, 61.5f},
                                      {18, 32 * s, 107.5f, 61.5f}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
            EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i << " flip " << flip;
            EXPECT_FLOAT_EQ(v[i].u, expected[i][2]) << i;
            EXPECT_FLOAT_EQ(v[i].v, expected[i][3]) << i;
        }
    }
}

TEST(GUIFontFilter, ShadowOffsetFollowsRotationAndDistance)
{
    const struct {
        uint32_t rotation, distance;
        float x, y;
    } cases[] = {
        {90, 5, 0.0f, 5.0f},   {0, 5, 5.0f, 0.0f}, {180, 4, -4.0f, 0.0f}, {45, 5, 3.5355339f, 3.5355339f},
        {270, 2, 0.0f, -2.0f},
    };
    cGUIFontFilterShadow shadow;
    EXPECT_EQ(shadow.getDistance(), 5u);
    EXPECT_EQ(shadow.getRotation(), 45u);
    EXPECT_NEAR(shadow.getOffsetX(), 3.5355339f, 1e-3f) << "offsets hold from the start";
    for (const auto& c : cases) {
        shadow.setRotation(c.rotation);
        shadow.setDistance(c.distance);
        EXPECT_NEAR(shadow.getOffsetX(), c.x, 1e-3f) << c.rotation;
        EXPECT_NEAR(shadow.getOffsetY(), c.y, 1e-3f) << c.rotation;
    }
    // Rotation 90, distance 5: five pixels below, scaled by the size.
    shadow.setRotation(90);
    shadow.setDistance(5);
    const std::vector<Vertex> v = write(shadow, glyph(2.0f));
    EXPECT_NEAR(v[0].y, 30.0f, 1e-3f);
    EXPECT_NEAR(v[0].x, 10.0f, 1e-3f);
}

TEST(GUIFontFilter, TextureFiltersReplaceThePlainTextOnlyWithATexture)
{
    cGUIFontFilterGradationOverlay gradation;
    cGUIFontFilterTextureBlend blend;
    for (cGUIFontFilterTextured* filter :
         {static_cast<cGUIFontFilterTextured*>(&gradation), static_cast<cGUIFontFilterTextured*>(&blend)}) {
        EXPECT_FALSE(filter->isUsable());
        EXPECT_TRUE(filter->drawsPlainText());
        EXPECT_TRUE(filter->wantsLineBatches());
        SizedTexture texture(64, 32);
        filter->setTexture(&texture);
        EXPECT_EQ(texture.getRefCount(), 2);
        EXPECT_TRUE(filter->isUsable());
        EXPECT_FALSE(filter->drawsPlainText());

        nGUI::Draw context(nullptr, false);
        filter->beginPass(context);
        EXPECT_EQ(context.field(nGUI::Draw::kRenderModeShift), 2u);
        filter->endPass(context);
        EXPECT_EQ(context.field(nGUI::Draw::kRenderModeShift), 1u);
        // One plain copy in the text colour.
        const std::vector<Vertex> v = write(*filter, glyph());
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[3].color, 0x80FFFFFFu);
        EXPECT_FLOAT_EQ(v[3].x, 18.0f);
        filter->setTexture(nullptr);
        EXPECT_EQ(texture.getRefCount(), 1);
    }
    cGUIFontFilterBorder border;
    EXPECT_TRUE(border.drawsPlainText());
    EXPECT_FALSE(border.wantsLineBatches());
}

TEST(GUIFontFilter, PerLineConstants)
{
    cGUIFontFilterGradationOverlay gradation;
    cGUIFontFilterTextureBlend blend;
    SizedTexture texture(64, 32);
    blend.setTexture(&texture);
    const struct {
        const cGUIFontFilter* filter;
        uint32_t blendType;
        cGUIFontFilter::Line line;
        float expected[4];
    } cases[] = {
        {&gradation, 0, {40.0f, 20.0f, false}, {0, 0, 40.0f, 1.0f / 20}},
        {&gradation, 0, {40.0f, 20.0f, true}, {0, 0, -40.0f, -1.0f / 20}},
        {&gradation, 0, {40.0f, 0.0f, false}, {0, 0, 40.0f, 1.0f}},
        {&blend, 1, {40.0f, 20.0f, false}, {1, 1, 64, 32}},
        {&blend, 1, {40.0f, 20.0f, true}, {1, 1, 64, -32}},
        {&blend, 0, {40.0f, 20.0f, true}, {0, -20.0f, 0, 0}},
    };
    for (const auto& c : cases) {
        blend.setType(c.blendType);
        float out[4] = {9, 9, 9, 9};
        ASSERT_TRUE(c.filter->makeLineConstants(c.line, out));
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.filter->getDTI()->getName() << " [" << i << "]";
    }
    // Drawing a line uploads: type 1 the four, type 0 the texture size
    // first, other types nothing.
    nGUI::Draw context(nullptr, false);
    const float line[4] = {0, -20.0f, 0, 0};
    blend.setType(0);
    blend.drawLine(context, line, true);
    ASSERT_EQ(context.getFilterConstantNum(), 8u);
    EXPECT_FLOAT_EQ(context.getFilterConstants()[0], 2.0f);
    EXPECT_FLOAT_EQ(context.getFilterConstants()[3], -32.0f);
    EXPECT_FLOAT_EQ(context.getFilterConstants()[5], -20.0f);
    blend.setType(5);
    context.setFilterConstants(nullptr, 0);
    blend.drawLine(context, line, false);
    EXPECT_EQ(context.getFilterConstantNum(), 0u);
    gradation.drawLine(context, line, false);
    EXPECT_EQ(context.getFilterConstantNum(), 4u);
    blend.setTexture(nullptr);
}

} // namespace

namespace {

using kx::test::GuiWriter;
using kx::test::words;

// A layout whose embedded objects are a border (id 5: type 2, distance -3,
// red) and a shadow (id 6).
GuiWriter filterLayout()
{
    GuiWriter w;
    w.record(GuiWriter::EMBEDDED, words({cGUIFontFilterBorder::DTI().getID(), 5, 2, uint32_t(-3), 0xFF0000FF}));
    w.record(GuiWriter::EMBEDDED, words({cGUIFontFilterShadow::DTI().getID(), 6, 7, 90, 0xFF00FF00}));
    return w;
}

using GUIFontFilterLookup = kx::test::GUIUnitFixture;

template <class T>
T* as(cGUIFontFilter* filter)
{
    return filter && filter->isKindOf(&T::DTI()) ? static_cast<T*>(filter) : nullptr;
}

TEST_F(GUIFontFilterLookup, IdsFindTheLayoutsOrTheSystemsFilters)
{
    rGUI* layout = load(filterLayout());
    ASSERT_NE(layout, nullptr);
    auto* border = as<cGUIFontFilterBorder>(cGUIFontFilter::find(5, layout));
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->getType(), 2u);
    EXPECT_EQ(border->getDistance(), -3);
    EXPECT_EQ(border->getColor(), 0xFF0000FFu);
    auto* shadow = as<cGUIFontFilterShadow>(cGUIFontFilter::find(6, layout));
    ASSERT_NE(shadow, nullptr);
    EXPECT_NEAR(shadow->getOffsetY(), 7.0f, 1e-3f);
    EXPECT_EQ(cGUIFontFilter::find(7, layout), nullptr);
    EXPECT_EQ(cGUIFontFilter::find(5, nullptr), nullptr);

    // Bit 24: the GUI system's filter layout, by the id without the bit.
    EXPECT_EQ(cGUIFontFilter::find(5 | cGUIFontFilter::kSystemFilter, layout), nullptr) << "no system filters yet";
    gui.setFontFilterResource(layout);
    EXPECT_EQ(cGUIFontFilter::find(6 | cGUIFontFilter::kSystemFilter, nullptr), shadow);
    EXPECT_EQ(gui.getFontFilter(5 | cGUIFontFilter::kSystemFilter), border);
    gui.setFontFilterResource(nullptr);
}

} // namespace
