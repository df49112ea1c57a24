#include "engine/physics/pair_contact.h"

#include <ccd/ccd.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

#include "engine/physics/mpr.h"
#include "tests/engine/physics/shape_builders.h"

namespace {

using namespace nPhysics;
using namespace shape_builders;

void expectNear(const KxVector4& got, const KxVector3& want, float tolerance, const char* what)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Triangles only second, segments only first, type 0 and types past the
// table nowhere.
TEST(PairContact, TableHasNoEntryForImpossibleOrders)
{
    const Shape shapes[] = {Shape{},
                            sphere({0, 0, 0}, 1),
                            capsule({0, -1, 0}, {0, 1, 0}, 1),
                            cylinder({0, -1, 0}, {0, 1, 0}, 1),
                            box({0, 0, 0}, {1, 1, 1}),
                            triangle({-5, 0, -5}, {-5, 0, 5}, {5, 0, 0}, 0x7E),
                            segment({0, -3, 0}, {0, 3, 0})};
    for (uint32_t a = 0; a < Shape::TYPE_COUNT; ++a) {
        for (uint32_t b = 0; b < Shape::TYPE_COUNT; ++b) {
            const bool none = a == 0 || b == 0 || a == Shape::TYPE_TRIANGLE || b == Shape::TYPE_SEGMENT ||
                              (a == Shape::TYPE_SEGMENT && b == Shape::TYPE_TRIANGLE);
            EXPECT_EQ(getPairFunction(a, b) == nullptr, none) << a << " x " << b;
            ContactPoint c;
            // All shapes overlap at the origin: every entry answers.
            EXPECT_EQ(collidePair(shapes[a], shapes[b], &c), !none) << a << " x " << b;
        }
    }
    EXPECT_EQ(getPairFunction(7, 1), nullptr);
    EXPECT_EQ(getPairFunction(1, 7), nullptr);
}

// Each pair and its mirror: points swapped, normal negated, equal distance.
TEST(PairContact, MirroredEntriesSwapTheRecord)
{
    struct Case {
        const char* name;
        Shape a, b;
    } const cases[] = {
        {"sphere-capsule", sphere({0.5f, 0.3f, 0}, 1), capsule({1, -2, 0}, {1.5f, 2, 0.2f}, 0.5f)},
        {"sphere-box", sphere({1.8f, 0.2f, 0.1f}, 1), box({0, 0, 0}, {1, 2, 1}, 0.3f)},
        {"capsule-box", capsule({1.5f, -1, 0}, {1.7f, 1, 0.3f}, 0.6f), box({0, 0, 0}, {1, 2, 1}, -0.2f)},
    };
    for (const Case& c : cases) {
        ContactPoint ab, ba;
        ASSERT_TRUE(collidePair(c.a, c.b, &ab)) << c.name;
        ASSERT_TRUE(collidePair(c.b, c.a, &ba)) << c.name;
        EXPECT_LT(ab.getDistance(), 0.0f) << c.name;
        const float tolerance = 1e-4f;
        EXPECT_NEAR(ab.getDistance(), ba.getDistance(), tolerance) << c.name;
        expectNear(ba.mRows[0], ab.mRows[1].getVector3(), tolerance, c.name);
        expectNear(ba.mRows[1], ab.mRows[0].getVector3(), tolerance, c.name);
        expectNear(ba.mRows[2], -ab.mRows[2].getVector3(), tolerance * 2, c.name);
        // The normal points from the second shape toward the first.
        const KxVector3 toFirst = Shape::getCentre(c.a).getVector3() - Shape::getCentre(c.b).getVector3();
        EXPECT_GT(ab.mRows[2].getVector3().dot(toFirst), 0.0f) << c.name;
    }
}

TEST(PairContact, AnalyticRecordsTakeTheTestsPointsInTheirRows)
{
    ContactPoint c;
    ASSERT_TRUE(collidePair(sphere({0, 0, 0}, 1), sphere({1.5f, 0, 0}, 1), &c));
    expectNear(c.mRows[0], {0.5f, 0, 0}, 1e-5f, "second's point");
    expectNear(c.mRows[1], {1, 0, 0}, 1e-5f, "first's point");
    expectNear(c.mRows[2], {-1, 0, 0}, 1e-5f, "second's normal");
    EXPECT_NEAR(c.getDistance(), -0.5f, 1e-5f);

    ASSERT_TRUE(collidePair(capsule({0, 0, 0}, {0, 4, 0}, 1), capsule({1.5f, 2, -3}, {1.5f, 2, 3}, 1), &c));
    expectNear(c.mRows[0], {1, 2, 0}, 1e-5f, "first's point");
    expectNear(c.mRows[1], {0.5f, 2, 0}, 1e-5f, "second's point");
    expectNear(c.mRows[2], {-1, 0, 0}, 1e-5f, "second's normal");

    ASSERT_TRUE(collidePair(sphere({0, 1.5f, 0}, 1), box({0, 0, 0}, {2, 1, 2}, 0.5f), &c));
    expectNear(c.mRows[0], {0, 0.5f, 0}, 1e-5f, "sphere's point");
    expectNear(c.mRows[1], {0, 1, 0}, 1e-5f, "box's point");
    expectNear(c.mRows[2], {0, 1, 0}, 1e-5f, "box's normal");
    EXPECT_NEAR(c.getDistance(), -0.5f, 1e-5f);

    EXPECT_FALSE(collidePair(sphere({0, 0, 0}, 1), sphere({2.5f, 0, 0}, 1), &c));
}

// A sphere centred on a capsule's axis: a normal across the axis; a
// capsule too short for an axis gives (1, 0, 0).
TEST(PairContact, SphereOnCapsuleAxisGetsANormalAcrossTheAxis)
{
    struct Case {
        KxVector3 p0, p1, centre, normal;
    } const cases[] = {
        {{0, 0, 0}, {0, 4, 0}, {0, 2, 0}, {1, 0, 0}},
        {{0, 0, 0}, {0, 0, 4}, {0, 0, 2}, {0, 1, 0}},
        {{1, 0, 0}, {1.01f, 0, 0}, {1.005f, 0, 0}, {1, 0, 0}},
    };
    for (const Case& k : cases) {
        ContactPoint c;
        ASSERT_TRUE(collidePair(sphere(k.centre, 0.5f), capsule(k.p0, k.p1, 1), &c));
        const KxVector3 n = c.mRows[2].getVector3();
        EXPECT_NEAR(std::fabs(n.dot(k.normal)), 1.0f, 1e-5f) << k.centre.z;
        EXPECT_NEAR(n.length(), 1.0f, 1e-5f);
        ASSERT_TRUE(collidePair(capsule(k.p0, k.p1, 1), sphere(k.centre, 0.5f), &c));
        EXPECT_NEAR(std::fabs(c.mRows[2].getVector3().dot(k.normal)), 1.0f, 1e-5f);
    }
}

// Segments: the second shape's point carried out along its normal by the
// distance, the normal reversed, the second's material in row 1.
TEST(PairContact, SegmentEntriesCarryTheSecondShapesRecordOut)
{
    Shape ball = sphere({0, 0, 0}, 1);
    ball.mMaterial = 9;
    ContactPoint c;
    ASSERT_TRUE(collidePair(segment({-5, 0.5f, 0}, {5, 0.5f, 0}), ball, &c));
    const float d = c.getDistance();
    EXPECT_NEAR(d, 0.5f - 1.0f, 1e-5f);
    expectNear(c.mRows[1], {0, 1, 0}, 1e-5f, "sphere's point");
    expectNear(c.mRows[0], {0, 1 + d, 0}, 1e-5f, "carried out");
    expectNear(c.mRows[2], {0, -1, 0}, 1e-5f, "reversed normal");
    EXPECT_EQ(std::bit_cast<uint32_t>(c.mRows[1].w), 9u << 16);

    EXPECT_FALSE(collidePair(segment({-5, 3, 0}, {5, 3, 0}), box({0, 0, 0}, {1, 1, 1}), &c));
    EXPECT_TRUE(collidePair(segment({-5, 0.9f, 0}, {5, 0.9f, 0}), box({0, 0, 0}, {1, 1, 1}, 0.3f), &c));
    EXPECT_TRUE(collidePair(segment({-5, 0, 0.5f}, {5, 0, 0.5f}), cylinder({0, -1, 0}, {0, 1, 0}, 1), &c));
    EXPECT_TRUE(collidePair(segment({-5, 2, 0}, {5, 2, 0}), capsule({0, -1, 0}, {0, 1, 0}, 1.5f), &c));
}

// ---- libccd on the same supports ----

void ccdSupport(const void* obj, const ccd_vec3_t* dir, ccd_vec3_t* out)
{
    const KxVector3 d(float(dir->v[0]), float(dir->v[1]), float(dir->v[2]));
    const KxVector4 p = Shape::getSupport(*static_cast<const Shape*>(obj), {d.getNormalized(), 0.0f});
    ccdVec3Set(out, p.x, p.y, p.z);
}

void ccdCentre(const void* obj, ccd_vec3_t* out)
{
    const KxVector4 p = Shape::getCentre(*static_cast<const Shape*>(obj));
    ccdVec3Set(out, p.x, p.y, p.z);
}

Shape randomConvex(std::mt19937& rng, int kind, const KxVector3& at)
{
    std::uniform_real_distribution<float> size(0.5f, 2.0f), unit(-1.0f, 1.0f), turn(-3.1f, 3.1f);
    const KxVector3 axis = KxVector3(unit(rng), unit(rng), unit(rng)).getNormalized() * size(rng);
    switch (kind) {
        case 0:
            return cylinder(at - axis, at + axis, size(rng));
        case 1:
            return box(at, {size(rng), size(rng), size(rng)}, turn(rng));
        default:
            return sphere(at, size(rng));
    }
}

// Every MPR entry against libccd's portal refinement on the same support
// functions and the same refinement threshold. The two walk their portals
// differently, so flat faces may end on different portals: the verdicts,
// depths (within the threshold) and normals must agree on nearly every
// pair, and each contact's points lie its depth apart along its normal.
TEST(PairContact, PortalRefinementAgreesWithLibccd)
{
    std::mt19937 rng(83);
    std::uniform_real_distribution<float> pos(-2.5f, 2.5f);
    ccd_t ccd;
    CCD_INIT(&ccd);
    ccd.support1 = ccd.support2 = ccdSupport;
    ccd.center1 = ccd.center2 = ccdCentre;
    ccd.mpr_tolerance = kMprAdvance;
    int verdicts = 0, verdictsAgree = 0, compared = 0, contactsAgree = 0;
    for (int i = 0; i < 800; ++i) {
        // Cylinder with cylinder, box or sphere, and box with box: the
        // table's MPR entries.
        constexpr int kKinds[4][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 2}};
        const Shape a = randomConvex(rng, kKinds[i % 4][0], {0, 0, 0});
        const Shape b = randomConvex(rng, kKinds[i % 4][1], {pos(rng), pos(rng), pos(rng)});
        ASSERT_EQ(getPairFunction(a.mType, b.mType), &mprContact);
        ContactPoint c;
        const bool ours = collidePair(a, b, &c);
        ccd_real_t depth = 0;
        ccd_vec3_t dir, at;
        const bool theirs = ccdMPRPenetration(&a, &b, &ccd, &depth, &dir, &at) == 0;
        if (ours) {
            const KxVector3 gap = c.mRows[0].getVector3() - c.mRows[1].getVector3();
            EXPECT_NEAR(gap.dot(c.mRows[2].getVector3()), c.getDistance(), 1e-3f) << i;
            EXPECT_NEAR(c.mRows[2].getVector3().length(), 1.0f, 1e-4f) << i;
        }
        // Grazing pairs may go either way within the threshold.
        if (theirs && depth < 0.15)
            continue;
        ++verdicts;
        verdictsAgree += ours == theirs;
        if (!ours || !theirs)
            continue;
        ++compared;
        const KxVector3 theirDir(float(dir.v[0]), float(dir.v[1]), float(dir.v[2]));
        contactsAgree += std::fabs(-c.getDistance() - float(depth)) <= float(kMprAdvance) &&
                         c.mRows[2].getVector3().dot(-theirDir) > 0.9f;
    }
    EXPECT_GT(compared, 250);
    EXPECT_GE(verdictsAgree * 100, verdicts * 99) << verdictsAgree << " of " << verdicts;
    EXPECT_GE(contactsAgree * 100, compared * 95) << contactsAgree << " of " << compared;
}

TEST(PairContact, MprOverlapAndTheStaticPreTest)
{
    const Shape floor = triangle({-5, 0, -5}, {-5, 0, 5}, {5, 0, 0}, 0);
    struct Case {
        const char* name;
        Shape body;
        bool passes;
    } const cases[] = {
        {"sphere far away", sphere({0, 50, 0}, 1), true},
        {"capsule far away", capsule({0, 50, 0}, {0, 52, 0}, 1), true},
        {"box through", box({0, 0.5f, 0}, {1, 1, 1}, 0.3f), true},
        {"box above", box({0, 1.5f, 0}, {1, 1, 1}, 0.3f), false},
        {"cylinder through", cylinder({0, -1, 0}, {0, 1, 0}, 1), true},
        {"cylinder beside", cylinder({9, -1, 0}, {9, 1, 0}, 1), false},
        {"segment", segment({0, -1, 0}, {0, 1, 0}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preTestStatic(c.body, floor), c.passes) << c.name;
}

// Spheres passing each other: the swept contact's points are those that
// touch first (at the analytic time of impact), carried by the motions.
TEST(PairContact, SweptContactMeetsAtTheTimeOfImpact)
{
    struct Case {
        const char* name;
        float offset; // across the motion
        bool hits;
    } const cases[] = {{"head on", 0.0f, true}, {"glancing", 1.0f, true}, {"passing", 2.2f, false}};
    const KxVector3 motion(10, 0, 0);
    for (const Case& k : cases) {
        const Shape mover = sphere({0, k.offset, 0}, 1), still = sphere({5, 0, 0}, 1);
        ContactPoint c;
        ASSERT_EQ(collideSwept(mover, motion, still, {}, &c), k.hits) << k.name;
        if (!k.hits)
            continue;
        // Centres 2 apart at x = 5 - sqrt(4 - offset^2).
        const float x = 5.0f - std::sqrt(4.0f - k.offset * k.offset);
        const KxVector3 normal = (KxVector3(x, k.offset, 0) - KxVector3(5, 0, 0)) * 0.5f;
        expectNear(c.mRows[2], normal, 0.05f, k.name);
        expectNear(c.mRows[1], KxVector3(5, 0, 0) + normal, 0.1f, k.name);
        expectNear(c.mRows[0], KxVector3(0, k.offset, 0) - normal + motion, 0.1f, k.name);
        EXPECT_NEAR(c.getDistance(), (c.mRows[0].getVector3() - c.mRows[1].getVector3()).dot(normal), 0.05f);
    }
    ContactPoint c;
    EXPECT_FALSE(collideSwept(sphere({0, 0, 0}, 1), {-10, 0, 0}, sphere({5, 0, 0}, 1), {}, &c)) << "moving away";
    EXPECT_FALSE(collideSwept(sphere({0, 0, 0}, 1), {2, 0, 0}, sphere({5, 0, 0}, 1), {}, &c)) << "stops short";
    EXPECT_FALSE(collideSwept(sphere({0, 0, 0}, 1), {2, 0, 0}, sphere({5, 0, 0}, 1), {8, 0, 0}, &c))
        << "the other moves away faster";
    EXPECT_TRUE(collideSwept(sphere({0, 0, 0}, 1), {0.05f, 0, 0}, sphere({1.5f, 0, 0}, 1), {}, &c))
        << "a short motion takes the standing contact";
    EXPECT_NEAR(c.getDistance(), -0.5f, 0.1f);
}

ShapeList listOf(std::initializer_list<Shape> shapes, uint32_t firstMaterial)
{
    ShapeList list;
    for (Shape s : shapes) {
        s.mMaterial = firstMaterial++;
        list.mShapes[list.mCount++] = s;
    }
    return list;
}

// The deepest pair of two lists wins with its two materials; an equal
// distance later keeps the first; a moving list is tested swept from where
// it stood.
TEST(PairContact, ClosestContactBetweenLists)
{
    const ShapeList a = listOf({sphere({0, 0, 0}, 1), sphere({10, 0, 0}, 1)}, 1);
    const ShapeList b = listOf({sphere({1.8f, 0, 0}, 1), sphere({8.5f, 0, 0}, 1), sphere({11.5f, 0, 0}, 1)}, 11);
    ListContact best = closestContactBetweenLists(a, b);
    EXPECT_NEAR(best.mContact.getDistance(), -0.5f, 1e-5f);
    EXPECT_EQ(best.mFirstMaterial, 2u);
    EXPECT_EQ(best.mSecondMaterial, 12u) << "the first of the two pairs 0.5 deep";

    const ShapeList apart = listOf({sphere({0, 50, 0}, 1)}, 1);
    EXPECT_EQ(closestContactBetweenLists(apart, b).mContact.getDistance(), kFreeStaticContact);

    // Where it stands now the bullet is past the wall; over its motion it
    // went through it.
    ShapeList bullet = listOf({sphere({20, 0, 0}, 0.5f)}, 3);
    const ShapeList wall = listOf({box({10, 0, 0}, {0.5f, 5, 5})}, 4);
    EXPECT_EQ(closestContactBetweenLists(bullet, wall).mContact.getDistance(), kFreeStaticContact);
    bullet.mFlags = ShapeList::kMoving;
    bullet.mBounds[2] = {20, 0, 0, 0};
    best = closestContactBetweenLists(bullet, wall);
    ASSERT_LT(best.mContact.getDistance(), 0.0f);
    EXPECT_NEAR(best.mContact.mRows[2].x, -1.0f, 0.05f) << "from the wall back toward the bullet's start";
    EXPECT_EQ(best.mFirstMaterial, 3u);
    EXPECT_EQ(best.mSecondMaterial, 4u);
}

} // namespace
