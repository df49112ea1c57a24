#include "engine/ai/system/ai_sv_position_pick.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "engine/core/property/property_list.h"
#include "tests/engine/ai/navdata/expand_way_point_builder.h"

namespace {

using nAIPositionPick::NodeRecord;
using nAIPositionPick::PointEvaluater;
using nAIPositionPick::PointEvaluaterList;
using nAIPositionPick::PointFilter;
using nAIPositionPick::Result;

// Rejects the node numbers it is given; counts its calls.
class PickTestRejectFilter : public PointFilter {
public:
    std::vector<uint32_t> mReject;
    int mPrepared = 0;
    int mTested = 0;
    void prepare(void*) override { ++mPrepared; }
    bool test(const NodeRecord& record, void*) override
    {
        ++mTested;
        for (uint32_t id : mReject)
            if (record.mNodeNumber == id)
                return false;
        return true;
    }
};

// Scores a fixed value, or the node's x when mByX is set.
class PickTestScore : public PointEvaluater {
public:
    PickTestScore(int32_t value, int32_t weight, bool byX = false) : mValue(value), mByX(byX)
    {
        mWeight = weight;
        mIsEnable = true;
    }
    int32_t evaluate(const NodeRecord& record, void*) override { return mByX ? int32_t(record.mPos.x) : mValue; }
    int32_t mValue;
    bool mByX;
};

// Five cover points along x (x = 0, 10, 20, 30, 40; node numbers 0..4)
// served by a way-point service.
struct PickWorld {
    rAIWayPointExpand* resource = new rAIWayPointExpand;
    cAISvWayPointExpand wayService;

    PickWorld()
    {
        auto* way = new rAIWayPointExpand::WayPoint;
        kx::test::ewy::fillNodes(
            *way,
            {{0, {0, 0, 0}, {}}, {1, {10, 0, 0}, {}}, {2, {20, 0, 0}, {}}, {3, {30, 0, 0}, {}}, {4, {40, 0, 0}, {}}});
        resource->mpWayPoint.set(way);
        wayService.setWayPointExpand(resource);
        resource->release();
    }
    rAIWayPointExpand::WayPoint* way() { return resource->getWayPoint(); }
};

std::vector<uint32_t> idsOf(Result& result)
{
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < result.mResultNum; ++i)
        ids.push_back(result.getAt(i)->mpNode->mID);
    return ids;
}

void setLevel(cAISvPositionPick& pick, uint32_t node, uint32_t level)
{
    uint32_t& word = pick.mPointUseFlag[node / 16];
    word = (word & ~(3u << (2 * (node % 16)))) | (level << (2 * (node % 16)));
}

TEST(AISvPositionPick, ConstructionCoversEveryNode)
{
    PickWorld w;
    cAISvPositionPick pick(&w.wayService, 4, 0);
    EXPECT_EQ(pick.getServiceFlags() & cAIService::FLAG_REQUESTED_ONLY, cAIService::FLAG_REQUESTED_ONLY);
    EXPECT_EQ(pick.mPointNum, 5u);
    EXPECT_EQ(pick.mPointUseWordNum, 2u); // ceil(2 * 5 / 8)
    EXPECT_EQ(pick.mRefNodeNum, 5u);
    EXPECT_EQ(pick.mRefNodeCapacity, 5u);
    EXPECT_EQ(pick.mUserCapacity, 4u);
    EXPECT_EQ(pick.mRefNodeUpdateTime, -1.0f);

    cAISvPositionPick bare;
    EXPECT_EQ(bare.mUserCapacity, 32u);
    Result result;
    PointEvaluaterList list;
    EXPECT_FALSE(bare.pickPoints(&result, &list, nullptr, 3, false));
    EXPECT_EQ(bare.refreshRefNodes(&bare.mRefNodeRegion), 0u);
}

TEST(AISvPositionPick, UseLevelsLimitTheCandidates)
{
    struct Case {
        int32_t maxLevel;
        std::vector<uint32_t> expected;
    };
    // Node 1 at level 2, node 3 at level 3.
    const Case cases[] = {{0, {0, 2, 4}}, {1, {0, 2, 4}}, {2, {0, 1, 2, 4}}, {3, {0, 1, 2, 3, 4}}};
    PickWorld w;
    cAISvPositionPick pick(&w.wayService, 4, 0);
    setLevel(pick, 1, 2);
    setLevel(pick, 3, 3);
    EXPECT_EQ(pick.getUseLevel(1), 2u);
    // A node number past the use-level array reads level 0.
    EXPECT_EQ(pick.getUseLevel(1000), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxLevel);
        Result result;
        PointEvaluaterList list;
        ASSERT_TRUE(pick.pickPoints(&result, &list, nullptr, c.maxLevel, false));
        EXPECT_EQ(idsOf(result), c.expected);
    }
}

TEST(AISvPositionPick, FiltersRejectAndEvaluatorsScoreByWeight)
{
    PickWorld w;
    cAISvPositionPick pick(&w.wayService, 4, 0);
    PickTestRejectFilter reject;
    reject.mIsEnable = true;
    reject.mReject = {2};
    PickTestRejectFilter disabled;
    disabled.mReject = {0, 1, 3, 4};
    PickTestScore ten(10, 3);
    PickTestScore four(4, -1);
    PointEvaluaterList list;
    ASSERT_TRUE(list.addFilter(&disabled));
    ASSERT_TRUE(list.addFilter(&reject));
    ASSERT_TRUE(list.addEvaluater(&ten));
    ASSERT_TRUE(list.addEvaluater(&four));
    EXPECT_EQ(reject.mpList, &list);

    Result result;
    ASSERT_TRUE(pick.pickPoints(&result, &list, nullptr, 3, false));
    // The disabled filter is left out of the chain and rejects nothing.
    EXPECT_EQ(list.mpFirstActiveFilter, &reject);
    EXPECT_EQ(disabled.mPrepared, 0);
    EXPECT_EQ(disabled.mTested, 0);
    EXPECT_EQ(reject.mPrepared, 1);
    EXPECT_EQ(idsOf(result), (std::vector<uint32_t>{0, 1, 3, 4}));
    for (uint32_t i = 0; i < result.mResultNum; ++i)
        EXPECT_EQ(result.getAt(i)->mScore, 26); // 10 x 3 + 4 x -1
    EXPECT_EQ(result.getAt(4), nullptr);
    EXPECT_EQ(result.getAt(1)->mPos.x, 10.0f);
    EXPECT_EQ(result.getAt(1)->mPos.w, 0.0f);
}

TEST(AISvPositionPick, ScoresWrapInsteadOfOverflowing)
{
    PickWorld w;
    cAISvPositionPick pick(&w.wayService, 4, 0);
    PickTestScore big(INT32_MAX, 2);
    PickTestScore one(1, 3);
    PointEvaluaterList list;
    list.addEvaluater(&big);
    list.addEvaluater(&one);
    Result result;
    ASSERT_TRUE(pick.pickPoints(&result, &list, nullptr, 3, false));
    EXPECT_EQ(result.getAt(0)->mScore, 1); // 2^32 - 2 + 3 wraps to 1
}

TEST(AISvPositionPick, SortedResultsComeBestFirst)
{
    PickWorld w;
    cAISvPositionPick pick(&w.wayService, 4, 0);
    PickTestScore byX(0, -1, true);
    PointEvaluaterList list;
    list.addEvaluater(&byX);
    Result result;
    ASSERT_TRUE(pick.pickPoints(&result, &list, nullptr, 3, true));
    EXPECT_EQ(idsOf(result), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    byX.mWeight = 1;
    ASSERT_TRUE(pick.pickPoints(&result, &list, nullptr, 3, true));
    EXPECT_EQ(idsOf(result), (std::vector<uint32_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(result.getAt(0)->mScore, 40);
}

TEST(AISvPositionPick, MatrixPlacesCandidatesAndRegionTests)
{
    PickWorld w;
    w.wayService.mUseMatrix = 1;
    w.wayService.mMatrix.m[3][0] = 100.0f; // moved 100 along x
    cAISvPositionPick pick(&w.wayService, 4, 0);
    const KxGeomAABB region(KxVector3{115, -1, -1}, KxVector3{130, 1, 1});
    pick.setRefNodeRegion(&region, true);
    EXPECT_EQ(pick.mRefNodeNum, 2u); // x 120 and 130, bounds inclusive
    PointEvaluaterList list;
    Result result;
    ASSERT_TRUE(pick.pickPoints(&result, &list, nullptr, 3, false));
    EXPECT_EQ(idsOf(result), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(result.getAt(0)->mPos.x, 120.0f);
}

TEST(AISvPositionPick, RefreshFollowsTheTimerAndKeepsToTheArray)
{
    struct Case {
        float updateTime;
        uint32_t refNodes;
        std::vector<float> timerPerStep;
    };
    // The region holds nodes 0 and 1; a refresh narrows the five reference
    // nodes to them and restarts the timer.
    const Case cases[] = {{-1.0f, 5, {0, 0, 0}}, {0.5f, 2, {0.5f, 0.5f, 0.5f}}, {1.5f, 2, {1.5f, 0.5f, 1.5f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.updateTime);
        PickWorld w;
        cAISvPositionPick pick(&w.wayService, 4, 0);
        const KxGeomAABB region(KxVector3{-1, -1, -1}, KxVector3{10, 1, 1});
        pick.setRefNodeRegion(&region, false);
        pick.mRefNodeUpdateTime = c.updateTime;
        std::vector<float> seen;
        for (size_t step = 0; step < c.timerPerStep.size(); ++step) {
            pick.update(); // no main system: one frame per step
            seen.push_back(pick.mRefNodeUpdateTimer);
        }
        EXPECT_EQ(seen, c.timerPerStep);
        EXPECT_EQ(pick.mRefNodeNum, c.refNodes);
    }

    // A network that grew after the pick was made adds no more nodes than
    // the reference array holds.
    PickWorld w;
    cAISvPositionPick pick(&w.wayService, 4, 0);
    kx::test::ewy::fillNodes(
        *w.way(), {{0, {}, {}}, {1, {}, {}}, {2, {}, {}}, {3, {}, {}}, {4, {}, {}}, {5, {}, {}}, {6, {}, {}}});
    const KxGeomAABB all(KxVector3{-1, -1, -1}, KxVector3{1, 1, 1});
    EXPECT_EQ(pick.refreshRefNodes(&all), 7u);
    EXPECT_EQ(pick.mRefNodeNum, 5u);
}

TEST(AISvPositionPick, UsersTakeTurnsAndTheLock)
{
    PickWorld w;
    cAISvPositionPick pick(&w.wayService, 2, 0);
    int a = 0, b = 0, c = 0;
    ASSERT_NE(pick.addUser(&a), nullptr);
    ASSERT_NE(pick.addUser(&b), nullptr);
    EXPECT_EQ(pick.addUser(&c), nullptr); // full
    pick.update();
    EXPECT_EQ(pick.mAuthorityUserIndex, 1u);
    pick.update();
    EXPECT_EQ(pick.mAuthorityUserIndex, 0u);

    EXPECT_TRUE(pick.lockAuthority(&a));
    EXPECT_FALSE(pick.lockAuthority(&b));
    EXPECT_FALSE(pick.lockAuthoritySafe(&b));
    pick.update();
    EXPECT_EQ(pick.mAuthorityUserIndex, 0u); // no turn while locked
    EXPECT_FALSE(pick.unlockAuthority(&b));
    EXPECT_TRUE(pick.unlockAuthority(&a));
    EXPECT_TRUE(pick.lockAuthoritySafe(&b));
    EXPECT_TRUE(pick.unlockAuthority(&b));

    // An unknown user changes nothing; a known one leaves its slot to the last.
    pick.removeUser(&c);
    EXPECT_EQ(pick.mUserNum, 2u);
    pick.removeUser(&a);
    ASSERT_EQ(pick.mUserNum, 1u);
    EXPECT_EQ(pick.mUserInfo[0]->mpUser, &b);
    EXPECT_NE(pick.addUser(&c), nullptr);

    KxPropertyList list;
    pick.registerProperties(&list);
    KxProperty* users = list.find("mUserInfo");
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->getCount(), 2u);
    users->mIndex = 2;
    EXPECT_EQ(users->getData(), nullptr);
    KxProperty* words = list.find("mPointUseFlag");
    ASSERT_NE(words, nullptr);
    words->mIndex = 1;
    words->setU32(0xC);
    EXPECT_EQ(pick.getUseLevel(17), 3u);
    words->mIndex = 2; // past the array: ignored
    words->setU32(0xF);
    EXPECT_EQ(words->getCount(), 2u);
}

TEST(AIPositionPick, EvaluatorListsHoldThirtyTwoOfEach)
{
    PointEvaluaterList list;
    list.mIsAutoDelete = true;
    for (uint32_t i = 0; i < PointEvaluaterList::kCapacity; ++i) {
        ASSERT_TRUE(list.addFilter(new PointFilter));
        ASSERT_TRUE(list.addEvaluater(new PointEvaluater));
    }
    auto filter = std::make_unique<PointFilter>();
    auto evaluater = std::make_unique<PointEvaluater>();
    EXPECT_FALSE(list.addFilter(filter.get()));
    EXPECT_FALSE(list.addEvaluater(evaluater.get()));
    EXPECT_EQ(filter->mpList, nullptr);
    // Auto-delete gives the held objects up (the sanitizer sees any leak).
    list.clearFilters();
    EXPECT_EQ(list.mFilterNum, 0u);
    EXPECT_EQ(list.mFilter[0], nullptr);
}

TEST(AIPositionPick, NamesFallBackToTheClassName)
{
    PointFilter filter;
    KxPropertyList list;
    filter.registerProperties(&list);
    KxProperty* name = list.find("mName");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->getString(), "nAIPositionPick::PointFilter");
    name->setCString("cover");
    EXPECT_STREQ(filter.getName(), "cover");
    EXPECT_EQ(name->mAttr, 0x0080);
    KxProperty* dtiName = list.find("mDTIName");
    ASSERT_NE(dtiName, nullptr);
    EXPECT_EQ(dtiName->mAttr, 0x0082);
    EXPECT_STREQ(dtiName->getString(), "nAIPositionPick::PointFilter");
    // Not stored, and not written: the class name stays.
    dtiName->setCString("other");
    EXPECT_STREQ(dtiName->getString(), "nAIPositionPick::PointFilter");
}

} // namespace
