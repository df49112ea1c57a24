#include <gtest/gtest.h>

#include "collision_fixture.h"
#include "engine/collision/area_poly.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/query_callbacks.h"
#include "engine/collision/sbc_info.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/framework/unit.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "world_fixture.h"

namespace {

using namespace world_fixture;
using Param = sCollision::Param;
using TriangleInfo = sCollision::TriangleInfo;
using Unit = uScrollCollisionGeometry;

// Where the unit's ball lies in the world, placed or not.
const KxVector3 kBall{5, 0, -2};
const KxVector3 kUp{0, 5, 0};

class Refuse : public KxObject {
public:
    bool onFilter(sCollision::SbcInfo*, uint32_t) { return false; }
};

// Geometry units in the world: a moving unit (type bit 1, group 0) holds a
// far decoy sphere and, as geometry 1, a ball of radius 1 (attribute 1).
class WorldGeometryUnit : public CollisionWorld {
protected:
    // Unplaced the ball sits at kBall; placed, the unit's placement (a
    // quarter turn about Y) carries it there from elsewhere.
    void makeUnit(Unit& unit, bool placed)
    {
        const KxMatrix44 at = placement(90.0f, {5, 0, 0});
        const KxVector3 local = placed ? KxVector3(2, 0, 0) : kBall;
        ASSERT_NEAR((placed ? at.transformPoint(local) : local).z, kBall.z, 1e-5f);
        unit.setGeometryNum(0);
        const uint32_t record[Unit::kAttributeWords] = {1, 0, 0, 0, 0};
        const KxGeomSphere decoy({100, 100, 100}, 1), ball(local, 1);
        unit.addGeometry(&decoy, record);
        unit.addGeometry(&ball, record);
        unit.setScrType(1);
        unit.setState(cUnit::STATE_ACTIVE);
        unit.setMove(true);
        if (placed)
            unit.setReserveMatrix(at, true);
        unit.init();
        mSystem->move();
    }

    bool hitsAll(const Param& param)
    {
        TriangleInfo result;
        KxVector3 target = kBall - kUp;
        const bool find = mSystem->findLineSegment({kBall + kUp, kBall - kUp}, false, &result, param) != 0;
        const bool check = mSystem->checkSphere({kBall.x + 1.4f, kBall.y, kBall.z, 0.5f}, param);
        const bool cast = mSystem->castSphere(target, kBall + kUp, {0, 0, 0, 0.5f}, nullptr, param) != 0;
        EXPECT_EQ(find, check);
        EXPECT_EQ(find, cast);
        return find;
    }
};

// Checks, finds, sweeps, area polygons and the position adjustment meet a
// unit's geometry, in the world or carried by the unit's placement; finds
// and sweeps add the unit bit to the surface class.
TEST_F(WorldGeometryUnit, QueriesMeetUnitGeometries)
{
    for (const bool placed : {false, true}) {
        SCOPED_TRACE(placed ? "placed" : "unplaced");
        Unit unit;
        makeUnit(unit, placed);
        ASSERT_EQ(unit.isMatrixValid(), placed);
        const Param param;
        const int32_t floor = int32_t(mSystem->classifySurface(0, 1.0f));

        TriangleInfo found;
        EXPECT_EQ(mSystem->findLineSegment({kBall + kUp, kBall - kUp}, false, &found, param), floor | 0x20);
        EXPECT_EQ(found.mpGeometryUnit, &unit);
        EXPECT_EQ(found.mGeometryNo, 1);
        EXPECT_NEAR(found.mPos.y, 1.0f, 1e-4f);
        EXPECT_NEAR(found.mPos.z, kBall.z, 1e-4f);
        EXPECT_NEAR(found.mPlane.y, 1.0f, 1e-4f);
        EXPECT_NEAR(found.mPlane.w, -1.0f, 1e-4f);
        EXPECT_NEAR(found.mRate, 0.4f, 1e-4f);

        TriangleInfo below;
        EXPECT_EQ(mSystem->findRayY({kBall.x, 5, kBall.z, -10}, &below, param), floor) << "rays carry no unit bit";
        EXPECT_NEAR(below.mPos.y, 1.0f, 1e-4f);
        EXPECT_EQ(below.mGeometryNo, 1);

        EXPECT_TRUE(mSystem->checkSphere({kBall.x + 1.4f, 0, kBall.z, 0.5f}, param));
        EXPECT_FALSE(mSystem->checkSphere({kBall.x + 1.6f, 0, kBall.z, 0.5f}, param));
        EXPECT_TRUE(mSystem->checkLineSegment({kBall + KxVector3(-3, 0.9f, 0), kBall + KxVector3(3, 0.9f, 0)}, param));
        EXPECT_FALSE(mSystem->checkLineSegment({kBall + KxVector3(-3, 1.1f, 0), kBall + KxVector3(3, 1.1f, 0)}, param));
        EXPECT_TRUE(
            mSystem->checkCapsule({kBall + KxVector3(0, 1.2f, -3), kBall + KxVector3(0, 1.2f, 3), 0.3f}, param));

        KxVector3 target = kBall - kUp;
        TriangleInfo cast;
        EXPECT_EQ(mSystem->castSphere(target, kBall + kUp, {0, 0, 0, 0.5f}, &cast, param), floor | 0x20);
        EXPECT_NEAR(target.y, 1.6f, 0.01f) << "0.1 short of the contact";
        EXPECT_EQ(cast.mpGeometryUnit, &unit);

        sCollision::AreaPolyInfo polys[4];
        const KxGeomAABB near(kBall - KxVector3(0.5f, 0.5f, 0.5f), kBall + KxVector3(0.5f, 0.5f, 0.5f));
        ASSERT_EQ(mSystem->getAreaPoly(near, polys, 4, param), 1);
        EXPECT_EQ(polys[0].mPolyNo, -1);
        EXPECT_EQ(polys[0].mInfo.mpGeometryUnit, &unit);
        EXPECT_EQ(polys[0].mInfo.mGeometryNo, 1);
        KxVector4 bare[4][3];
        EXPECT_EQ(mSystem->getAreaTriangle(near, bare, 4, sCollision::AreaPolyParam()), 0) << "no corners to give";

        // A fall onto the ball ends on it.
        KxVector3 landing = kBall - kUp;
        mSystem->adjustPositionSphere(landing, kBall + kUp, {0, 0, 0, 0.5f}, param);
        EXPECT_GT((landing - kBall).length(), 1.5f - 1e-3f);
        EXPECT_GT(landing.y, 1.0f);
    }
}

// Every way a parameter or the unit keeps the unit out of checks, finds
// and sweeps alike.
TEST_F(WorldGeometryUnit, ParametersAndUnitStateKeepUnitsOut)
{
    cUnit owner;
    owner.setState(cUnit::STATE_ACTIVE);
    Refuse refuse;
    struct Case {
        const char* name;
        void (*edit)(Param&, Unit&, cUnit&, Refuse&);
        bool hit;
    };
    const Case cases[] = {
        {"defaults", [](Param&, Unit&, cUnit&, Refuse&) {}, true},
        {"units not searched", [](Param& p, Unit&, cUnit&, Refuse&) { p.mbSearchGeometryUnits = false; }, false},
        {"unit target off", [](Param& p, Unit&, cUnit&, Refuse&) { p.mTargetFlags = 7; }, false},
        {"other group", [](Param& p, Unit&, cUnit&, Refuse&) { p.setFilter(0x7FFFFFFF, 0x3FFFFFFF, 2); }, false},
        {"other type", [](Param& p, Unit&, cUnit&, Refuse&) { p.setFilter(2, 0x3FFFFFFF, 1); }, false},
        {"other attribute", [](Param& p, Unit&, cUnit&, Refuse&) { p.setFilter(0x7FFFFFFF, 2, 1); }, false},
        {"inverted other attribute", [](Param& p, Unit&, cUnit&, Refuse&) { p.setFilter(0x7FFFFFFF, 0x40000002, 1); },
         true},
        {"ignored unit",
         [](Param& p, Unit& u, cUnit&, Refuse&) {
             p.mIgnoreKind = Param::IGNORE_GEOMETRY_UNIT;
             p.mpIgnoreObject = &u;
         },
         false},
        {"ignored owner",
         [](Param& p, Unit& u, cUnit& o, Refuse&) {
             u.setOwner(&o);
             p.mIgnoreOwner = uint32_t(reinterpret_cast<uintptr_t>(&o));
         },
         false},
        {"other owner ignored",
         [](Param& p, Unit& u, cUnit& o, Refuse&) {
             u.setOwner(&o);
             p.mIgnoreOwner = uint32_t(reinterpret_cast<uintptr_t>(&o)) + 16;
         },
         true},
        {"filter refuses",
         [](Param& p, Unit&, cUnit&, Refuse& r) {
             p.setFilterCallback(&r, static_cast<Param::FilterFunc>(&Refuse::onFilter), 0);
         },
         false},
        {"geometry switched off", [](Param&, Unit& u, cUnit&, Refuse&) { u.setGeometryActive(false, 1); }, false},
        {"unit not moving", [](Param&, Unit& u, cUnit&, Refuse&) { u.setMove(false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unit unit;
        makeUnit(unit, false);
        Param param;
        c.edit(param, unit, owner, refuse);
        EXPECT_EQ(hitsAll(param), c.hit);
    }
}

// A re-query over cached hits tests a cached unit again, and only while it
// is registered: the record may outlive its unit.
TEST_F(WorldGeometryUnit, CachedHitsTestUnitsOnlyWhileRegistered)
{
    const Param param;
    const KxLineSegment down{kBall + kUp, kBall - kUp};
    auto unit = std::make_unique<Unit>();
    makeUnit(*unit, true);
    TriangleInfo cached;
    const int32_t code = mSystem->findLineSegment(down, false, &cached, param);
    ASSERT_NE(code & 0x20, 0);
    const sCollision::cCandidateList list{&cached, 1, false};
    TriangleInfo again;
    EXPECT_EQ(mSystem->findLineSegmentCached(down, &list, false, &again, param), code);
    EXPECT_NEAR(again.mPos.y, 1.0f, 1e-4f);
    const sCollision::cCandidateList empty{&cached, 0, false};
    EXPECT_EQ(mSystem->findLineSegmentCached(down, &empty, false, &again, param), 0) << "only the cached candidates";

    unit->kill();
    mSystem->move();
    unit.reset();
    EXPECT_EQ(mSystem->findLineSegmentCached(down, &list, false, &again, param), 0);
    EXPECT_EQ(mSystem->findLineSegment(down, false, &again, param), 0);
}

// Whether a shape touches moving collision: bodies and parts count once a
// second placement moved them, units while their placement moves; still
// and never-placed ones, other groups and other types do not count.
TEST_F(WorldGeometryUnit, TouchesMovingCollisionOnlyWhereSomethingMoves)
{
    enum Kind { BODY, PART, UNIT };
    struct Case {
        const char* name;
        Kind kind;
        uint32_t moves;       // placements given (units: 1 reset, then movements)
        uint32_t group;       // the piece's collision group
        uint32_t paramGroups; // the parameter's group mask
        uint32_t paramTypes;  // the parameter's type mask
        bool touches;
    };
    const Case cases[] = {
        {"body never placed", BODY, 0, 0, 1, 0x7FFFFFFF, false},
        {"body placed once: still", BODY, 1, 0, 1, 0x7FFFFFFF, false},
        {"body moving", BODY, 2, 0, 1, 0x7FFFFFFF, true},
        {"body moving, group not asked", BODY, 2, 0, 2, 0x7FFFFFFF, false},
        {"body moving, type not asked", BODY, 2, 0, 1, 2, false},
        {"body moving in group 3", BODY, 2, 3, 8, 0x7FFFFFFF, true},
        {"part placed once: still", PART, 1, 0, 1, 0x7FFFFFFF, false},
        {"part moving", PART, 2, 0, 1, 0x7FFFFFFF, true},
        {"unit unplaced", UNIT, 0, 0, 1, 0x7FFFFFFF, false},
        {"unit placed still", UNIT, 1, 0, 1, 0x7FFFFFFF, false},
        {"unit moving", UNIT, 2, 0, 1, 0x7FFFFFFF, true},
        {"unit moving, type not asked", UNIT, 2, 0, 1, 2, false},
        {"unit moving, group not asked", UNIT, 2, 0, 2, 0x7FFFFFFF, false},
        {"unit moving in group 3", UNIT, 2, 3, 8, 0x7FFFFFFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mSystem.reset();
        mSystem = std::make_unique<sCollision>();
        Unit unit;
        KxVector3 at{0, 0, 0};
        if (c.kind == UNIT) {
            unit.mFilter.setScrGroupIndex(uint8_t(c.group));
            makeUnit(unit, false);
            for (uint32_t m = 0; m < c.moves; ++m) {
                unit.setReserveMatrix(placement(0.0f, {0, 0, 0.01f * float(m)}), m == 0);
                mSystem->move();
            }
            at = kBall;
        } else {
            const uint32_t handle = addBody(*mSystem, levelSquare(0.0f, 2.0f), kFourWide, c.group);
            for (uint32_t m = 0; m < c.moves; ++m) {
                const KxMatrix44 placed = placement(0.0f, {0, 0.01f * float(m + 1), 0});
                ASSERT_TRUE(c.kind == BODY ? mSystem->moveSbcNow(handle, &placed, false)
                                           : mSystem->moveSbcPartNow(handle, 0, &placed, false));
            }
        }
        Param param;
        param.setFilter(c.paramTypes, 0x3FFFFFFF, c.paramGroups);
        const KxGeomSphere near(at, 0.5f), far(at - KxVector3(0, 50, 0), 0.5f);
        EXPECT_EQ(mSystem->touchesMovingCollision(&near, param), c.touches ? 1 : 0);
        EXPECT_EQ(mSystem->touchesMovingCollision(&far, param), 0);
        unit.unregisterCollision();
        mSystem->move();
    }
}

} // namespace
