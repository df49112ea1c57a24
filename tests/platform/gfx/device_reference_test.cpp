#include "platform/gfx/device_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace platform::gfx;

namespace {

PresentParameters windowParameters(uint32_t width = 64, uint32_t height = 32)
{
    PresentParameters p;
    p.backBufferWidth = width;
    p.backBufferHeight = height;
    p.backBufferFormat = Format::A8R8G8B8;
    p.window = 7;
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = Format::D24S8;
    return p;
}

struct DeviceFixture : ::testing::Test {
    ReferenceDevice device{ReferenceConfig(), windowParameters()};
};

uint32_t read32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The whole of a render target, packed, through a system-memory copy.
std::vector<uint32_t> readBack(Device& device, Surface* target)
{
    const SurfaceDesc desc = target->getDesc();
    Texture* copy = nullptr;
    EXPECT_EQ(device.createTexture(desc.width, desc.height, 1, 0, desc.format, Pool::SystemMemory, &copy), Result::Ok);
    Surface* level = nullptr;
    copy->getSurface(0, 0, &level);
    EXPECT_EQ(device.getRenderTargetData(target, level), Result::Ok);
    LockedRect locked;
    EXPECT_EQ(level->lockRect(locked, nullptr, LOCK_READONLY), Result::Ok);
    std::vector<uint32_t> texels;
    for (uint32_t y = 0; y < desc.height; ++y)
        for (uint32_t x = 0; x < desc.width; ++x)
            texels.push_back(read32(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4));
    level->unlockRect();
    level->release();
    copy->release();
    return texels;
}

std::vector<uint8_t> shaderBlob(uint32_t version, uint32_t words)
{
    std::vector<uint8_t> bytes(words * 4, 0);
    std::memcpy(bytes.data(), &version, 4);
    const uint32_t end = 0x0000FFFF;
    std::memcpy(bytes.data() + bytes.size() - 4, &end, 4);
    return bytes;
}

} // namespace

TEST_F(DeviceFixture, PitchesArePaddedPastThePackedRow)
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

TEST_F(DeviceFixture, MipChainHalvesEachLevelDownToOne)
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

TEST_F(DeviceFixture, LockRulesFollowUsageAndPool)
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

TEST_F(DeviceFixture, ReadOnlyLockDropsWrites)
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

TEST_F(DeviceFixture, NonLockableTargetsRefuseLocks)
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

TEST_F(DeviceFixture, ClearIsClippedToTheViewportAndReadsBackWhole)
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

TEST_F(DeviceFixture, StretchCopiesNearestTexelsAndReadBackChecksShapes)
{
    Surface* source = nullptr;
    Surface* target = nullptr;
    ASSERT_EQ(device.createRenderTarget(2, 2, Format::A8R8G8B8, 0, 0, false, &source), Result::Ok);
    ASSERT_EQ(device.createRenderTarget(4, 4, Format::A8R8G8B8, 0, 0, false, &target), Result::Ok);
    device.setRenderTarget(0, source);
    device.clear({}, CLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    const Rect corner{1, 1, 2, 2};
    device.clear(std::span(&corner, 1), CLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    ASSERT_EQ(device.stretchRect(source, nullptr, target, nullptr, TextureFilter::Linear), Result::Ok);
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

TEST_F(DeviceFixture, CommandStreamHasAStableTextForm)
{
    Buffer* vertices = nullptr;
    Buffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    ASSERT_EQ(device.createVertexBuffer(96, 0, Pool::Managed, &vertices), Result::Ok);
    ASSERT_EQ(device.createIndexBuffer(12, 0, Format::Index16, Pool::Managed, &indices), Result::Ok);
    const VertexElement elements[] = {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0}, kDeclEnd};
    ASSERT_EQ(device.createVertexDeclaration(elements, &declaration), Result::Ok);
    device.clearCommands();
    EXPECT_EQ(device.drawPrimitive(PrimitiveType::TriangleList, 0, 1), Result::InvalidCall) << "outside a scene";
    device.beginScene();
    device.setRenderState(RenderState::AlphaBlendEnable, 1);
    device.setVertexDeclaration(declaration);
    device.setStreamSource(0, vertices, 0, 12);
    device.setStreamSourceFreq(1, STREAMSOURCE_INSTANCEDATA | 1);
    device.setIndices(indices);
    const float constants[] = {1.0f, 0.5f, 0.0f, -2.0f};
    device.setVertexShaderConstants(3, constants);
    EXPECT_EQ(device.drawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 8, 0, 2), Result::Ok);
    EXPECT_EQ(device.drawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 8, 1, 2), Result::InvalidCall)
        << "indices past the buffer";
    device.endScene();
    // Names count every object the device made: its swap chain, back
    // buffer and depth buffer come first.
    const std::vector<std::string> expected = {
        "BeginScene",
        "SetRenderState 27 0x00000001",
        "SetVertexDeclaration decl6",
        "SetStreamSource 0 vb4 0 12",
        "SetStreamSourceFreq 1 0x80000001",
        "SetIndices ib5",
        "SetVertexShaderConstants 3 1 0.5 0 -2",
        "DrawIndexedPrimitive 4 0 0 8 0 2",
        "EndScene",
    };
    EXPECT_EQ(device.getCommands(), expected);
    declaration->release();
    indices->release();
    vertices->release();
}

TEST_F(DeviceFixture, DeclarationsHoldAtMostSixteenElements)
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

TEST(ShaderByteCode, VersionTokenAndLengthAreChecked)
{
    struct Case {
        std::vector<uint8_t> code;
        ShaderKind kind;
        Result expected;
    };
    std::vector<uint8_t> odd = shaderBlob(0xFFFE0300, 3);
    odd.push_back(0);
    std::vector<uint8_t> noEnd = shaderBlob(0xFFFE0300, 3);
    noEnd.back() = 1;
    const Case cases[] = {
        {shaderBlob(0xFFFE0300, 3), ShaderKind::Vertex, Result::Ok},
        {shaderBlob(0xFFFF0200, 2), ShaderKind::Pixel, Result::Ok},
        {shaderBlob(0xFFFF0300, 3), ShaderKind::Vertex, Result::InvalidCall},
        {shaderBlob(0xFFFE0400, 3), ShaderKind::Vertex, Result::InvalidCall},
        {shaderBlob(0xFFFE0000, 3), ShaderKind::Vertex, Result::InvalidCall},
        {std::vector<uint8_t>(4, 0xFF), ShaderKind::Pixel, Result::InvalidCall},
        {{}, ShaderKind::Pixel, Result::InvalidCall},
        {odd, ShaderKind::Vertex, Result::InvalidCall},
        {noEnd, ShaderKind::Vertex, Result::InvalidCall},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkShaderByteCode(c.code, c.kind, 0x300), c.expected) << c.code.size();
}

TEST_F(DeviceFixture, ShadersKeepTheirByteCode)
{
    const std::vector<uint8_t> blob = shaderBlob(0xFFFF0300, 5);
    Shader* shader = nullptr;
    ASSERT_EQ(device.createPixelShader(blob, &shader), Result::Ok);
    EXPECT_TRUE(std::equal(blob.begin(), blob.end(), shader->getByteCode().begin(), shader->getByteCode().end()));
    EXPECT_EQ(device.setVertexShader(shader), Result::InvalidCall);
    shader->release();
    EXPECT_EQ(device.createVertexShader(blob, &shader), Result::InvalidCall);
}

TEST_F(DeviceFixture, QueriesAnswerByScript)
{
    Query* query = nullptr;
    ASSERT_EQ(device.createQuery(QueryType::Occlusion, &query), Result::Ok);
    EXPECT_EQ(query->getData(nullptr, 0, 0), Result::InvalidCall) << "never issued";
    device.scriptQueries({{2, 150}, {0, 7}});
    uint32_t pixels = 0;
    EXPECT_EQ(query->issue(ISSUE_END), Result::InvalidCall) << "end without begin";
    query->issue(ISSUE_BEGIN);
    query->issue(ISSUE_END);
    EXPECT_EQ(query->getData(&pixels, 4, 0), Result::NotReady);
    EXPECT_EQ(query->getData(&pixels, 4, 0), Result::NotReady);
    EXPECT_EQ(query->getData(&pixels, 4, 0), Result::Ok);
    EXPECT_EQ(pixels, 150u);
    query->issue(ISSUE_BEGIN);
    query->issue(ISSUE_END);
    EXPECT_EQ(query->getData(&pixels, 4, 0), Result::Ok);
    EXPECT_EQ(pixels, 7u);
    query->release();

    ReferenceConfig config;
    config.caps.occlusionQueries = false;
    ReferenceDevice plain(config, windowParameters());
    EXPECT_EQ(plain.createQuery(QueryType::Occlusion, nullptr), Result::NotAvailable);
    EXPECT_EQ(plain.createQuery(QueryType::Event, nullptr), Result::Ok);
}

TEST_F(DeviceFixture, ResetNeedsEveryDefaultPoolObjectGone)
{
    Texture* target = nullptr;
    Texture* managed = nullptr;
    ASSERT_EQ(device.createTexture(8, 8, 1, USAGE_RENDERTARGET, Format::A8R8G8B8, Pool::Default, &target), Result::Ok);
    ASSERT_EQ(device.createTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, &managed), Result::Ok);
    device.loseDevice(2);
    EXPECT_EQ(device.testCooperativeLevel(), Result::DeviceLost);
    EXPECT_EQ(device.present(nullptr, nullptr, 0), Result::DeviceLost);
    EXPECT_EQ(device.reset(windowParameters()), Result::DeviceLost);
    EXPECT_EQ(device.testCooperativeLevel(), Result::DeviceLost);
    EXPECT_EQ(device.testCooperativeLevel(), Result::DeviceNotReset);
    EXPECT_EQ(device.reset(windowParameters()), Result::InvalidCall);
    EXPECT_EQ(device.getDefaultPoolCount(), 1u);
    target->release();
    Surface* back = nullptr;
    device.getBackBuffer(0, &back);
    EXPECT_EQ(device.reset(windowParameters()), Result::InvalidCall) << "back buffer still held";
    back->release();
    EXPECT_EQ(device.reset(windowParameters(32, 16)), Result::Ok);
    EXPECT_EQ(device.testCooperativeLevel(), Result::Ok);
    device.getBackBuffer(0, &back);
    EXPECT_EQ(back->getDesc().width, 32u);
    back->release();
    // Managed textures live through a reset.
    LockedRect locked;
    EXPECT_EQ(managed->lockRect(0, 0, locked, nullptr, 0), Result::Ok);
    managed->unlockRect(0, 0);
    managed->release();
}

TEST_F(DeviceFixture, InjectedFailureHitsTheChosenCreation)
{
    device.failCreation(2, Result::OutOfVideoMemory);
    Buffer* first = nullptr;
    Buffer* second = nullptr;
    Buffer* third = nullptr;
    EXPECT_EQ(device.createVertexBuffer(16, 0, Pool::Managed, &first), Result::Ok);
    EXPECT_EQ(device.createVertexBuffer(16, 0, Pool::Managed, &second), Result::OutOfVideoMemory);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(device.createVertexBuffer(16, 0, Pool::Managed, &third), Result::Ok);
    first->release();
    third->release();
}

TEST_F(DeviceFixture, SwapChainsPresentIntoTheirWindow)
{
    PresentParameters p = windowParameters(16, 8);
    p.window = 42;
    SwapChain* chain = nullptr;
    ASSERT_EQ(device.createAdditionalSwapChain(p, &chain), Result::Ok);
    Surface* back = nullptr;
    ASSERT_EQ(chain->getBackBuffer(0, &back), Result::Ok);
    EXPECT_EQ(back->getDesc().width, 16u);
    back->release();
    device.clearCommands();
    EXPECT_EQ(chain->present(nullptr, nullptr, 0, 0), Result::Ok);
    EXPECT_EQ(device.present(nullptr, nullptr, 9), Result::Ok);
    const std::vector<std::string> commands = device.getCommands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_NE(commands[0].find("window 42"), std::string::npos);
    EXPECT_NE(commands[1].find("window 9"), std::string::npos);
    chain->release();
    device.loseDevice(0);
    EXPECT_EQ(device.createAdditionalSwapChain(p, &chain), Result::DeviceLost);
}

TEST_F(DeviceFixture, AdapterTablesAnswerFromTheConfiguration)
{
    EXPECT_EQ(device.getAdapterIdentifier().vendorId, 0x10DEu);
    EXPECT_EQ(device.checkDeviceFormat(USAGE_RENDERTARGET, ResourceType::Texture, Format::A16B16G16R16F), Result::Ok);
    EXPECT_EQ(device.checkDeviceFormat(USAGE_RENDERTARGET, ResourceType::Texture, Format::DXT1), Result::NotAvailable);
    uint32_t quality = 0;
    EXPECT_EQ(device.checkMultisampleType(Format::A8R8G8B8, 4, &quality), Result::Ok);
    EXPECT_EQ(quality, 1u);
    EXPECT_EQ(device.checkMultisampleType(Format::A8R8G8B8, 3, &quality), Result::NotAvailable);
    ASSERT_EQ(device.getModeCount(Format::X8R8G8B8), 3u);
    DisplayMode mode;
    EXPECT_EQ(device.getMode(Format::X8R8G8B8, 1, mode), Result::Ok);
    EXPECT_EQ(mode.width, 1280u);
    EXPECT_EQ(device.getMode(Format::X8R8G8B8, 3, mode), Result::InvalidCall);
    GammaRamp ramp = device.getGammaRamp();
    EXPECT_EQ(ramp.red[255], 0xFFFF);
    ramp.green[3] = 9;
    device.setGammaRamp(ramp);
    EXPECT_EQ(device.getGammaRamp().green[3], 9);
    Texture* big = nullptr;
    EXPECT_EQ(device.createTexture(4097, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &big), Result::InvalidCall);
}

TEST_F(DeviceFixture, CubeAndVolumeLevelsLockByFaceAndSlice)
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
