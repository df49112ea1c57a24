#include "platform/gfx/device_gl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/gfx/device_test_helpers.h"
#include "tests/platform/gfx/shader_assembly.h"

using namespace platform::gfx;
using namespace gfx_test;

namespace {

constexpr uint32_t kSize = 8;

// Vertex shaders: position and colour, position and texture coordinate,
// position moved by a per-instance offset.
const char* const kColorVertex = "vs_2_0\ndcl_position v0\ndcl_color v1\nmov oPos, v0\nmov oD0, v1\n";
const char* const kTexturedVertex = "vs_2_0\ndcl_position v0\ndcl_texcoord v1\nmov oPos, v0\nmov oT0, v1\n";
const char* const kInstancedVertex = "vs_3_0\ndcl_position v0\ndcl_texcoord1 v1\ndcl_position o0\nadd o0, v0, v1\n";
// Pixel shaders: the vertex colour, the texture, constant c0.
const char* const kColorPixel = "ps_2_0\ndcl v0\nmov oC0, v0\n";
const char* const kTexturedPixel = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n";
const char* const kConstantPixel = "ps_2_0\nmov oC0, c0\n";

struct ColorVertex {
    float x, y, z, w;
    uint32_t argb;
};
struct TexturedVertex {
    float x, y, z, w;
    float u, v;
};

// Clip coordinates of a point given in the target's pixel coordinates,
// where pixel centres sit on whole numbers as in the graphics library.
float clipX(float x)
{
    return 2.0f * x / kSize - 1.0f;
}
float clipY(float y)
{
    return 1.0f - 2.0f * y / kSize;
}

struct PixelRect {
    int left, top, right, bottom;
};

uint8_t channel(uint32_t argb, int shift)
{
    return uint8_t(argb >> shift);
}

// An 8x8 target with a depth buffer on a headless OpenGL device, and the
// helpers to draw into it.
class GlPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        device = createGlDevice(windowParameters(kSize, kSize, 0), error);
        if (!device)
            GTEST_SKIP() << "no OpenGL context here: " << error;
        ASSERT_EQ(device->createRenderTarget(kSize, kSize, Format::A8R8G8B8, 0, 0, false, &target), Result::Ok);
        ASSERT_EQ(device->setRenderTarget(0, target), Result::Ok);
        const VertexElement color[] = {{0, 0, DeclType::Float4, 0, DeclUsage::Position, 0},
                                       {0, 16, DeclType::Color, 0, DeclUsage::Color, 0},
                                       kDeclEnd};
        const VertexElement textured[] = {{0, 0, DeclType::Float4, 0, DeclUsage::Position, 0},
                                          {0, 16, DeclType::Float2, 0, DeclUsage::TexCoord, 0},
                                          kDeclEnd};
        ASSERT_EQ(device->createVertexDeclaration(color, &colorDecl), Result::Ok);
        ASSERT_EQ(device->createVertexDeclaration(textured, &texturedDecl), Result::Ok);
        colorVs = vertexShader(kColorVertex);
        colorPs = pixelShader(kColorPixel);
        texturedVs = vertexShader(kTexturedVertex);
        texturedPs = pixelShader(kTexturedPixel);
        // No culling and no depth test (the depth buffer is never cleared)
        // unless a case asks for them.
        device->setRenderState(RenderState::CullMode, 1);
        device->setRenderState(RenderState::ZEnable, 0);
        ASSERT_EQ(device->beginScene(), Result::Ok);
    }
    void TearDown() override
    {
        if (!device)
            return;
        for (Object* object :
             std::initializer_list<Object*>{target, colorDecl, texturedDecl, colorVs, colorPs, texturedVs, texturedPs})
            if (object)
                object->release();
        for (Object* object : owned)
            object->release();
    }

    Shader* vertexShader(const std::string& source)
    {
        Shader* shader = nullptr;
        EXPECT_EQ(device->createVertexShader(assemble(source), &shader), Result::Ok) << source;
        return shader;
    }
    Shader* pixelShader(const std::string& source)
    {
        Shader* shader = nullptr;
        EXPECT_EQ(device->createPixelShader(assemble(source), &shader), Result::Ok) << source;
        return shader;
    }
    template <class T>
    Buffer* vertices(const std::vector<T>& data)
    {
        Buffer* buffer = nullptr;
        EXPECT_EQ(device->createVertexBuffer(uint32_t(data.size() * sizeof(T)), 0, Pool::Managed, &buffer), Result::Ok);
        void* bits = nullptr;
        EXPECT_EQ(buffer->lock(0, 0, &bits, 0), Result::Ok);
        std::memcpy(bits, data.data(), data.size() * sizeof(T));
        buffer->unlock();
        owned.push_back(buffer);
        return buffer;
    }
    // Two triangles covering the pixels of r exactly, at depth z.
    static std::vector<ColorVertex> coloredRect(PixelRect r, uint32_t argb, float z = 0.5f)
    {
        const float l = clipX(r.left - 0.5f), t = clipY(r.top - 0.5f), rr = clipX(r.right - 0.5f),
                    b = clipY(r.bottom - 0.5f);
        return {{l, t, z, 1, argb},  {rr, t, z, 1, argb}, {l, b, z, 1, argb},
                {rr, t, z, 1, argb}, {rr, b, z, 1, argb}, {l, b, z, 1, argb}};
    }
    void drawColored(const std::vector<ColorVertex>& data, Shader* ps = nullptr)
    {
        device->setVertexDeclaration(colorDecl);
        device->setVertexShader(colorVs);
        device->setPixelShader(ps ? ps : colorPs);
        device->setStreamSource(0, vertices(data), 0, sizeof(ColorVertex));
        ASSERT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, 0, uint32_t(data.size() / 3)), Result::Ok);
    }
    // The whole target covered, texture coordinates 0..uvMax.
    void drawTextured(Texture* texture, float uvMax = 1.0f)
    {
        const float l = clipX(-0.5f), t = clipY(-0.5f), r = clipX(kSize - 0.5f), b = clipY(kSize - 0.5f);
        const std::vector<TexturedVertex> data = {{l, t, 0.5f, 1, 0, 0},         {r, t, 0.5f, 1, uvMax, 0},
                                                  {l, b, 0.5f, 1, 0, uvMax},     {r, t, 0.5f, 1, uvMax, 0},
                                                  {r, b, 0.5f, 1, uvMax, uvMax}, {l, b, 0.5f, 1, 0, uvMax}};
        device->setVertexDeclaration(texturedDecl);
        device->setVertexShader(texturedVs);
        device->setPixelShader(texturedPs);
        device->setTexture(0, texture);
        device->setStreamSource(0, vertices(data), 0, sizeof(TexturedVertex));
        ASSERT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, 0, 2), Result::Ok);
    }
    // A managed texture with the given texels, row by row.
    Texture* texture(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels)
    {
        Texture* t = nullptr;
        EXPECT_EQ(device->createTexture(width, height, 1, 0, Format::A8R8G8B8, Pool::Managed, &t), Result::Ok);
        LockedRect locked;
        EXPECT_EQ(t->lockRect(0, 0, locked, nullptr, 0), Result::Ok);
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, &texels[y * width], width * 4);
        t->unlockRect(0, 0);
        owned.push_back(t);
        return t;
    }
    std::vector<uint32_t> pixels() { return readBack(*device, target); }
    // Each pixel inside r has inside, each outside has outside.
    static std::vector<uint32_t> expectedRect(PixelRect r, uint32_t inside, uint32_t outside)
    {
        std::vector<uint32_t> expected(kSize * kSize, outside);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                expected[y * kSize + x] = inside;
        return expected;
    }

    std::unique_ptr<Device> device;
    Surface* target = nullptr;
    VertexDeclaration* colorDecl = nullptr;
    VertexDeclaration* texturedDecl = nullptr;
    Shader* colorVs = nullptr;
    Shader* colorPs = nullptr;
    Shader* texturedVs = nullptr;
    Shader* texturedPs = nullptr;
    std::vector<Object*> owned;
};

void expectNear(const std::vector<uint32_t>& actual, const std::vector<uint32_t>& expected, int tolerance,
                const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int(channel(actual[i], shift)) - int(channel(expected[i], shift))) > tolerance) {
                ADD_FAILURE() << what << ": pixel " << i % kSize << "," << i / kSize << " is " << std::hex << actual[i]
                              << ", expected " << expected[i];
                return;
            }
}

} // namespace

TEST_F(GlPixels, ColouredTrianglesCoverTheirPixelsFromTheTopLeft)
{
    // Pixel rectangles given from the top-left, as the graphics library
    // counts them: a target turned over or moved by half a pixel misses.
    const PixelRect cases[] = {{0, 0, 8, 4}, {1, 5, 7, 8}, {3, 2, 4, 3}, {0, 0, 8, 8}};
    for (const PixelRect& r : cases) {
        ASSERT_EQ(device->clear({}, CLEAR_TARGET, 0xFF000000, 1.0f, 0), Result::Ok);
        drawColored(coloredRect(r, 0xFFFF8000));
        EXPECT_EQ(pixels(), expectedRect(r, 0xFFFF8000, 0xFF000000)) << r.left << "," << r.top;
    }
}

TEST_F(GlPixels, CullingDropsCounterClockwiseTrianglesByDefault)
{
    const float l = clipX(-0.5f), t = clipY(-0.5f), r = clipX(7.5f), b = clipY(7.5f);
    // Clockwise on the screen (top-left, top-right, bottom-left) and the reverse.
    const std::vector<ColorVertex> clockwise = {
        {l, t, 0.5f, 1, 0xFFFFFFFF}, {r, t, 0.5f, 1, 0xFFFFFFFF}, {l, b, 0.5f, 1, 0xFFFFFFFF}};
    const std::vector<ColorVertex> counter = {clockwise[0], clockwise[2], clockwise[1]};
    struct Case {
        uint32_t cullMode;
        bool clockwiseShown;
        bool counterShown;
    };
    const Case cases[] = {{1, true, true}, {2, false, true}, {3, true, false}};
    for (const Case& c : cases) {
        device->setRenderState(RenderState::CullMode, c.cullMode);
        for (bool isClockwise : {true, false}) {
            device->clear({}, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
            drawColored(isClockwise ? clockwise : counter);
            const bool shown = pixels()[0] == 0xFFFFFFFF;
            EXPECT_EQ(shown, isClockwise ? c.clockwiseShown : c.counterShown)
                << "cull " << c.cullMode << (isClockwise ? " clockwise" : " counter-clockwise");
        }
    }
}

namespace {

// The texel a sampler reads at texel coordinate i of n along one axis;
// -1 for the border colour.
int addressTexel(int i, int n, uint32_t mode)
{
    switch (mode) {
        case 2: {
            const int m = ((i % (2 * n)) + 2 * n) % (2 * n);
            return m < n ? m : 2 * n - 1 - m;
        }
        case 3:
            return std::clamp(i, 0, n - 1);
        case 4:
            return i < 0 || i >= n ? -1 : i;
        default:
            return ((i % n) + n) % n;
    }
}

// What a sampler returns at (u, v) from a 4x4 texture, point or bilinear.
uint32_t sampleTexture(const std::vector<uint32_t>& texels, float u, float v, bool linear, uint32_t address,
                       uint32_t border)
{
    constexpr int n = 4;
    auto fetch = [&](int x, int y) {
        const int tx = addressTexel(x, n, address), ty = addressTexel(y, n, address);
        return tx < 0 || ty < 0 ? border : texels[ty * n + tx];
    };
    if (!linear)
        return fetch(int(std::floor(u * n)), int(std::floor(v * n)));
    const float x = u * n - 0.5f, y = v * n - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float value =
            channel(fetch(x0, y0), shift) * (1 - fx) * (1 - fy) + channel(fetch(x0 + 1, y0), shift) * fx * (1 - fy) +
            channel(fetch(x0, y0 + 1), shift) * (1 - fx) * fy + channel(fetch(x0 + 1, y0 + 1), shift) * fx * fy;
        out |= uint32_t(std::lround(value)) << shift;
    }
    return out;
}

} // namespace

TEST_F(GlPixels, TexturedQuadSamplesWithEachFilterAndAddressMode)
{
    std::vector<uint32_t> texels(16);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            texels[y * 4 + x] = 0xFF000000 | (x * 80) << 16 | (y * 80) << 8 | (x + y) * 30;
    Texture* source = texture(4, 4, texels);
    constexpr uint32_t kBorder = 0xFF20F040;
    struct Case {
        TextureFilter filter;
        uint32_t address;
        float uvMax;
    };
    // Address modes: 1 wrap, 2 mirror, 3 clamp, 4 border.
    const Case cases[] = {
        {TextureFilter::Point, 1, 1.0f},  {TextureFilter::Linear, 1, 1.0f}, {TextureFilter::Point, 1, 2.0f},
        {TextureFilter::Point, 2, 2.0f},  {TextureFilter::Point, 3, 2.0f},  {TextureFilter::Point, 4, 2.0f},
        {TextureFilter::Linear, 2, 2.0f}, {TextureFilter::Linear, 3, 2.0f}, {TextureFilter::Linear, 4, 2.0f},
    };
    for (const Case& c : cases) {
        for (SamplerState state : {SamplerState::MagFilter, SamplerState::MinFilter})
            device->setSamplerState(0, state, uint32_t(c.filter));
        device->setSamplerState(0, SamplerState::AddressU, c.address);
        device->setSamplerState(0, SamplerState::AddressV, c.address);
        device->setSamplerState(0, SamplerState::BorderColor, kBorder);
        drawTextured(source, c.uvMax);
        std::vector<uint32_t> expected;
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x)
                expected.push_back(sampleTexture(texels, (x + 0.5f) / kSize * c.uvMax, (y + 0.5f) / kSize * c.uvMax,
                                                 c.filter == TextureFilter::Linear, c.address, kBorder));
        expectNear(pixels(), expected, 2,
                   "filter " + std::to_string(uint32_t(c.filter)) + " address " + std::to_string(c.address) +
                       " range " + std::to_string(c.uvMax));
    }
}

TEST_F(GlPixels, AlphaBlendingMixesWithTheTarget)
{
    struct Case {
        uint32_t source, destination, op;
        uint32_t expected;
    };
    // Blend 5/6 source alpha and its inverse, 2 one; op 1 add, 3 reverse subtract.
    const Case cases[] = {
        {5, 6, 1, 0xBF80007F}, // half red over blue
        {2, 2, 1, 0xFFFF00FF}, // red added to blue (alpha 0x80 + 0xFF saturates)
        {2, 2, 3, 0x7F0000FF}, // blue less red: red clamps at 0
    };
    for (const Case& c : cases) {
        device->clear({}, CLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        device->setRenderState(RenderState::AlphaBlendEnable, 1);
        device->setRenderState(RenderState::SrcBlend, c.source);
        device->setRenderState(RenderState::DestBlend, c.destination);
        device->setRenderState(RenderState::BlendOp, c.op);
        drawColored(coloredRect({0, 0, 8, 8}, 0x80FF0000));
        expectNear(pixels(), std::vector<uint32_t>(kSize * kSize, c.expected), 1, "blend " + std::to_string(c.source));
    }
    device->setRenderState(RenderState::AlphaBlendEnable, 0);
}

TEST_F(GlPixels, DepthTestUsesTheZeroToOneClipRange)
{
    Surface* depth = nullptr;
    ASSERT_EQ(device->createDepthStencilSurface(kSize, kSize, Format::D24S8, 0, 0, false, &depth), Result::Ok);
    owned.push_back(depth);
    device->setDepthStencilSurface(depth);
    device->setRenderState(RenderState::ZEnable, 1);
    struct Case {
        float clearZ;
        uint32_t func;
        float z;
        bool drawn;
    };
    // Func 2 less, 8 always. Depth outside 0..1 is clipped away whatever
    // the test; OpenGL's own range would keep -0.25.
    const Case cases[] = {{0.5f, 2, 0.25f, true}, {0.5f, 2, 0.75f, false},  {0.3f, 2, 0.4f, false},
                          {0.6f, 2, 0.55f, true}, {1.0f, 8, -0.25f, false}, {1.0f, 8, 1.25f, false},
                          {1.0f, 8, 0.0f, true}};
    for (const Case& c : cases) {
        device->clear({}, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, c.clearZ, 0);
        device->setRenderState(RenderState::ZFunc, c.func);
        drawColored(coloredRect({2, 2, 6, 6}, 0xFFFFFFFF, c.z));
        EXPECT_EQ(pixels()[4 * kSize + 4] == 0xFFFFFFFF, c.drawn) << "clear " << c.clearZ << " z " << c.z;
    }
}

TEST_F(GlPixels, StencilMasksLaterDraws)
{
    Surface* depth = nullptr;
    ASSERT_EQ(device->createDepthStencilSurface(kSize, kSize, Format::D24S8, 0, 0, false, &depth), Result::Ok);
    owned.push_back(depth);
    device->setDepthStencilSurface(depth);
    device->clear({}, CLEAR_TARGET | CLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    // Mark the left half with 1 without touching the colour.
    device->setRenderState(RenderState::StencilEnable, 1);
    device->setRenderState(RenderState::StencilFunc, 8);
    device->setRenderState(RenderState::StencilPass, 3);
    device->setRenderState(RenderState::StencilRef, 1);
    device->setRenderState(RenderState::ColorWriteEnable, 0);
    drawColored(coloredRect({0, 0, 4, 8}, 0xFFFFFFFF));
    // Then draw everywhere where the mark is (func 3 equal) and, in a second
    // pass, where it is not (func 6 not equal).
    device->setRenderState(RenderState::ColorWriteEnable, 0xF);
    device->setRenderState(RenderState::StencilPass, 1);
    device->setRenderState(RenderState::StencilFunc, 3);
    drawColored(coloredRect({0, 0, 8, 8}, 0xFF00FF00));
    device->setRenderState(RenderState::StencilFunc, 6);
    drawColored(coloredRect({0, 4, 8, 8}, 0xFFFF0000));
    std::vector<uint32_t> expected = expectedRect({0, 0, 4, 8}, 0xFF00FF00, 0xFF000000);
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            expected[y * kSize + x] = 0xFFFF0000;
    EXPECT_EQ(pixels(), expected);
}

TEST_F(GlPixels, RenderToTextureReadsBackTheRightWayUp)
{
    Texture* rendered = nullptr;
    ASSERT_EQ(device->createTexture(4, 4, 1, USAGE_RENDERTARGET, Format::A8R8G8B8, Pool::Default, &rendered),
              Result::Ok);
    owned.push_back(rendered);
    Surface* level = nullptr;
    ASSERT_EQ(rendered->getSurface(0, 0, &level), Result::Ok);
    owned.push_back(level);
    // Top-left texel red, the rest blue, drawn into the texture.
    ASSERT_EQ(device->setRenderTarget(0, level), Result::Ok);
    device->clear({}, CLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    const Rect topLeft{0, 0, 1, 1};
    device->clear(std::span(&topLeft, 1), CLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    std::vector<uint32_t> texels = readBack(*device, level);
    EXPECT_EQ(texels[0], 0xFFFF0000u);
    EXPECT_EQ(texels[15], 0xFF0000FFu);
    // Sampled with v = 0 at the top: the red texel lands top-left.
    ASSERT_EQ(device->setRenderTarget(0, target), Result::Ok);
    drawTextured(rendered);
    EXPECT_EQ(pixels(), expectedRect({0, 0, 2, 2}, 0xFFFF0000, 0xFF0000FF));
}

TEST_F(GlPixels, InstancedDrawRepeatsTheMeshPerInstance)
{
    // One pixel-sized square, three instances moved along the diagonal.
    const std::vector<ColorVertex> square = coloredRect({0, 0, 2, 2}, 0xFFFFFFFF);
    const float step = 2.0f * 3 / kSize;
    struct Offset {
        float x, y, z, w;
    };
    const std::vector<Offset> offsets = {{0, 0, 0, 0}, {step, -step, 0, 0}, {2 * step, -2 * step, 0, 0}};
    const VertexElement elements[] = {{0, 0, DeclType::Float4, 0, DeclUsage::Position, 0},
                                      {1, 0, DeclType::Float4, 0, DeclUsage::TexCoord, 1},
                                      kDeclEnd};
    VertexDeclaration* declaration = nullptr;
    ASSERT_EQ(device->createVertexDeclaration(elements, &declaration), Result::Ok);
    owned.push_back(declaration);
    Shader* vs = vertexShader(kInstancedVertex);
    Shader* ps = pixelShader(kConstantPixel);
    owned.push_back(vs);
    owned.push_back(ps);
    Buffer* indices = nullptr;
    ASSERT_EQ(device->createIndexBuffer(12, 0, Format::Index16, Pool::Managed, &indices), Result::Ok);
    owned.push_back(indices);
    void* bits = nullptr;
    indices->lock(0, 0, &bits, 0);
    const uint16_t order[] = {0, 1, 2, 3, 4, 5};
    std::memcpy(bits, order, sizeof(order));
    indices->unlock();
    const float white[4] = {1, 1, 1, 1};
    device->setPixelShaderConstants(0, white);
    device->clear({}, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->setVertexDeclaration(declaration);
    device->setVertexShader(vs);
    device->setPixelShader(ps);
    device->setStreamSource(0, vertices(square), 0, sizeof(ColorVertex));
    device->setStreamSource(1, vertices(offsets), 0, sizeof(Offset));
    device->setIndices(indices);
    device->setStreamSourceFreq(0, STREAMSOURCE_INDEXEDDATA | 3);
    device->setStreamSourceFreq(1, STREAMSOURCE_INSTANCEDATA | 1);
    ASSERT_EQ(device->drawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 6, 0, 2), Result::Ok);
    device->setStreamSourceFreq(0, 1);
    device->setStreamSourceFreq(1, 1);
    std::vector<uint32_t> expected(kSize * kSize, 0xFF000000);
    for (int i = 0; i < 3; ++i)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                expected[(3 * i + y) * kSize + 3 * i + x] = 0xFFFFFFFF;
    EXPECT_EQ(pixels(), expected);
}

TEST_F(GlPixels, SrgbReadsAndWritesConvertOnlyWhenAsked)
{
    Texture* grey = texture(4, 4, std::vector<uint32_t>(16, 0xFF808080));
    // 0x80 as sRGB is 0.2158 linear, 0x37 in eight bits.
    struct Case {
        uint32_t srgbRead;
        uint32_t srgbWrite;
        uint32_t expected;
    };
    const Case cases[] = {{0, 0, 0xFF808080}, {1, 0, 0xFF373737}, {1, 1, 0xFF808080}, {0, 1, 0xFFBCBCBC}};
    for (const Case& c : cases) {
        device->setSamplerState(0, SamplerState::SrgbTexture, c.srgbRead);
        device->setRenderState(RenderState::SrgbWriteEnable, c.srgbWrite);
        drawTextured(grey);
        expectNear(pixels(), std::vector<uint32_t>(kSize * kSize, c.expected), 1,
                   "read " + std::to_string(c.srgbRead) + " write " + std::to_string(c.srgbWrite));
    }
    device->setRenderState(RenderState::SrgbWriteEnable, 0);
}

TEST_F(GlPixels, OcclusionQueryCountsTheDrawnPixels)
{
    Query* query = nullptr;
    ASSERT_EQ(device->createQuery(QueryType::Occlusion, &query), Result::Ok);
    owned.push_back(query);
    ASSERT_EQ(query->issue(ISSUE_BEGIN), Result::Ok);
    drawColored(coloredRect({1, 1, 7, 5}, 0xFFFFFFFF));
    ASSERT_EQ(query->issue(ISSUE_END), Result::Ok);
    uint32_t count = 0;
    Result result = Result::NotReady;
    for (int poll = 0; poll < 100000 && result == Result::NotReady; ++poll)
        result = query->getData(&count, 4, GETDATA_FLUSH);
    ASSERT_EQ(result, Result::Ok);
    EXPECT_EQ(count, 24u);
}

TEST_F(GlPixels, ShaderConstantsAndRefusedShaders)
{
    Shader* constant = pixelShader(kConstantPixel);
    owned.push_back(constant);
    const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    ASSERT_EQ(device->setPixelShaderConstants(0, orange), Result::Ok);
    device->clear({}, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    drawColored(coloredRect({0, 0, 8, 8}, 0xFFFFFFFF), constant);
    expectNear(pixels(), std::vector<uint32_t>(kSize * kSize, 0xFFFF8000), 1, "constant c0");
    // Byte code with the right frame but an opcode MojoShader refuses, and a
    // vertex program offered as a pixel one: each fails on its own.
    std::vector<uint8_t> bad = assemble(kConstantPixel);
    const uint32_t bogus = 0x0000FFF0;
    std::memcpy(bad.data() + 4, &bogus, 4);
    Shader* refused = nullptr;
    EXPECT_EQ(device->createPixelShader(bad, &refused), Result::InvalidCall);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(device->createPixelShader(assemble(kColorVertex), &refused), Result::InvalidCall);
    // The device goes on drawing.
    drawColored(coloredRect({0, 0, 8, 8}, 0xFF00FF00));
    EXPECT_EQ(pixels()[0], 0xFF00FF00u);
}
