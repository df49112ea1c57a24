#include "engine/collision/sbc_skin_mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/collision/dynamic_sbc.h"
#include "engine/framework/main_system.h"
#include "tests/engine/collision/dynamic_body_fixture.h"
#include "tests/engine/collision/scroll/dsc_writer.h"

using dynamic_body_fixture::Owner;

namespace {

// A body on its own copy of the strip mesh, built on the owner (and so
// registered with the running collision system), active and moving.
std::unique_ptr<uDynamicSbc> makeBody(Owner& owner, uint32_t quads, uint32_t parts)
{
    auto body = std::make_unique<uDynamicSbc>();
    rDynamicSbc* data = dsc_file::load(dsc_file::strip(quads, 2, parts));
    body->setOwner(&owner.model, data);
    if (data)
        data->release();
    body->setState(cUnit::STATE_ACTIVE);
    body->setMove(true);
    return body;
}

} // namespace

// Records: only bodies are taken; registrations are applied before removals
// (a removal queued before its registration was flushed withdraws it, and a
// second removal of one record does nothing); the 17th registration of one
// thread in a frame grows its list by 16.
TEST(SbcSkinMesh, RegistrationsAndRemovals)
{
    sCollision system;
    sCollision::cSbcSkinMesh& registry = system.getDynamicRegistry();
    uModel model;
    EXPECT_EQ(registry.registerBody(&model), nullptr);
    EXPECT_EQ(registry.registerBody(nullptr), nullptr);

    const int32_t slot = sCollision::getThreadSlot();
    uDynamicSbc bodies[17];
    sCollision::cSbcSkinMesh::cRegisterInfo* records[17];
    for (uint32_t i = 0; i < 17; ++i) {
        records[i] = registry.registerBody(&bodies[i]);
        ASSERT_NE(records[i], nullptr);
        EXPECT_FALSE(records[i]->mbRegistered);
        EXPECT_EQ(registry.getRegisterListCapacity(slot), i < 16 ? 16u : 32u) << i;
    }
    registry.unregisterBody(records[16]);
    registry.unregisterBody(records[16]);
    registry.update();
    EXPECT_EQ(registry.getRegisteredNum(), 16u) << "the withdrawn one is gone";
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(registry.getRegistered(i), records[i]);
    EXPECT_TRUE(records[3]->mbRegistered);

    registry.unregisterBody(records[3]);
    registry.unregisterBody(records[3]);
    registry.flushRemovals();
    EXPECT_EQ(registry.getRegisteredNum(), 15u);
    EXPECT_EQ(registry.getRegistered(3), records[4]) << "later entries move down";

    // A removal flushed on its own before its registration.
    uDynamicSbc late;
    sCollision::cSbcSkinMesh::cRegisterInfo* pending = registry.registerBody(&late);
    registry.unregisterBody(pending);
    registry.flushRemovals();
    registry.flushRegistrations();
    EXPECT_EQ(registry.getRegisteredNum(), 15u);
}

// A body gets its leaf in the update that applies its registration; a body
// that does not move keeps its leaf box; a world clear gives up the tree's
// spare nodes.
TEST(SbcSkinMesh, LeavesFollowMovingBodies)
{
    sCollision system;
    sCollision::cSbcSkinMesh& registry = system.getDynamicRegistry();
    Owner owner(2);
    std::unique_ptr<uDynamicSbc> body = makeBody(owner, 6, 1);
    sCollision::cSbcSkinMesh::cRegisterInfo* record = body->getRegisterInfo();
    ASSERT_NE(record, nullptr);
    registry.update();
    ASSERT_NE(record->mpLeaf, nullptr);
    EXPECT_TRUE(body->isUpdated());
    const KxAABB first = record->mpLeaf->mAABB;
    EXPECT_EQ(first.minpos.x, body->mBoxMin.x);
    EXPECT_EQ(first.maxpos.y, body->mBoxMax.y);

    owner.pose(0, 0.0f, {50, 0, 0});
    body->setMove(false);
    registry.update();
    EXPECT_EQ(record->mpLeaf->mAABB.maxpos.x, first.maxpos.x) << "not moving: no refit, no leaf update";
    body->setMove(true);
    registry.update();
    EXPECT_GT(record->mpLeaf->mAABB.maxpos.x, 40.0f);

    body->releaseData();
    registry.update();
    EXPECT_FALSE(registry.getTree().hasNodes());
    EXPECT_GT(registry.getTree().getRecycledNum(), 0u);
    system.reset();
    EXPECT_EQ(registry.getTree().getRecycledNum(), 0u);
}

// The same bodies updated inline, with one job thread and with four give
// bit-identical vertices, leaf boxes, tree nodes and body boxes; parts over
// 1000 triangles are refitted as four jobs.
TEST(SbcSkinMesh, ThreadCountsGiveIdenticalResults)
{
    struct Result {
        std::vector<KxVector4> vertices;
        std::vector<cBVHCollision::Box> leaves;
        std::vector<cBVHCollision::Node0> nodes;
        KxVector4 min, max;
    };
    const auto run = [](uint32_t threads) {
        std::optional<sMain> main;
        if (threads) {
            main.emplace();
            main->setJobThreadNum(threads);
            main->updateFrameTimer();
        }
        sCollision system;
        Owner owner(2);
        std::vector<std::unique_ptr<uDynamicSbc>> bodies;
        bodies.push_back(makeBody(owner, 1200, 2));
        bodies.push_back(makeBody(owner, 30, 3));
        for (int frame = 0; frame < 2; ++frame) {
            owner.pose(1, 0.2f * float(frame + 1), {1, 2, 3});
            system.getDynamicRegistry().update();
        }
        std::vector<Result> results;
        for (const auto& body : bodies) {
            Result r;
            r.vertices = body->mSkinnedPositions;
            for (uint32_t p = 0; p < body->getPartTreeNum(); ++p) {
                const uDynamicSbc::cPartTreeInfo& info = *body->getPartTree(p);
                for (uint32_t s = 0; s < info.mBVHNum; ++s) {
                    const auto& slot = info.mTree[s];
                    r.leaves.insert(r.leaves.end(), slot.mpElementBuf, slot.mpElementBuf + slot.mElementNum);
                    const cBVHCollision& tree = *slot.mpBVH;
                    r.nodes.insert(r.nodes.end(), tree.mpNodes0, tree.mpNodes0 + tree.mpBuilder->mNodeNum);
                }
            }
            r.min = body->mBoxMin;
            r.max = body->mBoxMax;
            results.push_back(r);
        }
        EXPECT_EQ(bodies[0]->getPartTree(0)->mBVHNum, 4u);
        return results;
    };
    const auto bytesEqual = [](const auto& a, const auto& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
    };
    const std::vector<Result> inline0 = run(0);
    for (uint32_t threads : {1u, 4u}) {
        const std::vector<Result> other = run(threads);
        ASSERT_EQ(other.size(), inline0.size());
        for (size_t i = 0; i < other.size(); ++i) {
            EXPECT_TRUE(bytesEqual(other[i].vertices, inline0[i].vertices)) << threads << " body " << i;
            EXPECT_TRUE(bytesEqual(other[i].leaves, inline0[i].leaves)) << threads << " body " << i;
            EXPECT_EQ(other[i].nodes.size(), inline0[i].nodes.size());
            for (size_t n = 0; n < other[i].nodes.size() && n < inline0[i].nodes.size(); ++n) {
                EXPECT_EQ(std::memcmp(&other[i].nodes[n].mBox, &inline0[i].nodes[n].mBox, sizeof(cBVHCollision::Box)),
                          0);
            }
            EXPECT_EQ(std::memcmp(&other[i].min, &inline0[i].min, sizeof(KxVector4)), 0);
            EXPECT_EQ(std::memcmp(&other[i].max, &inline0[i].max, sizeof(KxVector4)), 0);
        }
    }
}
