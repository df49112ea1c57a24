#include "engine/sound/sound_start_overrides.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "engine/framework/resource.h"

namespace {

class TestResource : public cResource {};

struct OverrideFixture : ::testing::Test {
    std::recursive_mutex updateLock;
    cSoundRequestRing ring{"SeEntry", updateLock};
    TestResource resource;
    SoundRequestEntry start;

    OverrideFixture()
    {
        ring.resize(16);
        start.resource = &resource;
        start.requestNo = 4;
        start.owner = 7;
        start.kind = 1;
        start.subKind = 0;
    }
    ~OverrideFixture() override { ring.clear(); }

    // A parameter record naming (resource, number, owner) with raw payload bytes.
    void queue(int32_t code, cResource* r, int32_t number, intptr_t owner, std::initializer_list<uint8_t> bytes,
               bool followLinks = false)
    {
        SoundRequestEntry record;
        record.resource = r;
        record.requestNo = number;
        record.owner = owner;
        record.kind = 6;
        record.subKind = code;
        record.followLinks = followLinks;
        uint8_t raw[20] = {};
        std::copy(bytes.begin(), bytes.end(), raw);
        std::memcpy(record.payload, raw, sizeof(raw));
        ring.append(record);
    }
};

TEST_F(OverrideFixture, CommittedRecordsNamingTheStartOverrideInOrder)
{
    queue(19, &resource, 4, 7, {10});
    ring.append(start);
    queue(19, nullptr, -1, -1, {20}, true); // after the start, wildcard: wins
    queue(19, &resource, 4, 8, {30});       // another owner
    queue(20, &resource, -1, 7, {1});
    queue(23, &resource, 4, -1, {0xF9, 0xFF}); // -7 becomes -1
    ring.commit();
    queue(23, &resource, 4, 7, {12, 0}); // not committed yet

    const SoundStartOverrides o = SoundStartOverrides::collect(ring, start);
    EXPECT_TRUE(o.priorityFlag.isSet);
    EXPECT_TRUE(o.priorityFlag.followsLinks);
    EXPECT_EQ(o.priority, 20);
    EXPECT_TRUE(o.stealFlag.isSet);
    EXPECT_FALSE(o.stealFlag.followsLinks);
    EXPECT_EQ(o.stealOnEqual, 1);
    EXPECT_TRUE(o.bankEntryFlag.isSet);
    EXPECT_EQ(o.bankEntry, -1);
    EXPECT_FALSE(o.groupFlag.isSet);
}

TEST_F(OverrideFixture, GroupOverrideIsClampedFieldByField)
{
    // keys -5, -9, 300; retrigger 0xFFFF; match mode 9; 4 instances;
    // priority -1; steal 5.
    queue(21, nullptr, 4, -1, {0xFB, 0xFF, 0xF7, 0xFF, 0x2C, 0x01, 0xFF, 0xFF, 9, 4, 0xFF, 5}, true);
    ring.commit();
    const SoundStartOverrides o = SoundStartOverrides::collect(ring, start);
    ASSERT_TRUE(o.groupFlag.isSet);
    EXPECT_TRUE(o.groupFlag.followsLinks);
    EXPECT_EQ(o.groupKey[0], 0);
    EXPECT_EQ(o.groupKey[1], -1);
    EXPECT_EQ(o.groupKey[2], 255);
    EXPECT_EQ(o.retriggerMs, 0x3FFF);
    EXPECT_EQ(o.matchMode, 3);
    EXPECT_EQ(o.maxInstances, 4);
    EXPECT_EQ(o.priority, 127);
    EXPECT_EQ(o.stealOnEqual, 1);
    EXPECT_TRUE(o.priorityFlag.isSet);
}

} // namespace
