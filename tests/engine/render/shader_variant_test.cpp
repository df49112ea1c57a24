#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <filesystem>
#include <fstream>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/resource_system.h"
#include "engine/render/shader_cache.h"
#include "engine/render/shader_package.h"
#include "engine/render/shader_program.h"
#include "engine/render/shader_system.h"
#include "platform/gfx/device.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/sch_writer.h"
#include "tests/fixtures/shader_code_writer.h"
#include "tests/fixtures/shader_package_builder.h"
#include "tests/platform/temp_folder.h"

namespace {

using kx::test::ShaderConstantDesc;
using platform::gfx::ParameterType;
using platform::gfx::RegisterSet;
using P = nDraw::ShaderProgram;

// A blob: the hash word, then the code.
std::vector<uint8_t> blob(uint32_t hash, std::vector<uint8_t> code)
{
    code.insert(code.begin(), {uint8_t(hash), uint8_t(hash >> 8), uint8_t(hash >> 16), uint8_t(hash >> 24)});
    return code;
}

// One technique whose vertex function has a lighting switch (options A
// and B, B standing in for A) and a texture; a fallback technique; a
// constant buffer, a sampler state and two layouts for the bindings.
class ShaderVariant : public kx::test::RenderFixture {
protected:
    ShaderVariant()
    {
        auto& b = mBuilder;
        mLayout = b.layout("VertexLayout", 2);
        mSkin = b.layout("SkinLayout", 4);
        mOptA = b.function("OptA");
        mOptB = b.function("OptB");
        mSwitch = b.function("SwLight", {mOptA, mOptB});
        mTexture = b.texture("tAlbedo");
        mVS = b.function("VSMain", {mSwitch, mTexture});
        mPS = b.function("PSMain", {mSwitch});
        mVSFallback = b.function("VSFallback");
        mTechnique = b.technique("TMain", {pass(mVS, mPS)});
        mFallback = b.technique("TFallback", {pass(mVSFallback, mPS)});
        mBuffer = b.buffer("CBMaterial", 16, {{"gColor", kx::test::memberType(3, 1, 4), 4u << 8}});
        mSampler = b.state("sLinear", rShader2::KIND_SAMPLER);
        b.at(mOptB).mAnnotations = {{"ReferenceFunction", rShader2::kAnnotationText, "SwLight"},
                                    {"ReferenceStates", rShader2::kAnnotationText, "OptA"}};
        mShaders = std::make_unique<sShader2>(b.build(), false);
        mParams = std::make_unique<sShader2::ParamTable>(mShaders->getDefaults());
        mLayouts[0] = b.id(mLayout);
    }
    rShader2::Pass pass(uint32_t vs, uint32_t ps) const
    {
        rShader2::Pass p;
        p.mFunction[rShader2::STAGE_VERTEX] = mBuilder.id(vs);
        p.mFunction[rShader2::STAGE_PIXEL] = mBuilder.id(ps);
        return p;
    }
    uint32_t id(uint32_t index) const { return mBuilder.id(index); }
    void select(uint32_t option)
    {
        (*mParams)[mSwitch] = {mShaders->getDefaults()[option].mValue, sShader2::selectId(id(mSwitch), id(option))};
    }
    std::pair<uint32_t, uint32_t> keyOf(uint32_t technique, uint32_t variant = 0)
    {
        uint32_t check = 0;
        const uint32_t key = mShaders->makeShaderKey(id(technique), 0, *mParams, mLayouts, variant, &check);
        return {key, check};
    }
    // A cache in extra slot 0 holding an empty program per key.
    void cacheVariants(std::initializer_list<std::pair<uint32_t, uint32_t>> keys)
    {
        auto* cache = new rShaderPackage;
        for (auto [key, check] : keys)
            cache->addProgram(key, check, P::create({}, {}), {});
        mShaders->setExtraCache(0, cache);
        cache->release();
    }

    kx::test::ShaderPackageBuilder mBuilder;
    uint32_t mLayout = 0, mSkin = 0, mOptA = 0, mOptB = 0, mSwitch = 0, mTexture = 0, mVS = 0, mPS = 0;
    uint32_t mVSFallback = 0, mTechnique = 0, mFallback = 0, mBuffer = 0, mSampler = 0;
    uint32_t mLayouts[5] = {};
    std::unique_ptr<sShader2> mShaders;
    std::unique_ptr<sShader2::ParamTable> mParams;
};

TEST(ShaderKey, HashAndCheckOfFixedWords)
{
    // FNV-1 over the words xor 0x14DA14DA, low byte first; CRC-32 over the
    // words high byte first without final inversion (reference values
    // computed apart from this code).
    const uint32_t words[] = {0x12345000, 0x21, 0xABCDE000, 0xFFFFFFFF};
    EXPECT_EQ(sShader2::hashKeyWords(words), 0x1599E1DCu);
    EXPECT_EQ(sShader2::checkKeyWords(words), 0x148B0868u);
    EXPECT_EQ(sShader2::checkKeyWords({}), 0xFFFFFFFFu);
}

TEST_F(ShaderVariant, KeyWordsFollowTheSelectedOptions)
{
    const uint32_t high = ~0xFFFu;
    std::vector<uint32_t> words;
    ASSERT_TRUE(mShaders->makeKeyWords(id(mTechnique), 0, *mParams, mLayouts, 0x21, words));
    EXPECT_EQ(words, (std::vector<uint32_t>{id(mLayout) & high, 0x21, id(mVS) & high, id(mPS) & high}));

    select(mOptB);
    (*mParams)[mTexture].mId = 0x77777123;
    mLayouts[2] = id(mSkin);
    ASSERT_TRUE(mShaders->makeKeyWords(id(mTechnique), 0, *mParams, mLayouts, 0x21, words));
    const uint32_t selected = sShader2::selectId(id(mSwitch), id(mOptB)) & high;
    EXPECT_EQ(words, (std::vector<uint32_t>{id(mLayout) & high, (id(mSkin) & high) | 2, 0x21, id(mVS) & high, selected,
                                            0x77777123, id(mPS) & high, selected}));
    EXPECT_FALSE(mShaders->makeKeyWords(id(mTechnique), 1, *mParams, mLayouts, 0, words)) << "no pass 1";
    EXPECT_FALSE(mShaders->makeKeyWords(id(mSwitch), 0, *mParams, mLayouts, 0, words)) << "not a technique";
}

TEST_F(ShaderVariant, DefaultsGiveTheDefaultKeyAndARequestWithoutOverrides)
{
    const auto base = keyOf(mTechnique);
    select(mSwitch); // a switch selecting itself is its default
    EXPECT_EQ(keyOf(mTechnique), base);
    const sShader2::ShaderRequest r =
        mShaders->createRequest(base.first, base.second, id(mTechnique), 0, *mParams, mLayouts, 0);
    EXPECT_EQ(r.mOverrideNum, 0u);
    EXPECT_EQ(r.mSize, 56u);
    EXPECT_TRUE(mShaders->isRequestCurrent(r));
    EXPECT_NE(keyOf(mTechnique, 0x10), base) << "one target's encoding differs";
    EXPECT_NE(keyOf(mTechnique, 0x10), keyOf(mTechnique, 0x20));
    select(mOptA);
    EXPECT_NE(keyOf(mTechnique), base);
}

TEST_F(ShaderVariant, RequestRoundTripAndText)
{
    select(mOptB);
    (*mParams)[mTexture].mId = 0x77777123;
    const auto [key, check] = keyOf(mTechnique, 0x5);
    const sShader2::ShaderRequest r = mShaders->createRequest(key, check, id(mTechnique), 0, *mParams, mLayouts, 0x5);
    ASSERT_EQ(r.mOverrideNum, 2u);
    EXPECT_EQ(r.mSize, 56u + 16u);
    EXPECT_EQ(r.mFormat, 9u);
    EXPECT_EQ(r.mOverrides[0].mEntry, id(mSwitch));
    EXPECT_EQ(r.mOverrides[0].mValue, id(mOptB));
    EXPECT_EQ(r.mOverrides[1].mEntry, id(mTexture));
    EXPECT_EQ(r.mOverrides[1].mValue, 0x77777123u);
    EXPECT_TRUE(mShaders->isRequestCurrent(r));

    const struct {
        const char* what;
        void (*damage)(sShader2::ShaderRequest&);
    } stale[] = {
        {"other key", [](sShader2::ShaderRequest& q) { q.mKey ^= 1; }},
        {"other check", [](sShader2::ShaderRequest& q) { q.mCheck ^= 1; }},
        {"no such pass", [](sShader2::ShaderRequest& q) { q.mPass = 1; }},
        {"layout without an object", [](sShader2::ShaderRequest& q) { q.mLayouts[1] = 0x12345FFF; }},
        {"dropped override", [](sShader2::ShaderRequest& q) { q.mOverrides.pop_back(); }},
    };
    for (const auto& s : stale) {
        sShader2::ShaderRequest copy = r;
        s.damage(copy);
        EXPECT_FALSE(mShaders->isRequestCurrent(copy)) << s.what;
    }

    char expected[256];
    std::snprintf(expected, sizeof(expected),
                  "[SHADERKEY]:DX9\\root:%08x%08x-0009-0048-0002:TMain-0:%08x-00000000-00000000-00000000:00000005"
                  ":%08x-%08x:%08x-77777123",
                  check, key, id(mLayout) & ~0xFFFu, id(mSwitch) & ~0xFFFu, id(mOptB) & ~0xFFFu,
                  id(mTexture) & ~0xFFFu);
    EXPECT_STREQ(mShaders->formatShaderKey(r, "root").getText(), expected);

    // The digest follows the options the request selects.
    uint8_t a[20], b[20], c[20];
    mShaders->digestRequest(r, 2, a);
    mShaders->digestRequest(r, 2, b);
    sShader2::ShaderRequest other = r;
    other.mOverrides[0].mValue = id(mOptA);
    mShaders->digestRequest(other, 2, c);
    EXPECT_EQ(std::memcmp(a, b, 20), 0);
    EXPECT_NE(std::memcmp(a, c, 20), 0);
}

// Bindings from hand-made blobs: samplers by texture and sampler-state
// name, constants by member, texture sizes by "__" names. A sampler part
// that is not named, missing or names another kind of object binds no
// object (never object 0, which submission would read as that kind); a
// size without a texture binds nothing.
TEST_F(ShaderVariant, BindingsFromBlobs)
{
    const std::vector<ShaderConstantDesc> constants = {
        {"gColor", RegisterSet::Float4, 10, 1, ParameterType::Float},
        {"gMissing", RegisterSet::Float4, 11, 1, ParameterType::Float},
        {"tAlbedo__sLinear", RegisterSet::Sampler, 2, 1, ParameterType::Sampler2D},
        {"tAlbedo__sLinear+1", RegisterSet::Sampler, 3, 1, ParameterType::Sampler2D},
        {"tNone__sLinear", RegisterSet::Sampler, 4, 1, ParameterType::Sampler2D},
        {"tAlbedo", RegisterSet::Sampler, 5, 1, ParameterType::Sampler2D},
        {"tAlbedo__CBMaterial", RegisterSet::Sampler, 6, 1, ParameterType::Sampler2D},
        {"sLinear__tAlbedo", RegisterSet::Sampler, 7, 1, ParameterType::Sampler2D},
        {"gColor", RegisterSet::Int4, 1, 1, ParameterType::Int},
        {"gColor", RegisterSet::Bool, 5, 2, ParameterType::Bool},
        {"__tAlbedo__size", RegisterSet::Float4, 20, 1, ParameterType::Float},
        {"__tAlbedo__invsize", RegisterSet::Float4, 21, 1, ParameterType::Float},
        {"__tAlbedo__other", RegisterSet::Float4, 22, 1, ParameterType::Float},
        {"____size", RegisterSet::Float4, 23, 1, ParameterType::Float},
        {"__tNone__size", RegisterSet::Float4, 24, 1, ParameterType::Float},
        {"__sLinear__size", RegisterSet::Float4, 25, 1, ParameterType::Float},
    };
    std::vector<uint32_t> objects = {999}, words;
    uint32_t header = 0, outputs = 0;
    const int32_t n = mShaders->buildBindings(blob(1, kx::test::buildShaderCode(true, constants, 0b101, true)), objects,
                                              &header, words, &outputs);
    // Positions: the buffer first (pass 1), then texture and sampler.
    ASSERT_EQ(objects, (std::vector<uint32_t>{999, mBuffer, mTexture, mSampler}));
    const uint32_t constant = 4u << P::kOffsetShift | 1u << P::kBufferShift;
    constexpr uint32_t none = P::kNoObject;
    const std::vector<uint32_t> expected = {
        2 | 2u << 12 | 3u << 22,
        3 | 2u << 12 | 3u << 22,
        4 | none << 12 | 3u << 22,
        5 | 2u << 12 | none << 22,
        6 | 2u << 12 | none << 22,
        7 | none << 12 | none << 22,
        constant | 10u << 16 | 1u << 24,
        P::kConvertBit | constant | 1u << 16 | 1u << 24,
        P::kConvertBit | constant | 5u << 16 | 2u << 24,
        2u << 1 | 7u << 8 | 20u << 16 | 1u << 24,
        2u << 1 | 3u << 8 | 21u << 16 | 1u << 24,
    };
    EXPECT_EQ(words, expected);
    EXPECT_EQ(n, 11);
    EXPECT_EQ(header, 11u | 6u << 8 | 1u << 12 | 1u << 19 | 1u << 23 | 2u << 28);
    EXPECT_EQ(outputs, 0b101u | P::kDepthOutput);

    std::vector<uint8_t> bad = blob(1, kx::test::buildShaderCode(true, constants));
    bad.resize(bad.size() - 8);
    EXPECT_EQ(mShaders->buildBindings(bad, objects, &header, words, &outputs), -1) << "a cut blob binds nothing";
    EXPECT_EQ(mShaders->buildBindings(std::vector<uint8_t>{1, 2}, objects, &header, words, &outputs), -1);
}

TEST_F(ShaderVariant, DeclarationsNumberTexCoordsByPosition)
{
    const uint32_t layouts[5] = {id(mLayout), 0, id(mSkin), 0, 0x1234};
    platform::gfx::VertexDeclaration* d = mShaders->createVertexDeclaration(layouts);
    ASSERT_NE(d, nullptr);
    using platform::gfx::DeclUsage;
    const struct {
        uint16_t stream;
        DeclUsage usage;
        uint8_t index;
    } expected[] = {{0, DeclUsage::Position, 0}, {0, DeclUsage::Normal, 0},   {2, DeclUsage::Tangent, 0},
                    {2, DeclUsage::Binormal, 0}, {2, DeclUsage::TexCoord, 0}, {2, DeclUsage::TexCoord, 1}};
    const auto elements = d->getElements();
    ASSERT_EQ(elements.size(), std::size(expected));
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(elements[i].stream, expected[i].stream) << i;
        EXPECT_EQ(elements[i].usage, expected[i].usage) << i;
        EXPECT_EQ(elements[i].usageIndex, expected[i].index) << i;
    }
    d->release();
}

// Lookup order: the variant itself, the variant with reference options,
// the fallback technique's pass 0.
TEST_F(ShaderVariant, FindShaderTriesCacheThenReferenceThenFallback)
{
    const auto plain = keyOf(mTechnique);
    select(mOptB);
    const auto reference = keyOf(mTechnique);
    select(mOptA);
    const auto wanted = keyOf(mTechnique);
    const auto fallback = keyOf(mFallback);
    const sShader2::Param before = (*mParams)[mSwitch];

    cacheVariants({wanted, reference, fallback});
    auto find = [&](uint32_t fb) { return mShaders->findShader(id(mTechnique), 0, *mParams, mLayouts, 0, fb); };
    auto program = [&](std::pair<uint32_t, uint32_t> k) {
        return mShaders->getCache(2)->findShader(k.first, k.second);
    };
    EXPECT_EQ(find(0), program(wanted));

    cacheVariants({reference, fallback});
    EXPECT_EQ(find(id(mFallback)), program(reference)) << "reference retry before the fallback";
    EXPECT_EQ((*mParams)[mSwitch], before) << "the table is restored";

    mShaders->setUseReferenceShader(false);
    EXPECT_EQ(find(id(mFallback)), program(fallback));
    EXPECT_EQ(find(0), nullptr);

    mShaders->setUseReferenceShader(true);
    cacheVariants({plain});
    EXPECT_EQ(find(id(mFallback)), nullptr) << "OptA has a reference: B, not the default";
}

// A pass whose key would need more than 256 words has no variant.
TEST(ShaderVariantLimits, KeyOfMoreThan256WordsFindsNothing)
{
    kx::test::ShaderPackageBuilder b;
    std::vector<uint32_t> textures;
    for (int i = 0; i < 63; ++i)
        textures.push_back(b.texture("t" + std::to_string(i)));
    rShader2::Object f;
    f.mName = "FWide";
    f.mKind = rShader2::KIND_SWITCH;
    f.mChildren.assign(textures.begin(), textures.end());
    const uint32_t wide = b.add(f);
    rShader2::Pass p;
    for (uint32_t& function : p.mFunction)
        function = b.id(wide);
    const uint32_t tech = b.technique("TWide", {p});
    sShader2 shaders(b.build(), false);
    auto params = std::make_unique<sShader2::ParamTable>(shaders.getDefaults());
    const uint32_t layouts[5] = {};
    uint32_t check = 0;
    EXPECT_NE(shaders.makeShaderKey(b.id(tech), 0, *params, layouts, 0, &check), 0u) << "defaults: six words";
    for (uint32_t t : textures)
        (*params)[t].mId = 0x1000 | t;
    std::vector<uint32_t> words;
    EXPECT_FALSE(shaders.makeKeyWords(b.id(tech), 0, *params, layouts, 0, words));
    EXPECT_EQ(shaders.findShader(b.id(tech), 0, *params, layouts, 0, 0), nullptr);
}

// A program needing more bindings than its header counts, or a full
// program table, gives no program and leaves nothing unowned.
TEST_F(ShaderVariant, ProgramLimits)
{
    const uint32_t layoutBlock[5] = {id(mLayout), 0, 0, 0, 7};
    std::vector<ShaderConstantDesc> samplers;
    for (uint16_t s = 0; s < 16; ++s)
        samplers.push_back({"tAlbedo__sLinear", RegisterSet::Sampler, s, 1, ParameterType::Sampler2D});
    const std::vector<uint8_t> vs = blob(1, kx::test::buildShaderCode(false, {}));
    const std::vector<uint8_t> ps = blob(2, kx::test::buildShaderCode(true, {}, 1));
    EXPECT_EQ(mShaders->createProgram(1, 1, vs, blob(3, kx::test::buildShaderCode(true, samplers)), layoutBlock, false),
              nullptr)
        << "16 samplers do not fit the stage header";
    EXPECT_EQ(mShaders->getPrograms().size(), 0u);

    nDraw::ShaderProgram* first = mShaders->createProgram(1, 1, vs, ps, layoutBlock, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mOutputs, 1u);
    EXPECT_EQ(mShaders->getPrograms()[0].mpProgram, first);
    for (uint32_t k = 2; k <= sShader2::kMaxPrograms; ++k)
        ASSERT_NE(mShaders->createProgram(k, k, vs, ps, layoutBlock, false), nullptr) << k;
    EXPECT_EQ(mShaders->createProgram(0xFFFF, 1, vs, ps, layoutBlock, false), nullptr) << "the table is full";
    EXPECT_EQ(mShaders->getPrograms().size(), sShader2::kMaxPrograms);
    EXPECT_EQ(mShaders->getDeviceObjects().size(), 3u) << "every program shares one shader pair";
}

// A variant file for the selected options: the request with its switch
// override, the digest the shader system computes and two stage blobs.
kx::test::SchDesc cacheFileFor(sShader2& shaders, uint32_t technique, sShader2::ParamTable& params,
                               const uint32_t* layouts)
{
    kx::test::SchDesc d;
    uint32_t check = 0;
    const uint32_t key = shaders.makeShaderKey(technique, 0, params, layouts, 0, &check);
    d.request = shaders.createRequest(key, check, technique, 0, params, layouts, 0);
    shaders.digestRequest(d.request, shaders.getPlatform(), d.digest);
    std::copy(layouts, layouts + 4, d.layouts);
    d.seed = 7;
    d.blobs[rShader2::STAGE_VERTEX] = blob(1, kx::test::buildShaderCode(false, {}));
    d.blobs[rShader2::STAGE_PIXEL] = blob(2, kx::test::buildShaderCode(true, {}, 1));
    return d;
}

bool loadCache(rShaderCache& cache, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    return cache.load(&stream);
}

TEST_F(ShaderVariant, CacheFileLoadsTheVariantItWasCompiledFor)
{
    select(mOptB);
    const kx::test::SchDesc d = cacheFileFor(*mShaders, id(mTechnique), *mParams, mLayouts);
    ASSERT_EQ(d.request.mOverrides.size(), 1u) << "the fixture must carry a switch override";
    auto* cache = new rShaderCache;
    ASSERT_TRUE(loadCache(*cache, kx::test::writeSch(d)));
    EXPECT_EQ(cache->mKey, d.request.mKey);
    EXPECT_EQ(cache->mCheck, d.request.mCheck);
    EXPECT_EQ(cache->mBlob[rShader2::STAGE_VERTEX], d.blobs[rShader2::STAGE_VERTEX]);
    EXPECT_EQ(cache->mBlob[rShader2::STAGE_PIXEL], d.blobs[rShader2::STAGE_PIXEL]);
    EXPECT_TRUE(cache->mBlob[rShader2::STAGE_GEOMETRY].empty());
    const uint32_t expected[5] = {id(mLayout), 0, 0, 0, 7};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), cache->mLayout));
    EXPECT_STREQ(cache->getExtension(), "sch");
    // The loaded blobs make a working program.
    EXPECT_NE(mShaders->createProgram(cache->mKey, cache->mCheck, cache->mBlob[rShader2::STAGE_VERTEX],
                                      cache->mBlob[rShader2::STAGE_PIXEL], cache->mLayout, false),
              nullptr);
    cache->release();
}

// Every refusal keeps nothing, also after a good load into the same object.
TEST_F(ShaderVariant, CacheFileRefusals)
{
    select(mOptB);
    const kx::test::SchDesc good = cacheFileFor(*mShaders, id(mTechnique), *mParams, mLayouts);
    using Desc = kx::test::SchDesc;
    using File = std::vector<uint8_t>;
    constexpr uint32_t unknown = 0xFFFFF000u;
    struct Case {
        const char* what;
        void (*desc)(Desc&);
        void (*file)(File&);
    };
    const Case cases[] = {
        {"wrong magic", nullptr, [](File& f) { f[0] ^= 1; }},
        {"wrong version", nullptr, [](File& f) { f[4] ^= 1; }},
        {"request of kind 8", [](Desc& d) { d.request.mFormat = 8; }, nullptr},
        {"unknown technique", [](Desc& d) { d.request.mTechnique = unknown; }, nullptr},
        {"no technique", [](Desc& d) { d.request.mTechnique = 0; }, nullptr},
        {"unknown layout in the request", [](Desc& d) { d.request.mLayouts[1] = unknown; }, nullptr},
        {"unknown layout in the header", [](Desc& d) { d.layouts[2] = unknown; }, nullptr},
        {"unknown override entry", [](Desc& d) { d.request.mOverrides[0].mEntry = unknown; }, nullptr},
        {"unknown override option", [](Desc& d) { d.request.mOverrides[0].mValue = unknown; }, nullptr},
        {"a request the system no longer makes", [](Desc& d) { d.request.mKey ^= 1; }, nullptr},
        {"digest differs in one byte", [](Desc& d) { d.digest[19] ^= 0x80; }, nullptr},
        {"block one byte past the end", nullptr, [](File& f) { f.pop_back(); }},
        {"block inside the header", nullptr, [](File& f) { f[rShaderCache::kBlockSlots] = 8; }},
        {"more overrides than the file holds", nullptr, [](File& f) { f[rShaderCache::kRequestOffset + 46] = 200; }},
        {"cut inside the request", nullptr, [](File& f) { f.resize(150); }},
    };
    for (const Case& c : cases) {
        Desc d = good;
        if (c.desc)
            c.desc(d);
        File file = kx::test::writeSch(d);
        if (c.file)
            c.file(file);
        auto* cache = new rShaderCache;
        ASSERT_TRUE(loadCache(*cache, kx::test::writeSch(good)));
        EXPECT_FALSE(loadCache(*cache, file)) << c.what;
        EXPECT_EQ(cache->mKey, 0u) << c.what;
        EXPECT_TRUE(cache->mBlob[rShader2::STAGE_VERTEX].empty()) << c.what;
        cache->release();
    }
}

// A variant missing from every cache is read from its own file when
// dynamic loading is on, and found in the program table afterwards.
TEST_F(ShaderVariant, DynamicLoadingReadsTheVariantFile)
{
    TempFolder folder;
    sResource resources;
    resources.setRootDirectory(folder.path().c_str());
    resources.setForceBackGround(false);
    select(mOptB);
    const kx::test::SchDesc d = cacheFileFor(*mShaders, id(mTechnique), *mParams, mLayouts);
    char name[32];
    std::snprintf(name, sizeof(name), "%08x%08x.sch", d.request.mCheck, d.request.mKey);
    const std::filesystem::path dir = std::filesystem::path(folder.path()) / "nativePCVosk/sc/DX9/root";
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> bytes = kx::test::writeSch(d);
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    auto find = [&] { return mShaders->findShader(id(mTechnique), 0, *mParams, mLayouts, 0, 0); };
    EXPECT_EQ(find(), nullptr) << "dynamic loading is off";
    mShaders->setDynamicShaderLoading(true);
    nDraw::ShaderProgram* program = find();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->mOutputs, 1u);
    std::filesystem::remove(dir / name);
    EXPECT_EQ(find(), program) << "loaded once, then kept";
    mShaders->clearShader();
}

} // namespace
