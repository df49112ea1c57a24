#include "engine/effect/gpu_particle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/effect/gpu_particle_buffer_pool.h"
#include "engine/effect/gpu_particle_context.h"
#include "engine/effect/gpu_particle_context_static.h"
#include "engine/render/vertex_buffer.h"
#include "tests/engine/core/base/test_allocator.h"
#include "tests/engine/effect/gpu_particle_fixture.h"

namespace {

using kx::test::GpuParticleFixture;
using kx::test::ParticleVertex;
using Result = platform::gfx::Result;

TEST(GpuParticle, StatisticsSplitTheTotalsIntoThirds)
{
    struct Case {
        uint32_t vertexTotal, indexTotal;
        uint32_t vb, totalVb, tempVb, ib, totalIb, tempIb;
    };
    const Case cases[] = {
        {3u << 20, 1u << 20, 2097152, 4194304, 1048576, 699050, 1398100, 349525},
        // The remainder of a total that is not a multiple of 3 is lost.
        {10, 10, 6, 12, 3, 6, 12, 3},
        {2, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        sGpuParticle system(c.vertexTotal, c.indexTotal);
        EXPECT_EQ(system.getVBSize(), c.vb) << c.vertexTotal;
        EXPECT_EQ(system.getTotalVBSize(), c.totalVb);
        EXPECT_EQ(system.getTempVBSize(), c.tempVb);
        EXPECT_EQ(system.getIBSize(), c.ib) << c.indexTotal;
        EXPECT_EQ(system.getTotalIBSize(), c.totalIb);
        EXPECT_EQ(system.getTempIBSize(), c.tempIb);
        EXPECT_EQ(system.getContextCount(), 0u);
        EXPECT_EQ(sGpuParticle::mpInstance, &system);
    }
    EXPECT_EQ(sGpuParticle::mpInstance, nullptr);
}

TEST(GpuParticle, PropertiesInRegistrationOrderWithReadOnlyStatistics)
{
    sGpuParticle system(300, 300);
    KxPropertyList list;
    system.registerProperties(&list);
    std::vector<std::string> names;
    for (KxProperty* p = list.getTail(); p; p = p->mpPrev) {
        names.emplace_back(p->mName);
        const bool statistic = names.size() <= 12;
        EXPECT_EQ((p->mAttr & (KX_PROP_READONLY | KX_PROP_TRANSIENT)) != 0, statistic) << p->mName;
    }
    const std::vector<std::string> expected = {
        "mContextCount", "mContextDrawNum", "mVBSize",        "mTotalVBSize",   "mUsedVBSize",
        "mTempVBSize",   "mUsedTempVBSize", "mIBSize",        "mTotalIBSize",   "mUsedIBSize",
        "mTempIBSize",   "mUsedTempIBSize", "mReductionDist", "mAutoReduction", "mNearStart",
        "mNearEnd",      "mFarStart",       "mFarEnd",        "mAlphaClip",     "mDrawParticle"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(list.find("mVBSize")->mType, KxProperty::TYPE_U32);
    EXPECT_EQ(list.find("mAutoReduction")->mType, KxProperty::TYPE_BOOL);
    EXPECT_EQ(list.find("mAlphaClip")->mType, KxProperty::TYPE_F32);
}

TEST(GpuParticle, FactoryInstanceHasDefaultsAndNoPool)
{
    KxObject* object = sGpuParticle::DTI().createInstance();
    ASSERT_NE(object, nullptr);
    auto* system = static_cast<sGpuParticle*>(object);
    EXPECT_EQ(system->getPool(), nullptr);
    EXPECT_FLOAT_EQ(system->mNearStart, 256.0f);
    EXPECT_FLOAT_EQ(system->mFarEnd, 2048.0f);
    EXPECT_FLOAT_EQ(system->mAlphaClip, 0.01f);
    EXPECT_EQ(system->mReductionDist, 100u);
    EXPECT_TRUE(system->mDrawParticle);
    system->beginFrame();
    void* v = reinterpret_cast<void*>(1);
    void* i = reinterpret_cast<void*>(1);
    uint32_t vo = 7, io = 7;
    EXPECT_EQ(system->allocFrameBuffers(&v, 32, &vo, &i, 2, &io), 1u);
    EXPECT_EQ(system->allocStagingBuffers(&v, 32, &i, 2), 1u);
    EXPECT_EQ(system->allocStagingVertices(32), nullptr);
    EXPECT_EQ(system->allocFrameVertices(32, &vo), nullptr);
    EXPECT_EQ(vo, 0u);
    system->endFrame();
    EXPECT_EQ(system->getFrameVertexBuffer(), nullptr);
    delete system;
}

TEST(GpuParticle, RegistryKeepsCreationOrderThroughReleases)
{
    sGpuParticle system(300, 300);
    cGpuParticleContext* a = system.createQuadContext(1);
    cGpuParticleContext* b = system.createLineContext(1);
    cGpuParticleContext* c = system.createStaticContext(1);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(system.getContextCount(), 3u);
    EXPECT_EQ(system.getFirstContext(), a);
    EXPECT_EQ(system.getLastContext(), c);
    EXPECT_EQ(c->getKind(), uint32_t(cGpuParticleContext::KIND_STATIC));
    EXPECT_EQ(b->getKind(), uint32_t(cGpuParticleContext::KIND_DYNAMIC));

    system.releaseContext(b);
    EXPECT_EQ(system.getContextCount(), 2u);
    EXPECT_EQ(a->getNext(), c);
    EXPECT_EQ(c->getPrev(), a);
    system.releaseContext(nullptr);
    EXPECT_EQ(system.getContextCount(), 2u);
    system.releaseContext(a);
    EXPECT_EQ(system.getFirstContext(), c);
    EXPECT_EQ(system.getLastContext(), c);
    EXPECT_EQ(c->getPrev(), nullptr);
    EXPECT_EQ(system.getContextCount(), 1u);
    system.releaseContext(c);
    EXPECT_EQ(system.getFirstContext(), nullptr);
    EXPECT_EQ(system.getLastContext(), nullptr);
    EXPECT_EQ(system.getContextCount(), 0u);
    // The destructor deletes what is still registered.
    system.createPointContext(4);
    system.createStripContext(4);
}

TEST(GpuParticle, AContextThatCannotBeAllocatedLeavesTheRegistryAlone)
{
    sGpuParticle system(300, 300);
    cGpuParticleContext* first = system.createPointContext(1);
    TestAllocator failing;
    failing.failing = true;
    {
        ScopedCategoryAllocator scope(sGpuParticle::DTI().getAllocatorIndex(), &failing);
        EXPECT_EQ(system.createQuadContext(1), nullptr);
        EXPECT_EQ(system.createStaticContext(1), nullptr);
    }
    EXPECT_EQ(system.getContextCount(), 1u);
    EXPECT_EQ(system.getFirstContext(), first);
    EXPECT_EQ(system.getLastContext(), first);
    EXPECT_EQ(first->getNext(), nullptr);
}

// ---- The pool ----

class GpuParticlePool : public GpuParticleFixture {
protected:
    // Per-frame buffers of 100 vertex and 20 index bytes; staging 50 and 10.
    GpuParticlePool() : GpuParticleFixture(150, 30) {}
    const sGpuParticle::BufferPool& pool() { return *system().getPool(); }
};

TEST_F(GpuParticlePool, ReservationsBumpUpToTheBufferEnd)
{
    system().beginFrame();
    uint32_t offset = 99;
    auto* first = static_cast<uint8_t*>(system().allocFrameVertices(60, &offset));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(offset, 0u);
    auto* second = static_cast<uint8_t*>(system().allocFrameVertices(40, &offset));
    EXPECT_EQ(second, first + 60);
    EXPECT_EQ(offset, 60u);
    EXPECT_EQ(system().allocFrameVertices(1, &offset), nullptr);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(pool().getVertexBytesUsed(), 100u);

    auto* staging = static_cast<uint8_t*>(system().allocStagingVertices(50));
    EXPECT_NE(staging, nullptr);
    EXPECT_EQ(system().allocStagingVertices(1), nullptr);
    system().endFrame();
    EXPECT_EQ(system().getUsedVBSize(), 100u);
    EXPECT_EQ(system().getUsedTempVBSize(), 50u);

    // The staging area is rewound: the next frame hands the same bytes out.
    system().beginFrame();
    EXPECT_EQ(system().allocStagingVertices(50), staging);
    system().endFrame();
    EXPECT_EQ(system().getUsedVBSize(), 0u);
}

TEST_F(GpuParticlePool, PairReservationsKeepWhatSucceeded)
{
    system().beginFrame();
    void *v = nullptr, *i = nullptr;
    uint32_t vo = 0, io = 0;
    ASSERT_EQ(system().allocFrameBuffers(&v, 30, &vo, &i, 16, &io), 0u);
    EXPECT_EQ(io, 0u);
    // The vertex range fits, the index range does not.
    i = reinterpret_cast<void*>(1);
    EXPECT_EQ(system().allocFrameBuffers(&v, 30, &vo, &i, 8, &io), 1u);
    EXPECT_NE(v, nullptr);
    EXPECT_EQ(vo, 30u);
    EXPECT_EQ(i, nullptr);
    EXPECT_EQ(pool().getVertexBytesUsed(), 60u) << "the vertex range stays used";
    EXPECT_EQ(pool().getIndexBytesUsed(), 16u);
    // A vertex failure leaves the index outputs alone.
    i = reinterpret_cast<void*>(1);
    io = 5;
    EXPECT_EQ(system().allocFrameBuffers(&v, 50, &vo, &i, 2, &io), 1u);
    EXPECT_EQ(i, reinterpret_cast<void*>(1));
    EXPECT_EQ(io, 5u);

    EXPECT_EQ(system().allocStagingBuffers(&v, 40, &i, 12), 1u);
    EXPECT_NE(v, nullptr);
    EXPECT_EQ(pool().getVertexStagingUsed(), 40u);
    EXPECT_EQ(pool().getIndexStagingUsed(), 0u);
    system().endFrame();
    EXPECT_EQ(system().getUsedIBSize(), 16u);
    EXPECT_EQ(system().getUsedTempVBSize(), 40u);
}

TEST_F(GpuParticlePool, EndFrameUnlocksAndFlipsEvenWithoutABegin)
{
    EXPECT_EQ(pool().getVertexBufferIndex(), 0u);
    system().endFrame();
    EXPECT_EQ(pool().getVertexBufferIndex(), 1u);
    EXPECT_EQ(pool().getIndexBufferIndex(), 1u);
    system().beginFrame();
    EXPECT_TRUE(pool().isVertexBufferLocked(1));
    EXPECT_TRUE(pool().isIndexBufferLocked(1));
    EXPECT_FALSE(pool().isVertexBufferLocked(0));
    system().endFrame();
    EXPECT_EQ(pool().getVertexBufferIndex(), 0u);
    EXPECT_FALSE(pool().isVertexBufferLocked(1));
    EXPECT_FALSE(pool().isIndexBufferLocked(1));
}

TEST_F(GpuParticlePool, EachFrameFillsItsOwnPairWhileTheOtherKeepsThePreviousFrame)
{
    const uint8_t patterns[3] = {0xA0, 0xB1, 0xC2};
    for (uint8_t pattern : patterns) {
        system().beginFrame();
        uint32_t vo = 0, io = 0;
        void *v = nullptr, *i = nullptr;
        ASSERT_EQ(system().allocFrameBuffers(&v, 100, &vo, &i, 20, &io), 0u);
        std::memset(v, pattern, 100);
        std::memset(i, pattern, 20);
        system().endFrame();
    }
    // Frames 0 and 2 wrote pair 0, frame 1 pair 1.
    const uint8_t expected[2] = {0xC2, 0xB1};
    for (uint32_t pair = 0; pair < 2; ++pair) {
        const std::vector<uint8_t> vertices = readBack(pool().getVertexBuffer(pair)->getVertexBuffer());
        const std::vector<uint8_t> indices = readBack(pool().getIndexBuffer(pair)->getIndexBuffer());
        EXPECT_EQ(vertices, std::vector<uint8_t>(100, expected[pair])) << pair;
        EXPECT_EQ(indices, std::vector<uint8_t>(20, expected[pair])) << pair;
    }
}

TEST_F(GpuParticlePool, DeviceResetRestoresTheBuffersForTheNextFrame)
{
    system().beginFrame();
    system().endFrame();
    platform::gfx::Buffer* before = pool().getVertexBuffer(1)->getVertexBuffer();
    device().loseDevice(0);
    ASSERT_EQ(render().resetDevice(kx::test::referenceParameters(640, 360)), Result::Ok);
    const platform::gfx::Buffer* after = pool().getVertexBuffer(1)->getVertexBuffer();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    system().beginFrame();
    uint32_t vo = 0;
    void* v = system().allocFrameVertices(100, &vo);
    ASSERT_NE(v, nullptr);
    std::memset(v, 0x5A, 100);
    system().endFrame();
    EXPECT_EQ(readBack(pool().getVertexBuffer(1)->getVertexBuffer()), std::vector<uint8_t>(100, 0x5A));
}

TEST_F(GpuParticlePool, AMissingDeviceBufferRefusesTheRangesInIt)
{
    // Creation calls: vertex 0, index 0, vertex 1, index 1; index 0 fails
    // without ending the program.
    device().failCreation(2, Result::NotReady);
    sGpuParticle failed(150, 30);
    const sGpuParticle::BufferPool& p = *failed.getPool();
    ASSERT_EQ(p.getIndexBuffer(0)->getIndexBuffer(), nullptr);
    failed.beginFrame();
    void *v = nullptr, *i = nullptr;
    uint32_t vo = 0, io = 0;
    EXPECT_EQ(failed.allocFrameBuffers(&v, 10, &vo, &i, 2, &io), 1u);
    EXPECT_NE(v, nullptr) << "the vertex buffer works";
    EXPECT_EQ(i, nullptr);
    cGpuParticleContext* quad = failed.createQuadContext(1);
    EXPECT_EQ(quad->prepare(&list(0)), cGpuParticleContext::RESULT_REFUSED);
    EXPECT_EQ(quad->getRecord(0).mState, uint32_t(cGpuParticleContext::STATE_FAILED));
    failed.endFrame();
    // Pair 1 is whole.
    failed.beginFrame();
    EXPECT_EQ(failed.allocFrameBuffers(&v, 10, &vo, &i, 2, &io), 0u);
    failed.endFrame();
    // Without a render system no buffer is made at all.
}

TEST(GpuParticlePoolWithoutDevice, EveryFrameRangeIsRefusedAndStagingStillWorks)
{
    sGpuParticle system(150, 30);
    system.beginFrame();
    uint32_t vo = 9;
    EXPECT_EQ(system.allocFrameVertices(4, &vo), nullptr);
    EXPECT_EQ(vo, 0u);
    EXPECT_NE(system.allocStagingVertices(4), nullptr);
    system.endFrame();
}

// ---- Contexts ----

class GpuParticleContexts : public GpuParticleFixture {};

TEST_F(GpuParticleContexts, PrepareReservesTheCapacityOfEachKind)
{
    struct Case {
        const char* name;
        cGpuParticleContext* (*make)(sGpuParticle&, uint32_t);
        uint32_t capacity, vertexBytes, indexBytes;
        int32_t failure;
    };
    const Case cases[] = {
        {"line", [](sGpuParticle& s, uint32_t n) -> cGpuParticleContext* { return s.createLineContext(n); }, 3, 192, 0,
         cGpuParticleContext::RESULT_NO_MEMORY},
        {"point", [](sGpuParticle& s, uint32_t n) -> cGpuParticleContext* { return s.createPointContext(n); }, 3, 96, 0,
         cGpuParticleContext::RESULT_NO_MEMORY},
        {"quad", [](sGpuParticle& s, uint32_t n) -> cGpuParticleContext* { return s.createQuadContext(n); }, 1, 128, 10,
         cGpuParticleContext::RESULT_REFUSED},
        {"strip", [](sGpuParticle& s, uint32_t n) -> cGpuParticleContext* { return s.createStripContext(n); }, 100,
         6400, 2448, cGpuParticleContext::RESULT_REFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        beginFrame();
        cGpuParticleContext* context = c.make(system(), c.capacity);
        ASSERT_EQ(context->prepare(&list(2)), 0);
        const auto& r = context->getRecord(2);
        EXPECT_EQ(r.mState, uint32_t(cGpuParticleContext::STATE_PREPARED));
        EXPECT_EQ(r.mVertexStagingSize, c.vertexBytes);
        EXPECT_EQ(r.mIndexStagingSize, c.indexBytes);
        EXPECT_EQ(r.mpVertexWrite, r.mpVertexStaging);
        EXPECT_EQ(system().getPool()->getVertexBytesUsed(), c.vertexBytes);
        EXPECT_EQ(system().getPool()->getIndexBytesUsed(), c.indexBytes);
        EXPECT_EQ(context->prepare(&list(2)), cGpuParticleContext::RESULT_REFUSED) << "already prepared";
        EXPECT_EQ(context->getRecord(3).mState, uint32_t(cGpuParticleContext::STATE_IDLE)) << "lists independent";
        // A capacity beyond the whole buffer fails the list for the frame.
        context->setPendingCapacity(1u << 20);
        endFrame();
        EXPECT_EQ(context->getCapacity(), 1u << 20) << "pending capacity applied at the reset";
        EXPECT_EQ(context->getRecord(2).mState, uint32_t(cGpuParticleContext::STATE_IDLE));
        beginFrame();
        EXPECT_EQ(context->prepare(&list(2)), c.failure);
        EXPECT_EQ(context->getRecord(2).mState, uint32_t(cGpuParticleContext::STATE_FAILED));
        EXPECT_EQ(context->prepare(&list(2)), cGpuParticleContext::RESULT_REFUSED);
        endFrame();
        system().releaseContext(context);
    }
}

TEST_F(GpuParticleContexts, QuadPushWritesFourCornersAndStopsAtTheCapacity)
{
    beginFrame();
    cGpuParticleContextQuad* quad = system().createQuadContext(2);
    ParticleVertex v{1.0f, 2.0f, 3.0f, 0xFF00FF00, 11, 22, 0x1234, 0x5678, 33};
    EXPECT_EQ(quad->push(&list(0), &v), cGpuParticleContext::RESULT_REFUSED) << "not prepared";
    ASSERT_EQ(quad->prepare(&list(0)), 0);
    EXPECT_EQ(quad->push(&list(0), &v), 0);
    v.x = 5.0f;
    EXPECT_EQ(quad->push(&list(0), &v), 0);
    EXPECT_EQ(quad->push(&list(0), &v), cGpuParticleContext::RESULT_REFUSED) << "full";
    const auto& r = quad->getRecord(0);
    EXPECT_EQ(r.mCount, 2u);
    EXPECT_EQ(r.mpVertexWrite, r.mpVertexStaging + 256);
    const auto* written = reinterpret_cast<const ParticleVertex*>(r.mpVertexStaging);
    const uint16_t corners[4][2] = {{0x8001, 0x8001}, {0x7FFF, 0x8001}, {0x8001, 0x7FFF}, {0x7FFF, 0x7FFF}};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(written[i].x, i < 4 ? 1.0f : 5.0f) << i;
        EXPECT_EQ(written[i].colour, 0xFF00FF00u);
        EXPECT_EQ(written[i].b, 22u);
        EXPECT_EQ(written[i].cornerX, corners[i % 4][0]) << i;
        EXPECT_EQ(written[i].cornerY, corners[i % 4][1]) << i;
        EXPECT_EQ(written[i].c, 33u);
    }
    endFrame();
}

TEST_F(GpuParticleContexts, PointPushCopiesOnceAndTheKindsRefuseWhatTheyLack)
{
    beginFrame();
    cGpuParticleContextPoint* point = system().createPointContext(1);
    cGpuParticleContextLine* line = system().createLineContext(1);
    cGpuParticleContextStrip* strip = system().createStripContext(1);
    const ParticleVertex v{1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(point->prepare(&list(0)), 0);
    EXPECT_EQ(point->push(&list(0), &v), 0);
    EXPECT_EQ(point->push(&list(0), &v), cGpuParticleContext::RESULT_REFUSED);
    EXPECT_EQ(std::memcmp(point->getRecord(0).mpVertexStaging, &v, sizeof(v)), 0);
    ASSERT_EQ(line->prepare(&list(0)), 0);
    EXPECT_EQ(line->push(&list(0), &v), cGpuParticleContext::RESULT_REFUSED);
    EXPECT_EQ(strip->push(&list(0), &v), cGpuParticleContext::RESULT_REFUSED);
    const int32_t pattern[2] = {3, -4};
    EXPECT_EQ(line->setDrawParams(&list(0), nullptr, pattern, 1, 2, 3), 0);
    EXPECT_EQ(line->getRecord(0).mPatternPair[1], 0) << "lines store nothing";
    EXPECT_EQ(strip->setDrawParams(&list(0), nullptr, pattern, 1, 2, 3), 0);
    EXPECT_EQ(strip->getRecord(0).mPatternPair[1], -4);
    EXPECT_EQ(strip->getRecord(0).mPatternValues[2], 3u);
    endFrame();
}

TEST_F(GpuParticleContexts, ResetListClearsOnlyThatList)
{
    beginFrame();
    cGpuParticleContextStrip* strip = system().createStripContext(100);
    ASSERT_EQ(strip->prepare(&list(2)), 0);
    ASSERT_EQ(strip->prepare(&list(3)), 0);
    strip->getCounters(3).mVertexCount = 4;
    strip->getRecord(3).mRangeMode = -1;
    strip->resetList(&list(3));
    EXPECT_EQ(strip->getRecord(3).mState, uint32_t(cGpuParticleContext::STATE_IDLE));
    EXPECT_EQ(strip->getRecord(3).mpVertexStaging, nullptr);
    EXPECT_EQ(strip->getCounters(3).mVertexCount, 0u);
    EXPECT_EQ(strip->getCounters(3).mVertexLimit, 0u);
    EXPECT_EQ(strip->getRecord(3).mRangeMode, -1) << "the draw range stays";
    EXPECT_EQ(strip->getRecord(2).mState, uint32_t(cGpuParticleContext::STATE_PREPARED));
    EXPECT_EQ(strip->getCounters(2).mVertexLimit, 200u);
    EXPECT_EQ(strip->getCounters(2).mIndexLimit, 1224u);
    EXPECT_EQ(strip->getCounters(2).mpRecord, &strip->getRecord(2));
    endFrame();
}

} // namespace
