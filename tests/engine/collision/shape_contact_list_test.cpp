#include "engine/collision/shape_contact_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <utility>

#include "collision_fixture.h"
#include "engine/collision/collision_param.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "world_fixture.h"

namespace {

using namespace world_fixture;
using Param = sCollision::Param;
using Key = std::pair<int32_t, int32_t>; // part, triangle

class ShapeContacts : public CollisionWorld {
protected:
    void restart()
    {
        TearDown();
        SetUp();
    }
    // The (part, triangle) keys of the mesh's triangles that shape touches
    // once placed by matrix.
    static std::set<Key> bruteForce(const Mesh& mesh, const KxMatrix44& matrix, const KxGeometry& shape)
    {
        std::set<Key> touched;
        for (uint32_t p = 0; p < mesh.size(); ++p) {
            int32_t number = 0;
            for (const MeshPair& pair : mesh[p]) {
                for (const MeshTriangle& t : pair.triangles) {
                    const KxTriangle w{matrix.transformPoint(t.p[0]), matrix.transformPoint(t.p[1]),
                                       matrix.transformPoint(t.p[2])};
                    if (shape.testTriangle(w))
                        touched.insert({int32_t(p), number});
                    ++number;
                }
            }
        }
        return touched;
    }
    // Whether every page of the work pool is free again.
    bool poolIsEmpty()
    {
        const cWorkPool& pool = mSystem->getWorkPool();
        for (uint32_t i = 0; i < pool.getPageCount(); i += pool.getRun(i).mLength) {
            if (pool.getRun(i).mInUse)
                return false;
        }
        return true;
    }
};

TEST_F(ShapeContacts, CollectsExactlyTheTrianglesEachShapeKindTouches)
{
    for (const bool moved : {false, true}) {
        restart();
        const Mesh mesh = randomMesh(23, 2, 60);
        const uint32_t handle = addBody(*mSystem, mesh, kFourWide);
        if (moved) {
            const KxMatrix44 m = placement(-40.0f, {1, 2, 3});
            ASSERT_TRUE(mSystem->moveSbcNow(handle, &m, false));
        }
        const KxMatrix44 matrix = bodyMatrix(*mSystem, handle);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> x(0.0f, 45.0f), yz(0.0f, 20.0f);
        cShapeContactList list;
        uint32_t found = 0;
        for (int i = 0; i < 100; ++i) {
            const auto shape = randomShape(i % 5, {x(rng), yz(rng), yz(rng)}, rng);
            const uint32_t n = mSystem->collectShapeContacts(*shape, &list, Param());
            ASSERT_EQ(n, list.getCount());
            std::set<Key> got;
            for (uint32_t r = 0; r < n; ++r) {
                const sCollision::SbcInfo* record = list.get(r);
                EXPECT_EQ(record->mSbcNo, int32_t(handle));
                got.insert({record->mPartsNo, record->mTriangleNo});
            }
            EXPECT_EQ(got.size(), n) << "every triangle once";
            EXPECT_EQ(got, bruteForce(mesh, matrix, *shape)) << "moved " << moved << " shape " << i;
            EXPECT_FALSE(list.hasOverflowed());
            found += n;
        }
        EXPECT_GT(found, 50u) << "the shapes touch the mesh";
        sCollision::freeWork(&list);
        EXPECT_TRUE(poolIsEmpty());
    }
}

TEST_F(ShapeContacts, QueryTouchingNothingReleasesTheOldList)
{
    addBody(*mSystem, levelSquare(0.0f, 10.0f), kFourWide);
    cShapeContactList list;
    const KxGeomSphere touching({0, 0, 0}, 1.0f);
    ASSERT_GT(mSystem->collectShapeContacts(touching, &list, Param()), 0u);
    ASSERT_FALSE(poolIsEmpty());
    const KxGeomSphere away({0, 50, 0}, 1.0f);
    EXPECT_EQ(mSystem->collectShapeContacts(away, &list, Param()), 0u);
    EXPECT_EQ(list.mpBuffer, nullptr);
    EXPECT_EQ(list.getCount(), 0u);
    EXPECT_TRUE(poolIsEmpty());
}

TEST_F(ShapeContacts, ExhaustedPoolSetsOverflowAndKeepsWhatWasCollected)
{
    const Mesh mesh = randomMesh(7, 1, 200, 5.0f);
    addBody(*mSystem, mesh, kFourWide);
    const KxGeomAABB everything({-100, -100, -100}, {100, 100, 100});
    cShapeContactList full;
    const uint32_t all = mSystem->collectShapeContacts(everything, &full, Param());
    const cWorkPool& pool = mSystem->getWorkPool();
    const uint32_t perPage = pool.getPageSize() / cShapeContactList::kRecordSize;
    ASSERT_GT(all, 2 * perPage) << "the mesh needs more than one page";
    sCollision::freeWork(&full);

    // Leave the pool one page.
    cWorkPool::Holder hog;
    ASSERT_TRUE(mSystem->allocWork(&hog, 0, (pool.getPageCount() - 1) * pool.getPageSize()));
    cShapeContactList list;
    EXPECT_EQ(mSystem->collectShapeContacts(everything, &list, Param()), perPage);
    EXPECT_TRUE(list.hasOverflowed());
    for (uint32_t r = 0; r < perPage; ++r)
        EXPECT_NE(list.get(r)->mpPartsData, nullptr) << r;
    // The next collection starts afresh.
    sCollision::freeWork(&hog);
    EXPECT_EQ(mSystem->collectShapeContacts(everything, &list, Param()), all);
    EXPECT_FALSE(list.hasOverflowed());
    sCollision::freeWork(&list);
}

} // namespace
