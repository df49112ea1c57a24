// GUI draws rendered on the OpenGL back end's headless context with a
// small GUI shader set of our own in shader assembly: the draw context
// records the draws with its constant block, texture and pixel variant,
// the test submits them with the matching shaders and compares the pixels
// with what it computes. Skipped without EGL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/gui/gui_draw.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_buffer.h"
#include "platform/gfx/device_gl.h"
#include "tests/engine/gui/gui_shader_package.h"
#include "tests/platform/gfx/device_test_helpers.h"
#include "tests/platform/gfx/shader_assembly.h"

namespace {

namespace gfx = platform::gfx;
using nGUI::Draw;
using nGUI::Vertex;

constexpr uint32_t kSize = 8;
constexpr uint32_t kClear = 0xFF000000;

// c0 the 2D transform (scale x, y, offset x, y), c1 the texel
// reciprocals; the colour passes, texel coordinates become 0..1.
const char* const kVertex = "vs_2_0\n"
                            "def c8, 0.5, 1.0, 0.0, 0.0\n"
                            "dcl_position v0\ndcl_color v1\ndcl_texcoord v2\n"
                            "mad r0.xy, v0, c0, c0.zw\nmov r0.z, c8.x\nmov r0.w, c8.y\n"
                            "mov oPos, r0\nmov oD0, v1\nmul oT0.xy, v2, c1\n";
// Pixel variants: plain and colour transform (c2 scale, c3 offset), each
// with and without a texture.
const char* const kPixel[2][2] = {
    {"ps_2_0\ndcl v0\nmov oC0, v0\n", "ps_2_0\ndcl v0\nmad r0, v0, c2, c3\nmov oC0, r0\n"},
    {"ps_2_0\ndcl v0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, v0\nmov oC0, r0\n",
     "ps_2_0\ndcl v0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, v0\nmad r0, r0, c2, c3\nmov oC0, r0\n"}};

// Layout units map one to one onto the target's pixels: whole
// coordinates are pixel edges.
constexpr float kScale = 2.0f / kSize;
const KxVector4 kTransform2D{kScale, -kScale, -1.0f - 0.5f * kScale, 1.0f + 0.5f * kScale};

uint32_t rgba(uint32_t argb)
{
    return (argb & 0xFF00FF00) | (argb >> 16 & 0xFF) | (argb & 0xFF) << 16;
}

// A quad over [x0, x1) x [y0, y1) in layout units with texel coordinates.
std::vector<Vertex> quad(float x0, float y0, float x1, float y1, uint32_t argb, float u1 = 0, float v1 = 0)
{
    const uint32_t c = rgba(argb);
    return {{x0, y0, 0, c, 0, 0}, {x1, y0, 0, c, u1, 0}, {x0, y1, 0, c, 0, v1}, {x1, y1, 0, c, u1, v1}};
}

class GUIDrawPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        std::unique_ptr<gfx::Device> device = gfx::createGlDevice(gfx_test::windowParameters(kSize, kSize, 0), error);
        if (!device)
            GTEST_SKIP() << "no OpenGL context here: " << error;
        gl = device.get();
        render = std::make_unique<sRender>(std::move(device), kSize, kSize, 0);
        render->createFrameMemory(1u << 20);
        package = std::make_unique<GUIShaderPackage>();
        ASSERT_EQ(gl->createRenderTarget(kSize, kSize, gfx::Format::A8R8G8B8, 0, 0, false, &target), gfx::Result::Ok);
        const gfx::VertexElement elements[] = {{0, 0, gfx::DeclType::Float3, 0, gfx::DeclUsage::Position, 0},
                                               {0, 12, gfx::DeclType::UByte4N, 0, gfx::DeclUsage::Color, 0},
                                               {0, 16, gfx::DeclType::Float2, 0, gfx::DeclUsage::TexCoord, 0},
                                               gfx::kDeclEnd};
        ASSERT_EQ(gl->createVertexDeclaration(elements, &declaration), gfx::Result::Ok);
        ASSERT_EQ(gl->createVertexShader(gfx_test::assemble(kVertex), &vs), gfx::Result::Ok);
        for (uint32_t t = 0; t < 2; ++t)
            for (uint32_t c = 0; c < 2; ++c)
                ASSERT_EQ(gl->createPixelShader(gfx_test::assemble(kPixel[t][c]), &ps[t][c]), gfx::Result::Ok);
        tags.resize(1024);
        render->beginFrame();
        list.beginList(tags.data(), uint32_t(tags.size()));
    }
    void TearDown() override
    {
        if (!gl)
            return;
        for (nDraw::Resource* r : owned)
            r->release();
        for (gfx::Object* o :
             std::initializer_list<gfx::Object*>{target, declaration, vs, ps[0][0], ps[0][1], ps[1][0], ps[1][1]})
            if (o)
                o->release();
        render->endFrame();
        package.reset();
        render.reset();
    }
    // Records a quad strip through the context from the vertices.
    void draw(Draw& context, const std::vector<Vertex>& vertices)
    {
        auto* buffer =
            new nDraw::VertexBuffer(uint32_t(vertices.size() * sizeof(Vertex)), nDraw::USAGE_STATIC, vertices.data());
        owned.push_back(buffer);
        ASSERT_TRUE(context.drawBuffers(cDraw::KIND_DRAW, buffer, 0, nullptr, uint32_t(vertices.size()), 0));
    }
    nDraw::Texture* texture(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb)
    {
        auto* t = new nDraw::Texture(width, height, 1, 1, 39, nDraw::USAGE_STATIC, 0, nullptr, 0, argb.data(), 0);
        owned.push_back(t);
        return t;
    }
    // Submits the recorded draws in order with the shaders the GUI
    // package pairs with their pixel variant, their constants and
    // texture; the target's pixels.
    std::vector<uint32_t> submit()
    {
        gl->setRenderTarget(0, target);
        gl->setRenderState(gfx::RenderState::CullMode, 1);
        gl->setRenderState(gfx::RenderState::ZEnable, 0);
        for (gfx::SamplerState s : {gfx::SamplerState::MagFilter, gfx::SamplerState::MinFilter})
            gl->setSamplerState(0, s, uint32_t(gfx::TextureFilter::Point));
        gl->clear({}, 1, kClear, 1.0f, 0);
        EXPECT_EQ(gl->beginScene(), gfx::Result::Ok);
        gl->setVertexDeclaration(declaration);
        gl->setVertexShader(vs);
        for (const cDraw::Tag& tag : list.getTags()) {
            const auto* d = static_cast<const cDraw::DrawCommand*>(render->getCommand(tag.mValue));
            if (!d || (d->mHeader >> cDraw::kKindShift & cDraw::kKindMask) != cDraw::KIND_DRAW)
                continue;
            const uintptr_t* values = d->mpShader->values;
            const auto* constants = reinterpret_cast<const float*>(values[0] & ~uintptr_t(0xF));
            const auto* bound = reinterpret_cast<const nDraw::Texture*>(values[1] & ~uintptr_t(0xF));
            const bool transform = values[2] == package->defaultOf(package->pixelOption[Draw::PS_COLOR_TRANSFORM]);
            gl->setVertexShaderConstants(0, {constants, Draw::kConstantFloats});
            gl->setPixelShaderConstants(0, {constants, Draw::kConstantFloats});
            gl->setTexture(0, bound ? bound->getDeviceTexture() : nullptr);
            gl->setPixelShader(ps[bound ? 1 : 0][transform ? 1 : 0]);
            const nDraw::StreamCommand& s = *d->mpStream;
            gl->setStreamSource(0, s.buffers[0]->getVertexBuffer(), s.offsets[0], s.strides[0]);
            EXPECT_EQ(gl->drawPrimitive(gfx::PrimitiveType::TriangleStrip, d->mFirst, d->mCount - 2), gfx::Result::Ok);
        }
        gl->endScene();
        return gfx_test::readBack(*gl, target);
    }
    static std::vector<uint32_t> quadrants(const uint32_t (&colours)[4])
    {
        std::vector<uint32_t> image(kSize * kSize);
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x)
                image[y * kSize + x] = colours[(y >= kSize / 2) * 2 + (x >= kSize / 2)];
        return image;
    }

    gfx::Device* gl = nullptr;
    std::unique_ptr<sRender> render;
    std::unique_ptr<GUIShaderPackage> package;
    gfx::Surface* target = nullptr;
    gfx::VertexDeclaration* declaration = nullptr;
    gfx::Shader* vs = nullptr;
    gfx::Shader* ps[2][2] = {};
    std::vector<nDraw::Resource*> owned;
    std::vector<cDraw::Tag> tags;
    cDraw list;
};

constexpr uint32_t kColours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

// Four untextured quads in the corners keep their colours: the vertex
// colour bytes and the 2D transform reach the right pixels.
TEST_F(GUIDrawPixels, FourCornerColours)
{
    Draw context(&list, false);
    context.setTransform2D(kTransform2D);
    const float h = kSize / 2.0f;
    for (uint32_t i = 0; i < 4; ++i) {
        const float x = float(i % 2) * h, y = float(i / 2) * h;
        draw(context, quad(x, y, x + h, y + h, kColours[i]));
    }
    EXPECT_EQ(submit(), quadrants(kColours));
}

// A 2 x 2 texture over the whole target in texel coordinates, tinted by
// a half-grey vertex colour; then the same under two nested colour
// transforms, computed here.
TEST_F(GUIDrawPixels, TexturedQuadAndNestedColourTransform)
{
    nDraw::Texture* t = texture(2, 2, std::vector<uint32_t>(std::begin(kColours), std::end(kColours)));
    for (bool transformed : {false, true}) {
        list.resetList();
        Draw context(&list, false);
        context.setTransform2D(kTransform2D);
        context.bindTexture(t);
        if (transformed) {
            context.pushColorTransform({0.5f, 1, 1, 1}, {0.25f, 0, 0, 0});
            context.pushColorTransform({1, 0.5f, 1, 1}, {0, 0.25f, 0, 0});
        }
        draw(context, quad(0, 0, kSize, kSize, 0xFF808080, 2, 2));
        // Per channel: texel x 128/255, then (r x 0.5 + 0.25, g x 0.5 +
        // 0.25) for the nested scale (0.5, 0.5) and offset (0.25, 0.25).
        uint32_t expected[4];
        for (uint32_t i = 0; i < 4; ++i) {
            uint32_t pixel = 0xFF000000;
            for (uint32_t channel = 0; channel < 3; ++channel) {
                const uint32_t shift = 16 - 8 * channel;
                float v = float(kColours[i] >> shift & 0xFF) / 255.0f * (128.0f / 255.0f);
                if (transformed && channel < 2)
                    v = v * 0.5f + 0.25f;
                pixel |= uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) << shift;
            }
            expected[i] = pixel;
        }
        const std::vector<uint32_t> image = submit();
        const std::vector<uint32_t> wanted = quadrants(expected);
        ASSERT_EQ(image.size(), wanted.size());
        for (size_t p = 0; p < image.size(); ++p)
            for (uint32_t shift = 0; shift < 32; shift += 8)
                ASSERT_LE(std::abs(int(image[p] >> shift & 0xFF) - int(wanted[p] >> shift & 0xFF)), 2)
                    << (transformed ? "transformed" : "plain") << " pixel " << p << ": " << std::hex << image[p]
                    << " vs " << wanted[p];
    }
}

} // namespace
