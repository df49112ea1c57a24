#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/core/property/property_list.h"
#include "engine/framework/coord.h"

namespace {

class TestCoord : public uCoord {};

constexpr float kPi = std::numbers::pi_v<float>;

void expectMatrixNear(const KxMatrix44& a, const KxMatrix44& b, float tolerance, const char* what)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << what << " [" << r << "][" << c << "]";
}

// Single-axis rotations from the math library's own Euler builder, an
// oracle independent of the unit's order table.
KxMatrix44 axis(int index, float angle)
{
    KxVector3 angles;
    (index == 0 ? angles.x : (index == 1 ? angles.y : angles.z)) = angle;
    KxMatrix44 m;
    m.setEulerTranslation(angles, KxVector3::ZERO);
    return m;
}

TEST(Coord, ConstructionState)
{
    TestCoord coord;
    EXPECT_EQ(coord.mpParent, nullptr);
    EXPECT_EQ(coord.mParentNo, -1);
    EXPECT_EQ(coord.mOrder, 4);
    EXPECT_EQ(coord.mParentFlags, 3);
    EXPECT_EQ(coord.mQuat.w, 1.0f);
    EXPECT_EQ(coord.mScale.x, 1.0f);
    EXPECT_EQ(coord.mScale.w, 0.0f);
    KxPropertyList list;
    coord.registerProperties(&list);
    // The unit's properties come first, in registration order.
    EXPECT_STREQ(list.getAt(0)->mName, "Move");
    EXPECT_STREQ(list.getAt(15)->mName, "mPos");
    EXPECT_STREQ(list.getTail()->mName, "Move");
    EXPECT_EQ(list.find("mpParent")->mType, KxProperty::TYPE_CLASSREF);
}

TEST(Coord, EulerRoundTripsInEveryOrder)
{
    // Axes in the order the rotations apply.
    const int orderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    // (first, middle, last) angles of the order: the middle one strictly
    // inside (-pi/2, pi/2), the others inside (-pi, pi].
    const float triples[][3] = {
        {0.3f, -0.7f, 1.1f}, {-2.9f, 1.4f, 3.0f}, {kPi, 0.2f, -0.5f}, {0.0f, -1.5f, 0.0f}, {1.0f, 0.0f, -3.1f},
    };
    for (uint16_t order = 0; order < 6; ++order) {
        for (const auto& t : triples) {
            KxVector3 a;
            float* component[3] = {&a.x, &a.y, &a.z};
            for (int k = 0; k < 3; ++k)
                *component[orderAxes[order][k]] = t[k];
            TestCoord coord;
            coord.mOrder = order;
            coord.setAngle(a);
            EXPECT_GE(coord.mQuat.w, 0.0f);
            coord.updateLocalMatrix();
            const int* ax = orderAxes[order];
            const KxMatrix44 expected = axis(ax[0], a[ax[0]]) * axis(ax[1], a[ax[1]]) * axis(ax[2], a[ax[2]]);
            expectMatrixNear(coord.getLocalMatrix(), expected, 1e-5f, "rotation");

            const KxVector3 back = coord.getAngle();
            // Angles come back up to rounding; pi and -pi are the same angle.
            for (int i = 0; i < 3; ++i) {
                float d = std::fabs(back[i] - a[i]);
                d = std::fmin(d, std::fabs(d - 2.0f * kPi));
                EXPECT_LT(d, 2e-3f) << "order " << order << " axis " << i;
            }
        }
    }
}

TEST(Coord, OrderOutsideTheTableMeansNoRotation)
{
    for (uint16_t order : {uint16_t(6), uint16_t(100), uint16_t(0xFFFF)}) {
        TestCoord coord;
        coord.mOrder = 2;
        coord.setAngle({0.5f, 0.5f, 0.5f});
        coord.mOrder = order;
        const KxVector3 angles = coord.getAngle();
        EXPECT_EQ(angles.x, 0.0f);
        EXPECT_EQ(angles.y, 0.0f);
        EXPECT_EQ(angles.z, 0.0f);
        coord.setAngle({0.5f, 0.5f, 0.5f});
        EXPECT_EQ(coord.mQuat.x, 0.0f);
        EXPECT_EQ(coord.mQuat.w, 1.0f);
    }
}

TEST(Coord, SetAngleYKeepsTheOtherAngles)
{
    TestCoord coord;
    coord.setAngle({0.2f, 0.4f, -0.6f});
    coord.setAngleY(1.0f);
    const KxVector3 a = coord.getAngle();
    EXPECT_NEAR(a.x, 0.2f, 1e-5f);
    EXPECT_NEAR(a.y, 1.0f, 1e-5f);
    EXPECT_NEAR(a.z, -0.6f, 1e-5f);
}

TEST(Coord, ParentFlagsChooseWhatTheChildInherits)
{
    // The parent: scaled by 2, 3, 4, turned a quarter about Y, at (10, 0, 0).
    TestCoord parent;
    parent.mOrder = 0;
    parent.setAngle({0.0f, kPi / 2, 0.0f});
    parent.mPos = {10.0f, 0.0f, 0.0f};
    parent.mScale = {2.0f, 3.0f, 4.0f};
    parent.updateLocalMatrix();
    parent.updateWorldMatrix();

    const struct {
        uint16_t flags;
        KxVector3 rowLength; // lengths of the child's rows 0-2
        bool rotated;
    } cases[] = {
        {uCoord::PARENT_POSITION, {1.0f, 1.0f, 1.0f}, false},
        {uCoord::PARENT_ROTATION, {1.0f, 1.0f, 1.0f}, true},
        {uCoord::PARENT_SCALE, {2.0f, 3.0f, 4.0f}, false},
        {uCoord::PARENT_ALL, {2.0f, 3.0f, 4.0f}, true},
        {7, {2.0f, 3.0f, 4.0f}, true},
    };
    for (const auto& c : cases) {
        TestCoord child;
        child.mPos = {0.0f, 0.0f, 1.0f};
        child.mParentFlags = c.flags;
        child.setParent(&parent, -1);
        child.updateLocalMatrix();
        child.updateWorldMatrix();
        const KxMatrix44& w = child.getWorldMatrixRef();
        // Row 3 always follows the parent: (0, 0, 1) lands at the parent's
        // z axis (scaled by 4, turned onto x) plus its position.
        const KxVector4 pos = child.getWorldPos();
        EXPECT_NEAR(pos.x, 14.0f, 1e-4f) << c.flags;
        EXPECT_NEAR(pos.y, 0.0f, 1e-4f) << c.flags;
        EXPECT_NEAR(pos.z, 0.0f, 1e-4f) << c.flags;
        EXPECT_EQ(pos.w, 1.0f);
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(KxVector3(w.m[r][0], w.m[r][1], w.m[r][2]).length(), c.rowLength[r], 1e-4f)
                << c.flags << " row " << r;
        }
        // Rotated: the x axis points down -z (a quarter about Y).
        EXPECT_NEAR(std::fabs(w.m[0][0]), c.rotated ? 0.0f : c.rowLength.x, 1e-4f) << c.flags;
    }
}

TEST(Coord, ChildScaleAppliesAfterTheParent)
{
    TestCoord child;
    child.mScale = {2.0f, 1.0f, 0.5f};
    child.mPos = {1.0f, 2.0f, 3.0f};
    child.updateLocalMatrix();
    child.updateWorldMatrix();
    KxMatrix44 expected;
    expected.setRow(0, {2.0f, 0.0f, 0.0f, 0.0f});
    expected.setRow(2, {0.0f, 0.0f, 0.5f, 0.0f});
    expected.setRow(3, {1.0f, 2.0f, 3.0f, 1.0f});
    expectMatrixNear(child.getWorldMatrixRef(), expected, 0.0f, "scaled");
}

TEST(Coord, ChildLosesItsParentOnceThatLeavesTheActiveStates)
{
    TestCoord parent;
    parent.mPos = {5.0f, 0.0f, 0.0f};
    parent.updateLocalMatrix();
    parent.updateWorldMatrix();
    TestCoord child;
    child.mPos = {1.0f, 0.0f, 0.0f};
    child.setParent(&parent, -1);
    child.updateLocalMatrix();

    const struct {
        uint32_t parentState;
        bool follows;
    } steps[] = {
        {cUnit::STATE_INIT, true},
        {cUnit::STATE_ACTIVE, true},
        {cUnit::STATE_DYING, false},
        // Once lost, the parent stays lost even if it were active again.
        {cUnit::STATE_ACTIVE, false},
    };
    for (const auto& s : steps) {
        parent.setState(s.parentState);
        child.updateWorldMatrix();
        EXPECT_EQ(child.getParent() != nullptr, s.follows) << s.parentState;
        EXPECT_EQ(child.getWorldPos().x, s.follows ? 6.0f : 1.0f) << s.parentState;
    }
}

TEST(Coord, ShiftOriginMovesTheWorldPositionAndARootPosition)
{
    TestCoord root;
    root.mPos = {1.0f, 1.0f, 1.0f};
    root.updateLocalMatrix();
    root.updateWorldMatrix();
    TestCoord child;
    child.setParent(&root, -1);
    child.updateLocalMatrix();
    child.updateWorldMatrix();

    const KxVector3 offset{10.0f, -2.0f, 0.5f};
    root.shiftOrigin(offset, 0);
    child.shiftOrigin(offset, 0);
    EXPECT_EQ(root.mPos.x, 11.0f);
    EXPECT_EQ(root.getWorldPos().y, -1.0f);
    EXPECT_EQ(child.mPos.x, 0.0f); // relative to its parent: unchanged
    EXPECT_EQ(child.getWorldPos().x, 11.0f);
    EXPECT_EQ(child.getWorldPos().z, 1.5f);
}

} // namespace
