#include <gtest/gtest.h>

#include "game/utility/p3post.h"
#include "game/utility/scoped_resource_array.h"

namespace {

TEST(ScopedResourceArray, HoldsOneReferencePerSlotAndGivesThemBack)
{
    auto* a = new cResource;
    auto* b = new cResource;
    {
        cScopedResourceArray6 array;
        EXPECT_TRUE(array.set(0, a));
        EXPECT_TRUE(array.set(5, a));
        EXPECT_FALSE(array.set(6, b)) << "past the end";
        EXPECT_EQ(array.get(6), nullptr);
        EXPECT_EQ(a->getRefCount(), 3);
        EXPECT_EQ(b->getRefCount(), 1);
        array.set(0, b);
        EXPECT_EQ(a->getRefCount(), 2);
        EXPECT_EQ(array.get(0), b);
        array.set(5, a); // the same resource again keeps its count
        EXPECT_EQ(a->getRefCount(), 2);
    }
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(b->getRefCount(), 1);
    a->release();
    b->release();
}

TEST(P3post, CompletionStepsOnOrFinishes)
{
    const struct {
        int32_t state;
        bool next;
        int32_t status;
        int32_t stateAfter;
        int32_t result;
    } cases[] = {
        {2, true, 200, 1, cP3post::RESULT_NONE},    {4, true, 200, 3, cP3post::RESULT_NONE},
        {5, true, 200, 5, cP3post::RESULT_NONE},    {2, false, 200, 0, cP3post::RESULT_SUCCESS},
        {4, true, 404, 0, cP3post::RESULT_FAILURE}, {1, false, -1, 0, cP3post::RESULT_FAILURE},
    };
    for (const auto& c : cases) {
        cP3post post;
        post.mState = c.state;
        post.mbContinue = c.next;
        post.mBuffer.resize(16);
        post.onComplete(c.status);
        EXPECT_EQ(post.mState, c.stateAfter) << c.state << " " << c.status;
        EXPECT_EQ(post.mResult, c.result) << c.state << " " << c.status;
        EXPECT_TRUE(post.mBuffer.empty());
    }
    cP3post post;
    post.mState = 3;
    post.onResult(7);
    EXPECT_EQ(post.mState, 0);
    EXPECT_EQ(post.mResult, 7);
}

} // namespace
