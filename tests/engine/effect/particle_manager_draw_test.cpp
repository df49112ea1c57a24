// Sort priorities of the particle managers and the draw parameters they
// attach to primitive records, on a reference device's list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/particle_manager.h"
#include "engine/render/prim.h"
#include "engine/render/primitive_system.h"
#include "tests/engine/effect/effect_unit_fixture.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using kx::test::EflRecord;
using kx::test::EflWriter;
using kx::test::jointDef;
using kx::test::ListRef;
using kx::test::loadList;
using kx::test::ScopedKinds;

constexpr uint8_t kLine = 4;
// The body's draw block (from the body) and its fields.
constexpr uint16_t kDrawBlock = 0x100;

// One line element whose body has a draw block (mode 5, values 0.25 and
// 0.75, last word 9) and fixed priority 77, played at z = 0 under a
// camera at z = 100 looking down -z.
class ManagerDraw : public kx::test::RenderFixture {
protected:
    ManagerDraw()
    {
        render().createFrameMemory(1u << 20);
        mTags.resize(64);
        mList.beginList(mTags.data(), uint32_t(mTags.size()));
        KxMatrix44 view = KxMatrix44::IDENTITY;
        view.m[3][2] = -100.0f;
        mList.setCamera(view, KxMatrix44::IDENTITY, {0, 0, 1280, 720}, 1000.0f);
        EflWriter w;
        w.joints.push_back(w.addRecord(jointDef()));
        EflRecord common = EflRecord::common("", "", "");
        common.u32(0, 0xFFFFFFFF).u32(4, 0xFFFFFFFF);
        EflRecord body = EflRecord::body();
        body.u8(0, 1).u16(cParticleManager::BODY_PRIORITY, 77).u16(cParticleManager::BODY_DRAW_BLOCK, kDrawBlock);
        body.u32(kDrawBlock + 4, 5).f32(kDrawBlock + 16, 0.25f).f32(kDrawBlock + 20, 0.75f).u32(kDrawBlock + 24, 9);
        w.elements.push_back({0, kLine, 0, 0, w.addRecord(common), w.addRecord(body), 0, 0});
        mList2.list = loadList(w);
        mEffect.setState(cUnit::STATE_ACTIVE);
        mEffect.startAt(mList2.list, ~0u, ~0u, KxQuaternion::IDENTITY, {0, 0, 0}, 4);
        mpManager = mEffect.mpGenerators;
    }

    // The recorder of the list for pass, with a layer open.
    cPrim* prim(uint32_t pass)
    {
        cPrim* p = mPrimitives.getPrim(mList.getWorkerNo());
        if (p->getLayerNum() == 0)
            p->pushLayer(1);
        return mPrimitives.setupPrim(&mList, pass, &mEffect);
    }

    std::vector<cDraw::Tag> mTags;
    cDraw mList;
    sPrimitive mPrimitives{1u << 20, 48 * 256};
    sEffect mSystem;
    ScopedKinds mKinds{kLine};
    ListRef mList2{nullptr};
    uEffect mEffect;
    cParticleManager* mpManager = nullptr;
};

TEST_F(ManagerDraw, AttachedParametersCarryTheRangeAndThePosition)
{
    ASSERT_NE(mpManager, nullptr);
    mpManager->mBodyWord8 = 0xABCD;
    cPrim* p = prim(17);
    mpManager->attachDrawParams(&mList, p);
    const void* const* params = p->getParamBlock();
    ASSERT_NE(params, nullptr);
    const auto* range = static_cast<const uint8_t*>(params[cParticleManager::PRIM_PARAM_RANGE]);
    const auto* position = static_cast<const uint8_t*>(params[cParticleManager::PRIM_PARAM_POSITION]);
    ASSERT_NE(range, nullptr);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(range) % 16, 0u);
    float f[6];
    uint32_t u[6];
    std::memcpy(f, range, 24);
    std::memcpy(u, range, 24);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(u[2], 5u);
    EXPECT_EQ(f[3], 0.25f);
    EXPECT_EQ(f[4], 0.75f);
    EXPECT_EQ(u[5], 9u);
    std::memcpy(f, position, 12);
    std::memcpy(u, position + 12, 4);
    EXPECT_EQ(f[2], 0.0f);
    EXPECT_EQ(u[0], 0xABCDu);

    // Without body word 8 no position block is attached.
    cPrim* q = prim(17);
    q->setParam(cParticleManager::PRIM_PARAM_POSITION, nullptr);
    mpManager->mBodyWord8 = 0;
    mpManager->attachDrawParams(&mList, q);
    EXPECT_EQ(q->getParamBlock()[cParticleManager::PRIM_PARAM_POSITION], nullptr);
}

TEST_F(ManagerDraw, AttachingWithoutCommandMemorySkipsTheBlocksNotThePriority)
{
    ASSERT_NE(mpManager, nullptr);
    mpManager->mBodyWord8 = 1;
    cPrim* p = prim(17);
    while (mList.allocBlock(4096)) {}
    EXPECT_EQ(mpManager->attachDrawParams(&mList, p), 100);
}

TEST_F(ManagerDraw, AttachedPrioritiesFollowFlagsPassAndDepth)
{
    ASSERT_NE(mpManager, nullptr);
    struct Row {
        const char* name;
        uint32_t drawFlags;
        uint32_t pass;
        KxVector3 at;
        int32_t bias;
        int32_t priority;
    };
    const Row rows[] = {
        {"top flag", 0x1, 15, {}, 0, 0x7FFF},
        {"pass 15", 0x2, 15, {}, 0, 0x7FFE},
        {"fixed priority", 0x2, 17, {}, 0, 77},
        {"view depth", 0, 17, {0, 0, 0}, 0, 100},
        {"nearer", 0, 17, {0, 0, 60}, 0, 40},
        {"bias moves it nearer the front", 0, 17, {0, 0, 0}, 30 << 12, 70},
        {"bias below zero clamps", 0, 17, {0, 0, 60}, 50 << 12, 0},
        {"beyond the last key clamps", 0, 17, {0, 0, -40000}, -(10 << 12), 0x7FFE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mpManager->mDrawFlags = row.drawFlags;
        mEffect.mDrawDepthBias = row.bias;
        mpManager->mpJoint->mMatrix.setRow(3, {row.at, 1.0f});
        EXPECT_EQ(mpManager->attachDrawParams(&mList, prim(row.pass)), row.priority);
    }
}

TEST_F(ManagerDraw, NegativeSortKeysPassBackUnlessAsked)
{
    ASSERT_NE(mpManager, nullptr);
    cPrim* p = prim(3);
    // Behind the camera: the general key function discards it.
    const KxVector3 behind{0, 0, 500};
    mpManager->mpJoint->mMatrix.setRow(3, {behind, 1.0f});
    const int32_t key = p->calcSortKey(behind);
    ASSERT_LT(key, 0);
    mpManager->mDrawFlags = 0;
    EXPECT_EQ(mpManager->attachDrawParams(&mList, p), key);
    mpManager->mDrawFlags = 1u << 6;
    EXPECT_EQ(mpManager->attachDrawParams(&mList, p), 0);
}

TEST_F(ManagerDraw, DepthPrioritiesRankNearerManagersHigher)
{
    ASSERT_NE(mpManager, nullptr);
    struct Row {
        const char* name;
        uint32_t drawFlags;
        uint8_t scenePass;
        KxVector3 at;
        int32_t bias;
        int32_t priority;
    };
    const float nan = std::nanf("");
    const Row rows[] = {
        {"pass 15", 0x2, 15, {}, 0, 0},
        {"fixed priority", 0x2, 17, {}, 0, 0x7FFE - 77},
        {"view depth", 0, 17, {0, 0, 0}, 0, 0x7FFF - 100},
        {"bias", 0, 17, {0, 0, 0}, -(30 << 12), 0x7FFF - 130},
        {"at the camera", 0, 17, {0, 0, 100}, 0, 0x7FFE},
        {"depth that does not convert", 0, 17, {nan, nan, nan}, 0, 0x7FFE},
        {"beyond the last depth", 0, 17, {0, 0, -40000}, 0, 0},
        {"beyond any integer", 0, 17, {0, 0, -1e20f}, 0, 0x7FFE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mpManager->mDrawFlags = row.drawFlags;
        mpManager->mScenePass = row.scenePass;
        mEffect.mDrawDepthBias = row.bias;
        mpManager->mpJoint->mMatrix.setRow(3, {row.at, 1.0f});
        EXPECT_EQ(mpManager->getDepthPriority(&mList), row.priority);
    }
}

} // namespace
