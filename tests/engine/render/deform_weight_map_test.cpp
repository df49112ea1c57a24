#include "engine/render/deform_weight_map.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/io/memory_stream.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_buffer.h"
#include "tests/fixtures/dwm_writer.h"
#include "tests/fixtures/render_fixture.h"

using kx::test::DwmDesc;
using kx::test::DwmSection;
using kx::test::writeDwm;

namespace {

bool loadBytes(rDeformWeightMap& resource, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    return resource.load(&stream);
}

std::vector<uint8_t> saveBytes(rDeformWeightMap& resource)
{
    KxMemoryStream stream;
    EXPECT_TRUE(resource.save(&stream));
    const uint8_t* block = static_cast<const uint8_t*>(stream.getBuffer());
    return std::vector<uint8_t>(block, block + stream.tell());
}

using DeformWeightMap = kx::test::RenderFixture;

DwmDesc twoSections()
{
    DwmDesc desc;
    desc.sectionCount = 2;
    desc.sections = {DwmSection{7, 4, 9, {1, 2, 3, 4, 5, 6, 7, 8}}, DwmSection{1, 2, 3, {}}};
    desc.tailWord = 0xABCD;
    desc.first = {5, 6, 7};
    desc.secondA = {1, 2};
    desc.secondB = {3, 4};
    return desc;
}

} // namespace

TEST_F(DeformWeightMap, LoadsSectionsTexturesAndTablesAndSavesTheSameBytes)
{
    const std::vector<uint8_t> bytes = writeDwm(twoSections());
    // Section 0: 12 + 4 x (256 x 12 + 512 x 2) bytes of rows, then its vertices.
    EXPECT_EQ(bytes.size(), 136u + (12 + 16384 + 4 + 8) + (12 + 8192 + 4) + 4 + 4 + 12 + 4 + 16);
    rDeformWeightMap resource;
    ASSERT_TRUE(loadBytes(resource, bytes));
    ASSERT_EQ(resource.getSectionCount(), 2u);
    const rDeformWeightMap::Section& first = resource.getSections()[0];
    EXPECT_EQ(first.word0, 7u);
    EXPECT_EQ(first.rows, 4u);
    EXPECT_EQ(first.textures[10]->getFormat(), 1u);
    EXPECT_EQ(first.textures[3]->getFormat(), 2u);
    EXPECT_EQ(first.textures[3]->getWidth(), 32u);
    EXPECT_EQ(first.textures[3]->getHeight(), 4u);
    // Row 2 of texture 11 landed at its pitch.
    nDraw::Texture::LockResult locked = first.textures[11]->lock(0, 0);
    ASSERT_NE(locked.bits, nullptr);
    EXPECT_EQ(locked.bits[2 * locked.pitch], kx::test::dwmTexelByte(0, 11, 2 * 512));
    first.textures[11]->unlock(0);
    EXPECT_EQ(first.vertices->getSize(), 8u);
    EXPECT_EQ(resource.getTailWord(), 0xABCDu);
    EXPECT_EQ(resource.getFirstTable(), (std::vector<uint32_t>{5, 6, 7}));
    EXPECT_EQ(resource.getSecondTableB(), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(resource.getQuad()->getSize(), 32u);
    EXPECT_FLOAT_EQ(resource.getSettings().gravity[1], -980.0f);
    EXPECT_TRUE(resource.getSettings().simCulling);
    EXPECT_EQ(saveBytes(resource), bytes);
}

TEST_F(DeformWeightMap, NoSectionsStillCarriesOneBlock)
{
    DwmDesc desc;
    desc.sectionCount = 0;
    desc.sections = {DwmSection{3, 1, 4, {9, 9, 9, 9}}};
    const std::vector<uint8_t> bytes = writeDwm(desc);
    rDeformWeightMap resource;
    ASSERT_TRUE(loadBytes(resource, bytes));
    EXPECT_EQ(resource.getSectionCount(), 0u);
    ASSERT_EQ(resource.getSections().size(), 1u);
    EXPECT_EQ(resource.getSections()[0].word2, 4u);
    EXPECT_EQ(saveBytes(resource), bytes);
}

TEST_F(DeformWeightMap, VersionComparesTheLowByte)
{
    DwmDesc desc;
    desc.version = 0x135;
    rDeformWeightMap resource;
    EXPECT_TRUE(loadBytes(resource, writeDwm(desc)));
    desc.version = 54;
    desc.settings[3] = 0x40000000; // wind scale 2.0 in the refused file
    EXPECT_FALSE(loadBytes(resource, writeDwm(desc)));
    EXPECT_FLOAT_EQ(resource.getSettings().windScalePoint, 80.0f) << "the settings keep their values";
}

TEST_F(DeformWeightMap, CountsAndSizesPastTheFileAreRefused)
{
    struct Case {
        const char* what;
        DwmDesc desc;
        size_t patchAt;
        uint32_t value;
    };
    const DwmDesc plain;
    const size_t section = 136;
    const size_t vertexSize = section + 12 + 4096;
    const size_t tail = vertexSize + 4;
    const Case cases[] = {
        {"section count", plain, 132, 0x10000000},
        {"rows past the height limit", plain, section + 4, 4097},
        {"rows past the file", plain, section + 4, 4000},
        {"vertex block past the file", plain, vertexSize, 0x7FFFFFFF},
        {"first table past the file", plain, tail + 4, 0x40000000},
        {"second tables past the file", plain, tail + 8, 0x20000000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = writeDwm(c.desc);
        ASSERT_LE(c.patchAt + 4, bytes.size()) << c.what;
        std::memcpy(bytes.data() + c.patchAt, &c.value, 4);
        rDeformWeightMap resource;
        EXPECT_FALSE(loadBytes(resource, bytes)) << c.what;
    }
}

TEST_F(DeformWeightMap, FileEndingEarlyLoadsWithZeros)
{
    const std::vector<uint8_t> bytes = writeDwm(twoSections());
    // Cut inside section 1's texel rows: everything after reads as zero.
    const size_t cut = 136 + 12 + 16384 + 4 + 8 + 12 + 100;
    rDeformWeightMap resource;
    ASSERT_TRUE(loadBytes(resource, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)));
    EXPECT_EQ(resource.getSectionCount(), 2u);
    EXPECT_EQ(resource.getTailWord(), 0u);
    EXPECT_TRUE(resource.getFirstTable().empty());
    nDraw::Texture::LockResult locked = resource.getSections()[1].textures[0]->lock(0, 0);
    EXPECT_EQ(locked.bits[99], kx::test::dwmTexelByte(1, 0, 99));
    EXPECT_EQ(locked.bits[locked.pitch + 1], 0);
    resource.getSections()[1].textures[0]->unlock(0);
    // Cut anywhere: never more than the file gives.
    for (size_t at = 0; at < 400; ++at) {
        rDeformWeightMap partial;
        loadBytes(partial, std::vector<uint8_t>(bytes.begin(), bytes.begin() + at));
    }
}

TEST_F(DeformWeightMap, EmptySectionRoundTrips)
{
    DwmDesc desc;
    desc.sections = {DwmSection{1, 0, 2, {}}};
    const std::vector<uint8_t> bytes = writeDwm(desc);
    rDeformWeightMap resource;
    ASSERT_TRUE(loadBytes(resource, bytes));
    EXPECT_EQ(resource.getSections()[0].textures[0]->getDeviceTexture(), nullptr);
    EXPECT_EQ(saveBytes(resource), bytes);
}
