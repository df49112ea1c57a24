#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "engine/render/draw.h"
#include "engine/render/prim.h"
#include "engine/render/primitive_system.h"
#include "tests/fixtures/render_fixture.h"

namespace {

// A tag of kind with n vertices at vertices and key.
PrimTag tagOf(uint32_t kind, uint32_t n, const uint8_t* vertices, uint32_t key = 0, uint32_t flags = 0)
{
    const uint32_t header[2] = {kind, flags};
    return PrimTag(header, key, nullptr, nullptr, vertices, 0, n, PrimTag::indexCountFor(kind, n));
}

// One recorder with tag storage of its own.
class PrimRecorder : public ::testing::Test {
protected:
    static constexpr uint32_t kShare = 8;
    PrimRecorder()
    {
        cPrim* recorders[] = {&mPrim};
        mTags.distribute(recorders, 1);
    }
    uint8_t mVertices[32 * 16] = {};
    cPrimTagManager mTags{kShare * cPrimTagManager::kBytesPerTag};
    cPrim mPrim;
};

TEST_F(PrimRecorder, AppendTakesOnlyDrawableTagsUpToTheShare)
{
    cPrimTagList& list = mPrim.getTagList();
    ASSERT_EQ(list.getTagSize(), kShare);
    PrimTag bad = tagOf(2, 3, mVertices);
    const struct {
        const char* what;
        PrimTag tag;
    } refused[] = {
        {"kind 0", tagOf(0, 3, mVertices)},
        {"kind 5", tagOf(5, 3, mVertices)},
        {"kind 8", tagOf(8, 3, mVertices)},
        {"kind 14", tagOf(14, 3, mVertices)},
        {"kind 16", tagOf(16, 3, mVertices)},
        {"kind 19", tagOf(19, 3, mVertices)},
        {"kind 31", tagOf(31, 3, mVertices)},
        {"no vertices", tagOf(2, 0, mVertices)},
        {"null vertices", tagOf(2, 3, nullptr)},
        {"line index count",
         [&] {
             PrimTag t = tagOf(1, 4, mVertices);
             t.mIndexNum = 4;
             return t;
         }()},
        {"strip index count",
         [&] {
             bad.mIndexNum = 5; // 3 vertices take 4 + 2
             return bad;
         }()},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(list.append(&r.tag, 1), cPrimTagList::kFull) << r.what;
        EXPECT_EQ(list.getTagNum(), 0u) << r.what;
    }
    // A good tag followed by a refused one: nothing of the pair gets in.
    const PrimTag pair[2] = {tagOf(2, 3, mVertices), tagOf(7, 3, mVertices)};
    EXPECT_EQ(list.append(pair, 2), cPrimTagList::kFull);
    EXPECT_EQ(list.getTagNum(), 0u);

    for (uint32_t kind : {1u, 2u, 3u, 4u, 9u, 10u, 11u, 12u, 13u, 17u, 18u}) {
        PrimTag t = tagOf(kind | 0xC0000000, 5, mVertices, 0x100 + kind);
        t.mIndexNum = PrimTag::indexCountFor(kind, 5);
        ASSERT_EQ(list.append(&t, 1), 0u) << kind;
        if (list.getTagNum() == kShare)
            break;
    }
    ASSERT_EQ(list.getTagNum(), kShare) << "exactly the share";
    const PrimTag extra = tagOf(2, 3, mVertices);
    EXPECT_EQ(list.append(&extra, 1), cPrimTagList::kFull) << "one more";
    const PrimTagKey& key = list.getTopKeys()[3];
    const PrimTag* stored = mTags.getTag(key.mTag);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(key.mKey, 0x104u);
    EXPECT_EQ(stored->mHeader, 4u) << "bits 30-31 cleared";
    EXPECT_EQ(stored->mKey, key.mKey);
}

TEST_F(PrimRecorder, FiveNestedLayersHaveGroupsAndASixthIsRefused)
{
    const PrimTag t = tagOf(2, 3, mVertices);
    cPrimTagList& list = mPrim.getTagList();
    for (uint32_t layer = 1; layer <= 5; ++layer) {
        ASSERT_EQ(mPrim.pushLayer(uint8_t(layer)), 0u) << layer;
        ASSERT_EQ(list.append(&t, 1), 0u);
        EXPECT_EQ(list.getTopNum(), 1u) << "a group of its own, layer " << layer;
    }
    EXPECT_EQ(mPrim.pushLayer(6), cPrimTagList::kStackFull);
    EXPECT_EQ(mPrim.getLayerNum(), 5u) << "stacks unchanged";
    EXPECT_EQ(list.getGroupNum(), 6u);
    EXPECT_EQ(mPrim.getTopLayer()->mValue, 5);

    // Popping rewinds: the next layer reuses the storage.
    const PrimTagKey* fifth = list.getTopKeys();
    ASSERT_EQ(mPrim.popLayer(), 0u);
    EXPECT_EQ(list.getTagNum(), 4u);
    ASSERT_EQ(mPrim.pushLayer(7), 0u);
    ASSERT_EQ(list.append(&t, 1), 0u);
    EXPECT_EQ(list.getTopKeys(), fifth);
    for (uint32_t i = 0; i < 5; ++i)
        ASSERT_EQ(mPrim.popLayer(), 0u);
    EXPECT_EQ(mPrim.popLayer(), cPrimTagList::kStackEmpty);
    EXPECT_EQ(list.getTagNum(), 0u);
}

TEST(PrimTagManager, TheBudgetIsSharedAmongTheWorkers)
{
    cPrimTagManager tags(0x400000);
    EXPECT_EQ(tags.getTagMax(), 87381u);
    cPrim prims[sPrimitive::kPrimNum];
    cPrim* recorders[sPrimitive::kPrimNum];
    for (uint32_t i = 0; i < sPrimitive::kPrimNum; ++i)
        recorders[i] = &prims[i];
    for (uint32_t workers : {1u, 4u, 16u, 0u}) {
        for (cPrim& p : prims)
            p.getTagList().setStorage(nullptr, nullptr, 0, 0);
        tags.distribute(recorders, workers);
        const uint32_t w = std::max(workers, 1u);
        for (uint32_t i = 0; i < sPrimitive::kPrimNum; ++i)
            EXPECT_EQ(prims[i].getTagList().getTagSize(), i < w ? 87381u / w : 0u) << workers << " workers, " << i;
    }
    // A recorder without a share drops every tag; the last share ends
    // inside the storage.
    tags.distribute(recorders, 4);
    uint8_t v[32] = {};
    const PrimTag t = tagOf(2, 1, v);
    prims[4].getTagList().reset();
    EXPECT_EQ(prims[4].getTagList().append(&t, 1), cPrimTagList::kFull);
    ASSERT_EQ(prims[3].getTagList().append(&t, 1), 0u);
    EXPECT_EQ(prims[3].getTagList().getTopKeys()[0].mTag, 3u * 21845u);
    EXPECT_NE(tags.getTag(3u * 21845u), nullptr);
}

TEST(PrimSort, StableUnsignedDescendingAgainstStableSort)
{
    const PrimTagKey fixed[] = {{0x7FFFFFFF, 0}, {0x80000000, 1}, {5, 2}, {5, 3}, {0xFFFFFFFF, 4}, {5, 5}};
    std::vector<PrimTagKey> keys(std::begin(fixed), std::end(fixed));
    std::vector<PrimTagKey> scratch(keys.size());
    cPrim::sortKeys(keys.data(), uint32_t(keys.size()), scratch.data());
    const PrimTagKey expected[] = {{0xFFFFFFFF, 4}, {0x80000000, 1}, {0x7FFFFFFF, 0}, {5, 2}, {5, 3}, {5, 5}};
    EXPECT_TRUE(std::equal(keys.begin(), keys.end(), std::begin(expected)));

    std::mt19937 random(7);
    for (uint32_t n : {0u, 1u, 2u, 3u, 17u, 1000u, 4097u}) {
        std::vector<PrimTagKey> in(n);
        for (uint32_t i = 0; i < n; ++i)
            in[i] = {uint32_t(random() % 13) << 28 | uint32_t(random() % 3), i}; // many ties
        std::vector<PrimTagKey> oracle = in;
        std::stable_sort(oracle.begin(), oracle.end(), [](auto& a, auto& b) { return a.mKey > b.mKey; });
        scratch.assign(n, {});
        cPrim::sortKeys(in.data(), n, scratch.data());
        EXPECT_EQ(in, oracle) << n;
    }
}

class PrimWithList : public kx::test::RenderFixture {
protected:
    PrimWithList()
    {
        render().createFrameMemory(1u << 20);
        tags.resize(64);
        list.beginList(tags.data(), uint32_t(tags.size()));
        // A camera at z = 10 looking down -z: view depth = 10 - z.
        KxMatrix44 view = KxMatrix44::IDENTITY;
        view.m[3][2] = -10.0f;
        list.setCamera(view, KxMatrix44::IDENTITY, {0, 0, 4, 4}, 100.0f);
    }
    std::vector<cDraw::Tag> tags;
    cDraw list;
    sPrimitive system{1u << 20, 48 * 256};
};

TEST_F(PrimWithList, DepthKeyClampsByPass)
{
    cPrim& prim = *system.getPrim(0);
    ASSERT_EQ(prim.pushLayer(1), 0u);
    // value = x m02 + y m12 + z m22 + m32 = z - 10 for this camera.
    const struct {
        uint32_t pass;
        bool begun;
        float value;
        int32_t expected;
    } cases[] = {
        {17, true, -10.5f, 10},       {17, true, 5.0f, 0},     // behind the camera
        {21, true, -40001.0f, 32767}, {17, false, -100.0f, 0}, // no list
        {25, true, -40000.0f, 32765}, {23, true, -12.7f, 12},
        {25, true, 12.7f, -12},       {25, true, 1e20f, INT_MIN}, // no lower clamp but no overflow
    };
    for (const auto& c : cases) {
        prim.popLayer();
        prim.pushLayer(1);
        if (c.begun)
            prim.begin(&list);
        prim.mPass = c.pass;
        EXPECT_EQ(prim.calcSortKey({3, 4, c.value + 10.0f}), c.expected) << "pass " << c.pass << " value " << c.value;
    }
}

TEST_F(PrimWithList, RecordedTagsCarryKeyAndTheParameterBlockWhenTheirFlagsAskForIt)
{
    cPrim& prim = *system.setupPrim(&list, 0x38, reinterpret_cast<const void*>(0x123456789));
    ASSERT_NE(&prim, nullptr);
    EXPECT_EQ(prim.mPass, 0x18u);
    ASSERT_EQ(prim.pushLayer(2), 0u);
    prim.begin(&list);
    const int data = 5;
    prim.setParam(1, &data);
    auto* v = static_cast<uint8_t*>(prim.getBuffer().reserve(3 * 32));
    ASSERT_NE(v, nullptr);
    prim.getBuffer().commit();
    ASSERT_EQ(prim.recordTag(2, 0x20, 40000, v, 3), 0u);
    ASSERT_EQ(prim.recordTag(2, 0x1, 7, v, 3), 0u);
    EXPECT_EQ(prim.recordTag(2, 0, -1, v, 3), cPrimTagList::kFull) << "negative depth: discarded";
    const cPrimTagList& tags = prim.getTagList();
    ASSERT_EQ(tags.getTopNum(), 2u);
    const PrimTag& first = *system.getTagManager()->getTag(tags.getTopKeys()[0].mTag);
    EXPECT_EQ(first.mKey, 0x18u << 27 | 32766u << 12 | 0x567u) << "depth clamped; owner >> 8, low 12 bits";
    ASSERT_NE(first.mpParam, nullptr);
    EXPECT_EQ(first.mpParam[1], &data);
    EXPECT_EQ(first.mIndexNum, 6u);
    EXPECT_EQ(first.mpBuffer, &prim.getBuffer());
    EXPECT_EQ(system.getTagManager()->getTag(tags.getTopKeys()[1].mTag)->mpParam, nullptr) << "flag 0x1 needs none";
}

} // namespace
