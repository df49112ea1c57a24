#include "engine/render/render_system.h"

#include <gtest/gtest.h>

#include "engine/render/query.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_buffer.h"
#include "tests/fixtures/render_fixture.h"

using platform::gfx::Result;

namespace {

using RenderSystem = kx::test::RenderFixture;

} // namespace

TEST(RenderSystemCheck, ResultsEndTheProgramWithTheirTexts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        Result result;
        const char* text;
    };
    const Case cases[] = {
        {Result::OutOfMemory, "fatal: ERR08 : Memory overrun\\."},
        {Result::OutOfVideoMemory, "fatal: ERR08 : Memory overrun\\."},
        {Result::InvalidCall, "fatal: ERR09 : Unsupported function\\."},
        {Result::DeviceLost, "fatal: GFX_DEVICELOST : the call"},
        {Result::DriverInternalError, "fatal: GFX_DRIVERINTERNALERROR : the call"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                kx::test::installEchoingFatalHandler();
                sRender::checkResult(c.result, "the call");
            },
            ::testing::ExitedWithCode(1), c.text);
    }
    sRender::checkResult(Result::Ok, "fine");
    sRender::checkResult(Result::NotReady, "fine");
    sRender::checkResult(Result(0x1234), "unknown");
}

TEST_F(RenderSystem, InjectedFailuresReachTheCallTexts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        Result result;
        void (*make)();
        const char* text;
    };
    const Case cases[] = {
        {Result::DriverInternalError, [] { nDraw::VertexBuffer buffer(64, nDraw::USAGE_STATIC, nullptr); },
         "fatal: GFX_DRIVERINTERNALERROR : "
         "IRender->getDevice\\(\\)->CreateVertexBuffer\\(size,uflag,0,pool,&mpVertexBuffer,NULL\\)"},
        {Result::OutOfMemory, [] { nDraw::IndexBuffer buffer(64, nDraw::USAGE_DYNAMIC, nullptr); },
         "fatal: ERR08 : Memory overrun\\."},
        {Result::OutOfVideoMemory,
         [] { nDraw::Texture texture(64, 64, 1, 1, 39, nDraw::USAGE_STATIC, 0, nullptr, 0, nullptr, 0); },
         "fatal: ERR08 : Memory overrun\\."},
        {Result::InvalidCall, [] { nDraw::OcclusionQuery query; }, "fatal: ERR09 : Unsupported function\\."},
        {Result::DeviceLost,
         [] { nDraw::Texture texture(16, 16, 1, 1, 15, nDraw::USAGE_DEPTH_STENCIL, 0, nullptr, 0, nullptr, 0); },
         "fatal: GFX_DEVICELOST : IRender->getDevice\\(\\)->CreateDepthStencilSurface"},
        {Result::DeviceNotReset,
         [] { nDraw::Texture texture(16, 16, 1, 1, 39, nDraw::USAGE_STATIC, 8, nullptr, 0, nullptr, 0); },
         "fatal: GFX_DEVICENOTRESET : IRender->getDevice\\(\\)->CreateCubeTexture"},
        {Result::NotAvailable,
         [] { nDraw::Texture texture(16, 16, 1, 1, 39, nDraw::USAGE_RENDER_TARGET, 0x200, nullptr, 0, nullptr, 0); },
         "fatal: GFX_NOTAVAILABLE : "
         "IRender->getDevice\\(\\)->CreateRenderTarget\\(mWidth,mHeight,ptex->getGPUFormat\\(\\),D3DMULTISAMPLE_TYPE"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                kx::test::installEchoingFatalHandler();
                device().failCreation(1, c.result);
                c.make();
            },
            ::testing::ExitedWithCode(1), c.text);
    }
}

TEST_F(RenderSystem, CapabilityWordsComeFromTheDevice)
{
    EXPECT_EQ(render().getFormatCaps(),
              sRender::CAP_FLOAT16_TARGET | sRender::CAP_A2B10G10R10_TARGET | sRender::CAP_FORMAT38_TARGET);
    // A8R8G8B8 takes 2, 4 and 8 samples with one quality level: indices
    // 0-3 and 5.
    EXPECT_EQ(render().getMultisampleCaps(39, 0), 0xFu);
    EXPECT_EQ(render().getMultisampleCaps(40, 1), 0x2u);
    EXPECT_EQ(render().getMultisampleCaps(2, 0), 0x1u);
    EXPECT_EQ(render().getMultisampleCaps(7, 0), 0u);
    EXPECT_TRUE(render().isSRGB());
    EXPECT_EQ(render().getMaxTextureSize(), 4096u);
    sRender linear(platform::gfx::createReferenceDevice(kx::test::referenceParameters(8, 8)), 8, 8,
                   sRender::FLAG_NO_SRGB);
    EXPECT_FALSE(linear.isSRGB());
}

TEST_F(RenderSystem, ResetReleasesAndRestoresDeviceObjects)
{
    nDraw::VertexBuffer dynamic(256, nDraw::USAGE_DYNAMIC, nullptr);
    nDraw::IndexBuffer managed(32, nDraw::USAGE_STATIC, nullptr);
    nDraw::Texture target(64, 32, 1, 1, 39, nDraw::USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(render().getDeviceObjectCount(), 2u);
    platform::gfx::Buffer* before = dynamic.getVertexBuffer();
    ASSERT_NE(before, nullptr);
    device().loseDevice(0);
    EXPECT_EQ(render().resetDevice(kx::test::referenceParameters(640, 360)), Result::Ok);
    EXPECT_EQ(device().getResetCount(), 1u);
    ASSERT_NE(dynamic.getVertexBuffer(), nullptr);
    EXPECT_EQ(dynamic.getVertexBuffer()->getSize(), 256u);
    EXPECT_FALSE(dynamic.isRestorePending());
    EXPECT_TRUE(dynamic.getDeviceFlag());
    ASSERT_NE(target.getRenderTargetView(0), nullptr);
    EXPECT_EQ(target.getRenderTargetView(0)->getWidth(), 64u);
    EXPECT_NE(managed.getIndexBuffer(), nullptr);
    EXPECT_EQ(render().getRenderWidth(), 640u);
}

TEST_F(RenderSystem, ResetIsRefusedWhileADefaultPoolObjectIsHeldOutsideTheList)
{
    platform::gfx::Texture* stray = nullptr;
    ASSERT_EQ(device().createTexture(8, 8, 1, platform::gfx::USAGE_RENDERTARGET, platform::gfx::Format::A8R8G8B8,
                                     platform::gfx::Pool::Default, &stray),
              Result::Ok);
    nDraw::VertexBuffer dynamic(64, nDraw::USAGE_DYNAMIC, nullptr);
    EXPECT_EQ(render().resetDevice(kx::test::referenceParameters(64, 64)), Result::InvalidCall);
    EXPECT_TRUE(render().isDeviceLost());
    stray->release();
    EXPECT_EQ(render().resetDevice(kx::test::referenceParameters(64, 64)), Result::Ok);
    EXPECT_FALSE(render().isDeviceLost());
    EXPECT_NE(dynamic.getVertexBuffer(), nullptr);
}

TEST_F(RenderSystem, BufferLockFlagsFollowTheUsageType)
{
    using namespace platform::gfx;
    struct Case {
        uint32_t usage;
        uint32_t mode;
        uint32_t flags;
    };
    const Case cases[] = {
        {nDraw::USAGE_STATIC, nDraw::LOCK_DISCARD, LOCK_NOSYSLOCK},
        {nDraw::USAGE_STATIC, nDraw::LOCK_NO_OVERWRITE, LOCK_NOSYSLOCK},
        {nDraw::USAGE_DYNAMIC, nDraw::LOCK_DISCARD, LOCK_NOSYSLOCK | LOCK_DISCARD},
        {nDraw::USAGE_DYNAMIC, nDraw::LOCK_NO_OVERWRITE, 0x1800},
        {nDraw::USAGE_DYNAMIC, 0, LOCK_NOSYSLOCK},
        {nDraw::USAGE_SYSTEM_MEMORY, nDraw::LOCK_DISCARD, LOCK_NOSYSLOCK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nDraw::getBufferLockFlags(c.usage, c.mode), c.flags);
        nDraw::VertexBuffer buffer(16, c.usage, nullptr);
        ASSERT_NE(buffer.lock(c.mode), nullptr) << "the device accepted the flags";
        buffer.unlock();
    }
}

TEST_F(RenderSystem, BuffersStartWithTheirData)
{
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    nDraw::IndexBuffer buffer(sizeof(indices), nDraw::USAGE_STATIC, indices);
    const auto* locked = static_cast<const uint16_t*>(buffer.lock(0));
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked[5], 3);
    buffer.unlock();
    EXPECT_EQ(buffer.getIndexBuffer()->getPool(), platform::gfx::Pool::Managed);
    EXPECT_EQ(buffer.getIndexBuffer()->getUsage(), platform::gfx::USAGE_WRITEONLY);
    nDraw::VertexBuffer empty;
    EXPECT_EQ(empty.getVertexBuffer(), nullptr);
    EXPECT_EQ(empty.lock(0), nullptr);
}
