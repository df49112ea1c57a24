#include "engine/render/command_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/render/scene.h"
#include "engine/render/shader_program.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using nDraw::CommandCache;
using nDraw::ShaderBlock;
using nDraw::StateSnapshot;

// Parameter slots of the fixture's program: a per-draw constant block the
// list writes into frame memory, and a texture bound for longer.
constexpr uint32_t kPerDrawSlot = 5;
constexpr uint32_t kTextureSlot = 7;

// A list over frame memory that writes draw commands by hand: snapshots
// named by their width, one pipeline and stream, and a shader block whose
// values come from the list's parameters as the draw list's own blocks do.
class CommandCacheRecording : public kx::test::RenderFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(render().createFrameMemory(4u << 20));
        mBuffer.resize(65536);
        mList.beginList(mBuffer.data(), uint32_t(mBuffer.size()));
        const uint32_t objects[] = {kPerDrawSlot, kTextureSlot};
        mProgram = nDraw::ShaderProgram::create({}, objects);
        bindPerDraw(1.0f);
        mList.setParam(kTextureSlot, reinterpret_cast<uintptr_t>(&mTexture), 0x12345000);
    }
    void TearDown() override { nDraw::ShaderProgram::destroy(mProgram); }

    // This frame's value of the per-draw block.
    float* bindPerDraw(float value)
    {
        auto* data = static_cast<float*>(render().allocFrameMemory(16));
        data[0] = value;
        mList.setParam(kPerDrawSlot, reinterpret_cast<uintptr_t>(data), 0);
        return data;
    }
    template <class T>
    T* block()
    {
        return new (render().allocFrameMemory(sizeof(T))) T;
    }
    const StateSnapshot* snapshot(uint16_t width)
    {
        auto* s = block<StateSnapshot>();
        s->width = width;
        return s;
    }
    const ShaderBlock* shaderBlock()
    {
        auto* b = static_cast<ShaderBlock*>(render().allocFrameMemory(ShaderBlock::sizeFor(2)));
        std::memset(static_cast<void*>(b), 0, ShaderBlock::sizeFor(2));
        b->program = mProgram;
        b->valueNum = 2;
        for (uint32_t v = 0; v < 2; ++v)
            b->values[v] = mList.getParam(mProgram->mpObjects[v]).mValue;
        return b;
    }
    void draw(const StateSnapshot* s, uint32_t count, const ShaderBlock* shader = nullptr)
    {
        mList.setStateWord(count << 5 | 1);
        auto* d = static_cast<cDraw::DrawCommand*>(mList.writeCommand(cDraw::KIND_DRAW, sizeof(cDraw::DrawCommand)));
        ASSERT_NE(d, nullptr);
        d->mpSnapshot = s;
        d->mpPipeline = mPipeline;
        d->mpShader = shader ? shader : shaderBlock();
        d->mpStream = mStream;
        d->mCount = count;
    }
    std::unique_ptr<CommandCache> endRecord(uint32_t* count = nullptr)
    {
        return std::unique_ptr<CommandCache>(mList.endRecord(count));
    }
    // The next frame: the other half of command memory, overwritten.
    void nextFrame()
    {
        render().flipFrameSide();
        render().rewindFrameMemory();
        std::memset(render().allocFrameMemory(65536), 0xCD, 65536);
        mList.resetList();
    }
    const cDraw::DrawCommand* replayed(uint32_t i)
    {
        return static_cast<const cDraw::DrawCommand*>(render().getCommand(mList.getTags()[i].mValue));
    }

    std::vector<cDraw::Tag> mBuffer;
    cDraw mList;
    nDraw::ShaderProgram* mProgram = nullptr;
    int mTexture = 0;
    nDraw::PipelineBlock* mPipeline = nullptr;
    nDraw::StreamCommand* mStream = nullptr;
};

TEST_F(CommandCacheRecording, CameraBlocksAreKeptOncePerRingOfFour)
{
    const struct {
        const char* sequence;
        uint32_t stored;
    } cases[] = {
        {"AAAA", 1}, {"ABAB", 2}, {"ABCDA", 4}, {"ABCDEA", 6}, {"ABCDEB", 5},
    };
    for (const auto& c : cases) {
        mPipeline = block<nDraw::PipelineBlock>();
        mStream = block<nDraw::StreamCommand>();
        const StateSnapshot* blocks[5] = {snapshot(1), snapshot(2), snapshot(3), snapshot(4), snapshot(5)};
        mList.beginRecord();
        const std::string sequence = c.sequence;
        for (char letter : sequence)
            draw(blocks[letter - 'A'], 1);
        std::unique_ptr<CommandCache> cache = endRecord();
        ASSERT_NE(cache, nullptr) << c.sequence;
        EXPECT_EQ(cache->getCommandNum(), sequence.size()) << c.sequence;
        EXPECT_EQ(cache->getSnapshotNum(), c.stored) << c.sequence;
        EXPECT_EQ(cache->getPipelineNum(), 1u) << c.sequence;
        EXPECT_EQ(cache->getStreamNum(), 1u) << c.sequence;
        EXPECT_EQ(cache->getShaderBlockNum(), 1u) << c.sequence << ": one block while the values stay";
    }
}

TEST_F(CommandCacheRecording, OnlyDrawCommandsAreCachedAndTheRunLeavesTheList)
{
    mList.beginRecord();
    const float red[4] = {1, 0, 0, 1};
    ASSERT_TRUE(mList.clear(1, red, 0.5f, 7));
    uint32_t count = 0;
    EXPECT_EQ(endRecord(&count), nullptr) << "a clear alone makes no cache";
    EXPECT_EQ(mList.getTagNum(), count) << "and stays on the list";

    mList.resetList();
    mList.beginRecord();
    draw(snapshot(1), 10);
    ASSERT_TRUE(mList.clear(1, red, 0.5f, 7));
    draw(snapshot(1), 20);
    std::unique_ptr<CommandCache> cache = endRecord(&count);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(cache->getCommandNum(), 2u);
    EXPECT_EQ(mList.getTagNum(), 0u);
}

// The texture is hashed, the per-draw block is a dependency: a new
// per-draw value keeps the cache valid and reaches the replayed block.
TEST_F(CommandCacheRecording, HashedParametersDecideValidityDependenciesArePatched)
{
    mList.beginRecord();
    draw(snapshot(1), 10);
    std::unique_ptr<CommandCache> cache = endRecord();
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->getDependencies().size(), 1u);
    EXPECT_EQ(cache->getDependencies()[0].mIndex, kPerDrawSlot);
    EXPECT_EQ(std::vector<uint16_t>(cache->getHashedParams().begin(), cache->getHashedParams().end()),
              (std::vector<uint16_t>{kTextureSlot}));
    EXPECT_TRUE(cache->isValid(mList));

    nextFrame();
    const float* perDraw = bindPerDraw(2.0f);
    EXPECT_TRUE(cache->isValid(mList)) << "a dependency's value is not hashed";
    ASSERT_TRUE(mList.drawCommandCache(cache.get()));
    ASSERT_EQ(mList.getTagNum(), 1u);
    EXPECT_EQ(replayed(0)->mpShader->values[0], reinterpret_cast<uintptr_t>(perDraw));
    EXPECT_EQ(replayed(0)->mpShader->values[1], reinterpret_cast<uintptr_t>(&mTexture));
    EXPECT_EQ(replayed(0)->mCount, 10u);

    int otherTexture = 0;
    mList.setParam(kTextureSlot, reinterpret_cast<uintptr_t>(&otherTexture), 0x12345000);
    EXPECT_FALSE(cache->isValid(mList)) << "another texture";
    mList.setParam(kTextureSlot, reinterpret_cast<uintptr_t>(&mTexture), 0x12345ABC);
    EXPECT_TRUE(cache->isValid(mList)) << "the low 12 bits of the id are not hashed";
    mList.setParam(kTextureSlot, reinterpret_cast<uintptr_t>(&otherTexture), 0);
    mList.setParam(kTextureSlot, reinterpret_cast<uintptr_t>(&mTexture), 0x54321000);
    EXPECT_FALSE(cache->isValid(mList)) << "another id";

    // A dependency without a current value fails the replay, appending
    // nothing.
    nextFrame();
    mList.setParam(kPerDrawSlot, 0, 0);
    EXPECT_FALSE(mList.drawCommandCache(cache.get()));
    EXPECT_EQ(mList.getTagNum(), 0u);
}

TEST_F(CommandCacheRecording, ReplayKeepsItsCameraBlocksOnlyUnderASceneSetUp)
{
    mPipeline = block<nDraw::PipelineBlock>();
    mStream = block<nDraw::StreamCommand>();
    mPipeline->blendFactor = 0xAABBCCDD;
    mList.beginRecord();
    draw(snapshot(111), 1);
    draw(snapshot(222), 2);
    draw(snapshot(111), 3);
    std::unique_ptr<CommandCache> cache = endRecord();
    ASSERT_NE(cache, nullptr);

    nextFrame();
    auto* scene = new nDraw::Scene;
    mList.setScene(scene);
    ASSERT_TRUE(mList.drawCommandCache(cache.get()));
    ASSERT_EQ(mList.getTagNum(), 3u);
    EXPECT_EQ(mList.getTags()[1].mKey, 1u << 27 | 2) << "the recorded keys";
    EXPECT_EQ(replayed(0)->mpSnapshot->width, 111);
    EXPECT_EQ(replayed(1)->mpSnapshot->width, 222);
    EXPECT_EQ(replayed(2)->mpSnapshot, replayed(0)->mpSnapshot) << "one copy for both uses";
    EXPECT_EQ(replayed(1)->mpPipeline->blendFactor, 0xAABBCCDDu);
    EXPECT_TRUE(render().isFrameMemory(replayed(1)->mpPipeline));
    mList.setScene(nullptr);
    scene->release();

    // Without a scene set-up every command takes the list's own snapshot;
    // a cleared enable bit leaves its command out.
    nextFrame();
    cache->getEnableBits()[0] &= ~2u;
    ASSERT_TRUE(mList.drawCommandCache(cache.get()));
    ASSERT_EQ(mList.getTagNum(), 2u);
    EXPECT_EQ(replayed(0)->mCount, 1u);
    EXPECT_EQ(replayed(1)->mCount, 3u);
    EXPECT_EQ(replayed(0)->mpSnapshot, replayed(1)->mpSnapshot);
    EXPECT_EQ(replayed(0)->mpSnapshot->width, 0) << "the list's own: no targets bound";
}

// More parameters than a cache holds: no cache, the run draws as recorded.
TEST_F(CommandCacheRecording, RecordingPastTheCapacityGetsNoCache)
{
    const struct {
        const char* name;
        uint32_t slots;
        bool frameMemory;
        bool cached;
    } cases[] = {
        {"32 dependencies", CommandCache::kMaxDependencies, true, true},
        {"33 dependencies", CommandCache::kMaxDependencies + 1, true, false},
        {"64 hashed parameters", CommandCache::kMaxHashedParams, false, true},
        {"65 hashed parameters", CommandCache::kMaxHashedParams + 1, false, false},
    };
    for (const auto& c : cases) {
        mList.resetList();
        std::vector<uint32_t> objects;
        for (uint32_t i = 0; i < c.slots; ++i) {
            objects.push_back(100 + i);
            const uintptr_t value = c.frameMemory ? reinterpret_cast<uintptr_t>(render().allocFrameMemory(16))
                                                  : reinterpret_cast<uintptr_t>(&mTexture) + i;
            mList.setParam(100 + i, value, 0);
        }
        nDraw::ShaderProgram* program = nDraw::ShaderProgram::create({}, objects);
        auto* shader = static_cast<ShaderBlock*>(render().allocFrameMemory(ShaderBlock::sizeFor(c.slots)));
        shader->program = program;
        shader->valueNum = c.slots;
        for (uint32_t v = 0; v < c.slots; ++v)
            shader->values[v] = mList.getParam(objects[v]).mValue;
        mList.beginRecord();
        draw(snapshot(1), 1, shader);
        std::unique_ptr<CommandCache> cache = endRecord();
        EXPECT_EQ(cache != nullptr, c.cached) << c.name;
        EXPECT_EQ(mList.getTagNum(), c.cached ? 0u : 1u) << c.name;
        nDraw::ShaderProgram::destroy(program);
    }
}

} // namespace
