#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/device_reference.h"
#include "tests/platform/gfx/device_test_helpers.h"

using namespace platform::gfx;
using namespace gfx_test;

namespace {

// Behaviour both back ends define the same way, run on each. The OpenGL
// device needs an EGL context; where none can be made its cases skip.
struct DeviceConformance : ::testing::TestWithParam<DeviceBackend> {
    std::unique_ptr<Device> owned = createDevice(GetParam(), windowParameters(64, 32, 0));
    bool missing = !owned;
    Device& device = missing ? *(owned = createReferenceDevice(windowParameters(64, 32, 0))) : *owned;

    void SetUp() override
    {
        if (missing)
            GTEST_SKIP() << "no device of this back end on this machine";
    }
};

} // namespace

TEST_P(DeviceConformance, PitchesArePaddedPastThePackedRow)
{
    struct Case {
        Format format;
        uint32_t width;
        uint32_t packed;
        uint32_t rows;
    };
    const Case cases[] = {
        {Format::A8R8G8B8, 3, 12, 8},      {Format::A8, 5, 5, 8},
        {Format::DXT1, 16, 32, 2},         {Format::DXT5, 6, 32, 2},
        {Format::A32B32G32R32F, 1, 16, 8}, {Format::R5G6B5, 64, 128, 8},
    };
    for (const Case& c : cases) {
        Texture* texture = nullptr;
        ASSERT_EQ(device.createTexture(c.width, 8, 1, 0, c.format, Pool::Managed, &texture), Result::Ok);
        LockedRect locked;
        ASSERT_EQ(texture->lockRect(0, 0, locked, nullptr, 0), Result::Ok);
        EXPECT_GT(uint32_t(locked.pitch), c.packed) << uint32_t(c.format);
        EXPECT_EQ(packedRowBytes(c.format, c.width), c.packed);
        EXPECT_EQ(rowCount(c.format, 8), c.rows);
        // Every row is writable up to the pitch.
        std::memset(locked.bits, 0xAB, size_t(locked.pitch) * c.rows);
        texture->unlockRect(0, 0);
        texture->release();
    }
}

TEST_P(DeviceConformance, MipChainHalvesEachLevelDownToOne)
{
    Texture* texture = nullptr;
    ASSERT_EQ(device.createTexture(16, 4, 0, 0, Format::A8R8G8B8, Pool::Managed, &texture), Result::Ok);
    ASSERT_EQ(texture->getLevelCount(), 5u);
    const uint32_t widths[] = {16, 8, 4, 2, 1};
    const uint32_t heights[] = {4, 2, 1, 1, 1};
    for (uint32_t level = 0; level < 5; ++level) {
        EXPECT_EQ(texture->getLevelDesc(level).width, widths[level]);
        EXPECT_EQ(texture->getLevelDesc(level).height, heights[level]);
    }
    texture->release();
    EXPECT_EQ(device.createTexture(16, 4, 6, 0, Format::A8R8G8B8, Pool::Managed, &texture), Result::InvalidCall);
    EXPECT_EQ(texture, nullptr);
}

TEST_P(DeviceConformance, LockRulesFollowUsageAndPool)
{
    struct Case {
        uint32_t usage;
        Pool pool;
        uint32_t flags;
        Result expected;
    };
    const Case cases[] = {
        {0, Pool::Managed, 0, Result::Ok},
        {0, Pool::Managed, LOCK_READONLY, Result::Ok},
        {0, Pool::Managed, LOCK_DISCARD, Result::InvalidCall},
        {0, Pool::Managed, LOCK_NOOVERWRITE, Result::InvalidCall},
        {USAGE_DYNAMIC, Pool::Default, LOCK_DISCARD, Result::Ok},
        {USAGE_DYNAMIC, Pool::Default, LOCK_NOOVERWRITE, Result::Ok},
        {0, Pool::Default, 0, Result::InvalidCall},
        {USAGE_RENDERTARGET, Pool::Default, 0, Result::InvalidCall},
        {0, Pool::SystemMemory, 0, Result::Ok},
    };
    for (const Case& c : cases) {
        Texture* texture = nullptr;
        ASSERT_EQ(device.createTexture(8, 8, 1, c.usage, Format::A8R8G8B8, c.pool, &texture), Result::Ok);
        LockedRect locked;
        EXPECT_EQ(texture->lockRect(0, 0, locked, nullptr, c.flags), c.expected)
            << c.usage << " " << uint32_t(c.pool) << " " << c.flags;
        if (c.expected == Result::Ok) {
            EXPECT_EQ(texture->lockRect(0, 0, locked, nullptr, 0), Result::InvalidCall) << "locked twice";
            EXPECT_EQ(texture->unlockRect(0, 0), Result::Ok);
        }
        EXPECT_EQ(texture->unlockRect(0, 0), Result::InvalidCall);
        texture->release();

        Buffer* buffer = nullptr;
        if (!(c.usage & USAGE_RENDERTARGET) && c.pool != Pool::Default) {
            ASSERT_EQ(device.createVertexBuffer(64, c.usage, c.pool, &buffer), Result::Ok);
            void* bits = nullptr;
            EXPECT_EQ(buffer->lock(0, 0, &bits, c.flags), c.expected);
            if (bits)
                buffer->unlock();
            buffer->release();
        }
    }
}

TEST_P(DeviceConformance, ReadOnlyLockDropsWrites)
{
    Buffer* buffer = nullptr;
    ASSERT_EQ(device.createIndexBuffer(8, 0, Format::Index16, Pool::Managed, &buffer), Result::Ok);
    void* bits = nullptr;
    ASSERT_EQ(buffer->lock(0, 0, &bits, 0), Result::Ok);
    std::memset(bits, 1, 8);
    buffer->unlock();
    ASSERT_EQ(buffer->lock(0, 0, &bits, LOCK_READONLY), Result::Ok);
    std::memset(bits, 2, 8);
    buffer->unlock();
    ASSERT_EQ(buffer->lock(4, 4, &bits, 0), Result::Ok);
    EXPECT_EQ(static_cast<uint8_t*>(bits)[0], 1);
    buffer->unlock();
    EXPECT_EQ(buffer->lock(6, 4, &bits, 0), Result::InvalidCall);
    buffer->release();
    EXPECT_EQ(device.createIndexBuffer(8, 0, Format::A8R8G8B8, Pool::Managed, &buffer), Result::InvalidCall);
}

TEST_P(DeviceConformance, NonLockableTargetsRefuseLocks)
{
    Surface* target = nullptr;
    ASSERT_EQ(device.createRenderTarget(8, 8, Format::A8R8G8B8, 0, 0, false, &target), Result::Ok);
    LockedRect locked;
    EXPECT_EQ(target->lockRect(locked, nullptr, LOCK_READONLY), Result::InvalidCall);
    target->release();
    ASSERT_EQ(device.createRenderTarget(8, 8, Format::A8R8G8B8, 0, 0, true, &target), Result::Ok);
    EXPECT_EQ(target->lockRect(locked, nullptr, 0), Result::Ok);
    target->unlockRect();
    target->release();
    // Multisampled targets are never lockable.
    EXPECT_EQ(device.createRenderTarget(8, 8, Format::A8R8G8B8, 4, 0, true, &target), Result::InvalidCall);
    Surface* depth = nullptr;
    ASSERT_EQ(device.createDepthStencilSurface(8, 8, Format::D24S8, 0, 0, false, &depth), Result::Ok);
    EXPECT_EQ(depth->lockRect(locked, nullptr, 0), Result::InvalidCall);
    depth->release();
}

TEST_P(DeviceConformance, ClearIsClippedToTheViewportAndReadsBackWhole)
{
    Surface* target = nullptr;
    ASSERT_EQ(device.createRenderTarget(6, 4, Format::A8R8G8B8, 0, 0, false, &target), Result::Ok);
    ASSERT_EQ(device.setRenderTarget(0, target), Result::Ok);
    ASSERT_EQ(device.clear({}, CLEAR_TARGET, 0xFF000000, 1.0f, 0), Result::Ok);
    ASSERT_EQ(device.setViewport({1, 1, 3, 2, 0.0f, 1.0f}), Result::Ok);
    const Rect reach{0, 0, 3, 3};
    ASSERT_EQ(device.clear(std::span(&reach, 1), CLEAR_TARGET, 0xFF112233, 1.0f, 0), Result::Ok);
    const std::vector<uint32_t> texels = readBack(device, target);
    const uint32_t B = 0xFF000000, C = 0xFF112233;
    const std::vector<uint32_t> expected = {
        B, B, B, B, B, B, //
        B, C, C, B, B, B, //
        B, C, C, B, B, B, //
        B, B, B, B, B, B,
    };
    EXPECT_EQ(texels, expected);
    // A viewport reaching past the target is refused.
    EXPECT_EQ(device.setViewport({4, 0, 3, 2, 0.0f, 1.0f}), Result::InvalidCall);
    target->release();
}

TEST_P(DeviceConformance, StretchCopiesNearestTexelsAndReadBackChecksShapes)
{
    Surface* source = nullptr;
    Surface* target = nullptr;
    ASSERT_EQ(device.createRenderTarget(2, 2, Format::A8R8G8B8, 0, 0, false, &source), Result::Ok);
    ASSERT_EQ(device.createRenderTarget(4, 4, Format::A8R8G8B8, 0, 0, false, &target), Result::Ok);
    device.setRenderTarget(0, source);
    device.clear({}, CLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    const Rect corner{1, 1, 2, 2};
    device.clear(std::span(&corner, 1), CLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    ASSERT_EQ(device.stretchRect(source, nullptr, target, nullptr, TextureFilter::Point), Result::Ok);
    const std::vector<uint32_t> texels = readBack(device, target);
    EXPECT_EQ(texels[0], 0xFF0000FFu);
    EXPECT_EQ(texels[2 * 4 + 2], 0xFFFF0000u);
    EXPECT_EQ(texels[3 * 4 + 3], 0xFFFF0000u);
    EXPECT_EQ(texels[1 * 4 + 3], 0xFF0000FFu);

    Texture* wrong = nullptr;
    ASSERT_EQ(device.createTexture(4, 2, 1, 0, Format::A8R8G8B8, Pool::SystemMemory, &wrong), Result::Ok);
    Surface* level = nullptr;
    wrong->getSurface(0, 0, &level);
    EXPECT_EQ(device.getRenderTargetData(target, level), Result::InvalidCall);
    EXPECT_EQ(device.stretchRect(source, nullptr, level, nullptr, TextureFilter::Point), Result::InvalidCall);
    level->release();
    wrong->release();
    source->release();
    target->release();
}

TEST_P(DeviceConformance, DeclarationsHoldAtMostSixteenElements)
{
    std::vector<VertexElement> elements;
    for (uint8_t i = 0; i < 17; ++i)
        elements.push_back({0, uint16_t(i * 4), DeclType::Float1, 0, DeclUsage::TexCoord, i});
    VertexDeclaration* declaration = nullptr;
    EXPECT_EQ(device.createVertexDeclaration(elements, &declaration), Result::InvalidCall);
    elements.pop_back();
    elements.push_back(kDeclEnd);
    ASSERT_EQ(device.createVertexDeclaration(elements, &declaration), Result::Ok);
    EXPECT_EQ(declaration->getElements().size(), 16u);
    declaration->release();
    const VertexElement twice[] = {{0, 0, DeclType::Float1, 0, DeclUsage::Normal, 0},
                                   {0, 4, DeclType::Float1, 0, DeclUsage::Normal, 0}};
    EXPECT_EQ(device.createVertexDeclaration(twice, &declaration), Result::InvalidCall);
}

TEST_P(DeviceConformance, CubeAndVolumeLevelsLockByFaceAndSlice)
{
    Texture* cube = nullptr;
    ASSERT_EQ(device.createCubeTexture(8, 0, 0, Format::A8R8G8B8, Pool::Managed, &cube), Result::Ok);
    EXPECT_EQ(cube->getLevelCount(), 4u);
    LockedRect locked;
    EXPECT_EQ(cube->lockRect(5, 3, locked, nullptr, 0), Result::Ok);
    cube->unlockRect(5, 3);
    EXPECT_EQ(cube->lockRect(6, 0, locked, nullptr, 0), Result::InvalidCall);
    cube->release();
    Texture* volume = nullptr;
    ASSERT_EQ(device.createVolumeTexture(4, 4, 8, 0, 0, Format::A8, Pool::Managed, &volume), Result::Ok);
    EXPECT_EQ(volume->getLevelCount(), 4u);
    EXPECT_EQ(volume->getLevelDepth(1), 4u);
    LockedBox box;
    ASSERT_EQ(volume->lockBox(1, box, 0), Result::Ok);
    EXPECT_EQ(box.slicePitch, box.rowPitch * 2);
    volume->unlockBox(1);
    EXPECT_EQ(volume->lockRect(0, 0, locked, nullptr, 0), Result::InvalidCall);
    volume->release();
}

TEST_P(DeviceConformance, QueriesAnswerOnceIssuedAndEnded)
{
    Query* occlusion = nullptr;
    Query* event = nullptr;
    ASSERT_EQ(device.createQuery(QueryType::Occlusion, &occlusion), Result::Ok);
    ASSERT_EQ(device.createQuery(QueryType::Event, &event), Result::Ok);
    EXPECT_EQ(occlusion->getData(nullptr, 0, 0), Result::InvalidCall) << "never issued";
    EXPECT_EQ(occlusion->issue(ISSUE_END), Result::InvalidCall) << "end without begin";
    EXPECT_EQ(event->issue(ISSUE_BEGIN), Result::InvalidCall) << "events only end";
    ASSERT_EQ(occlusion->issue(ISSUE_BEGIN), Result::Ok);
    ASSERT_EQ(occlusion->issue(ISSUE_END), Result::Ok);
    ASSERT_EQ(event->issue(ISSUE_END), Result::Ok);
    // Nothing was drawn: the count is 0 once the device has it.
    uint32_t pixels = 99;
    Result result = Result::NotReady;
    for (int poll = 0; poll < 100000 && result == Result::NotReady; ++poll)
        result = occlusion->getData(&pixels, 4, GETDATA_FLUSH);
    EXPECT_EQ(result, Result::Ok);
    EXPECT_EQ(pixels, 0u);
    uint32_t signalled = 0;
    result = Result::NotReady;
    for (int poll = 0; poll < 100000 && result == Result::NotReady; ++poll)
        result = event->getData(&signalled, 4, GETDATA_FLUSH);
    EXPECT_EQ(result, Result::Ok);
    EXPECT_EQ(occlusion->getData(&pixels, 2, 0), Result::InvalidCall) << "too small for the count";
    event->release();
    occlusion->release();
}

TEST_P(DeviceConformance, ResetWaitsForDefaultPoolObjectsAndKeepsManagedOnes)
{
    Texture* target = nullptr;
    Texture* managed = nullptr;
    ASSERT_EQ(device.createTexture(8, 8, 1, USAGE_RENDERTARGET, Format::A8R8G8B8, Pool::Default, &target), Result::Ok);
    ASSERT_EQ(device.createTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &managed), Result::Ok);
    LockedRect locked;
    ASSERT_EQ(managed->lockRect(0, 0, locked, nullptr, 0), Result::Ok);
    std::memset(locked.bits, 0x5A, size_t(locked.pitch) * 4);
    managed->unlockRect(0, 0);
    EXPECT_EQ(device.reset(windowParameters(32, 16, 0)), Result::InvalidCall) << "a render target is held";
    target->release();
    Surface* back = nullptr;
    ASSERT_EQ(device.getBackBuffer(0, &back), Result::Ok);
    EXPECT_EQ(device.reset(windowParameters(32, 16, 0)), Result::InvalidCall) << "the back buffer is held";
    back->release();
    ASSERT_EQ(device.reset(windowParameters(32, 16, 0)), Result::Ok);
    ASSERT_EQ(device.getBackBuffer(0, &back), Result::Ok);
    EXPECT_EQ(back->getDesc().width, 32u);
    EXPECT_EQ(device.getViewport().width, 32u);
    // The new back buffer is drawn into and read back at its new size.
    const Rect corner{30, 14, 32, 16};
    ASSERT_EQ(device.clear({}, CLEAR_TARGET, 0xFF000000, 1.0f, 0), Result::Ok);
    ASSERT_EQ(device.clear(std::span(&corner, 1), CLEAR_TARGET, 0xFF00FF00, 1.0f, 0), Result::Ok);
    const std::vector<uint32_t> texels = readBack(device, back);
    ASSERT_EQ(texels.size(), 32u * 16u);
    EXPECT_EQ(texels[0], 0xFF000000u);
    EXPECT_EQ(texels[15 * 32 + 31], 0xFF00FF00u);
    back->release();
    ASSERT_EQ(managed->lockRect(0, 0, locked, nullptr, LOCK_READONLY), Result::Ok);
    EXPECT_EQ(static_cast<uint8_t*>(locked.bits)[3 * locked.pitch + 15], 0x5A);
    managed->unlockRect(0, 0);
    managed->release();
}

INSTANTIATE_TEST_SUITE_P(Backends, DeviceConformance,
                         ::testing::Values(DeviceBackend::Reference, DeviceBackend::OpenGL),
                         [](const ::testing::TestParamInfo<DeviceBackend>& info) {
                             return info.param == DeviceBackend::Reference ? "Reference" : "OpenGL";
                         });
