// GUI draws rendered by the render system on the OpenGL back end's
// headless context with a small GUI shader set of our own in shader
// assembly: the GUI technique's pixel function names the pixel and
// sampling switches and the texture input, so each pixel variant, with a
// texture or without, is its own program, whose bindings put the constant
// block in c0-c7 and the texture in s0. The pixels are compared with what
// the test computes. Skipped without EGL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/resource_system.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_font.h"
#include "engine/gui/gui_font_filter.h"
#include "engine/gui/gui_inst_message.h"
#include "engine/gui/gui_message_draw.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_unit.h"
#include "engine/render/draw.h"
#include "engine/render/input_layout.h"
#include "engine/render/shader_system.h"
#include "engine/render/state_object.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_buffer.h"
#include "tests/fixtures/gfd_writer.h"
#include "tests/fixtures/gl_render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"
#include "tests/fixtures/tex_writer.h"
#include "tests/platform/gfx/shader_assembly.h"
#include "tests/platform/temp_folder.h"

namespace {

using nGUI::Draw;
using nGUI::Vertex;

constexpr uint32_t kSize = 16;

// c0 the 2D transform (scale x, y, offset x, y), c1 the texel
// reciprocals; the colour bytes pass, texel coordinates become 0..1.
const char* const kVertex = "vs_2_0\n"
                            "def c8, 0.5, 1.0, 0.0, 0.0\n"
                            "dcl_position v0\ndcl_normal v1\ndcl_tangent v2\n"
                            "mad r0.xy, v0, c0, c0.zw\nmov r0.z, c8.x\nmov r0.w, c8.y\n"
                            "mov oPos, r0\nmov oD0, v1\nmul oT0.xy, v2, c1\n";
// Pixel variants: plain and colour transform (c2 scale, c3 offset), each
// without and with a texture.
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

void paint(std::vector<uint32_t>& image, int x0, int y0, int x1, int y1, uint32_t argb)
{
    for (int y = std::max(y0, 0); y < std::min(y1, int(kSize)); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, int(kSize)); ++x)
            image[y * kSize + x] = argb;
}

// The GUI's objects in a package: the vertex layout, the constant block
// as one member over c0-c7, the texture input with a point sampler state,
// both switches with their options and the 2D technique whose pass's
// pixel function reads the switches and the texture.
class GUIDrawPixels : public kx::test::GlRenderFixture {
protected:
    GUIDrawPixels() : GlRenderFixture(kSize) {}
    void SetUp() override
    {
        GlRenderFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kx::test::ShaderPackageBuilder b;
        rShader2::Object layout;
        layout.mName = Draw::kVertexLayout;
        layout.mKind = rShader2::KIND_INPUT_LAYOUT;
        constexpr uint32_t kFloat = 1, kByteNormalised = 11;
        layout.mElements = {nDraw::ElementDesc::make(kFloat, 3, 0, 0),
                            nDraw::ElementDesc::make(kByteNormalised, 1, 0, 12),
                            nDraw::ElementDesc::make(kFloat, 2, 0, 16)};
        layouts[0] = b.id(b.add(layout));
        b.buffer(Draw::kConstantBlock, Draw::kConstantFloats, {{"gGUI", kx::test::memberType(3, 8, 4), 0}});
        textureInput = b.texture(Draw::kTextureParam);
        // Point sampling (filter code 0) for the texture's sampler.
        const uint32_t point = b.state("SSGUIPoint", rShader2::KIND_SAMPLER);
        b.at(point).mDesc.assign(nDraw::SamplerState::kDescSize, 0);
        for (uint32_t i = 1; i < 5; ++i)
            pixelOption[i] = b.function(Draw::kPixelOptions[i]);
        pixelSwitch = b.function(Draw::kPixelSwitch);
        for (uint32_t i = 1; i < 3; ++i)
            samplingOption[i] = b.function(Draw::kTextureOptions[i]);
        samplingSwitch = b.function(Draw::kTextureSwitch);
        const uint32_t pixelFunction = b.function("PSGUI", {pixelSwitch, samplingSwitch, textureInput});
        rShader2::Pass pass;
        pass.mFunction[rShader2::STAGE_PIXEL] = pixelFunction;
        technique = b.id(b.technique(Draw::kTechnique2D, {pass}));
        shaders = std::make_unique<sShader2>(b.build(), false);
        // Made programs are found through the program table while
        // variants load on demand.
        shaders->setDynamicShaderLoading(true);
        addPrograms(nullptr);
    }
    void TearDown() override
    {
        for (nDraw::Resource* r : owned)
            r->release();
        owned.clear();
        shaders.reset();
        GlRenderFixture::TearDown();
    }

    // The plain and colour-transform programs under every sampling value
    // and target-format word, for draws with that texture (its identifier
    // is part of the key) or without one.
    void addPrograms(const nDraw::Texture* texture)
    {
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
        // The switches and the texture as the context sets them: a
        // switch's own default under its bare index, an option under its
        // object code; a texture under the input's code with the
        // texture's identifier.
        const sShader2::ParamTable& defaults = shaders->getDefaults();
        sShader2::ParamTable params = defaults;
        if (texture)
            params[textureInput] = {reinterpret_cast<uintptr_t>(texture),
                                    (shaders->makeObjectCode(textureInput) & ~sShader2::kIndexMask) |
                                        (texture->getIdentifier() & 0xFFF)};
        const uint32_t textured = texture ? 1 : 0;
        for (uint32_t variant : {0u, uint32_t(Draw::PS_COLOR_TRANSFORM)}) {
            params[pixelSwitch] = variant ? sShader2::Param{defaults[pixelOption[variant]].mValue,
                                                            shaders->makeObjectCode(pixelOption[variant])}
                                          : sShader2::Param{defaults[pixelSwitch].mValue, pixelSwitch};
            const std::vector<uint8_t> vs = blob(kVertex, {block});
            const std::vector<uint8_t> ps =
                blob(kPixel[textured][variant ? 1 : 0],
                     textured ? std::vector<MOJOSHADER_symbol>{block, sampler} : std::vector<MOJOSHADER_symbol>{block});
            for (uint32_t sampling = 0; sampling < 3; ++sampling) {
                params[samplingSwitch] = sampling ? sShader2::Param{defaults[samplingOption[sampling]].mValue,
                                                                    shaders->makeObjectCode(samplingOption[sampling])}
                                                  : sShader2::Param{defaults[samplingSwitch].mValue, samplingSwitch};
                for (uint32_t formats = 0; formats < 16; ++formats) {
                    uint32_t check = 0;
                    const uint32_t key = shaders->makeShaderKey(technique, 0, params, layouts, formats, &check);
                    ASSERT_NE(shaders->createProgram(key, check, vs, ps, layouts, false), nullptr);
                }
            }
        }
    }
    // One frame whose record draws through a 2D GUI context mapping
    // layout units onto pixels.
    std::vector<uint32_t> renderGUI(const std::function<void(Draw&)>& record)
    {
        return renderFrame([&](cDraw& main) {
            Draw gui(&main, false);
            gui.setTransform2D(kTransform2D);
            record(gui);
        });
    }
    // Records a quad strip through the context.
    void draw(Draw& context, const std::vector<Vertex>& vertices)
    {
        auto* buffer =
            new nDraw::VertexBuffer(uint32_t(vertices.size() * sizeof(Vertex)), nDraw::USAGE_STATIC, vertices.data());
        owned.push_back(buffer);
        EXPECT_TRUE(context.drawBuffers(cDraw::KIND_DRAW, buffer, 0, nullptr, uint32_t(vertices.size()), 0));
    }
    nDraw::Texture* texture(uint32_t width, uint32_t height, const uint32_t* argb)
    {
        auto* t = new nDraw::Texture(width, height, 1, 1, 39, nDraw::USAGE_STATIC, 0, nullptr, 0, argb, 0);
        owned.push_back(t);
        addPrograms(t);
        return t;
    }

    std::unique_ptr<sShader2> shaders;
    uint32_t layouts[5] = {};
    uint32_t technique = 0, textureInput = 0, pixelSwitch = 0, samplingSwitch = 0;
    uint32_t pixelOption[5] = {}, samplingOption[3] = {};
    std::vector<nDraw::Resource*> owned;
};

constexpr uint32_t kColours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

std::vector<uint32_t> quadrants(const uint32_t (&colours)[4])
{
    std::vector<uint32_t> image(kSize * kSize);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
            image[y * kSize + x] = colours[(y >= kSize / 2) * 2 + (x >= kSize / 2)];
    return image;
}

// Four untextured quads in the corners keep their colours: the vertex
// colour bytes and the 2D transform reach the right pixels through the
// untextured program.
TEST_F(GUIDrawPixels, FourCornerColours)
{
    const float h = kSize / 2.0f;
    const std::vector<uint32_t> image = renderGUI([&](Draw& gui) {
        for (uint32_t i = 0; i < 4; ++i) {
            const float x = float(i % 2) * h, y = float(i / 2) * h;
            draw(gui, quad(x, y, x + h, y + h, kColours[i]));
        }
    });
    EXPECT_EQ(image, quadrants(kColours));
}

// A 2 x 2 texture over the whole target in texel coordinates, tinted by a
// half-grey vertex colour; then the same under two nested colour
// transforms: per channel texel x 128/255, then (r x 0.5 + 0.25, g x 0.5 +
// 0.25) for the nested scale (0.5, 0.5) and offset (0.25, 0.25).
TEST_F(GUIDrawPixels, TexturedQuadAndNestedColourTransform)
{
    nDraw::Texture* t = texture(2, 2, kColours);
    for (bool transformed : {false, true}) {
        const std::vector<uint32_t> image = renderGUI([&](Draw& gui) {
            gui.bindTexture(t);
            if (transformed) {
                gui.pushColorTransform({0.5f, 1, 1, 1}, {0.25f, 0, 0, 0});
                gui.pushColorTransform({1, 0.5f, 1, 1}, {0, 0.25f, 0, 0});
            }
            draw(gui, quad(0, 0, kSize, kSize, 0xFF808080, 2, 2));
        });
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
        const std::vector<uint32_t> wanted = quadrants(expected);
        ASSERT_EQ(image.size(), wanted.size());
        for (size_t p = 0; p < image.size(); ++p)
            for (uint32_t shift = 0; shift < 32; shift += 8)
                ASSERT_LE(std::abs(int(image[p] >> shift & 0xFF) - int(wanted[p] >> shift & 0xFF)), 2)
                    << (transformed ? "transformed" : "plain") << " pixel " << p << ": " << std::hex << image[p]
                    << " vs " << wanted[p];
    }
}

// Scissor masks clip what is drawn inside them: a nested mask draws only
// where it meets the outer one, and the end of the outer mask turns the
// test off again, so a quad after it reaches the whole target.
TEST_F(GUIDrawPixels, ScissorMasksNestAndRestore)
{
    constexpr uint32_t kGreen = 0xFF00FF00, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
    const float edge = float(kSize);
    const std::vector<uint32_t> image = renderGUI([&](Draw& gui) {
        const Draw::ScissorSave outer = gui.beginScissorMask({2, 2, 12, 12});
        draw(gui, quad(0, 0, edge, edge, kGreen));
        const Draw::ScissorSave inner = gui.beginScissorMask({8, 0, 16, 6});
        draw(gui, quad(0, 0, edge, edge, kRed));
        gui.endScissorMask(inner);
        gui.endScissorMask(outer);
        draw(gui, quad(0, 14, edge, edge, kBlue));
    });
    std::vector<uint32_t> expected(kSize * kSize, 0);
    paint(expected, 2, 2, 12, 12, kGreen);
    paint(expected, 8, 2, 12, 6, kRed);
    paint(expected, 0, 14, 16, 16, kBlue);
    EXPECT_EQ(image, expected);
}

// A glyph of a font loaded through the resource system, whose page
// texture holds an opaque white 4 x 4 glyph, drawn with a border filter:
// the filter's pass first, four copies moved diagonally by the distance in
// the border colour, then the glyph in the text colour over them, so the
// glyph keeps a one-pixel border on every side.
TEST_F(GUIDrawPixels, GlyphWithABorder)
{
    constexpr uint32_t kText = 0xFFFF0000, kBorder = 0xFF0000FF;
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    sResource resources(sResource::kDefaultRingSize);
    resources.setRootDirectory(folder.path().c_str());
    resources.setForceBackGround(false);
    // The page: 8 x 8 texels, the glyph's 4 x 4 opaque white.
    kx::test::TexDesc page;
    page.width = page.height = 8;
    page.texels.assign(8 * 8 * 4, 0);
    for (uint32_t y = 0; y < 4; ++y)
        std::fill_n(page.texels.begin() + (y * 8) * 4, 4 * 4, uint8_t(0xFF));
    kx::test::GfdDesc d;
    d.name = "ui\\glyph";
    d.glyphs.push_back(kx::test::gfdGlyph('A', 0, 0, 0, 4, 4, 4));
    std::vector<uint8_t> fontBytes = kx::test::writeFontFiles(folder.path(), d, {page});
    KxMemoryStream stream(fontBytes.data(), uint32_t(fontBytes.size()), KxMemoryStream::FLAG_READ);
    rGUIFont font;
    ASSERT_TRUE(font.load(&stream));
    ASSERT_NE(font.getTexture(0), nullptr);
    addPrograms(font.getTexture(0));

    sGUI gui;
    gui.setFontSlot(0, &font);
    uGUI owner;
    auto* message = static_cast<cGUIInstMessage*>(owner.createInstance(cGUIInstMessage::DTI()));
    owner.addInstance(message);
    message->setFontSize(20, 20);
    message->setColor(rgba(kText)); // colour words hold R, G, B, A bytes
    message->setMessage("A", 1);
    cGUIFontFilterBorder border;
    border.setType(1);
    border.setDistance(1);
    border.setColor(rgba(kBorder));
    cGUIFontFilter* filters[2] = {&border, nullptr};

    nGUI::MessageDraw md;
    Vertex glyph[4] = {};
    gui.beginFrame();
    // The text's origin four pixels right of and above the target's
    // corner, so that the border stays inside.
    constexpr int kShift = 4;
    const std::vector<uint32_t> image = renderGUI([&](Draw& context) {
        context.setTransform2D({kScale, -kScale, kTransform2D.z + kShift * kScale, kTransform2D.w + kShift * kScale});
        nGUI::MessageDraw::Text text;
        text.pageStart = message->getCommands();
        text.color = message->getColor();
        md.draw(context, text, filters, false, true, nullptr);
        const auto* plain = reinterpret_cast<const Vertex*>(gui.getVertexData() + md.getPass(0).mVertices.mOffset);
        std::copy(plain, plain + 4, glyph);
        gui.endFrame();
    });
    // The plain glyph's rectangle on the target, on whole pixels.
    const int x0 = int(glyph[0].x) + kShift, y0 = int(glyph[0].y) - kShift;
    const int x1 = int(glyph[3].x) + kShift, y1 = int(glyph[3].y) - kShift;
    ASSERT_EQ(float(x0 - kShift), glyph[0].x);
    ASSERT_EQ(float(y0 + kShift), glyph[0].y);
    ASSERT_EQ(x1 - x0, 4);
    ASSERT_EQ(y1 - y0, 4);
    ASSERT_TRUE(x0 >= 1 && y0 >= 1 && x1 < int(kSize) && y1 < int(kSize)) << x0 << "," << y0;
    std::vector<uint32_t> expected(kSize * kSize, 0);
    for (int dy : {-1, 1})
        for (int dx : {-1, 1})
            paint(expected, x0 + dx, y0 + dy, x1 + dx, y1 + dy, kBorder);
    paint(expected, x0, y0, x1, y1, kText);
    EXPECT_EQ(image, expected);
    owner.releaseResource();
    gui.setFontSlot(0, nullptr);
}

} // namespace
