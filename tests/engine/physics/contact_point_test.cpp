#include "engine/physics/contact_point.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using namespace nPhysics;

ContactPoint contact(float distance, const KxVector3& normal = {0, 1, 0})
{
    ContactPoint c;
    c.mRows[0] = {1, 2, 3, distance};
    c.mRows[1] = {4, 5, 6, 0};
    c.mRows[2] = {normal, 0};
    return c;
}

TEST(StaticContactCache, AxisClassByStrictlyLargestComponent)
{
    struct Case {
        KxVector3 n;
        uint32_t axis;
    } const cases[] = {
        {{1, 0, 0}, 1},  {{-1, 0.5f, 0}, 2}, {{0, 1, 0}, 3}, {{0.2f, -1, 0}, 4},
        {{0, 0, 1}, 5},  {{0, 0, -1}, 6},    {{1, 1, 0}, 3}, {{1, 0, 1}, 5}, // ties leave x, then y
        {{0, 1, -1}, 6}, {{-1, -1, -1}, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getAxisClass({c.n, 0}), c.axis) << c.n.x << " " << c.n.y << " " << c.n.z;
}

// Free slots fill in order; a full cache takes only a strictly deeper
// contact, in place of the least penetrating slot (the first of equals).
TEST(StaticContactCache, FillsFreeSlotsThenReplacesOnlyStrictlyShallowerOnes)
{
    ContactPoint cache[kStaticContactSlots];
    for (ContactPoint& slot : cache)
        slot.mRows[0].w = kFreeStaticContact;
    const float depths[] = {-0.5f, -0.2f, -0.9f, -0.2f};
    for (float d : depths)
        ASSERT_TRUE(storeStaticContact(cache, contact(d, {0, 0, -1}), 0x12, 0x34));
    for (uint32_t i = 0; i < kStaticContactSlots; ++i)
        EXPECT_EQ(cache[i].getDistance(), depths[i]) << i;
    EXPECT_EQ(std::bit_cast<uint32_t>(cache[0].mRows[1].w), 0x00340012u);
    EXPECT_EQ(std::bit_cast<uint32_t>(cache[0].mRows[2].w), 6u);

    EXPECT_FALSE(storeStaticContact(cache, contact(-0.2f), 1, 1)) << "equal to the shallowest is dropped";
    EXPECT_FALSE(storeStaticContact(cache, contact(-0.1f), 1, 1));
    EXPECT_TRUE(storeStaticContact(cache, contact(-0.3f), 7, 8));
    EXPECT_EQ(cache[1].getDistance(), -0.3f) << "the first of the two shallowest";
    EXPECT_EQ(cache[3].getDistance(), -0.2f);
    EXPECT_EQ(std::bit_cast<uint32_t>(cache[1].mRows[1].w), 0x00080007u);
    EXPECT_EQ(std::bit_cast<uint32_t>(cache[1].mRows[2].w), 3u);

    // A separated contact is filed and later counts as free.
    ContactPoint fresh[kStaticContactSlots];
    for (ContactPoint& slot : fresh)
        slot.mRows[0].w = kFreeStaticContact;
    ASSERT_TRUE(storeStaticContact(fresh, contact(0.05f), 0, 0));
    EXPECT_EQ(fresh[0].getDistance(), 0.05f);
    ASSERT_TRUE(storeStaticContact(fresh, contact(-0.4f), 0, 0));
    EXPECT_EQ(fresh[0].getDistance(), -0.4f) << "took the free slot 0 again";
}

} // namespace
