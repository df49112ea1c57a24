#include "engine/effect/gpu_particle_context_static.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "engine/render/vertex_buffer.h"
#include "tests/engine/core/base/test_allocator.h"
#include "tests/engine/effect/gpu_particle_fixture.h"

namespace {

using kx::test::GpuParticleFixture;
using Static = cGpuParticleContextStatic;

constexpr uint32_t kNoFlags[2] = {0, 0};

Static::ParticleDesc particle(int16_t size = 8)
{
    Static::ParticleDesc d;
    d.mDirection[0] = 0.5f;
    d.mColor = 0x80FF4020;
    d.mSize = size;
    return d;
}

class GpuParticleStatic : public GpuParticleFixture {
protected:
    GpuParticleStatic()
    {
        beginFrame();
        mpStatic = system().createStaticContext(8);
    }
    ~GpuParticleStatic() override { endFrame(); }
    void nextFrame()
    {
        endFrame();
        beginFrame();
    }
    std::vector<uint16_t> storedIndices()
    {
        const std::vector<uint8_t> bytes = readBack(mpStatic->getBuffers()->getIndexBuffer()->getIndexBuffer());
        std::vector<uint16_t> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }

    Static* mpStatic = nullptr;
};

TEST_F(GpuParticleStatic, CapacityIsLimitedToWhatSixteenBitIndicesReach)
{
    Static* big = system().createStaticContext(20000);
    EXPECT_EQ(big->getCapacity(), 10922u);
    EXPECT_EQ(big->getVertexCapacity(), 43688u);
    EXPECT_EQ(big->getIndexCapacity(), 65531u);
    EXPECT_EQ(big->getBuffers()->getVertexBytes(), 128u * 10922);
    EXPECT_EQ(big->getBuffers()->getIndexBytes(), 131062u);
    EXPECT_EQ(big->getVertexCapacity() - 1, 43687u) << "the last vertex number fits 16 bits";
    Static* none = system().createStaticContext(0);
    EXPECT_EQ(none->addParticle(particle()), cGpuParticleContext::RESULT_NO_MEMORY);
    EXPECT_EQ(none->draw(&list(0), 17, 1, kNoFlags, 0), cGpuParticleContext::RESULT_NOTHING_TO_DRAW);
}

TEST(GpuParticleStaticEncoding, VerticesPackTheDescription)
{
    Static::ParticleDesc d;
    d.mDirection[0] = 2.0f;
    d.mDirection[1] = -3.0f;
    d.mDirection[2] = 0.5f;
    d.mColor = 0x11223344;
    d.mSize = 7;
    d.mValueA = 0x0102;
    d.mValueB = 0x0304;
    d.mValueC = 0x9000;
    d.mByteD = 0x55;
    d.mByteE = 0x66;
    d.mValueF = 0x0001;
    uint8_t v[Static::kParticleBytes];
    Static::encodeParticle(d, v);
    auto s16 = [&](uint32_t at) { return int16_t(uint16_t(v[at] | v[at + 1] << 8)); };
    auto u16 = [&](uint32_t at) { return uint16_t(v[at] | v[at + 1] << 8); };
    const int16_t corners[4][2] = {{-3, 3}, {-3, -3}, {3, 3}, {3, -3}};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t b = 32 * i;
        EXPECT_EQ(s16(b + 0), 32767);
        EXPECT_EQ(s16(b + 2), -32767);
        EXPECT_EQ(s16(b + 4), 16383);
        EXPECT_EQ(s16(b + 6), 0);
        EXPECT_EQ(u16(b + 8) | uint32_t(u16(b + 10)) << 16, 0x11223344u);
        EXPECT_EQ(s16(b + 12), corners[i][0]) << i;
        EXPECT_EQ(s16(b + 14), corners[i][1]) << i;
        EXPECT_EQ(u16(b + 16), 0x0102);
        EXPECT_EQ(u16(b + 18), 0x0304);
        EXPECT_EQ(v[b + 20], 0x55);
        EXPECT_EQ(v[b + 21], 127) << "angle 0";
        EXPECT_EQ(v[b + 22], 0);
        EXPECT_EQ(v[b + 23], 0x66);
        EXPECT_EQ(u16(b + 24), 0x1000) << "value C + 0x8000, wrapped";
        EXPECT_EQ(u16(b + 26), 0x8001);
        for (uint32_t k = 28; k < 32; ++k)
            EXPECT_EQ(v[b + k], 0);
    }
    d.mSize = -7;
    Static::encodeParticle(d, v);
    EXPECT_EQ(s16(12), 3);
    EXPECT_EQ(s16(14), -3);

    const float pi = std::numbers::pi_v<float>;
    const struct {
        float angle;
        uint8_t byte;
    } angles[] = {{0, 127}, {pi, 191}, {-pi, 63}, {2 * pi, 255}, {-2 * pi, 0}, {1e30f, 0}};
    for (const auto& a : angles) {
        d.mAngle = a.angle;
        Static::encodeParticle(d, v);
        EXPECT_EQ(v[21], a.byte) << a.angle;
    }
}

TEST_F(GpuParticleStatic, ABatchIsOneStripUploadedOnceAtTheFirstDraw)
{
    EXPECT_EQ(mpStatic->draw(&list(0), 17, 3, kNoFlags, 0), cGpuParticleContext::RESULT_NOTHING_TO_DRAW)
        << "nothing added";
    EXPECT_EQ(mpStatic->addParticle(particle(0)), cGpuParticleContext::RESULT_REFUSED) << "size 0";
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(mpStatic->addParticle(particle()), 0);
    EXPECT_EQ(mpStatic->getIndexTotal(), 17u);
    EXPECT_EQ(mpStatic->getVerticesWritten(), 12u);
    EXPECT_TRUE(mpStatic->getBuffers()->hasPending());

    system().mDrawParticle = false;
    EXPECT_EQ(mpStatic->draw(&list(0), 17, 3, kNoFlags, 0), 0);
    EXPECT_TRUE(mpStatic->getBuffers()->hasPending()) << "drawing off keeps the copies pending";
    system().mDrawParticle = true;

    ASSERT_EQ(mpStatic->draw(&list(0), 17, 3, kNoFlags, 0), 0);
    EXPECT_FALSE(mpStatic->getBuffers()->hasPending());
    const std::vector<uint16_t> stored = storedIndices();
    const std::vector<uint16_t> expected = {0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 7, 8, 8, 9, 10, 11, 11};
    EXPECT_EQ(std::vector<uint16_t>(stored.begin(), stored.begin() + 17), expected);
    uint8_t encoded[Static::kParticleBytes];
    Static::encodeParticle(particle(), encoded);
    const std::vector<uint8_t> vertices = readBack(mpStatic->getBuffers()->getVertexBuffer()->getVertexBuffer());
    EXPECT_EQ(std::memcmp(vertices.data() + 2 * Static::kParticleBytes, encoded, sizeof(encoded)), 0);
    const auto draws = drawsOf(list(0));
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->mCount, 17u);
    EXPECT_EQ(draws[0]->mFirst, 0u);
    EXPECT_EQ(draws[0]->mpStream->buffers[0], mpStatic->getBuffers()->getVertexBuffer());
    EXPECT_EQ(draws[0]->mpStream->indexBuffer, mpStatic->getBuffers()->getIndexBuffer());

    // A frame without additions draws the stored batch; the next addition
    // starts a new one from the beginning.
    nextFrame();
    ASSERT_EQ(mpStatic->draw(&list(1), 17, 3, kNoFlags, 0), 0);
    EXPECT_EQ(drawsOf(list(1)).back()->mCount, 17u);
    ASSERT_EQ(mpStatic->addParticle(particle()), 0);
    EXPECT_EQ(mpStatic->getIndexTotal(), 5u);
    EXPECT_EQ(mpStatic->getVerticesWritten(), 4u);
}

TEST_F(GpuParticleStatic, DrawRangeCutsToTheIndicesStored)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(mpStatic->addParticle(particle()), 0);
    struct Case {
        int32_t first, count;
        int32_t result;
        uint32_t start, indices;
    };
    const Case cases[] = {
        {0, 3, 0, 0, 17},
        {1, 2, 0, 6, 11},
        {2, 5, 0, 12, 5},
        {0, 100, 0, 0, 17},
        // Nothing in range: never an unsigned wrap to a huge count.
        {3, 1, 17, 0, 0},
        {9, 1, 17, 0, 0},
        {0, 0, 17, 0, 0},
        {-1, 2, 17, 0, 0},
    };
    for (const Case& c : cases) {
        const size_t before = drawsOf(list(0)).size();
        EXPECT_EQ(mpStatic->drawRange(&list(0), 17, c.first, c.count, kNoFlags, 0), c.result) << c.first;
        const auto draws = drawsOf(list(0));
        if (c.result != 0) {
            EXPECT_EQ(draws.size(), before) << c.first;
            continue;
        }
        ASSERT_EQ(draws.size(), before + 1);
        EXPECT_EQ(draws.back()->mFirst, c.start) << c.first;
        EXPECT_EQ(draws.back()->mCount, c.indices) << c.first;
    }
}

TEST_F(GpuParticleStatic, FullBuffersKeepWhatWasWritten)
{
    Static* small = system().createStaticContext(2);
    EXPECT_EQ(small->addParticle(particle()), 0);
    EXPECT_EQ(small->addParticle(particle()), 0);
    EXPECT_EQ(small->addParticle(particle()), cGpuParticleContext::RESULT_NO_MEMORY);
    EXPECT_EQ(small->getIndexTotal(), 11u);
    ASSERT_EQ(small->draw(&list(0), 17, 5, kNoFlags, 0), 0);
    EXPECT_EQ(drawsOf(list(0)).back()->mCount, 11u);
}

TEST_F(GpuParticleStatic, AnExhaustedTempHeapFailsTheBatchUntilTheFrameEnds)
{
    TestAllocator failing;
    failing.failing = true;
    {
        ScopedCategoryAllocator scope(KxMemoryAllocator::TEMPORARY, &failing);
        EXPECT_EQ(mpStatic->addParticle(particle()), cGpuParticleContext::RESULT_REFUSED);
    }
    EXPECT_EQ(mpStatic->addParticle(particle()), cGpuParticleContext::RESULT_NO_MEMORY) << "failed this frame";
    EXPECT_EQ(mpStatic->draw(&list(0), 17, 1, kNoFlags, 0), cGpuParticleContext::RESULT_NOTHING_TO_DRAW);
    nextFrame();
    EXPECT_EQ(mpStatic->addParticle(particle()), 0);
}

TEST_F(GpuParticleStatic, DepthComesFromTheWorldTranslation)
{
    ASSERT_EQ(mpStatic->addParticle(particle()), 0);
    mpStatic->mWorld.m[3][2] = -50.0f;
    // A negative explicit priority is not refused: its low 15 bits count.
    ASSERT_EQ(mpStatic->draw(&list(0), 5, 1, kNoFlags, -1), 0);
    EXPECT_EQ(list(0).getStateWord() >> 5, (32767u << 12) + mpStatic->getTag());
    ASSERT_EQ(mpStatic->draw(&list(0), 5, 1, kNoFlags, cGpuParticleContext::kAutoPriority), 0);
    EXPECT_EQ(list(0).getStateWord() >> 5, 0x7FFFFFFu - ((32767u - 50) << 12));
    system().mAutoReduction = true;
    ASSERT_EQ(mpStatic->draw(&list(0), 17, 1, kNoFlags, cGpuParticleContext::kAutoPriority), 0);
    EXPECT_EQ(list(0).getStateWord() & 31, 19u);
    EXPECT_EQ(mpStatic->setDrawParams(&list(0), nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(mpStatic->prepare(&list(0)), 1);
    EXPECT_EQ(mpStatic->push(&list(0), nullptr), 1);
}

} // namespace
