#include "engine/collision/move_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/collision/common_filter.h"
#include "engine/collision/owner_system.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"

namespace {

using nCollision::cScrCollisionMoveMatrix;

KxMatrix44 placement(float angle, float x, float y, float z)
{
    KxMatrix44 m;
    m.setEulerTranslation({0.0f, angle, 0.0f}, {x, y, z});
    return m;
}

void expectNear(const KxMatrix44& a, const KxMatrix44& b, float tolerance, const char* what)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(a.m[r][c], b.m[r][c], tolerance) << what << " [" << r << "][" << c << "]";
    }
}

void expectInverse(const cScrCollisionMoveMatrix& mm, int32_t i)
{
    expectNear(*mm.getMatrix(i) * *mm.getInvMatrix(i), KxMatrix44(), 1e-4f, "matrix times inverse");
}

TEST(MoveMatrix, StatusTable)
{
    const KxMatrix44 a = placement(0.3f, 1, 2, 3);
    const KxMatrix44 b = placement(0.5f, 4, 2, 3);
    cScrCollisionMoveMatrix mm;
    EXPECT_EQ(mm.setMatrix(nullptr, false, true), 0u) << "clearing nothing";
    EXPECT_EQ(mm.setMatrix(&a, false, true), 1u) << "first compared placement is still";
    EXPECT_FALSE(mm.mFlgFirstStill) << "used up";
    EXPECT_EQ(mm.setMatrix(&b, false, true), 5u);
    EXPECT_EQ(mm.setMatrix(&a, false, true), 0u) << "moving stays moving";
    EXPECT_EQ(mm.setMatrix(&a, false, true), 6u) << "the same matrix again is still";
    EXPECT_EQ(mm.setMatrix(nullptr, false, true), 2u);
    EXPECT_EQ(mm.setMatrix(&a, false, true), 3u) << "first-still is not set again by a clear";
    EXPECT_EQ(mm.setMatrix(nullptr, false, true), 4u);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mm.getMatrix(i), &cScrCollisionMoveMatrix::identity());
        EXPECT_FALSE(mm.isAllocated(i));
    }
    EXPECT_EQ(mm.setMatrix(&b, true, true), 1u) << "the hint makes it still";
    EXPECT_EQ(mm.setMatrix(&a, true, false), 0u);
}

TEST(MoveMatrix, UncomparedRepeatMovesWithEqualBuffers)
{
    const KxMatrix44 a = placement(0.3f, 1, 2, 3);
    cScrCollisionMoveMatrix mm;
    EXPECT_EQ(mm.setMatrix(&a, false, false), 3u) << "first-still is not consulted";
    EXPECT_TRUE(mm.mFlgFirstStill);
    EXPECT_EQ(mm.setMatrix(&a, false, false), 0u);
    EXPECT_FALSE(mm.mFlgStill);
    expectNear(*mm.getMatrix(0), *mm.getMatrix(2), 0.0f, "buffers 0 and 2");
    expectNear(*mm.getMatrix(1), a, 0.0f, "halfway of two equal matrices");
}

TEST(MoveMatrix, FullInverseOfASingularMatrixIsIdentity)
{
    cScrCollisionMoveMatrix mm;
    mm.mFlgFullInverse = 1;
    KxMatrix44 flat;
    flat.m[1][1] = 0.0f;
    mm.storeMatrix(flat, 0);
    expectNear(*mm.getInvMatrix(0), KxMatrix44(), 0.0f, "singular");
    KxMatrix44 scaled = placement(0.4f, 1, 2, 3);
    scaled.m[0][0] *= 2.0f;
    mm.storeMatrix(scaled, 0);
    expectInverse(mm, 0);
    EXPECT_FALSE(mm.reserveMatrix(0));
    mm.releaseMatrix(0);
    EXPECT_EQ(mm.getMatrix(0), &cScrCollisionMoveMatrix::identity());
    EXPECT_TRUE(mm.reserveMatrix(0));
}

// Random placements against a model of the status table, the first-still
// flag and the three buffers.
TEST(MoveMatrix, RandomSequencesFollowTheModel)
{
    std::mt19937 rng(77);
    KxMatrix44 pool[4];
    for (int i = 0; i < 4; ++i)
        pool[i] = placement(0.2f * float(i), float(i), 1.0f - float(i), 2.0f);

    cScrCollisionMoveMatrix mm;
    bool valid = false, still = true, firstStill = true;
    KxMatrix44 current, previous;
    for (int step = 0; step < 2000; ++step) {
        const int pick = int(rng() % 5);
        const bool hint = rng() % 4 == 0;
        const bool compare = rng() % 3 != 0;
        if (pick == 4) {
            const uint32_t expected = !valid ? 0u : (still ? 2u : 4u);
            ASSERT_EQ(mm.setMatrix(nullptr, hint, compare), expected) << step;
            valid = false;
            still = true;
            current = KxMatrix44();
            for (int32_t i = 0; i < 3; ++i)
                ASSERT_FALSE(mm.isAllocated(i));
            continue;
        }
        const KxMatrix44& m = pool[pick];
        bool s = hint;
        bool onlyFirst = false;
        if (compare) {
            if (!hint) {
                s = true;
                for (int r = 0; r < 4; ++r) {
                    for (int c = 0; c < 4; ++c)
                        s = s && std::fabs(m.m[r][c] - current.m[r][c]) <= 1.1920929e-7f;
                }
            }
            onlyFirst = !s && firstStill;
            s = s || firstStill;
        }
        const uint32_t expected = !valid ? (s ? 1u : 3u) : (still ? (s ? 0u : 5u) : (s ? 6u : 0u));
        ASSERT_EQ(mm.setMatrix(&m, hint, compare), expected) << step;
        if (onlyFirst)
            firstStill = false;
        previous = current;
        valid = true;
        still = s;
        current = m;
        ASSERT_EQ(mm.mFlgValid, 1);
        ASSERT_EQ(mm.mFlgStill, s ? 1 : 0);
        ASSERT_EQ(mm.mFlgFirstStill, firstStill ? 1 : 0);
        expectNear(*mm.getMatrix(0), m, 0.0f, "current");
        expectInverse(mm, 0);
        if (s) {
            ASSERT_EQ(mm.getMatrix(1), mm.getMatrix(0));
            ASSERT_EQ(mm.getMatrix(2), mm.getMatrix(0));
            ASSERT_FALSE(mm.isAllocated(1));
        } else {
            expectNear(*mm.getMatrix(2), previous, 0.0f, "previous");
            expectInverse(mm, 2);
            // The halfway matrix is not orthonormal: its rigid inverse is
            // the transposed rotation, not an exact inverse.
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(mm.getInvMatrix(1)->m[r][c], mm.getMatrix(1)->m[c][r]);
            }
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) {
                    ASSERT_FLOAT_EQ(mm.getMatrix(1)->m[r][c], previous.m[r][c] + (m.m[r][c] - previous.m[r][c]) * 0.5f);
                }
            }
        }
    }
}

TEST(CommonFilter, GroupMaskAndNumber)
{
    struct Case {
        bool byMask;
        uint32_t value;
        uint32_t mask;
        uint32_t number;
        uint32_t treeGroup;
    };
    const Case cases[] = {
        {true, 0, 1, 0, 0},      {true, 0x30, 0x10, 4, 4},        {true, 0x80000000, 0x80000000, 31, 31},
        {false, 0, 1, 0, 0},     {false, 31, 0x80000000, 31, 31}, {false, 32, 1, 32, 0},
        {false, 255, 1, 255, 0},
    };
    for (const Case& c : cases) {
        nCollision::cScrCommonFilter f;
        if (c.byMask)
            f.setScrGroup(c.value);
        else
            f.setScrGroupIndex(uint8_t(c.value));
        EXPECT_EQ(f.getScrGroup(), c.mask) << c.value;
        EXPECT_EQ(f.getScrGroupIndex(), c.number) << c.value;
        EXPECT_EQ(f.getTreeGroup(), c.treeGroup) << c.value;
    }

    nCollision::cScrCommonFilter source, copy;
    source.mScrType = 6;
    source.setScrGroupIndex(9);
    copy.copyFrom(source);
    EXPECT_EQ(copy.mScrType, 6u);
    EXPECT_EQ(copy.getScrGroup(), 1u << 9);

    KxPropertyList list;
    nCollision::cScrCommonFilter filter;
    filter.registerPropertiesAs(&list, "ScrollType", "ScrollGroup", "ScrollGroupIndex");
    KxProperty* group = list.find("ScrollGroup");
    ASSERT_NE(group, nullptr);
    group->setU32(0x30);
    EXPECT_EQ(filter.getScrGroupIndex(), 4u) << "the accessor goes through setScrGroup";
    ASSERT_NE(list.find("ScrollType"), nullptr);
    ASSERT_NE(list.find("ScrollGroupIndex"), nullptr);
}

// A unit-like owner whose activity can be switched.
class Owner : public KxObject {
public:
    bool isValid() override { return mbActive; }
    bool mbActive = true;
};

TEST(OwnerSystem, Liveness)
{
    nCollisionUtil::cOwnerSystem link;
    EXPECT_TRUE(link.isOwnerAlive()) << "never registered";
    EXPECT_FALSE(link.registOwner(nullptr));
    EXPECT_FALSE(link.mRegistOwner);
    Owner owner;
    EXPECT_TRUE(link.registOwner(&owner));
    EXPECT_TRUE(link.isOwnerAlive());
    owner.mbActive = false;
    EXPECT_FALSE(link.isOwnerAlive());
    link.mpOwner = nullptr;
    EXPECT_FALSE(link.isOwnerAlive()) << "registered, then lost";
}

} // namespace
