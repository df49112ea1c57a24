#include "engine/render/texture_resource.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/io/memory_stream.h"
#include "engine/render/scene_system.h"
#include "engine/render/texture.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/tex_writer.h"

using kx::test::TexSpec;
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
        {1024, 11, 1, 2, 2, 0, 512, 10, 2},  // the shift counts against the drop
        {1024, 11, 0, 4, 2, 0, 1024, 11, 0}, // the best quality keeps everything
        {512, 3, 0, 0, 4, 0, 128, 1, 2},     // at least one level stays
    };
    for (const Case& c : cases) {
        TexSpec spec;
        spec.width = spec.height = c.size;
        spec.levels = c.levels;
        spec.shift = c.shift;
        spec.format = 19;
        scene.setTextureDetail(c.detail);
        scene.setTextureMipLimit(c.mipLimit);
        rTexture resource;
        resource.setQuality(c.quality);
        ASSERT_TRUE(loadBytes(resource, writeTex(spec))) << c.size;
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
    TexSpec spec;
    spec.type = 6;
    spec.faces = 6;
    spec.width = spec.height = 512;
    spec.levels = 3;
    spec.format = 19;
    scene.setTextureDetail(1);
    rTexture resource;
    ASSERT_TRUE(loadBytes(resource, writeTex(spec)));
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
    TexSpec spec;
    spec.type = 3;
    spec.width = 8;
    spec.height = 4;
    spec.depth = 4;
    spec.levels = 3;
    spec.format = 18;
    rTexture resource;
    ASSERT_TRUE(loadBytes(resource, writeTex(spec)));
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
    TexSpec spec;
    rTexture resource;
    spec.version = 0xA09D;
    EXPECT_FALSE(loadBytes(resource, writeTex(spec)));
    spec.version = 0x209D;
    EXPECT_TRUE(loadBytes(resource, writeTex(spec)));
}

TEST(TextureResourceLinear, LinearOutputRefusesTheSrgbVersion)
{
    sRender render(platform::gfx::createReferenceDevice(kx::test::referenceParameters(64, 64)), 64, 64,
                   sRender::FLAG_NO_SRGB);
    TexSpec spec;
    rTexture resource;
    EXPECT_FALSE(loadBytes(resource, writeTex(spec)));
    spec.version = 0xA09D;
    EXPECT_TRUE(loadBytes(resource, writeTex(spec)));
}

TEST_F(TextureResource, HeadersTheFileCannotBackAreRefused)
{
    struct Case {
        const char* what;
        TexSpec spec;
    };
    auto with = [](auto change) {
        TexSpec spec;
        spec.width = spec.height = 16;
        spec.levels = 2;
        change(spec);
        return spec;
    };
    const Case cases[] = {
        {"width 0", with([](TexSpec& s) { s.width = 0; })},
        {"height 0", with([](TexSpec& s) { s.height = 0; })},
        {"no levels", with([](TexSpec& s) { s.levels = 0; })},
        {"levels past the chain", with([](TexSpec& s) { s.levels = 6; })},
        {"format without device format", with([](TexSpec& s) { s.format = 50; })},
        {"format past the table", with([](TexSpec& s) { s.format = 200; })},
        {"format 0", with([](TexSpec& s) { s.format = 0; })},
        {"two faces on a plain texture", with([](TexSpec& s) { s.faces = 2; })},
        {"cube with one face", with([](TexSpec& s) { s.type = 6; })},
        {"unknown type", with([](TexSpec& s) { s.type = 9; })},
        {"wrong magic", with([](TexSpec& s) { s.magic = 0x00584555; })},
        {"wider than the device", with([](TexSpec& s) {
             s.width = 8000;
             s.height = 1;
             s.levels = 1;
         })},
    };
    for (const Case& c : cases) {
        rTexture resource;
        EXPECT_FALSE(loadBytes(resource, writeTex(c.spec))) << c.what;
        EXPECT_EQ(resource.getTexture(), nullptr) << c.what;
    }
}

TEST_F(TextureResource, OffsetsAndTexelsOutsideTheFileAreRefused)
{
    TexSpec spec;
    spec.width = spec.height = 8;
    spec.levels = 4;
    std::vector<uint8_t> bytes = writeTex(spec);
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
    TexSpec spec;
    rTexture resource;
    ASSERT_TRUE(loadBytes(resource, writeTex(spec)));
    spec.type = 5;
    EXPECT_FALSE(loadBytes(resource, writeTex(spec)));
    EXPECT_EQ(resource.getTexture(), nullptr);
}
