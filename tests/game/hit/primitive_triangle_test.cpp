#include "game/hit/primitive_triangle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/collision/collision_param.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/collision/shape_contact_list.h"
#include "engine/framework/resource_system.h"
#include "tests/engine/collision/world_fixture.h"

namespace {

using namespace world_fixture;

bool near(const KxVector4& got, const KxVector3& want)
{
    return std::fabs(got.x - want.x) < 1e-4f && std::fabs(got.y - want.y) < 1e-4f &&
           std::fabs(got.z - want.z) < 1e-4f && got.w == 0.0f;
}

// Every triangle a box around a placed body collects comes back at its
// mesh corners carried by the placement; a geometry unit's record names no
// triangle and leaves the outputs alone. True when all holds.
bool placedCornersHold()
{
    sResource resources;
    sCollision system;
    const Mesh mesh = randomMesh(11, 2, 20);
    const uint32_t handle = addBody(system, mesh, kFourWide);
    const KxMatrix44 at = placement(35.0f, {-3, 4, 7});
    if (!system.moveSbcNow(handle, &at, false))
        return false;
    std::vector<std::vector<MeshTriangle>> triangles(mesh.size());
    for (size_t p = 0; p < mesh.size(); ++p) {
        for (const MeshPair& pair : mesh[p])
            triangles[p].insert(triangles[p].end(), pair.triangles.begin(), pair.triangles.end());
    }

    cShapeContactList list;
    const KxGeomAABB everything({-200, -200, -200}, {200, 200, 200});
    const uint32_t n = system.collectShapeContacts(everything, &list, sCollision::Param());
    bool ok = n == triangles[0].size() + triangles[1].size();
    for (uint32_t r = 0; r < n; ++r) {
        const sCollision::SbcInfo& record = *list.get(r);
        const MeshTriangle& t = triangles[size_t(record.mPartsNo)][size_t(record.mTriangleNo)];
        KxVector4 a, b, c;
        if (!getPrimitiveTriangle(record, &a, &b, &c) || !near(a, at.transformPoint(t.p[0])) ||
            !near(b, at.transformPoint(t.p[1])) || !near(c, at.transformPoint(t.p[2]))) {
            std::fprintf(stderr, "part %d triangle %d\n", record.mPartsNo, record.mTriangleNo);
            ok = false;
        }
    }
    sCollision::freeWork(&list);

    uScrollCollisionGeometry unit;
    const uint32_t attributes[uScrollCollisionGeometry::kAttributeWords] = {1, 0, 0, 0, 0};
    const KxGeomSphere ball({0, 0, 0}, 1);
    unit.addGeometry(&ball, attributes);
    sCollision::SbcInfo geometry;
    geometry.setGeometryHit(&unit, 0, 0);
    geometry.mGeometryNo = 0;
    KxVector4 a{7, 7, 7, 7}, b = a, c = a;
    if (getPrimitiveTriangle(geometry, &a, &b, &c) || a.x != 7 || b.y != 7 || c.w != 7) {
        std::fprintf(stderr, "geometry record\n");
        ok = false;
    }
    return ok;
}

// In a fresh process: the heap set-up test of this binary ends by taking
// every category heap down.
TEST(PrimitiveTriangle, GivesWorldCornersOfTheRecordsTriangle)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(placedCornersHold() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
