#include "engine/render/shader2_resource.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/core/io/memory_stream.h"
#include "engine/render/shader_system.h"
#include "tests/fixtures/byte_writer.h"
#include "tests/fixtures/kfx_writer.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using kx::test::kfxClass;
using kx::test::KfxObjectDesc;
using kx::test::KfxRecordDesc;
using kx::test::kfxType;
using kx::test::KfxWriter;

constexpr uint32_t kString = 7;
constexpr uint32_t kFloat = 3;

// A description file with one object of every kind, and the offsets the
// refusal cases patch.
struct KfxFile {
    std::vector<uint8_t> bytes;
    uint32_t buffer = 0, bufferMembers = 0, lightRecord = 0, lightValues = 0;
    uint32_t function = 0, childRecords = 0, treeRoot = 0, treeList = 0;
    uint32_t optB = 0, annotations = 0, technique = 0, structure = 0, structMembers = 0, layout = 0;
};

KfxRecordDesc rec(const char* name, uint32_t classWord, uint32_t typeWord, uint32_t position = 0, uint32_t values = 0)
{
    return {name, classWord, typeWord, "", position, 0, 0, values};
}

enum : uint32_t { kNone, kBuffer, kTexture, kSwitch, kOptA, kOptB, kSampler, kTechnique, kStruct, kLayout, kCount };

KfxFile makeKfx()
{
    KfxFile f;
    KfxWriter w(kCount);
    // A structure of two texts, then a buffer whose second member is an
    // array of two of them.
    const uint32_t structValues = w.words({w.str("first"), w.str("second"), w.str("third"), w.str("fourth")});
    f.structMembers = w.records(
        {rec("name", kfxClass(2, 1), kfxType(kString, 1), 0), rec("alias", kfxClass(2, 1), kfxType(kString, 1), 1)});
    f.structure = w.object(kStruct, {"SLight", "", rShader2::KIND_OTHER, 0, 0, 0, {2u << 10, f.structMembers}});
    const uint32_t values = w.words({1, 2, 3, 4});
    f.bufferMembers = w.records({rec("gColor", kfxClass(3, 4), kfxType(kFloat, 1), 4, values),
                                 rec("gLights", kfxClass(5, 4), kfxType(kStruct, 2), 0, structValues)});
    f.lightRecord = f.bufferMembers + 28;
    f.lightValues = structValues;
    f.buffer = w.object(
        kBuffer, {"CBMaterial", "", rShader2::KIND_CBUFFER, 0x111, 4, 0, {2u << 16, 0, f.bufferMembers, values}});
    w.object(kTexture, {"tAlbedo", "albedo", rShader2::KIND_TEXTURE, 0x222, 0, 0, {}});

    // Function: two children, a data block, an expression tree
    // (6 -> leaf, 2 -> leaf, 1 -> two leaves).
    f.childRecords = w.records({rec("a", 0, kOptA), rec("b", 0, kOptB)});
    const uint32_t leafA = w.words({3}), leafB = w.words({9});
    const uint32_t unary = w.words({2, leafA});
    f.treeList = w.words({1u | 2u << 16, leafA, leafB});
    f.treeRoot = w.words({6u | 1u << 16, unary, leafB, f.treeList});
    std::vector<uint32_t> body = {2u << 8, 0, 0, f.childRecords, leafA, f.treeRoot, 0, 0};
    body.resize(body.size() + 7, 0); // the record in place
    f.function = w.object(kSwitch, {"SwLight", "", rShader2::KIND_SWITCH, 0x333, 0, 0, body});
    w.object(kOptA, {"OptA", "", rShader2::KIND_SWITCH, 0x444, 0, 0, std::vector<uint32_t>(15, 0)});
    const uint32_t texts = w.words({w.str("SwLight"), w.str("OptA")});
    f.annotations = w.records({rec("ReferenceFunction", kfxClass(2, 1), kfxType(kString, 1), 0, texts),
                               rec("ReferenceStates", kfxClass(2, 1), kfxType(kString, 1), 1, texts)});
    f.optB = w.object(
        kOptB, {"OptB", "", rShader2::KIND_SWITCH | 2u << 22, 0x555, 0, f.annotations, std::vector<uint32_t>(15, 0)});
    std::vector<uint32_t> sampler(8);
    for (uint32_t i = 0; i < 8; ++i)
        sampler[i] = 0x01010101u * (i + 1);
    w.object(kSampler, {"sLinear", "", rShader2::KIND_SAMPLER, 0, 1, 0, sampler});
    // One pass: 16 bytes of entry head, then the six stage functions.
    std::vector<uint32_t> tech(18, 0);
    tech[0] = 1;
    tech[9] = w.str("P0");
    tech[12] = 0xABC00003;
    tech[13] = 0xDEF00003;
    f.technique = w.object(kTechnique, {"TMain", "", rShader2::KIND_TECHNIQUE, 0, 1, 0, tech});
    const uint32_t position = w.str("POSITION");
    f.layout =
        w.object(kLayout, {"VertexLayout", "", rShader2::KIND_INPUT_LAYOUT, 0, 0, 0, {1, 0, position, 0x12345678}});
    f.bytes = w.finish();
    return f;
}

bool loadKfx(rShader2& r, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    return r.load(&stream);
}

TEST(Shader2Resource, ReadsEveryObjectKind)
{
    KfxFile f = makeKfx();
    kx::test::patch32(f.bytes, rShader2::kObjectTable, 0xFFFFFFF0u); // entry 0 is never read
    rShader2 r;
    ASSERT_TRUE(loadKfx(r, f.bytes));
    ASSERT_EQ(r.getObjectNum(), kCount);

    const rShader2::Object& buffer = r.mObjects[kBuffer];
    EXPECT_EQ(buffer.mName, "CBMaterial");
    EXPECT_EQ(buffer.getKind(), rShader2::KIND_CBUFFER);
    EXPECT_EQ(buffer.mContent, 0x111u);
    EXPECT_EQ(buffer.mSizeWords, 4u);
    EXPECT_EQ(buffer.mData, (std::vector<uint32_t>{1, 2, 3, 4})) << "float values stay values";
    ASSERT_EQ(buffer.mMembers.size(), 2u);
    EXPECT_EQ(buffer.mMembers[0].mName, "gColor");
    EXPECT_EQ(buffer.mMembers[0].mOffset, 4u << 8);
    EXPECT_EQ(buffer.mMembers[1].mType, kfxType(kStruct, 2));

    EXPECT_EQ(r.mObjects[kTexture].mSecondName, "albedo");
    EXPECT_EQ(r.mObjects[kSwitch].mChildren, (std::vector<uint16_t>{kOptA, kOptB}));
    ASSERT_EQ(r.mObjects[kOptB].mAnnotations.size(), 2u);
    EXPECT_EQ(r.mObjects[kOptB].mAnnotations[0].mName, "ReferenceFunction");
    EXPECT_EQ(r.mObjects[kOptB].mAnnotations[0].mType, rShader2::kAnnotationText);
    EXPECT_EQ(r.mObjects[kOptB].mAnnotations[0].mText, "SwLight");
    EXPECT_EQ(r.mObjects[kOptB].mAnnotations[1].mText, "OptA");

    const rShader2::Object& sampler = r.mObjects[kSampler];
    ASSERT_EQ(sampler.mDesc.size(), 32u);
    EXPECT_EQ(sampler.mDesc[0], 1);
    EXPECT_EQ(sampler.mDesc[31], 8);
    EXPECT_EQ(sampler.mFlags, 1);

    const rShader2::Object& technique = r.mObjects[kTechnique];
    ASSERT_EQ(technique.mPasses.size(), 1u);
    EXPECT_EQ(technique.mPasses[0].mFunction[rShader2::STAGE_VERTEX], 0xABC00003u);
    EXPECT_EQ(technique.mPasses[0].mFunction[rShader2::STAGE_PIXEL], 0xDEF00003u);
    EXPECT_EQ(technique.mFlags & rShader2::kTechniqueAreaLocal, 1);

    const rShader2::Object& layout = r.mObjects[kLayout];
    ASSERT_EQ(layout.mElements.size(), 1u);
    EXPECT_NE(layout.mElements[0].key, 0u) << "the name stays its string offset";
    EXPECT_EQ(layout.mElements[0].word, 0x12345678u);

    r.unload();
    EXPECT_EQ(r.getObjectNum(), 0u);
}

// A zero offset anywhere means none; a float parameter whose values would
// be bad string offsets keeps them as values.
TEST(Shader2Resource, ZeroOffsetsAreNone)
{
    KfxFile f = makeKfx();
    kx::test::patch32(f.bytes, f.optB + 20, 0);
    kx::test::patch32(f.bytes, f.optB + 8, rShader2::KIND_SWITCH); // no annotations
    kx::test::patch32(f.bytes, f.function + 44, 0);                // no tree
    kx::test::patch32(f.bytes, f.function + 40, 0);                // no data block
    kx::test::patch32(f.bytes, f.buffer + 36, 0);                  // no default data
    kx::test::patch32(f.bytes, f.lightRecord + 24, 0);             // no values
    kx::test::patch32(f.bytes, f.lightValues, 0xFFFFFF);           // not a string any more, and not read
    rShader2 r;
    ASSERT_TRUE(loadKfx(r, f.bytes));
    EXPECT_TRUE(r.mObjects[kOptB].mAnnotations.empty());
    EXPECT_EQ(r.mObjects[kBuffer].mData, (std::vector<uint32_t>(4, 0)));
}

// The loaded list is what the shader system runs on: ids, defaults and the
// reference record made from the annotations.
class Shader2ResourceSystem : public kx::test::RenderFixture {};

TEST_F(Shader2ResourceSystem, FeedsTheShaderSystem)
{
    auto* package = new rShader2;
    ASSERT_TRUE(loadKfx(*package, makeKfx().bytes));
    sShader2 shaders(package, false);
    EXPECT_EQ(shaders.findObjectByName("TMain") & sShader2::kIndexMask, kTechnique);
    EXPECT_NE(shaders.getDefaults()[kSampler].mValue, 0u);
    EXPECT_EQ(shaders.getDefaults()[kBuffer].mValue,
              reinterpret_cast<uintptr_t>(package->mObjects[kBuffer].mData.data()));
    ASSERT_EQ(shaders.getReferenceRecords().size(), 1u);
    EXPECT_EQ(shaders.getReferenceRecords()[0].mSwitch, kSwitch);
    EXPECT_EQ(shaders.getDescriptor(kSwitch).getSwitchNum(), 2u);
}

TEST(Shader2Resource, RefusesBrokenFiles)
{
    using File = std::vector<uint8_t>;
    const KfxFile good = makeKfx();
    const uint32_t past = uint32_t(good.bytes.size());
    const struct {
        const char* name;
        std::function<void(File&, const KfxFile&)> damage;
    } cases[] = {
        {"wrong magic", [](File& b, const KfxFile&) { b[0] = 'X'; }},
        {"version word", [](File& b, const KfxFile&) { b[4] = 0; }},
        {"format word 32", [](File& b, const KfxFile&) { b[6] = 32; }},
        {"object count past the table", [](File& b, const KfxFile&) { kx::test::patch32(b, 12, 4096); }},
        {"object count above 4096", [](File& b, const KfxFile&) { kx::test::patch32(b, 12, 4097); }},
        {"string table past the end", [past](File& b, const KfxFile&) { kx::test::patch32(b, 16, past); }},
        {"object past the end",
         [past](File& b, const KfxFile&) { kx::test::patch32(b, rShader2::kObjectTable + 4, past - 8); }},
        {"name past the strings", [past](File& b, const KfxFile& f) { kx::test::patch32(b, f.buffer, past); }},
        {"annotation count past the file",
         [](File& b, const KfxFile& f) { kx::test::patch32(b, f.optB + 8, rShader2::KIND_SWITCH | 1023u << 22); }},
        {"annotation text past the file",
         [past](File& b, const KfxFile& f) { kx::test::patch32(b, f.annotations + 24, past); }},
        {"member records past the file",
         [past](File& b, const KfxFile& f) { kx::test::patch32(b, f.buffer + 32, past - 4); }},
        {"buffer larger than 4096 registers, without default data",
         [](File& b, const KfxFile& f) {
             kx::test::patch32(b, f.buffer + 36, 0);
             kx::test::patch32(b, f.buffer + 16, rShader2::kMaxBufferWords + 1);
         }},
        {"buffer data past the file",
         [](File& b, const KfxFile& f) { kx::test::patch32(b, f.buffer + 16, 0x10000000); }},
        {"value text offset past the strings",
         [](File& b, const KfxFile& f) { kx::test::patch32(b, f.lightValues + 4, 0x7FFFFFFF); }},
        {"structure values past the file",
         [](File& b, const KfxFile& f) { kx::test::patch32(b, f.lightRecord + 16, 0x3FFu << 8); }},
        {"structure index out of range",
         [](File& b, const KfxFile& f) { kx::test::patch32(b, f.lightRecord + 8, kfxType(0xFFF, 2)); }},
        {"structure index naming a buffer",
         [](File& b, const KfxFile& f) { kx::test::patch32(b, f.lightRecord + 8, kfxType(kBuffer, 2)); }},
        {"structure containing itself",
         [](File& b, const KfxFile& f) {
             kx::test::patch32(b, f.structMembers + 4, kfxClass(5, 1));
             kx::test::patch32(b, f.structMembers + 8, kfxType(kStruct, 1));
         }},
        {"record whose sub-records are itself",
         [](File& b, const KfxFile& f) {
             b[f.bufferMembers + 19] = 1;
             kx::test::patch32(b, f.bufferMembers + 20, f.bufferMembers);
         }},
        {"child index past the objects",
         [](File& b, const KfxFile& f) { kx::test::patch32(b, f.childRecords + 8, kCount); }},
        {"child count past the file",
         [](File& b, const KfxFile& f) { kx::test::patch32(b, f.function + 24, 0xFFFu << 8); }},
        {"data block past the file",
         [past](File& b, const KfxFile& f) { kx::test::patch32(b, f.function + 40, past); }},
        {"tree node past the file",
         [past](File& b, const KfxFile& f) { kx::test::patch32(b, f.treeRoot + 8, past - 2); }},
        {"tree link count past the file",
         [](File& b, const KfxFile& f) { kx::test::patch32(b, f.treeList, 1u | 0xFFFFu << 16); }},
        {"tree that loops", [](File& b, const KfxFile& f) { kx::test::patch32(b, f.treeList + 4, f.treeRoot); }},
        {"technique entries past the file",
         [](File& b, const KfxFile& f) { kx::test::patch32(b, f.technique + 24, 0xFFFF); }},
        {"layout elements past the file",
         [](File& b, const KfxFile& f) { kx::test::patch32(b, f.layout + 24, 0xFFFF); }},
        {"element name past the strings",
         [past](File& b, const KfxFile& f) { kx::test::patch32(b, f.layout + 32, past); }},
    };
    for (const auto& c : cases) {
        File bytes = good.bytes;
        c.damage(bytes, good);
        rShader2 r;
        ASSERT_TRUE(loadKfx(r, good.bytes));
        EXPECT_FALSE(loadKfx(r, bytes)) << c.name;
        EXPECT_EQ(r.getObjectNum(), 0u) << c.name << ": nothing is kept";
    }
}

TEST(Shader2Resource, RefusesTreesNestedPastTheLimit)
{
    KfxWriter w(2);
    uint32_t node = w.words({3});
    for (uint32_t d = 0; d <= rShader2::kMaxDepth; ++d)
        node = w.words({2, node});
    std::vector<uint32_t> body = {0, 0, 0, 0, 0, node, 0, 0};
    body.resize(body.size() + 7, 0);
    const uint32_t object = w.object(1, {"Deep", "", rShader2::KIND_SWITCH, 0, 0, 0, body});
    std::vector<uint8_t> file = w.finish();
    rShader2 r;
    EXPECT_FALSE(loadKfx(r, file));
    // One level less is accepted.
    kx::test::patch32(file, object + 44, node - 8);
    EXPECT_TRUE(loadKfx(r, file));
}

TEST(Shader2Resource, RefusesEveryCutFile)
{
    const std::vector<uint8_t> good = makeKfx().bytes;
    for (size_t n = 0; n < good.size(); ++n) {
        // A copy of exactly n bytes, so a read past it is seen by the
        // address sanitizer.
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        rShader2 r;
        EXPECT_FALSE(loadKfx(r, cut)) << n;
    }
}

} // namespace
