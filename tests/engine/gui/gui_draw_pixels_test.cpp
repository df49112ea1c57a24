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
#include "engine/render/input_layout.h"
#include "engine/render/render_system.h"
#include "engine/render/shader_package.h"
#include "engine/render/shader_program.h"
#include "engine/render/state_object.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_buffer.h"
#include "platform/gfx/device_gl.h"
#include "tests/engine/gui/gui_shader_package.h"
#include "tests/fixtures/shader_package_builder.h"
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

// The 2 x 2 texture of kColours drawn over the target, tinted half grey:
// per channel texel x 128/255, then (r x 0.5 + 0.25, g x 0.5 + 0.25) for
// the nested scale (0.5, 0.5) and offset (0.25, 0.25) when transformed.
void expectTinted(const std::vector<uint32_t>& image, bool transformed)
{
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
    std::vector<uint32_t> wanted(kSize * kSize);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
            wanted[y * kSize + x] = expected[(y >= kSize / 2) * 2 + (x >= kSize / 2)];
    ASSERT_EQ(image.size(), wanted.size());
    for (size_t p = 0; p < image.size(); ++p)
        for (uint32_t shift = 0; shift < 32; shift += 8)
            ASSERT_LE(std::abs(int(image[p] >> shift & 0xFF) - int(wanted[p] >> shift & 0xFF)), 2)
                << (transformed ? "transformed" : "plain") << " pixel " << p << ": " << std::hex << image[p] << " vs "
                << wanted[p];
}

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
        expectTinted(submit(), transformed);
    }
}

// The GUI technique packaged with our shaders: its pass names the pixel
// and sampling switches, so each pixel variant is its own program, whose
// bindings put the constant block in c0-c7 and the texture in s0; the
// render system's own frame submits the draw on the device.
const char* const kPackagedVertex = "vs_2_0\n"
                                    "def c8, 0.5, 1.0, 0.0, 0.0\n"
                                    "dcl_position v0\ndcl_normal v1\ndcl_tangent v2\n"
                                    "mad r0.xy, v0, c0, c0.zw\nmov r0.z, c8.x\nmov r0.w, c8.y\n"
                                    "mov oPos, r0\nmov oD0, v1.zyxw\nmul oT0.xy, v2, c1\n";

TEST(GUIDrawPackagedPixels, PixelVariantsDrawThroughTheRenderSystem)
{
    std::string error;
    std::unique_ptr<gfx::Device> device = gfx::createGlDevice(gfx_test::windowParameters(kSize, kSize, 0), error);
    if (!device)
        GTEST_SKIP() << "no OpenGL context here: " << error;
    gfx::Device* gl = device.get();
    sRender render(std::move(device), kSize, kSize, sRender::FLAG_NO_RENDER_THREAD);
    render.createFrameMemory(1u << 20);

    kx::test::ShaderPackageBuilder b;
    rShader2::Object layout;
    layout.mName = Draw::kVertexLayout;
    layout.mKind = rShader2::KIND_INPUT_LAYOUT;
    constexpr uint32_t kFloat = 1, kByteNormalised = 11;
    layout.mElements = {nDraw::ElementDesc::make(kFloat, 3, 0, 0), nDraw::ElementDesc::make(kByteNormalised, 1, 0, 12),
                        nDraw::ElementDesc::make(kFloat, 2, 0, 16)};
    const uint32_t layoutId = b.id(b.add(layout));
    b.buffer(Draw::kConstantBlock, Draw::kConstantFloats, {{"gGUI", kx::test::memberType(3, 8, 4), 0}});
    b.texture(Draw::kTextureParam);
    // Point sampling (filter code 0) for the texture's sampler.
    const uint32_t point = b.state("SSGUIPoint", rShader2::KIND_SAMPLER);
    b.at(point).mDesc.assign(nDraw::SamplerState::kDescSize, 0);
    uint32_t pixelOption[5] = {};
    for (uint32_t i = 1; i < 5; ++i)
        pixelOption[i] = b.function(Draw::kPixelOptions[i]);
    const uint32_t pixelSwitch = b.function(Draw::kPixelSwitch);
    for (uint32_t i = 1; i < 3; ++i)
        b.function(Draw::kTextureOptions[i]);
    const uint32_t samplingSwitch = b.function(Draw::kTextureSwitch);
    const uint32_t pixelFunction = b.function("PSGUI", {pixelSwitch, samplingSwitch});
    rShader2::Pass pass;
    pass.mFunction[rShader2::STAGE_PIXEL] = pixelFunction;
    const uint32_t technique = b.id(b.technique(Draw::kTechnique2D, {pass}));
    auto shaders = std::make_unique<sShader2>(b.build(), false);

    // c0-c7 of the block and the texture's sampler in each program.
    MOJOSHADER_symbol block{};
    block.name = "gGUI";
    block.register_set = MOJOSHADER_SYMREGSET_FLOAT4;
    block.register_count = 8;
    block.info = {MOJOSHADER_SYMCLASS_MATRIX_ROWS, MOJOSHADER_SYMTYPE_FLOAT, 8, 4, 1, 0, nullptr};
    MOJOSHADER_symbol sampler{};
    const std::string samplerName = std::string(Draw::kTextureParam) + "__SSGUIPoint";
    sampler.name = samplerName.c_str();
    sampler.register_set = MOJOSHADER_SYMREGSET_SAMPLER;
    sampler.register_count = 1;
    sampler.info = {MOJOSHADER_SYMCLASS_OBJECT, MOJOSHADER_SYMTYPE_SAMPLER2D, 1, 1, 1, 0, nullptr};
    auto blob = [](const char* source, const std::vector<MOJOSHADER_symbol>& symbols) {
        std::vector<uint8_t> out = gfx_test::assemble(source, symbols);
        const uint32_t hash = uint32_t(std::hash<std::string>()(source));
        out.insert(out.begin(), {uint8_t(hash), uint8_t(hash >> 8), uint8_t(hash >> 16), uint8_t(hash >> 24)});
        return out;
    };
    // Made programs are found through the program table while variants
    // load on demand.
    shaders->setDynamicShaderLoading(true);
    const uint32_t layouts[5] = {layoutId, 0, 0, 0, 0};
    // The plain and colour-transform variants under the default sampling;
    // one program per target-format word.
    for (uint32_t variant : {0u, uint32_t(Draw::PS_COLOR_TRANSFORM)}) {
        // The switches as the context selects them: a switch's own default
        // under its bare index, an option under its object code.
        const sShader2::ParamTable& defaults = shaders->getDefaults();
        sShader2::ParamTable params = defaults;
        params[samplingSwitch] = {defaults[samplingSwitch].mValue, samplingSwitch};
        params[pixelSwitch] = variant ? sShader2::Param{defaults[pixelOption[variant]].mValue,
                                                        shaders->makeObjectCode(pixelOption[variant])}
                                      : sShader2::Param{defaults[pixelSwitch].mValue, pixelSwitch};
        for (uint32_t formats = 0; formats < 16; ++formats) {
            uint32_t check = 0;
            const uint32_t key = shaders->makeShaderKey(technique, 0, params, layouts, formats, &check);
            ASSERT_NE(shaders->createProgram(key, check, blob(kPackagedVertex, {block}),
                                             blob(kPixel[1][variant ? 1 : 0], {block, sampler}), layouts, false),
                      nullptr);
        }
    }

    auto* texture = new nDraw::Texture(2, 2, 1, 1, 39, nDraw::USAGE_STATIC, 0, nullptr, 0, kColours, 0);
    const std::vector<Vertex> vertices = quad(0, 0, kSize, kSize, 0xFF808080, 2, 2);
    auto* buffer =
        new nDraw::VertexBuffer(uint32_t(vertices.size() * sizeof(Vertex)), nDraw::USAGE_STATIC, vertices.data());
    for (bool transformed : {false, true}) {
        nDraw::Texture* target = nDraw::Texture::createShared("g", "gui", kSize, kSize, 1, 1, 39, 2, 0, 0);
        struct Recording {
            nDraw::Texture *target, *texture;
            nDraw::VertexBuffer* buffer;
            bool transformed;
            bool drawn = false;
        } recording{target, texture, buffer, transformed};
        render.setRecordHook(
            [](cDraw& main, void* context) {
                auto* r = static_cast<Recording*>(context);
                const KxMatrix44 identity;
                main.setRenderTarget(r->target->getRenderTargetView(0), nullptr, 0);
                main.setCamera(identity, identity, {0, 0, int32_t(kSize), int32_t(kSize)}, 1000.0f);
                Draw gui(&main, false);
                gui.setTransform2D(kTransform2D);
                gui.bindTexture(r->texture);
                if (r->transformed) {
                    gui.pushColorTransform({0.5f, 1, 1, 1}, {0.25f, 0, 0, 0});
                    gui.pushColorTransform({1, 0.5f, 1, 1}, {0, 0.25f, 0, 0});
                }
                r->drawn = gui.drawBuffers(cDraw::KIND_DRAW, r->buffer, 0, nullptr, 4, 0);
            },
            &recording);
        render.beginFrame();
        render.move();
        render.endFrame();
        render.setRecordHook(nullptr, nullptr);
        EXPECT_TRUE(recording.drawn);
        expectTinted(gfx_test::readBack(*gl, target->getRenderTargetView(0)->getSurface()), transformed);
        target->release();
    }
    buffer->release();
    texture->release();
}

} // namespace
