#include "engine/physics/batch_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace nPhysics;

// A step's pairs and joints over B bodies; slot B is the static partner.
struct BatchScene {
    explicit BatchScene(uint32_t bodies, uint32_t workers = 4) : mBodies(bodies), mWorkers(workers) {}

    // A contact pair with its manifold number = its position.
    void contact(uint32_t a, uint32_t b, uint32_t points = 1, uint32_t flagsA = 0, uint32_t flagsB = 0)
    {
        const uint32_t m = static_cast<uint32_t>(mPairs.size());
        mPairs.push_back({a, b, flagsA, flagsB, 1, m, points, a | b << 16});
    }
    void ground(uint32_t a) { contact(a, mBodies, 1, 0, 0x8000); }
    // A joint to b (mBodies for the world) with table flags (1 = solved).
    void joint(uint32_t a, uint32_t b, uint16_t flags = 1)
    {
        JointItem j;
        j.mBodyA = a;
        j.mBodyB = b;
        j.setEnabled(flags);
        j.mRecordIndex = 100 + static_cast<uint32_t>(mJoints.size());
        mJoints.push_back(j);
    }

    void build()
    {
        const uint32_t slots = mBodies + 1;
        mLists.assign(slots, ContactList{});
        mCounts.assign(slots, 0);
        mLevels.assign(slots, 0);
        mContacts.assign(mPairs.size() + 1, SolverItem{});
        mJointOut.assign(mJoints.size() + 1, SolverItem{});
        mTable = std::make_unique<BatchTable>();
        const uint32_t manifolds = static_cast<uint32_t>(mPairs.size());
        mScratch.assign(BatchBuilder::getScratchSize(slots, manifolds, static_cast<uint32_t>(mJoints.size())) / 16 + 1,
                        {});

        BatchInput in;
        in.mpPairs = mPairs.data();
        in.mPairCount = static_cast<uint32_t>(mPairs.size());
        in.mpJoints = mJoints.data();
        in.mJointCount = static_cast<uint32_t>(mJoints.size());
        in.mpStaticBodies = mStatic.data();
        in.mStaticBodyCount = static_cast<uint32_t>(mStatic.size());
        in.mBodyCount = mBodies;
        in.mSlotCount = slots;
        in.mManifoldCount = manifolds;
        in.mWorkerCount = mWorkers;
        BatchOutput out{mLists.data(),    mCounts.data(),   mLevels.data(),
                        mContacts.data(), mJointOut.data(), mTable.get()};
        BatchBuilder(in, out, mScratch.data()).build();
    }

    // The contact (joint) entries of batch j of set s.
    std::vector<SolverItem> batch(uint32_t s, uint32_t j, bool joints = false) const
    {
        uint32_t first = 0;
        for (uint32_t t = 0; t <= s; ++t) {
            for (uint32_t k = 0; k < mTable->mBatchCounts[t]; ++k) {
                const uint32_t n = joints ? mTable->mJointCounts[t][k] : mTable->mContactCounts[t][k];
                if (t == s && k == j) {
                    const std::vector<SolverItem>& all = joints ? mJointOut : mContacts;
                    return {all.begin() + first, all.begin() + first + n};
                }
                first += n;
            }
        }
        return {};
    }

    uint32_t mBodies;
    uint32_t mWorkers;
    std::vector<BroadPhasePair> mPairs;
    std::vector<JointItem> mJoints;
    std::vector<uint32_t> mStatic;
    std::vector<ContactList> mLists;
    std::vector<uint8_t> mCounts;
    std::vector<int8_t> mLevels;
    std::vector<SolverItem> mContacts;
    std::vector<SolverItem> mJointOut;
    std::unique_ptr<BatchTable> mTable;
    struct alignas(16) Block {
        uint8_t bytes[16];
    };
    std::vector<Block> mScratch;
};

TEST(BatchBuilder, LevelsCountLinksFromTheWorld)
{
    // 0-1-2 a stack on the ground; 3 alone; 4 jointed to the world, 5 to 4;
    // 6 jointed to the grounded 7, whose joint leads the joint pass back to
    // it; 8 rests on 5, which touches no static surface.
    BatchScene s(9);
    s.ground(0);
    s.ground(7);
    s.mStatic = {0, 7};
    s.contact(0, 1);
    s.contact(1, 2);
    s.joint(4, 9);
    s.joint(4, 5);
    s.joint(6, 7);
    s.contact(5, 8);
    s.build();
    const int8_t expected[] = {0, 1, 2, 127, -128, -127, -127, -126, 127};
    for (uint32_t b = 0; b < 9; ++b) {
        EXPECT_EQ(s.mLevels[b], expected[b]) << "body " << b;
    }
    // The lists hold the step's contacts, not the joints.
    EXPECT_EQ(s.mCounts[1], 2);
    EXPECT_EQ(s.mLists[1].mManifolds[0], 2u);
    EXPECT_EQ(s.mLists[1].mOtherSlots[0], 0u);
    EXPECT_EQ(s.mLists[1].mOtherSlots[1], 2u);
    EXPECT_EQ(s.mCounts[4], 0);
    EXPECT_EQ(s.mCounts[9], 0) << "the static partner keeps no list";
}

TEST(BatchBuilder, ContactLimitFollowsTheContactCountAndWorkers)
{
    // Disjoint contacts: only the limit closes a batch, at limit + 1 entries.
    struct Case {
        uint32_t contacts, workers, firstBatch;
    } const cases[] = {{5, 4, 5}, {60, 4, 11}, {30, 4, 9}, {30, 1, 30}, {100, 2, 34}};
    for (const Case& c : cases) {
        BatchScene s(2 * c.contacts, c.workers);
        for (uint32_t i = 0; i < c.contacts; ++i) {
            s.contact(2 * i, 2 * i + 1);
        }
        s.build();
        ASSERT_EQ(s.mTable->mSetCount, 1u);
        EXPECT_EQ(s.mTable->mContactCounts[0][0], c.firstBatch) << c.contacts << " over " << c.workers;
        EXPECT_EQ(s.mTable->mContactTotal, c.contacts);
    }
}

TEST(BatchBuilder, ClosingReordersEntriesFromBothEnds)
{
    BatchScene s(12, 1);
    for (uint32_t i = 0; i < 6; ++i) {
        s.contact(2 * i, 2 * i + 1);
    }
    s.build();
    const std::vector<SolverItem> b = s.batch(0, 0);
    const uint32_t order[] = {5, 1, 3, 2, 4, 0};
    ASSERT_EQ(b.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(b[i].mRecordIndex, order[i]) << i;
    }
}

TEST(BatchBuilder, GrowsAlongTouchingBodiesAndNamesTheLowerSlotFirst)
{
    // A chain listed out of order: the scan takes 3-4, growth reaches 2-3
    // from 3 (named 2, 3) and then 1-2; 0-1 through 1.
    BatchScene s(6, 1);
    s.contact(3, 4);
    s.contact(0, 1);
    s.contact(1, 2);
    s.contact(2, 3);
    s.build();
    ASSERT_EQ(s.mTable->mBatchCounts[0], 1u);
    std::vector<SolverItem> b = s.batch(0, 0);
    ASSERT_EQ(b.size(), 4u);
    // Joined 0 (3-4), 3 (2-3), 2 (1-2), 1 (0-1); closing swaps 0 with 3.
    const uint32_t order[] = {1, 3, 2, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(b[i].mRecordIndex, order[i]) << i;
        EXPECT_LT(b[i].mBodyA, b[i].mBodyB);
    }
}

TEST(BatchBuilder, SkipsContactsWithoutPointsJointsNotSolvedAndRestingPairs)
{
    BatchScene s(8);
    s.contact(0, 1, 0);               // no contact point
    s.contact(2, 3, 2, 0x10, 0x8000); // asleep on an immovable partner
    s.contact(4, 5, 1, 0x10, 0);      // one side awake
    s.joint(6, 7, 1 | 4);             // skipped by the constraint pass
    s.joint(6, 7, 0);                 // not enabled
    s.joint(6, 7, 1);
    s.build();
    ASSERT_EQ(s.mTable->mContactTotal, 1u);
    EXPECT_EQ(s.mContacts[0].mRecordIndex, 2u);
    ASSERT_EQ(s.mTable->mJointTotal, 1u);
    EXPECT_EQ(s.mJointOut[0].mRecordIndex, 102u);
    // A resting pair still names its bodies in their lists; a pair without points does not.
    EXPECT_EQ(s.mCounts[2], 1);
    EXPECT_EQ(s.mCounts[0], 0);
}

TEST(BatchBuilder, NoMovableBodyInTwoBatchesOfASet)
{
    std::mt19937 rng(7);
    for (const uint32_t workers : {1u, 2u, 4u, 14u}) {
        for (int scene = 0; scene < 6; ++scene) {
            const uint32_t bodies = 40 + rng() % 400;
            BatchScene s(bodies, workers);
            std::uniform_int_distribution<uint32_t> body(0, bodies - 1);
            const uint32_t contacts = rng() % (3 * bodies);
            for (uint32_t i = 0; i < contacts; ++i) {
                const uint32_t a = body(rng);
                if (rng() % 5 == 0) {
                    s.ground(a);
                    s.mStatic.push_back(a);
                    continue;
                }
                const uint32_t b = body(rng);
                if (a != b) {
                    s.contact(std::min(a, b), std::max(a, b), 1 + rng() % 4);
                }
            }
            for (uint32_t i = 0; i < bodies / 3; ++i) {
                s.joint(body(rng), rng() % 4 == 0 ? bodies : body(rng));
            }
            s.build();

            const BatchTable& t = *s.mTable;
            std::multiset<uint32_t> contactsSeen;
            std::multiset<uint32_t> jointsSeen;
            const uint32_t contactLimit = std::max(8u, contacts / (workers + workers / 2));
            for (uint32_t set = 0; set < t.mSetCount; ++set) {
                std::vector<uint32_t> batchOf(bodies, 0);
                for (uint32_t j = 0; j < t.mBatchCounts[set]; ++j) {
                    std::set<uint32_t> members;
                    for (const bool joints : {false, true}) {
                        for (const SolverItem& item : s.batch(set, j, joints)) {
                            (joints ? jointsSeen : contactsSeen).insert(item.mRecordIndex);
                            for (const uint32_t b : {item.mBodyA, item.mBodyB}) {
                                if (b >= bodies) {
                                    continue;
                                }
                                ASSERT_TRUE(batchOf[b] == 0 || batchOf[b] == j + 1)
                                    << "body " << b << " in batches " << batchOf[b] << " and " << j + 1;
                                batchOf[b] = j + 1;
                                members.insert(b);
                            }
                        }
                    }
                    EXPECT_LE(members.size(), BatchBuilder::kMaxBatchBodies);
                    EXPECT_LE(t.mContactCounts[set][j], contactLimit + 1);
                }
            }
            // Every contact with points and every solved joint exactly once.
            for (const BroadPhasePair& p : s.mPairs) {
                EXPECT_EQ(contactsSeen.count(p.mWord5), 1u) << p.mWord5;
            }
            EXPECT_EQ(jointsSeen.size(), s.mJoints.size());
            EXPECT_EQ(std::set<uint32_t>(jointsSeen.begin(), jointsSeen.end()).size(), s.mJoints.size());
        }
    }
}

TEST(BatchBuilder, ASetNeedingMoreThan255BatchesClosesEarly)
{
    // 250 bodies fill a batch: 64,000 grounded bodies need 256 batches.
    constexpr uint32_t kBodies = 64000;
    BatchScene s(kBodies, 16);
    for (uint32_t i = 0; i < kBodies; ++i) {
        s.ground(i);
    }
    s.build();
    const BatchTable& t = *s.mTable;
    ASSERT_EQ(t.mSetCount, 2u);
    EXPECT_EQ(t.mBatchCounts[0], 255u);
    EXPECT_EQ(t.mBatchCounts[1], 1u);
    EXPECT_EQ(t.mContactCounts[0][0], 250u);
    EXPECT_EQ(t.mContactCounts[1][0], 250u);
    EXPECT_EQ(t.mContactTotal, kBodies);
}

TEST(BatchBuilder, JointsShareTheBatchNumbersOfTheirSet)
{
    // Contacts 0-1 and 2-3 fill contact batch 1 (limit 8, no conflict); the
    // joint 1-4 joins joint batch 1 with 1 carrying 1; 4-5 joins it too;
    // joint 1-2 as well; the padded contact count is 0 past batch 1.
    BatchScene s(12, 1);
    s.contact(0, 1);
    s.contact(2, 3);
    s.joint(1, 4);
    s.joint(4, 5);
    s.joint(1, 2);
    s.build();
    const BatchTable& t = *s.mTable;
    ASSERT_EQ(t.mSetCount, 1u);
    EXPECT_EQ(t.mBatchCounts[0], 1u);
    EXPECT_EQ(t.mContactCounts[0][0], 2u);
    EXPECT_EQ(t.mJointCounts[0][0], 3u);
}

} // namespace
