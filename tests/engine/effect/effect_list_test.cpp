#include "engine/effect/effect_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/effect/effect_anim.h"
#include "engine/effect/effect_strip.h"
#include "engine/framework/resource_system.h"
#include "engine/render/grass_wind_resource.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/texture_resource.h"
#include "tests/engine/effect/effect_resource_bytes.h"
#include "tests/fixtures/byte_writer.h"
#include "tests/fixtures/effect_resource_writers.h"
#include "tests/fixtures/efl_writer.h"
#include "tests/platform/temp_folder.h"

namespace {

using kx::test::EflRecord;
using kx::test::EflWriter;
using kx::test::loadFrom;
using kx::test::patch32;
using kx::test::savedBytes;
using Side = rEffectList::SideResources;

constexpr uint32_t kHeader = EflWriter::kHeaderSize;

// A list of two elements on joints 0 and 1 (kinds 1 and 5), a move record
// with a child record, a unit generator (type 2, move type 3) and an
// attribute record with culling and a child effect list.
EflWriter sampleList()
{
    EflWriter w;
    const uint32_t joint0 = w.addRecord(EflRecord(32));
    const uint32_t joint1 = w.addRecord(EflRecord(32));
    w.joints = {joint0, joint1};
    EflRecord body = EflRecord::body();
    body.path(112, "tex\\a").u16(104, 1500).u16(106, 250).f32(108, 7.5f).u32(4, 0x400);
    const uint32_t b0 = w.addRecord(body);
    EflRecord model = EflRecord::body();
    model.path(80, "model\\m").u16(312, 320).path(320, "anim\\a");
    const uint32_t b1 = w.addRecord(model);
    const uint32_t common = w.addRecord(EflRecord::common("strip\\s", "vib\\v", "sound\\r"));
    const uint32_t move = w.addRecord(EflRecord::move("", true, "list\\childA", ""));
    const uint32_t second = w.addRecord(EflRecord(16));
    w.elements = {{0, 1, 0x21, 0x00, common, b0, second, move}, {1, 5, 0, 0x13, 0, b1, 0, 0}};
    w.blocks[0] = w.addRecord(EflRecord::common("strip\\unit", "", ""));
    w.blocks[1] = w.addRecord(EflRecord::move("strip\\unitMove", false, "", ""));
    w.blocks[2] = w.addRecord(EflRecord(32));
    w.blocks[3] = w.addRecord(EflRecord::attribute(true, "list\\child"));
    w.attrFields = 0x132;
    return w;
}

} // namespace

TEST(EffectList, LoadTakesOverTheHeaderAndSaveWritesItBack)
{
    EflWriter w = sampleList();
    const std::vector<uint8_t> bytes = w.build();
    rEffectList list;
    ASSERT_TRUE(loadFrom(list, bytes));
    EXPECT_EQ(list.getListNum(), 2u);
    EXPECT_EQ(list.getJointNum(), 2u);
    EXPECT_EQ(list.getUnitGeneratorType(), 2u);
    EXPECT_EQ(list.getUnitMoveType(), 3u);
    EXPECT_TRUE(list.getJointShare());
    EXPECT_EQ(list.getSideNum(), 3u) << "two elements and the unit generator";
    EXPECT_EQ(list.getJointTableOffset(), 32u);
    EXPECT_EQ(list.getJointOffset(1), w.offsetOf(2));
    EXPECT_EQ(list.getJointOffset(2), 0u);
    EXPECT_EQ(list.getBlockOffset(rEffectList::BLOCK_ATTRIBUTE), w.offsetOf(w.blocks[3]));
    EXPECT_EQ(list.getIndexWord(1, 3), 0x13u);
    EXPECT_EQ(list.getResourceSize(), list.getDataSize() + 3 * sizeof(Side) + sizeof(rEffectList));
    EXPECT_EQ(savedBytes(list), bytes);

    // The reserved words and the attribute bits above the fields read as 0.
    std::vector<uint8_t> noisy = bytes;
    patch32(noisy, 24, 0xAAAAAAAA);
    patch32(noisy, 28, 0x55555555);
    patch32(noisy, 20, 0xFFFFF132);
    ASSERT_TRUE(loadFrom(list, noisy));
    EXPECT_EQ(savedBytes(list), bytes);

    KxPropertyList props;
    list.registerProperties(&props);
    ASSERT_NE(props.find("mUnitGeneratorType"), nullptr);
    EXPECT_EQ(props.find("mUnitGeneratorType")->getU32(), 2u);
    EXPECT_EQ(props.find("mResourceSize")->getU32(), list.getResourceSize());

    rEffectList empty;
    EXPECT_TRUE(savedBytes(empty).empty());
    EXPECT_TRUE(empty.getJointShare()) << "reset value";
}

TEST(EffectList, EmptyListsAndUnitGeneratorsGetTheirSideRecords)
{
    EflWriter none;
    none.attrFields = 0;
    rEffectList list;
    ASSERT_TRUE(loadFrom(list, none.build()));
    EXPECT_EQ(list.getSideNum(), 0u);
    EXPECT_EQ(list.getDataSize(), 0u);
    EXPECT_EQ(savedBytes(list), none.build());

    EflWriter three;
    three.attrFields = 0x102;
    three.joints = {three.addRecord(EflRecord(16))};
    for (int i = 0; i < 3; ++i)
        three.elements.push_back({0, 4, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(loadFrom(list, three.build()));
    EXPECT_EQ(list.getSideNum(), 4u);
    ASSERT_NE(list.getSide(3), nullptr);
    EXPECT_EQ(list.getSide(4), nullptr);
}

TEST(EffectList, RefusesOffsetsRecordsAndPathsOutsideTheDataBlock)
{
    EflWriter w = sampleList();
    const std::vector<uint8_t> good = w.build();
    const uint32_t dataSize = uint32_t(good.size()) - kHeader;
    const uint32_t attribute = kHeader + w.offsetOf(w.blocks[3]);
    const uint32_t common = kHeader + w.offsetOf(w.elements[0].common);
    const uint32_t move = kHeader + w.offsetOf(w.elements[0].move);
    const uint32_t body1 = kHeader + w.offsetOf(w.elements[1].body);
    auto put16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"magic", [](auto& b) { b[1] = 'G'; }},
        {"version bit 0", [](auto& b) { patch32(b, 4, 0x20120307); }},
        {"version bit 31", [](auto& b) { patch32(b, 4, 0xA0120306); }},
        {"data size past the file", [&](auto& b) { patch32(b, 8, dataSize + 1); }},
        {"index past the block", [&](auto& b) { put16(b, 16, uint16_t(dataSize / 16 + 1)); }},
        {"joint table past the block", [&](auto& b) { put16(b, 18, uint16_t(dataSize / 4)); }},
        {"joint definition past the block", [&](auto& b) { patch32(b, kHeader + 32, dataSize); }},
        {"unit common past the block", [&](auto& b) { patch32(b, 32, dataSize); }},
        {"unit common record cut by the block", [&](auto& b) { patch32(b, 32, dataSize - 100); }},
        {"unit move past the block", [&](auto& b) { patch32(b, 36, dataSize + 16); }},
        {"unit joint past the block", [&](auto& b) { patch32(b, 40, dataSize); }},
        {"attribute past the block", [&](auto& b) { patch32(b, 44, dataSize - 4); }},
        {"culling record past the block", [&](auto& b) { put16(b, attribute + 8, uint16_t(dataSize)); }},
        {"child effect record past the block",
         [&](auto& b) { put16(b, attribute + 10, uint16_t(good.size() - attribute - 40)); }},
        {"child effect path without its terminator", [&](auto& b) { std::memset(&b[attribute + 64], 'x', 64); }},
        {"element common past the block", [&](auto& b) { patch32(b, kHeader, (dataSize << 8) | 0); }},
        {"common path offset past the block", [&](auto& b) { put16(b, common + 186, 0xFFF0); }},
        {"common path without its terminator", [&](auto& b) { std::memset(&b[common + 192], 'p', 64); }},
        {"body past the block", [&](auto& b) { patch32(b, kHeader + 4, (dataSize << 8) | 1); }},
        {"body cut by the block", [&](auto& b) { patch32(b, kHeader + 20, ((dataSize - 300) << 8) | 5); }},
        {"body path offset past the block", [&](auto& b) { put16(b, body1 + 312, 0xFFC0); }},
        {"texture path without its terminator",
         [&](auto& b) { std::memset(&b[kHeader + w.offsetOf(w.elements[0].body) + 112], 't', 64); }},
        {"second record past the block", [&](auto& b) { patch32(b, kHeader + 8, (dataSize << 8)); }},
        {"move record past the block", [&](auto& b) { patch32(b, kHeader + 12, dataSize << 8); }},
        {"child record past the block", [&](auto& b) { put16(b, move + 6, 0xFFF0); }},
        {"child path past the block", [&](auto& b) { put16(b, move + 192 + 28, 0xFF00); }},
        {"joint number at the joint count", [&](auto& b) { b[kHeader + 16] = 2; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        rEffectList list;
        ASSERT_TRUE(loadFrom(list, good));
        EXPECT_FALSE(loadFrom(list, bytes)) << c.name;
        // The list stays as it was.
        EXPECT_EQ(list.getListNum(), 2u) << c.name;
        EXPECT_EQ(savedBytes(list), good) << c.name;
    }
    for (size_t cut = 0; cut < good.size(); ++cut) {
        rEffectList list;
        EXPECT_FALSE(loadFrom(list, std::vector<uint8_t>(good.begin(), good.begin() + cut))) << cut;
        EXPECT_EQ(list.getSideNum(), 0u);
    }
}

TEST(EffectList, MissingFlagsAndAttributesFollowTheKind)
{
    struct Case {
        const char* name;
        uint8_t kind;
        std::function<void(EflRecord&)> fill;
        uint32_t missing;
        uint32_t attr;
    };
    const uint32_t tex0 = Side::MISSING_TEXTURE0, noTex0 = Side::NO_TEXTURE0;
    const Case cases[] = {
        {"kind 0 without animation", 0, [](EflRecord&) {}, Side::NO_ANIM_PATH | noTex0, 0},
        {"kind 1 without animation", 1, [](EflRecord&) {}, noTex0, 0},
        {"kind 0 with a texture that is nowhere", 0, [](EflRecord& b) { b.path(304, "a").path(112, "t\\none"); },
         Side::MISSING_ANIM | tex0 | noTex0, 0},
        {"kind 16 with only texture 1", 16, [](EflRecord& b) { b.path(176, "t\\one"); }, tex0 << 1, 0},
        {"kind 0 with only texture 1", 0, [](EflRecord& b) { b.path(304, "a").path(176, "t\\one"); },
         Side::MISSING_ANIM | (tex0 << 1) | noTex0, 0},
        {"kind 18 is adhesion", 18, [](EflRecord&) {}, noTex0, Side::ATTR_ADHESION},
        {"kind 6 form 2 loads nothing", 6, [](EflRecord& b) { b.u32(368, 2).path(112, "t\\x"); }, 0, 0},
        {"kind 6 form 3 loads textures", 6, [](EflRecord& b) { b.u32(368, 0x13).path(112, "t\\x"); }, tex0 | noTex0, 0},
        {"kind 5 without model or animation offset", 5, [](EflRecord&) {}, Side::NO_MODEL_PATH, 0},
        {"kind 5 with an empty animation path", 5, [](EflRecord& b) { b.path(80, "m").u16(312, 320); },
         Side::MISSING_MODEL | Side::NO_ANIM_PATH, 0},
        {"kind 7", 7, [](EflRecord&) {}, Side::NO_ANIM_PATH | noTex0, 0},
        {"kind 8", 8, [](EflRecord& b) { b.path(96, "a"); }, Side::MISSING_ANIM | noTex0, 0},
        {"kind 25 without animation", 25, [](EflRecord&) {}, noTex0, 0},
        {"kind 9 with its texture disabled", 9, [](EflRecord& b) { b.u8(64, 1).path(160, "t"); }, 0, 0},
        {"kind 9 with a texture", 9, [](EflRecord& b) { b.path(160, "t"); }, tex0 | noTex0, 0},
        {"kind 24 without grass wind", 24, [](EflRecord&) {}, Side::NO_GRASS_WIND_PATH, Side::ATTR_FORCE},
        {"kind 24 with a grass wind that is nowhere", 24, [](EflRecord& b) { b.path(64, "g"); },
         Side::MISSING_GRASS_WIND, Side::ATTR_FORCE},
        {"kind 10 is a light", 10, [](EflRecord&) {}, 0, Side::ATTR_LIGHT},
        {"kind 11 drops the child record", 11, [](EflRecord&) {}, 0, 0},
        {"kind 4", 4, [](EflRecord&) {}, 0, Side::ATTR_CHILD_RECORD},
        {"kind 27 loads nothing", 27, [](EflRecord& b) { b.path(112, "t"); }, 0, Side::ATTR_CHILD_RECORD},
    };
    for (const Case& c : cases) {
        EflWriter w;
        w.joints = {w.addRecord(EflRecord(16))};
        EflRecord body = EflRecord::body();
        c.fill(body);
        const uint32_t b = w.addRecord(body);
        const uint32_t move = w.addRecord(EflRecord::move("", true, "", ""));
        w.elements = {{0, c.kind, 0, 0, 0, b, 0, move}};
        rEffectList list;
        ASSERT_TRUE(loadFrom(list, w.build())) << c.name;
        const Side* side = list.getSide(0);
        ASSERT_NE(side, nullptr);
        EXPECT_EQ(side->mMissing, c.missing) << c.name;
        const bool childRecord = c.kind != 11;
        EXPECT_EQ(side->mAttr, c.attr | (childRecord ? uint32_t(Side::ATTR_CHILD_RECORD) : 0u)) << c.name;
        EXPECT_EQ(side->isComplete(), (c.missing & 0xFFFFF) == 0) << c.name;
    }
    EXPECT_FALSE(rEffectList::kindUsesParticleRecord(7));
    EXPECT_FALSE(rEffectList::kindUsesParticleRecord(24));
    EXPECT_FALSE(rEffectList::kindUsesParticleRecord(27));
    EXPECT_TRUE(rEffectList::kindUsesParticleRecord(26));
}

TEST(EffectList, SideValuesAndMoveStripPaths)
{
    EflWriter w = sampleList();
    rEffectList list;
    ASSERT_TRUE(loadFrom(list, w.build()));
    const Side* s = list.getSide(0);
    EXPECT_FLOAT_EQ(s->mValueA, 1.5f);
    EXPECT_FLOAT_EQ(s->mValueB, 0.25f);
    EXPECT_FLOAT_EQ(s->mValueC, 7.5f);
    EXPECT_EQ(s->mAttr, Side::ATTR_ELEMENT_FLAG | Side::ATTR_CHILD_RECORD);
    EXPECT_EQ(s->mMissing, Side::MISSING_STRIP | Side::MISSING_VIBRATION | Side::MISSING_SOUND | Side::MISSING_CHILD_A |
                               Side::MISSING_TEXTURE0 | Side::NO_TEXTURE0);
    EXPECT_FLOAT_EQ(list.getSide(1)->mValueC, 5.0f) << "kind 5 does not set it";
    // Element 1 moves along a strip (type 3) without a move record: nothing.
    EXPECT_EQ(list.getSide(1)->mMissing, Side::MISSING_MODEL | Side::MISSING_ANIM);
    // The unit generator: its common record and a move strip (move type 3).
    EXPECT_EQ(list.getSide(2)->mMissing, Side::MISSING_STRIP | Side::MISSING_MOVE_STRIP);
    EXPECT_EQ(list.getChildList(), nullptr);
}

namespace {

// A resource system over a temporary data tree.
class EffectListResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        mpSystem = new sResource();
        mpSystem->setRootDirectory(mFolder.path().c_str());
        mpSystem->setForceBackGround(false);
    }
    void TearDown() override { delete mpSystem; }

    // The effect resources live below the native root.
    void write(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = mFolder / ("nativePCVosk/" + relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    static std::vector<uint8_t> strip()
    {
        kx::test::EfsWriter w;
        w.parts = {{{{{1, 2, 3}, {}, {0, 0, 1}, {}}}, {}}};
        return w.build();
    }
    static std::vector<uint8_t> anim()
    {
        kx::test::EanWriter w;
        w.data = kx::test::EanWriter::animation({{0, 0, 8, 8}}, 8, 8);
        return w.build();
    }
    static std::vector<uint8_t> grassWind()
    {
        kx::test::ByteWriter w;
        w.bytes("GRW", 4);
        w.u16(3396);
        w.u16(0);
        w.u32(7);
        w.u32(30);
        w.u32(5);
        w.u8(1);
        w.u8(0);
        w.u32(0);
        return w.take();
    }

    TempFolder mFolder;
    sResource* mpSystem = nullptr;
};

} // namespace

TEST_F(EffectListResources, ResolvesSideResourcesChildListsAndTextureKinds)
{
    write("effect/strip.efs", strip());
    write("effect/anim.ean", anim());
    write("effect/wind.grw", grassWind());
    EflWriter child;
    write("effect/child.efl", child.build());

    // Cached textures: one name only as a render target, one as both.
    cResource* rt = mpSystem->createPlaceholder(&rRenderTargetTexture::DTI(), "tex\\target", 0, 2);
    cResource* both = mpSystem->createPlaceholder(&rTexture::DTI(), "tex\\both", 0, 2);
    cResource* bothRt = mpSystem->createPlaceholder(&rRenderTargetTexture::DTI(), "tex\\both", 0, 2);
    ASSERT_NE(rt, nullptr);
    ASSERT_NE(both, nullptr);

    EflWriter w;
    w.joints = {w.addRecord(EflRecord(16))};
    EflRecord b0 = EflRecord::body();
    b0.path(304, "effect\\anim").path(112, "tex\\target").path(176, "tex\\both").path(240, "tex\\nowhere");
    EflRecord b1 = EflRecord::body();
    b1.path(64, "effect\\wind");
    const uint32_t common = w.addRecord(EflRecord::common("effect\\strip", "", ""));
    const uint32_t move = w.addRecord(EflRecord::move("", true, "effect\\child", "effect\\nochild"));
    w.elements = {{0, 0, 0, 0, common, w.addRecord(b0), 0, move}, {0, 24, 0, 0, 0, w.addRecord(b1), 0, 0}};
    w.attrFields = 0x131;
    w.blocks[1] = w.addRecord(EflRecord::move("effect\\strip", false, "", ""));
    w.blocks[3] = w.addRecord(EflRecord::attribute(false, "effect\\child"));

    auto* list = new rEffectList;
    ASSERT_TRUE(loadFrom(*list, w.build()));
    const Side* s = list->getSide(0);
    EXPECT_EQ(s->mpTexture[0], rt);
    EXPECT_EQ(s->mpTexture[1], both) << "a texture is looked up before a render target";
    EXPECT_EQ(s->mpTexture[2], nullptr);
    EXPECT_EQ(s->mMissing, (Side::RENDER_TARGET0 << 0) | (Side::MISSING_TEXTURE0 << 2) | Side::MISSING_CHILD_B);
    ASSERT_NE(s->mpStrip, nullptr);
    EXPECT_EQ(s->mpStrip->getTotalVertexNum(), 1u);
    ASSERT_NE(s->mpAnim, nullptr);
    EXPECT_EQ(s->mpAnim->getDataSize(), 56u);
    ASSERT_NE(s->mpChildA, nullptr);
    ASSERT_NE(list->getSide(1)->mpGrassWind, nullptr);
    EXPECT_EQ(list->getSide(1)->mpGrassWind->mMaxFrame, 30u);
    EXPECT_TRUE(list->getSide(1)->mpGrassWind->mLoop);
    // The unit generator resolves its move strip from the header's block.
    ASSERT_NE(list->getSide(2)->mpMoveStrip, nullptr);
    EXPECT_EQ(list->getSide(2)->mMissing, 0u);
    ASSERT_NE(list->getChildList(), nullptr);
    EXPECT_EQ(list->getChildList(), s->mpChildA) << "one cached child list";

    // Units hold the list: neither load nor clear runs under them.
    list->holdByUnit();
    EXPECT_FALSE(list->clear());
    EXPECT_FALSE(loadFrom(*list, EflWriter().build()));
    EXPECT_NE(list->getSide(0), nullptr);
    list->releaseByUnit();
    EXPECT_TRUE(list->clear());
    EXPECT_EQ(list->getSideNum(), 0u);
    EXPECT_EQ(list->getChildList(), nullptr);
    list->release();
    rt->release();
    both->release();
    bothRt->release();
}

TEST_F(EffectListResources, ChildListsNamingAListStillLoadingCountAsFailed)
{
    // "self" names itself as child A and as its list child; "a" and "b" name
    // each other. Each would otherwise load again inside its own load.
    auto listNaming = [](const std::string& childA, const std::string& listChild) {
        EflWriter w;
        w.joints = {w.addRecord(EflRecord(16))};
        const uint32_t move = w.addRecord(EflRecord::move("", true, childA, ""));
        w.elements = {{0, 4, 0, 0, 0, w.addRecord(EflRecord::body()), 0, move}};
        w.blocks[3] = w.addRecord(EflRecord::attribute(false, listChild));
        return w.build();
    };
    write("effect/self.efl", listNaming("effect\\self", "effect\\self"));
    write("effect/a.efl", listNaming("effect\\b", ""));
    write("effect/b.efl", listNaming("effect\\a", ""));

    auto* self = static_cast<rEffectList*>(mpSystem->getResource(&rEffectList::DTI(), "effect\\self", 1));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->getSide(0)->mMissing, Side::MISSING_CHILD_A);
    EXPECT_EQ(self->getChildList(), nullptr);

    auto* a = static_cast<rEffectList*>(mpSystem->getResource(&rEffectList::DTI(), "effect\\a", 1));
    ASSERT_NE(a, nullptr);
    const rEffectList* b = a->getSide(0)->mpChildA;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getSide(0)->mpChildA, nullptr);
    EXPECT_EQ(b->getSide(0)->mMissing, Side::MISSING_CHILD_A);
    self->release();
    a->release();
}
