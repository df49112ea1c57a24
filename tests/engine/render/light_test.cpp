#include "engine/render/light.h"

#include <gtest/gtest.h>

#include "engine/render/scene_system.h"

namespace {

// A light of a given kind number with a settable range box and ids.
class TestLight : public uLight {
public:
    explicit TestLight(uint32_t kind = 0) { mAttrWord |= kind << kKindShift; }
    bool getRangeOBB(RangeBox* outBox) override
    {
        if (!mHasBox)
            return false;
        *outBox = mBox;
        return true;
    }
    void setIds(uint32_t light, uint32_t approximate)
    {
        mLightShaderId = light;
        mApproximateShaderId = approximate;
    }
    bool mHasBox = false;
    RangeBox mBox{};
};

TEST(Light, AttrAndPrioritySetters)
{
    sScene scene(4);
    struct Case {
        uint32_t kind, attr, stored;
    };
    for (const Case& c : {Case{0, 8, 0}, Case{2, 8, 8}, Case{0, 0x1F6, 0xF6}, Case{1, 0x8A, 0x8A}}) {
        TestLight light(c.kind);
        light.setAttr(c.attr);
        EXPECT_EQ(light.getAttr(), c.stored) << c.kind << " " << c.attr;
        EXPECT_EQ(light.getKind(), c.kind);
        EXPECT_EQ(light.getPriority(), uLight::kDefaultPriority);
    }

    TestLight light;
    struct Order {
        uint32_t priority, subOrder;
    };
    for (const Order& o : {Order{127, 128}, Order{300, 211}, Order{0, 255}, Order{255, 0}}) {
        light.setPriority(o.priority);
        uint32_t category = 99, order = 99;
        light.getSceneOrder(&category, &order);
        EXPECT_EQ(light.getPriority(), o.priority);
        EXPECT_EQ(category, 1u);
        EXPECT_EQ(order, o.subOrder) << o.priority;
    }
    // The priority field keeps the lower bits of the word.
    light.setAttr(0x42);
    light.setPriority(0xFFFFFFFF);
    EXPECT_EQ(light.getPriority(), uLight::kPriorityMask);
    EXPECT_EQ(light.getAttr(), 0x42u);
    EXPECT_FALSE(light.isLocal());
}

TEST(Light, RegistersWithTheSceneForItsLifetime)
{
    sScene scene(4);
    {
        TestLight a, b;
        EXPECT_EQ(scene.getUnitEntryNum(), 2u);
    }
    EXPECT_EQ(scene.getUnitEntryNum(), 0u);
}

TEST(Light, ParityChoosesTheRecordWritten)
{
    TestLight light;
    light.setIds(0x1234, 0);
    EXPECT_EQ(light.getParity(), 0u);
    light.move();
    EXPECT_EQ(light.getParity(), 1u);
    light.lateUpdate();
    // No range limit: the approximate rows of parity 1 are the 1e-9 diagonal.
    const float* rows = light.getApproximateRecord(1) + uLight::kRangeRowWord;
    for (int w = 0; w < 12; ++w)
        EXPECT_FLOAT_EQ(rows[w], (w % 5 == 0) ? 1e-9f : 0.0f) << w;
    EXPECT_FLOAT_EQ(light.getApproximateRecord(0)[uLight::kRangeRowWord], 0.0f);
    EXPECT_EQ(light.getCachedLightShaderId(), 0x234);
}

TEST(Light, RangeRowsMapTheBoxToUnitCube)
{
    TestLight light;
    light.setIds(7, 9);
    light.setLimitRangeEnable(true);
    light.mHasBox = true;
    // Rotated a quarter turn about z, centred at (10, 0, 5), half extents 2, 4, 1.
    light.mBox = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {10, 0, 5}, {2, 4, 1}};
    light.lateUpdate();
    const float* rows = light.getRecord(0) + uLight::kRangeRowWord;
    auto map = [&](const KxVector3& p, int i) {
        return rows[4 * i] * p.x + rows[4 * i + 1] * p.y + rows[4 * i + 2] * p.z + rows[4 * i + 3];
    };
    struct Case {
        KxVector3 point;
        float want[3];
    };
    for (const Case& c : {Case{{10, 0, 5}, {0, 0, 0}}, Case{{10, 2, 6}, {1, 0, 1}}, Case{{14, -2, 4}, {-1, -1, -1}}})
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(map(c.point, i), c.want[i], 1e-5f) << i;
    // With an approximate id and the limit on, the approximate rows copy them.
    for (int w = 0; w < 12; ++w)
        EXPECT_EQ(light.getApproximateRecord(0)[uLight::kRangeRowWord + w], rows[w]);
}

} // namespace
