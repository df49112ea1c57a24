#include "engine/collision/sbc_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "collision_fixture.h"
#include "engine/collision/cast_info.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/query_callbacks.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_info.h"
#include "engine/collision/sbc_reserve_info.h"
#include "engine/math/geometry/geom_aabb.h"
#include "static_mesh_writer.h"

namespace {

using Sbc = sCollision::Sbc;

KxMatrix44 at(float x, float y = 0.0f, float z = 0.0f)
{
    KxMatrix44 m;
    m.setRow(3, {x, y, z, 1.0f});
    return m;
}

// Where a leaf lies: which of the five trees of which group.
struct Where {
    uint32_t group;
    int tree; // 0 static, 1 moving, 2 still, 3 still parts, 4 moving parts
    const cDynamicBVHCollision::Node* leaf;
};

void collect(const cDynamicBVHCollision::Node* node, uint32_t group, int tree, std::multimap<const void*, Where>& out)
{
    if (!node)
        return;
    if (node->isLeaf()) {
        out.insert({node->getUserData(), {group, tree, node}});
        return;
    }
    collect(node->mpChild[0], group, tree, out);
    collect(node->mpChild[1], group, tree, out);
}

std::multimap<const void*, Where> allLeaves(sCollision::cSbcArrayBP& a)
{
    std::multimap<const void*, Where> out;
    for (uint32_t g = 0; g < sCollision::cSbcArrayBP::kGroupNum; ++g) {
        collect(a.mStaticTree[g].getRoot(), g, 0, out);
        collect(a.mMovingTree[g].getRoot(), g, 1, out);
        collect(a.mStillTree[g].getRoot(), g, 2, out);
        collect(a.mStillPartsTree[g].getRoot(), g, 3, out);
        collect(a.mMovingPartsTree[g].getRoot(), g, 4, out);
    }
    return out;
}

// The body tree its flags name, 0-2.
int bodyTreeOf(const Sbc& body)
{
    if (!body.mMoveMatrix.mFlgValid)
        return 0;
    return body.mMoveMatrix.mFlgStill ? 2 : 1;
}

class SbcBodies : public CollisionWorld {
protected:
    // A resource of the given part count, part IDs from ids when given.
    rCollision* load(uint32_t parts, std::vector<uint32_t> ids = {})
    {
        static_mesh::SbcFile file;
        file.pairsPerPart.assign(parts, 3);
        file.build();
        for (uint32_t p = 0; p < ids.size(); ++p)
            file.bytes.putU32(file.partsAt + p * 80 + 68, ids[p]);
        auto* r = new rCollision;
        EXPECT_TRUE(static_mesh::loadSbc(*r, file.bytes.data));
        mFiles.push_back(file);
        return r;
    }
    sCollision::cSbcArrayBP& array() { return mSystem->getSbcArray(); }
    bool place(uint32_t slot, float x)
    {
        const KxMatrix44 m = at(x);
        return mSystem->moveSbcNow(slot, &m, false);
    }
    bool placePart(uint32_t slot, uint32_t part, float x)
    {
        const KxMatrix44 m = at(x);
        return mSystem->moveSbcPartNow(slot, part, &m, false);
    }
    Sbc* body(uint32_t slot) { return array().getSbc(slot); }

    std::vector<static_mesh::SbcFile> mFiles;
};

TEST_F(SbcBodies, LeafFollowsBodyAndPartPlacements)
{
    rCollision* r = load(1);
    const uint32_t slot = mSystem->registerSbc(r, 1, 3);
    Sbc* b = body(slot);
    Sbc::Parts* p = b->getParts(0);
    ASSERT_NE(p, nullptr);
    auto leavesOf = [&](const void* user) {
        std::vector<int> trees;
        auto leaves = allLeaves(array());
        for (auto [it, end] = leaves.equal_range(user); it != end; ++it) {
            EXPECT_EQ(it->second.group, 3u);
            trees.push_back(it->second.tree);
        }
        return trees;
    };
    ASSERT_EQ(leavesOf(b), std::vector<int>{0});
    EXPECT_EQ(b->mpLeaf->mAABB.maxpos.x, r->mAABBMax.x);

    // The only part moved alone takes over from the body leaf; its reset
    // brings the body leaf back into the static tree.
    ASSERT_TRUE(placePart(slot, 0, 5));
    EXPECT_EQ(leavesOf(b), std::vector<int>{});
    EXPECT_EQ(leavesOf(p), std::vector<int>{3});
    EXPECT_EQ(b->mOwnLeafPartsNum, 1u);
    ASSERT_TRUE(mSystem->moveSbcPartNow(slot, 0, nullptr, false));
    EXPECT_EQ(leavesOf(b), std::vector<int>{0});
    EXPECT_EQ(leavesOf(p), std::vector<int>{});

    // First move still, a different matrix moving, an equal one still again.
    const struct {
        float x;
        int tree;
    } moves[] = {{1, 2}, {2, 1}, {2, 2}};
    for (const auto& m : moves) {
        ASSERT_TRUE(place(slot, m.x));
        EXPECT_EQ(leavesOf(b), std::vector<int>{m.tree}) << m.x;
        EXPECT_EQ(b->mLeafKind, m.tree == 2 ? Sbc::kLeafStill : Sbc::kLeafMoving);
    }
    EXPECT_FLOAT_EQ(b->mpLeaf->mAABB.minpos.x, r->mAABBMin.x + 2.0f);

    // A part reset on a placed body brings the leaf back to the named tree.
    ASSERT_TRUE(placePart(slot, 0, 9));
    ASSERT_TRUE(mSystem->moveSbcPartNow(slot, 0, nullptr, false));
    EXPECT_EQ(leavesOf(b), std::vector<int>{2});

    // A body move after a part move: the part leaf goes, one body leaf stays.
    ASSERT_TRUE(placePart(slot, 0, 9));
    ASSERT_TRUE(place(slot, 4));
    EXPECT_EQ(leavesOf(b), std::vector<int>{1});
    EXPECT_EQ(leavesOf(p), std::vector<int>{});
    EXPECT_FALSE(p->mMoveMatrix.mFlgValid);

    // A move reset returns the body to the static tree with the stored box.
    ASSERT_TRUE(mSystem->moveSbcNow(slot, nullptr, false));
    ASSERT_EQ(leavesOf(b), std::vector<int>{0});
    EXPECT_EQ(b->mpLeaf->mAABB.minpos.x, r->mAABBMin.x);
    r->release();
}

TEST_F(SbcBodies, BoxesOfBodiesAndParts)
{
    rCollision* r = load(2);
    const uint32_t slot = mSystem->registerSbc(r, 1, 0);
    Sbc* b = body(slot);
    KxVector3 lo, hi;
    EXPECT_FALSE(b->calcWorldAABB(lo, hi));
    EXPECT_EQ(lo.x, r->mAABBMin.x);
    EXPECT_EQ(hi.z, r->mAABBMax.z);

    // Part without placement: its local box; with a leaf: the leaf's box,
    // margin included; a moving placement sweeps over the previous matrix.
    Sbc::Parts* p = b->getParts(1);
    KxVector3 localLo, localHi;
    ASSERT_TRUE(p->getLocalAABB(localLo, localHi));
    ASSERT_TRUE(p->getWorldAABB(lo, hi));
    EXPECT_EQ(lo.y, localLo.y);
    ASSERT_TRUE(placePart(slot, 1, 10));
    ASSERT_TRUE(placePart(slot, 1, 30));
    ASSERT_TRUE(p->getWorldAABB(lo, hi));
    EXPECT_FLOAT_EQ(lo.x, localLo.x + 10.0f - 1.0f);
    EXPECT_FLOAT_EQ(hi.x, localHi.x + 30.0f + 1.0f);
    EXPECT_FLOAT_EQ(lo.y, localLo.y - 1.0f);

    // A rotated body: the box around the turned corners (y and z swap).
    KxMatrix44 turn;
    turn.setRow(1, {0, 0, 1, 0});
    turn.setRow(2, {0, -1, 0, 0});
    ASSERT_TRUE(mSystem->moveSbcNow(slot, &turn, false));
    ASSERT_TRUE(b->calcWorldAABB(lo, hi));
    EXPECT_FLOAT_EQ(lo.z, r->mAABBMin.y);
    EXPECT_FLOAT_EQ(lo.y, -r->mAABBMax.z);

    // An unregistered owner: the empty box and false.
    Sbc::Parts loose;
    EXPECT_FALSE(loose.getWorldAABB(lo, hi));
    EXPECT_EQ(lo.x, FLT_MAX);
    EXPECT_EQ(hi.x, -FLT_MAX);
    r->release();
}

TEST_F(SbcBodies, GroupChangesCarryEveryLeaf)
{
    rCollision* r = load(2);
    const uint32_t slot = mSystem->registerSbc(r, 1, 4);
    Sbc* b = body(slot);
    ASSERT_TRUE(place(slot, 3));
    ASSERT_TRUE(placePart(slot, 0, 8));
    const KxAABB bodyBox = b->mpLeaf->mAABB;

    mSystem->setSbcGroup(1u << 9, slot);
    EXPECT_EQ(mSystem->getSbcGroupNo(slot), 9);
    auto leaves = allLeaves(array());
    ASSERT_EQ(leaves.size(), 2u);
    for (const auto& [user, where] : leaves)
        EXPECT_EQ(where.group, 9u);
    EXPECT_EQ(leaves.find(b)->second.tree, 2);
    EXPECT_EQ(leaves.find(b->getParts(0))->second.tree, 3);
    EXPECT_EQ(b->mpLeaf->mAABB.minpos.x, bodyBox.minpos.x);

    mSystem->setSbcGroup(0, slot);
    EXPECT_EQ(mSystem->getSbcGroupNo(slot), 0);
    for (const auto& [user, where] : allLeaves(array()))
        EXPECT_EQ(where.group, 0u);
    r->release();
}

TEST_F(SbcBodies, SlotReuseClearTreesAndDisabledMoves)
{
    rCollision* r = load(1);
    const uint32_t a = mSystem->registerSbc(r, 1, 0);
    const uint32_t b = mSystem->registerSbc(r, 1, 0);
    const uint32_t c = mSystem->registerSbc(r, 1, 0);
    body(a)->unregist();
    body(b)->unregist();
    EXPECT_EQ(allLeaves(array()).size(), 1u);
    EXPECT_EQ(mSystem->registerSbc(r, 1, 0), a);
    EXPECT_EQ(mSystem->registerSbc(r, 1, 0), b);

    // A disabled body without placement: the move leaves the matrix unset
    // but takes the leaf to the still tree with the stored box; a reset
    // then finds no placement and leaves it there.
    Sbc* disabled = body(c);
    disabled->mbEnable = 0;
    sCollision::cSbcMoveReserveInfoAll request;
    request.mpSbc = disabled;
    request.mMatrix = at(50);
    array().applyMove(request);
    EXPECT_FALSE(disabled->mMoveMatrix.mFlgValid);
    EXPECT_EQ(disabled->mLeafKind, Sbc::kLeafStill);
    EXPECT_EQ(disabled->mpLeaf->mAABB.minpos.x, r->mAABBMin.x);
    sCollision::cSbcMoveResetReserveInfoAll reset;
    reset.fill(disabled);
    array().applyMoveReset(reset);
    EXPECT_EQ(disabled->mLeafKind, Sbc::kLeafStill);

    // Part of a disabled body: a reset drops the leaf and keeps the matrix.
    disabled->mbEnable = 1;
    ASSERT_TRUE(placePart(c, 0, 2));
    disabled->mbEnable = 0;
    ASSERT_TRUE(mSystem->moveSbcPartNow(c, 0, nullptr, false));
    EXPECT_TRUE(disabled->getParts(0)->mMoveMatrix.mFlgValid);
    EXPECT_EQ(disabled->getParts(0)->mpLeaf, nullptr);
    EXPECT_EQ(disabled->mLeafKind, Sbc::kLeafStatic);
    EXPECT_NE(disabled->mpLeaf, nullptr);

    // clearTrees empties the static and parts trees only.
    disabled->unregist();
    ASSERT_TRUE(place(a, 1));
    ASSERT_TRUE(placePart(b, 0, 1));
    array().clearTrees();
    for (Sbc* x : {body(a), body(b)})
        x->mpLeaf = x->getParts(0)->mpLeaf = nullptr;
    EXPECT_TRUE(array().mStillTree[0].hasNodes());
    EXPECT_FALSE(array().mStaticTree[0].hasNodes());
    r->release();
}

// Counts the leaves a box query reaches, by user pointer.
struct Reached {
    std::multiset<const void*> users;
    static int32_t callback(void* context, const KxGeometry*, void* leaf, void*)
    {
        static_cast<Reached*>(context)->users.insert(leaf);
        return 0;
    }
};

bool overlaps(const KxAABB& a, const KxVector3& lo, const KxVector3& hi)
{
    return a.minpos.x <= hi.x && lo.x <= a.maxpos.x && a.minpos.y <= hi.y && lo.y <= a.maxpos.y && a.minpos.z <= hi.z &&
           lo.z <= a.maxpos.z;
}

// The world traversal's entries: (body, part) for a still body's part or
// a part moved alone, (body, -1) for a moved body.
struct EntryLog : sCollision::cQueryCallbacks {
    explicit EntryLog(sCollision* system) : cQueryCallbacks(system)
    {
        mCallbacks[0].onEnterMovingBody = record;
        mCallbacks[0].onEnterStaticBody = record;
    }
    static int32_t record(sCollision::cQueryCallbacks& context, KxGeometry*, sCollision::SbcInfo& candidate,
                          sCollision::ScrCollisionInfo&)
    {
        const void* body = context.mpOwner->getSbcArray().getSbc(uint32_t(candidate.mSbcNo));
        static_cast<EntryLog&>(context).entered.insert({body, candidate.mpPartsData ? candidate.mPartsNo : -1});
        return 0;
    }
    std::multiset<std::pair<const void*, int32_t>> entered;
};

TEST_F(SbcBodies, RandomOperationsKeepTheLeafInvariants)
{
    std::vector<rCollision*> resources{load(1), load(2), load(3)};
    std::mt19937 rng(7);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    std::vector<uint32_t> slots;
    size_t enteredTotal = 0;
    for (int step = 0; step < 600; ++step) {
        const uint32_t op = pick(9);
        const uint32_t slot = slots.empty() ? 0 : slots[pick(uint32_t(slots.size()))];
        Sbc* b = body(slot);
        const uint32_t part = b && b->getPartsNum() ? pick(b->getPartsNum()) : 0;
        const KxMatrix44 m = at(float(pick(4)) * 7.0f, float(pick(3)));
        switch (op) {
            case 0:
                slots.push_back(mSystem->registerSbc(resources[pick(3)], 1, pick(4)));
                break;
            case 1:
                if (b && b->mpCollision)
                    b->unregist();
                break;
            case 2:
                mSystem->moveSbcNow(slot, &m, pick(2) == 0);
                break;
            case 3:
                mSystem->moveSbcNow(slot, nullptr, false);
                break;
            case 4:
            case 5:
                mSystem->moveSbcPartNow(slot, part, &m, pick(2) == 0);
                break;
            case 6:
                mSystem->moveSbcPartNow(slot, part, nullptr, false);
                break;
            case 7:
                mSystem->setSbcGroup(1u << pick(4), slot);
                break;
            default:
                mSystem->setSbcActive(slot, pick(4) != 0);
                break;
        }

        const auto leaves = allLeaves(array());
        size_t expected = 0;
        std::multiset<const void*> shouldReach;
        std::multiset<std::pair<const void*, int32_t>> shouldEnter;
        const KxVector3 lo{float(pick(30)), -5, -5}, hi{lo.x + 6.0f, 5, 5};
        for (uint32_t s = 0; s < array().getSbcNum(); ++s) {
            Sbc* x = body(s);
            if (!x || !x->mpCollision)
                continue;
            const uint32_t g = x->getTreeGroup();
            const bool partsOnly = x->getPartsNum() > 0 && x->mOwnLeafPartsNum >= x->getPartsNum();
            const auto [first, end] = leaves.equal_range(x);
            ASSERT_EQ(size_t(std::distance(first, end)), partsOnly ? 0u : 1u) << "step " << step;
            if (!partsOnly) {
                EXPECT_EQ(first->second.group, g);
                EXPECT_EQ(first->second.leaf, x->mpLeaf);
                // A disabled body's move may leave it unplaced in the still tree.
                if (x->mbEnable) {
                    EXPECT_EQ(first->second.tree, bodyTreeOf(*x)) << "step " << step;
                }
                expected += 1;
                if (g == 0 && overlaps(x->mpLeaf->mAABB, lo, hi)) {
                    shouldReach.insert(x);
                    // A query enters a moved body once, a still one by
                    // the parts its box meets that are not moved alone.
                    for (uint32_t i = 0; x->mbEnable && i < x->getPartsNum(); ++i) {
                        const rCollision::Part* data = x->mpCollision->getPart(i);
                        const KxAABB box{{data->mMin[0], data->mMin[1], data->mMin[2]},
                                         {data->mMax[0], data->mMax[1], data->mMax[2]}};
                        if (!x->mMoveMatrix.mFlgValid && !x->getParts(i)->mpLeaf && overlaps(box, lo, hi))
                            shouldEnter.insert({x, int32_t(i)});
                    }
                    if (x->mbEnable && x->mMoveMatrix.mFlgValid)
                        shouldEnter.insert({x, -1});
                }
            }
            uint32_t own = 0;
            for (uint32_t i = 0; i < x->getPartsNum(); ++i) {
                const Sbc::Parts* p = x->getParts(i);
                const auto [pf, pe] = leaves.equal_range(p);
                if (pf == pe) {
                    EXPECT_EQ(p->mpLeaf, nullptr);
                    continue;
                }
                // Only a placed part has a leaf of its own.
                EXPECT_TRUE(p->mMoveMatrix.mFlgValid) << "step " << step;
                own += 1;
                expected += 1;
                EXPECT_EQ(pf->second.group, g);
                EXPECT_EQ(pf->second.tree, p->mMoveMatrix.mFlgStill ? 3 : 4);
                if (g == 0 && overlaps(p->mpLeaf->mAABB, lo, hi)) {
                    shouldReach.insert(p);
                    if (x->mbEnable)
                        shouldEnter.insert({x, int32_t(i)});
                }
            }
            EXPECT_EQ(own, x->mOwnLeafPartsNum);
        }
        ASSERT_EQ(leaves.size(), expected) << "step " << step;

        Reached reached;
        KxGeomAABB box(lo, hi);
        for (cDynamicBVHCollision* tree : {&array().mStaticTree[0], &array().mMovingTree[0], &array().mStillTree[0],
                                           &array().mStillPartsTree[0], &array().mMovingPartsTree[0]})
            tree->query(&box, &reached, &Reached::callback, nullptr);
        EXPECT_EQ(reached.users, shouldReach) << "step " << step;

        // The world traversal enters exactly those bodies and parts.
        const sCollision::Param param;
        EntryLog log(mSystem.get());
        sCollision::ScrCollisionInfo query;
        log.mpParam = &param;
        log.mpQuery = &query;
        mSystem->queryAllHits(&box, log);
        EXPECT_EQ(log.entered, shouldEnter) << "step " << step;
        enteredTotal += log.entered.size();
    }
    EXPECT_GT(enteredTotal, 300u);
    for (rCollision* r : resources)
        r->release();
}

// Slots fill in order; the array grows by 16 when full and a freed slot
// is taken again first.
TEST_F(CollisionWorld, RegistrationGrowsTheArrayBySixteenAndReusesSlots)
{
    sCollision::cSbcArrayBP& array = mSystem->getSbcArray();
    rCollision* r = newResource();
    for (uint32_t i = 0; i < 17; ++i) {
        EXPECT_EQ(mSystem->registerSbc(r, 1, 0), i);
        EXPECT_EQ(array.getSbc(i)->mIndex, i);
        EXPECT_EQ(array.getCapacity(), i < 16 ? 16u : 32u) << i;
    }
    mSystem->getSbcArray().getSbc(5)->unregist();
    EXPECT_EQ(mSystem->registerSbc(r, 1, 0), 5u);
    EXPECT_EQ(array.getLength(), 17u);
    r->release();
}

TEST(SbcArray, TreeMasterIsMadeByItsTypeRecord)
{
    std::unique_ptr<KxObject> object(sCollision::cSbcArrayBP::cDBVTMaster::DTI().createInstance());
    ASSERT_NE(object, nullptr);
    auto* master = static_cast<sCollision::cSbcArrayBP::cDBVTMaster*>(object.get());
    EXPECT_FALSE(master->mStaticTree.hasNodes());
    EXPECT_EQ(master->mFilter.getScrGroup(), 1u);
}

} // namespace
