#include "engine/core/base/map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/base/array.h"
#include "engine/core/object/crc32.h"
#include "tests/engine/core/base/test_allocator.h"

namespace {

// Objects to map to; the map owns none of them.
class KxMapTest : public ::testing::Test {
protected:
    KxObject* o(int i) { return &mObjects[i]; }
    KxObject mObjects[8];
};

TEST(KxMapHash, KeyHashIsTheCrcOfItsFourLittleEndianBytes)
{
    struct Case {
        uint32_t key;
        uint32_t hash;
    };
    // Standard CRC-32 register values (start 0xFFFFFFFF, no final inversion).
    const Case cases[] = {{0x00000000, 0xDEBB20E3}, {0x04030201, 0x49C30432}};
    for (const Case& c : cases)
        EXPECT_EQ(KxMap::hashKey(c.key), c.hash) << std::hex << c.key;
    // Zero bytes inside the key count.
    EXPECT_NE(KxMap::hashKey(0x00000100), KxMap::hashKey(0x00000001));
}

TEST(KxMapHash, StringHashStartsFromTheLength)
{
    EXPECT_EQ(KxMap::hashString(KxString("abc")), 0xC8232689u);
    EXPECT_EQ(KxMap::hashString(KxString("123456789")), calcCrc32("123456789", 9));
    EXPECT_EQ(KxMap::hashString(KxString()), 0u);
}

TEST_F(KxMapTest, InsertRefusesAKeyAlreadyPresent)
{
    KxMap map;
    EXPECT_TRUE(map.insert(42, o(0)));
    EXPECT_FALSE(map.insert(42, o(1)));
    EXPECT_EQ(map.getCount(), 1u);
    EXPECT_EQ(map.find(42), o(0));
    EXPECT_EQ(map.getAt(0), o(0));
    EXPECT_EQ(map.getAt(1), nullptr);
    EXPECT_EQ(map.find(43), nullptr);
}

TEST_F(KxMapTest, HashListKeepsInsertionOrderUnlessSorted)
{
    const uint32_t keys[] = {7, 1, 300, 2, 99};
    for (const bool sorted : {false, true}) {
        KxMap map;
        map.setSorted(sorted);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(map.insert(keys[i], o(i)));
        std::vector<uint32_t> hashes;
        for (uint32_t i = 0; i < map.getCount(); ++i)
            hashes.push_back(map.getHashAt(i));
        std::vector<uint32_t> expected;
        for (uint32_t key : keys)
            expected.push_back(KxMap::hashKey(key));
        if (sorted)
            std::sort(expected.begin(), expected.end());
        EXPECT_EQ(hashes, expected);
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(map.find(keys[map.getAt(i) - o(0)]), map.getAt(i));
    }
}

TEST_F(KxMapTest, SortedMapGivesTheSmallestHashFirst)
{
    KxMap map;
    map.insert(7, o(0));
    map.insert(1, o(1));
    map.insert(300, o(2));
    map.setSorted(true); // sorts what is there at once
    int smallest = 0;
    const uint32_t keys[] = {7, 1, 300};
    for (int i = 1; i < 3; ++i)
        if (KxMap::hashKey(keys[i]) < KxMap::hashKey(keys[smallest]))
            smallest = i;
    EXPECT_EQ(map.getAt(0), o(smallest));
}

TEST_F(KxMapTest, StringKeysUseTheStringHash)
{
    KxMap map;
    EXPECT_TRUE(map.insertString(KxString("alpha"), o(0)));
    EXPECT_TRUE(map.insertString(KxString("beta"), o(1)));
    EXPECT_FALSE(map.insertString(KxString("alpha"), o(2)));
    EXPECT_EQ(map.findString(KxString("alpha")), o(0));
    EXPECT_EQ(map.findString(KxString("beta")), o(1));
    EXPECT_EQ(map.findString(KxString("gamma")), nullptr);
    EXPECT_EQ(map.getHashAt(0), KxMap::hashString(KxString("alpha")));

    EXPECT_TRUE(map.removeString(KxString("alpha")));
    EXPECT_FALSE(map.removeString(KxString("alpha")));
    EXPECT_EQ(map.findString(KxString("alpha")), nullptr);
    EXPECT_EQ(map.getCount(), 1u);
    EXPECT_EQ(map.getAt(0), o(1));
}

TEST_F(KxMapTest, RemoveAtDropsTheEntryAndItsHash)
{
    KxMap map;
    for (int i = 0; i < 4; ++i)
        map.insert(uint32_t(i), o(i));
    EXPECT_FALSE(map.removeAt(4));
    EXPECT_TRUE(map.removeAt(1));
    EXPECT_EQ(map.getCount(), 3u);
    EXPECT_EQ(map.find(1), nullptr);
    EXPECT_EQ(map.getAt(0), o(0));
    EXPECT_EQ(map.getAt(1), o(2));
    EXPECT_EQ(map.getAt(2), o(3));
    // The key can come back.
    EXPECT_TRUE(map.insert(1, o(5)));
    EXPECT_EQ(map.find(1), o(5));
}

TEST_F(KxMapTest, EntriesInOneBucketStayReachable)
{
    // Find keys whose hashes share a low byte.
    std::vector<uint32_t> keys;
    const uint32_t bucket = KxMap::hashKey(0) & 0xFF;
    for (uint32_t k = 0; keys.size() < 3; ++k)
        if ((KxMap::hashKey(k) & 0xFF) == bucket)
            keys.push_back(k);
    KxMap map;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(map.insert(keys[i], o(i)));
    EXPECT_TRUE(map.removeAt(1));
    EXPECT_EQ(map.find(keys[0]), o(0));
    EXPECT_EQ(map.find(keys[1]), nullptr);
    EXPECT_EQ(map.find(keys[2]), o(2));
}

TEST_F(KxMapTest, HoldsAtMost4096Hashes)
{
    KxMap map;
    for (uint32_t k = 0; k < KxMap::kMaxHashes; ++k)
        ASSERT_TRUE(map.insert(k, o(k % 8))) << k;
    EXPECT_FALSE(map.insert(KxMap::kMaxHashes, o(0)));
    EXPECT_EQ(map.getCount(), KxMap::kMaxHashes);
    EXPECT_EQ(map.find(KxMap::kMaxHashes), nullptr);
    EXPECT_TRUE(map.removeAt(0));
    EXPECT_TRUE(map.insert(KxMap::kMaxHashes, o(1)));
}

TEST_F(KxMapTest, ClearEmptiesTheMapButKeepsTheSortFlag)
{
    KxMap map;
    map.setSorted(true);
    map.insert(1, o(0));
    map.insert(2, o(1));
    map.clear();
    EXPECT_EQ(map.getCount(), 0u);
    EXPECT_EQ(map.find(1), nullptr);
    EXPECT_EQ(map.getAt(0), nullptr);
    EXPECT_TRUE(map.isSorted());
    EXPECT_TRUE(map.insert(1, o(2)));
}

TEST_F(KxMapTest, EntriesComeFromTheArrayRecordsAllocator)
{
    TestAllocator allocator;
    ScopedRecordAllocator scope(KxArray::DTI(), &allocator);
    {
        KxMap map;
        map.insert(1, o(0));
        map.insert(2, o(1));
        EXPECT_EQ(allocator.allocations, 2u);
        allocator.failing = true;
        EXPECT_FALSE(map.insert(3, o(2)));
        EXPECT_EQ(map.getCount(), 2u);
        EXPECT_EQ(map.find(3), nullptr);
        allocator.failing = false;
    }
    EXPECT_EQ(allocator.frees, 2u);
}

} // namespace
