#include "engine/physics/motor.h"

#include <gtest/gtest.h>

#include "engine/physics/physics_math.h"
#include "tests/engine/physics/physics_test_util.h"

namespace {

using namespace nPhysics;
using namespace physics_test;

TEST(PhysicsMotor, RowsMatchTheWorkedCases)
{
    struct Case {
        const char* what;
        KxVector3 axisA;
        KxQuaternion orientationB;
        KxVector3 posErr;
        KxVector3 velTerm;
        KxVector3 row0;
        KxVector3 row1;
        KxVector3 row2;
        KxVector3 worldAxisB = kZ;
    };
    const Case cases[] = {
        {"aligned along Z, A spinning at 2", kZ, {}, {0, 0, 0.3f}, {0, 0, 2}, {0, -1, 0}, {1, 0, 0}, kZ},
        {"B tilted 0.2 about X",
         kZ,
         axisAngle(kX, 0.2f),
         {0, -std::sin(0.2f), 0.3f},
         {0, 0, 2},
         {0, -1, 0},
         {1, 0, 0},
         kZ,
         {0, -std::sin(0.2f), std::cos(0.2f)}},
        {"a longer local axis still gives a unit drive row",
         {0, 0, 3},
         {},
         {0, 0, 0.3f},
         {0, 0, 2},
         {0, -1, 0},
         {1, 0, 0},
         kZ},
        {"a zero axis gives finite rows", {}, {}, {0, 0, 0.3f}, {0, 0, 0}, {0, -1, 0}, {1, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JointRecord record;
        record.mParam[0] = KxVector4(c.axisA, 0.0f);
        record.mParam[1] = KxVector4(kZ, 0.0f);
        record.mParam[2] = KxVector4(4.0f, -6.0f, 0.3f, 99.0f);
        const physics_test::Rows out = runRows(&Constraint::Motor::prepareRows, record, makeBody({}, {}, {}, {0, 0, 2}),
                                               makeBody({}, c.orientationB));
        physics_test::expectFinite(out.posErr);
        physics_test::expectFinite(out.velTerm);
        expectNear(out.posErr.getVector3(), c.posErr, 1e-4f);
        expectNear(out.velTerm.getVector3(), c.velTerm);
        expectNear(record.mRows[0].getAxis(), c.row0);
        expectNear(record.mRows[1].getAxis(), c.row1);
        expectNear(record.mRows[2].getAxis(), c.row2);
        expectBounds(record.mRows[0], -kUnbounded, kUnbounded);
        expectBounds(record.mRows[1], -kUnbounded, kUnbounded);
        expectBounds(record.mRows[2], -4.0f, 6.0f);
        expectNear(record.mParam[3].getVector3(), c.axisA);
        expectNear(record.mParam[4].getVector3(), c.worldAxisB);
    }
}

} // namespace
