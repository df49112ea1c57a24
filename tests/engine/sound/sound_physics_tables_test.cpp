#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/sound/sound_physics_joint.h"
#include "engine/sound/sound_physics_list.h"
#include "engine/sound/sound_physics_rigid_body.h"
#include "engine/sound/sound_physics_soft_body.h"
#include "engine/sound/sound_request.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/engine/sound/sound_file_builder.h"
#include "tests/engine/sound/sound_table_writers.h"

namespace {

using Table = rSoundPhysicsRigidBody;

struct RigidEntry {
    uint32_t kind;
    int8_t material;
    float threshold;
    uint32_t reqNo;
};

void fill(Table& table, const std::vector<RigidEntry>& entries)
{
    for (const RigidEntry& e : entries) {
        Table::cRequestData* data = table.addData(e.kind);
        data->mTargetMaterialNo = e.material;
        data->mThreshold = e.threshold;
        data->mReqNo = e.reqNo;
    }
}

// Saves the table and loads the bytes into a fresh one, as a file would
// reach the game.
template <class R>
bool reload(R& from, R& to)
{
    bool saved = false;
    std::vector<uint8_t> bytes = saveToBytes(from, &saved);
    SoundTestStream stream(bytes);
    return saved && to.load(stream.get());
}

std::vector<uint32_t> reqNos(const Table& table, uint32_t kind)
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < table.getDataNum(kind); ++i)
        out.push_back(table.getData(kind, i)->mReqNo);
    return out;
}

// Entries listed out of order, with two materials, ties of one material
// and one target material outside -1..63.
const std::vector<RigidEntry> kMixed = {
    {Table::KIND_FIRST, 3, 0, 1},       {Table::KIND_FIRST, -1, 0, 2},      {Table::KIND_FIRST, 3, 0, 3},
    {Table::KIND_FIRST, 64, 0, 4},      {Table::KIND_FINISH, 5, 0, 5},      {Table::KIND_SLIDE, 1, 2.0f, 10},
    {Table::KIND_SLIDE, 4, 1.0f, 11},   {Table::KIND_SLIDE, -1, 9.0f, 12},  {Table::KIND_SLIDE, 4, 3.0f, 13},
    {Table::KIND_SLIDE, 1, 5.0f, 14},   {Table::KIND_SLIDE, -7, 8.0f, 15},  {Table::KIND_PHYSICS, 2, 1.0f, 20},
    {Table::KIND_PHYSICS, 0, 7.0f, 21}, {Table::KIND_PHYSICS, 2, 4.0f, 22},
};

TEST(SoundPhysicsRigidBody, LoadedTablesOrderEntriesAndIndexTheirMaterials)
{
    Table source;
    fill(source, kMixed);
    // Force entries by threshold alone.
    source.mIsUsingMaterialNo[Table::KIND_PHYSICS] = false;
    Table table;
    ASSERT_TRUE(reload(source, table));

    // First contact: the later entry of a material wins; -1 has its own slot.
    EXPECT_EQ(table.findFirstIndex(Table::KIND_FIRST, 3), 2);
    EXPECT_EQ(table.findFirstIndex(Table::KIND_FIRST, -1), 1);
    EXPECT_EQ(table.findFirstIndex(Table::KIND_FIRST, 0), -1) << "-1 is not material 0";
    EXPECT_EQ(table.findFirstIndex(Table::KIND_FINISH, 5), 0);
    EXPECT_EQ(reqNos(table, Table::KIND_FIRST), (std::vector<uint32_t>{1, 2, 3, 4})) << "array order kept";

    // Slide: falling material (-1 last, the bad material stays), falling threshold.
    EXPECT_EQ(reqNos(table, Table::KIND_SLIDE), (std::vector<uint32_t>{13, 11, 14, 10, 12, 15}));
    EXPECT_EQ(table.findFirstIndex(Table::KIND_SLIDE, 4), 0);
    EXPECT_EQ(table.findFirstIndex(Table::KIND_SLIDE, 1), 2);
    EXPECT_EQ(table.findFirstIndex(Table::KIND_SLIDE, -1), 4);
    EXPECT_EQ(table.findFirstIndex(Table::KIND_SLIDE, 2), -1);

    // Force without the material flag: the whole array by falling threshold.
    EXPECT_EQ(reqNos(table, Table::KIND_PHYSICS), (std::vector<uint32_t>{21, 22, 20}));
    for (int32_t m : {-1, 0, 2})
        EXPECT_EQ(table.findFirstIndex(Table::KIND_PHYSICS, m), -1) << m;
}

TEST(SoundPhysicsRigidBody, KindsWithoutTheMaterialFlagIndexNothing)
{
    Table table;
    fill(table, kMixed);
    std::fill(std::begin(table.mIsUsingMaterialNo), std::end(table.mIsUsingMaterialNo), false);
    table.rebuildTables();
    for (uint32_t kind = 0; kind < Table::KIND_NUM; ++kind) {
        for (int32_t m = -1; m < 64; ++m)
            ASSERT_EQ(table.findFirstIndex(kind, m), -1) << kind << " " << m;
    }
    EXPECT_EQ(reqNos(table, Table::KIND_SLIDE), (std::vector<uint32_t>{12, 15, 14, 13, 10, 11}));
    EXPECT_EQ(reqNos(table, Table::KIND_FIRST), (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST(SoundPhysicsRigidBody, LookupAndConversionRanges)
{
    Table table;
    fill(table, {{Table::KIND_ROLL, 63, 1.0f, 1}, {Table::KIND_ROLL, 0, 1.0f, 2}});
    table.rebuildTables();
    table.mMaterialNoConvTbl[63] = 7;
    struct Case {
        uint32_t kind;
        int32_t material;
        int32_t first;
    };
    const Case cases[] = {{Table::KIND_ROLL, 63, 0},  {Table::KIND_ROLL, 0, 1}, {Table::KIND_ROLL, 64, -1},
                          {Table::KIND_ROLL, -2, -1}, {Table::KIND_NUM, 0, -1}, {Table::KIND_ROLL, 1000, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(table.findFirstIndex(c.kind, c.material), c.first) << c.kind << " " << c.material;
    EXPECT_EQ(table.convertMaterial(0), 0);
    EXPECT_EQ(table.convertMaterial(63), 7);
    EXPECT_EQ(table.convertMaterial(64), -1);
    EXPECT_EQ(table.convertMaterial(-1), -1);
}

TEST(SoundPhysicsRigidBody, RevolutionIsShownInTurnsAndKeptInRadians)
{
    Table table;
    Table::cRequestData* roll = table.addData(Table::KIND_ROLL);
    KxPropertyList list;
    roll->registerProperties(&list);
    const KxProperty* revolution = list.find("Revolution");
    ASSERT_NE(revolution, nullptr);
    revolution->setF32(1.0f);
    EXPECT_FLOAT_EQ(roll->mThreshold, 2.0f * std::numbers::pi_v<float>);
    roll->mThreshold = std::numbers::pi_v<float>;
    EXPECT_FLOAT_EQ(revolution->getF32(), 0.5f);

    // The stored value survives a file in turns.
    Table loaded;
    ASSERT_TRUE(reload(table, loaded));
    EXPECT_FLOAT_EQ(loaded.getData(Table::KIND_ROLL, 0)->mThreshold, std::numbers::pi_v<float>);
}

TEST(SoundPhysicsRigidBody, ResetRestoresDefaultsAndTheLoadRefusesBadStreams)
{
    Table source;
    fill(source, kMixed);
    source.mIsUsingMaterialNo[2] = false;
    source.mEnableRequestDuringContact[4] = false;
    source.mMaterialNoConvTbl[5] = 9;
    std::vector<uint8_t> good = saveToBytes(source);

    Table table;
    {
        SoundTestStream stream(good);
        ASSERT_TRUE(table.load(stream.get()));
    }
    EXPECT_FALSE(table.mIsUsingMaterialNo[2]);
    EXPECT_FALSE(table.mEnableRequestDuringContact[4]);
    EXPECT_EQ(table.convertMaterial(5), 9);

    // A slide entry whose class the file names as a joint entry.
    std::vector<uint8_t> wrongClass = good;
    const uint32_t from = Table::cSoundSlideRequestData::DTI().getID();
    const uint32_t to = rSoundPhysicsJoint::cSoundJointRequestData::DTI().getID();
    bool patched = false;
    for (size_t i = 0; i + 4 <= wrongClass.size(); ++i) {
        uint32_t word;
        std::memcpy(&word, &wrongClass[i], 4);
        if (word == from) {
            std::memcpy(&wrongClass[i], &to, 4);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
    std::vector<uint8_t> otherFormat = good;
    otherFormat[6] = 2; // format number
    for (const std::vector<uint8_t>* bad : {&wrongClass, &cut, &otherFormat}) {
        SoundTestStream stream(*bad);
        EXPECT_FALSE(table.load(stream.get()));
        // Refused files leave the defaults behind.
        EXPECT_EQ(table.getDataNum(Table::KIND_SLIDE), 0u);
        EXPECT_TRUE(table.mIsUsingMaterialNo[2]);
        EXPECT_EQ(table.convertMaterial(5), 5);
    }
}

TEST(SoundPhysicsJoint, EntriesRunByFallingJointThenSpeed)
{
    rSoundPhysicsJoint source;
    const struct {
        uint32_t joint;
        float speed;
        int32_t soundJoint;
        uint32_t reqNo;
    } entries[] = {{3, 1.0f, -1, 1}, {7, 2.0f, 4, 2}, {3, 5.0f, -1, 3}, {500, 9.0f, -1, 4}, {0, 1.0f, -1, 5}};
    for (const auto& e : entries) {
        rSoundPhysicsJoint::cSoundJointRequestData* data = source.addData();
        data->mJointNo = e.joint;
        data->mSpeed = e.speed;
        data->mSoundJointNo = e.soundJoint;
        data->mReqNo = e.reqNo;
    }
    source.mJointNoConvTbl[499] = 12;
    rSoundPhysicsJoint table;
    ASSERT_TRUE(reload(source, table));
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < table.getDataNum(); ++i)
        order.push_back(table.getData(i)->mReqNo);
    EXPECT_EQ(order, (std::vector<uint32_t>{4, 2, 3, 1, 5})) << "joint 500 stays in the array";
    EXPECT_EQ(table.getData(1)->mSoundJointNo, 4);
    EXPECT_EQ(table.findFirstIndex(7), 1);
    EXPECT_EQ(table.findFirstIndex(3), 2);
    EXPECT_EQ(table.findFirstIndex(0), 4);
    EXPECT_EQ(table.findFirstIndex(1), -1);
    EXPECT_EQ(table.findFirstIndex(500), -1);
    EXPECT_EQ(table.findFirstIndex(-1), -1);
    EXPECT_EQ(table.convertJoint(499), 12);
    EXPECT_EQ(table.convertJoint(5), 5);
    EXPECT_EQ(table.convertJoint(500), -1);
    EXPECT_EQ(table.convertJoint(-1), -1);
    table.reset();
    EXPECT_EQ(table.getDataNum(), 0u);
    EXPECT_EQ(table.findFirstIndex(7), -1);
    EXPECT_EQ(table.convertJoint(499), 499);
}

TEST(SoundPhysicsSoftBody, EntriesRunByFallingIdThenDistanceAndKeepTheSmallestDistance)
{
    rSoundPhysicsSoftBody source;
    const struct {
        uint32_t id;
        float distance;
        uint32_t reqNo;
    } entries[] = {{2, 4.0f, 1}, {9, 3.0f, 2}, {2, 8.0f, 3}, {64, 0.5f, 4}, {0, 6.0f, 5}};
    for (const auto& e : entries) {
        rSoundPhysicsSoftBody::cSoundPhysicsRequestData* data = source.addData();
        data->mId = e.id;
        data->mDistance = e.distance;
        data->mReqNo = e.reqNo;
    }
    source.mIdConvTbl[63] = 1;
    rSoundPhysicsSoftBody table;
    EXPECT_FLOAT_EQ(table.getMinDistance(), 100.0f);
    ASSERT_TRUE(reload(source, table));
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < table.getDataNum(); ++i)
        order.push_back(table.getData(i)->mReqNo);
    EXPECT_EQ(order, (std::vector<uint32_t>{4, 2, 3, 1, 5}));
    EXPECT_FLOAT_EQ(table.getMinDistance(), 0.5f) << "the out-of-range id still counts";
    EXPECT_EQ(table.findFirstIndex(9), 1);
    EXPECT_EQ(table.findFirstIndex(2), 2);
    EXPECT_EQ(table.findFirstIndex(0), 4);
    EXPECT_EQ(table.findFirstIndex(64), -1);
    EXPECT_EQ(table.convertId(63), 1);
    EXPECT_EQ(table.convertId(64), -1);
    table.reset();
    EXPECT_FLOAT_EQ(table.getMinDistance(), 100.0f);
    EXPECT_EQ(table.convertId(63), 63);
}

// "splr" laid out by hand: header, the 65-entry map, then the paths.
SoundFileBuilder buildSplr(uint32_t count, const std::vector<std::string>& paths,
                           const std::vector<std::pair<int32_t, int32_t>>& map, uint32_t magic = 0x004C5053,
                           uint32_t version = 2011020800)
{
    SoundFileBuilder b;
    b.u32(magic).u32(version).u32(count).u32(0xABCD);
    std::vector<int32_t> entries(65, -1);
    for (const auto& [material, index] : map)
        entries[material + 1] = index;
    for (int32_t e : entries)
        b.u32(static_cast<uint32_t>(e));
    for (const std::string& p : paths)
        b.raw(p.c_str(), p.size() + 1);
    return b;
}

class SoundPhysicsListFiles : public ResourceFixture {
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        writeNative("snd/req.srqr", buildRequestTable({seRequest(1)}, {}).text());
        Table a;
        Table::cRequestData* slide = a.addData(Table::KIND_SLIDE);
        slide->mTargetMaterialNo = 2;
        auto* request = static_cast<rSoundRequest*>(get(rSoundRequest::DTI(), "snd\\req", sResource::FLAG_LOAD_NOW));
        ASSERT_NE(request, nullptr);
        slide->setSoundRequest(request);
        request->release();
        const std::vector<uint8_t> bytes = saveToBytes(a);
        writeNative("snd/a.sprr", std::string(bytes.begin(), bytes.end()));
        Table b;
        const std::vector<uint8_t> empty = saveToBytes(b);
        writeNative("snd/b.sprr", std::string(empty.begin(), empty.end()));
    }

    bool load(rSoundPhysicsList& list, const SoundFileBuilder& file)
    {
        SoundTestStream stream(file.bytes());
        return list.load(stream.get());
    }
};

TEST_F(SoundPhysicsListFiles, LoadsTablesWithTheirRequestsAndSavesTheSameBytes)
{
    const SoundFileBuilder file = buildSplr(2, {"snd\\a", "snd\\b"}, {{-1, 1}, {0, 0}, {63, 1}});
    rSoundPhysicsList list;
    ASSERT_TRUE(load(list, file));
    ASSERT_EQ(list.getTableNum(), 2u);
    const Table* a = list.getTable(0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->getPath(), "snd\\a");
    ASSERT_EQ(a->getDataNum(Table::KIND_SLIDE), 1u);
    const rSoundRequest* request = a->getData(Table::KIND_SLIDE, 0)->getSoundRequest();
    ASSERT_NE(request, nullptr);
    EXPECT_STREQ(request->getPath(), "snd\\req");
    EXPECT_EQ(a->findFirstIndex(Table::KIND_SLIDE, 2), 0);
    EXPECT_NE(list.getTable(1), nullptr);
    EXPECT_EQ(list.getTable(65), nullptr);
    EXPECT_EQ(list.getTableIndex(-1), 1);
    EXPECT_EQ(list.getTableIndex(0), 0);
    EXPECT_EQ(list.getTableIndex(63), 1);
    EXPECT_EQ(list.getTableIndex(5), -1);
    EXPECT_EQ(list.getTableIndex(64), -1);
    EXPECT_EQ(list.getTableIndex(-2), -1);
    EXPECT_EQ(firstDifference(saveToBytes(list), file.bytes()), -1);
}

TEST_F(SoundPhysicsListFiles, RefusesBadHeadersCountsAndCutFiles)
{
    struct Case {
        const char* name;
        SoundFileBuilder file;
        uint32_t tablesKept;
    };
    SoundFileBuilder cutPath = buildSplr(2, {"snd\\a", "snd\\b"}, {});
    cutPath.mBytes.pop_back();
    SoundFileBuilder cutMap = buildSplr(0, {}, {});
    cutMap.mBytes.resize(100);
    const Case cases[] = {
        {"empty", SoundFileBuilder{}, 0},
        {"wrong magic", buildSplr(1, {"snd\\a"}, {}, 0x004C5054), 0},
        {"wrong version", buildSplr(1, {"snd\\a"}, {}, 0x004C5053, 2011020801), 0},
        {"count above 65", buildSplr(66, std::vector<std::string>(66, "snd\\a"), {}), 0},
        {"map cut short", cutMap, 0},
        {"last path without its end", cutPath, 1},
    };
    for (const Case& c : cases) {
        rSoundPhysicsList list;
        EXPECT_FALSE(load(list, c.file)) << c.name;
        EXPECT_EQ(list.getTableNum(), c.tablesKept) << c.name;
    }
}

TEST_F(SoundPhysicsListFiles, LongPathIsCutAndTheNextPathStillReads)
{
    const std::string longPath = "snd\\" + std::string(400, 'x');
    rSoundPhysicsList list;
    ASSERT_TRUE(load(list, buildSplr(2, {longPath, "snd\\a"}, {})));
    ASSERT_EQ(list.getTableNum(), 2u);
    EXPECT_EQ(list.getTable(0), nullptr) << "no such file";
    ASSERT_NE(list.getTable(1), nullptr);
    EXPECT_STREQ(list.getTable(1)->getPath(), "snd\\a");
    // A reload drops the old tables first.
    ASSERT_TRUE(load(list, buildSplr(1, {"snd\\b"}, {{3, 0}})));
    EXPECT_EQ(list.getTableNum(), 1u);
    EXPECT_STREQ(list.getTable(0)->getPath(), "snd\\b");
    EXPECT_EQ(list.getTableIndex(3), 0);
}

} // namespace
