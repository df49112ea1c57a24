#include "engine/physics/static_part_query.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/collision/collision_param.h"
#include "engine/collision/sbc_info.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/collision/collision_fixture.h"
#include "tests/engine/collision/world_fixture.h"

namespace {

using namespace world_fixture;
using namespace nPhysics;
using Param = sCollision::Param;
using SbcInfo = sCollision::SbcInfo;

// The caller's side of the query: what each reported part names, with the
// words it came with, and the answer it gives.
struct Reports {
    std::vector<std::string> parts;
    bool wordsRight = true;
    int32_t answer = 1;
};

constexpr uintptr_t kBodyIndex = 77;

int32_t report(void* user, SbcInfo* hit, uintptr_t word, int32_t argument)
{
    Reports& reports = *static_cast<Reports*>(user);
    reports.wordsRight &= word == kBodyIndex && argument == 0;
    if (hit->mpGeometryUnit && !hit->mpPartsData)
        reports.parts.push_back("unit" + std::to_string(hit->mpGeometryUnit->getGeometryNum()));
    else
        reports.parts.push_back("body" + std::to_string(hit->mSbcNo));
    return reports.answer;
}

// A world of a square floor at the origin, a smaller square placed at
// (20, 5, 0) turned by 90 degrees, a unit of one sphere at (-20, 0, 0) and a
// unit of two spheres placed at (0, 0, 20); units are named by their number
// of geometries.
class StaticPartQuery : public CollisionWorld {
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        mFloor = addBody(*mSystem, levelSquare(0.0f, 4.0f), kFourWide);
        mPlaced = addBody(*mSystem, levelSquare(0.0f, 2.0f), kFourWide);
        const KxMatrix44 at = placement(90.0f, {20, 5, 0});
        ASSERT_TRUE(mSystem->moveSbcNow(mPlaced, &at, false));
        mLoose = makeUnit({{-20, 0, 0}});
        mCarried = makeUnit({{0, 0, 0}, {0, 0, 0.5f}});
        mCarried->setReserveMatrix(placement(90.0f, {0, 0, 20}), true);
        mSystem->move();
        ASSERT_TRUE(mCarried->isMatrixValid());
    }
    void TearDown() override
    {
        mLoose.reset();
        mCarried.reset();
        CollisionWorld::TearDown();
    }

    static std::unique_ptr<uScrollCollisionGeometry> makeUnit(const std::vector<KxVector3>& centres)
    {
        static const uint32_t attributes[uScrollCollisionGeometry::kAttributeWords] = {1, 0, 0, 0, 0};
        auto unit = std::make_unique<uScrollCollisionGeometry>();
        unit->setGeometryNum(0);
        for (const KxVector3& c : centres) {
            const KxGeomSphere sphere(c, 1.0f);
            unit->addGeometry(&sphere, attributes);
        }
        unit->setScrType(1);
        unit->setState(cUnit::STATE_ACTIVE);
        unit->setMove(true);
        unit->init();
        return unit;
    }

    uint32_t mFloor = 0, mPlaced = 0;
    std::unique_ptr<uScrollCollisionGeometry> mLoose, mCarried;
};

// Boxes around each thing report its parts, in its own frame: the placed
// square and unit are met where they stand, not where their data lies.
TEST_F(StaticPartQuery, ReportsThePartsEachBoxOverlaps)
{
    const std::string floor = "body" + std::to_string(mFloor), placed = "body" + std::to_string(mPlaced);
    struct Case {
        const char* name;
        KxVector3 min, max;
        std::vector<std::string> parts;
    };
    const std::vector<Case> cases = {
        {"floor", {-1, -0.5f, -1}, {1, 0.5f, 1}, {floor, floor}},
        {"placed square where it stands", {19, 4.5f, -1}, {21, 5.5f, 1}, {placed, placed}},
        {"placed square's data frame", {-1, 4.5f, -1}, {1, 5.5f, 1}, {}},
        {"loose unit", {-20.5f, -0.5f, -0.5f}, {-19.5f, 0.5f, 0.5f}, {"unit1"}},
        {"placed unit, both spheres", {-0.5f, -0.5f, 19.5f}, {0.5f, 0.5f, 20.5f}, {"unit2", "unit2"}},
        // Turned by 90 degrees the second sphere lies at x 0.5, not z 20.5.
        {"placed unit, turned sphere only", {1.2f, -0.5f, 19.5f}, {1.4f, 0.5f, 20.5f}, {"unit2"}},
        {"nothing near", {50, 50, 50}, {51, 51, 51}, {}},
    };
    for (const Case& c : cases) {
        Reports reports;
        const KxGeomAABB box(c.min, c.max);
        const Param param(0x7FFFFFFF, 0x3FFFFFFF, 0, 0, 10, 0, 1, 1, 0, true);
        const bool result = forEachPartInShape(*mSystem, box, param, &reports, report, kBodyIndex);
        EXPECT_EQ(reports.parts, c.parts) << c.name;
        EXPECT_EQ(result, !c.parts.empty()) << c.name;
        EXPECT_TRUE(reports.wordsRight) << c.name;
    }
}

// The parameter block chooses what the walk visits, and the result is
// whether the hit function accepted anything, not whether it was called.
TEST_F(StaticPartQuery, TheParameterSelectsAndTheHitFunctionDecides)
{
    const KxGeomAABB nearLoose({-20.5f, -0.5f, -0.5f}, {-19.5f, 0.5f, 0.5f});
    const KxGeomAABB nearFloor({-1, -0.5f, -1}, {1, 0.5f, 1});
    Param noUnits;
    noUnits.mbSearchGeometryUnits = false;
    Param otherGroup(0x7FFFFFFF, 0x3FFFFFFF, 0, 0, 10, 0, 1, 2, 0, true);
    Param otherType(2, 0x3FFFFFFF, 0, 0, 10, 0, 1, 1, 0, true);
    Reports reports;
    EXPECT_FALSE(forEachPartInShape(*mSystem, nearLoose, noUnits, &reports, report, kBodyIndex));
    EXPECT_FALSE(forEachPartInShape(*mSystem, nearFloor, otherGroup, &reports, report, kBodyIndex));
    EXPECT_FALSE(forEachPartInShape(*mSystem, nearLoose, otherType, &reports, report, kBodyIndex));
    EXPECT_TRUE(reports.parts.empty());

    reports.answer = 0;
    const Param all;
    EXPECT_FALSE(forEachPartInShape(*mSystem, nearFloor, all, &reports, report, kBodyIndex));
    EXPECT_EQ(reports.parts.size(), 2u) << "both floor triangles were offered";
    EXPECT_FALSE(forEachPartInShape(*mSystem, nearFloor, all, nullptr, nullptr, kBodyIndex)) << "no hit function";
}

} // namespace
