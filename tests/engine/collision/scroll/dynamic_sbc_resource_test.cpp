#include "engine/collision/scroll/dynamic_sbc_resource.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/engine/collision/scroll/dsc_writer.h"
#include "tests/fuzz/seed_file.h"

using dsc_file::DscDesc;
using hull_file::Bytes;
using hull_file::loadBytes;
using hull_file::putU32;
using hull_file::saveBytes;

namespace {

constexpr size_t kVertexCountAt = 8;
constexpr size_t kPartCountAt = 24;

} // namespace

// A written mesh loads field by field and saves back to the same bytes,
// the bones' trailing bytes and an empty mesh included.
TEST(DynamicSbcResource, LoadsAndSavesTheSameBytes)
{
    DscDesc desc = dsc_file::strip(3, 2, 2);
    desc.bones[1].extra = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    desc.bones[1].invBind.m[0][1] = 0.5f;
    const Bytes bytes = desc.build();
    rDynamicSbc resource;
    ASSERT_TRUE(loadBytes(resource, bytes));
    EXPECT_EQ(resource.getVertexNum(), 8u);
    EXPECT_EQ(resource.getTriangleNum(), 6u);
    EXPECT_EQ(resource.getBoneNum(), 2u);
    EXPECT_EQ(resource.getAttributeNum(), 2u);
    ASSERT_EQ(resource.getPartNum(), 2u);
    EXPECT_EQ(resource.mBoneSets[3].mIndex[0], 1);
    EXPECT_EQ(resource.mBoneSets[3].mIndex[1], 0);
    EXPECT_EQ(resource.mPositions[5].x, 2.0f);
    EXPECT_EQ(resource.mPositions[5].z, 1.0f);
    EXPECT_EQ(resource.mWeights[5].y, 0.25f);
    EXPECT_EQ(resource.mTriangles[2].mVertex[2], 4);
    EXPECT_EQ(resource.mTriangles[2].mAttribute, 1);
    EXPECT_EQ(resource.mBones[1].mInvBind.m[0][1], 0.5f);
    EXPECT_EQ(resource.mBones[1].mInvBind.m[3][1], -1.0f);
    EXPECT_EQ(resource.mBones[1].mExtra[15], 16);
    EXPECT_EQ(resource.mAttributes[1].mWord[7], 16u);
    EXPECT_EQ(resource.mBoneMap[11], 1);
    EXPECT_EQ(resource.mBoneMap[12], rDynamicSbc::kNoBone);
    EXPECT_EQ(resource.mParts[1].mPartNo, 1u);
    EXPECT_EQ(resource.mParts[1].mTriangles, (std::vector<uint32_t>{3, 4, 5}));
    EXPECT_EQ(saveBytes(resource), bytes);

    DscDesc empty;
    const Bytes none = empty.build();
    ASSERT_TRUE(loadBytes(resource, none)) << "a second load replaces the first";
    EXPECT_EQ(resource.getVertexNum(), 0u);
    EXPECT_EQ(resource.getPartNum(), 0u);
    EXPECT_EQ(saveBytes(resource), none);

    // Run with KX_DSC_SEED_DIR set to fuzz/corpus/dsc_fuzz to write the seeds again.
    if (const char* dir = fuzz_seed::seedFolder("KX_DSC_SEED_DIR")) {
        EXPECT_TRUE(fuzz_seed::writeSeed(dir, "strip", {reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
        EXPECT_TRUE(fuzz_seed::writeSeed(dir, "empty", {reinterpret_cast<const char*>(none.data()), none.size()}));
    }
}

// Every refusal leaves the resource empty, also when it held a mesh before.
TEST(DynamicSbcResource, RefusesBadFiles)
{
    struct Case {
        const char* name;
        std::function<void(DscDesc&)> edit;
        std::function<void(Bytes&)> patch;
    };
    const Case cases[] = {
        {"wrong magic", [](DscDesc& d) { d.magic = 0x63627365; }, nullptr},
        {"wrong version, right magic", [](DscDesc& d) { d.version = rDynamicSbc::kVersion + 1; }, nullptr},
        {"vertex arrays past the stream", nullptr, [](Bytes& b) { putU32(b, kVertexCountAt, 0x01000000); }},
        {"part heads past the stream", nullptr, [](Bytes& b) { putU32(b, kPartCountAt, 0x40000000); }},
        {"triangle list past the stream", nullptr, [](Bytes& b) { putU32(b, b.size() - 3 * 4 - 4, 0x10000000); }},
        {"vertex bone not below the bone count", [](DscDesc& d) { d.boneSets[4][2] = 2; }, nullptr},
        {"bone map entry not below the bone count", [](DscDesc& d) { d.boneMap[200] = 2; }, nullptr},
        {"corner not below the vertex count", [](DscDesc& d) { d.triangles[1][2] = 8; }, nullptr},
        {"attribute not below the record count", [](DscDesc& d) { d.triangles[5][3] = 2; }, nullptr},
        {"part triangle not below the triangle count", [](DscDesc& d) { d.parts[1].triangles[2] = 6; }, nullptr},
        {"part too large for four trees", [](DscDesc& d) { d.parts[0].triangles.assign(4 * 65535 + 1, 0); }, nullptr},
        {"ends one byte early", nullptr, [](Bytes& b) { b.pop_back(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DscDesc desc = dsc_file::strip(3, 2, 2);
        if (c.edit)
            c.edit(desc);
        Bytes bytes = desc.build();
        if (c.patch)
            c.patch(bytes);
        rDynamicSbc resource;
        ASSERT_TRUE(loadBytes(resource, dsc_file::strip(1, 1, 1).build()));
        EXPECT_FALSE(loadBytes(resource, bytes));
        EXPECT_EQ(resource.getVertexNum(), 0u);
        EXPECT_EQ(resource.getTriangleNum(), 0u);
        EXPECT_EQ(resource.getBoneNum(), 0u);
        EXPECT_EQ(resource.getPartNum(), 0u);
        EXPECT_EQ(resource.mBoneMap[10], rDynamicSbc::kNoBone);
    }

    // A part of the largest size four trees hold still loads.
    DscDesc largest = dsc_file::strip(1, 1, 1);
    largest.parts[0].triangles.assign(4 * 65535, 1);
    rDynamicSbc resource;
    EXPECT_TRUE(loadBytes(resource, largest.build()));

    // A file cut anywhere is refused.
    const Bytes whole = dsc_file::strip(2, 2, 1).build();
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(loadBytes(resource, Bytes(whole.begin(), whole.begin() + long(n)))) << n;
}
