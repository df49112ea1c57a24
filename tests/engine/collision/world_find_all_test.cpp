#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "collision_fixture.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/height_field_set.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/collision/sbc_info.h"
#include "world_crowd.h"
#include "world_fixture.h"

namespace {

using namespace world_fixture;
using Param = sCollision::Param;
using TriangleInfo = sCollision::TriangleInfo;

// What a brute-force candidate is: which family and which thing in it.
struct Candidate {
    double t = 1e300;
    int family = -1; // 0 body, 1 height field, 2 skinned mesh, 3 unit
    const void* thing = nullptr;
};

int familyOf(const TriangleInfo& r)
{
    if (r.mHeightFieldNo != -1)
        return 1;
    if (r.mbDynamic)
        return 2;
    if (r.mpGeometryUnit && !r.mpPartsData)
        return 3;
    return 0;
}

// The first crossing of the segment into the sphere, in double precision;
// false when the segment starts inside (the caller skips those) or misses.
bool enterSphere(const KxLineSegment& s, const KxSphere& sphere, bool* inside, double* t)
{
    const double e[3] = {double(s.p1.x) - s.p0.x, double(s.p1.y) - s.p0.y, double(s.p1.z) - s.p0.z};
    const double m[3] = {double(s.p0.x) - sphere.x, double(s.p0.y) - sphere.y, double(s.p0.z) - sphere.z};
    const double a = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    const double b = m[0] * e[0] + m[1] * e[1] + m[2] * e[2];
    const double c = m[0] * m[0] + m[1] * m[1] + m[2] * m[2] - double(sphere.r) * sphere.r;
    *inside = c <= 0.0;
    const double disc = b * b - a * c;
    if (*inside || disc < 0.0 || a == 0.0)
        return false;
    *t = (-b - std::sqrt(disc)) / a;
    return *t >= 0.0 && *t <= 1.0;
}

// One random world of every family the traversal walks: a still body, a
// body turned and shifted, a body with a part moved alone, a flat height
// field at y = 2 over x 10..16, z 0..4, 20 skinned meshes and 100 geometry
// units. A one-sided segment find answers the nearest hit over all of
// them at once: hit or not, its parameter, point and the thing hit equal a
// brute force (bodies by the pair rules in their frames, skinned triangles
// by the single-triangle rules in double precision, spheres by their first
// crossing, the field as its plane within its cells).
TEST_F(CollisionWorld, SegmentFindEqualsBruteForceOverEveryFamily)
{
    const Mesh still = randomMesh(3, 2, 60), turned = randomMesh(4, 2, 60), split = randomMesh(6, 2, 60);
    const uint32_t stillBody = addBody(*mSystem, still, kFourWide);
    const uint32_t turnedBody = addBody(*mSystem, turned, kGrid);
    const uint32_t splitBody = addBody(*mSystem, split, kTwoChild);
    const KxMatrix44 turn = placement(30.0f, {4, 1, -2}), alone = placement(-50.0f, {-6, 3, 8});
    ASSERT_TRUE(mSystem->moveSbcNow(turnedBody, &turn, false));
    ASSERT_TRUE(mSystem->moveSbcPartNow(splitBody, 1, &alone, false));
    rCollisionHeightField* field = loadField({[](int, int) { return 2.0f; }, true, true});
    ASSERT_NE(field, nullptr);
    ASSERT_NE(mSystem->getHeightFields().append(field), nullptr);
    field->release();
    world_crowd::Crowd crowd(*mSystem, {{-5, -5, -5}, {50, 25, 25}}, 13, 20, 40, 100);
    const KxMatrix44 turnedInverse = bodyInverse(*mSystem, turnedBody);
    const KxMatrix44 aloneInverse = *mSystem->getSbcArray().getSbc(splitBody)->getParts(1)->mMoveMatrix.getInvMatrix(0);

    std::mt19937 rng(29);
    std::uniform_real_distribution<float> x(-5.0f, 50.0f), yz(-5.0f, 25.0f), unit(-1.0f, 1.0f), length(0.5f, 30.0f);
    const Param param;
    int32_t hits[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < 1500; ++i) {
        // Every sixth segment starts above the small field, heading down.
        const bool aimed = i % 6 == 0;
        const KxVector3 a = aimed ? KxVector3(13 + 3 * unit(rng), 5 + 2 * unit(rng), 2 + 2 * unit(rng))
                                  : KxVector3(x(rng), yz(rng), yz(rng));
        KxVector3 d = KxVector3(unit(rng), unit(rng), unit(rng)).getNormalized();
        if (aimed)
            d.y = -std::fabs(d.y);
        const KxLineSegment s{a, a + d * length(rng)};
        // The nearest candidate and the nearest of another thing.
        Candidate best, second;
        const auto offer = [&](double t, int family, const void* thing) {
            if (t <= best.t) {
                if (best.thing != thing)
                    second = best;
                best = {t, family, thing};
            } else if (t < second.t && thing != best.thing) {
                second = {t, family, thing};
            }
        };
        const auto offerBody = [&](const Mesh& mesh, const KxLineSegment& local, const void* thing) {
            const FindHit h = bruteFind(mesh, local, false);
            if (h.hit)
                offer(h.t, 0, thing);
        };
        offerBody(still, s, &still);
        offerBody(turned, through(turnedInverse, s), &turned);
        offerBody(Mesh{split[0]}, s, &split);
        offerBody(Mesh{split[1]}, through(aloneInverse, s), &split);
        const KxVector3 e = s.p1 - s.p0;
        if (e.y <= -1e-4f) {
            const double t = (double(s.p0.y) - 2.0) / -double(e.y);
            const double px = s.p0.x + e.x * t, pz = s.p0.z + e.z * t;
            if (t >= 0.0 && t <= 1.0 && px >= 10.0 && px <= 16.0 && pz >= 0.0 && pz <= 4.0)
                offer(t, 1, field);
        }
        const Nearest skin = bruteSkinFind(crowd.triangles, s, false);
        if (skin.hit)
            offer(skin.t, 2, crowd.triangleMesh[size_t(skin.index)]);
        bool startsInside = false;
        for (size_t k = 0; k < crowd.spheres.size(); ++k) {
            bool inside = false;
            double t = 0.0;
            if (enterSphere(s, crowd.spheres[k], &inside, &t))
                offer(t, 3, crowd.units[k].get());
            startsInside = startsInside || inside;
        }
        if (startsInside)
            continue;

        TriangleInfo result;
        const int32_t code = mSystem->findLineSegment(s, false, &result, param);
        ASSERT_EQ(code != 0, best.family >= 0) << "segment " << i;
        if (best.family < 0)
            continue;
        EXPECT_NEAR(result.mRate, best.t, 1e-4) << "segment " << i << " family " << best.family;
        const KxVector3 point = s.p0 + e * float(best.t);
        EXPECT_NEAR((result.mPos.getVector3() - point).length(), 0.0f, 5e-3f) << "segment " << i;
        // Which thing was hit, unless another lies as near.
        if (second.t - best.t < 1e-4)
            continue;
        ++hits[best.family];
        ASSERT_EQ(familyOf(result), best.family) << "segment " << i;
        if (best.family == 0) {
            const Mesh* body = result.mSbcNo == int32_t(stillBody)    ? &still
                               : result.mSbcNo == int32_t(turnedBody) ? &turned
                                                                      : &split;
            EXPECT_EQ(body, best.thing) << "segment " << i;
        } else if (best.family == 2) {
            EXPECT_EQ(result.mpDynamicSbc, best.thing) << "segment " << i;
        } else if (best.family == 3) {
            EXPECT_EQ(result.mpGeometryUnit, best.thing) << "segment " << i;
        }
    }
    for (const int32_t n : hits)
        EXPECT_GE(n, 10);
}

} // namespace
