#include "engine/render/material_resource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/core/io/memory_stream.h"
#include "engine/render/animation.h"
#include "engine/render/draw.h"
#include "engine/render/material.h"
#include "engine/render/material_constant.h"
#include "engine/render/material_lite.h"
#include "engine/render/material_null.h"
#include "engine/render/material_std.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "tests/fixtures/byte_writer.h"
#include "tests/fixtures/mrl_writer.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

using Curve = rMaterial::CurveDesc;

TEST(MaterialSettings, FileWordsSixAndSevenMoveToTheThreeSettingsWords)
{
    const struct {
        const char* name;
        uint32_t word6, word7;
        uint32_t settings[3];
    } cases[] = {
        {"stencil reference, default light group 7", 0, 0xAB, {0xEAB, 0, 0}},
        {"light group from bits 21-23 when bit 20 is set", 0, 1u << 20 | 5u << 21, {0xB00, 0, 0}},
        {"bits 8-15 to 14-21", 0, 0x3Cu << 8, {0xF0E00, 0, 0}},
        {"bits 29-30 to 23-24, bit 31 to word 2", 0, 0xE0000000, {0x1800E00, 0x40000000, 0}},
        {"bits 24-28 to 26-30", 0, 0x15u << 24, {0x54000E00, 0, 0}},
        {"word 6 bits 21-31", 0xF4A00000, 0, {0x80000E00, 0x29400000, 3}},
        {"word 6 parameter count is not a setting", 0xFFF, 0, {0xE00, 0, 0}},
    };
    for (const auto& c : cases) {
        uint32_t out[3];
        rMaterial::settingsFromWords(c.word6, c.word7, out);
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(out[k], c.settings[k]) << c.name << " word " << k + 1;
    }
}

// Width 8: four samples at x = 0, 1/4, 1/2, 3/4, then four differences
// (the sample at x = 1 only feeds the last difference).
TEST(MaterialCurve, KindsAgainstDirectValues)
{
    const auto pow5 = [](double v) { return v * v * v * v * v; };
    const struct {
        const char* name;
        Curve curve;
        std::function<double(double)> f;
    } cases[] = {
        {"0: constant p", {0, 14, 8, 0, 0.0f, 1.0f, 0.3f, {}, {}}, [](double) { return 0.3; }},
        {"1: x scaled to [2, 4]", {1, 14, 8, 0, 2.0f, 4.0f, 0.0f, {}, {}}, [](double x) { return 2 + 2 * x; }},
        {"2: x^p", {2, 14, 8, 0, 0.0f, 1.0f, 2.0f, {}, {}}, [](double x) { return x * x; }},
        {"3: the same as kind 2", {3, 14, 8, 0, 0.0f, 1.0f, 2.0f, {}, {}}, [](double x) { return x * x; }},
        {"4: Fresnel with p = 0.04",
         {4, 14, 8, 0, 0.0f, 1.0f, 0.04f, {}, {}},
         [&](double x) { return 0.04 + 0.96 * pow5(1 - x); }},
        {"5: eight keys at one level",
         {5,
          14,
          8,
          0,
          0.0f,
          1.0f,
          0.0f,
          {0, 0x2000, 0x4000, 0x6000, 0x8000, 0xA000, 0xC000, 0xFFFF},
          {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000}},
         [](double) { return 32768.0 / 65535.0; }},
    };
    for (const auto& c : cases) {
        float values[rMaterial::kCurveValues] = {};
        ASSERT_EQ(rMaterial::generateCurve(c.curve, values), 8u) << c.name;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(values[i], c.f(i / 4.0), 1e-5) << c.name << " sample " << i;
            EXPECT_NEAR(values[4 + i], c.f((i + 1) / 4.0) - c.f(i / 4.0), 1e-5) << c.name << " difference " << i;
        }
    }
    // Kind 4 reaches p at x = 1: the last difference ends there.
    float values[rMaterial::kCurveValues] = {};
    rMaterial::generateCurve({4, 14, 8, 0, 0.0f, 1.0f, 0.04f, {}, {}}, values);
    EXPECT_NEAR(values[3] + values[7], 0.04, 1e-6);
    EXPECT_FLOAT_EQ(values[0], 1.0f);
}

TEST(MaterialCurve, WidthAndFormatLimits)
{
    float values[rMaterial::kCurveValues];
    std::fill(std::begin(values), std::end(values), -9.0f);
    ASSERT_EQ(rMaterial::generateCurve({1, 14, 256, 0, 0.0f, 1.0f, 0.0f, {}, {}}, values), 256u);
    EXPECT_FLOAT_EQ(values[128], 1.0f / 128) << "the first difference replaces the sample at x = 1";
    EXPECT_FLOAT_EQ(values[127], 127.0f / 128);
    EXPECT_EQ(values[256], -9.0f);
    EXPECT_EQ(rMaterial::generateCurve({1, 14, 512, 0, 0.0f, 1.0f, 0.0f, {}, {}}, values), 512u);
    EXPECT_EQ(rMaterial::generateCurve({1, 13, 8, 0, 0.0f, 1.0f, 0.0f, {}, {}}, values), 0u) << "format 13";
    EXPECT_EQ(rMaterial::generateCurve({1, 14, 513, 0, 0.0f, 1.0f, 0.0f, {}, {}}, values), 0u);
    EXPECT_EQ(rMaterial::generateCurve({1, 14, -2, 0, 0.0f, 1.0f, 0.0f, {}, {}}, values), 0u);
}

// A shader system with the three states, a constant buffer, two textures
// and an option; a file of two materials and one generated texture.
class MaterialFile : public kx::test::RenderFixture {
protected:
    MaterialFile()
    {
        auto& b = mBuilder;
        mBlend = b.state("bsAlpha", rShader2::KIND_BLEND);
        mDepth = b.state("dsOn", rShader2::KIND_DEPTHSTENCIL);
        mRaster = b.state("rsBack", rShader2::KIND_RASTERIZER);
        mBuffer = b.buffer("CBMaterial", 4);
        mAlbedo = b.texture("tAlbedo");
        mLut = b.texture("tLUT");
        mOption = b.function("OptFog");
        mSwitch = b.function("SwFog", {mOption});
        mShaders = std::make_unique<sShader2>(b.build(), false);

        Curve curve{1, 14, 8, 0, 0.0f, 1.0f, 0.0f, {}, {}};
        mDesc.textures = {{0, "", curve}};
        kx::test::MrlMaterialDesc body;
        body.classId = nDraw::Material::DTI().getID();
        body.name = "body";
        body.blend = id(mBlend);
        body.depthStencil = id(mDepth);
        body.rasterizer = id(mRaster);
        body.word7 = 0x42;
        body.factor[0] = 0.5f;
        body.parameters = {{rMaterial::PARAM_INLINE, 48, id(mBuffer)},
                           {rMaterial::PARAM_TEXTURE, 1, id(mLut)},
                           {rMaterial::PARAM_TEXTURE, 0, id(mAlbedo)},
                           {rMaterial::PARAM_OBJECT, id(mOption), id(mSwitch)}};
        body.inlineData = {0x3F800000, 0, 0, 0};
        body.animation = {1, 8, 0, 0, 0, 0};
        kx::test::MrlMaterialDesc none = body;
        none.classId = nDraw::MaterialNull::DTI().getID();
        none.name = "none";
        none.parameters.clear();
        none.inlineData.clear();
        none.animation.clear();
        mDesc.materials = {body, none};
    }
    uint32_t id(uint32_t index) const { return mBuilder.id(index); }
    static bool load(rMaterial& r, std::vector<uint8_t> bytes)
    {
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        return r.load(&stream);
    }

    kx::test::ShaderPackageBuilder mBuilder;
    uint32_t mBlend = 0, mDepth = 0, mRaster = 0, mBuffer = 0, mAlbedo = 0, mLut = 0, mOption = 0, mSwitch = 0;
    std::unique_ptr<sShader2> mShaders;
    kx::test::MrlDesc mDesc;
};

TEST_F(MaterialFile, CreatesMaterialsWithStatesSettingsAndParameters)
{
    rMaterial r;
    ASSERT_TRUE(load(r, kx::test::writeMrl(mDesc).bytes));
    EXPECT_STREQ(r.getExtension(), "mrl");
    EXPECT_EQ(r.getTextureNum(), 1u);
    ASSERT_NE(r.getGeneratedTexture(0), nullptr);
    EXPECT_EQ(r.findMaterial("body"), mShaders->getNullMaterial()) << "no material before after-load";
    ASSERT_TRUE(r.afterLoad());
    ASSERT_EQ(r.getMaterialNum(), 2u);

    nDraw::Material* body = r.findMaterial("body");
    ASSERT_EQ(body, r.getMaterial(0));
    EXPECT_EQ(body->getBlendState(), id(mBlend));
    EXPECT_EQ(body->getDepthStencilState(), id(mDepth));
    EXPECT_EQ(body->getRasterizerState(), id(mRaster));
    EXPECT_EQ(body->getSettings(1) & nDraw::Material::kStencilMask, 0x42u);
    EXPECT_EQ(body->getBlendFactor()[0], 0.5f);
    const auto& p = body->getParameters();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].mWord >> 20, mBuffer) << "the shader system's index in bits 20-31";
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(p[0].mValue), 0x3F800000u) << "the inline data";
    EXPECT_EQ(p[1].mValue, reinterpret_cast<uintptr_t>(r.getGeneratedTexture(0)));
    EXPECT_EQ(p[1].mId >> 12, id(mLut) >> 12);
    EXPECT_EQ(p[2].mValue, mShaders->getDefaults()[mAlbedo].mValue) << "index 0: the default";
    EXPECT_EQ(p[2].mId, id(mAlbedo));
    EXPECT_EQ(p[3].mValue, mShaders->getDefaults()[mOption].mValue);
    EXPECT_EQ(p[3].mId, (id(mSwitch) & ~0xFFFu) | mOption);

    EXPECT_EQ(r.getMaterial(1)->getKind(), nDraw::MaterialNull::kKind);
    EXPECT_EQ(r.findMaterial("nothing"), mShaders->getNullMaterial()) << "never null";
    r.unload();
    EXPECT_EQ(r.getMaterialNum(), 0u);
    EXPECT_EQ(r.findMaterial("body"), mShaders->getNullMaterial());
}

TEST_F(MaterialFile, RefusesBrokenFiles)
{
    using File = std::vector<uint8_t>;
    const kx::test::MrlFile good = kx::test::writeMrl(mDesc);
    const uint32_t past = uint32_t(good.bytes.size());
    const uint32_t curve = good.textures + 12;
    const uint32_t body = good.materials;
    const uint32_t params = good.parameterTables[0];
    const uint32_t anim = good.animations[0];
    const struct {
        const char* name;
        std::function<void(File&)> damage;
    } cases[] = {
        {"wrong magic", [](File& b) { b[0] = 'X'; }},
        {"version 33", [](File& b) { b[4] = 33; }},
        {"texture table past the end", [past](File& b) { kx::test::patch32(b, 20, past - 8); }},
        {"material table past the end", [past](File& b) { kx::test::patch32(b, 24, past - 8); }},
        {"more materials than the file holds", [](File& b) { kx::test::patch32(b, 8, 1000); }},
        {"curve width -1", [&](File& b) { kx::test::patch32(b, curve + 8, 0xFFFFFFFF); }},
        {"curve width 513", [&](File& b) { kx::test::patch32(b, curve + 8, 513); }},
        {"more levels than the full chain", [&](File& b) { kx::test::patch32(b, curve + 12, 5); }},
        {"unknown texture class", [&](File& b) { kx::test::patch32(b, good.textures, 0x7777); }},
        {"parameter block past the file", [&](File& b) { kx::test::patch32(b, body + 8, past); }},
        {"parameters past their block", [&](File& b) { kx::test::patch32(b, body + 24, 0xFFF); }},
        {"inline data past the block", [&](File& b) { kx::test::patch32(b, params + 4, 200); }},
        {"texture index past the table", [&](File& b) { kx::test::patch32(b, params + 16, 2); }},
        {"unknown parameter kind", [&](File& b) { kx::test::patch32(b, params, 7); }},
        {"animation entries past the file", [&](File& b) { kx::test::patch32(b, anim, 0x10000); }},
        {"animation entry past the file", [&](File& b) { kx::test::patch32(b, anim + 4, 0x10000); }},
        {"animation tracks past the file", [&](File& b) { kx::test::patch32(b, anim + 8 + 4, 0xFFFFu << 2); }},
        {"animation code list past the file",
         [&](File& b) {
             kx::test::patch32(b, anim + 8 + 4, 3u << 18);
             kx::test::patch32(b, anim + 8 + 8, 0x10000);
         }},
    };
    for (const auto& c : cases) {
        File bytes = good.bytes;
        c.damage(bytes);
        rMaterial r;
        ASSERT_TRUE(load(r, good.bytes));
        EXPECT_FALSE(load(r, bytes)) << c.name;
        EXPECT_EQ(r.getMaterialNum(), 0u) << c.name;
        EXPECT_EQ(r.getTextureNum(), 0u) << c.name;
    }
    for (size_t n = 0; n < good.bytes.size(); ++n) {
        rMaterial r;
        EXPECT_FALSE(load(r, File(good.bytes.begin(), good.bytes.begin() + n))) << "cut at " << n;
    }
}

// Only a curve of the lookup format with a width makes a texture; a
// parameter naming an empty entry binds none.
TEST_F(MaterialFile, CurvesOfAnotherFormatOrNoWidthMakeNoTexture)
{
    for (const Curve& curve :
         {Curve{1, 13, 8, 0, 0.0f, 1.0f, 0.0f, {}, {}}, Curve{1, 14, 0, 0, 0.0f, 1.0f, 0.0f, {}, {}}}) {
        kx::test::MrlDesc d = mDesc;
        d.textures[0].curve = curve;
        rMaterial r;
        ASSERT_TRUE(load(r, kx::test::writeMrl(d).bytes));
        EXPECT_EQ(r.getGeneratedTexture(0), nullptr) << curve.mFormat << " " << curve.mWidth;
        ASSERT_TRUE(r.afterLoad());
        EXPECT_EQ(r.getMaterial(0)->getParameters()[1].mValue, 0u);
        EXPECT_EQ(r.getMaterial(0)->getParameters()[1].mId, 0u);
    }
}

// A material keeps its own copy of its constant blocks: a copy and the
// file never share them, and a block shorter in the file than the shader
// reads it is padded with zeros.
TEST_F(MaterialFile, ConstantBlocksAreTheMaterialsOwnAndCopiesGetTheirOwn)
{
    kx::test::MrlDesc d = mDesc;
    d.materials[0].word7 = 0x42 | 1u << 29;
    rMaterial r;
    ASSERT_TRUE(load(r, kx::test::writeMrl(d).bytes));
    ASSERT_TRUE(r.afterLoad());
    nDraw::Material* body = r.getMaterial(0);
    float* block = body->findParameter(id(mBuffer));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) & 0xF, 0u) << "16-byte aligned";
    EXPECT_EQ(block[0], 1.0f);
    EXPECT_EQ(body->findParameter(mBuffer), block) << "found by the slot bits alone";
    EXPECT_EQ(body->findParameter(id(mLut)), nullptr) << "a texture is no constant block";
    EXPECT_EQ(r.getMaterial(1)->findParameter(id(mBuffer)), nullptr);

    std::unique_ptr<nDraw::Material> copy(body->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->getDTI()->isSameClass(body->getDTI()));
    // Flag bits 22 and 25 are a new material's.
    constexpr uint32_t kNewBits = nDraw::Material::kFlagConstantBlend | nDraw::Material::kFlagDepthMapSkip;
    EXPECT_EQ(copy->getSettings(1) & ~kNewBits, body->getSettings(1) & ~kNewBits);
    EXPECT_EQ(copy->getSettings(1) & kNewBits, nDraw::Material::kDefaultFlags & kNewBits);
    for (uint32_t w = 2; w <= 3; ++w)
        EXPECT_EQ(copy->getSettings(w), body->getSettings(w)) << "settings word " << w;
    EXPECT_EQ(copy->getBlendState(), body->getBlendState());
    EXPECT_EQ(copy->getDepthStencilState(), body->getDepthStencilState());
    EXPECT_EQ(copy->getRasterizerState(), body->getRasterizerState());
    EXPECT_TRUE(body->isFirstTime());
    EXPECT_FALSE(copy->isFirstTime());
    ASSERT_EQ(copy->getParameters().size(), body->getParameters().size());
    for (size_t i = 1; i < body->getParameters().size(); ++i) {
        EXPECT_EQ(copy->getParameters()[i].mValue, body->getParameters()[i].mValue) << i;
        EXPECT_EQ(copy->getParameters()[i].mId, body->getParameters()[i].mId) << i;
    }
    float* copied = copy->findParameter(id(mBuffer));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, block);
    copied[0] = 5.0f;
    EXPECT_EQ(block[0], 1.0f) << "the source keeps its value";

    // A block at the end of the file's data reads its whole described
    // size (4 words) from the material.
    kx::test::MrlDesc shortBlock = mDesc;
    shortBlock.materials[0].inlineData = {0x40000000};
    rMaterial s;
    ASSERT_TRUE(load(s, kx::test::writeMrl(shortBlock).bytes));
    ASSERT_TRUE(s.afterLoad());
    const float* padded = s.getMaterial(0)->findParameter(id(mBuffer));
    ASSERT_NE(padded, nullptr);
    EXPECT_EQ(padded[0], 2.0f);
    EXPECT_EQ(padded[3], 0.0f);
}

// The constant state puts the technique, the mode and every parameter on
// the list.
TEST_F(MaterialFile, ConstantStateBindsTheParametersOnTheList)
{
    render().createFrameMemory(1u << 20);
    std::vector<cDraw::Tag> tags(64);
    cDraw list;
    list.beginList(tags.data(), uint32_t(tags.size()));
    rMaterial r;
    ASSERT_TRUE(load(r, kx::test::writeMrl(mDesc).bytes));
    ASSERT_TRUE(r.afterLoad());
    nDraw::Material* body = r.getMaterial(0);
    body->setConstantState(&list, 2);
    EXPECT_EQ(list.getVariant(), 2u);
    EXPECT_EQ(list.getState().techniqueId, body->getKind());
    // A slot already holding the value keeps its id (the list writes
    // only what differs).
    for (const nDraw::Material::Parameter& p : body->getParameters()) {
        EXPECT_EQ(list.getParam(p.getSlot()).mValue, p.mValue) << p.getSlot();
        if (p.mValue != mShaders->getDefaults()[p.getSlot()].mValue) {
            EXPECT_EQ(list.getParam(p.getSlot()).mId, p.mId) << p.getSlot();
        }
    }
}

// A material's animation block becomes its animation object, with block
// ids, track targets and state keys named by the shader system's codes;
// copies share it.
TEST_F(MaterialFile, AnimationBlocksBecomeTheMaterialsAnimation)
{
    const auto hash = [this](uint32_t index) { return id(index) & ~0xFFFu; };
    kx::test::MrlDesc d = mDesc;
    d.materials[0].animation = {1,
                                8,
                                10,
                                2u << 2 | 1u << 18,
                                32,
                                0,
                                36,
                                56,
                                hash(mBuffer),
                                hash(mBuffer),
                                nDraw::Animation::TRACK_FLOAT | 1u << 8,
                                0,
                                0,
                                0x3F800000,
                                hash(mDepth),
                                nDraw::Animation::TRACK_STATE | 1u << 8,
                                0,
                                hash(mRaster)};
    rMaterial r;
    ASSERT_TRUE(load(r, kx::test::writeMrl(d).bytes));
    ASSERT_TRUE(r.afterLoad());
    const nDraw::Animation* a = r.getMaterial(0)->getAnimation();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(r.getMaterial(1)->getAnimation(), nullptr);
    ASSERT_EQ(a->getSequenceNum(), 1u);
    const nDraw::Animation::Sequence& s = a->getSequence(0);
    EXPECT_EQ(a->getBlockId(s, 0), id(mBuffer));
    EXPECT_EQ(a->getTrack(s, 0).target, id(mBuffer));
    const nDraw::Animation::Track state = a->getTrack(s, 1);
    EXPECT_EQ(state.target, id(mDepth));
    EXPECT_EQ(a->evaluate(state, 0.0f, s.length).word, id(mRaster));
    std::unique_ptr<nDraw::Material> copy(r.getMaterial(0)->clone());
    EXPECT_EQ(copy->getAnimation(), a);

    // A track running past the file is refused at load.
    kx::test::MrlDesc broken = d;
    broken.materials[0].animation[15] = nDraw::Animation::TRACK_STATE | 2u << 8;
    EXPECT_FALSE(load(r, kx::test::writeMrl(broken).bytes));
}

// Each class a file names is created with its own kind code.
TEST_F(MaterialFile, ClassesCarryTheirKindCodes)
{
    const struct {
        const KxDTI* type;
        uint32_t kind;
    } cases[] = {
        {&nDraw::Material::DTI(), 0},
        {&nDraw::MaterialNull::DTI(), 0x4AF70B47},
        {&nDraw::MaterialConstant::DTI(), 0x56870B59},
        {&nDraw::MaterialStd::DTI(), 0x25FCFB54},
        {&nDraw::MaterialStdEst::DTI(), 0xC111EB57},
        {&nDraw::MaterialStdPN::DTI(), 0x9F515B5A},
        {&nDraw::MaterialStdDM::DTI(), 0xE73FAB5C},
        {&nDraw::MaterialHud::DTI(), 0xA221FB7F},
        {&nDraw::MaterialConstantLite::DTI(), 0x3EEF1B82},
        {&nDraw::MaterialStdLite::DTI(), 0x4ED89B81},
        {&nDraw::MaterialToonSM::DTI(), 0x1059FB83},
    };
    for (const auto& c : cases) {
        kx::test::MrlDesc d = mDesc;
        d.materials[1].classId = c.type->getID();
        rMaterial r;
        ASSERT_TRUE(load(r, kx::test::writeMrl(d).bytes)) << c.type->getName();
        ASSERT_TRUE(r.afterLoad()) << c.type->getName();
        ASSERT_TRUE(r.getMaterial(1)->getDTI()->isSameClass(c.type)) << c.type->getName();
        EXPECT_EQ(r.getMaterial(1)->getKind(), c.kind) << c.type->getName();
    }
}

TEST_F(MaterialFile, AfterLoadRefusesNamesTheShaderSystemDoesNotKnow)
{
    const struct {
        const char* name;
        std::function<void(kx::test::MrlMaterialDesc&)> change;
    } cases[] = {
        {"blend state", [](kx::test::MrlMaterialDesc& m) { m.blend = 0xFFFFF000; }},
        {"rasterizer state", [](kx::test::MrlMaterialDesc& m) { m.rasterizer = 0; }},
        {"parameter name", [](kx::test::MrlMaterialDesc& m) { m.parameters[0].nameCode = 0xFFFFF000; }},
        {"object code", [](kx::test::MrlMaterialDesc& m) { m.parameters[3].value = 0xFFFFF000; }},
        {"class that is not a material", [](kx::test::MrlMaterialDesc& m) { m.classId = rMaterial::DTI().getID(); }},
    };
    for (const auto& c : cases) {
        kx::test::MrlDesc d = mDesc;
        c.change(d.materials[0]);
        rMaterial r;
        ASSERT_TRUE(load(r, kx::test::writeMrl(d).bytes)) << c.name;
        EXPECT_FALSE(r.afterLoad()) << c.name;
    }
}

} // namespace
