#include "engine/ai/subsystem/ai_occlusion_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/framework/resource_system.h"
#include "tests/engine/collision/world_fixture.h"

namespace {

struct Answer {
    uintptr_t argument;
    bool hit;
    bool done;
    bool operator==(const Answer& o) const { return argument == o.argument && hit == o.hit && done == o.done; }
};

// Collects the answers in the order they come.
struct Listener {
    static void onAnswer(void* user, const cAIOcclusionCheck::Result& result, uintptr_t argument)
    {
        static_cast<Listener*>(user)->answers.push_back({argument, result.mbHit, result.mbDone});
    }
    cAIOcclusionCheck::Callback callback(uintptr_t argument) { return {this, &Listener::onAnswer, argument}; }
    std::vector<Answer> answers;
};

// A check that hits whatever crosses the plane x = 10 and counts its calls,
// noting the mask of the parameters it was given.
struct Wall {
    static bool line(void* self, const KxLineSegment& s, const cAIOcclusionCheck::Packet& packet)
    {
        auto* wall = static_cast<Wall*>(self);
        ++wall->calls;
        wall->lastMask = packet.mCondition.mParam.mTypeMask;
        return (s.p0.x - 10.0f) * (s.p1.x - 10.0f) < 0.0f;
    }
    static bool capsule(void* self, const KxCapsule& c, const cAIOcclusionCheck::Packet&)
    {
        ++static_cast<Wall*>(self)->calls;
        return c.p0.x + c.r > 10.0f;
    }
    int calls = 0;
    uint32_t lastMask = 0;
};

KxLineSegment segment(float x0, float x1)
{
    return {KxVector3(x0, 0.0f, 0.0f), KxVector3(x1, 0.0f, 0.0f)};
}

} // namespace

TEST(AIOcclusionCheck, RequestsBeyondThePoolAreAnsweredAtOnceTheRestInOrder)
{
    cAIOcclusionCheck check;
    Wall wall;
    check.addLineCheck(&wall, &Wall::line);
    Listener listener;
    cAIOcclusionCheck::Condition condition;
    condition.mParam.mTypeMask = 0x55;
    for (uintptr_t i = 1; i <= 40; ++i)
        check.requestSegment(segment(0.0f, i % 2 ? 20.0f : 5.0f), condition, listener.callback(i));
    std::vector<Answer> expected;
    for (uintptr_t i = 33; i <= 40; ++i)
        expected.push_back({i, false, false});
    EXPECT_EQ(listener.answers, expected);
    EXPECT_EQ(check.getPendingNum(), 32u);
    EXPECT_EQ(wall.calls, 0);

    listener.answers.clear();
    check.update();
    expected.clear();
    for (uintptr_t i = 1; i <= 32; ++i)
        expected.push_back({i, i % 2 == 1, true});
    EXPECT_EQ(listener.answers, expected);
    EXPECT_EQ(wall.lastMask, 0x55u);
    EXPECT_EQ(check.getPendingNum(), 0u);

    // A per-update limit leaves the rest for later updates.
    check.mOperatePacketCount = 2;
    listener.answers.clear();
    for (uintptr_t i = 1; i <= 3; ++i)
        check.requestSegment(segment(0.0f, 5.0f), condition, listener.callback(i));
    check.update();
    EXPECT_EQ(listener.answers.size(), 2u);
    check.update();
    ASSERT_EQ(listener.answers.size(), 3u);
    EXPECT_EQ(listener.answers[2].argument, 3u);
}

TEST(AIOcclusionCheck, ChecksRunInOrderUntilTheFirstHit)
{
    const struct Case {
        const char* name;
        std::vector<bool> installedHits;
        bool hit;
        std::vector<int> calls;
    } cases[] = {
        {"no check hits", {false, false}, false, {1, 1}},
        {"the first hit stops the search", {true, false}, true, {1, 0}},
        {"a later check hits", {false, true, false}, true, {1, 1, 0}},
        // The default check counts among the four.
        {"a fifth check is not installed", {false, false, false, true}, false, {1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Fixed {
            bool hit;
            int calls = 0;
            static bool line(void* self, const KxLineSegment&, const cAIOcclusionCheck::Packet&)
            {
                auto* f = static_cast<Fixed*>(self);
                ++f->calls;
                return f->hit;
            }
        };
        std::vector<Fixed> checks;
        for (bool hit : c.installedHits)
            checks.push_back({hit});
        cAIOcclusionCheck check;
        for (Fixed& f : checks)
            check.addLineCheck(&f, &Fixed::line);
        EXPECT_EQ(check.getLineCheckNum(), std::min<uint32_t>(uint32_t(checks.size()) + 1, 4));
        Listener listener;
        check.requestSegment(segment(0.0f, 1.0f), {}, listener.callback(1));
        check.update();
        EXPECT_EQ(listener.answers, (std::vector<Answer>{{1, c.hit, true}}));
        for (size_t i = 0; i < checks.size(); ++i)
            EXPECT_EQ(checks[i].calls, c.calls[i]) << i;
    }
}

TEST(AIOcclusionCheck, ZeroLengthSegmentsSkipTheQueryCapsulesNever)
{
    cAIOcclusionCheck check;
    Wall wall;
    check.addLineCheck(&wall, &Wall::line);
    check.addCapsuleCheck(&wall, &Wall::capsule);
    Listener listener;
    check.requestSegment({KxVector3(12.0f, 0.0f, 0.0f), KxVector3(12.0f, 0.0f, 0.0f)}, {}, listener.callback(1));
    check.update();
    EXPECT_EQ(wall.calls, 0);

    // The same pooled packet comes back holding the point segment; the
    // capsule request is checked all the same.
    check.requestCapsule({KxVector3(9.0f, 0.0f, 0.0f), KxVector3(9.0f, 0.0f, 0.0f), 2.0f}, {}, listener.callback(2));
    check.update();
    EXPECT_EQ(wall.calls, 1);
    EXPECT_EQ(listener.answers, (std::vector<Answer>{{1, false, true}, {2, true, true}}));

    // Only the default capsule check, and no collision system: done and
    // clear.
    cAIOcclusionCheck bare;
    bare.requestCapsule({KxVector3(9.0f, 0.0f, 0.0f), KxVector3(9.0f, 0.0f, 0.0f), 2.0f}, {}, listener.callback(3));
    bare.update();
    EXPECT_EQ(listener.answers.back(), (Answer{3, false, true}));
}

TEST(AIOcclusionCheck, ResetAnswersEveryPendingRequestAsNotDone)
{
    Listener listener;
    Wall wall;
    {
        cAIOcclusionCheck check;
        check.addLineCheck(&wall, &Wall::line);
        for (uintptr_t i = 1; i <= 3; ++i)
            check.requestSegment(segment(0.0f, 20.0f), {}, listener.callback(i));
        check.reset();
        EXPECT_EQ(listener.answers, (std::vector<Answer>{{1, false, false}, {2, false, false}, {3, false, false}}));
        EXPECT_EQ(check.getPendingNum(), 0u);
        check.update();
        EXPECT_EQ(listener.answers.size(), 3u);
        // The pool is whole again: 32 more requests queue.
        for (uintptr_t i = 4; i <= 35; ++i)
            check.requestSegment(segment(0.0f, 20.0f), {}, listener.callback(i));
        EXPECT_EQ(check.getPendingNum(), 32u);
        listener.answers.clear();
    }
    // Destruction answers what is still pending.
    EXPECT_EQ(listener.answers.size(), 32u);
    EXPECT_EQ(wall.calls, 0);
}

TEST(AIOcclusionCheck, DefaultChecksAskTheCollisionWorld)
{
    auto resources = std::make_unique<sResource>();
    auto collision = std::make_unique<sCollision>();
    // A floor square at y = 0 from (0, 0) to (4, 4).
    world_fixture::Mesh floor(1);
    static_mesh::MeshPair pair;
    pair.triangles.push_back({{{0, 0, 0}, {0, 0, 4}, {4, 0, 4}}, 0});
    pair.triangles.push_back({{{0, 0, 0}, {4, 0, 4}, {4, 0, 0}}, 0});
    floor[0].push_back(pair);
    world_fixture::addBody(*collision, floor, world_fixture::kFourWide);

    cAIOcclusionCheck check;
    Listener listener;
    cAIOcclusionCheck::Condition condition;
    check.requestSegment({KxVector3(2, 5, 2), KxVector3(2, -5, 2)}, condition, listener.callback(1));
    check.requestSegment({KxVector3(2, 5, 2), KxVector3(6, 5, 2)}, condition, listener.callback(2));
    check.requestCapsule({KxVector3(2, 0.5f, 2), KxVector3(3, 0.5f, 2), 1.0f}, condition, listener.callback(3));
    check.requestCapsule({KxVector3(2, 3, 2), KxVector3(3, 3, 2), 1.0f}, condition, listener.callback(4));
    // Parameters that select nothing see nothing.
    cAIOcclusionCheck::Condition blind;
    blind.mParam.mTargetFlags = 0;
    check.requestSegment({KxVector3(2, 5, 2), KxVector3(2, -5, 2)}, blind, listener.callback(5));
    check.update();
    EXPECT_EQ(
        listener.answers,
        (std::vector<Answer>{{1, true, true}, {2, false, true}, {3, true, true}, {4, false, true}, {5, false, true}}));
    collision.reset();
    resources.reset();
}
