#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/core/base/random.h"
#include "engine/core/object/object.h"
#include "game/utility/game_util.h"

namespace {

constexpr float kPi = 3.14159265358979f;

class SetModelIdProbe : public KxObject {
    KX_DTI_DECLARE(SetModelIdProbe)
};
KX_DTI_DEFINE(SetModelIdProbe, KxObject, 0x06001852, 0)

class EnemyIdProbe : public KxObject {
    KX_DTI_DECLARE(EnemyIdProbe)
};
KX_DTI_DEFINE(EnemyIdProbe, KxObject, 0x03003011, 0)

TEST(GameUtil, ClassIdsGiveFamilyAndVariant)
{
    SetModelIdProbe setModel;
    EnemyIdProbe enemy;
    EXPECT_EQ(getClassFamilyNo(setModel), 1u);
    EXPECT_EQ(getUnitVariantNo(setModel), 0x852u);
    EXPECT_EQ(getClassFamilyNo(enemy), 0x30u);
    EXPECT_EQ(getUnitVariantNo(enemy), 0x11u);
}

TEST(GameUtil, AngleLimitsAndSteps)
{
    EXPECT_TRUE(isAngleWithin(kPi - 0.1f, -kPi + 0.1f, 0.25f)) << "the difference is taken across the wrap";
    EXPECT_FALSE(isAngleWithin(0.5f, 0.0f, 0.4f));
    const struct {
        float from;
        float to;
        float step;
        float out;
    } cases[] = {
        {0.0f, 0.0f, 0.1f, 0.0f},   {0.0f, 1.0f, 0.1f, 0.1f},
        {0.0f, -1.0f, 0.1f, -0.1f}, {kPi - 0.1f, -kPi + 0.1f, 1.0f, 0.2f},
        {0.0f, 0.05f, 0.1f, 0.05f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(clampAngleStep(c.from, c.to, c.step), c.out, 1e-5f) << c.from << " " << c.to;
}

TEST(GameUtil, RandomRangesStayInside)
{
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        const int32_t v = randomIntRange(5, 3);
        EXPECT_TRUE(v >= 3 && v <= 5) << v;
        seen.insert(v);
        const float f = randomFloat(2.0f);
        EXPECT_TRUE(f >= 0.0f && f <= 2.0f) << f;
        EXPECT_EQ(randomIntRange(-7, -7), -7);
        const int32_t wide = randomIntRange(INT32_MIN + 1, INT32_MAX);
        EXPECT_TRUE(wide >= INT32_MIN + 1) << wide;
    }
    EXPECT_EQ(seen.size(), 3u);
    // The full range answers the generator's own value.
    KxRandom copy = sharedRandom();
    EXPECT_EQ(randomIntRange(INT32_MIN, INT32_MAX), static_cast<int32_t>(copy.rand()));
}

} // namespace
