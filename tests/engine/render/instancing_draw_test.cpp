#include <algorithm>
#include <bit>
#include <map>
#include <set>

#include "engine/render/grass_system.h"
#include "engine/render/scene_system.h"
#include "tests/engine/render/instancing_draw_fixture.h"

namespace {

using Bucket = cInstancingCulling::Bucket;
using Record = cInstancingCulling::DrawRecord;

struct Key {
    uint32_t id, fade, band, lod;
};

Key split(uint32_t key)
{
    return {key & 0xFFFF, key >> 16 & 0x3F, key >> 22 & 0xFF, key >> 30};
}

// One object with instances along -z at the given distances from the
// origin (ids 0, 1, ... of group 0), LOD distances 100 and 400 and a
// billboard distance of 250.
class Instancing : public InstancingDraw {
protected:
    void place(std::vector<float> distances)
    {
        std::vector<KxMatrix44> m;
        for (float d : distances)
            m.push_back(instanceAt(0, 0, -d));
        object.removeGroup(0);
        ASSERT_TRUE(object.addGroup(0, m.data(), uint32_t(m.size())));
        object.mLodBillboardDistance = 250.0f;
        object.setLodDistance({100, 400});
    }
    // The keys one collecting pass gives list 0.
    std::vector<uint32_t> collect(int32_t lodMask = -1, Bucket* outBuckets = nullptr)
    {
        std::vector<uint32_t> keys(object.getKeyBufferSize(&mLists[0]) / 4 + 1, 0xDEADBEEF);
        Bucket buckets[cInstancingCulling::kBucketNum] = {};
        uint32_t n = 0;
        object.collectVisible(&mLists[0], &n, buckets, lodMask, keys.data());
        EXPECT_EQ(keys.back(), 0xDEADBEEFu) << "no key past the buffer";
        keys.resize(n);
        if (outBuckets)
            std::copy(buckets, buckets + cInstancingCulling::kBucketNum, outBuckets);
        return keys;
    }
    cInstancingFromMatrices object;
};

TEST_F(Instancing, KeysHoldIdFadeBandAndLevel)
{
    const struct {
        float distance;
        bool billboard;
        Key key;
    } rows[] = {
        {50, false, {0, 15, 31, 0}},  // 50 × 63 / 100
        {250, false, {0, 15, 31, 1}}, // 150 × 63 / 300 = 31.5
        {100, false, {0, 15, 63, 0}}, // not beyond lod[1]
        {500, false, {0, 15, 0, 2}},  // LOD 2 spans a million
        {5000, false, {0, 15, 0, 2}}, // no billboards: never LOD 3
        {5000, true, {0, 15, 0, 3}},  // beyond lod[3] = 650
        {650, true, {0, 15, 0, 2}},   // on lod[3]
    };
    object.mUseLodFade = false;
    for (const auto& row : rows) {
        place({row.distance});
        object.mUseBillboard = row.billboard;
        Bucket buckets[8];
        const std::vector<uint32_t> keys = collect(-1, buckets);
        ASSERT_EQ(keys.size(), 1u) << row.distance;
        const Key k = split(keys[0]);
        EXPECT_EQ(k.id, row.key.id);
        EXPECT_EQ(k.fade, row.key.fade);
        EXPECT_EQ(k.band, row.key.band) << row.distance;
        EXPECT_EQ(k.lod, row.key.lod) << row.distance;
        EXPECT_EQ(buckets[k.lod * 2].mCount, 1u) << "opaque bucket";
    }
    // Ids keep their low 16 bits.
    object.removeGroup(0);
    const KxMatrix44 m[1] = {instanceAt(0, 0, -10)};
    object.addGroup(200, m, 1);
    const std::vector<uint32_t> keys = collect();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(split(keys[0]).id, 200u << 8);
    // Equal distances of a level put all of it at band 63.
    object.removeGroup(200);
    place({50, 250});
    object.setLodDistance({100, 100});
    for (uint32_t key : collect(2))
        EXPECT_EQ(split(key).band, 63u);
}

TEST_F(Instancing, CullsClustersAndInstancesOutsideTheView)
{
    object.mUseLodFade = false;
    // One instance behind the eye in a cluster of its own, two in view; the
    // LOD 2 instance far off to the side shares their cluster and is culled
    // only with per-part levels.
    const KxMatrix44 m[4] = {instanceAt(-1, 0, 50), instanceAt(-1, 0, -50), instanceAt(-1, 0, -4050),
                             instanceAt(-6000, 0, -4010)};
    object.mClusterSize = 100000.0f;
    ASSERT_TRUE(object.addGroup(0, m, 4));
    object.setLodDistance({100, 400});
    std::set<uint32_t> ids;
    for (uint32_t key : collect())
        ids.insert(split(key).id);
    EXPECT_EQ(ids, (std::set<uint32_t>{1, 2, 3})) << "LOD 2 skips the instance test";
    object.mPartsLevel = true;
    ids.clear();
    for (uint32_t key : collect())
        ids.insert(split(key).id);
    EXPECT_EQ(ids, (std::set<uint32_t>{1, 2}));
    object.setInstanceEnable(1, false);
    EXPECT_EQ(collect().size(), 1u) << "disabled instances are skipped";
}

// An instance going from LOD 0 to LOD 1: LOD 1 fades in over 15 passes
// while LOD 0 stays opaque, then LOD 0 fades out in two passes.
TEST_F(Instancing, CrossFadesBetweenLevels)
{
    place({50});
    ASSERT_TRUE(object.isFading(&mLists[0]));
    EXPECT_EQ(object.getKeyBufferSize(&mLists[0]), 16u);
    std::vector<uint32_t> keys = collect();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(split(keys[0]).fade, 15u) << "a new instance starts opaque";
    begin(0, {0, 0, 200});
    for (uint32_t pass = 1; pass <= 17; ++pass) {
        Bucket buckets[8];
        keys = collect(-1, buckets);
        std::map<uint32_t, uint32_t> fades;
        for (uint32_t key : keys) {
            fades[split(key).lod] = split(key).fade;
            EXPECT_EQ(split(key).band, 31u) << "the band of the chosen level for every key";
        }
        if (pass < 15) {
            EXPECT_EQ(fades, (std::map<uint32_t, uint32_t>{{0, 15}, {1, pass}})) << pass;
            EXPECT_EQ(buckets[1 * 2 + 1].mCount, 1u) << "LOD 1 fading";
            EXPECT_EQ(buckets[0].mCount, 1u) << "LOD 0 opaque";
        } else if (pass == 15) {
            EXPECT_EQ(fades, (std::map<uint32_t, uint32_t>{{0, 15}, {1, 15}})) << "both opaque for a pass";
        } else if (pass == 16) {
            EXPECT_EQ(fades, (std::map<uint32_t, uint32_t>{{0, 7}, {1, 15}}));
            EXPECT_EQ(buckets[1].mCount, 1u) << "LOD 0 fading";
        } else {
            EXPECT_EQ(fades, (std::map<uint32_t, uint32_t>{{1, 15}}));
        }
    }
    // A forced level gives one opaque key, and the fades still move
    // toward it.
    const std::vector<uint32_t> forced = collect(1);
    ASSERT_EQ(forced.size(), 1u);
    EXPECT_EQ(split(forced[0]).lod, 0u);
    EXPECT_EQ(split(forced[0]).fade, 15u);
    EXPECT_EQ(object.getClusters()->mpInstances[0].getFade(0), 1u);
    // Without the pass's fade bit there is no fading.
    mLists[0].setLayerMask(4);
    EXPECT_EQ(object.getKeyBufferSize(&mLists[0]), 4u);
    for (uint32_t key : collect())
        EXPECT_EQ(split(key).fade, 15u);
}

TEST_F(Instancing, ForcedLevels)
{
    place({50, 250, 500});
    const struct {
        int32_t mask;
        uint32_t lod;
    } rows[] = {{1, 0}, {2, 1}, {4, 2}, {3, 0}, {0, 0}};
    for (const auto& row : rows) {
        Bucket buckets[8];
        const std::vector<uint32_t> keys = collect(row.mask, buckets);
        ASSERT_EQ(keys.size(), 3u) << row.mask;
        for (uint32_t key : keys) {
            EXPECT_EQ(split(key).lod, row.lod) << row.mask;
            EXPECT_EQ(split(key).fade, 15u);
        }
        EXPECT_EQ(buckets[row.lod * 2].mCount, 3u);
    }
}

// beginDraw culls into a pool record whose buckets drawPart draws, one
// instanced draw per LOD of the part and non-empty bucket, reading the
// instance stream at the bucket's start.
TEST_F(Instancing, DrawsEachBucketOnceWithItsInstances)
{
    place({50, 30, 260, 150, 900});
    object.mUseLodFade = false;
    cDraw& list = mLists[0];
    const uint32_t used = cInstancingCulling::getPoolUseCount();
    ASSERT_TRUE(object.beginDraw(&list, -1, false));
    EXPECT_EQ(cInstancingCulling::getPoolUseCount(), used + 1);
    const Record* record = cInstancingCulling::findRecord(&list);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->mpVertexBuffer, nullptr);
    const uint32_t counts[8] = {2, 0, 2, 0, 1, 0, 0, 0};
    const uint32_t starts[8] = {0, 2, 2, 4, 4, 5, 5, 5};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(record->mBuckets[k].mCount, counts[k]) << k;
        EXPECT_EQ(record->mBuckets[k].mStart, starts[k]) << k;
    }
    // Front to back within a level; each vertex holds its instance's
    // columns and the fade level.
    const uint32_t order[5] = {1, 0, 3, 2, 4};
    for (uint32_t i = 0; i < 5; ++i) {
        const float* v = instanceVertex(*record, i);
        EXPECT_EQ(v[11], object.getInstanceData(order[i])[11]) << i;
        EXPECT_EQ(v[15], 1.0f);
    }
    // Depths from the first key of each level; band spheres on the eye ray.
    EXPECT_EQ(record->mDepth[0], uint32_t(18.0f / 63.0f * 100.0f));
    EXPECT_EQ(record->mBand[1].w, 250.001f);
    EXPECT_FLOAT_EQ(record->mBand[1].z, -(250.001f + 100.0f));

    cInstancingCulling::Part part{0x3, 36, 6, 2};
    object.drawPart(&list, part);
    part.mLodMask = 0x4;
    object.drawPart(&list, part);
    const std::vector<const cDraw::InstancedDrawCommand*> draws = instancedDraws();
    ASSERT_EQ(draws.size(), 3u);
    const uint32_t expected[3][2] = {{2, 0}, {2, 2}, {1, 4}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(draws[i]->mInstances, expected[i][0]) << i;
        EXPECT_EQ(draws[i]->mFirstInstance, expected[i][1]) << i;
        EXPECT_EQ(draws[i]->mDraw.mCount, 36u);
        EXPECT_EQ(draws[i]->mDraw.mFirst, 6u);
        EXPECT_EQ(draws[i]->mDraw.mBaseVertex, 2u);
        const nDraw::StreamCommand* stream = draws[i]->mDraw.mpStream;
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->buffers[0], mVertices);
        EXPECT_EQ(stream->buffers[1], record->mpVertexBuffer);
        EXPECT_EQ(stream->offsets[1], record->mVertexOffset);
        EXPECT_EQ(stream->strides[1], 64u);
        EXPECT_EQ(stream->instanceData[1], 1u);
    }
    EXPECT_EQ(list.getBoundStream().buffers[1], nullptr) << "stream 1 cleared after the part";
    object.endDraw(&list);
    EXPECT_EQ(cInstancingCulling::getPoolUseCount(), used);
    EXPECT_EQ(cInstancingCulling::findRecord(&list), nullptr);
}

// Fading instances draw from the fading buckets with the fade setting on.
TEST_F(Instancing, FadingBucketsDrawAfterTheOpaqueOnes)
{
    place({50});
    cDraw& list = mLists[0];
    ASSERT_TRUE(object.beginDraw(&list, -1, false));
    object.endDraw(&list);
    begin(0, {0, 0, 200});
    ASSERT_TRUE(object.beginDraw(&list, -1, false));
    object.drawPart(&list, {0x3, 3, 0, 0});
    const std::vector<const cDraw::InstancedDrawCommand*> draws = instancedDraws();
    ASSERT_EQ(draws.size(), 2u);
    const Record* record = cInstancingCulling::findRecord(&list);
    EXPECT_EQ(draws[0]->mFirstInstance, record->mBuckets[0].mStart) << "LOD 0 opaque";
    EXPECT_EQ(draws[1]->mFirstInstance, record->mBuckets[3].mStart) << "LOD 1 fading";
    EXPECT_FLOAT_EQ(instanceVertex(*record, record->mBuckets[3].mStart)[15], 1.0f / 15.0f);
    object.endDraw(&list);
}

// Fast culling sorts only the two nearest levels; both ways the buckets
// hold the same instances, and the near levels the same order.
TEST_F(Instancing, FastCullingOnAndOffDrawTheSameInstances)
{
    std::vector<float> distances;
    for (int i = 0; i < 60; ++i)
        distances.push_back(float((i * 37) % 700 + 1));
    place(distances);
    object.mUseBillboard = true;
    std::vector<std::vector<uint32_t>> perBucket[2];
    for (int fast = 0; fast < 2; ++fast) {
        object.mUseFastCulling = fast != 0;
        for (int pass = 0; pass < 3; ++pass) {
            begin(0, {0, 0, float(-120 * pass)});
            ASSERT_TRUE(object.beginDraw(&mLists[0], -1, false));
            const Record* record = cInstancingCulling::findRecord(&mLists[0]);
            ASSERT_NE(record->mpVertexBuffer, nullptr);
            for (int k = 0; k < 8; ++k) {
                std::vector<uint32_t> z;
                for (uint32_t i = 0; i < record->mBuckets[k].mCount; ++i)
                    z.push_back(std::bit_cast<uint32_t>(instanceVertex(*record, record->mBuckets[k].mStart + i)[11]));
                if (k >= 4)
                    std::sort(z.begin(), z.end());
                perBucket[fast].push_back(z);
            }
            object.endDraw(&mLists[0]);
        }
        // Reset the fades for the second run.
        place(distances);
    }
    EXPECT_EQ(perBucket[0], perBucket[1]);
}

TEST_F(Instancing, CachedRecordsAreReusedUntilInvalidated)
{
    place({50, 250});
    object.mUseLodFade = false;
    cDraw& list = mLists[0];
    EXPECT_FALSE(object.beginDraw(&list, -1, true)) << "nothing cached yet";
    ASSERT_TRUE(object.beginDraw(&list, -1, false));
    object.storeCache(&list);
    const Record first = *cInstancingCulling::findRecord(&list);
    object.endDraw(&list);
    EXPECT_EQ(object.getCachedRecord(0).mpVertexBuffer, first.mpVertexBuffer);

    // A later pass reuses the record without culling again, even from a
    // place where nothing is visible.
    begin(0, {0, 0, -10000});
    ASSERT_TRUE(object.beginDraw(&list, -1, true));
    const Record* reused = cInstancingCulling::findRecord(&list);
    EXPECT_EQ(reused->mVertexOffset, first.mVertexOffset);
    EXPECT_EQ(reused->mBuckets[2].mCount, 1u);
    object.storeCache(&list);
    object.endDraw(&list);
    EXPECT_FALSE(object.beginDraw(&list, -1, false)) << "culled from there";
    object.invalidateCache(&list);
    EXPECT_FALSE(object.beginDraw(&list, -1, true));
}

TEST_F(Instancing, NothingToDrawAnswersFalse)
{
    cDraw& list = mLists[0];
    const uint32_t used = cInstancingCulling::getPoolUseCount();
    EXPECT_FALSE(object.beginDraw(&list, -1, false)) << "no instances";
    place({50});
    begin(0, {0, 0, -10000});
    EXPECT_FALSE(object.beginDraw(&list, -1, false)) << "none visible";
    EXPECT_EQ(cInstancingCulling::getPoolUseCount(), used) << "records given back";
}

// More draws in progress than records: the rest answer false.
TEST_F(Instancing, APoolWithEveryRecordInUseRefuses)
{
    place({50});
    const uint32_t used = cInstancingCulling::getPoolUseCount();
    std::vector<std::unique_ptr<cDraw>> lists;
    std::vector<cDraw::Tag> tags(64 * 40);
    KxMatrix44 view, projection;
    view.lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    projection.setPerspective(1.0f, 100000.0f, 1.5707964f, 1.0f);
    uint32_t begun = 0;
    for (uint32_t i = 0; i < 40; ++i) {
        lists.push_back(std::make_unique<cDraw>());
        lists.back()->beginList(tags.data() + i * 64, 64);
        lists.back()->setCamera(view, projection, {0, 0, 256, 256}, 100000.0f);
        lists.back()->setLayerMask(4);
        begun += object.beginDraw(lists.back().get(), 1, false);
    }
    EXPECT_EQ(begun, cInstancingCulling::kPoolSize - used);
    EXPECT_EQ(cInstancingCulling::getPoolUseCount(), cInstancingCulling::kPoolSize);
    for (auto& list : lists)
        object.endDraw(list.get());
    EXPECT_EQ(cInstancingCulling::getPoolUseCount(), used);
}

TEST_F(Instancing, BillboardsDrawTheFarOpaqueInstances)
{
    place({50, 5000, 6000});
    object.mUseBillboard = true;
    object.mUseLodFade = false;
    object.mBillboardSize = {40.0f, 30.0f};
    const struct {
        uint16_t passes;
        bool billboard;
        uint32_t draws;
    } rows[] = {{0x0001, true, 1}, {0x0004, true, 0}, {0x1000, true, 0}, {0x0010, true, 1}, {0x0001, false, 0}};
    // The grass system's corner numbers and quad indices make the quad.
    sGrass grass;
    for (const auto& row : rows) {
        begin(0);
        mLists[0].setLayerMask(row.passes);
        object.mUseBillboard = row.billboard;
        ASSERT_TRUE(object.beginDraw(&mLists[0], -1, false));
        object.drawBillboards(&mLists[0]);
        const std::vector<const cDraw::InstancedDrawCommand*> draws = instancedDraws();
        ASSERT_EQ(draws.size(), row.draws) << row.passes;
        if (!draws.empty()) {
            EXPECT_EQ(draws[0]->mInstances, 2u);
            EXPECT_EQ(draws[0]->mFirstInstance, 1u);
            EXPECT_EQ(draws[0]->mDraw.mCount, 6u);
            const nDraw::StreamCommand* stream = draws[0]->mDraw.mpStream;
            EXPECT_EQ(stream->buffers[0], grass.mpCornerVertices);
            EXPECT_EQ(stream->strides[0], 4u);
            EXPECT_EQ(stream->indexBuffer, grass.mpQuadIndices);
            EXPECT_EQ(stream->buffers[1], cInstancingCulling::findRecord(&mLists[0])->mpVertexBuffer);
            EXPECT_EQ(mLists[0].getStateWord() & 31, 13u);
            const auto* quad =
                reinterpret_cast<const float*>(mLists[0].getParam(mShaders->findObjectByName("CBBillboard")).mValue);
            ASSERT_NE(quad, nullptr);
            // Looking down -z: right axis +x, corners ±20 wide, 30 up.
            EXPECT_FLOAT_EQ(quad[0], 1.0f);
            EXPECT_FLOAT_EQ(quad[4], 20.0f);
            EXPECT_FLOAT_EQ(quad[8], -20.0f);
            EXPECT_FLOAT_EQ(quad[13], 30.0f);
            const auto* atlas = reinterpret_cast<const float*>(
                mLists[0].getParam(mShaders->findObjectByName("CBBillboardAtlas")).mValue);
            EXPECT_EQ(atlas[9], 4.0f);
            EXPECT_EQ(atlas[10], 0.25f);
            EXPECT_EQ(atlas[11], 0.625f);
        }
        object.endDraw(&mLists[0]);
    }
}

// With the frame's vertex memory used up the buckets are computed but
// nothing is drawn.
class InstancingWithoutMemory : public InstancingDraw {
protected:
    InstancingWithoutMemory() : InstancingDraw(64) {}
    cInstancingFromMatrices object;
};

TEST_F(InstancingWithoutMemory, BucketsWithoutVertexMemoryDrawNothing)
{
    std::vector<KxMatrix44> m(4, instanceAt(0, 0, -50));
    object.addGroup(0, m.data(), 4);
    object.setLodDistance({100, 400});
    ASSERT_TRUE(object.beginDraw(&mLists[0], -1, false));
    const Record* record = cInstancingCulling::findRecord(&mLists[0]);
    EXPECT_EQ(record->mBuckets[0].mCount, 4u);
    EXPECT_EQ(record->mpVertexBuffer, nullptr);
    object.drawPart(&mLists[0], {0x7, 3, 0, 0});
    EXPECT_TRUE(instancedDraws().empty());
    object.endDraw(&mLists[0]);
}

} // namespace
