#include <gtest/gtest.h>

#include <vector>

#include "engine/core/object/object.h"
#include "engine/core/serial/qfs.h"

namespace {

TEST(KxQfsObjectTable, NumbersObjectsAndFindsThemAcrossGrowth)
{
    KxQfs qfs(4);
    ASSERT_TRUE(qfs.resetObjects(4));
    std::vector<KxObject> objects(1000);
    for (uint32_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(qfs.addObject(&objects[i]), i);
        if (i % 97 == 0) {
            ASSERT_EQ(qfs.findObject(&objects[i / 2]), i / 2) << "the index follows the growth";
        }
    }
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(qfs.findObject(&objects[i]), i);
    EXPECT_EQ(qfs.getObjectCount(), 1000u);
    EXPECT_GE(qfs.getObjectCapacity(), 1000u);
    EXPECT_EQ(qfs.findObject(nullptr), KxQfs::kNoObject);
    KxObject stranger;
    EXPECT_EQ(qfs.findObject(&stranger), KxQfs::kNoObject);
}

TEST(KxQfsObjectTable, SetObjectStaysInsideTheTable)
{
    KxQfs qfs(8);
    ASSERT_TRUE(qfs.resetObjects(8));
    KxObject a;
    KxObject b;
    EXPECT_FALSE(qfs.setObject(8, &a));
    EXPECT_EQ(qfs.getObject(8), nullptr);
    EXPECT_EQ(qfs.getObject(0xFFFFFFFF), nullptr);
    EXPECT_TRUE(qfs.setObject(5, &a));
    EXPECT_EQ(qfs.getObjectCount(), 6u);
    EXPECT_EQ(qfs.getObject(3), nullptr);
    EXPECT_EQ(qfs.findObject(&a), 5u);
    // An entry given another object no longer finds the first, however often
    // it changes hands.
    for (uint32_t i = 0; i < 100; ++i) {
        ASSERT_TRUE(qfs.setObject(5, i % 2 ? &a : &b));
        ASSERT_EQ(qfs.findObject(i % 2 ? &b : &a), KxQfs::kNoObject);
        ASSERT_EQ(qfs.findObject(i % 2 ? &a : &b), 5u);
    }
    EXPECT_EQ(qfs.findOrCreateObject(5, nullptr), &a) << "the last one set";
    EXPECT_EQ(qfs.findOrCreateObject(6, nullptr), nullptr);
}

TEST(KxQfsObjectTable, MarksAndReferenceCountsPerEntry)
{
    KxQfs qfs(4);
    ASSERT_TRUE(qfs.resetObjects(4));
    KxObject a;
    const uint32_t n = qfs.addObject(&a);
    EXPECT_FALSE(qfs.isWritten(n));
    EXPECT_EQ(qfs.addReference(n), 1u);
    EXPECT_EQ(qfs.addReference(n), 2u);
    qfs.setWritten(n);
    EXPECT_TRUE(qfs.isWritten(n));
    EXPECT_EQ(qfs.getReferenceCount(n), 2u) << "the mark leaves the count alone";
    qfs.clearWrittenMarks();
    EXPECT_FALSE(qfs.isWritten(n));
    EXPECT_EQ(qfs.getReferenceCount(n), 2u);
    EXPECT_EQ(qfs.addReference(99), 0u);
    EXPECT_FALSE(qfs.isWritten(99));
    ASSERT_TRUE(qfs.resetObjects(4));
    EXPECT_EQ(qfs.getObjectCount(), 0u);
    EXPECT_EQ(qfs.findObject(&a), KxQfs::kNoObject);
}

} // namespace
