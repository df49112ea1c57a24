#include "engine/effect/effect_2d_resource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/effect/effect_anim.h"
#include "engine/framework/resource_system.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/texture_resource.h"
#include "tests/engine/effect/effect_resource_bytes.h"
#include "tests/fixtures/e2d_writer.h"
#include "tests/fixtures/effect_resource_writers.h"
#include "tests/fixtures/tex_writer.h"
#include "tests/platform/temp_folder.h"

namespace {

using kx::test::E2dRecord;
using kx::test::E2dWriter;
using kx::test::loadFrom;
using kx::test::patch32;
using kx::test::savedBytes;
using Element = rEffect2D::ElementResources;

constexpr uint32_t kBlock = E2dWriter::kHeaderSize;

// File offset of word w of list entry e.
constexpr uint32_t wordAt(uint32_t e, uint32_t w)
{
    return kBlock + E2dWriter::kListOffset + 16 * e + 4 * w;
}

// Three entries: a sprite with a clip record and both blocks, a coloured
// strip and a model; every record ends the data block in turn.
E2dWriter sampleEffect()
{
    E2dWriter w;
    w.common.u8(0, 2).u8(1, 3).u16(2, 0x3).u32(4, 77).u32(28, 0x01550000);
    w.renderTargets = {"", "", ""};
    w.textures = {"tex\\plain", "", ""};
    const uint32_t h = w.addRecord(E2dRecord::header(1, 1, 4));
    E2dRecord sprite = E2dRecord::kind(0);
    sprite.u16(72, 368 - 28).path(112, "tex\\a").path(304, "anim\\a");
    const uint32_t k0 = w.addRecord(sprite);
    const uint32_t a = w.addRecord(E2dRecord(48));
    const uint32_t b = w.addRecord(E2dRecord(64));
    E2dRecord strip = E2dRecord::kind(3);
    strip.u32(80, (5 << 8) | 2);
    const uint32_t k3 = w.addRecord(strip);
    E2dRecord model = E2dRecord::kind(4);
    model.path(80, "model\\m").u32(280, 1);
    const uint32_t k4 = w.addRecord(model);
    w.entries = {{{h, k0, a, b}, {9, 0, 7, 1}}, {{h, k3, 0, 0}, {0, 3, 0, 3}}, {{h, k4, 0, 0}, {0, 4, 0, 0}}};
    w.baseFps = 30.0f;
    return w;
}

struct Refusal {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
};

} // namespace

TEST(Effect2DResource, LoadKeepsTheBlockAndSaveWritesItBackWithZeroReservedWords)
{
    E2dWriter w = sampleEffect();
    w.reserved = {5, 6, 7};
    rEffect2D e;
    ASSERT_TRUE(loadFrom(e, w.build()));
    EXPECT_EQ(e.getBaseFps(), 30.0f);
    EXPECT_EQ(e.getListNum(), 3u);
    EXPECT_EQ(e.getElementResourceNum(), 3u);
    EXPECT_EQ(e.getListWord(0, rEffect2D::WORD_HEADER) & 0xFF, 9u);
    EXPECT_EQ(e.getListWord(3, rEffect2D::WORD_HEADER), 0u) << "past the entries";
    EXPECT_EQ(e.resolve(e.getListWord(1, rEffect2D::WORD_BLOCK_A)), nullptr) << "offset 0 is absent";
    EXPECT_EQ(e.resolve(e.getListWord(1, rEffect2D::WORD_KIND)), e.getData() + w.offsetOf(5));
    EXPECT_EQ(e.getAttr(), rEffect2D::kAttr);
    EXPECT_STREQ(e.getExtension(), "e2d");

    w.reserved = {0, 0, 0};
    EXPECT_EQ(savedBytes(e), w.build());

    e.clear();
    EXPECT_EQ(e.getData(), nullptr);
    EXPECT_EQ(e.getListNum(), 0u);
    EXPECT_EQ(e.getElementResources(0), nullptr);
    EXPECT_TRUE(savedBytes(e).empty()) << "nothing to save";
}

TEST(Effect2DResource, ParticleRecordSizeFollowsKindPointsAndBlocks)
{
    struct Case {
        uint8_t kind;
        uint32_t pointWord; // kinds 1-3; kind 4: the offset-block word
        uint8_t blockA, blockB;
        rEffect2D::ParticleLayout layout; // kind extra, A, B offsets; size
    };
    const Case cases[] = {
        {0, 0, 0, 0, {0, 0, 192, 192 + 16}},
        {0, 0, 3, 1, {0, 192, 208, 192 + 16 + 64}},
        {1, (4 << 8) | 1, 7, 9, {192, 192 + 96, 0, 192 + 96 + 48}},
        {2, (3 << 8) | 2, 8, 2, {160, 160 + 64, 160 + 64 + 48, 160 + 64 + 48 + 64}},
        {3, (3 << 8) | 0x25, 0, 3, {128, 0, 128 + 80, 128 + 80 + 16}}, // 3 × 24 = 72 → 80
        {3, 0x01, 0, 4, {0, 0, 0, 128}},                               // no points
        {4, 1, 0, 0, {224, 0, 224 + 32, 224 + 32 + 16}},
        {4, 0, 9, 5, {0, 0, 0, 224}},
    };
    for (const Case& c : cases) {
        E2dWriter w;
        E2dRecord kind = E2dRecord::kind(c.kind);
        if (c.kind != 0)
            kind.u32(c.kind == 3 ? 80 : c.kind == 4 ? 280 : 368, c.pointWord);
        if (c.kind <= 2)
            kind.path(304, "anim\\none");
        const uint32_t k = w.addRecord(kind);
        const uint32_t a = w.addRecord(E2dRecord(48));
        const uint32_t b = w.addRecord(E2dRecord(64));
        w.entries = {{{0, k, a, b}, {0, c.kind, c.blockA, c.blockB}}};
        rEffect2D e;
        ASSERT_TRUE(loadFrom(e, w.build())) << int(c.kind);
        const rEffect2D::ParticleLayout got = e.getParticleLayout(0);
        EXPECT_EQ(got.kindExtra, c.layout.kindExtra) << int(c.kind) << " " << c.pointWord;
        EXPECT_EQ(got.blockA, c.layout.blockA) << int(c.kind) << " " << c.pointWord;
        EXPECT_EQ(got.blockB, c.layout.blockB) << int(c.kind) << " " << c.pointWord;
        EXPECT_EQ(got.size, c.layout.size) << int(c.kind) << " " << c.pointWord;
    }
    E2dWriter w;
    w.entries = {{{0, w.addRecord(E2dRecord(96)), 0, 0}, {0, 5, 0, 0}}};
    rEffect2D e;
    ASSERT_TRUE(loadFrom(e, w.build())) << "an unknown kind loads";
    EXPECT_EQ(e.getParticleLayout(0).size, 0u);
}

TEST(Effect2DResource, RefusesFilesReachingOutsideTheirDataBlock)
{
    const std::vector<uint8_t> good = sampleEffect().build();
    const uint32_t size = uint32_t(good.size()) - kBlock;
    auto word = [&](uint32_t e, uint32_t w) {
        const uint8_t* p = good.data() + wordAt(e, w);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    // Moves a record so that it starts `before` bytes before the block's end.
    auto nearEnd = [&](uint32_t e, uint32_t w, uint32_t before) {
        return [=](std::vector<uint8_t>& b) { patch32(b, wordAt(e, w), ((size - before) << 8) | (word(e, w) & 0xFF)); };
    };
    const uint32_t spriteAt = word(0, 1) >> 8;
    const Refusal cases[] = {
        {"magic", [](auto& b) { b[0] = 'F'; }},
        {"version", [](auto& b) { patch32(b, 4, 0x20120305); }},
        {"empty", [](auto& b) { b.clear(); }},
        {"header cut", [](auto& b) { b.resize(20); }},
        {"data size past the file", [&](auto& b) { patch32(b, 8, size + 1); }},
        {"list area past the block", [](auto& b) { patch32(b, 12, 1000); }},
        {"huge list count", [](auto& b) { patch32(b, 12, 0xFFFFFFFF); }},
        {"block shorter than the list area", [](auto& b) { patch32(b, 8, 447), patch32(b, 12, 0); }},
        {"header word past the block", [&](auto& b) { patch32(b, wordAt(0, 0), size << 8); }},
        {"kind word far past the block", [&](auto& b) { patch32(b, wordAt(1, 1), 0xFFFFFF03); }},
        {"element header ends past the block", nearEnd(0, 0, 63)},
        {"sprite record ends past the block", nearEnd(0, 1, 367)},
        {"strip record ends past the block", nearEnd(1, 1, 83)},
        {"model record ends past the block", nearEnd(2, 1, 283)},
        {"block A of type 7 ends past the block", nearEnd(0, 2, 47)},
        {"block B of type 1 ends past the block", nearEnd(0, 3, 63)},
        {"clip record outside the block",
         [&](auto& b) { b[kBlock + spriteAt + 72] = 0xFF, b[kBlock + spriteAt + 73] = 0xFF; }},
        {"clip record ends past the block",
         [&](auto& b) {
             const uint32_t clip = size - spriteAt - 27;
             b[kBlock + spriteAt + 72] = uint8_t(clip), b[kBlock + spriteAt + 73] = uint8_t(clip >> 8);
         }},
        {"render-target path without NUL", [](auto& b) { std::fill_n(b.begin() + kBlock + 64, 64, 'r'); }},
        {"texture path without NUL", [](auto& b) { std::fill_n(b.begin() + kBlock + 256 + 128, 64, 't'); }},
        {"animation path without NUL", [&](auto& b) { std::fill_n(b.begin() + kBlock + spriteAt + 304, 64, 'a'); }},
        {"sprite texture path without NUL",
         [&](auto& b) { std::fill_n(b.begin() + kBlock + spriteAt + 176, 64, 'a'); }},
        {"model path without NUL", [&](auto& b) { std::fill_n(b.begin() + kBlock + (word(2, 1) >> 8) + 80, 64, 'm'); }},
    };
    for (const Refusal& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        rEffect2D e;
        ASSERT_TRUE(loadFrom(e, good)) << "a load before the refused one";
        EXPECT_FALSE(loadFrom(e, bytes)) << c.name;
        EXPECT_EQ(e.getData(), nullptr) << c.name;
        EXPECT_EQ(e.getListNum(), 0u) << c.name;
        EXPECT_EQ(e.getElementResources(0), nullptr) << c.name;
    }
    // Records ending exactly at the block's end load.
    for (const auto& edge : {nearEnd(0, 0, 64), nearEnd(1, 1, 84), nearEnd(0, 2, 48), nearEnd(0, 3, 64)}) {
        std::vector<uint8_t> bytes = good;
        edge(bytes);
        rEffect2D e;
        EXPECT_TRUE(loadFrom(e, bytes));
    }
    // Entries whose header or kind word is 0 load; their emitters will not
    // set up.
    std::vector<uint8_t> absent = good;
    patch32(absent, wordAt(0, 0), 0);
    patch32(absent, wordAt(1, 1), 0);
    rEffect2D e;
    EXPECT_TRUE(loadFrom(e, absent));
}

TEST(Effect2DResource, ResourceSizeAndListCountProperties)
{
    E2dWriter w;
    w.entries = {{}, {}};
    w.addRecord(E2dRecord(1008 - 448 - 32));
    rEffect2D e;
    ASSERT_TRUE(loadFrom(e, w.build()));
    ASSERT_EQ(e.getDataSize(), 1008u);
    KxPropertyList list;
    e.registerProperties(&list);
    ASSERT_NE(list.find("mResourceSize"), nullptr);
    EXPECT_EQ(list.find("mResourceSize")->getU32(), 1008u + 2 * sizeof(Element) + sizeof(rEffect2D));
    ASSERT_NE(list.find("mListNum"), nullptr);
    EXPECT_EQ(list.find("mListNum")->getU32(), 2u);
}

namespace {

class Effect2DResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        mpSystem = new sResource();
        mpSystem->setRootDirectory(mFolder.path().c_str());
        mpSystem->setForceBackGround(false);
    }
    void TearDown() override { delete mpSystem; }

    void write(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = mFolder / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    TempFolder mFolder;
    sResource* mpSystem = nullptr;
};

} // namespace

TEST_F(Effect2DResources, LoadFlagsRecordWhatEachEntryLacks)
{
    kx::test::EanWriter anim;
    anim.data = kx::test::EanWriter::animation({{0, 0, 8, 8}}, 8, 8);
    write("nativePCVosk/effect/anim.ean", anim.build());
    write("nativePCVosk/tex/disk.tex", kx::test::writeTex({}));
    cResource* cached = mpSystem->createPlaceholder(&rTexture::DTI(), "tex\\cached", 0, 2);
    cResource* target = mpSystem->createPlaceholder(&rRenderTargetTexture::DTI(), "rt\\base", 0, 2);
    ASSERT_NE(cached, nullptr);
    ASSERT_NE(target, nullptr);

    struct Case {
        const char* name;
        uint8_t kind;
        const char* anim;
        std::array<const char*, 3> textures;
        const char* model;
        uint32_t flags;
    };
    const Case cases[] = {
        {"complete sprite", 0, "effect\\anim", {"tex\\cached", "", "tex\\disk"}, "", 0},
        {"no animation path", 1, "", {"tex\\cached", "", ""}, "", Element::NO_ANIM_PATH},
        {"animation missing, one texture missing",
         2,
         "effect\\nowhere",
         {"tex\\cached", "tex\\nowhere", ""},
         "",
         Element::MISSING_ANIM | (Element::MISSING_TEXTURE0 << 1)},
        {"no texture obtained",
         0,
         "effect\\anim",
         {"", "", "tex\\nowhere"},
         "",
         (Element::MISSING_TEXTURE0 << 2) | Element::NO_TEXTURE},
        {"no texture named", 0, "effect\\anim", {"", "", ""}, "", Element::NO_TEXTURE},
        {"coloured strip", 3, "", {"", "", ""}, "", 0},
        {"model missing", 4, "", {"", "", ""}, "model\\nowhere", Element::MISSING_MODEL},
        {"no model path", 4, "", {"", "", ""}, "", Element::NO_MODEL_PATH},
    };
    E2dWriter w;
    w.renderTargets = {"rt\\base", "rt\\nowhere", ""};
    w.textures = {"", "tex\\cached", "tex\\nowhere"};
    for (const Case& c : cases) {
        E2dRecord kind = E2dRecord::kind(c.kind);
        if (c.kind <= 2) {
            kind.path(304, c.anim);
            for (uint32_t s = 0; s < 3; ++s)
                kind.path(112 + 64 * s, c.textures[s]);
        }
        if (c.kind == 4)
            kind.path(80, c.model);
        w.entries.push_back({{0, w.addRecord(kind), 0, 0}, {0, c.kind, 0, 0}});
    }
    auto* e = new rEffect2D;
    ASSERT_TRUE(loadFrom(*e, w.build()));
    EXPECT_EQ(e->getRenderTargetNum(), 1u);
    EXPECT_EQ(e->getRenderTarget(0), target);
    EXPECT_EQ(e->getRenderTarget(1), nullptr);
    EXPECT_EQ(e->getTexture(1), cached);
    EXPECT_EQ(e->getTexture(2), nullptr);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const Element* el = e->getElementResources(i);
        ASSERT_NE(el, nullptr);
        EXPECT_EQ(el->mLoadFlags, cases[i].flags) << cases[i].name;
        EXPECT_EQ(el->isUsable(), cases[i].flags == 0) << cases[i].name;
    }
    const Element* first = e->getElementResources(0);
    EXPECT_EQ(first->mpTexture[0], cached) << "the cached texture is found without its file";
    ASSERT_NE(first->mpTexture[2], nullptr) << "a texture not cached is loaded from its file";
    EXPECT_EQ(first->mpTexture[2]->getBaseWidth(), 4u);
    ASSERT_NE(first->getAnim(), nullptr);
    EXPECT_EQ(first->getModel(), nullptr);
    EXPECT_EQ(cached->getRefCount(), 5) << "held by its creator, the effect and three entries";
    e->clear();
    EXPECT_EQ(cached->getRefCount(), 1) << "clear releases every reference";
    EXPECT_EQ(e->getRenderTargetNum(), 0u);
    e->release();
    cached->release();
    target->release();
}
