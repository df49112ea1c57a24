#include "engine/render/cbuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/animation.h"
#include "engine/render/shader_system.h"
#include "tests/fixtures/animation_writer.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

using nDraw::CBuffer;
using nDraw::CBufferSystem;

// Constant blocks of 4, 8 and 12 words at slots 1-3, and 300 more of 4
// words behind them.
class CBufferTest : public kx::test::RenderFixture {
protected:
    CBufferTest()
    {
        kx::test::ShaderPackageBuilder b;
        for (uint32_t words : {4u, 8u, 12u})
            codes.push_back(b.id(b.buffer("CBBlock" + std::to_string(words), words)));
        for (uint32_t i = 0; i < 300; ++i)
            many.push_back(b.id(b.buffer("CBMany" + std::to_string(i), 4)));
        mShaders = std::make_unique<sShader2>(b.build(), false);
    }
    nDraw::Animation* animation(std::vector<kx::test::AnimationSequenceDesc> sequences)
    {
        const std::vector<uint8_t> block = kx::test::buildAnimationBlock(sequences);
        return nDraw::Animation::create(block, {});
    }

    std::unique_ptr<sShader2> mShaders;
    std::vector<uint32_t> codes;
    std::vector<uint32_t> many;
};

TEST_F(CBufferTest, UpdateWritesTheCurrentParityOnlyAndStamps)
{
    auto* buffer = new CBuffer(codes, uint32_t(codes.size()));
    ASSERT_EQ(buffer->getCodeNum(), 3u);
    const std::vector<float> values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    render().beginFrame();
    const uint32_t parity = render().getBufferIndex();
    EXPECT_TRUE(buffer->update(codes[1], values.data()));
    EXPECT_EQ(buffer->getRefFrame(), int32_t(render().getFrame() + render().getFramesInFlight()));
    const float* region = buffer->findRegion(codes[1], parity);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(std::vector<float>(region, region + 8), std::vector<float>(values.begin(), values.begin() + 8));
    const float* other = buffer->findRegion(codes[1], parity ^ 1);
    EXPECT_EQ(std::vector<float>(other, other + 8), std::vector<float>(8, 0.0f));
    // The neighbouring blocks stay untouched: the 8 words end where the
    // third block starts.
    const float* third = buffer->findRegion(codes[2], parity);
    EXPECT_EQ(third[0], 0.0f);
    EXPECT_FALSE(buffer->update(many[0], values.data())) << "not held";
    EXPECT_EQ(buffer->findRegion(many[0], parity), nullptr);
    render().endFrame();
    buffer->release();
}

TEST_F(CBufferTest, AnimatedBufferTakesDistinctBlocksInOrderUpToItsCapacity)
{
    nDraw::Animation* a = animation({{"A", 10, 0, {codes[2], codes[0], codes[2]}, {}}, {"B", 10, 0, {codes[1]}, {}}});
    ASSERT_NE(a, nullptr);
    auto* system = new CBufferSystem(a, {});
    ASSERT_NE(system->getAnimatedBuffer(), nullptr);
    EXPECT_EQ(system->getExplicitBuffer(), nullptr);
    const CBuffer& animated = *system->getAnimatedBuffer();
    EXPECT_EQ(animated.getCapacity(), CBufferSystem::kAnimatedCapacity);
    EXPECT_EQ((std::vector<uint32_t>{animated.getCode(0), animated.getCode(1), animated.getCode(2)}),
              (std::vector<uint32_t>{codes[2], codes[0], codes[1]}));
    EXPECT_EQ(animated.getCodeNum(), 3u);
    system->release();
    a->release();

    // 300 distinct blocks: the first 256 are held, the rest stay out.
    nDraw::Animation* big = animation({{"Big", 10, 0, many, {}}});
    ASSERT_NE(big, nullptr);
    system = new CBufferSystem(big, codes);
    ASSERT_NE(system->getAnimatedBuffer(), nullptr);
    EXPECT_EQ(system->getAnimatedBuffer()->getCodeNum(), CBufferSystem::kAnimatedCapacity);
    EXPECT_EQ(system->getAnimatedBuffer()->findRegion(many[256], 0), nullptr);
    EXPECT_NE(system->getAnimatedBuffer()->findRegion(many[255], 0), nullptr);
    ASSERT_NE(system->getExplicitBuffer(), nullptr);
    EXPECT_EQ(system->getExplicitBuffer()->getCodeNum(), 3u);
    system->release();
    big->release();

    // No animated blocks and no codes: no buffers.
    nDraw::Animation* plain = animation({{"Plain", 10, 0, {}, {}}});
    system = new CBufferSystem(plain, {});
    EXPECT_FALSE(system->hasBuffers());
    system->release();
    plain->release();
}

} // namespace
