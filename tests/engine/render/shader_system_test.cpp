#include "engine/render/shader_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <unordered_map>

#include "engine/core/object/crc32.h"
#include "engine/framework/area.h"
#include "engine/render/input_layout.h"
#include "engine/render/material_null.h"
#include "engine/render/shader_package.h"
#include "engine/render/shader_program.h"
#include "engine/render/state_object.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_code_writer.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

using kx::test::ShaderPackageBuilder;

std::unique_ptr<sShader2> makeShaders(const ShaderPackageBuilder& b)
{
    return std::make_unique<sShader2>(b.build(), false);
}

TEST(Shader2, PlatformNamesAndTheAreasFolder)
{
    // Without a shader system areas take the name of the platform without
    // a render system.
    EXPECT_STREQ(cArea::getShaderPlatformName(), "DX9");
    auto shaders = makeShaders(ShaderPackageBuilder());
    const struct {
        int32_t platform;
        const char* name;
    } cases[] = {{0, "DX9"},  {2, "DX9"},  {3, "DX10"},       {4, "DX101"},      {5, "DX11"},
                 {6, "X360"}, {7, "PS3"},  {8, "Undefined"},  {9, "VITA"},       {10, "CAFE"},
                 {11, "PS4"}, {12, "XB1"}, {13, "Undefined"}, {-2, "Undefined"}, {-1, "DX9"}};
    for (const auto& c : cases)
        EXPECT_STREQ(shaders->getPlatformName(c.platform), c.name) << c.platform;
    EXPECT_EQ(shaders->getPlatform(), 2u);
    EXPECT_STREQ(shaders->getTag(), "rf");
    EXPECT_STREQ(cArea::getShaderPlatformName(), "DX9");
    shaders.reset();
    EXPECT_EQ(sShader2::mpInstance, nullptr);
}

TEST(Shader2, AreasFollowTheShaderSystemsPlatform)
{
    class Dx11Shaders : public sShader2 {
    public:
        Dx11Shaders() : sShader2(ShaderPackageBuilder().build(), false) {}
        uint32_t getPlatform() override { return 5; }
    };
    {
        Dx11Shaders shaders;
        EXPECT_STREQ(cArea::getShaderPlatformName(), "DX11");
    }
    EXPECT_STREQ(cArea::getShaderPlatformName(), "DX9");
}

TEST(Shader2DeathTest, MissingPackageAndIdConflictStopTheProgram)
{
    EXPECT_DEATH(
        {
            kx::test::installEchoingFatalHandler();
            sShader2 shaders;
        },
        "fatal: Shader compile failed. system.shader.ShaderPackage");
    // Two names whose hashes agree in the low 20 bits.
    ShaderPackageBuilder b;
    std::string first, second;
    std::unordered_map<uint32_t, std::string> seen;
    for (uint32_t i = 0; second.empty(); ++i) {
        const std::string name = "c" + std::to_string(i);
        const uint32_t hash = calcCrc32(name.c_str(), 0xFFFFFFFF) & 0xFFFFF;
        if (auto it = seen.find(hash); it != seen.end()) {
            first = it->second;
            second = name;
        }
        seen.emplace(hash, name);
    }
    b.other(first);
    rShader2::Object o;
    o.mName = second;
    o.mKind = rShader2::KIND_OTHER;
    ASSERT_NE(b.add(o, true), 0u);
    EXPECT_DEATH(
        {
            kx::test::installEchoingFatalHandler();
            sShader2 shaders(b.build(), false);
        },
        "fatal: Shader object id conflict. " + first + " : " + second);
}

// Lookups by id use only the hash bits; the answer carries the index.
TEST(Shader2, FindObjectByIdAndName)
{
    for (uint32_t extra : {0u, 1u, 40u}) {
        ShaderPackageBuilder b;
        const uint32_t a = b.other("FirstObject");
        b.padTo(2 + extra);
        const uint32_t last = b.other("LastObject");
        auto shaders = makeShaders(b);
        const struct {
            uint32_t id;
            uint32_t expected;
        } cases[] = {
            {b.id(a), b.id(a)},
            {(b.id(a) & ~0xFFFu) | 0xABC, b.id(a)},
            {(b.id(last) & ~0xFFFu) | 1, b.id(last)},
            {0, 0},
            {0xFFFFF001, 0},
        };
        for (const auto& c : cases)
            EXPECT_EQ(shaders->findObject(c.id), c.expected) << std::hex << c.id << " with " << b.size();
        EXPECT_EQ(shaders->findObjectByName("LastObject"), b.id(last));
        EXPECT_EQ(shaders->findObjectByName("lastobject"), 0u);
        EXPECT_EQ(shaders->findObjectByName("$none"), 0u) << "object 0 is never found by name";
        EXPECT_EQ(shaders->findObjectByName(nullptr), 0u);
        EXPECT_EQ(shaders->makeObjectCode(last), b.id(last));
    }
}

// Each kind's default value, and ownership of the state objects.
TEST(Shader2, DefaultValuesByKind)
{
    ShaderPackageBuilder b;
    const uint32_t cb = b.buffer("CBWorld", 12);
    const uint32_t tex = b.texture("tAlbedo");
    const uint32_t sw = b.function("SwLight");
    const uint32_t blend = b.state("BlendAdd", rShader2::KIND_BLEND);
    const uint32_t depth = b.state("DepthOn", rShader2::KIND_DEPTHSTENCIL);
    const uint32_t raster = b.state("CullBack", rShader2::KIND_RASTERIZER);
    const uint32_t sampler = b.state("sLinear", rShader2::KIND_SAMPLER);
    const uint32_t sampler2 = b.state("sPoint", rShader2::KIND_SAMPLER_EX);
    const uint32_t tech = b.technique("TMain", {rShader2::Pass{}});
    const uint32_t layout = b.layout("VertexLayout", 3);
    rShader2::Object odd;
    odd.mName = "Odd";
    odd.mKind = 11;
    const uint32_t ignored = b.add(odd);
    auto shaders = makeShaders(b);
    const auto& d = shaders->getDefaults();
    const rShader2* package = shaders->getPackage();
    EXPECT_EQ(d[cb].mValue, reinterpret_cast<uintptr_t>(package->getObject(cb)->mData.data()));
    EXPECT_EQ(d[tex], sShader2::Param{});
    EXPECT_EQ(d[sw].mValue, reinterpret_cast<uintptr_t>(package->getObject(sw)));
    EXPECT_EQ(d[sw].mId, sw);
    EXPECT_EQ(d[tech].mValue, reinterpret_cast<uintptr_t>(package->getObject(tech)));
    EXPECT_EQ(d[ignored], sShader2::Param{});
    const struct {
        uint32_t slot;
        const KxDTI* type;
    } states[] = {{blend, &nDraw::BlendState::DTI()},       {depth, &nDraw::DepthStencilState::DTI()},
                  {raster, &nDraw::RasterizerState::DTI()}, {sampler, &nDraw::SamplerState::DTI()},
                  {sampler2, &nDraw::SamplerState::DTI()},  {layout, &nDraw::InputLayout::DTI()}};
    for (const auto& s : states) {
        auto* object = reinterpret_cast<KxObject*>(d[s.slot].mValue);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->getDTI(), s.type) << s.slot;
        EXPECT_EQ(d[s.slot].mId, 0u);
    }
    EXPECT_EQ(reinterpret_cast<nDraw::InputLayout*>(d[layout].mValue)->getDeclaration().size(), 3u);
    ASSERT_NE(shaders->getNullMaterial(), nullptr);
    EXPECT_EQ(shaders->getNullMaterial()->getKind(), nDraw::MaterialNull::kKind);
}

TEST(Shader2, OutputEncodingsByNameIgnoringCase)
{
    ShaderPackageBuilder b;
    const uint32_t none = b.function("FOutputEncodeNone");
    const uint32_t srgb = b.function("foutputencodesrgb");
    const uint32_t zero = b.function("FOutputEncodeZero");
    b.other("FOutputEncodeDepth24"); // not a function
    auto shaders = makeShaders(b);
    const uint32_t* table = shaders->getOutputEncodings();
    EXPECT_EQ(table[0], none);
    EXPECT_EQ(table[5], srgb);
    EXPECT_EQ(table[13], zero);
    EXPECT_EQ(table[10], 0u);
    EXPECT_EQ(table[14], 0u);
}

TEST(Shader2, ConstantMembersAndPackedRegisters)
{
    ShaderPackageBuilder b;
    b.buffer("CBOther", 4, {{"gOther", kx::test::memberType(3, 1, 4), 0}});
    const uint32_t cb = b.buffer("$CBMaterial", 16,
                                 {{"gColor", kx::test::memberType(3, 1, 4), 4u << 8},
                                  {"gMatrix", kx::test::memberType(3, 4, 4), 8u << 8},
                                  {"gPacked", kx::test::memberType(2, 1, 1) | rShader2::kMemberPacked, 5u << 10}});
    auto shaders = makeShaders(b);
    const struct {
        const char* name;
        uint32_t expected;
    } cases[] = {
        {"gColor", 3 | 0u << 8 | 3u << 10 | 4u << 12 | cb << 22},
        {"gMatrix", 3 | 3u << 8 | 3u << 10 | 8u << 12 | cb << 22},
        {"CBMaterial__packed5", 2 | 3u << 10 | 5u << 12 | cb << 22},
        {"CBMaterial__packed6", 0},
        {"CBMaterial__packed", 0},
        {"gMissing", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shaders->findConstant(c.name), c.expected) << c.name;
}

// Reference records from annotations, and the approximate-lighting switch
// that repoints the ones whose reference is the full-lighting option.
TEST(Shader2, ReferenceRecordsAndApproximateLighting)
{
    ShaderPackageBuilder b;
    const uint32_t optHigh = b.function("LightHigh");
    const uint32_t optLow = b.function("LightLow");
    const uint32_t sw = b.function("SwLightQuality", {optHigh, optLow});
    b.padTo(sShader2::kFullLightingOption);
    ASSERT_EQ(b.function("LightFull"), sShader2::kFullLightingOption);
    b.function("LightPad");
    ASSERT_EQ(b.function("LightApprox"), sShader2::kApproximateLightingOption);
    // The full-lighting option stands in for both listed options.
    b.at(sShader2::kFullLightingOption).mAnnotations = {
        {"referencefunction", rShader2::kAnnotationText, "SWLIGHTQUALITY"},
        {"ReferenceStates", rShader2::kAnnotationText, " LightHigh,LightLow , Missing"},
        {"ReferenceStates", 3, "not text"}};
    auto shaders = makeShaders(b);
    const auto records = shaders->getReferenceRecords();
    ASSERT_EQ(records.size(), 2u);
    const auto& d = shaders->getDefaults();
    const uint32_t full = b.id(sShader2::kFullLightingOption);
    EXPECT_EQ(records[0].mSwitch, sw);
    EXPECT_EQ(records[0].mOption.mValue, d[optHigh].mValue);
    EXPECT_EQ(records[0].mOption.mId, sShader2::selectId(b.id(sw), b.id(optHigh)));
    EXPECT_EQ(records[1].mOption.mId, sShader2::selectId(b.id(sw), b.id(optLow)));
    EXPECT_EQ(records[0].mReference.mId, sShader2::selectId(b.id(sw), full));
    EXPECT_EQ(records[0].mReference.mValue, d[sShader2::kFullLightingOption].mValue);

    const uint32_t switchHash = b.id(sw) >> 12;
    const sShader2::Param approx{d[sShader2::kApproximateLightingOption].mValue,
                                 (switchHash ^ sShader2::kApproximateLightingHash) << 12 |
                                     sShader2::kApproximateLightingOption};
    shaders->setApproximateLighting(true);
    EXPECT_EQ(shaders->getReferenceRecords()[0].mReference, approx);
    EXPECT_EQ(shaders->getReferenceRecords()[1].mReference, approx);
    shaders->setApproximateLighting(true);
    EXPECT_EQ(shaders->getReferenceRecords()[0].mReference, approx) << "a second switch changes nothing";
    shaders->setApproximateLighting(false);
    EXPECT_EQ(shaders->getReferenceRecords()[1].mReference,
              (sShader2::Param{d[sShader2::kFullLightingOption].mValue,
                               (switchHash ^ sShader2::kFullLightingHash) << 12 | sShader2::kFullLightingOption}));
}

// A package of one technique whose programs tests make directly.
class ShaderTables : public kx::test::RenderFixture {
protected:
    ShaderTables()
    {
        mLayout = mBuilder.layout("VertexLayout", 2);
        mShaders = std::make_unique<sShader2>(mBuilder.build(), false);
        mLayoutBlock[0] = mBuilder.id(mLayout);
    }
    // A blob: hash word, then the code.
    static std::vector<uint8_t> blob(uint32_t hash, bool pixel)
    {
        std::vector<uint8_t> out = {uint8_t(hash), uint8_t(hash >> 8), uint8_t(hash >> 16), uint8_t(hash >> 24)};
        const std::vector<uint8_t> code = kx::test::buildShaderCode(pixel, {}, pixel ? 1 : 0);
        out.insert(out.end(), code.begin(), code.end());
        return out;
    }
    nDraw::ShaderProgram* program(uint32_t key, uint32_t vs, uint32_t ps, bool area)
    {
        return mShaders->createProgram(key, key ^ 1, blob(vs, false), blob(ps, true), mLayoutBlock, area);
    }

    ShaderPackageBuilder mBuilder;
    uint32_t mLayout = 0;
    uint32_t mLayoutBlock[5] = {};
    std::unique_ptr<sShader2> mShaders;
};

class NamedArea : public cArea {
public:
    explicit NamedArea(const char* name) : mpName(name) {}
    const char* getAreaName() override { return mpName; }
    const char* mpName;
};

TEST_F(ShaderTables, DeviceObjectsAreSharedAndAreaSwitchesDropOnlyAreaEntries)
{
    ASSERT_NE(program(1, 0x100, 0x200, false), nullptr);
    ASSERT_NE(program(2, 0x100, 0x200, false), nullptr) << "shaders shared";
    EXPECT_EQ(mShaders->getDeviceObjects().size(), 3u);
    ASSERT_NE(program(3, 0x100, 0x201, true), nullptr);
    EXPECT_EQ(mShaders->getDeviceObjects().size(), 6u) << "area objects are kept apart";
    EXPECT_EQ(mShaders->getPrograms().size(), 3u);

    NamedArea stage("Stage01");
    mShaders->switchAreaCache(&stage);
    EXPECT_STREQ(mShaders->getAreaCacheName(), "Stage01");
    EXPECT_EQ(mShaders->getDeviceObjects().size(), 3u);
    ASSERT_EQ(mShaders->getPrograms().size(), 2u);
    EXPECT_EQ(mShaders->getPrograms()[1].mKey, 2u) << "the others keep their order";

    ASSERT_NE(program(4, 0x100, 0x201, true), nullptr);
    NamedArea same("Stage01");
    mShaders->switchAreaCache(&same);
    EXPECT_EQ(mShaders->getDeviceObjects().size(), 6u) << "the same name keeps every entry";
    EXPECT_EQ(mShaders->getPrograms().size(), 3u);

    mShaders->setDynamicShaderLoading(true);
    EXPECT_EQ(mShaders->getPrograms().size(), 0u) << "changing the loading rule frees every program";
    EXPECT_EQ(mShaders->getDeviceObjects().size(), 6u);
    mShaders->clearShader();
    EXPECT_EQ(mShaders->getDeviceObjects().size(), 0u);
}

TEST_F(ShaderTables, ConflictAndDuplicateCounts)
{
    auto cache = [](std::initializer_list<std::pair<uint32_t, uint32_t>> variants) {
        auto* c = new rShaderPackage;
        for (auto [key, word] : variants) {
            rShaderPackage::DataRecord data;
            data.mHash[0] = key;
            data.mWords = {word};
            c->addProgram(key, key, nullptr, data);
        }
        return c;
    };
    rShaderPackage* a = cache({{10, 1}, {11, 1}, {12, 1}});
    rShaderPackage* b = cache({{10, 1}, {11, 2}});
    rShaderPackage* c = cache({{11, 3}});
    mShaders->setExtraCache(0, a);
    mShaders->setExtraCache(1, b);
    mShaders->setExtraCache(3, c);
    for (rShaderPackage* p : {a, b, c})
        p->release();
    // Key 10 is the same in a and b (seen from both); key 11 differs
    // between every pair (six sightings, one key).
    EXPECT_EQ(mShaders->getDuplicatedShader(), 2u);
    EXPECT_EQ(mShaders->getConflictSIDNum(), 6u);
    ASSERT_EQ(mShaders->getConflicts().size(), 1u);
    EXPECT_EQ(mShaders->getConflicts()[0], 11u);
    mShaders->setExtraCache(1, nullptr);
    EXPECT_EQ(mShaders->getDuplicatedShader(), 0u);
    EXPECT_EQ(mShaders->getConflictSIDNum(), 2u);
}

} // namespace
