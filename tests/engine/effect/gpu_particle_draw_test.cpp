#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/effect/gpu_particle.h"
#include "engine/effect/gpu_particle_context.h"
#include "engine/effect/gpu_particle_context_static.h"
#include "engine/effect/gpu_particle_shader.h"
#include "engine/render/shader_system.h"
#include "engine/render/state_object.h"
#include "engine/render/texture.h"
#include "engine/render/texture_resource.h"
#include "engine/render/vertex_buffer.h"
#include "tests/engine/effect/gpu_particle_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

using kx::test::GpuParticleFixture;
using kx::test::ParticleVertex;
using Objects = sGpuParticle::ShaderObjects;

constexpr uint32_t kAuto = uint32_t(cGpuParticleContext::kAutoPriority);
constexpr uint32_t kPriorityField = 0x7FFFFFF;

// Flag words with a blend mode and flag word 1.
struct Flags {
    uint32_t words[2];
    Flags(uint32_t blend = 0, uint32_t flags1 = 0) : words{blend << 5, flags1} {}
};

class GpuParticleDraw : public GpuParticleFixture {
protected:
    GpuParticleDraw()
    {
        system().mAlphaClip = 0.0f;
        beginFrame();
        mpQuad = system().createQuadContext(8);
    }
    ~GpuParticleDraw() override { endFrame(); }

    // Prepares the quad context on list and pushes one quad per depth
    // (view depth d: z = -d).
    void pushQuads(cDraw& l, std::initializer_list<float> depths)
    {
        ASSERT_EQ(mpQuad->prepare(&l), 0);
        for (float d : depths) {
            const ParticleVertex v{0.5f, 0.25f, -d, 0xFFFFFFFF};
            ASSERT_EQ(mpQuad->push(&l, &v), 0);
        }
    }
    // One quad at view depth d drawn into pass with priority; the state
    // word the draw left.
    uint32_t drawAt(float d, uint32_t pass, int32_t priority = cGpuParticleContext::kAutoPriority,
                    const Flags& flags = {})
    {
        cDraw& l = list(0);
        pushQuads(l, {d});
        EXPECT_EQ(mpQuad->draw(&l, pass, 1, flags.words, priority), 0);
        return l.getStateWord();
    }
    uint32_t tag() const { return mpQuad->getTag(); }

    cGpuParticleContextQuad* mpQuad = nullptr;
};

TEST_F(GpuParticleDraw, AutomaticKeyComesFromTheFirstVertexDepth)
{
    struct Case {
        const char* name;
        float depth;
        uint32_t key;
    };
    const Case cases[] = {
        {"in front", 50.0f, (32767 - 50) << 12},
        {"fraction truncated", 10.9f, (32767 - 10) << 12},
        {"behind the camera", -10.0f, 32767u << 12},
        {"beyond range", 40000.0f, 0},
        {"not representable", 1e20f, 32767u << 12},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 32767u << 12},
    };
    for (const Case& c : cases) {
        // Outside passes 17, 19 and 21 the priority is the key's complement.
        const uint32_t word = drawAt(c.depth, 5);
        EXPECT_EQ(word & 31, 5u) << c.name;
        EXPECT_EQ(word >> 5, kPriorityField - c.key) << c.name;
        EXPECT_EQ(cGpuParticleContext::depthKey(&list(0), std::array<float, 3>{0, 0, -c.depth}.data()), c.key)
            << c.name;
    }
}

TEST_F(GpuParticleDraw, PriorityWordsInsideAndOutsideTheSortedPasses)
{
    // Pass 5: nearer draws get smaller priorities; 17, 19, 21: far first.
    EXPECT_LT(drawAt(10, 5) >> 5, drawAt(20, 5) >> 5);
    for (uint32_t pass : {17u, 19u, 21u}) {
        const uint32_t near = drawAt(10, pass), far = drawAt(20, pass);
        EXPECT_EQ(near & 31, pass);
        EXPECT_GT(near >> 5, far >> 5) << pass;
        EXPECT_EQ(near >> 5, ((32767u - 10) << 12) + tag()) << pass;
    }
    // An explicit priority sorts like depth 32767 - p in every pass.
    for (uint32_t pass : {5u, 17u}) {
        const uint32_t word = drawAt(10, pass, 300);
        EXPECT_EQ(word & 31, pass);
        EXPECT_EQ(word >> 5, (300u << 12) + tag()) << pass;
    }
    EXPECT_EQ(drawAt(10, 5, 0x18000 | 7) >> 5, (7u << 12) + tag()) << "the low 15 bits";
    EXPECT_LT(tag(), 4096u);
}

TEST_F(GpuParticleDraw, AutomaticReductionMovesNearDrawsOfPass17To19)
{
    system().mAutoReduction = true;
    system().mReductionDist = 100;
    struct Case {
        const char* name;
        float depth;
        int32_t priority;
        Flags flags;
        uint32_t pass;
    };
    const Case cases[] = {
        {"near", 50, cGpuParticleContext::kAutoPriority, {}, 19},
        {"additive near", 50, cGpuParticleContext::kAutoPriority, {1}, 19},
        {"far", 150, cGpuParticleContext::kAutoPriority, {}, 17},
        {"never reduced", 50, cGpuParticleContext::kAutoPriority, {0, 0x2}, 17},
        {"blend mode 2", 50, cGpuParticleContext::kAutoPriority, {2}, 17},
        {"explicit near", 1000, 32767 - 50, {}, 19},
        {"explicit far", 10, 32767 - 150, {}, 17},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawAt(c.depth, 17, c.priority, c.flags) & 31, c.pass) << c.name;
    system().mAutoReduction = false;
    EXPECT_EQ(drawAt(50, 17) & 31, 17u);
}

TEST_F(GpuParticleDraw, AlphaTestDepthRasterizerAndBlendStates)
{
    // Stand-in state objects in the slots the presets and the blend table
    // name (no package: the list's slots are read as they are).
    cDraw& l = list(1);
    l.setLayerMask(0x3);
    auto fake = [](uintptr_t v) { return v << 4; };
    const uint32_t depthSlots[4] = {655, 656, 657, 658};
    for (uint32_t slot : depthSlots)
        l.setParam(slot, fake(slot), 0);
    l.setParam(Objects::kDynamicRasterizer, fake(Objects::kDynamicRasterizer), 0);
    const cBlendState& blends = system().getBlendState();
    for (uint32_t i = 0; i < cBlendState::kEntryNum; ++i)
        l.setParam(blends.getState(i) & sShader2::kIndexMask, fake(1000 + i), 0);

    struct Case {
        const char* name;
        float alphaClip;
        Flags flags;
        uint32_t depthSlot;
        uint32_t blendEntry;
        uint32_t alphaWord;
    };
    constexpr uint32_t kTestOn = cDraw::kShaderAlphaTest | 4u << cDraw::kAlphaFuncShift;
    constexpr uint32_t kTestOff = 7u << cDraw::kAlphaFuncShift;
    const Case cases[] = {
        {"both bits", 0.01f, {3, 0x18}, 655, 20, kTestOn | 2u << cDraw::kAlphaRefShift},
        {"bit 3", 0.5f, {0, 0x08}, 656, 17, kTestOn | 127u << cDraw::kAlphaRefShift},
        {"bit 4", 0.0f, {16, 0x10}, 657, 33, kTestOff},
        {"neither, past the table", -1.0f, {40, 0}, 658, 1, kTestOff},
    };
    for (const Case& c : cases) {
        system().mAlphaClip = c.alphaClip;
        ASSERT_EQ(mpQuad->prepare(&l), 0);
        const ParticleVertex v{0, 0, -5};
        mpQuad->push(&l, &v);
        ASSERT_EQ(mpQuad->draw(&l, 17, 1, c.flags.words, cGpuParticleContext::kAutoPriority), 0) << c.name;
        const nDraw::DrawState& state = l.getState();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(state.depthStencil), fake(c.depthSlot)) << c.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(state.rasterizer), fake(Objects::kDynamicRasterizer)) << c.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(state.blend), fake(1000 + c.blendEntry)) << c.name;
        EXPECT_EQ(state.blendFactor, 0xFFFFFFFFu);
        constexpr uint32_t kMask =
            cDraw::kShaderAlphaTest | 0xFFu << cDraw::kAlphaFuncShift | 0xFFu << cDraw::kAlphaRefShift;
        EXPECT_EQ(l.getShaderWord() & kMask, c.alphaWord) << c.name;
    }
    // Without viewport 1 the first half.
    EXPECT_EQ(cGpuParticleContext::blendIndex(3, false), 3u);
    EXPECT_EQ(cGpuParticleContext::blendIndex(17, false), 17u);
    EXPECT_EQ(cGpuParticleContext::blendIndex(17, true), 1u);
}

TEST_F(GpuParticleDraw, QuadDrawGeneratesItsStripAndCopiesTheStagedBytes)
{
    cDraw& l = list(4);
    pushQuads(l, {10, 11, 12, 13});
    const auto& r = mpQuad->getRecord(4);
    const uint8_t* frameVertices = r.mpFrameVertices;
    const auto* frameIndices = reinterpret_cast<const uint16_t*>(r.mpFrameIndices);
    const uint32_t vertexOffset = r.mFrameVertexOffset, indexOffset = r.mFrameIndexOffset;
    // A count below the items written draws that many; 3 of 4.
    ASSERT_EQ(mpQuad->draw(&l, 17, 3, Flags().words, cGpuParticleContext::kAutoPriority), 0);
    const std::vector<uint16_t> expected = {0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 7, 8, 8, 9, 10, 11, 11};
    EXPECT_EQ(std::vector<uint16_t>(frameIndices, frameIndices + 17), expected);
    const auto* v = reinterpret_cast<const ParticleVertex*>(frameVertices);
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(v[i].z, -float(10 + i / 4)) << i;
    const auto draws = drawsOf(l);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->mHeader >> cDraw::kKindShift & cDraw::kKindMask, uint32_t(cDraw::KIND_DRAW_INDEXED));
    EXPECT_EQ(draws[0]->mCount, 17u);
    EXPECT_EQ(draws[0]->mFirst, indexOffset / 2);
    EXPECT_EQ(draws[0]->mpStream->offsets[0], vertexOffset);
    EXPECT_EQ(draws[0]->mpStream->strides[0], 32u);
    EXPECT_EQ(draws[0]->mpStream->buffers[0], system().getFrameVertexBuffer());
    EXPECT_EQ(draws[0]->mpStream->indexBuffer, system().getFrameIndexBuffer());
    EXPECT_EQ(r.mState, uint32_t(cGpuParticleContext::STATE_IDLE));
    EXPECT_EQ(r.mDrawn, 3u);
    EXPECT_EQ(r.mCount, 0u);
    EXPECT_EQ(l.getShaderWord() >> 21 & 0xFF, 4u) << "triangle strip";
    // A larger count draws only what was written; a second prepare in the
    // frame reserves fresh memory.
    pushQuads(l, {10, 11});
    EXPECT_NE(mpQuad->getRecord(4).mFrameVertexOffset, vertexOffset);
    ASSERT_EQ(mpQuad->draw(&l, 17, 100, Flags().words, cGpuParticleContext::kAutoPriority), 0);
    EXPECT_EQ(drawsOf(l).back()->mCount, 11u);
    EXPECT_EQ(r.mDrawn, 5u);
}

TEST_F(GpuParticleDraw, LinePointAndStripDrawsCopyTheirSizes)
{
    cDraw& l = list(2);
    cGpuParticleContextLine* line = system().createLineContext(4);
    cGpuParticleContextPoint* point = system().createPointContext(4);
    cGpuParticleContextStrip* strip = system().createStripContext(4);

    ASSERT_EQ(line->prepare(&l), 0);
    auto& lr = line->getRecord(2);
    auto* lv = reinterpret_cast<ParticleVertex*>(lr.mpVertexWrite);
    for (uint32_t i = 0; i < 4; ++i)
        lv[i] = {float(i), 0, -3};
    lr.mCount = 2;
    const uint8_t* lineFrame = lr.mpFrameVertices;
    ASSERT_EQ(line->draw(&l, 5, 9, Flags().words, cGpuParticleContext::kAutoPriority), 0);
    EXPECT_EQ(std::memcmp(lineFrame, lv, 4 * 32), 0);
    EXPECT_EQ(drawsOf(l).back()->mHeader >> cDraw::kKindShift & cDraw::kKindMask, uint32_t(cDraw::KIND_DRAW));
    EXPECT_EQ(drawsOf(l).back()->mCount, 4u);
    EXPECT_EQ(l.getShaderWord() >> 21 & 0xFF, 1u) << "line list";

    ASSERT_EQ(point->prepare(&l), 0);
    const ParticleVertex pv{1, 2, -3};
    point->push(&l, &pv);
    const uint32_t pointOffset = point->getRecord(2).mFrameVertexOffset;
    ASSERT_EQ(point->draw(&l, 5, 1, Flags().words, cGpuParticleContext::kAutoPriority), 0);
    EXPECT_EQ(drawsOf(l).back()->mCount, 1u);
    EXPECT_EQ(drawsOf(l).back()->mpStream->offsets[0], pointOffset);
    EXPECT_EQ(l.getShaderWord() >> 21 & 0xFF, 0u) << "point list";

    // Strip: the caller's counts, clamped to the limits (8 vertices, 1032
    // indices).
    EXPECT_EQ(strip->draw(&l, 5, 1, Flags().words, cGpuParticleContext::kAutoPriority),
              cGpuParticleContext::RESULT_REFUSED)
        << "nothing written";
    ASSERT_EQ(strip->prepare(&l), 0);
    auto& sr = strip->getRecord(2);
    auto* sv = reinterpret_cast<ParticleVertex*>(sr.mpVertexWrite);
    auto* si = reinterpret_cast<uint16_t*>(sr.mpIndexWrite);
    for (uint32_t i = 0; i < 8; ++i)
        sv[i] = {float(i), 0, -3};
    for (uint32_t i = 0; i < 1032; ++i)
        si[i] = uint16_t(i % 8);
    auto& counters = strip->getCounters(2);
    counters.mVertexCount = 50;
    counters.mIndexCount = 5000;
    sr.mCount = 3;
    const uint8_t* stripVertices = sr.mpFrameVertices;
    const auto* stripIndices = reinterpret_cast<const uint16_t*>(sr.mpFrameIndices);
    ASSERT_EQ(strip->draw(&l, 5, 0, Flags().words, cGpuParticleContext::kAutoPriority), 0);
    EXPECT_EQ(drawsOf(l).back()->mCount, 1032u);
    EXPECT_EQ(std::memcmp(stripVertices, sv, 8 * 32), 0);
    EXPECT_EQ(stripIndices[1031], 7u);
    EXPECT_EQ(sr.mDrawn, 3u);
    EXPECT_EQ(counters.mVertexLimit, 0u) << "the five counters are cleared";
    EXPECT_EQ(counters.mpRecord, &sr);
}

TEST_F(GpuParticleDraw, RefusalsChangeNothing)
{
    cDraw& l = list(0);
    const ParticleVertex v{0, 0, -5};
    EXPECT_EQ(mpQuad->draw(&l, 17, 1, Flags().words, 0), cGpuParticleContext::RESULT_REFUSED) << "not prepared";
    ASSERT_EQ(mpQuad->prepare(&l), 0);
    EXPECT_EQ(mpQuad->draw(&l, 17, 1, Flags().words, 0), cGpuParticleContext::RESULT_NOTHING_TO_DRAW);
    mpQuad->push(&l, &v);
    EXPECT_EQ(mpQuad->draw(&l, 17, 0, Flags().words, 0), cGpuParticleContext::RESULT_NOTHING_TO_DRAW);
    EXPECT_EQ(mpQuad->draw(&l, 17, 1, Flags().words, -1), cGpuParticleContext::RESULT_NEGATIVE_PRIORITY);
    system().mDrawParticle = false;
    EXPECT_EQ(mpQuad->draw(&l, 17, 1, Flags().words, 0), 0);
    system().mDrawParticle = true;
    EXPECT_TRUE(drawsOf(l).empty());
    EXPECT_EQ(mpQuad->getRecord(0).mState, uint32_t(cGpuParticleContext::STATE_PREPARED));
    EXPECT_EQ(mpQuad->getRecord(0).mCount, 1u);
    EXPECT_EQ(mpQuad->draw(&l, 17, 1, Flags().words, 0), 0);
    EXPECT_EQ(drawsOf(l).size(), 1u);
}

TEST_F(GpuParticleDraw, DrawnItemsAreSummedAtTheFrameEnd)
{
    pushQuads(list(0), {1, 2, 3, 4, 5});
    ASSERT_EQ(mpQuad->draw(&list(0), 17, 5, Flags().words, kAuto), 0);
    pushQuads(list(2), {1, 2, 3});
    ASSERT_EQ(mpQuad->draw(&list(2), 17, 3, Flags().words, kAuto), 0);
    cGpuParticleContextPoint* point = system().createPointContext(2);
    ASSERT_EQ(point->prepare(&list(7)), 0);
    const ParticleVertex v{};
    point->push(&list(7), &v);
    ASSERT_EQ(point->draw(&list(7), 5, 1, Flags().words, kAuto), 0);
    endFrame();
    EXPECT_EQ(system().getContextDrawNum(), 9u);
    EXPECT_EQ(mpQuad->getRecord(0).mDrawn, 0u);
    beginFrame();
    endFrame();
    EXPECT_EQ(system().getContextDrawNum(), 0u);
    // Drawing off: prepared and filled, nothing recorded or counted.
    beginFrame();
    system().mDrawParticle = false;
    pushQuads(list(0), {1});
    EXPECT_EQ(mpQuad->draw(&list(0), 17, 1, Flags().words, kAuto), 0);
    EXPECT_TRUE(drawsOf(list(0)).empty());
    endFrame();
    EXPECT_EQ(system().getContextDrawNum(), 0u);
    beginFrame();
}

// The particle shader objects of a package: switches with options 1-4,
// techniques and blocks.
class GpuParticleSwitches : public GpuParticleDraw {
protected:
    GpuParticleSwitches()
    {
        kx::test::ShaderPackageBuilder b;
        for (uint32_t s = 0; s < Objects::SW_NUM; ++s) {
            mSwitch[s] = b.function(Objects::kSwitchNames[s]);
            for (uint32_t k = 1; k <= Objects::kMaxOption; ++k)
                mOption[s][k] = b.function(Objects::kSwitchNames[s] + std::to_string(k));
            mOption[s][0] = mSwitch[s];
        }
        mFade = b.buffer(Objects::kBlockNames[Objects::BLOCK_FADE], 4);
        mTextureBlock = b.buffer(Objects::kBlockNames[Objects::BLOCK_TEXTURE], 12);
        mRange = b.buffer(Objects::kBlockNames[Objects::BLOCK_RANGE], 8);
        mStaticBlock = b.buffer(Objects::kBlockNames[Objects::BLOCK_STATIC], 68);
        mStaticTexture = b.buffer(Objects::kBlockNames[Objects::BLOCK_STATIC_TEXTURE], 12);
        mpShaders = std::make_unique<sShader2>(b.build(), false);
        // The objects are looked up at the frame's begin.
        endFrame();
        beginFrame();
    }
    ~GpuParticleSwitches() override
    {
        endFrame();
        mpShaders.reset();
        beginFrame();
    }
    // The value the list's switch slot holds, 0 for its default.
    uint32_t valueOf(const cDraw& l, uint32_t s)
    {
        for (uint32_t k = 0; k <= Objects::kMaxOption; ++k) {
            const uint32_t option = mOption[s][k];
            const sShader2::Param wanted{mpShaders->getDefaults()[option].mValue,
                                         k == 0 ? mSwitch[s] : mpShaders->makeObjectCode(option)};
            if (l.getParam(mSwitch[s]) == wanted)
                return k;
        }
        return 99;
    }
    const float* block(const cDraw& l, uint32_t slot)
    {
        return reinterpret_cast<const float*>(l.getParam(slot).mValue);
    }

    std::unique_ptr<sShader2> mpShaders;
    uint32_t mSwitch[Objects::SW_NUM] = {};
    uint32_t mOption[Objects::SW_NUM][Objects::kMaxOption + 1] = {};
    uint32_t mFade = 0, mTextureBlock = 0, mRange = 0, mStaticBlock = 0, mStaticTexture = 0;
};

TEST_F(GpuParticleSwitches, EachKindSelectsItsValues)
{
    struct Case {
        const char* name;
        cGpuParticleContext* context;
        uint32_t layout, shape, texture, addressing;
    };
    cGpuParticleContext* line = system().createLineContext(1);
    cGpuParticleContext* point = system().createPointContext(1);
    cGpuParticleContext* strip = system().createStripContext(1);
    const Case cases[] = {
        {"line", line, 2, 0, 1, 1},
        {"quad", mpQuad, 1, 1, 1, 1},
        {"point", point, 0, 1, 1, 1},
        {"strip", strip, 3, 0, 1, 1},
    };
    const Flags flags(0, 1u << 18 | 1u << 8);
    for (const Case& c : cases) {
        cDraw& l = list(3);
        ASSERT_EQ(c.context->prepare(&l), 0) << c.name;
        const ParticleVertex v{0, 0, -1};
        c.context->push(&l, &v);
        c.context->getRecord(3).mCount = 1;
        ASSERT_EQ(c.context->draw(&l, 17, 1, flags.words, kAuto), 0) << c.name;
        EXPECT_EQ(valueOf(l, Objects::SW_LAYOUT), c.layout) << c.name;
        EXPECT_EQ(valueOf(l, Objects::SW_FIXED), 1u) << c.name;
        EXPECT_EQ(valueOf(l, Objects::SW_SHAPE), c.shape) << c.name;
        EXPECT_EQ(valueOf(l, Objects::SW_TEXTURE), c.texture) << c.name;
        EXPECT_EQ(valueOf(l, Objects::SW_ADDRESSING), c.addressing) << c.name;
        EXPECT_EQ(valueOf(l, Objects::SW_FLAG18), 2u) << c.name;
        EXPECT_EQ(valueOf(l, Objects::SW_FLAG8), 2u) << c.name;
        EXPECT_EQ(valueOf(l, Objects::SW_RANGE), 0u) << c.name;
        const float* fade = block(l, mFade);
        ASSERT_NE(fade, nullptr);
        EXPECT_FLOAT_EQ(fade[0], 256.0f);
        EXPECT_FLOAT_EQ(fade[3], 2048.0f);
    }
}

TEST_F(GpuParticleSwitches, FlagBitsDrawRangeAndSceneCategories)
{
    cDraw& l = list(0);
    auto& r = mpQuad->getRecord(0);
    struct Case {
        const char* name;
        Flags flags;
        int32_t rangeMode;
        uint32_t flag18, flag8, range, sceneA, sceneB;
    };
    const Case cases[] = {
        {"plain alpha", {0}, 0, 1, 1, 0, 2, 0},
        {"additive", {1}, 0, 1, 1, 0, 1, 1},
        {"mode 3", {3, 1u << 29}, 0, 1, 1, 1, 3, 0},
        {"range negative", {5, 1u << 29}, -2, 1, 1, 2, 2, 0},
        {"range positive", {28, 1u << 29 | 1u << 18}, 4, 2, 1, 3, 1, 1},
        {"no scene", {3, 1u << 12 | 1u << 8}, 0, 1, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        pushQuads(l, {5});
        r.mRangeMode = c.rangeMode;
        r.mRangeLower = 0.25f;
        ASSERT_EQ(mpQuad->draw(&l, 17, 1, c.flags.words, kAuto), 0) << c.name;
        EXPECT_EQ(valueOf(l, Objects::SW_FLAG18), c.flag18) << c.name;
        EXPECT_EQ(valueOf(l, Objects::SW_FLAG8), c.flag8) << c.name;
        EXPECT_EQ(valueOf(l, Objects::SW_RANGE), c.range) << c.name;
        EXPECT_EQ(valueOf(l, Objects::SW_SCENE_A), c.sceneA) << c.name;
        EXPECT_EQ(valueOf(l, Objects::SW_SCENE_B), c.sceneB) << c.name;
        if (c.range) {
            const float* range = block(l, mRange);
            ASSERT_NE(range, nullptr);
            EXPECT_FLOAT_EQ(range[0], 0.2126f);
            EXPECT_FLOAT_EQ(range[4], 0.25f);
            EXPECT_FLOAT_EQ(range[5], 1.0f);
            EXPECT_FLOAT_EQ(range[6], float(c.rangeMode));
        }
    }
    EXPECT_EQ(cGpuParticleContext::blendCategory(14), 2u);
    EXPECT_EQ(cGpuParticleContext::blendCategory(15), 1u);
    EXPECT_EQ(cGpuParticleContext::blendCategory(34), 0u);
}

TEST_F(GpuParticleSwitches, TexturedQuadsAndStripsBindTheTextureAndItsConstants)
{
    cDraw& l = list(0);
    rTexture texture;
    texture.setTexture(nDraw::Texture::createShared("g", "particle", 64, 32, 1, 1, 39, 2, 0, 0));
    const int32_t pattern[2] = {-2, 3};
    const struct {
        const char* name;
        cGpuParticleContext* context;
        uint32_t flags1;
        uint32_t texture, addressing;
    } cases[] = {
        {"quad wrap", mpQuad, 0x4, 2, 2},
        {"quad clamp", mpQuad, 0, 2, 3},
        {"strip", system().createStripContext(2), 0x4, 3, 2},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.context->prepare(&l), 0);
        const ParticleVertex v{0, 0, -1};
        c.context->push(&l, &v);
        c.context->getRecord(0).mCount = 1;
        c.context->setDrawParams(&l, &texture, pattern, 4, 5, 6);
        ASSERT_EQ(c.context->draw(&l, 17, 1, Flags(0, c.flags1).words, kAuto), 0) << c.name;
        EXPECT_EQ(valueOf(l, Objects::SW_TEXTURE), c.texture) << c.name;
        EXPECT_EQ(valueOf(l, Objects::SW_ADDRESSING), c.addressing) << c.name;
        const float* t = block(l, mTextureBlock);
        ASSERT_NE(t, nullptr);
        const float expected[9] = {64, 32, 1.0f / 64, 1.0f / 32, -2, 3, 4, 5, 6};
        for (uint32_t i = 0; i < 9; ++i)
            EXPECT_FLOAT_EQ(t[i], expected[i]) << c.name << " " << i;
    }
}

TEST_F(GpuParticleSwitches, StaticDrawSelectsItsModesAndWritesItsConstants)
{
    cDraw& l = list(0);
    cGpuParticleContextStatic* still = system().createStaticContext(2);
    cGpuParticleContextStatic::ParticleDesc d;
    d.mSize = 2;
    ASSERT_EQ(still->addParticle(d), 0);
    still->mPeriod = 90.0f;
    still->mTime = 12.5f;
    still->mWorld.m[3][0] = 7.0f;
    still->setColorKey(2, 0.1f, 0.2f, 0.3f, 0.4f);
    still->setColorKey(4, 9, 9, 9, 9);
    rTexture texture;
    texture.setTexture(nDraw::Texture::createShared("g", "still", 16, 8, 1, 1, 39, 2, 0, 0));
    struct Case {
        uint32_t mode1, mode2, mode3;
        bool flag, textured;
        uint32_t s1, s2, s4, s5, s6;
    };
    const Case cases[] = {
        {0, 0, 0, false, false, 1, 0, 0, 0, 0},
        {1, 4, 2, true, true, 2, 4, 1, 2, 1},
        {1, 2, 1, false, true, 2, 2, 0, 1, 1},
        {5, 7, 9, false, true, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        still->mMode1 = c.mode1;
        still->mMode2 = c.mode2;
        still->mMode3 = c.mode3;
        still->mSwitchFlag = c.flag;
        still->setTexture(c.textured ? &texture : nullptr);
        ASSERT_EQ(still->draw(&l, 17, 1, Flags(0, c.flag ? 0x4 : 0).words, kAuto), 0);
        const std::string name = "modes " + std::to_string(c.mode1) + std::to_string(c.mode2) + std::to_string(c.mode3);
        EXPECT_EQ(valueOf(l, Objects::SW_STATIC_1), c.s1) << name;
        EXPECT_EQ(valueOf(l, Objects::SW_STATIC_2), c.s2) << name;
        EXPECT_EQ(valueOf(l, Objects::SW_STATIC_3), 1u) << name;
        EXPECT_EQ(valueOf(l, Objects::SW_STATIC_4), c.s4) << name;
        if (c.textured) {
            EXPECT_EQ(valueOf(l, Objects::SW_STATIC_5), c.s5) << name;
            // Flag word 1 bit 2 picks the first sampler preset.
            EXPECT_EQ(valueOf(l, Objects::SW_STATIC_SAMPLER), c.flag ? 1u : 2u) << name;
        }
        EXPECT_EQ(valueOf(l, Objects::SW_STATIC_6), c.s6) << name;
        EXPECT_EQ(valueOf(l, Objects::SW_STATIC_7), c.s6) << name;
    }
    // The main block: world rows, control points, (period, time, 1), the
    // spreads and the colour keys.
    const float* b = block(l, mStaticBlock);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b[0], 1.0f);
    EXPECT_FLOAT_EQ(b[12], 7.0f);
    EXPECT_FLOAT_EQ(b[16 + 4 * 3 + 1], 300.0f) << "control point 3";
    EXPECT_FLOAT_EQ(b[32], 90.0f);
    EXPECT_FLOAT_EQ(b[33], 12.5f);
    EXPECT_FLOAT_EQ(b[34], 1.0f);
    EXPECT_FLOAT_EQ(b[36 + 2], 25.0f) << "spread 0";
    EXPECT_FLOAT_EQ(b[52 + 8 + 1], 0.2f) << "colour key 2";
    EXPECT_FLOAT_EQ(b[52 + 12], 1.0f) << "key 3 kept, key 4 ignored";
    const float* t = block(l, mStaticTexture);
    ASSERT_NE(t, nullptr);
    const float expected[12] = {16, 8, 1.0f / 16, 1.0f / 8, 0, 0, 1, 1, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(t[i], expected[i]) << i;
    still->setTexture(nullptr);
}

} // namespace
