#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/render/draw.h"
#include "engine/render/primitive_system.h"
#include "engine/render/scene.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

// A primitive vertex as producers write it: position, colour, texture
// coordinates and the producer's words.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    int16_t u, v;
    uint32_t extra[3];
};
static_assert(sizeof(Vertex) == cPrimBuffer::kVertexSize);

// A render system with frame memory, one draw list and a primitive system
// whose recorders record for that list.
class PrimitiveDraw : public kx::test::RenderFixture {
protected:
    PrimitiveDraw()
    {
        render().createFrameMemory(1u << 22);
        render().createDynamicBuffers(1u << 22, 1u << 20);
        frame();
        render().beginFrame();
        for (cDraw& list : mLists) {
            mTagBuffers.emplace_back(4096);
            list.beginList(mTagBuffers.back().data(), 4096);
        }
        mSystem.mPrimAlphaClip = 0.0f;
    }
    ~PrimitiveDraw() override { render().endFrame(); }

    // Records a primitive of kind with n vertices (vertex i at x = first + i,
    // colour 0xFF000000 | first + i) on list's recorder.
    uint32_t record(cDraw& list, uint32_t kind, uint32_t n, uint32_t first, int32_t depth, uint32_t flags = 0,
                    uint32_t pass = 17, uint32_t blend = 0, uint32_t texture = 0)
    {
        cPrim* prim = mSystem.setupPrim(&list, pass, nullptr);
        auto* v = static_cast<Vertex*>(prim->getBuffer().reserve(n * sizeof(Vertex)));
        if (!v)
            return cPrimTagList::kFull;
        for (uint32_t i = 0; i < n; ++i)
            v[i] = {float(first + i), 1.0f, 2.0f, 0xFF000000 | (first + i), 0, 0, {7, 8, 9}};
        prim->getBuffer().commit();
        return prim->recordTag(kind | blend << PrimTag::kBlendShift | texture << PrimTag::kTextureShift, flags, depth,
                               reinterpret_cast<uint8_t*>(v), n);
    }
    std::vector<const cDraw::DrawCommand*> indexedDraws(const cDraw& list)
    {
        std::vector<const cDraw::DrawCommand*> out;
        for (const cDraw::Tag& tag : list.getTags()) {
            const auto* command = static_cast<const cDraw::DrawCommand*>(render().getCommand(tag.mValue));
            if ((command->mHeader >> cDraw::kKindShift & cDraw::kKindMask) == cDraw::KIND_DRAW_INDEXED)
                out.push_back(command);
        }
        return out;
    }
    std::vector<uint16_t> indicesOf(const cDraw::DrawCommand& draw)
    {
        const uint16_t* first = render().getIndexLock() + draw.mFirst;
        return {first, first + draw.mCount};
    }
    const Vertex* verticesOf(const cDraw::DrawCommand& draw)
    {
        return reinterpret_cast<const Vertex*>(static_cast<const uint8_t*>(render().getVertexLock()) +
                                               draw.mpStream->offsets[0] + size_t(draw.mBaseVertex) * sizeof(Vertex));
    }

    std::vector<std::vector<cDraw::Tag>> mTagBuffers;
    cDraw mLists[8];
    sPrimitive mSystem{1u << 22, 48 * 4096};
};

TEST_F(PrimitiveDraw, LineStripsJoinThroughColourlessCopiesOfTheirEnds)
{
    cDraw& list = mLists[0];
    ASSERT_EQ(sPrimitive::begin(&list, nullptr, 0, 0), 0u);
    // One depth, so the sort keeps recording order.
    ASSERT_EQ(record(list, 1, 4, 0, 100), 0u);
    ASSERT_EQ(record(list, 1, 2, 10, 100), 0u);
    ASSERT_EQ(record(list, 1, 3, 20, 100), 0u);
    ASSERT_EQ(sPrimitive::draw(&list, nullptr, 0), 0u);

    const auto draws = indexedDraws(list);
    ASSERT_EQ(draws.size(), 1u) << "one batch";
    const std::vector<uint16_t> indices = indicesOf(*draws[0]);
    ASSERT_EQ(indices.size(), 15u);
    for (uint16_t i = 0; i < 15; ++i)
        EXPECT_EQ(indices[i], i);
    const Vertex* v = verticesOf(*draws[0]);
    // Each tag: a copy of its first vertex, its vertices, a copy of its last.
    const float x[15] = {0, 0, 1, 2, 3, 3, 10, 10, 11, 11, 20, 20, 21, 22, 22};
    const bool joining[15] = {1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1};
    for (uint32_t i = 0; i < 15; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, x[i]) << i;
        EXPECT_EQ(v[i].colour, joining[i] ? 0u : 0xFF000000u | uint32_t(x[i])) << i;
        EXPECT_EQ(v[i].extra[2], 9u) << "copied whole, " << i;
    }
    EXPECT_EQ(draws[0]->mpShader, nullptr);
    EXPECT_EQ(mSystem.getPrim(0)->getLayerNum(), 0u) << "the draw popped the layer";
}

TEST_F(PrimitiveDraw, TriangleStripsJoinThroughRepeatedIndices)
{
    cDraw& list = mLists[0];
    sPrimitive::begin(&list, nullptr, 0, 0);
    record(list, 2, 3, 0, 100);
    record(list, 2, 4, 10, 100);
    sPrimitive::draw(&list, nullptr, 0);
    const auto draws = indexedDraws(list);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(indicesOf(*draws[0]), (std::vector<uint16_t>{0, 1, 2, 2, 2, 3, 3, 4, 5, 6, 6}));
    const Vertex* v = verticesOf(*draws[0]);
    const float x[7] = {0, 1, 2, 10, 11, 12, 13};
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, x[i]) << i;
        EXPECT_EQ(v[i].colour, 0xFF000000u | uint32_t(x[i])) << "strip colours stay, " << i;
    }
}

TEST_F(PrimitiveDraw, BatchesBreakOnStateDepthBucketAndSize)
{
    const struct {
        const char* what;
        uint32_t depthDiv;
        int32_t depths[2];
        uint32_t flags[2];
        uint32_t kinds[2];
        uint32_t batches;
    } cases[] = {
        {"same bucket of 16", 4, {32, 47}, {0, 0}, {2, 2}, 1},
        {"16 apart, next bucket", 4, {40, 56}, {0, 0}, {2, 2}, 2},
        {"depth div 0", 0, {40, 40 - 0}, {0, 0}, {2, 2}, 1},
        {"depth div 0, 1 apart", 0, {40, 41}, {0, 0}, {2, 2}, 2},
        {"other flags", 4, {40, 40}, {0, 0x8}, {2, 2}, 2},
        {"other kind", 4, {40, 40}, {0, 0}, {2, 3}, 2},
    };
    for (const auto& c : cases) {
        cDraw& list = mLists[0];
        list.resetList();
        mSystem.mDepthDiv = c.depthDiv;
        sPrimitive::begin(&list, nullptr, 0, 0);
        for (uint32_t i = 0; i < 2; ++i)
            ASSERT_EQ(record(list, c.kinds[i], 4, 10 * i, c.depths[i], c.flags[i]), 0u) << c.what;
        sPrimitive::draw(&list, nullptr, 0);
        EXPECT_EQ(indexedDraws(list).size(), c.batches) << c.what;
    }
}

TEST_F(PrimitiveDraw, ABatchStopsAtTheSixteenBitLimit)
{
    cDraw& list = mLists[0];
    sPrimitive::begin(&list, nullptr, 0, 0);
    // Line strips of 4094 vertices take 4096 each in a batch: 15 make
    // 61440, a 16th would pass 65534.
    for (uint32_t i = 0; i < 17; ++i)
        ASSERT_EQ(record(list, 1, 4094, 0, 100), 0u) << i;
    sPrimitive::draw(&list, nullptr, 0);
    const auto draws = indexedDraws(list);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->mCount, 15u * 4096u);
    EXPECT_EQ(draws[1]->mCount, 2u * 4096u);
    EXPECT_EQ(indicesOf(*draws[0]).back(), 15u * 4096u - 1u);
}

TEST_F(PrimitiveDraw, PassAndPriorityRules)
{
    uint32_t header[2] = {};
    PrimTagKey key;
    sPrimitive::Batch batch;
    batch.mpFirst = &key;
    const uint32_t threshold = (32767 - 100) << 12;
    mSystem.mScreenPassLayer = 3;
    const struct {
        const char* what;
        uint32_t pass;
        uint32_t depth;
        uint32_t blend;
        uint32_t flags;
        bool reduction;
        bool autoReduction;
        uint32_t expectedPass;
        uint32_t expectedPriority;
    } cases[] = {
        {"plain", 17, 50, 0, 0, false, false, 17, (32716u << 12) | 5},
        {"reduced", 17, 50, 0, 0, true, true, 19, (32716u << 12) | 5},
        {"kept out of reduction", 17, 50, 0, 0x2, true, true, 17, (32716u << 12) | 5},
        {"blend 2 stays", 17, 50, 2, 0, true, true, 17, (32716u << 12) | 5},
        {"no auto reduction", 17, 50, 0, 0, true, false, 17, (32716u << 12) | 5},
        {"far: below the threshold", 17, 150, 0, 0, true, true, 17, (32616u << 12) | 5},
        {"flag 0: pass 21", 25, 50, 0, 0x1, false, false, 21, 5 | ((32716u << 8) & 0x7FF000)},
        {"flag 21: pass 21", 23, 50, 0, 0x200000, true, true, 21, 5 | ((32716u << 8) & 0x7FF000)},
        {"pass 23", 23, 50, 0, 0, true, true, 23, (3u << 20) + (((32716u << 12 | 5) >> 7) & 0xFFFE0) + 5},
        {"depth 32767", 17, 32767, 0, 0, false, false, 17, 5},
    };
    for (const auto& c : cases) {
        header[0] = c.blend << PrimTag::kBlendShift;
        header[1] = c.flags;
        batch.mPass = c.pass;
        batch.mHeader[0] = header[0];
        batch.mHeader[1] = header[1];
        key.mKey = PrimTag::makeKey(c.pass, c.depth, 0);
        mSystem.mAutoReduction = c.autoReduction;
        const uint32_t word = mSystem.batchPassAndPriority(batch, 5, c.reduction, threshold);
        EXPECT_EQ(word & 31, c.expectedPass) << c.what;
        EXPECT_EQ(word >> 5, c.expectedPriority) << c.what;
    }
}

TEST_F(PrimitiveDraw, BatchSetUpTables)
{
    const struct {
        uint32_t flags;
        uint32_t set;
    } sets[] = {
        {0, 0},         {0x80000, 7},  {0x80020, 7}, {0x20, 1},       {0x80000000, 1}, {0x800, 5},
        {0x200001, 12}, {0x280001, 7}, {0x1, 3},     {0x1000001, 10}, {0x2000001, 11}, {0x200000, 9},
        {0x400, 4},     {0x100000, 8}, {0x200, 2},   {0x3000001, 10},
    };
    for (const auto& s : sets)
        EXPECT_EQ(sPrimitive::programSet(s.flags, true), s.set) << std::hex << s.flags;
    EXPECT_EQ(sPrimitive::programSet(0x800, false), 0u) << "parallax off";

    const uint32_t classes[17] = {2, 1, 3, 3, 3, 2, 2, 3, 3, 3, 1, 1, 3, 3, 3, 3, 1};
    for (uint32_t mode = 0; mode < 34; ++mode) {
        const uint32_t header[2] = {mode << PrimTag::kBlendShift | 2, 0};
        EXPECT_EQ(sPrimitive::outputClass(header, 0), classes[mode % 17]) << mode;
        EXPECT_EQ(sPrimitive::outputClass(header, 9), 2u) << "lit program sets";
    }
    const uint32_t noColour[2] = {2, 0x1000}, altLayout[2] = {10, 0};
    EXPECT_EQ(sPrimitive::outputClass(noColour, 3), 0u);
    EXPECT_EQ(sPrimitive::outputClass(altLayout, 3), 0u);

    const struct {
        uint32_t mode;
        uint32_t flags;
        bool secondHalf;
        uint32_t entry;
    } blends[] = {
        {14, 0, false, 14}, {14, 0x40, false, 31}, {14, 0, true, 31}, {34, 0, false, 1}, {17, 0x40, false, 1}};
    for (const auto& b : blends) {
        const uint32_t header[2] = {b.mode << PrimTag::kBlendShift, b.flags};
        EXPECT_EQ(sPrimitive::blendEntry(header, b.secondHalf), b.entry) << b.mode;
    }
    const cBlendState& table = mSystem.getBlendState();
    EXPECT_EQ(table.getState(0), 477u);
    EXPECT_EQ(table.getState(12), table.getState(14));
    EXPECT_EQ(table.getState(29), table.getState(31));
    EXPECT_EQ(table.getState(16), 489u);
    EXPECT_EQ(table.getState(33), 508u);
    EXPECT_EQ(table.getState(99), 478u) << "out of range: entry 1";

    const struct {
        uint32_t flags;
        int32_t func;
        uint32_t index;
    } stencils[] = {{0x2018, 0, 663}, {0x2018, 1, 664}, {0x2008, 0, 659}, {0x2008, 1, 660}, {0x2010, 0, 665},
                    {0x2010, 1, 666}, {0x2000, 0, 661}, {0x2000, 1, 662}, {0x2000, 5, 661}, {0x2000, -1, 661}};
    for (const auto& s : stencils)
        EXPECT_EQ(sPrimitive::depthStencilIndex(s.flags, s.func), s.index) << std::hex << s.flags << " " << s.func;

    const struct {
        float clip;
        uint32_t word;
    } alphas[] = {
        {0.5f, cDraw::kShaderAlphaTest | 4u << cDraw::kAlphaFuncShift | 127u << cDraw::kAlphaRefShift},
        {0.0005f, cDraw::kShaderAlphaTest | 4u << cDraw::kAlphaFuncShift},
        {0.0f, 7u << cDraw::kAlphaFuncShift},
        {-1.0f, 7u << cDraw::kAlphaFuncShift},
    };
    for (const auto& a : alphas)
        EXPECT_EQ(sPrimitive::alphaTestWord(a.clip), a.word) << a.clip;
}

TEST_F(PrimitiveDraw, TheBatchBindsItsBlendDepthStencilAndAlphaTest)
{
    cDraw& list = mLists[0];
    // Stand-in state objects in the slots the tables name.
    auto* blend31 = reinterpret_cast<nDraw::BlendState*>(0x3100);
    auto* stencil664 = reinterpret_cast<nDraw::DepthStencilState*>(0x6640);
    list.setParam(mSystem.getBlendState().getState(31), reinterpret_cast<uintptr_t>(blend31), 0);
    list.setParam(664, reinterpret_cast<uintptr_t>(stencil664), 0);
    mSystem.mPrimStencilFunc = 1;
    mSystem.mPrimStencilRef = 0x5A;
    mSystem.mPrimAlphaClip = 0.5f;
    sPrimitive::begin(&list, nullptr, 0, 0);
    ASSERT_EQ(record(list, 2, 3, 0, 100, 0x2018 | 0x40, 17, 14), 0u);
    sPrimitive::draw(&list, nullptr, 0);
    ASSERT_EQ(indexedDraws(list).size(), 1u);
    // Without a technique the list's state shows what the batch bound.
    const nDraw::DrawState& state = list.getState();
    EXPECT_EQ(state.blend, blend31);
    EXPECT_EQ(state.depthStencil, stencil664);
    EXPECT_EQ(state.pipelineFlags & 0xFF, 0x5Au);
    EXPECT_EQ(list.getShaderWord() & (cDraw::kShaderAlphaTest | 0xFFu << cDraw::kAlphaRefShift),
              cDraw::kShaderAlphaTest | 127u << cDraw::kAlphaRefShift);
    EXPECT_EQ(list.getStateWord() & 31, 17u);
}

TEST_F(PrimitiveDraw, TheBatchBindsItsLayoutTexturesAndBlendHalfFromThePackage)
{
    kx::test::ShaderPackageBuilder b;
    const uint32_t layouts[3] = {b.layout("VertexPrimitive", 2), b.layout("VertexPrimitiveB", 2),
                                 b.layout("VertexPrimitiveModel", 2)};
    const uint32_t textureSlots[2] = {b.texture("TexPrim0"), b.texture("TexPrim1")};
    const uint32_t sizeBlock = b.buffer("CBPrimTexture0", 4);
    b.padTo(477);
    while (b.size() <= 508)
        b.state("blend" + std::to_string(b.size()), rShader2::KIND_BLEND);
    sShader2 shaders(b.build(), false);
    cDraw& list = mLists[0];
    nDraw::Texture* t0 = nDraw::Texture::createShared("g", "t0", 64, 32, 1, 1, 39, 2, 0, 0);
    nDraw::Texture* t1 = nDraw::Texture::createShared("g", "t1", 16, 16, 1, 1, 39, 2, 0, 0);
    const struct {
        uint32_t kind;
        uint16_t layers;
        uint32_t layout;
        uint32_t blendIndex; // the state of blend mode 0 or of its second half
    } rows[] = {{2, 1, 0, 477}, {10, 1, 1, 477}, {17, 1, 2, 477}, {2, 0x3, 0, 490}};
    for (const auto& row : rows) {
        list.resetState();
        list.setLayerMask(row.layers);
        ASSERT_EQ(sPrimitive::begin(&list, nullptr, 0, 0), 0u);
        cPrim* prim = mSystem.setupPrim(&list, 17, nullptr);
        PrimTexSet set;
        set.mFlags = PrimTexSet::TEXTURE0_DEVICE | PrimTexSet::TEXTURE1;
        set.mpTexture[0] = t0;
        set.mpTexture[1] = t1;
        prim->setTextureSet(set);
        ASSERT_EQ(record(list, row.kind, 4, 0, 10, 0, 17, 0, prim->mTexHandle), 0u);
        sPrimitive::draw(&list, nullptr, 0);
        EXPECT_EQ(list.getState().samplerWords[0], b.id(layouts[row.layout])) << row.kind;
        EXPECT_EQ(list.getParam(textureSlots[0]).mValue, reinterpret_cast<uintptr_t>(t0));
        EXPECT_EQ(list.getParam(textureSlots[1]).mValue, reinterpret_cast<uintptr_t>(t1));
        const auto* size = reinterpret_cast<const float*>(list.getParam(sizeBlock).mValue);
        ASSERT_NE(size, nullptr);
        EXPECT_FLOAT_EQ(size[0], 1.0f / 64);
        EXPECT_FLOAT_EQ(size[1], 1.0f / 32);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(list.getState().blend), list.getParam(row.blendIndex).mValue)
            << "layers " << row.layers;
        EXPECT_NE(list.getState().blend, nullptr);
    }
    t0->release();
    t1->release();
}

TEST_F(PrimitiveDraw, SceneInputsComeFromTheSceneOrTheOverride)
{
    kx::test::ShaderPackageBuilder b;
    const uint32_t inputs[2] = {b.texture("TexPrimScene1"), b.texture("TexPrimScene2")};
    sShader2 shaders(b.build(), false);
    nDraw::SceneDesc desc;
    desc.width = 64;
    desc.height = 32;
    desc.attributes = nDraw::Scene::ATTR_READABLE_DEPTH | nDraw::Scene::ATTR_DISTORTION;
    nDraw::Scene scene(desc);
    ASSERT_NE(scene.mpReadableDepth, nullptr);
    ASSERT_NE(scene.mpTempDistortionTex, nullptr);
    nDraw::Texture* capture = nDraw::Texture::createShared("g", "capture", 16, 16, 1, 1, 39, 2, 0, 0);
    cDraw& list = mLists[0];
    const auto bound = [&](uint32_t i) { return reinterpret_cast<nDraw::Texture*>(list.getParam(inputs[i]).mValue); };
    const auto drawOne = [&] {
        ASSERT_EQ(sPrimitive::begin(&list, nullptr, 0, 0), 0u);
        ASSERT_EQ(record(list, 2, 3, 0, 10), 0u);
        sPrimitive::draw(&list, nullptr, 0);
    };

    // Without a scene only an override reaches input 2.
    list.resetState();
    drawOne();
    EXPECT_EQ(bound(0), nullptr);
    EXPECT_EQ(bound(1), nullptr);
    mSystem.mpSceneTexture = capture;
    drawOne();
    EXPECT_EQ(bound(0), nullptr);
    EXPECT_EQ(bound(1), capture);

    // A scene gives its readable depth and its colour copy; the override
    // still wins input 2.
    list.setScene(&scene);
    drawOne();
    EXPECT_EQ(bound(0), scene.mpReadableDepth);
    EXPECT_EQ(bound(1), capture);
    mSystem.mpSceneTexture = nullptr;
    drawOne();
    EXPECT_EQ(bound(1), scene.mpTempDistortionTex);
    list.setScene(nullptr);
    capture->release();
}

TEST(PrimitivePrograms, HeadersChooseTheOptionOfEachRole)
{
    using P = sPrimitive;
    uint32_t slot4[11] = {};
    slot4[10] = 0x12; // mode 2
    uint32_t slot6[3] = {0, 0, uint32_t(-5)};
    const void* param[8] = {nullptr, nullptr, nullptr, nullptr, slot4, nullptr, slot6, nullptr};
    const struct {
        uint32_t kind;
        uint32_t blend;
        uint32_t flags;
        uint32_t textures;
        bool occlusion;
        std::vector<std::pair<uint32_t, uint32_t>> options;
    } rows[] = {
        {2,
         0,
         0,
         0,
         false,
         {{P::ROLE_VERTEX, 0},
          {P::ROLE_MAIN, 0},
          {P::ROLE_SET, 0},
          {P::ROLE_OUTPUT, 2},
          {P::ROLE_INPUT_PAIR, 0},
          {P::ROLE_TEXTURE_MODE, 3},
          {P::ROLE_KIND, 2},
          {P::ROLE_KIND_ALT, 0}}},
        {2,
         1,
         0x100 | 0x400000,
         0x3,
         false,
         {{P::ROLE_VERTEX, 1},
          {P::ROLE_OUTPUT, 1},
          {P::ROLE_OUTPUT_SECOND, 1},
          {P::ROLE_TEXTURES, 3},
          {P::ROLE_KIND_ALT, 1}}},
        {9, 0, 0x200, 0, false, {{P::ROLE_MAIN, 1}, {P::ROLE_KIND, 4}, {P::ROLE_OUTPUT, 0}, {P::ROLE_TEXTURE_MODE, 0}}},
        {3, 0, 0x1 | 0x200, 0, false, {{P::ROLE_SET, 3}, {P::ROLE_MAIN, 1}, {P::ROLE_OUTPUT, 2}, {P::ROLE_KIND, 1}}},
        {3, 0, 0x200001, 0, false, {{P::ROLE_SET, 12}, {P::ROLE_MAIN, 0}}},
        {4, 0, 0x400, 0, false, {{P::ROLE_MAIN, 2}, {P::ROLE_KIND, 3}}},
        {2, 0, 0x800 | 0x4, 0, false, {{P::ROLE_PARALLAX, 1}, {P::ROLE_TEXTURE_MODE, 1}}},
        {10, 0, 0x800, 0, false, {{P::ROLE_TEXTURE_MODE, 2}, {P::ROLE_KIND, 5}}},
        {2, 0, 0x20, 0, true, {{P::ROLE_INPUT_PAIR, 2}, {P::ROLE_INPUT_THIRD, 1}, {P::ROLE_SET, 0}}},
        {13,
         0,
         0x80000000,
         0,
         false,
         {{P::ROLE_INPUT_PAIR, 1},
          {P::ROLE_INPUT_THIRD, 2},
          {P::ROLE_LAST, 1},
          {P::ROLE_KIND, 6},
          {P::ROLE_KIND_ALT, 1}}},
        {17, 0, 0x80000 | 0x800000, 0, false, {{P::ROLE_INPUT_19, 1}, {P::ROLE_INPUT_23, 2}, {P::ROLE_KIND, 7}}},
        {18,
         0,
         0x40000000 | 0x40000 | 0x4000000,
         0,
         false,
         {{P::ROLE_INPUT_29, 4}, {P::ROLE_COMMON_A, 1}, {P::ROLE_COMMON_B, 1}, {P::ROLE_KIND, 8}}},
        {2, 0, 0x20000000, 0, false, {{P::ROLE_INPUT_29, 1}, {P::ROLE_INPUT_23, 0}}},
        {12, 0, 0, 0, false, {{P::ROLE_KIND, P::kKeep}, {P::ROLE_KIND_ALT, P::kKeep}}},
    };
    for (const auto& row : rows) {
        const uint32_t header[2] = {row.kind | row.blend << PrimTag::kBlendShift, row.flags};
        const uint32_t set = P::programSet(row.flags, true);
        uint8_t out[P::ROLE_NUM];
        P::chooseProgramInputs(header, set, P::outputClass(header, set), row.textures, param, row.occlusion, out);
        for (const auto& [role, option] : row.options)
            EXPECT_EQ(out[role], option) << "kind " << row.kind << " flags " << std::hex << row.flags << " role "
                                         << std::dec << role;
        for (uint32_t role : {P::ROLE_SCENE_CLAMP, P::ROLE_SCREEN_LAYOUT, P::ROLE_MODEL_EXTRA})
            EXPECT_EQ(out[role], P::kKeep) << "chosen by the slice and the model draw";
    }
    // Without slot 6's data the sign counts as zero.
    const uint32_t header[2] = {2, 0x40000000};
    uint8_t out[P::ROLE_NUM];
    P::chooseProgramInputs(header, 0, 2, 0, nullptr, false, out);
    EXPECT_EQ(out[P::ROLE_INPUT_29], 5u);
}

TEST_F(PrimitiveDraw, BatchesAndSlicesSetTheRolesSwitchesToTheChosenOptions)
{
    kx::test::ShaderPackageBuilder b;
    const uint32_t output = b.function("SPrimOutput");
    const uint32_t outputOptions[3] = {0, b.function("SPrimOutput1"), b.function("SPrimOutput2")};
    const uint32_t kind = b.function("SPrimKind");
    const uint32_t kindTwo = b.function("SPrimKind2");
    const uint32_t clamp = b.function("SPrimSceneClamp");
    const uint32_t clampTwo = b.function("SPrimSceneClamp2");
    sShader2 shaders(b.build(), false);
    cDraw& list = mLists[0];
    list.resetState();
    const auto selects = [&](uint32_t slot, uint32_t option) {
        return list.getParam(slot) == sShader2::Param{shaders.getDefaults()[option].mValue,
                                                      option == slot ? slot : shaders.makeObjectCode(option)};
    };
    mSystem.mSceneClampType = 2;
    // Blend modes 1, 0 and 2 give output classes 1, 2 and 3; the package
    // has no option 3, so class 3 takes the switch's default.
    const uint32_t classes[3][2] = {{1, outputOptions[1]}, {0, outputOptions[2]}, {2, output}};
    for (const auto& [blend, option] : classes) {
        ASSERT_EQ(sPrimitive::begin(&list, nullptr, 0, 0), 0u);
        ASSERT_EQ(record(list, 2, 3, 0, 10, 0, 17, blend), 0u);
        sPrimitive::draw(&list, nullptr, 0);
        EXPECT_TRUE(selects(output, option)) << blend;
        EXPECT_TRUE(selects(kind, kindTwo));
        EXPECT_TRUE(selects(clamp, clampTwo));
    }
}

TEST_F(PrimitiveDraw, ParameterSlotCopies)
{
    uint32_t source[20];
    for (uint32_t i = 0; i < 20; ++i)
        source[i] = i == 5 ? 0x04030201u : i == 6 ? 0xFF000080u : i == 2 ? uint32_t(-3) : 0x3F800000u + i;
    auto f = [&](uint32_t i) {
        float value;
        std::memcpy(&value, &source[i], 4);
        return value;
    };
    float out[28];
    ASSERT_EQ(sPrimitive::copyParamSlot(4, source, out), 8u);
    const uint32_t order[8] = {0, 1, 2, 8, 4, 5, 6, 9};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(std::memcmp(&out[i], &source[order[i]], 4), 0) << "slot 4, " << i;
    ASSERT_EQ(sPrimitive::copyParamSlot(2, source, out), 4u);
    EXPECT_FLOAT_EQ(out[1], f(1));
    EXPECT_FLOAT_EQ(out[3], 16.0f);
    ASSERT_EQ(sPrimitive::copyParamSlot(5, source, out), 28u);
    EXPECT_FLOAT_EQ(out[4], f(3));
    EXPECT_FLOAT_EQ(out[8], 1.0f / 255.0f);
    EXPECT_FLOAT_EQ(out[11], 4.0f / 255.0f);
    EXPECT_FLOAT_EQ(out[12], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(out[15], 1.0f);
    EXPECT_FLOAT_EQ(out[16], f(8));
    EXPECT_FLOAT_EQ(out[27], f(19));
    EXPECT_EQ(out[3], 0.0f) << "not written";
    ASSERT_EQ(sPrimitive::copyParamSlot(6, source, out), 8u);
    EXPECT_FLOAT_EQ(out[0], f(3));
    EXPECT_FLOAT_EQ(out[4], f(0));
    EXPECT_FLOAT_EQ(out[6], -3.0f) << "word 2 as a number";
    ASSERT_EQ(sPrimitive::copyParamSlot(7, nullptr, out), 8u);
    const float nullSeven[8] = {0, 0, 0, 0, 1, 0, 1, 1};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(out[i], nullSeven[i]) << i;
    ASSERT_EQ(sPrimitive::copyParamSlot(1, nullptr, out), 4u);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_EQ(sPrimitive::copyParamSlot(0, source, out), 0u) << "slot 0 sets up lights instead";
}

TEST_F(PrimitiveDraw, SliceConstants)
{
    cDraw& list = mLists[0];
    list.setViewport({100, 50, 740, 410});
    mSystem.mNearEnd = mSystem.mNearStart; // no fade: 0
    float a[16], b[15];
    mSystem.fillSliceConstants(list, nullptr, a, b);
    EXPECT_FLOAT_EQ(a[0], 1.0f / 640);
    EXPECT_FLOAT_EQ(a[1], -1.0f / 360);
    EXPECT_FLOAT_EQ(a[3], 1.0f / 360);
    EXPECT_FLOAT_EQ(a[4], 0.0f) << "no scene texture";
    EXPECT_FLOAT_EQ(a[8], 0.05f);
    EXPECT_FLOAT_EQ(a[13], -1.0f / 720);
    EXPECT_FLOAT_EQ(b[1], 0.0f);
    EXPECT_FLOAT_EQ(b[3], 1.0f / 1024);
    EXPECT_FLOAT_EQ(b[7], 64.0f);
    EXPECT_FLOAT_EQ(b[8], 1.0f / 200);
    EXPECT_FLOAT_EQ(b[9], -4.0f);
    EXPECT_FLOAT_EQ(b[13], 0.0f);
}

TEST_F(PrimitiveDraw, LayersOverSeveralListsSliceTheMergedTags)
{
    cDraw* lists[3] = {&mLists[0], &mLists[1], &mLists[2]};
    // An empty layer draws nothing and still pops on every recorder.
    ASSERT_EQ(sPrimitive::begin(&mLists[0], lists, 3, 4), 0u);
    for (uint32_t i = 0; i < sPrimitive::kPrimNum; ++i)
        EXPECT_EQ(mSystem.getPrim(i)->getLayerNum(), 1u) << i;
    EXPECT_EQ(sPrimitive::draw(&mLists[0], lists, 3), 0u);
    for (uint32_t i = 0; i < sPrimitive::kPrimNum; ++i)
        EXPECT_EQ(mSystem.getPrim(i)->getLayerNum(), 0u) << i;
    EXPECT_TRUE(indexedDraws(mLists[0]).empty());
    EXPECT_EQ(sPrimitive::draw(&mLists[0], lists, 3), sPrimitive::kFailed) << "nothing left to pop";
    EXPECT_EQ(sPrimitive::draw(&mLists[0], nullptr, 0), cPrimTagList::kStackEmpty);

    // Ten tags in states of their own: three slices of 3, 3 and 4 batches,
    // the slice number in the low bits of each batch's priority.
    ASSERT_EQ(sPrimitive::begin(&mLists[0], lists, 3, 4), 0u);
    for (uint32_t i = 0; i < 10; ++i)
        ASSERT_EQ(record(mLists[0], 2, 3, 10 * i, int32_t(100 * i), i << 3 & 0x18, 17, i), 0u);
    ASSERT_EQ(sPrimitive::draw(&mLists[0], lists, 3), 0u);
    std::map<uint32_t, uint32_t> perSlice;
    for (const cDraw::Tag& tag : mLists[0].getTags()) {
        const auto* command = static_cast<const cDraw::DrawCommand*>(render().getCommand(tag.mValue));
        if ((command->mHeader >> cDraw::kKindShift & cDraw::kKindMask) == cDraw::KIND_DRAW_INDEXED)
            ++perSlice[tag.mKey & 0xFFF];
    }
    EXPECT_EQ(perSlice, (std::map<uint32_t, uint32_t>{{0, 3}, {1, 3}, {2, 4}}));
}

TEST(PrimitiveMerge, EqualsAStableSortOfTheRunsFromTheLastToTheFirst)
{
    std::mt19937 random(11);
    std::vector<std::vector<PrimTagKey>> runs(sPrimitive::kPrimNum);
    uint32_t tag = 0;
    for (auto& run : runs) {
        run.resize(random() % 300);
        for (PrimTagKey& key : run)
            key = {uint32_t(random() % 7) << 29 | uint32_t(random() % 4), tag++}; // many ties
        std::vector<PrimTagKey> scratch(run.size());
        cPrim::sortKeys(run.data(), uint32_t(run.size()), scratch.data());
    }
    sPrimitive::MergeRun merge[sPrimitive::kPrimNum];
    std::vector<PrimTagKey> oracle;
    for (uint32_t i = 0; i < sPrimitive::kPrimNum; ++i) {
        merge[i] = {runs[i].data(), 0, 0, uint32_t(runs[i].size())};
        const auto& run = runs[sPrimitive::kPrimNum - 1 - i];
        oracle.insert(oracle.end(), run.begin(), run.end());
    }
    std::stable_sort(oracle.begin(), oracle.end(), [](auto& a, auto& b) { return a.mKey > b.mKey; });
    std::vector<PrimTagKey> merged(tag);
    sPrimitive::mergeRuns(merge, sPrimitive::kPrimNum, merged.data(), tag);
    EXPECT_EQ(merged, oracle);
}

TEST_F(PrimitiveDraw, AfterWarmUpRecordingLocksOnlyPerBlock)
{
    cDraw& list = mLists[0];
    const int textures[3] = {};
    auto recordFrame = [&] {
        mSystem.resetFrame();
        sPrimitive::begin(&list, nullptr, 0, 0);
        for (uint32_t i = 0; i < 200; ++i) {
            cPrim* prim = mSystem.setupPrim(&list, 17, this);
            prim->setTexture(&textures[i % 3]);
            ASSERT_EQ(record(list, 2, 4, i, int32_t(i)), 0u);
        }
        sPrimitive::draw(&list, nullptr, 0);
    };
    recordFrame();
    const uint32_t before = mSystem.getBlockGrantNum();
    recordFrame();
    // 200 x 4 vertices fit one 128 KiB block; three texture sets one block.
    EXPECT_EQ(mSystem.getBlockGrantNum() - before, 2u);
}

TEST_F(PrimitiveDraw, CreationAndTermination)
{
    EXPECT_EQ(mSystem.getState(), 1u);
    KxPropertyList properties;
    mSystem.registerProperties(&properties);
    EXPECT_EQ(properties.getCount(), 31u);
    EXPECT_STREQ(properties.getAt(0)->mName, "mOcclusionVTF");
    EXPECT_STREQ(properties.getAt(30)->mName, "mVirtualScrH");
    EXPECT_EQ(properties.find("mVirtualScrW")->getAsInt(), 1280);
    EXPECT_EQ(properties.find("mReductionDist")->getAsInt(), 100);
    mSystem.terminate();
    EXPECT_EQ(mSystem.getState(), 2u);
    EXPECT_EQ(mSystem.getPrim(0), nullptr);
    EXPECT_EQ(sPrimitive::begin(&mLists[0], nullptr, 0, 1), cPrimTagList::kStackFull);
    mSystem.create(4096, 48 * 16);
    EXPECT_EQ(mSystem.getState(), 1u);
    EXPECT_EQ(sPrimitive::begin(&mLists[0], nullptr, 0, 1), 0u);
}

} // namespace
