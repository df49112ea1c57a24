#include "engine/math/collision_util/data_buffer.h"

#include <gtest/gtest.h>

#include "tests/engine/core/base/test_allocator.h"

namespace {

using KxCollisionUtil::KxDataBuffer;

TEST(KxDataBuffer, BlockComesFromAndReturnsToTheClassCategory)
{
    TestAllocator allocator;
    ScopedRecordAllocator scope(KxDataBuffer::DTI(), &allocator);
    auto* buffer = static_cast<KxDataBuffer*>(KxDataBuffer::DTI().createInstance());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->getData(), nullptr);
    EXPECT_EQ(buffer->mWord, 0u);

    ASSERT_TRUE(buffer->allocate(64));
    const auto* bytes = static_cast<const uint8_t*>(buffer->getData());
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(bytes[i], 0);
    ASSERT_TRUE(buffer->allocate(0));
    EXPECT_EQ(buffer->getData(), nullptr);
    ASSERT_TRUE(buffer->allocate(16));
    delete buffer;
    // Object, three blocks requested (one of them empty).
    EXPECT_EQ(allocator.allocations, 3u);
    EXPECT_EQ(allocator.frees, 3u);

    KxDataBuffer failing;
    allocator.failing = true;
    EXPECT_FALSE(failing.allocate(8));
    EXPECT_EQ(failing.getData(), nullptr);
}

} // namespace
