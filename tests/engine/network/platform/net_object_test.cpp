#include "engine/network/platform/net_object.h"

#include <gtest/gtest.h>

#include "engine/core/property/property_list.h"
#include "engine/network/platform/net_service_error.h"

namespace {

TEST(KxNetObject, FirstFatalErrorSticksUntilCleared)
{
    KxNetObject object;
    EXPECT_FALSE(object.isFatal());
    object.setFatal(1, 2, 3);
    object.setFatal(4, 5, 6);
    const KxNetError second{7, 8, 9};
    object.setFatal(&second);
    object.setFatal(nullptr);
    KxNetError out;
    object.getFatal(&out);
    EXPECT_EQ(out.mNo, 1);
    EXPECT_EQ(out.mCause, 2);
    EXPECT_EQ(out.mNative, 3);
    object.getFatal(nullptr);

    object.clearFatal();
    EXPECT_FALSE(object.isFatal());
    object.setFatal(4, 5, 6);
    object.getFatal(&out);
    EXPECT_EQ(out.mNo, 4);
    EXPECT_EQ(out.mNative, 6);
}

TEST(KxNetObject, LockCountsNestedEntries)
{
    KxNetObject object;
    object.lock();
    object.lock();
    EXPECT_EQ(object.getLockCount(), 2);
    object.unlock();
    object.unlock();
    EXPECT_EQ(object.getLockCount(), 0);
}

// A poster registered with the queue, its value and the queue's front.
struct ServiceErrorFixture : ::testing::Test {
    KxNetServiceError queue;
    int sourceA = 0;
    int sourceB = 0;
    const void* anonymous = reinterpret_cast<const void*>(KxNetServiceError::kAnonymousSource);

    static KxNetError error(int32_t family, int32_t reason)
    {
        return {int32_t(0x80000000u | uint32_t(family) << 16 | uint32_t(reason)), 0, kNetNoNative};
    }
    int32_t front(KxNetError& record, int32_t& value) { return queue.peek(&record, &value); }
};

TEST_F(ServiceErrorFixture, PublishesItselfWhileAlive)
{
    EXPECT_EQ(KxNetServiceError::get(), &queue);
    {
        KxNetServiceError inner;
        EXPECT_EQ(KxNetServiceError::get(), &inner);
    }
    EXPECT_EQ(KxNetServiceError::get(), nullptr);
}

TEST_F(ServiceErrorFixture, QueueSequences)
{
    // Each step: post (priority, family) or peek or pop; then the front's
    // priority and reason, and whether a second error waits.
    enum Op { POST, PEEK, POP };
    struct Step {
        Op op;
        int32_t priority;
        int32_t reason;
        int32_t frontPriority;
        int32_t frontReason;
    };
    struct Sequence {
        const char* name;
        Step steps[4];
        int count;
    };
    const Sequence sequences[] = {
        {"unshown errors keep only the most urgent",
         {{POST, 1, 11, 1, 11}, {POST, 2, 12, 2, 12}, {POP, 0, 0, 0, 0}},
         3},
        {"a less urgent error never replaces a front one",
         {{POST, 2, 12, 2, 12}, {POST, 1, 11, 2, 12}, {POST, 2, 13, 2, 12}, {POP, 0, 0, 0, 0}},
         4},
        {"a shown error stays, the more urgent one waits behind it",
         {{POST, 1, 11, 1, 11}, {PEEK, 0, 0, 1, 11}, {POST, 2, 12, 1, 11}, {POP, 0, 0, 2, 12}},
         4},
        {"behind a shown error unshown ones still rank",
         {{POST, 1, 11, 1, 11}, {PEEK, 0, 0, 1, 11}, {POST, 2, 12, 1, 11}, {POST, 3, 13, 1, 11}},
         4},
    };
    for (const Sequence& s : sequences) {
        KxNetServiceError q;
        for (int i = 0; i < s.count; ++i) {
            const Step& step = s.steps[i];
            if (step.op == POST) {
                const KxNetError record = error(0, step.reason);
                q.post(step.priority, &record, anonymous);
            } else if (step.op == POP) {
                q.pop();
            }
            KxNetError record;
            int32_t value = 0;
            // Peek marks the front shown: look without it except on PEEK steps.
            const int32_t priority = step.op == PEEK ? q.peek(&record, &value) : 0;
            if (step.op == PEEK) {
                EXPECT_EQ(priority, step.frontPriority) << s.name << " step " << i;
                EXPECT_EQ(record.mNo & 0xFFFF, step.frontReason) << s.name << " step " << i;
            }
            EXPECT_EQ(q.hasError(), step.frontPriority != 0) << s.name << " step " << i;
        }
        // The final front, read once.
        KxNetError record;
        int32_t value = 0;
        const Step& last = s.steps[s.count - 1];
        EXPECT_EQ(q.peek(&record, &value), last.frontPriority) << s.name;
        if (last.frontPriority != 0) {
            EXPECT_EQ(record.mNo & 0xFFFF, last.frontReason) << s.name;
            EXPECT_EQ(value, -1) << s.name;
        }
    }
    // The fourth sequence: after the pop the priority-3 error comes up.
    KxNetServiceError q;
    const KxNetError e1 = error(0, 11), e2 = error(0, 12), e3 = error(0, 13);
    q.post(1, &e1, anonymous);
    q.peek(nullptr, nullptr);
    q.post(2, &e2, anonymous);
    q.post(3, &e3, anonymous);
    q.pop();
    KxNetError record;
    EXPECT_EQ(q.peek(&record, nullptr), 3);
    EXPECT_EQ(record.mNo & 0xFFFF, 13);
    q.pop();
    EXPECT_FALSE(q.hasError());
}

TEST_F(ServiceErrorFixture, ClassMaskSelectsFamilies)
{
    struct Case {
        int32_t family;
        int32_t mask;
        bool queued;
    };
    const Case cases[] = {
        {0x05, 1, false}, {0x05, 2, true},   {0x00, 1, true},   {0x09, 4, true},
        {0x09, 3, false}, {0x01, -1, false}, {0x0A, -1, false}, {0x00, -1, true},
    };
    for (const Case& c : cases) {
        KxNetServiceError q;
        q.setClassMask(c.mask);
        const KxNetError record = error(c.family, 1);
        q.post(1, &record, anonymous);
        EXPECT_EQ(q.hasError(), c.queued) << std::hex << c.family << " mask " << c.mask;
    }
}

TEST_F(ServiceErrorFixture, SourcesMustBeRegisteredAndCarryTheirValue)
{
    const KxNetError record = error(0, 5);
    queue.post(1, &record, &sourceA);
    EXPECT_FALSE(queue.hasError());

    queue.addSource(&sourceA);
    queue.setSourceValue(&sourceA, 42);
    queue.post(1, &record, &sourceA);
    KxNetError out;
    int32_t value = 0;
    EXPECT_EQ(front(out, value), 1);
    EXPECT_EQ(value, 42);
    queue.pop();

    queue.removeSource(&sourceA);
    queue.post(1, &record, &sourceA);
    EXPECT_FALSE(queue.hasError());

    // Anonymous source: value -1. Null record, priority 0 or null source: ignored.
    queue.post(1, nullptr, anonymous);
    queue.post(0, &record, anonymous);
    queue.post(1, &record, nullptr);
    EXPECT_FALSE(queue.hasError());
    queue.post(2, &record, anonymous);
    EXPECT_EQ(front(out, value), 2);
    EXPECT_EQ(value, -1);
}

TEST_F(ServiceErrorFixture, SixteenSourceRegistrationsAtMost)
{
    int sources[17];
    for (int& s : sources)
        queue.addSource(&s);
    const KxNetError record = error(0, 1);
    queue.post(1, &record, &sources[16]);
    EXPECT_FALSE(queue.hasError());
    queue.post(1, &record, &sources[15]);
    EXPECT_TRUE(queue.hasError());
}

TEST(KxNetObject, RegistersItsMembersInOrder)
{
    KxNetObject object;
    KxPropertyList list;
    object.registerProperties(&list);
    const char* names[] = {"mIsThreadSafe", "mLockCount", "mFatal.mNo", "mFatal.mCause", "mFatal.mNative"};
    ASSERT_EQ(list.getCount(), 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_STREQ(list.getAt(i)->mName, names[i]);
}

} // namespace
