#include "platform/gfx/device_reference.h"

#include "tests/platform/gfx/device_test_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace platform::gfx;
using namespace gfx_test;

namespace {

struct DeviceFixture : ::testing::Test {
    ReferenceDevice device{ReferenceConfig(), windowParameters()};
};

std::vector<uint8_t> shaderBlob(uint32_t version, uint32_t words)
{
    std::vector<uint8_t> bytes(words * 4, 0);
    std::memcpy(bytes.data(), &version, 4);
    const uint32_t end = 0x0000FFFF;
    std::memcpy(bytes.data() + bytes.size() - 4, &end, 4);
    return bytes;
}

} // namespace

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
