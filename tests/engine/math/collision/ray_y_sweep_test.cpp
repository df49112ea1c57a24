#include "engine/math/collision/ray_y_sweep.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/collision/ray_sweep.h"
#include "tests/engine/math/collision/sweep_expect.h"

namespace {

using namespace KxCollision;

const float kRoot3 = std::sqrt(3.0f);
const float kCapX = std::sqrt(0.75f);

TEST(RayYSweep, AABBTopAndBottomFacesOnly)
{
    const KxAABB box{{-1, -2, -3}, {1, 2, 3}};
    expectCastCases<KxRayY>(box, sweepRayYAABB,
                            {
                                {"down onto the top", {0.5f, 10, 1, -1}, {true, 8, {0.5f, 2, 1}, {0, -1, 0}}},
                                {"distance in units of dir", {0.5f, 10, 1, -2}, {true, 4, {0.5f, 2, 1}, {0, -1, 0}}},
                                {"up onto the bottom", {0, -5, 0, 1}, {true, 3, {0, -2, 0}, {0, 1, 0}}},
                                {"on an edge", {1, 10, 3, -1}, {true, 8, {1, 2, 3}, {0, -1, 0}}},
                                // From inside through the bottom: the box record's normal (0, −1, 0).
                                {"inside down", {0, 0, 0, -1}, {true, 2, {0, -2, 0}, {0, 1, 0}}},
                                {"inside up", {0, 0, 0, 1}, {true, 2, {0, 2, 0}, {0, -1, 0}}},
                                {"beside in x", {1.5f, 10, 0, -1}, {false}},
                                {"beside in z", {0, 10, 3.5f, -1}, {false}},
                                {"beside moving up", {1.5f, -10, 0, 1}, {false}},
                                {"away", {0, 10, 0, 1}, {false}},
                                {"no direction", {0, 10, 0, 0}, {false}},
                            });
}

TEST(RayYSweep, OBBCastsInBoxSpace)
{
    // Box axes x → +y, y → −x; centre (10, 0, 0); world half sizes 2 (x), 1 (y), 3 (z).
    const KxOBB box{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}}, {1, 2, 3}};
    expectCastCases<KxRayY>(box, sweepRayYOBB,
                            {
                                {"down", {10.5f, 5, 0, -1}, {true, 4, {10.5f, 1, 0}, {0, -1, 0}}},
                                {"inside up", {10, 0, 0, 1}, {true, 1, {10, 1, 0}, {0, -1, 0}}},
                                {"beside", {12.5f, 5, 0, -1}, {false}},
                            });
    const KxOBB singular{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {5, 0, 0, 1}}, {1, 1, 1}};
    float distance = 0.0f;
    EXPECT_TRUE(sweepRayYOBB({0, 5, 0, -1}, singular, &distance, nullptr, nullptr));
    EXPECT_FLOAT_EQ(distance, 4.0f);
    EXPECT_FALSE(sweepRayYOBB({5, 5, 0, -1}, singular, &distance, nullptr, nullptr));
}

TEST(RayYSweep, HorizontalPlane)
{
    const KxPlaneXZ ground{-1};
    expectCastCases<KxRayY>(ground, sweepRayYPlaneXZ,
                            {
                                {"down", {3, 5, 2, -1}, {true, 4, {3, 1, 2}, {0, -1, 0}, 4}},
                                {"down fast", {3, 5, 2, -2}, {true, 2, {3, 1, 2}, {0, -1, 0}, 2}},
                                {"up from below", {0, -1, 0, 1}, {true, 2, {0, 1, 0}, {0, 1, 0}, 2}},
                                {"dir below 0.001", {0, 5, 0, -0.0005f}, {false}},
                                {"away", {0, 5, 0, 1}, {false}},
                            });
}

TEST(RayYSweep, SphereTopsOffsetsAndInsideStarts)
{
    const KxSphere sphere{0, 0, 0, 2};
    expectCastCases<KxRayY>(
        sphere, sweepRayYSphere,
        {
            {"top", {0, 10, 0, -1}, {true, 8, {0, 2, 0}, {0, -1, 0}}},
            {"offset", {1, 10, 0, -1}, {true, 10 - kRoot3, {1, kRoot3, 0}, {-0.5f, -kRoot3 / 2, 0}}},
            // Only dir's sign counts: distances are lengths.
            {"fast", {0, 10, 0, -3}, {true, 8, {0, 2, 0}, {0, -1, 0}}},
            {"inside down", {0, 0, 0, -1}, {true, 2, {0, -2, 0}, {0, 1, 0}}},
            {"inside up past the centre", {0, 1, 0, 1}, {true, 1, {0, 2, 0}, {0, -1, 0}}},
            {"beside", {2.5f, 10, 0, -1}, {false}},
            {"below moving down", {0, -5, 0, -1}, {false}},
            {"no direction", {0, 10, 0, 0}, {false}},
        });
}

TEST(RayYSweep, CapsuleAlongAndAcrossTheAxis)
{
    const KxCapsule upright{{0, 0, 0}, {0, 4, 0}, 1};
    expectCastCases<KxRayY>(
        upright, sweepRayYCapsule,
        {
            // Along the axis: the near cap from outside, the far one from inside.
            {"from above", {0, 10, 0, -1}, {true, 5, {0, 5, 0}, {0, -1, 0}, 0}},
            {"from below", {0, -5, 0, 1}, {true, 4, {0, -1, 0}, {0, 1, 0}, 0}},
            {"inside down", {0, 2, 0, -1}, {true, 3, {0, -1, 0}, {0, 1, 0}, 0}},
            {"off the axis", {0.5f, 10, 0, -1}, {true, 6 - kCapX, {0.5f, 4 + kCapX, 0}, {-0.5f, -kCapX, 0}, 0}},
            {"beside", {1.5f, 10, 0, -1}, {false}},
        });
    const KxCapsule lying{{-2, 0, 0}, {2, 0, 0}, 1};
    expectCastCases<KxRayY>(lying, sweepRayYCapsule,
                            {
                                {"side", {1, 5, 0, -1}, {true, 4, {1, 1, 0}, {0, -1, 0}, 3}},
                                {"cap", {2.5f, 5, 0, -1}, {true, 5 - kCapX, {2.5f, kCapX, 0}, {-0.5f, -kCapX, 0}, 4}},
                                {"beside", {0, 5, 3, -1}, {false}},
                            });
}

// The sphere and capsule probes agree with the general ray casts along (0, ±1, 0).
TEST(RayYSweep, AgreesWithTheGeneralRayCasts)
{
    const KxSphere sphere{0.3f, 0.2f, -0.4f, 1.5f};
    const KxCapsule capsule{{-1, -1, 0.5f}, {1, 2, -0.5f}, 0.8f};
    const KxAABB box{{-1, -2, -1}, {2, 1, 1}};
    for (float x = -2.0f; x <= 2.0f; x += 0.25f) {
        for (float z = -2.0f; z <= 2.0f; z += 0.25f) {
            for (const float from : {-4.0f, 0.0f, 4.0f}) {
                for (const float dir : {-1.0f, 1.0f}) {
                    const KxRayY vertical{x, from, z, dir};
                    const KxRay ray{{x, from, z}, {0, dir, 0}};
                    float expected = 0.0f;
                    float actual = 0.0f;
                    const auto expectSame = [&](bool hit, bool reference) {
                        EXPECT_EQ(hit, reference);
                        if (hit && reference) {
                            EXPECT_NEAR(actual, expected, 1e-5f);
                        }
                    };
                    bool reference = sweepRaySphere(ray, sphere, &expected, nullptr, nullptr);
                    expectSame(sweepRayYSphere(vertical, sphere, &actual, nullptr, nullptr), reference);
                    reference = sweepRayCapsule(ray, capsule, &expected, nullptr, nullptr);
                    expectSame(sweepRayYCapsule(vertical, capsule, &actual, nullptr, nullptr), reference);
                    reference = sweepRayAABB(ray, box, &expected, nullptr, nullptr);
                    expectSame(sweepRayYAABB(vertical, box, &actual, nullptr, nullptr), reference);
                }
            }
        }
    }
}

} // namespace
