#include "engine/render/shader_package.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <memory>

#include "engine/core/io/memory_stream.h"
#include "engine/render/shader_program.h"
#include "engine/render/shader_system.h"
#include "tests/fixtures/byte_writer.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_code_writer.h"
#include "tests/fixtures/shader_package_builder.h"
#include "tests/fixtures/spkg_writer.h"

namespace {

using P = rShaderPackage;
using kx::test::SpkgDesc;
using kx::test::SpkgFile;

std::vector<uint8_t> codeBlob(uint32_t hash, bool pixel)
{
    std::vector<uint8_t> code = kx::test::buildShaderCode(pixel, {});
    code.insert(code.begin(), {uint8_t(hash), uint8_t(hash >> 8), uint8_t(hash >> 16), uint8_t(hash >> 24)});
    return code;
}

bool loadPackage(P& package, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    return package.load(&stream);
}

// A shader system with two layouts, and a package of six records: keys
// 0x1005, 0x2005 and 0x3005 chain in bucket 5; record 5 is hidden from the
// one-key lookup.
class ShaderPackageFile : public kx::test::RenderFixture {
protected:
    ShaderPackageFile()
    {
        mLayout = mBuilder.layout("VertexLayout", 2);
        mSkin = mBuilder.layout("SkinLayout", 1);
        mShaders = std::make_unique<sShader2>(mBuilder.build(), false);
        SpkgDesc& d = mDesc;
        d.arrayA = {0xA0, 0xA1, 0xA2, 0xA3};
        d.arrayB = {0xB0, 0xB1, 0xB2};
        d.layouts = {{mBuilder.id(mLayout), 0, 0, 0, 7}, {mBuilder.id(mSkin), mBuilder.id(mLayout), 0, 0, 9}};
        d.vertex = {{0xFFFE0300, codeBlob(0x11, false)}, {1023, {}}};
        d.pixel = {{0xFFFF0300, codeBlob(0x22, true)}};
        for (uint32_t r = 0; r < 6; ++r)
            d.records.push_back({r + 1, 1, 2, 1, r % 2, 0, r % 2, 1, 2});
        d.variants = {{0x1005, 0xC1, 0}, {0x2005, 0xC2, 1}, {0x3005, 0xC3, 2},
                      {0x0777, 0xC4, 3}, {0x0000, 0xC5, 4}, {0x0888, 0xC6, 5 | P::kHiddenBit}};
    }

    kx::test::ShaderPackageBuilder mBuilder;
    uint32_t mLayout = 0, mSkin = 0;
    std::unique_ptr<sShader2> mShaders;
    SpkgDesc mDesc;
};

TEST_F(ShaderPackageFile, RecordsBecomeProgramsFoundByKey)
{
    P package;
    ASSERT_TRUE(loadPackage(package, kx::test::writeSpkg(mDesc).bytes));
    EXPECT_STREQ(package.getExtension(), "spkg");
    ASSERT_EQ(package.getRecordNum(), 6u);

    // 0x1005 went in first, so it is the third node of bucket 5's chain.
    nDraw::ShaderProgram* first = package.findShader(0x1005);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mOutputs, 1u);
    EXPECT_EQ(first->mVertexHeader, 2u);
    EXPECT_EQ(first->mPixelHeader, 1u);
    EXPECT_EQ(std::vector<uint32_t>(first->mpBindings, first->mpBindings + first->getBindingNum()),
              (std::vector<uint32_t>{0xA1, 0xA2, 0xA3}))
        << "three binding words from array A at index 1";
    EXPECT_EQ(std::vector<uint32_t>(first->mpObjects, first->mpObjects + first->mObjectNum),
              (std::vector<uint32_t>{0xB1, 0xB2}))
        << "two objects from array B at index 1";
    EXPECT_NE(first->mpVertexShader, nullptr);
    EXPECT_NE(first->mpPixelShader, nullptr);
    EXPECT_NE(first->mpDeclaration, nullptr);
    // Vertex entry 1 has first word 1023: no shader.
    nDraw::ShaderProgram* second = package.findShader(0x2005);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->mOutputs, 2u);
    EXPECT_EQ(second->mpVertexShader, nullptr);
    EXPECT_NE(second->mpDeclaration, first->mpDeclaration);
    EXPECT_EQ(package.findShader(0x3005)->mOutputs, 3u);
    EXPECT_EQ(package.findShader(0x0777)->mOutputs, 4u);

    const struct {
        uint32_t key, second;
        int32_t oneKey, twoKey; // record + 1 expected, 0 none
    } cases[] = {
        {0x1005, 0xC1, 1, 1}, {0x2005, 0xC2, 2, 2}, {0x2005, 0xC1, 2, 0},
        {0x4005, 0xC1, 0, 0}, {0x0888, 0xC6, 0, 6}, // hidden from the one-key lookup only
        {0x0000, 0xC5, 0, 5},                       // key 0: only the two-key form, through bucket 0
        {0x0000, 0x00, 0, 0}, {0x1234, 0x00, 0, 0},
    };
    for (const auto& c : cases) {
        const nDraw::ShaderProgram* one = package.findShader(c.key);
        const nDraw::ShaderProgram* two = package.findShader(c.key, c.second);
        EXPECT_EQ(one ? int32_t(one->mOutputs) : 0, c.oneKey) << std::hex << c.key;
        EXPECT_EQ(two ? int32_t(two->mOutputs) : 0, c.twoKey) << std::hex << c.key << " " << c.second;
    }
}

// The first node of a key's chain answers the one-key lookup, hidden or
// not; later nodes of that key are reached only by their second key.
TEST_F(ShaderPackageFile, FirstNodeOfAKeyDecides)
{
    const struct {
        const char* name;
        bool hiddenFirst;
    } cases[] = {{"hidden node first", true}, {"visible node first", false}};
    for (const auto& c : cases) {
        SpkgDesc d = mDesc;
        // The writer chains the last added variant first.
        const SpkgDesc::Variant visible{0x0888, 0xC7, 0};
        if (c.hiddenFirst)
            d.variants.insert(d.variants.begin(), visible);
        else
            d.variants.push_back(visible);
        P package;
        ASSERT_TRUE(loadPackage(package, kx::test::writeSpkg(d).bytes)) << c.name;
        const nDraw::ShaderProgram* one = package.findShader(0x0888);
        EXPECT_EQ(one ? one->mOutputs : 0u, c.hiddenFirst ? 0u : 1u) << c.name;
        EXPECT_EQ(package.findShader(0x0888, 0xC6)->mOutputs, 6u) << c.name;
        EXPECT_EQ(package.findShader(0x0888, 0xC7)->mOutputs, 1u) << c.name;
        ASSERT_NE(package.findData(0x0888), nullptr) << c.name;
        EXPECT_EQ(package.findData(0x0888)->mWords[0], c.hiddenFirst ? 6u : 1u) << c.name;
    }
}

// A package loaded from its file serves the shader system's lookups.
TEST_F(ShaderPackageFile, ServesTheShaderSystem)
{
    auto* package = new P;
    ASSERT_TRUE(loadPackage(*package, kx::test::writeSpkg(mDesc).bytes));
    mShaders->setExtraCache(0, package);
    package->release();
    EXPECT_EQ(mShaders->findProgram(0x3005, 0xC3), package->findShader(0x3005));
    EXPECT_EQ(mShaders->findProgram(0x3005, 0xC2), nullptr);
}

TEST_F(ShaderPackageFile, RefusesBrokenFiles)
{
    using File = std::vector<uint8_t>;
    const SpkgFile good = kx::test::writeSpkg(mDesc);
    const auto word = [&](uint32_t r, uint32_t w) { return good.records + 36 * r + 4 * w; };
    const struct {
        const char* name;
        std::function<void(File&)> damage;
    } cases[] = {
        {"one byte too many", [](File& b) { b.push_back(0); }},
        {"one byte short", [](File& b) { b.pop_back(); }},
        {"wrong magic", [](File& b) { b[1] = 'X'; }},
        {"header size 35", [](File& b) { b[8] = 35; }},
        {"table end inside the header", [](File& b) { kx::test::patch32(b, 32, 20); }},
        {"more records than the table holds", [](File& b) { b[10] = 0xFF; }},
        {"vertex entries past the table", [](File& b) { b[12] = 0xFF; }},
        {"layout entries past the table", [](File& b) { b[18] = 0xFF; }},
        {"node table outside the block",
         [&](File& b) { kx::test::patch32(b, good.table + P::kNodesOffset, 0x7FFFFFFF); }},
        {"bucket naming a node past the table", [&](File& b) { kx::test::patch32(b, good.bucket(5), 5000); }},
        {"next index past the nodes", [&](File& b) { kx::test::patch32(b, good.nodes + 16 * 3 + 8, 5000); }},
        {"a looping chain", [&](File& b) { kx::test::patch32(b, good.nodes + 16 * 1 + 8, 3); }},
        {"node naming a record past the records", [&](File& b) { kx::test::patch32(b, good.nodes + 16 * 4 + 12, 6); }},
        {"record naming a vertex entry past the entries", [&](File& b) { kx::test::patch32(b, word(0, 4), 2); }},
        {"record naming a pixel entry past the entries", [&](File& b) { kx::test::patch32(b, word(0, 5), 1); }},
        {"record naming a layout past the entries", [&](File& b) { kx::test::patch32(b, word(0, 6), 2); }},
        {"bindings past array A's table", [&](File& b) { kx::test::patch32(b, word(0, 1), 0x3FFFFFFF); }},
        {"objects past array B's table", [&](File& b) { kx::test::patch32(b, word(0, 8), 0x40000000); }},
        {"an unknown layout hash", [&](File& b) { kx::test::patch32(b, good.layouts + 4, 0xFFFFF000); }},
        {"code past the body", [&](File& b) { kx::test::patch32(b, good.vertex + 8, 0xFFFFFF00); }},
        {"code the device refuses", [&](File& b) { b[b.size() - 1] ^= 0xFF; }},
    };
    for (const auto& c : cases) {
        File bytes = good.bytes;
        c.damage(bytes);
        P package;
        ASSERT_TRUE(loadPackage(package, good.bytes));
        EXPECT_FALSE(loadPackage(package, bytes)) << c.name;
        EXPECT_EQ(package.getRecordNum(), 0u) << c.name << ": nothing is kept";
        EXPECT_EQ(package.findShader(0x1005), nullptr) << c.name;
    }
    // Without a shader system names cannot be resolved.
    mShaders.reset();
    P package;
    EXPECT_FALSE(loadPackage(package, good.bytes));
}

// Variants added in memory chain the same way; key 0 is refused.
TEST(ShaderPackage, InMemoryVariantsShareBucketsWithKeyZeroRefused)
{
    P package;
    auto* a = nDraw::ShaderProgram::create({}, {});
    auto* b = nDraw::ShaderProgram::create({}, {});
    ASSERT_TRUE(package.addProgram(0x1001, 1, a, {}));
    ASSERT_TRUE(package.addProgram(0x2001, 2, b, {}));
    auto* again = nDraw::ShaderProgram::create({}, {});
    EXPECT_FALSE(package.addProgram(0x2001, 2, again, {}));
    nDraw::ShaderProgram::destroy(again);
    EXPECT_EQ(package.findShader(0x1001, 1), a);
    EXPECT_EQ(package.findShader(0x2001), b);
    EXPECT_EQ(package.findShader(0x2001, 1), nullptr);
    EXPECT_EQ(package.findShader(0), nullptr);
    EXPECT_EQ(package.findShader(0, 0), nullptr);
    EXPECT_EQ(package.findShader(0x1000, 0), nullptr) << "the placeholder node of bucket 0 matches nothing";
}

// Many variants added in memory, crowding a few buckets and repeating
// keys: every lookup answers what a walk of the key's chain answers (the
// latest variant of a key for the one-key form) while the tables grow.
TEST(ShaderPackage, LookupsStayExactWhileTheTablesGrow)
{
    P package;
    std::map<uint32_t, nDraw::ShaderProgram*> latest;
    std::map<std::pair<uint32_t, uint32_t>, nDraw::ShaderProgram*> byPair;
    const auto check = [&](uint32_t added) {
        for (const auto& [key, program] : latest)
            ASSERT_EQ(package.findShader(key), program) << std::hex << key << " after " << std::dec << added;
        for (const auto& [pair, program] : byPair) {
            ASSERT_EQ(package.findShader(pair.first, pair.second), program) << std::hex << pair.first;
            ASSERT_EQ(package.findShader(pair.first, pair.second + 1000), nullptr) << std::hex << pair.first;
        }
        EXPECT_EQ(package.findShader(0xFFFF0005), nullptr);
    };
    uint32_t added = 0;
    for (uint32_t i = 0; i < 600; ++i) {
        // Buckets 5 and 6 only; every key comes three times.
        const uint32_t key = ((i % 200) << 12) | (5 + i % 2);
        const uint32_t second = i;
        auto* program = nDraw::ShaderProgram::create({}, {});
        ASSERT_TRUE(package.addProgram(key, second, program, {}));
        latest[key] = program;
        byPair[{key, second}] = program;
        if (std::has_single_bit(++added) || added == 600)
            check(added);
    }
    EXPECT_EQ(package.getRecordNum(), 600u);
    // Pair 0, 0 stays unreachable; key 0 with a second key is found.
    auto* zero = nDraw::ShaderProgram::create({}, {});
    ASSERT_TRUE(package.addProgram(0, 9, zero, {}));
    EXPECT_EQ(package.findShader(0, 9), zero);
    EXPECT_EQ(package.findShader(0), nullptr);
    package.unload();
    EXPECT_EQ(package.findShader(0x5005), nullptr);
    EXPECT_EQ(package.findShader(0, 9), nullptr);
}

} // namespace
