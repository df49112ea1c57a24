#include "engine/render/render_target_texture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/io/memory_stream.h"
#include "engine/render/scene.h"
#include "engine/render/scene_texture.h"
#include "engine/render/texture.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/rtex_writer.h"

using kx::test::RtexDesc;

namespace {

bool loadBytes(rTexture& resource, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    return resource.load(&stream);
}

std::vector<uint8_t> saveBytes(rTexture& resource)
{
    KxMemoryStream stream;
    EXPECT_TRUE(resource.save(&stream));
    const uint8_t* block = static_cast<const uint8_t*>(stream.getBuffer());
    return std::vector<uint8_t>(block, block + stream.tell());
}

using RenderTargetTexture = kx::test::RenderFixture;

} // namespace

TEST_F(RenderTargetTexture, RenderSizedTargetScalesAndSavesItsRate)
{
    RtexDesc desc;
    desc.width = 2048;
    desc.height = 1024;
    desc.followsRenderSize = true;
    rRenderTargetTexture resource;
    ASSERT_TRUE(loadBytes(resource, kx::test::writeRtex(desc)));
    nDraw::Texture* texture = resource.getTexture();
    EXPECT_EQ(texture->getWidth(), 640u);
    EXPECT_EQ(texture->getHeight(), 180u);
    EXPECT_EQ(texture->getUsageType(), nDraw::USAGE_RENDER_TARGET);
    EXPECT_EQ(texture->getMiscFlags() & nDraw::Texture::MISC_RENDER_SIZE, nDraw::Texture::MISC_RENDER_SIZE);
    EXPECT_EQ(resource.getBaseWidth(), 640u);
    EXPECT_EQ(saveBytes(resource), kx::test::writeRtex(desc));
}

TEST_F(RenderTargetTexture, MapNamesTurnTargetsIntoNormalTargets)
{
    struct Case {
        const char* path;
        bool map;
    };
    const Case cases[] = {
        {"rtex\\room_NM01", true}, {"rtex\\NMAP", false}, {"a\\b\\wall-pm", true}, {"dm_7.rtex", true},
        {"x\\foo_DMX", false},     {"nm", true},          {"x\\room_N_M", false},  {"", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(rRenderTargetTexture::isMapName(c.path), c.map) << c.path;
        rRenderTargetTexture resource;
        resource.setPath(c.path);
        RtexDesc desc;
        desc.format = 2;
        ASSERT_TRUE(loadBytes(resource, kx::test::writeRtex(desc))) << c.path;
        EXPECT_EQ(resource.getTexture()->getFormat(), c.map ? 39u : 2u) << c.path;
        EXPECT_EQ(resource.getTexture()->getEncodeMode(), c.map ? 0xB00000u : 0u) << c.path;
    }
}

TEST_F(RenderTargetTexture, CubeTargetIsSquare)
{
    RtexDesc desc;
    desc.type = 6;
    desc.width = 128;
    desc.height = 8;
    rRenderTargetTexture resource;
    ASSERT_TRUE(loadBytes(resource, kx::test::writeRtex(desc)));
    EXPECT_EQ(resource.getTexture()->getKind(), nDraw::Texture::KIND_CUBE);
    EXPECT_EQ(resource.getTexture()->getHeight(), 128u);
    EXPECT_EQ(resource.getTexture()->getViewCount(), 6u);
}

TEST_F(RenderTargetTexture, FilesTheDeviceCannotMakeAreRefused)
{
    struct Case {
        const char* what;
        RtexDesc desc;
    };
    auto with = [](auto change) {
        RtexDesc desc;
        change(desc);
        return desc;
    };
    const Case cases[] = {
        {"magic", with([](RtexDesc& s) { s.magic = 0x00585453; })},
        {"version", with([](RtexDesc& s) { s.version = 157; })},
        {"target bit", with([](RtexDesc& s) { s.renderTarget = false; })},
        {"width 0", with([](RtexDesc& s) { s.width = 0; })},
        {"height 0", with([](RtexDesc& s) { s.height = 0; })},
        {"wider than the device", with([](RtexDesc& s) { s.width = 8000; })},
        {"rate rounding to 0", with([](RtexDesc& s) {
             s.height = 1;
             s.followsRenderSize = true;
         })},
        {"levels past the chain", with([](RtexDesc& s) { s.levels = 8; })},
        {"no device format", with([](RtexDesc& s) { s.format = 50; })},
        {"not a target format", with([](RtexDesc& s) { s.format = 19; })},
        {"kind without a texture", with([](RtexDesc& s) { s.type = 3; })},
    };
    for (const Case& c : cases) {
        rRenderTargetTexture resource;
        EXPECT_FALSE(loadBytes(resource, kx::test::writeRtex(c.desc))) << c.what;
        EXPECT_EQ(resource.getTexture(), nullptr) << c.what;
    }
    std::vector<uint8_t> cut = kx::test::writeRtex(RtexDesc());
    cut.pop_back();
    rRenderTargetTexture resource;
    EXPECT_FALSE(loadBytes(resource, cut));
}

TEST_F(RenderTargetTexture, SceneTextureRoundTripsThroughItsPropertyFile)
{
    rSceneTexture written;
    written.mHDR = 1;
    written.mAttributes = nDraw::Scene::ATTR_LIGHT_MASK;
    written.mWidth = 320;
    written.mHeight = 200;
    written.mClearColor = {10, 20, 30, 255};
    const std::vector<uint8_t> bytes = saveBytes(written);
    rSceneTexture read;
    ASSERT_TRUE(loadBytes(read, bytes));
    ASSERT_NE(read.getScene(), nullptr);
    EXPECT_EQ(read.getTexture(), read.getScene()->mpMainTarget);
    EXPECT_EQ(read.getTexture()->getWidth(), 320u);
    EXPECT_EQ(read.getTexture()->getRefCount(), 2) << "the scene's and the resource's";
    EXPECT_NE(read.getScene()->mpLightMask, nullptr);
    EXPECT_EQ(read.mClearColor, (KxColor{10, 20, 30, 255}));
    read.unload();
    EXPECT_EQ(read.getScene(), nullptr);
}

TEST_F(RenderTargetTexture, SceneTextureFollowsTheRenderSizeInStepsOfFour)
{
    sRender narrow(platform::gfx::createReferenceDevice(kx::test::referenceParameters(1278, 720)), 1278, 720, 0);
    rSceneTexture written;
    written.mAttributes = rSceneTexture::kFollowsRenderSize;
    written.mWidth = 639;
    written.mHeight = 360;
    const std::vector<uint8_t> bytes = saveBytes(written);
    EXPECT_FLOAT_EQ(written.mWidthRate, 639.0f / 1278.0f);
    rSceneTexture read;
    ASSERT_TRUE(loadBytes(read, bytes));
    EXPECT_EQ(read.mWidth, 640u);
    EXPECT_EQ(read.getTexture()->getWidth(), 640u);
}

TEST_F(RenderTargetTexture, SceneTextureRefusesSizesTheDeviceCannotMake)
{
    for (uint32_t width : {0u, 5000u}) {
        rSceneTexture written;
        written.mWidth = width;
        const std::vector<uint8_t> bytes = saveBytes(written);
        rSceneTexture read;
        EXPECT_FALSE(loadBytes(read, bytes)) << width;
        EXPECT_EQ(read.getScene(), nullptr);
    }
    const std::vector<uint8_t> garbage(40, 0x5A);
    rSceneTexture read;
    EXPECT_FALSE(loadBytes(read, garbage));
}
