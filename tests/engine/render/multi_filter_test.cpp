#include "engine/render/multi_filter.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/framework/unit_fixture.h"

namespace {

using Request = uMultiFilter::Request;
using Candidate = uMultiFilter::Candidate;

Request keyed(uint32_t k0, uint32_t k1, uint32_t k2 = 0)
{
    Request r;
    r.mViewMask = 1;
    r.mKeys[0] = k0;
    r.mKeys[1] = k1;
    r.mKeys[2] = k2;
    return r;
}

// The request indices of the table's places (-1 empty).
std::vector<int32_t> places(const Candidate (&table)[uMultiFilter::kCandidateNum])
{
    std::vector<int32_t> out;
    for (const Candidate& c : table)
        out.push_back(c.mIndex);
    return out;
}

} // namespace

TEST(MultiFilter, CandidatesKeepTheBestFourInOrder)
{
    struct Case {
        const char* name;
        std::vector<Request> requests;
        std::vector<Candidate> offers;
        std::vector<int32_t> table;
    };
    const Case cases[] = {
        {"larger first key first",
         {keyed(1, 0), keyed(3, 0), keyed(2, 0)},
         {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}},
         {1, 2, 0, -1}},
        {"then the larger second key", {keyed(1, 1), keyed(1, 5)}, {{0, 0, 1}, {1, 0, 1}}, {1, 0, -1, -1}},
        {"then the smaller order", {keyed(1, 1), keyed(1, 1)}, {{0, 9, 1}, {1, 4, 1}}, {1, 0, -1, -1}},
        {"then the larger weight", {keyed(1, 1), keyed(1, 1)}, {{0, 4, 0.5f}, {1, 4, 0.75f}}, {1, 0, -1, -1}},
        {"then the larger further keys", {keyed(1, 1, 2), keyed(1, 1, 7)}, {{0, 4, 1}, {1, 4, 1}}, {1, 0, -1, -1}},
        {"a tie keeps the earlier", {keyed(1, 1), keyed(1, 1)}, {{0, 4, 1}, {1, 4, 1}}, {0, 1, -1, -1}},
        {"the fifth best drops out",
         {keyed(5, 0), keyed(4, 0), keyed(3, 0), keyed(2, 0), keyed(9, 0), keyed(1, 0)},
         {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}, {5, 0, 1}},
         {4, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        Candidate table[uMultiFilter::kCandidateNum];
        for (const Candidate& offer : c.offers)
            uMultiFilter::offerCandidate(table, c.requests.data(), offer);
        EXPECT_EQ(places(table), c.table) << c.name;
    }
}

TEST(MultiFilter, RequestStorageAndDrawMaximum)
{
    uMultiBloomFilter unit;
    EXPECT_FALSE(unit.hasRequestStorage());
    EXPECT_FALSE(unit.addRequest(keyed(1, 1))) << "no storage yet";
    unit.setRequestCapacity(2);
    EXPECT_TRUE(unit.addRequest(keyed(1, 1)));
    EXPECT_TRUE(unit.addRequest(keyed(2, 1)));
    EXPECT_FALSE(unit.addRequest(keyed(3, 1))) << "full";
    unit.setRequestCapacity(2);
    EXPECT_EQ(unit.getRequestNum(), 2u) << "the same capacity keeps the requests";
    unit.setRequestCapacity(3);
    EXPECT_EQ(unit.getRequestNum(), 0u);
    for (const auto& [asked, kept] : {std::pair{0u, 1u}, {1u, 1u}, {4u, 4u}, {5u, 4u}}) {
        unit.setDrawMax(asked);
        EXPECT_EQ(unit.getDrawMax(), kept) << asked;
    }
    EXPECT_EQ(unit.mDrawPass, 5);
    EXPECT_EQ(unit.mDrawPriority, 1u);
}

class MultiFilterUnit : public UnitSystemFixture {};

TEST_F(MultiFilterUnit, LivesOnlyWhileRequestedEveryStep)
{
    auto* unit = new uMultiGodRaysFilter;
    unit->setRequestCapacity(4);
    units->getLine(29).setParallel(false);
    ASSERT_TRUE(units->addBottom(29, unit, 0));
    unit->setMove(true);
    frame(); // init and the first step: marks itself only
    EXPECT_TRUE(unit->isActive());
    unit->addRequest(keyed(1, 1));
    frame(); // a request came: emptied, kept
    EXPECT_TRUE(unit->isActive());
    EXPECT_EQ(unit->getRequestNum(), 0u);
    frame(); // none since the last step: killed
    EXPECT_EQ(unit->getState(), uint32_t(cUnit::STATE_DYING));
}
