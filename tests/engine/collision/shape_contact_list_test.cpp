#include "engine/collision/shape_contact_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <utility>

#include "collision_fixture.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/dynamic_sbc.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/collision/dynamic_body_fixture.h"
#include "tests/engine/collision/scroll/dsc_writer.h"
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

// A geometry unit's geometry counts when its box overlaps the query's box,
// whether or not the shapes themselves touch; the unit's placement carries
// the geometry and its box.
TEST_F(ShapeContacts, GeometryUnitGeometriesCountByBoxOverlap)
{
    // The ball of radius 1 lies at (5, 0, -2) either way.
    const KxVector3 ball{5, 0, -2};
    for (const bool placed : {false, true}) {
        SCOPED_TRACE(placed ? "placed" : "unplaced");
        uScrollCollisionGeometry unit;
        const uint32_t record[uScrollCollisionGeometry::kAttributeWords] = {1, 0, 0, 0, 0};
        const KxGeomSphere sphere(placed ? KxVector3(2, 0, 0) : ball, 1);
        unit.setGeometryNum(0);
        unit.addGeometry(&sphere, record);
        unit.setScrType(1);
        unit.setState(cUnit::STATE_ACTIVE);
        unit.setMove(true);
        if (placed)
            unit.setReserveMatrix(placement(90.0f, {5, 0, 0}), true);
        unit.init();
        mSystem->move();

        struct Case {
            const char* name;
            KxVector3 at;
            float radius;
            uint32_t count;
        } const cases[] = {
            {"inside", ball, 0.5f, 1},
            {"box corner only", ball + KxVector3(1.2f, 1.2f, 0), 0.3f, 1},
            {"beside the box", ball + KxVector3(1.5f, 0, 0), 0.3f, 0},
            {"far", ball + KxVector3(0, 0, 4), 0.5f, 0},
        };
        cShapeContactList list;
        for (const Case& c : cases) {
            const KxGeomSphere query(c.at, c.radius);
            ASSERT_EQ(mSystem->collectShapeContacts(query, &list, Param()), c.count) << c.name;
            if (c.count) {
                EXPECT_EQ(list.get(0)->mpGeometryUnit, &unit) << c.name;
                EXPECT_EQ(list.get(0)->mGeometryNo, 0) << c.name;
            }
        }
        sCollision::freeWork(&list);
    }
}

// A pair naming one triangle twice reaches it twice in a row: it is
// collected once.
TEST_F(ShapeContacts, TriangleReachedTwiceInARowIsCollectedOnce)
{
    static_mesh::SbcFile file;
    file.mesh = levelSquare(0.0f, 10.0f);
    std::vector<uint8_t> bytes = file.build();
    bytes[file.pairsAt + 2] = 0; // second triangle = first
    bytes[file.pairsAt + 3] = 0;
    auto* resource = new rCollision;
    ASSERT_TRUE(static_mesh::loadSbc(*resource, bytes));
    mSystem->registerSbc(resource, 1, 0);
    resource->release();

    cShapeContactList list;
    EXPECT_EQ(mSystem->collectShapeContacts(KxGeomSphere({0, 0, 0}, 1.0f), &list, Param()), 1u);
    EXPECT_EQ(list.get(0)->mTriangleNo, 0);
    sCollision::freeWork(&list);
}

// Two skinned meshes of one triangle each lie on each other: both records
// name part 0, triangle 0 of their mesh, one after the other, and both are
// collected.
TEST_F(ShapeContacts, EqualNumbersOfTwoSkinnedMeshesAreNotDuplicates)
{
    const KxTriangle floor{{-5, 0, -5}, {-5, 0, 5}, {5, 0, 0}};
    std::vector<std::unique_ptr<dynamic_body_fixture::Owner>> owners;
    std::vector<std::unique_ptr<uDynamicSbc>> bodies;
    for (int i = 0; i < 2; ++i) {
        owners.push_back(std::make_unique<dynamic_body_fixture::Owner>(1));
        owners.back()->model.mJoints[0].mWmat = KxMatrix44();
        bodies.push_back(std::make_unique<uDynamicSbc>());
        rDynamicSbc* data = dsc_file::load(dsc_file::loose({floor}));
        ASSERT_NE(data, nullptr);
        bodies.back()->setOwner(&owners.back()->model, data);
        data->release();
        bodies.back()->setState(cUnit::STATE_ACTIVE);
        bodies.back()->setMove(true);
    }
    mSystem->getDynamicRegistry().update();

    cShapeContactList list;
    ASSERT_EQ(mSystem->collectShapeContacts(KxGeomSphere({0, 0, 0}, 1.0f), &list, Param()), 2u);
    EXPECT_NE(list.get(0)->mpDynamicSbc, list.get(1)->mpDynamicSbc);
    sCollision::freeWork(&list);
    bodies.clear();
}

} // namespace
