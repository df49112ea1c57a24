#include "engine/render/texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/fixtures/render_fixture.h"

namespace {

using TextureTest = kx::test::RenderFixture;
using nDraw::Texture;

Texture* make(uint32_t width, uint32_t height, uint32_t levels, uint32_t format, uint32_t usage, uint32_t flags,
              const void* data = nullptr)
{
    return new Texture(width, height, levels, 1, format, usage, flags, nullptr, 0, data, 0);
}

} // namespace

TEST_F(TextureTest, LevelLayoutsOfBlockRowAndTwelveBitFormats)
{
    struct Case {
        uint32_t width, height, level, format, pitch, rows;
    };
    const Case cases[] = {
        {256, 256, 8, 19, 8, 1}, {256, 256, 0, 19, 512, 64}, {256, 256, 0, 23, 1024, 64}, {5, 3, 0, 39, 20, 3},
        {5, 3, 0, 18, 8, 3},     {3, 2, 0, 28, 8, 2},        {16, 4, 0, 50, 24, 4},       {7, 1, 0, 1, 112, 1},
        {6, 6, 1, 21, 16, 1},    {64, 64, 40, 39, 4, 1},     {4, 4, 0, 99, 16, 4},
    };
    for (const Case& c : cases) {
        const Texture::LevelPitch got = Texture::getLevelPitch(c.width, c.height, c.level, c.format);
        EXPECT_EQ(got.pitch, c.pitch) << c.format << " " << c.width;
        EXPECT_EQ(got.rows, c.rows) << c.format << " " << c.width;
    }
    const uint32_t bits[][2] = {{1, 128}, {3, 64}, {10, 16}, {51, 16}, {18, 8}, {22, 8},
                                {47, 8},  {52, 8}, {19, 4},  {41, 4},  {0, 32}, {53, 32}};
    for (const auto& b : bits)
        EXPECT_EQ(Texture::getFormatBits(b[0]), b[1]) << b[0];
}

TEST_F(TextureTest, FullChainOfADxt1Texture)
{
    Texture* texture = make(256, 256, 0, 19, nDraw::USAGE_STATIC, 0);
    EXPECT_EQ(texture->getLevelCount(), 9u);
    EXPECT_EQ(texture->getDeviceTexture()->getLevelCount(), 9u);
    EXPECT_EQ(texture->getKind(), Texture::KIND_2D);
    EXPECT_EQ(texture->getGPUFormat(), uint32_t(platform::gfx::Format::DXT1));
    texture->release();
}

TEST_F(TextureTest, FormatRulesSetDecodeEncodeAndSrgbBits)
{
    struct Case {
        uint32_t format, usage, flags, misc, srgb;
    };
    const Case cases[] = {
        {9, nDraw::USAGE_RENDER_TARGET, 0x200000, 0x780000, 1},  // encode 2 -> 7, decode bit
        {40, nDraw::USAGE_RENDER_TARGET, 0, 0x580000, 1},        // encode 0 -> 5
        {40, nDraw::USAGE_RENDER_TARGET, 0x600000, 0x680000, 1}, // encode 6 stays
        {20, nDraw::USAGE_STATIC, 0, 0x80000, 1},
        {25, nDraw::USAGE_STATIC, 0, 0x5000, 0},          // default decode 5
        {25, nDraw::USAGE_STATIC, 0x3000, 0x3000, 0},     // own decode kept
        {15, nDraw::USAGE_DEPTH_STENCIL, 0, 0xA0A000, 0}, // depth: decode and encode 10
        {37, nDraw::USAGE_STATIC, 0x100000, 0x10F000, 0}, // own encode, default decode 15
    };
    for (const Case& c : cases) {
        Texture* texture = make(8, 8, 1, c.format, c.usage, c.flags);
        EXPECT_EQ(texture->getMiscFlags(), c.misc) << c.format;
        EXPECT_EQ(texture->isSRGB(), c.srgb != 0) << c.format;
        EXPECT_EQ(texture->getCRC(), (c.misc >> 12) & 0xFF) << c.format;
        texture->release();
    }
}

TEST_F(TextureTest, KindsFromTheConstructorForms)
{
    struct Case {
        uint32_t arrays, flags, kind;
        bool device;
    };
    const Case cases[] = {
        {1, 0, 2, true}, {3, 0, 5, false}, {1, 8, 6, true}, {1, 0x200, 8, false}, {2, 0x200, 9, false}};
    for (const Case& c : cases) {
        Texture* texture = new Texture(8, 8, 1, c.arrays, 39, nDraw::USAGE_STATIC, c.flags, nullptr, 0, nullptr, 0);
        EXPECT_EQ(texture->getKind(), c.kind);
        EXPECT_EQ(texture->getDeviceTexture() != nullptr, c.device) << c.kind;
        texture->release();
    }
    Texture* line = Texture::create1D(16, 0, 1, 39, nDraw::USAGE_STATIC, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(line->getKind(), Texture::KIND_1D);
    EXPECT_EQ(line->getLevelCount(), 5u);
    line->release();
    Texture* volume = Texture::create3D(8, 8, 4, 0, 1, 18, nDraw::USAGE_STATIC, 0, nullptr, 0, nullptr);
    EXPECT_EQ(volume->getKind(), Texture::KIND_3D);
    EXPECT_EQ(volume->getLevelCount(), 4u);
    EXPECT_EQ(volume->getDeviceTexture()->getKind(), platform::gfx::TextureKind::Volume);
    volume->release();
}

TEST_F(TextureTest, InitialTexelsLandRowByRowDespitePaddedPitches)
{
    // 3x2 level 0 (12-byte rows) and 1x1 level 1 of A8R8G8B8.
    std::vector<uint8_t> data(3 * 4 * 2 + 4);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i + 1);
    Texture* texture = make(3, 2, 2, 39, nDraw::USAGE_STATIC, 0, data.data());
    Texture::LockResult level0 = texture->lock(0, 0);
    ASSERT_NE(level0.bits, nullptr);
    EXPECT_GT(level0.pitch, 12u);
    EXPECT_EQ(std::memcmp(level0.bits, data.data(), 12), 0);
    EXPECT_EQ(std::memcmp(level0.bits + level0.pitch, data.data() + 12, 12), 0);
    texture->unlock(0);
    Texture::LockResult level1 = texture->lock(1, 0);
    EXPECT_EQ(std::memcmp(level1.bits, data.data() + 24, 4), 0);
    texture->unlock(1);
    texture->release();

    // A cube holds each face with all its levels.
    std::vector<uint8_t> faces(6 * (4 * 4 * 4 + 2 * 2 * 4 + 4));
    for (size_t i = 0; i < faces.size(); ++i)
        faces[i] = uint8_t(i);
    Texture* cube = make(4, 4, 0, 39, nDraw::USAGE_STATIC, 8, faces.data());
    ASSERT_EQ(cube->getLevelCount(), 3u);
    Texture::LockResult face2level1 = cube->lock(2 * 3 + 1, 0);
    EXPECT_EQ(face2level1.bits[0], faces[2 * 84 + 64]);
    cube->unlock(2 * 3 + 1);
    cube->release();
}

TEST_F(TextureTest, RenderTargetLockReadsBackTheWholeView)
{
    Texture* target = make(4, 2, 1, 39, nDraw::USAGE_RENDER_TARGET, 0);
    ASSERT_EQ(target->getViewCount(), 1u);
    device().setRenderTarget(0, target->getRenderTargetView(0)->getSurface());
    device().clear({}, platform::gfx::CLEAR_TARGET, 0x80402010, 1.0f, 0);
    const platform::gfx::Rect ignored{1, 1, 2, 2};
    Texture::LockResult copy = target->lock(0, 0, &ignored);
    ASSERT_NE(copy.bits, nullptr);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            uint32_t texel;
            std::memcpy(&texel, copy.bits + y * copy.pitch + x * 4, 4);
            EXPECT_EQ(texel, 0x80402010u);
        }
    target->unlock(0);
    device().setRenderTarget(0, nullptr);
    target->release();
}

TEST_F(TextureTest, DepthTexturesHaveViewsAndAnOptionalColourCopy)
{
    Texture* depth = make(16, 8, 1, 15, nDraw::USAGE_DEPTH_STENCIL, 0);
    EXPECT_EQ(depth->getDeviceTexture(), nullptr);
    ASSERT_NE(depth->getDepthStencilView(0), nullptr);
    EXPECT_NE(depth->getDepthStencilView(0)->getSurface(), nullptr);
    EXPECT_EQ(depth->getRenderTargetView(0), nullptr);
    depth->release();
    Texture* readable = make(16, 8, 1, 15, nDraw::USAGE_DEPTH_STENCIL, 0x80);
    ASSERT_NE(readable->getDeviceTexture(), nullptr);
    EXPECT_EQ(readable->getDeviceTexture()->getLevelDesc(0).format, platform::gfx::Format::A8R8G8B8);
    ASSERT_NE(readable->getRenderTargetView(0), nullptr);
    EXPECT_EQ(readable->getRenderTargetView(0)->getFormat(), platform::gfx::Format::A8R8G8B8);
    readable->release();
}

TEST_F(TextureTest, SharedTexturesShareByGroupAndName)
{
    Texture* a = Texture::createShared("nDraw::Scene", "GBuffer", 64, 64, 1, 1, 39, 2, 0, 0);
    Texture* b = Texture::createShared("nDraw::Scene", "GBuffer", 64, 64, 1, 1, 39, 2, 0, 0);
    Texture* c = Texture::createShared("nDraw::Scene", "LightMask", 64, 64, 1, 1, 39, 2, 0, 0);
    Texture* d = Texture::createShared("Other", "Anything", 64, 64, 1, 1, 39, 2, 0, 0);
    Texture* e = Texture::createShared("nDraw::Scene", "GBuffer", 32, 64, 1, 1, 39, 2, 0, 0);
    EXPECT_TRUE(a->isPooled());
    EXPECT_EQ(b->getSource(), a);
    EXPECT_EQ(b->getDeviceTexture(), a->getDeviceTexture());
    EXPECT_NE(c->getDeviceTexture(), a->getDeviceTexture());
    EXPECT_EQ(d->getSource(), a) << "another group may take a compatible texture";
    EXPECT_EQ(e->getSource(), nullptr);
    EXPECT_EQ(render().getSharedTextureCount(), 5u);
    for (Texture* t : {e, d, c, b, a})
        t->release();
    EXPECT_EQ(render().getSharedTextureCount(), 0u);
}

TEST_F(TextureTest, PoolPartnerSkipsMemoryTheOwnerAlreadyShares)
{
    Texture* a = Texture::createShared("A", "first", 64, 64, 1, 1, 39, 2, 0, 0);
    Texture* b1 = Texture::createShared("B", "one", 64, 64, 1, 1, 39, 2, 0, 0);
    Texture* b2 = Texture::createShared("B", "two", 64, 64, 1, 1, 39, 2, 0, 0);
    Texture* c = Texture::createShared("C", "any", 64, 64, 1, 1, 39, 2, 0, 0);
    EXPECT_EQ(b1->getSource(), a);
    EXPECT_EQ(b2->getSource(), nullptr) << "B already shares A's memory; its own entry has another purpose";
    EXPECT_EQ(c->getSource(), a);
    for (Texture* t : {c, b2, b1, a})
        t->release();
    EXPECT_EQ(render().getSharedTextureCount(), 0u);
}

TEST_F(TextureTest, FullPoolLeavesANewTargetUnpooledAndAlone)
{
    std::vector<Texture*> pooled;
    for (uint32_t i = 0; i < sRender::kTargetPoolMax; ++i)
        pooled.push_back(Texture::createShared("g", "n", 8, 8, 1, 1, 39, 2, 0, 0));
    const uint32_t live = device().getLiveObjectCount();
    Texture* extra = Texture::createShared("g", "n", 8, 8, 1, 1, 39, 2, 0, 0);
    EXPECT_FALSE(extra->isPooled());
    EXPECT_EQ(extra->getSource(), nullptr);
    EXPECT_EQ(render().getSharedTextureCount(), sRender::kTargetPoolMax);
    extra->release();
    EXPECT_EQ(device().getLiveObjectCount(), live) << "its last release deletes it";
    for (Texture* t : pooled)
        t->release();
    EXPECT_EQ(render().getSharedTextureCount(), 0u);
}

TEST_F(TextureTest, PooledTextureDiesWhenOnlyTheTableHoldsIt)
{
    Texture* only = Texture::createShared("g", "n", 8, 8, 1, 1, 39, 2, 0, 0);
    EXPECT_EQ(only->getRefCount(), 2);
    const uint32_t live = device().getLiveObjectCount();
    only->release();
    EXPECT_EQ(render().getSharedTextureCount(), 0u);
    EXPECT_LT(device().getLiveObjectCount(), live);

    Texture* held = Texture::createShared("g", "n", 8, 8, 1, 1, 39, 2, 0, 0);
    EXPECT_TRUE(held->tryAddRef());
    held->release();
    EXPECT_EQ(render().getSharedTextureCount(), 1u) << "another user still holds it";
    held->release();
    EXPECT_EQ(render().getSharedTextureCount(), 0u);
}

TEST_F(TextureTest, SharedSourceSurvivesItsCreatorWhileAnAliasUsesIt)
{
    Texture* first = Texture::createShared("g", "n", 8, 8, 1, 1, 39, 2, 0, 0);
    Texture* alias = Texture::createShared("g", "n", 8, 8, 1, 1, 39, 2, 0, 0);
    ASSERT_EQ(alias->getSource(), first);
    first->release();
    EXPECT_EQ(render().getSharedTextureCount(), 2u);
    EXPECT_NE(alias->getRenderTargetView(0)->getSurface(), nullptr);
    alias->release();
    EXPECT_EQ(render().getSharedTextureCount(), 0u);
}

TEST_F(TextureTest, ResetRestoresAliasesAfterTheirSourceAndFollowsTheRenderSize)
{
    Texture* source = Texture::createShared("g", "n", 640, 360, 1, 1, 39, 2, 2, 0);
    Texture* alias = Texture::createShared("g", "n", 640, 360, 1, 1, 39, 2, 2, 0);
    EXPECT_FLOAT_EQ(source->getWidthRate(), 0.5f);
    ASSERT_EQ(render().resetDevice(kx::test::referenceParameters(640, 360)), platform::gfx::Result::Ok);
    EXPECT_EQ(source->getWidth(), 320u);
    EXPECT_EQ(alias->getWidth(), 320u);
    ASSERT_NE(source->getDeviceTexture(), nullptr);
    EXPECT_EQ(alias->getDeviceTexture(), source->getDeviceTexture());
    EXPECT_EQ(alias->getRenderTargetView(0)->getWidth(), 320u);
    alias->release();
    source->release();
}

TEST_F(TextureTest, SettersReplaceTheirFieldsInPlace)
{
    Texture* texture = make(4, 4, 1, 39, nDraw::USAGE_STATIC, 0x80100);
    texture->setEncodeMode(0x300000);
    texture->setDecodeMode(0x2000);
    texture->setMSAAMode(0x400);
    EXPECT_EQ(texture->getMiscFlags(), 0x302400u);
    EXPECT_EQ(texture->getEncodeMode(), 0x300000u);
    EXPECT_EQ(texture->getDecodeMode(), 0x2000u);
    texture->release();
}

TEST_F(TextureTest, CandidateBeingDestroyedIsNotRevived)
{
    // The moment between a last release marking the texture and its entry
    // leaving the table: a request then finds it but must not use it.
    Texture* dying = Texture::createShared("g", "n", 8, 8, 1, 1, 39, 2, 0, 0);
    EXPECT_EQ(dying->decRef(), 1);
    ASSERT_TRUE(dying->tryMarkDestroyed(1));
    Texture* fresh = Texture::createShared("g", "n", 8, 8, 1, 1, 39, 2, 0, 0);
    EXPECT_EQ(fresh->getSource(), nullptr);
    EXPECT_NE(fresh->getDeviceTexture(), dying->getDeviceTexture());
    EXPECT_EQ(dying->getRefCount(), nDraw::Resource::kDestroying);
    EXPECT_EQ(render().getSharedTextureCount(), 2u) << "the request's own entry stays";
    render().unregisterRenderTarget(dying);
    delete dying;
    fresh->release();
    EXPECT_EQ(render().getSharedTextureCount(), 0u);
}
