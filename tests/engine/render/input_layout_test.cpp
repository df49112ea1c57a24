#include "engine/render/input_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using nDraw::ElementDesc;
using nDraw::InputLayout;
using platform::gfx::DeclType;
using platform::gfx::DeclUsage;

namespace {

struct Expected {
    uint16_t offset;
    DeclType type;
    DeclUsage usage;
    uint8_t index;
};

void expectDeclaration(const InputLayout& layout, const std::vector<Expected>& expected)
{
    ASSERT_TRUE(layout.isValid());
    const auto declaration = layout.getDeclaration();
    ASSERT_EQ(declaration.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(declaration[i].offset, expected[i].offset) << i;
        EXPECT_EQ(declaration[i].type, expected[i].type) << i;
        EXPECT_EQ(declaration[i].usage, expected[i].usage) << i;
        EXPECT_EQ(declaration[i].usageIndex, expected[i].index) << i;
        EXPECT_EQ(declaration[i].stream, 0) << i;
    }
    EXPECT_EQ(layout.getDeclarationWithEnd().back(), platform::gfx::kDeclEnd);
}

} // namespace

TEST(InputLayout, FloatGroupsMergeAndCutIntoFours)
{
    const ElementDesc elements[] = {ElementDesc::make(1, 3, 0, 0), ElementDesc::make(1, 3, 3, 12),
                                    ElementDesc::make(1, 2, 6, 24)};
    InputLayout layout(elements, 3);
    expectDeclaration(layout,
                      {{0, DeclType::Float4, DeclUsage::Position, 0}, {16, DeclType::Float4, DeclUsage::Normal, 0}});
    EXPECT_EQ(layout.getStride(), 32u);
}

TEST(InputLayout, RunsSplitOnTypeAndGaps)
{
    const ElementDesc colour[] = {ElementDesc::make(1, 3, 0, 0), ElementDesc::make(8, 4, 3, 12)};
    expectDeclaration(InputLayout(colour, 2),
                      {{0, DeclType::Float3, DeclUsage::Position, 0}, {12, DeclType::UByte4, DeclUsage::Normal, 0}});
    const ElementDesc gap[] = {ElementDesc::make(1, 2, 0, 0), ElementDesc::make(1, 1, 2, 12)};
    InputLayout gapped(gap, 2);
    expectDeclaration(gapped,
                      {{0, DeclType::Float2, DeclUsage::Position, 0}, {12, DeclType::Float1, DeclUsage::Normal, 0}});
    EXPECT_EQ(gapped.getStride(), 16u);
    const ElementDesc shorts[] = {ElementDesc::make(5, 2, 0, 0),   ElementDesc::make(6, 2, 0, 4),
                                  ElementDesc::make(2, 2, 0, 8),   ElementDesc::make(9, 4, 0, 12),
                                  ElementDesc::make(11, 1, 0, 16), ElementDesc::make(2, 3, 0, 20)};
    // Full groups of different types never merge; a three-component
    // half float fills its second group and stays one run.
    expectDeclaration(InputLayout(shorts, 6), {{0, DeclType::Short2N, DeclUsage::Position, 0},
                                               {4, DeclType::Short2N, DeclUsage::Normal, 0},
                                               {8, DeclType::Float16_2, DeclUsage::Tangent, 0},
                                               {12, DeclType::UByte4N, DeclUsage::Binormal, 0},
                                               {16, DeclType::UByte4N, DeclUsage::TexCoord, 0},
                                               {20, DeclType::Float16_4, DeclUsage::TexCoord, 1}});
    const ElementDesc same[] = {ElementDesc::make(4, 2, 0, 0), ElementDesc::make(4, 4, 0, 4),
                                ElementDesc::make(13, 8, 0, 12)};
    expectDeclaration(InputLayout(same, 3), {{0, DeclType::Short4, DeclUsage::Position, 0},
                                             {8, DeclType::Short2, DeclUsage::Normal, 0},
                                             {12, DeclType::UByte4N, DeclUsage::Tangent, 0},
                                             {16, DeclType::UByte4N, DeclUsage::Binormal, 0}});
}

TEST(InputLayout, SixteenElementsEndWithTexcoordElevenAndMoreAreRefused)
{
    std::vector<ElementDesc> elements;
    for (uint32_t i = 0; i < 16; ++i)
        elements.push_back(ElementDesc::make(i % 2 ? 1 : 8, i % 2 ? 1 : 4, 0, i * 4));
    InputLayout full(elements.data(), 16);
    ASSERT_TRUE(full.isValid());
    EXPECT_EQ(full.getDeclaration().size(), 16u);
    EXPECT_EQ(full.getDeclaration()[15].usage, DeclUsage::TexCoord);
    EXPECT_EQ(full.getDeclaration()[15].usageIndex, 11);
    elements.push_back(ElementDesc::make(8, 4, 0, 64));
    InputLayout over(elements.data(), 17);
    EXPECT_FALSE(over.isValid());
    EXPECT_TRUE(over.getDeclaration().empty());
}

TEST(InputLayout, VerticesPastByte256AreRefused)
{
    const ElementDesc last[] = {ElementDesc::make(1, 4, 0, 240)};
    EXPECT_TRUE(InputLayout(last, 1).isValid());
    const ElementDesc past[] = {ElementDesc::make(1, 4, 0, 244)};
    EXPECT_FALSE(InputLayout(past, 1).isValid());
    const ElementDesc farOffset[] = {ElementDesc::make(8, 4, 0, 500)};
    EXPECT_FALSE(InputLayout(farOffset, 1).isValid());
    const ElementDesc badType[] = {ElementDesc::make(20, 1, 0, 0)};
    EXPECT_FALSE(InputLayout(badType, 1).isValid());
}

TEST(InputLayout, KeyIsTheCrcOfTheDescriptions)
{
    const ElementDesc a[] = {ElementDesc::make(1, 3, 0, 0, false, 7)};
    const ElementDesc b[] = {ElementDesc::make(1, 3, 0, 0, false, 8)};
    const ElementDesc c[] = {ElementDesc::make(1, 3, 0, 0, true, 7)};
    InputLayout la(a, 1), lb(b, 1), lc(c, 1);
    EXPECT_NE(la.getCRC(), lb.getCRC());
    EXPECT_NE(la.getCRC(), lc.getCRC());
    EXPECT_TRUE(lc.getLastGroupFlag());
    EXPECT_FALSE(la.getLastGroupFlag());
    const uint8_t bytes[8] = {7, 0, 0, 0, 0x40, 0x18, 0, 0};
    EXPECT_EQ(la.getCRC(), nDraw::Resource::crc32(bytes, 8));
}

TEST(InputLayout, EncodesEveryComponentType)
{
    struct Case {
        uint32_t type;
        uint32_t count;
        std::vector<float> values;
        std::vector<uint8_t> bytes;
        uint32_t consumed;
    };
    const Case cases[] = {
        {13, 1, {1.0f}, {127}, 1},
        {9, 1, {1.0f}, {254}, 1},
        {9, 2, {-2.0f, 0.0f}, {0, 127}, 2},
        {11, 1, {1.0f, 1.0f, 1.0f}, {254, 254, 254, 255}, 3},
        {11, 1, {-1.0f, 0.0f, 2.0f}, {0, 127, 254, 255}, 3},
        {12, 1, {0.5f, 1.5f, -1.0f}, {127, 255, 0, 255}, 3},
        {14, 1, {0.0f, 1.0f, 0.5f, 0.2f}, {0, 255, 127, 51}, 4},
        {7, 2, {-128.0f, 200.0f}, {0, 255}, 2},
        {8, 2, {3.7f, 300.0f}, {3, 255}, 2},
        {10, 1, {0.5f}, {127}, 1},
        {3, 2, {-40000.0f, 12.9f}, {0x00, 0x80, 12, 0}, 2},
        {4, 1, {32768.0f + 5.0f}, {5, 0}, 1},
        {5, 1, {-1.0f}, {0x01, 0x80}, 1},
        {6, 1, {1.0f}, {0xFF, 0x7F}, 1},
        {2, 2, {1.0f, -2.0f}, {0x00, 0x3C, 0x00, 0xC0}, 2},
        {1, 1, {1.5f}, {0x00, 0x00, 0xC0, 0x3F}, 1},
        {8, 0, {5.0f}, {}, 0},
        {11, 0, {1.0f, 1.0f, 1.0f}, {}, 3},
    };
    for (const Case& c : cases) {
        const ElementDesc element = ElementDesc::make(c.type, c.count, 0, 4);
        InputLayout layout(&element, 1);
        uint8_t vertex[32];
        std::memset(vertex, 0xEE, sizeof(vertex));
        EXPECT_EQ(layout.encodeElement(vertex, 0, c.values.data()), c.consumed) << c.type;
        EXPECT_EQ(vertex[3], 0xEE) << "nothing before the offset";
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(vertex[4 + i], c.bytes[i]) << "type " << c.type << " byte " << i;
        EXPECT_EQ(vertex[4 + c.bytes.size()], 0xEE) << "nothing past the element, type " << c.type;
    }
}

TEST(InputLayout, SourceSlotsScaleForPackedTypes)
{
    const float values[12] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    const ElementDesc normal = ElementDesc::make(11, 1, 1, 0);
    InputLayout layout(&normal, 1);
    uint8_t vertex[4] = {};
    layout.encodeElement(vertex, 0, values);
    EXPECT_EQ(vertex[0], 254);
    const ElementDesc plain = ElementDesc::make(1, 1, 3, 0);
    InputLayout floats(&plain, 1);
    float out = 0;
    floats.encodeElement(reinterpret_cast<uint8_t*>(&out), 0, values);
    EXPECT_EQ(out, 1.0f);
    EXPECT_EQ(floats.encodeElement(vertex, 1, values), 0u) << "no such element";
}

TEST(InputLayout, HalfFloatConversionTruncates)
{
    struct Case {
        float value;
        uint16_t half;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 0x0000},       {-0.0f, 0x0000},         {1.0f, 0x3C00},          {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},   {65536.0f, 0x7C00},      {1e10f, 0x7C00},         {-inf, 0xFC00},
        {1.0009765f, 0x3C00}, {6.1035156e-5f, 0x0400}, {3.0517578e-5f, 0x0200}, {5.9604645e-8f, 0x0001},
        {1e-9f, 0x0000},      {-1e-9f, 0x0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputLayout::toHalf(c.value), c.half) << c.value;
    EXPECT_EQ(InputLayout::toHalf(std::numeric_limits<float>::quiet_NaN()) & 0x7C00, 0x7C00);
    EXPECT_NE(InputLayout::toHalf(std::numeric_limits<float>::quiet_NaN()) & 0x3FF, 0);
}
