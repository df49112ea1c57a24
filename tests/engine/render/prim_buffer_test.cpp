#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/property/property_list.h"
#include "engine/render/prim_buffer.h"
#include "engine/render/prim_tex_handle.h"
#include "engine/render/prim_vertex.h"
#include "engine/render/primitive_system.h"

namespace {

TEST(PrimBufferManager, GrantsTruncateToTheRemainderAndResetToTheBase)
{
    cPrimBufferManager pool(256);
    ASSERT_NE(pool.getBase(), nullptr);
    const struct {
        uint32_t request;
        uint32_t granted;
        uint32_t offset; // of the block from the base, when granted
    } steps[] = {
        {100, 100, 0},
        {0xFFFFFFFF, 156, 100}, // the used size must not wrap
        {1, 0, 0},
        {0, 0, 0},
    };
    for (const auto& s : steps) {
        uint8_t* block = reinterpret_cast<uint8_t*>(1);
        EXPECT_EQ(pool.grant(s.request, &block), s.granted) << s.request;
        EXPECT_EQ(block, s.granted ? pool.getBase() + s.offset : nullptr) << s.request;
    }
    EXPECT_EQ(pool.getUsedSize(), 256u);
    pool.reset();
    uint8_t* block = nullptr;
    EXPECT_EQ(pool.grant(256, &block), 256u) << "exactly the whole pool";
    EXPECT_EQ(block, pool.getBase());

    cPrimBufferManager none(0);
    EXPECT_EQ(none.grant(16, &block), 0u);
    EXPECT_EQ(block, nullptr);
}

// A pool of one full block and a small remainder.
class PrimBufferTest : public ::testing::Test {
protected:
    static constexpr uint32_t kRemainder = 0x100;
    sPrimitive mSystem{cPrimBuffer::kBlockSize + kRemainder, 48 * 64};
    cPrimBuffer mBuffer;
};

TEST_F(PrimBufferTest, ReserveAndCommitWalkBlocksUntilThePoolIsSpent)
{
    const uint8_t* base = mSystem.getBufferManager()->getBase();
    EXPECT_EQ(mBuffer.reserve(0), nullptr) << "no block yet: the cursor is null";
    EXPECT_EQ(mBuffer.getBlockSize(), 0u);

    EXPECT_EQ(mBuffer.reserve(64), base);
    EXPECT_EQ(mBuffer.getBlockSize(), cPrimBuffer::kBlockSize);
    EXPECT_EQ(mBuffer.getPending(), 64u);
    mBuffer.commit();
    EXPECT_EQ(mBuffer.reserve(0), base + 64) << "a reserve of 0 is the cursor";
    mBuffer.commit();
    EXPECT_EQ(mBuffer.getBlockUsed(), 64u) << "and commits nothing";
    EXPECT_EQ(mBuffer.reserve(32), base + 64);
    EXPECT_EQ(mBuffer.reserve(32), base + 64) << "uncommitted: the same place again";

    EXPECT_EQ(mBuffer.reserve(cPrimBuffer::kBlockSize + 1), nullptr) << "more than a block never fits";
    EXPECT_EQ(mBuffer.getBlockSize(), kRemainder) << "the new block is the pool's remainder";
    EXPECT_EQ(mBuffer.getPending(), 0u);

    EXPECT_EQ(mBuffer.reserve(kRemainder), base + cPrimBuffer::kBlockSize) << "exactly the remainder";
    mBuffer.commit();
    EXPECT_EQ(mBuffer.reserve(32), nullptr) << "the pool is spent";
    EXPECT_EQ(mBuffer.getBlockSize(), 0u);
    EXPECT_EQ(mSystem.getBufferManager()->getUsedSize(), cPrimBuffer::kBlockSize + kRemainder);

    mSystem.resetFrame();
    mBuffer.clear();
    EXPECT_EQ(mBuffer.reserve(32), base) << "after the frame reset the pool starts again at its base";
}

TEST(PrimVertex, TheMaskChoosesTheRegisteredMembers)
{
    const struct {
        uint32_t mask;
        std::vector<const char*> names;
    } cases[] = {
        {0x21, {"mPos", "mTexCoordU", "mTexCoordV"}},
        {0xFFFFFFFF,
         {"mPos", "mColor", "mScale", "mHdrIntensity", "mBinormal", "mTexCoordU", "mTexCoordV", "mNormal", "mTangent"}},
        {0, {}},
    };
    for (const auto& c : cases) {
        nPrim::PrimVertex vertex(c.mask);
        KxPropertyList list;
        vertex.registerProperties(&list);
        ASSERT_EQ(list.getCount(), c.names.size()) << std::hex << c.mask;
        for (uint32_t i = 0; i < c.names.size(); ++i)
            EXPECT_STREQ(list.getAt(i)->mName, c.names[i]) << std::hex << c.mask;
    }
    nPrim::PrimVertex vertex;
    EXPECT_FLOAT_EQ(vertex.mScale, 1.0f);
    EXPECT_EQ(vertex.mHdrIntensity, 256u);
    EXPECT_EQ(vertex.mColor, 0u);
}

// Texture sets are registered per recorder in blocks of 64 table entries.
class PrimTexHandleTest : public ::testing::Test {
protected:
    static PrimTexSet setOf(uintptr_t texture)
    {
        PrimTexSet set;
        set.mFlags = PrimTexSet::TEXTURE0_RESOURCE;
        set.mpTexture[0] = reinterpret_cast<const void*>(texture);
        return set;
    }
    sPrimitive mSystem{4096, 48 * 64};
};

TEST_F(PrimTexHandleTest, SetsAreSharedWithinABlockAndAddedAgainInTheNext)
{
    cPrim& a = *mSystem.getPrim(0);
    cPrim& b = *mSystem.getPrim(1);
    const int t0 = 0;
    a.setTexture(&t0);
    EXPECT_EQ(a.mTexRecord.mFlags, PrimTexSet::TEXTURE0_RESOURCE) << "texture 0 alone: flags 1";
    const uint32_t first = a.mTexHandle;
    EXPECT_EQ(first, 1u) << "entry 0 is the empty set";
    a.setTexture(&t0);
    EXPECT_EQ(a.mTexHandle, first) << "the same set, the same handle";
    b.setTexture(&t0);
    EXPECT_NE(b.mTexHandle, first) << "another recorder, its own handle";
    EXPECT_EQ(b.mTexHandle, 1u + 64u) << "from the second block";

    int t[4];
    a.setTexture(&t[0], &t[1], nullptr, &t[3]);
    EXPECT_EQ(a.mTexRecord.mFlags, PrimTexSet::TEXTURE0_RESOURCE | PrimTexSet::TEXTURE1 | PrimTexSet::TEXTURE3);
    EXPECT_EQ(mSystem.getTexHandleManager()->getEntry(a.mTexHandle), a.mTexRecord);

    // Fill the first block (64 sets), then the 65th starts a new one.
    cPrimTexHandle& block = a.getTexHandleBlock();
    for (uintptr_t i = block.getNum(); i < cPrimTexHandle::kBlockEntries; ++i)
        block.add(setOf(1000 + i));
    EXPECT_EQ(block.getBase(), 1u);
    EXPECT_EQ(block.add(setOf(5000)), 1u + 128u) << "the third block of the table";
    EXPECT_EQ(block.find(setOf(1000 + 10)), 0u) << "the old block is no longer searched";
    a.setTexture(&t0);
    EXPECT_EQ(a.mTexHandle, 1u + 128u + 1u) << "a set of the old block is added again";
}

TEST_F(PrimTexHandleTest, AnExhaustedTableGivesHandleZeroAndHandlesFitTenBits)
{
    cPrimTexHandleManager* table = mSystem.getTexHandleManager();
    EXPECT_EQ(table->getTextureMax(), cPrimTexHandleManager::kMaxEntries) << "capped from 1025";
    cPrimTexHandle& block = mSystem.getPrim(0)->getTexHandleBlock();
    uint32_t last = 0;
    uint32_t issued = 0;
    for (uintptr_t i = 1;; ++i) {
        const uint32_t handle = block.add(setOf(i));
        if (handle == 0)
            break;
        last = handle;
        ++issued;
    }
    EXPECT_EQ(issued, cPrimTexHandleManager::kMaxEntries - 1);
    EXPECT_EQ(last, 1023u) << "the highest handle fits the tag's 10 bits";
    EXPECT_EQ(block.add(setOf(99999)), 0u) << "still exhausted";
    PrimTexSet* entries = nullptr;
    uint32_t base = 7;
    EXPECT_EQ(mSystem.allocTexHandles(&entries, &base, 64), 0u);
    EXPECT_EQ(entries, nullptr);
    EXPECT_EQ(base, 0u);

    mSystem.resetFrame();
    EXPECT_EQ(table->getUsed(), 1u);
    EXPECT_EQ(mSystem.getPrim(0)->getTexHandleBlock().getSize(), 0u) << "recorders drop their blocks";
    EXPECT_EQ(mSystem.getPrim(0)->getTexHandleBlock().add(setOf(1)), 1u);
}

} // namespace
