#include "engine/render/state_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> desc(std::initializer_list<uint32_t> words, size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    size_t offset = 0;
    for (uint32_t w : words) {
        for (int k = 0; k < 4; ++k)
            bytes[offset + k] = uint8_t(w >> (8 * k));
        offset += 4;
    }
    return bytes;
}

uint32_t floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

} // namespace

TEST(BlendState, PacksFactorsOperationsAndMasks)
{
    // Enable, SRCALPHA / INVSRCALPHA, ADD; alpha ONE / ZERO, MAX; masks F, 3, 0, 9.
    const uint32_t w0 = 1u << 1 | 4u << 9 | 5u << 17 | 0u << 25;
    std::vector<uint8_t> d = desc({w0, 0x00040001, 0x0900030F, 0}, 16);
    nDraw::BlendState state(d.data());
    const uint32_t expected0 = 1 | 5u << 1 | 6u << 6 | 1u << 11 | 2u << 14 | 1u << 19 | 5u << 24 | 0xFu << 27;
    EXPECT_EQ(state.getRecord()[0], expected0);
    EXPECT_EQ(state.getRecord()[1], 0x3u | 0x0u << 4 | 0x9u << 8);
    EXPECT_EQ(state.getCRC(), nDraw::Resource::crc32(state.getRecord(), 8));
}

TEST(BlendState, UnusedBitsDoNotChangeTheKey)
{
    const uint32_t w0 = 1u << 1 | 11u << 9 | 12u << 17 | 2u << 25;
    nDraw::BlendState base(desc({w0, 0, 0x0F0F0F0F, 0}, 16).data());
    const uint32_t variants[][4] = {
        {w0 | 1u, 0, 0x0F0F0F0F, 0},
        {w0 | 0x1FCu, 0, 0x0F0F0F0F, 0},
        {w0, 0, 0x0F0F0F0F, 0xDEADBEEF},
    };
    for (const auto& v : variants) {
        nDraw::BlendState other(desc({v[0], v[1], v[2], v[3]}, 16).data());
        EXPECT_EQ(other.getCRC(), base.getCRC());
    }
    nDraw::BlendState enabledOff(desc({w0 & ~2u, 0, 0x0F0F0F0F, 0}, 16).data());
    EXPECT_NE(enabledOff.getCRC(), base.getCRC());
}

TEST(BlendState, IndicesPastTheTablesGiveZero)
{
    // Factor 16 is the last ZERO row; 17 and operation 5 are past the tables.
    nDraw::BlendState state(desc({16u << 9 | 17u << 17 | 5u << 25, 0, 0, 0}, 16).data());
    EXPECT_EQ((state.getRecord()[0] >> 1) & 0x1F, 1u);
    EXPECT_EQ((state.getRecord()[0] >> 6) & 0x1F, 0u);
    EXPECT_EQ((state.getRecord()[0] >> 11) & 0x7, 0u);
}

TEST(RasterizerState, CullAndWindingTable)
{
    struct Case {
        uint32_t cull;
        bool ccw;
        uint32_t normal;
        uint32_t mirrored;
    };
    const Case cases[] = {
        {0, false, 1, 1}, {0, true, 1, 1}, {1, false, 2, 3}, {1, true, 3, 2},
        {2, false, 3, 2}, {2, true, 2, 3}, {3, false, 0, 0},
    };
    for (const Case& c : cases) {
        const uint32_t w0 = 1u | c.cull << 3 | (c.ccw ? 1u << 6 : 0);
        nDraw::RasterizerState state(desc({w0, 0, 0, 0}, 16).data());
        EXPECT_EQ((state.getRecord(false).words[0] >> 8) & 0xFF, c.normal) << c.cull << c.ccw;
        EXPECT_EQ((state.getRecord(true).words[0] >> 8) & 0xFF, c.mirrored) << c.cull << c.ccw;
        EXPECT_EQ(state.getRecord(false).words[0] & 0xFF, 3u);
    }
    nDraw::RasterizerState front(desc({1u << 3, 0, 0, 0}, 16).data());
    nDraw::RasterizerState backCcw(desc({2u << 3 | 1u << 6, 0, 0, 0}, 16).data());
    EXPECT_EQ(std::memcmp(&front.getRecord(false), &backCcw.getRecord(false), 12), 0);
    EXPECT_EQ(front.getCRC(), backCcw.getCRC());
}

TEST(RasterizerState, SwitchesAndBiases)
{
    nDraw::RasterizerState state(desc({0u | 0xFu << 7, uint32_t(-16), 0, floatBits(2.5f)}, 16).data());
    const auto& r = state.getRecord(false);
    EXPECT_EQ(r.words[0] & 0xFF, 2u) << "wireframe";
    EXPECT_EQ((r.words[0] >> 16) & 0xF, 0xFu);
    float step;
    const uint32_t stepBits = 0x33800001;
    std::memcpy(&step, &stepBits, 4);
    EXPECT_EQ(r.words[1], floatBits(-16.0f * step));
    EXPECT_EQ(r.words[2], floatBits(2.5f));
    EXPECT_EQ(state.getCRC(), nDraw::Resource::crc32(state.getRecord(true).words, 12));
}

TEST(DepthStencilState, TwoSidedOnlyWhenBackDiffers)
{
    // Depth on, write on, LESSEQUAL (3 -> 4), stencil on, masks FF/0F,
    // front fail KEEP(0), depth-fail INCR(6), pass REPLACE(2), func ALWAYS(7).
    const uint32_t d0 = 1 | 2 | 3u << 2 | 1u << 6 | 0xFFu << 7 | 0x0Fu << 15 | 0u << 23 | 6u << 27;
    const uint32_t front1 = 2u | 7u << 4;
    const uint32_t sameBack = front1 | 0u << 8 | 6u << 12 | 2u << 16 | 7u << 20;
    nDraw::DepthStencilState same(desc({d0, sameBack}, 8).data());
    const uint32_t r0 = 3 | 4u << 2 | 1u << 6 | 0xFFu << 8 | 0x0Fu << 16 | 1u << 24 | 3u << 28;
    EXPECT_EQ(same.getRecord()[0], r0);
    EXPECT_EQ(same.getRecord()[1], 7u | 8u << 4 | 1u << 8 | 3u << 12 | 7u << 16 | 8u << 20);
    nDraw::DepthStencilState twoSided(desc({d0, front1 | 1u << 8 | 6u << 12 | 2u << 16 | 7u << 20}, 8).data());
    EXPECT_EQ(twoSided.getRecord()[0], r0 | 1u << 7);
    EXPECT_EQ((twoSided.getRecord()[1] >> 8) & 0xF, 2u);
}

TEST(SamplerState, FilterTableRepeatsAndStopsAfterSeventeen)
{
    const uint32_t expected[9][3] = {{1, 1, 1}, {1, 1, 2}, {2, 1, 1}, {2, 1, 2}, {1, 2, 1},
                                     {1, 2, 2}, {2, 2, 1}, {2, 2, 2}, {2, 3, 2}};
    for (uint32_t index = 0; index < 20; ++index) {
        nDraw::SamplerState state(desc({index}, 32).data());
        const uint32_t w = state.getRecord()[0];
        const uint32_t got[3] = {(w >> 9) & 0xF, (w >> 13) & 0xF, (w >> 17) & 0xF};
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(got[k], index <= 17 ? expected[index % 9][k] : 0u) << index;
    }
}

TEST(SamplerState, AddressBorderBiasAndMipLevel)
{
    const uint32_t w0 = 7u | 3u << 8 | 2u << 11 | 5u << 14 | 16u << 17;
    std::vector<uint8_t> d = desc(
        {w0, floatBits(-0.5f), floatBits(3.75f), 0, floatBits(1.0f), floatBits(0.5f), floatBits(0.0f), floatBits(2.0f)},
        32);
    nDraw::SamplerState state(d.data());
    const uint32_t w = state.getRecord()[0];
    EXPECT_EQ(w & 7, 4u) << "BORDER";
    EXPECT_EQ((w >> 3) & 7, 3u) << "CLAMP";
    EXPECT_EQ((w >> 6) & 7, 0u) << "index 5 is past the table";
    EXPECT_EQ((w >> 21) & 0x1F, 16u);
    EXPECT_EQ((w >> 26) & 0xF, 3u);
    EXPECT_EQ(state.getRecord()[1], 0xFFFF7F00u);
    EXPECT_EQ(state.getRecord()[2], floatBits(-0.5f));
}
