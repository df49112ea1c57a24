#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/render/instancing_from_matrices.h"
#include "engine/render/instancing_from_nulls.h"
#include "engine/render/null_point_list.h"

namespace {

using Cluster = cInstancingDynamic::Cluster;

// A null-point list held in memory, as the effects' nulls resource is.
class Nulls : public cNullPointList {
public:
    uint32_t getNullNum() const override { return uint32_t(mNulls.size()); }
    KxMatrix44 getNullMatrix(uint32_t i) const override { return mNulls[i]; }
    std::vector<KxMatrix44> mNulls;
};

KxMatrix44 at(float x, float y, float z)
{
    KxMatrix44 m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// A box of half sizes e at the origin, axes along the world axes.
KxGeomOBB cube(float e)
{
    KxGeomOBB box;
    box.mOBB.coord = KxMatrix44();
    box.mOBB.extent = {e, e, e};
    return box;
}

std::vector<const Cluster*> clusters(const cInstancingDynamic& o)
{
    std::vector<const Cluster*> out;
    for (const Cluster* c = o.getClusters(); c; c = c->mpNext)
        out.push_back(c);
    return out;
}

// The cluster holding id, null when none does.
const Cluster* clusterOf(const cInstancingDynamic& o, uint32_t id)
{
    for (const Cluster* c : clusters(o))
        for (uint32_t i = 0; i < c->mCount; ++i)
            if (c->mpInstances[i].getId() == id)
                return c;
    return nullptr;
}

// Checks the store against the matrices the client gave: each id in
// exactly one cluster whose cell holds its position, its box as computed
// from its matrix (when exact), and cluster bounds holding (or, when
// exact, equal to) the union of their boxes.
void checkStore(const cInstancingFromMatrices& o, const std::map<uint32_t, KxMatrix44>& expected, bool exact)
{
    std::map<uint32_t, int> seen;
    for (const Cluster* c : clusters(o)) {
        ASSERT_GT(c->mCount, 0u) << "empty clusters are freed";
        KxVector4 lo{3e38f, 3e38f, 3e38f, 0}, hi{-3e38f, -3e38f, -3e38f, 0};
        for (uint32_t i = 0; i < c->mCount; ++i) {
            const cInstancingDynamic::Instance& instance = c->mpInstances[i];
            const uint32_t id = instance.getId();
            ++seen[id];
            auto it = expected.find(id);
            ASSERT_NE(it, expected.end()) << id;
            const KxMatrix44& m = it->second;
            EXPECT_TRUE(c->mCellMin.x <= m.m[3][0] && m.m[3][0] <= c->mCellMax.x && c->mCellMin.y <= m.m[3][1] &&
                        m.m[3][1] <= c->mCellMax.y && c->mCellMin.z <= m.m[3][2] && m.m[3][2] <= c->mCellMax.z)
                << id;
            if (exact) {
                KxVector4 bmin, bmax;
                o.computeBox(m, &bmin, &bmax);
                EXPECT_EQ(instance.mMin.x, bmin.x) << id;
                EXPECT_EQ(instance.mMax.z, bmax.z) << id;
            }
            lo = {std::min(lo.x, instance.mMin.x), std::min(lo.y, instance.mMin.y), std::min(lo.z, instance.mMin.z), 0};
            hi = {std::max(hi.x, instance.mMax.x), std::max(hi.y, instance.mMax.y), std::max(hi.z, instance.mMax.z), 0};
        }
        if (exact) {
            EXPECT_EQ(c->mBoundsMin.x, lo.x);
            EXPECT_EQ(c->mBoundsMin.y, lo.y);
            EXPECT_EQ(c->mBoundsMin.z, lo.z);
            EXPECT_EQ(c->mBoundsMax.x, hi.x);
            EXPECT_EQ(c->mBoundsMax.y, hi.y);
            EXPECT_EQ(c->mBoundsMax.z, hi.z);
        } else {
            EXPECT_TRUE(c->mBoundsMin.x <= lo.x && c->mBoundsMin.y <= lo.y && c->mBoundsMin.z <= lo.z &&
                        c->mBoundsMax.x >= hi.x && c->mBoundsMax.y >= hi.y && c->mBoundsMax.z >= hi.z);
        }
    }
    EXPECT_EQ(seen.size(), expected.size());
    for (const auto& [id, n] : seen)
        EXPECT_EQ(n, 1) << id;
}

TEST(InstancingStore, GroupsNumberTheirInstancesAndFileThemByCell)
{
    cInstancingFromMatrices o;
    o.mClusterSize = 100.0f;
    const KxMatrix44 a[2] = {at(50, 0, 0), at(150, 0, 0)};
    ASSERT_TRUE(o.addGroup(3, a, 2));
    EXPECT_EQ(o.getInstanceNum(), 2u);
    EXPECT_EQ(o.findFreeGroup(), 0);
    // A point on the face shared by both cells goes to the cluster first in
    // the list: the one made later.
    const KxMatrix44 b[1] = {at(100, 0, 0)};
    ASSERT_TRUE(o.addGroup(0, b, 1));
    EXPECT_EQ(o.getGroup(0).mFirst, 2u);
    const Cluster* face = clusterOf(o, 0 << 8 | 0);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->mCellMin.x, 100.0f);
    EXPECT_EQ(face, clusterOf(o, 3 << 8 | 1));
    EXPECT_EQ(clusters(o).size(), 2u);

    // The stored transform is the first three columns; reading it back
    // rebuilds the fourth column.
    KxMatrix44 scaled = at(5, 6, 7);
    scaled.m[0][0] = 2;
    scaled.m[0][3] = 9;
    o.setInstanceMatrix(3 << 8 | 1, scaled);
    const float* data = o.getInstanceData(3 << 8 | 1);
    ASSERT_NE(data, nullptr);
    const float columns[12] = {2, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(data[i], columns[i]) << i;
    KxMatrix44 back;
    o.getInstanceMatrix(&back, 3 << 8 | 1);
    EXPECT_EQ(back.m[0][3], 0.0f);
    EXPECT_EQ(back.m[3][3], 1.0f);
    EXPECT_EQ(back.m[3][0], 5.0f);
    // The culling box stays where it was filed.
    EXPECT_EQ(clusterOf(o, 3 << 8 | 1)->mCellMin.x, 100.0f);

    // Ids of free groups or past a group's count name nothing.
    for (uint32_t id : {1u << 8, 3u << 8 | 2, 0u << 8 | 1, 1u << 16 | 3 << 8}) {
        EXPECT_EQ(o.getInstanceData(id), nullptr) << std::hex << id;
        KxMatrix44 untouched = at(1, 2, 3);
        o.getInstanceMatrix(&untouched, id);
        EXPECT_EQ(untouched.m[3][0], 1.0f) << std::hex << id;
    }
}

TEST(InstancingStore, AddGroupRefusesWhatTheIdsCannotHold)
{
    cInstancingFromMatrices o;
    std::vector<KxMatrix44> many(256);
    ASSERT_TRUE(o.addGroup(7, many.data(), 255));
    const struct {
        int32_t group;
        uint32_t count;
    } refused[] = {{-1, 1}, {256, 1}, {7, 1}, {8, 256}};
    for (const auto& r : refused) {
        EXPECT_FALSE(o.addGroup(r.group, many.data(), r.count)) << r.group << " " << r.count;
        EXPECT_EQ(o.getInstanceNum(), 255u);
        EXPECT_EQ(o.getGroupNum(), 1u);
    }
}

TEST(InstancingStore, RemovingGroupsRenumbersTheLaterOnes)
{
    cInstancingFromMatrices o;
    std::vector<KxMatrix44> m(10, at(1, 1, 1));
    o.addGroup(5, m.data(), 3);
    o.addGroup(2, m.data(), 4);
    o.addGroup(9, m.data(), 2);
    // The last group in order: the others keep their first indices and the
    // total falls to the first index it had.
    o.removeGroup(9);
    EXPECT_EQ(o.getGroup(5).mFirst, 0u);
    EXPECT_EQ(o.getGroup(2).mFirst, 3u);
    EXPECT_EQ(o.getInstanceNum(), 7u);
    EXPECT_TRUE(o.getGroup(9).mFlags & cInstancingFromMatrices::kGroupFree);
    // The first group: the later ones move up.
    o.removeGroup(5);
    EXPECT_EQ(o.getGroupNum(), 1u);
    EXPECT_EQ(o.getGroupOrder(0), 2u);
    EXPECT_EQ(o.getGroup(2).mFirst, 0u);
    EXPECT_EQ(o.getInstanceNum(), 4u);
    EXPECT_EQ(clusterOf(o, 5 << 8), nullptr);
    EXPECT_NE(clusterOf(o, 2 << 8 | 3), nullptr);
    o.removeGroup(5);
    EXPECT_EQ(o.getInstanceNum(), 4u) << "a free group removes nothing";
    // Value 0 and mask 0 empties the object.
    o.removeInstances(0, 0);
    EXPECT_EQ(o.getClusters(), nullptr);
}

TEST(InstancingStore, BoundsRebuildOnlyWhenTheyChange)
{
    cInstancingFromMatrices o;
    EXPECT_FALSE(o.setBounds(cube(5), KxMatrix44())) << "no instances";
    EXPECT_EQ(o.getBoundsHash(), 0u);
    EXPECT_EQ(o.getLocalBounds().mOBB.extent.x, 0.0f);

    const KxMatrix44 m[2] = {at(10, 0, 0), at(20, 0, 0)};
    o.addGroup(0, m, 2);
    EXPECT_EQ(o.getClusters()->mBoundsMax.x, 20.0f) << "point boxes before any bounds";
    EXPECT_TRUE(o.setBounds(cube(5), at(0, 100, 0)));
    const uint32_t hash = o.getBoundsHash();
    EXPECT_NE(hash, 0u);
    EXPECT_EQ(o.getClusters()->mBoundsMin.x, 5.0f);
    EXPECT_EQ(o.getClusters()->mBoundsMax.y, 105.0f) << "the base matrix moves every box";
    EXPECT_FALSE(o.setBounds(cube(5), at(0, 100, 0))) << "same box and matrix";
    EXPECT_TRUE(o.setBounds(cube(6), at(0, 100, 0)));
    EXPECT_NE(o.getBoundsHash(), hash);
    // Removing one instance asks the next call to rebuild.
    o.removeInstance(1);
    EXPECT_EQ(o.getBoundsHash(), 0u);
    EXPECT_TRUE(o.setBounds(cube(6), at(0, 100, 0)));
    EXPECT_EQ(o.getClusters()->mBoundsMax.x, 16.0f);
}

TEST(InstancingStore, ClusterSizeChangesOnlyLaterCells)
{
    cInstancingFromMatrices o;
    o.mClusterSize = 100.0f;
    const KxMatrix44 first[1] = {at(10, 10, 10)};
    o.addGroup(0, first, 1);
    o.mClusterSize = 1000.0f;
    const KxMatrix44 later[2] = {at(90, 90, 90), at(150, 10, 10)};
    o.addGroup(1, later, 2);
    EXPECT_EQ(clusterOf(o, 1 << 8), clusterOf(o, 0)) << "inside the old cell";
    EXPECT_EQ(clusterOf(o, 0)->mCellMax.x, 100.0f);
    EXPECT_EQ(clusterOf(o, 1 << 8 | 1)->mCellMax.x, 1000.0f);
}

TEST(InstancingStore, EnableFindsTheFirstInstanceOfAnId)
{
    cInstancingFromMatrices o;
    const KxMatrix44 m[2] = {at(0, 0, 0), at(1, 0, 0)};
    o.addGroup(4, m, 2);
    o.setInstanceEnable(4 << 8 | 1, false);
    o.setInstanceEnable(77, false);
    const Cluster* c = o.getClusters();
    ASSERT_EQ(c->mCount, 2u);
    EXPECT_TRUE(c->mpInstances[0].mState & cInstancingDynamic::kEnabled);
    EXPECT_FALSE(c->mpInstances[1].mState & cInstancingDynamic::kEnabled);
    o.setInstanceEnable(4 << 8 | 1, true);
    EXPECT_TRUE(c->mpInstances[1].mState & cInstancingDynamic::kEnabled);
}

// Random group adds and removals, enables and bounds changes keep every
// instance in exactly one cluster of the right cell, with cluster bounds
// that hold its box (and equal the union after each bounds change).
TEST(InstancingStore, RandomEditsKeepTheClustersConsistent)
{
    std::mt19937 random(62);
    std::uniform_real_distribution<float> position(-3000.0f, 3000.0f);
    cInstancingFromMatrices o;
    o.mClusterSize = 1000.0f;
    std::map<uint32_t, KxMatrix44> expected;
    std::set<int32_t> groups;
    float extent = 1.0f;
    for (int step = 0; step < 300; ++step) {
        const int action = int(random() % 4);
        if (action == 0 || groups.empty()) {
            const int32_t g = o.findFreeGroup();
            if (g < 0)
                continue;
            std::vector<KxMatrix44> m(random() % 40 + 1);
            for (KxMatrix44& x : m)
                x = at(position(random), position(random), position(random));
            // Cell faces are hit on purpose now and then.
            if (step % 7 == 0)
                m[0] = at(1000.0f, -2000.0f, 0.0f);
            ASSERT_TRUE(o.addGroup(g, m.data(), uint32_t(m.size())));
            groups.insert(g);
            for (uint32_t i = 0; i < m.size(); ++i)
                expected[uint32_t(g) << 8 | i] = m[i];
        } else if (action == 1) {
            auto it = std::next(groups.begin(), random() % groups.size());
            o.removeGroup(*it);
            for (auto e = expected.begin(); e != expected.end();)
                e = (e->first >> 8) == uint32_t(*it) ? expected.erase(e) : std::next(e);
            groups.erase(it);
        } else if (action == 2 && !expected.empty()) {
            auto it = std::next(expected.begin(), random() % expected.size());
            o.setInstanceEnable(it->first, random() % 2);
        } else {
            extent += 1.0f;
            KxMatrix44 base = at(0, position(random) * 0.01f, 0);
            if (o.setBounds(cube(extent), base)) {
                checkStore(o, expected, true);
                continue;
            }
        }
        checkStore(o, expected, false);
        uint32_t total = 0;
        for (uint32_t i = 0; i < o.getGroupNum(); ++i) {
            EXPECT_EQ(o.getGroup(o.getGroupOrder(i)).mFirst, total);
            total += o.getGroup(o.getGroupOrder(i)).mCount;
        }
        ASSERT_EQ(total, o.getInstanceNum());
        ASSERT_EQ(total, expected.size());
    }
}

TEST(InstancingStore, NullsPlaceOneInstanceEach)
{
    auto* nulls = new Nulls;
    nulls->mNulls = {at(1, 0, 0), at(2, 0, 0), at(3, 0, 0)};
    {
        cInstancingFromNulls o;
        o.setNulls(nulls);
        EXPECT_EQ(nulls->getRefCount(), 2);
        EXPECT_EQ(o.getInstanceNum(), 3u);
        KxMatrix44 m;
        o.getInstanceMatrix(&m, 2);
        EXPECT_EQ(m.m[3][0], 3.0f);
        EXPECT_EQ(o.getInstanceData(3), nullptr);
        EXPECT_NE(clusterOf(o, 1), nullptr);
        o.setNulls(nulls);
        EXPECT_EQ(nulls->getRefCount(), 2) << "the same resource again changes nothing";
        o.setNulls(nullptr);
        EXPECT_EQ(nulls->getRefCount(), 1);
        o.setNulls(nulls);
        EXPECT_EQ(clusters(o).size(), 1u);
        EXPECT_EQ(clusters(o)[0]->mCount, 3u) << "placed again, not twice";
    }
    EXPECT_EQ(nulls->getRefCount(), 1) << "released with the object";
    nulls->release();
}

TEST(InstancingStore, LodDistancesAddTheBillboardDistance)
{
    cInstancingFromMatrices o;
    o.mLodBillboardDistance = 250.0f;
    o.setLodDistance({100, 400});
    const float* lod = o.getLodDistance();
    EXPECT_EQ(lod[0], 0.0f);
    EXPECT_EQ(lod[1], 100.0f);
    EXPECT_EQ(lod[2], 400.0f);
    EXPECT_EQ(lod[3], 650.0f);
}

} // namespace
