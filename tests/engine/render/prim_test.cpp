#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/render/draw.h"
#include "engine/render/prim.h"
#include "engine/render/prim_buffer.h"
#include "engine/render/prim_tag_list.h"
#include "engine/render/primitive_system.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using Tag = cPrimTagList::Tag;

TEST(PrimTagList, InitCopyAndAppendUpToCapacity)
{
    const uint32_t key[2] = {0xFFFFFFFF, 0x12345678};
    uint32_t word = 77;
    Tag tag;
    tag.mLast = 9;
    EXPECT_EQ(&cPrimTagList::initTag(tag, key, word, 1, 2, 3, 4, 5, 6), &tag);
    EXPECT_EQ(tag.mKey, 0x3FFFFFFFu) << "the key's top two bits are cleared";
    EXPECT_EQ(tag.mSecond, 0x12345678u);
    EXPECT_EQ(tag.mWord, 77u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(tag.mValue[i], i + 1);
    EXPECT_EQ(tag.mLast, 9u) << "word 9 is not written";

    Tag copy;
    copy.mValue[5] = 99;
    cPrimTagList::copyTag(copy, tag);
    EXPECT_EQ(copy.mKey, tag.mKey);
    EXPECT_EQ(copy.mValue[4], 5u);
    EXPECT_EQ(copy.mValue[5], 99u) << "eight words only";

    cPrimTagList list(5, 2);
    std::vector<Tag> tags(3, tag);
    tags[1].mWord = 78;
    list.setGroup(1);
    EXPECT_EQ(list.append(tags.data(), 3), 0u);
    EXPECT_EQ(list.append(tags.data(), 2), 0u) << "exactly up to the capacity";
    EXPECT_EQ(list.append(tags.data(), 1), cPrimTagList::kFull);
    EXPECT_EQ(list.getTagNum(), 5u);
    EXPECT_EQ(list.getGroupTagNum(1), 5u);
    EXPECT_EQ(list.getGroupTagNum(0), 0u);
    EXPECT_EQ(list.getIndex(1).mpTag, &list.getTag(1));
    EXPECT_EQ(list.getIndex(1).mWord, 78u);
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
        prim.mLists.resize(2);
        prim.mLists[1].mpDraw = &list;
        prim.mSortPlane = {0, 0, 1, 0};
    }
    std::vector<cDraw::Tag> tags;
    cDraw list;
    cPrim prim;
};

TEST_F(PrimWithList, DepthKeyClamps)
{
    const struct {
        uint32_t mode;
        uint32_t current;
        float z;
        uint32_t expected;
    } cases[] = {
        {17, 1, 0.0f, 10},
        {17, 1, 20.0f, 0}, // behind the camera
        {21, 1, -40000.0f, 32767},
        {17, 1, 9.5f, 0}, // truncated
        {17, 0, -5.0f, 0},
        {21, 0, -5.0f, 0}, // no list
        {25, 1, 40000.0f, 32765},
        {23, 0, 12.7f, 12},
        {25, 1, -12.7f, uint32_t(-12)},
        {25, 1, -1e20f, uint32_t(INT_MIN)},
    };
    for (const auto& c : cases) {
        prim.mDrawMode = c.mode;
        prim.mCurrentList = c.current;
        EXPECT_EQ(prim.depthKey({3, 4, c.z}), c.expected) << "mode " << c.mode << " z " << c.z;
    }
}

TEST_F(PrimWithList, ReserveTakesChunksFromThePrimitiveSystem)
{
    cPrimBuffer buffer;
    EXPECT_EQ(buffer.reserve(16), nullptr) << "no primitive system";
    sPrimitive primitives;
    render().createDynamicBuffers(1u << 20, 1u << 16);
    frame();
    render().beginFrame();
    auto* first = static_cast<uint8_t*>(buffer.reserve(64));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(buffer.getCapacity(), cPrimBuffer::kChunkSize);
    EXPECT_EQ(buffer.getPending(), 64u);
    buffer.setUsed(64);
    EXPECT_EQ(buffer.reserve(32), first + 64) << "the same chunk";
    buffer.setUsed(cPrimBuffer::kChunkSize - 16);
    auto* second = static_cast<uint8_t*>(buffer.reserve(32));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first + cPrimBuffer::kChunkSize - 16) << "a new chunk";
    EXPECT_EQ(buffer.getUsed(), 0u);
    EXPECT_EQ(buffer.reserve(cPrimBuffer::kChunkSize + 1), nullptr) << "larger than a chunk";
    EXPECT_EQ(buffer.getPending(), 0u);
    render().endFrame();
}

} // namespace
