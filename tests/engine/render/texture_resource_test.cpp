#include "engine/render/texture_resource.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/io/memory_stream.h"
#include "engine/render/scene_system.h"
#include "engine/render/texture.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/tex_writer.h"

using kx::test::TexDesc;
using kx::test::writeTex;

namespace {

bool loadBytes(rTexture& resource, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    return resource.load(&stream);
}

class TextureResource : public kx::test::RenderFixture {
protected:
    sScene scene;
};

// The first byte of a texture level as the device holds it.
uint8_t firstByte(nDraw::Texture& texture, uint32_t index)
{
    nDraw::Texture::LockResult locked = texture.lock(index, 0);
    const uint8_t value = locked.bits ? locked.bits[0] : 0;
    texture.unlock(index);
    return value;
}

} // namespace

TEST_F(TextureResource, KeptLevelsFollowQualityDetailShiftAndMipLimit)
{
    struct Case {
        uint32_t size, levels, shift, quality, detail, mipLimit;
        uint32_t width, count, levelShift;
    };
    const Case cases[] = {
        {2048, 12, 0, 2, 2, 0, 512, 10, 2},  // MEDIUM drops two levels
        {2048, 12, 0, 2, 4, 0, 128, 8, 4},   // LOWEST drops four
        {256, 9, 0, 2, 4, 0, 128, 8, 1},     // nothing below 256 is dropped
        {256, 1, 0, 2, 4, 0, 256, 1, 0},     // one level is never reduced
        {256, 9, 0, 2, 0, 3, 256, 6, 0},     // mip limit "8" drops 4x4, 2x2, 1x1
        {256, 9, 0, 2, 0, 8, 256, 1, 0},     // mip limit "256" keeps the top alone
        {64, 7, 0, 2, 0, 8, 64, 1, 0},       // ... and never empties a smaller chain
        {1024, 11, 1, 2, 2, 0, 512, 10, 2},  // the shift counts against the drop
        {1024, 11, 0, 4, 2, 0, 1024, 11, 0}, // the best quality keeps everything
        {512, 3, 0, 0, 4, 0, 128, 1, 2},     // at least one level stays
    };
    for (const Case& c : cases) {
        TexDesc desc;
        desc.width = desc.height = c.size;
        desc.levels = c.levels;
        desc.shift = c.shift;
        desc.format = 19;
        scene.setTextureDetail(c.detail);
        scene.setTextureMipLimit(c.mipLimit);
        rTexture resource;
        resource.setQuality(c.quality);
        ASSERT_TRUE(loadBytes(resource, writeTex(desc))) << c.size;
        nDraw::Texture* texture = resource.getTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getWidth(), c.width) << c.size << " detail " << c.detail;
        EXPECT_EQ(texture->getLevelCount(), c.count) << c.size << " detail " << c.detail;
        EXPECT_EQ(resource.getLevelShift(), c.levelShift);
        EXPECT_EQ(resource.getBaseWidth(), c.size << c.shift);
        EXPECT_FLOAT_EQ(resource.getInvWidth(), 1.0f / float(c.size << c.shift));
        // The texture starts with the first kept level's texels.
        const uint32_t first = c.levelShift - c.shift;
        EXPECT_EQ(firstByte(*texture, 0), kx::test::texByte(0, first, 0));
        EXPECT_EQ(firstByte(*texture, c.count - 1), kx::test::texByte(0, first + c.count - 1, 0));
    }
}

TEST_F(TextureResource, CubeReadsEveryFaceAndKeepsItsCoefficients)
{
    TexDesc desc;
    desc.type = 6;
    desc.faces = 6;
    desc.width = desc.height = 512;
    desc.levels = 3;
    desc.format = 19;
    scene.setTextureDetail(1);
    rTexture resource;
    ASSERT_TRUE(loadBytes(resource, writeTex(desc)));
    nDraw::Texture* texture = resource.getTexture();
    EXPECT_EQ(texture->getKind(), nDraw::Texture::KIND_CUBE);
    EXPECT_EQ(texture->getWidth(), 256u);
    EXPECT_EQ(texture->getHeight(), 256u);
    EXPECT_EQ(texture->getLevelCount(), 2u);
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(firstByte(*texture, face * 2), kx::test::texByte(face, 1, 0)) << face;
        EXPECT_EQ(firstByte(*texture, face * 2 + 1), kx::test::texByte(face, 2, 0)) << face;
    }
    EXPECT_FLOAT_EQ(resource.getExtraBlock()[0], 0.5f);
    EXPECT_FLOAT_EQ(resource.getExtraBlock()[26], 26.5f);
    EXPECT_EQ(resource.getDetailSize(), 6u * (512 * 64 + 256 * 32));
}

TEST_F(TextureResource, VolumeKeepsItsSlices)
{
    TexDesc desc;
    desc.type = 3;
    desc.width = 8;
    desc.height = 4;
    desc.depth = 4;
    desc.levels = 3;
    desc.format = 18;
    rTexture resource;
    ASSERT_TRUE(loadBytes(resource, writeTex(desc)));
    nDraw::Texture* texture = resource.getTexture();
    EXPECT_EQ(texture->getKind(), nDraw::Texture::KIND_3D);
    EXPECT_EQ(texture->getDepth(), 4u);
    nDraw::Texture::LockResult box = texture->lock(0, 0);
    ASSERT_NE(box.bits, nullptr);
    // Slice 2, row 1: the file packs rows of 8 bytes, slices of 32.
    EXPECT_EQ(box.bits[2 * box.slicePitch + box.pitch], kx::test::texByte(0, 0, 2 * 32 + 8));
    texture->unlock(0);
}

TEST_F(TextureResource, VersionMustMatchTheOutputSwitch)
{
    TexDesc desc;
    rTexture resource;
    desc.version = 0xA09D;
    EXPECT_FALSE(loadBytes(resource, writeTex(desc)));
    desc.version = 0x209D;
    EXPECT_TRUE(loadBytes(resource, writeTex(desc)));
}

TEST(TextureResourceLinear, LinearOutputRefusesTheSrgbVersion)
{
    sRender render(platform::gfx::createReferenceDevice(kx::test::referenceParameters(64, 64)), 64, 64,
                   sRender::FLAG_NO_SRGB);
    TexDesc desc;
    rTexture resource;
    EXPECT_FALSE(loadBytes(resource, writeTex(desc)));
    desc.version = 0xA09D;
    EXPECT_TRUE(loadBytes(resource, writeTex(desc)));
}

TEST_F(TextureResource, HeadersTheFileCannotBackAreRefused)
{
    struct Case {
        const char* what;
        TexDesc desc;
    };
    auto with = [](auto change) {
        TexDesc desc;
        desc.width = desc.height = 16;
        desc.levels = 2;
        change(desc);
        return desc;
    };
    const Case cases[] = {
        {"width 0", with([](TexDesc& s) { s.width = 0; })},
        {"height 0", with([](TexDesc& s) { s.height = 0; })},
        {"no levels", with([](TexDesc& s) { s.levels = 0; })},
        {"levels past the chain", with([](TexDesc& s) { s.levels = 6; })},
        {"format without device format", with([](TexDesc& s) { s.format = 50; })},
        {"format past the table", with([](TexDesc& s) { s.format = 200; })},
        {"format 0", with([](TexDesc& s) { s.format = 0; })},
        {"two faces on a plain texture", with([](TexDesc& s) { s.faces = 2; })},
        {"cube with one face", with([](TexDesc& s) { s.type = 6; })},
        {"unknown type", with([](TexDesc& s) { s.type = 9; })},
        {"wrong magic", with([](TexDesc& s) { s.magic = 0x00584555; })},
        {"wider than the device", with([](TexDesc& s) {
             s.width = 8000;
             s.height = 1;
             s.levels = 1;
         })},
    };
    for (const Case& c : cases) {
        rTexture resource;
        EXPECT_FALSE(loadBytes(resource, writeTex(c.desc))) << c.what;
        EXPECT_EQ(resource.getTexture(), nullptr) << c.what;
    }
}

TEST_F(TextureResource, OffsetsAndTexelsOutsideTheFileAreRefused)
{
    TexDesc desc;
    desc.width = desc.height = 8;
    desc.levels = 4;
    // Every level is read, down to the last byte of the 1x1 one.
    scene.setTextureMipLimit(0);
    std::vector<uint8_t> bytes = writeTex(desc);
    rTexture resource;
    ASSERT_TRUE(loadBytes(resource, bytes));
    nDraw::Texture* previous = resource.getTexture();

    std::vector<uint8_t> farOffset = bytes;
    const uint32_t past = uint32_t(bytes.size() + 1);
    std::memcpy(farOffset.data() + 16 + 4 * 3, &past, 4);
    EXPECT_FALSE(loadBytes(resource, farOffset));
    EXPECT_EQ(resource.getTexture(), previous) << "a refused file leaves the loaded texture";

    // A cut anywhere is refused or loads in full; never a read past the end.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        rTexture partial;
        EXPECT_FALSE(loadBytes(partial, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut))) << cut;
    }
}

TEST_F(TextureResource, ArrayTypesUnloadAndFail)
{
    TexDesc desc;
    rTexture resource;
    ASSERT_TRUE(loadBytes(resource, writeTex(desc)));
    desc.type = 5;
    EXPECT_FALSE(loadBytes(resource, writeTex(desc)));
    EXPECT_EQ(resource.getTexture(), nullptr);
}
