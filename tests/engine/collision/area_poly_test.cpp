#include "engine/collision/area_poly.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "collision_fixture.h"
#include "engine/collision/collision_height_field.h"
#include "engine/collision/height_field_set.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_ray.h"
#include "engine/math/geometry/geom_sphere.h"
#include "world_fixture.h"

namespace {

using namespace world_fixture;
using AreaPolyInfo = sCollision::AreaPolyInfo;
using Param = sCollision::Param;

KxVector3 v(const KxVector4& a)
{
    return {a.x, a.y, a.z};
}

class AreaPoly : public CollisionWorld {
protected:
    void restart()
    {
        TearDown();
        SetUp();
    }
};

// Every kind of shape against placed and unplaced bodies: the entries are
// exactly the triangles whose world corners the world shape touches.
TEST_F(AreaPoly, EntriesAreTheTrianglesTheShapeTouches)
{
    for (const bool moved : {false, true}) {
        restart();
        const Mesh mesh = randomMesh(51, 2, 80);
        const uint32_t handle = addBody(*mSystem, mesh, kFourWide);
        if (moved) {
            const KxMatrix44 m = placement(35.0f, {2, 1, -1});
            ASSERT_TRUE(mSystem->moveSbcNow(handle, &m, false));
        }
        const KxMatrix44 matrix = bodyMatrix(*mSystem, handle);
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> x(0.0f, 45.0f), yz(0.0f, 20.0f);
        Param param;
        std::vector<AreaPolyInfo> out(512);
        int found = 0;
        for (int i = 0; i < 150; ++i) {
            const int kind = i % 5;
            const auto shape = randomShape(kind, {x(rng), yz(rng), yz(rng)}, rng);
            std::set<std::pair<uint32_t, int32_t>> expected;
            for (uint32_t p = 0; p < mesh.size(); ++p) {
                int32_t first = 0;
                for (uint32_t q = 0; q < p; ++q)
                    for (const MeshPair& pair : mesh[q])
                        first += int32_t(pair.triangles.size());
                int32_t number = first;
                for (const MeshPair& pair : mesh[p])
                    for (const MeshTriangle& t : pair.triangles) {
                        const KxTriangle w{matrix.transformPoint(t.p[0]), matrix.transformPoint(t.p[1]),
                                           matrix.transformPoint(t.p[2])};
                        if (shape->testTriangle(w))
                            expected.insert({p, number - first});
                        ++number;
                    }
            }
            const int32_t n = mSystem->getAreaPoly(*shape, out.data(), int32_t(out.size()), param);
            std::set<std::pair<uint32_t, int32_t>> got;
            for (int32_t e = 0; e < n; ++e) {
                const AreaPolyInfo& entry = out[size_t(e)];
                got.insert({uint32_t(entry.mInfo.mPartsNo), entry.mInfo.mTriangleNo});
                EXPECT_EQ(entry.mPolyNo, int32_t(entry.mInfo.mpPartsData->mFirstTriangle) + entry.mInfo.mTriangleNo);
                EXPECT_EQ(entry.mInfo.mSbcNo, int32_t(handle));
                // The entry's corners are the world triangle.
                KxVector4 a, b, c;
                entry.mInfo.getTriangle(&a, &b, &c);
                const KxVector3 wa = matrix.transformPoint({a.x, a.y, a.z});
                EXPECT_NEAR(entry.mVertex[0].x, wa.x, 1e-4f);
                EXPECT_NEAR(entry.mVertex[0].y, wa.y, 1e-4f);
                EXPECT_EQ(entry.mVertex[2].w, 0.0f);
            }
            EXPECT_EQ(got, expected) << "moved " << moved << " shape " << i << " kind " << kind;
            EXPECT_EQ(size_t(n), got.size()) << "each triangle once";
            found += n;
            // The bare form gives the same triangles.
            auto bare = std::make_unique<KxVector4[][3]>(512);
            sCollision::AreaPolyParam plain;
            EXPECT_EQ(mSystem->getAreaTriangle(*shape, bare.get(), 512, plain), n);
        }
        EXPECT_GT(found, 100) << moved;
    }
}

TEST_F(AreaPoly, BoxFormEqualsShapeForm)
{
    const Mesh mesh = randomMesh(52, 2, 80);
    addBody(*mSystem, mesh, kGrid);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> x(0.0f, 45.0f), yz(0.0f, 20.0f), size(0.5f, 5.0f);
    Param param;
    std::vector<AreaPolyInfo> a(256), b(256);
    for (int i = 0; i < 50; ++i) {
        const KxVector3 lo(x(rng), yz(rng), yz(rng));
        const KxVector3 hi = lo + KxVector3(size(rng), size(rng), size(rng));
        const int32_t n = mSystem->getAreaPoly(KxGeomAABB(lo, hi), a.data(), 256, param);
        ASSERT_EQ(mSystem->getAreaPolyInBox(lo, hi, b.data(), 256, param), n);
        for (int32_t e = 0; e < n; ++e) {
            EXPECT_EQ(a[size_t(e)].mPolyNo, b[size_t(e)].mPolyNo);
            EXPECT_EQ(a[size_t(e)].mVertex[1].z, b[size_t(e)].mVertex[1].z);
        }
    }
}

// A full array ends recording at the capacity; the unsupported shape kinds
// and a missing array find nothing.
TEST_F(AreaPoly, CapacityAndUnsupportedShapes)
{
    const Mesh mesh = randomMesh(53, 1, 60);
    addBody(*mSystem, mesh, kTwoChild);
    Param param;
    const KxGeomAABB everything({-10, -10, -10}, {40, 40, 40});
    std::vector<AreaPolyInfo> out(512);
    const int32_t all = mSystem->getAreaPoly(everything, out.data(), 512, param);
    ASSERT_GT(all, 20);
    for (const int32_t capacity : {0, 1, 7, all - 1, all}) {
        EXPECT_EQ(mSystem->getAreaPoly(everything, out.data(), capacity, param), capacity) << capacity;
    }
    EXPECT_EQ(mSystem->getAreaPoly(everything, out.data(), all + 5, param), all);
    EXPECT_EQ(mSystem->getAreaPoly(everything, nullptr, 10, param), 0);
    KxGeomRay ray;
    ray.mRay = {{0, 5, 0}, {1, 0, 0}};
    EXPECT_EQ(mSystem->getAreaPoly(ray, out.data(), 512, param), 0);
}

// With direction (0, 1, 0) and limit 0 only triangles facing down remain,
// in both filtered forms.
TEST_F(AreaPoly, FacingFilterKeepsTrianglesBelowTheLimit)
{
    const Mesh mesh = randomMesh(54, 1, 80);
    const uint32_t handle = addBody(*mSystem, mesh, kFourWide);
    const KxMatrix44 m = placement(60.0f, {1, 0, 0});
    ASSERT_TRUE(mSystem->moveSbcNow(handle, &m, true));
    sCollision::AreaPolyParam param;
    param.mbFacing = 1;
    param.mFacingDir = {0, 1, 0, 0};
    const KxGeomAABB everything({-40, -10, -40}, {40, 40, 40});
    std::vector<AreaPolyInfo> out(512);
    auto bare = std::make_unique<KxVector4[][3]>(512);
    const int32_t n = mSystem->getAreaPolyFilter(everything, out.data(), 512, param);
    ASSERT_EQ(mSystem->getAreaTriangle(everything, bare.get(), 512, param), n);
    int expected = 0;
    for (const auto& part : mesh)
        for (const MeshPair& pair : part)
            for (const MeshTriangle& t : pair.triangles)
                expected += m.transformVector(static_mesh::faceNormal(t)).y < 0.0f ? 1 : 0;
    EXPECT_EQ(n, expected);
    for (int32_t e = 0; e < n; ++e) {
        EXPECT_LT(out[size_t(e)].mInfo.getNormal().y, 0.0f);
        const KxVector3 p0 = v(bare[size_t(e)][0]), p1 = v(bare[size_t(e)][1]), p2 = v(bare[size_t(e)][2]);
        EXPECT_LT((p1 - p0).cross(p2 - p0).y, 0.0f);
    }
    param.mbFacing = 0;
    EXPECT_GT(mSystem->getAreaPolyFilter(everything, out.data(), 512, param), n);
}

// Height-field triangles come with number -1 and their corners as stored.
TEST_F(AreaPoly, HeightFieldTrianglesHaveNoNumber)
{
    rCollisionHeightField* field = loadField({[](int, int) { return 2.0f; }, true, true});
    ASSERT_NE(field, nullptr);
    mSystem->getHeightFields().append(field);
    field->release();
    Param param;
    std::vector<AreaPolyInfo> out(64);
    const int32_t n = mSystem->getAreaPoly(KxGeomSphere({11, 2, 1}, 0.5f), out.data(), 64, param);
    ASSERT_GT(n, 0);
    for (int32_t e = 0; e < n; ++e) {
        EXPECT_EQ(out[size_t(e)].mPolyNo, -1);
        EXPECT_EQ(out[size_t(e)].mInfo.mHeightFieldNo, 0);
        EXPECT_EQ(out[size_t(e)].mVertex[0].y, 2.0f);
    }
    EXPECT_EQ(mSystem->getAreaPoly(KxGeomSphere({11, 3, 1}, 0.5f), out.data(), 64, param), 0);
}

} // namespace
