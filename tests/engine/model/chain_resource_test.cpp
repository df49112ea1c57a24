#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/model/chain_col_resource.h"
#include "engine/model/chain_resource.h"
#include "engine/model/cns_tiny_chain_resource.h"
#include "tests/fixtures/chain_writers.h"
#include "tests/fuzz/seed_file.h"

using kx::test::CclWriter;
using kx::test::ChnWriter;
using kx::test::CtcWriter;

namespace {

template <class R>
bool load(R& resource, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    return resource.load(&stream);
}

// Two groups (two nodes, then one) with a distinct value in every field.
CtcWriter sampleCtc()
{
    CtcWriter w;
    w.id = 7;
    w.pri = 300;
    w.attr = 0x10000011;
    w.stepTime = 0.02f;
    w.gravityScaling = 1.5f;
    w.globalDamping = 0.25f;
    w.globalTransForceCoef = 0.75f;
    w.springScaling = 2.0f;
    w.windScaling = 3.0f;
    w.solveNum = {2, 3, 4, 5, 6, 7};
    CtcWriter::Group first;
    first.attr = 0x1234;
    first.colAttribute = 9;
    first.colGroup = 10;
    first.colType = 11;
    first.gravity = {1.0f, -2.0f, 3.0f};
    first.damping = 0.5f;
    first.transForceCoef = 0.6f;
    first.springCoef = 0.7f;
    first.windCoef = 0.8f;
    first.limitForce = 90.0f;
    first.frictionCoef = 0.1f;
    first.reflectCoef = 0.2f;
    w.chain({4, 5}, first);
    w.chain({6});
    CtcWriter::Node& n = w.nodes[0][1];
    n = {5, 2, 3, 1, 2, 8, 2, 0, 4.5f, {}, 1.25f, 2.5f, 0.5f};
    for (int i = 0; i < 16; ++i)
        n.angleAxis[size_t(i)] = float(i) + 0.5f;
    return w;
}

} // namespace

TEST(ChainResources, CtcLoadsHeaderGroupsAndNodesFieldByField)
{
    rCnsTinyChain res;
    EXPECT_STREQ(res.getExtension(), "ctc");
    EXPECT_EQ(res.getAttr(), 16u);
    ASSERT_TRUE(load(res, sampleCtc().build()));
    EXPECT_EQ(res.mID, 7u);
    EXPECT_EQ(res.mPri, 300u);
    const rCnsTinyChain::Header& h = res.getHeader();
    EXPECT_EQ(h.groupNum, 2u);
    EXPECT_EQ(h.nodeNum, 3u);
    EXPECT_EQ(h.attr, 0x10000011u);
    EXPECT_FLOAT_EQ(h.stepTime, 0.02f);
    EXPECT_FLOAT_EQ(h.gravityScaling, 1.5f);
    EXPECT_FLOAT_EQ(h.globalDamping, 0.25f);
    EXPECT_FLOAT_EQ(h.globalTransForceCoef, 0.75f);
    EXPECT_FLOAT_EQ(h.springScaling, 2.0f);
    EXPECT_FLOAT_EQ(h.windScaling, 3.0f);
    EXPECT_EQ(std::vector<int>({h.solveStrNum, h.solveAngNum, h.solveMdlColNum, h.solveSelColNum, h.solveScrColNum,
                                h.solveChnColNum}),
              std::vector<int>({2, 3, 4, 5, 6, 7}));

    ASSERT_EQ(res.getGroups().size(), 2u);
    const rCnsTinyChain::GroupRecord& g = res.getGroups()[0];
    EXPECT_EQ(g.nodeNum, 2u);
    EXPECT_EQ(g.attr, 0x1234u);
    EXPECT_EQ(g.colAttribute, 9u);
    EXPECT_EQ(g.colGroup, 10u);
    EXPECT_EQ(g.colType, 11u);
    EXPECT_FLOAT_EQ(g.gravity.x, 1.0f);
    EXPECT_FLOAT_EQ(g.gravity.y, -2.0f);
    EXPECT_FLOAT_EQ(g.gravity.z, 3.0f);
    EXPECT_EQ(g.gravity.w, 0.0f);
    EXPECT_FLOAT_EQ(g.damping, 0.5f);
    EXPECT_FLOAT_EQ(g.transForceCoef, 0.6f);
    EXPECT_FLOAT_EQ(g.springCoef, 0.7f);
    EXPECT_FLOAT_EQ(g.windCoef, 0.8f);
    EXPECT_FLOAT_EQ(g.limitForce, 90.0f);
    EXPECT_FLOAT_EQ(g.frictionCoef, 0.1f);
    EXPECT_FLOAT_EQ(g.reflectCoef, 0.2f);
    EXPECT_EQ(res.getGroups()[1].nodeNum, 1u);

    ASSERT_EQ(res.getNodes().size(), 3u);
    EXPECT_EQ(res.getNodes()[0].jointNo, 4);
    EXPECT_EQ(res.getNodes()[2].jointNo, 6);
    const rCnsTinyChain::NodeRecord& n = res.getNodes()[1];
    EXPECT_EQ(std::vector<int>(
                  {n.jointNo, n.attr, n.attach, n.rotMode, n.angleMode, n.refJntNo, n.shapeObject, n.shapeScroll}),
              std::vector<int>({5, 2, 3, 1, 2, 8, 2, 0}));
    EXPECT_FLOAT_EQ(n.r, 4.5f);
    EXPECT_FLOAT_EQ(n.angleAxis.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(n.angleAxis.m[1][2], 6.5f);
    EXPECT_FLOAT_EQ(n.angleAxis.m[3][3], 15.5f);
    EXPECT_FLOAT_EQ(n.angleLimit, 1.25f);
    EXPECT_FLOAT_EQ(n.mass, 2.5f);
    EXPECT_FLOAT_EQ(n.elasticCoef, 0.5f);

    res.unload();
    EXPECT_EQ(res.getHeader().groupNum, 0u);
    EXPECT_TRUE(res.getGroups().empty());
    EXPECT_TRUE(res.getNodes().empty());
}

TEST(ChainResources, EmptyFilesLoadWithoutRecords)
{
    rCnsTinyChain ctc;
    EXPECT_TRUE(load(ctc, CtcWriter().build()));
    EXPECT_TRUE(ctc.getGroups().empty());
    EXPECT_TRUE(ctc.getNodes().empty());
    rChainCol ccl;
    EXPECT_TRUE(load(ccl, CclWriter().build()));
    EXPECT_TRUE(ccl.getRecords().empty());
    rChain chn;
    EXPECT_TRUE(load(chn, ChnWriter().build()));
    EXPECT_TRUE(chn.getData().empty());
}

TEST(ChainResources, CtcRefusesFilesThatLieAboutThemselves)
{
    struct Case {
        const char* name;
        std::function<void(CtcWriter&)> edit;
    };
    const Case cases[] = {
        {"magic", [](CtcWriter& w) { w.magic = 0x00435444; }},
        {"version 21", [](CtcWriter& w) { w.version = 21; }},
        {"version 23", [](CtcWriter& w) { w.version = 23; }},
        {"groups past the end", [](CtcWriter& w) { w.groupNum = 3; }},
        {"huge group count", [](CtcWriter& w) { w.groupNum = 0xFFFFFFFF; }},
        {"nodes past the end", [](CtcWriter& w) { w.nodeNum = 4; }},
        {"group counts short of N", [](CtcWriter& w) { w.groups[1].nodeNum = 0; }},
        {"group counts beyond N", [](CtcWriter& w) { w.groups[0].nodeNum = 3; }},
        {"group count wraps to N",
         [](CtcWriter& w) {
             w.groups[0].nodeNum = 0xFFFFFFFF;
             w.groups[1].nodeNum = 4;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CtcWriter w = sampleCtc();
        c.edit(w);
        rCnsTinyChain res;
        ASSERT_TRUE(load(res, sampleCtc().build()));
        EXPECT_FALSE(load(res, w.build()));
        EXPECT_TRUE(res.getGroups().empty());
        EXPECT_TRUE(res.getNodes().empty());
        EXPECT_EQ(res.getHeader().nodeNum, 0u);
    }
}

TEST(ChainResources, ChnKeepsItsBlockAndSetting)
{
    ChnWriter w;
    w.setting = 0xABCD02;
    w.data.assign(70, 0);
    w.data[0] = 3;
    w.data[32] = 9;
    rChain res;
    EXPECT_STREQ(res.getExtension(), "chn");
    ASSERT_TRUE(load(res, w.build()));
    EXPECT_EQ(res.getChainNum(), 2u);
    EXPECT_EQ(res.mSetting, 0xABCD02u);
    ASSERT_EQ(res.getData().size(), 70u);
    EXPECT_EQ(res.getData()[0], 3);
    EXPECT_EQ(res.getData()[32], 9);
    res.unload();
    EXPECT_TRUE(res.getData().empty());
}

TEST(ChainResources, ChnRefusesFilesThatLieAboutThemselves)
{
    struct Case {
        const char* name;
        std::function<void(ChnWriter&)> edit;
    };
    const Case cases[] = {
        {"magic", [](ChnWriter& w) { w.magic = 0x004E4844; }},
        {"version", [](ChnWriter& w) { w.version = 0x80619; }},
        {"size past the end", [](ChnWriter& w) { w.dataSize = 65; }},
        {"huge size", [](ChnWriter& w) { w.dataSize = 0xFFFFFFFF; }},
        {"too little for its chains", [](ChnWriter& w) { w.setting = 3; }},
        {"chain count from the low byte", [](ChnWriter& w) { w.setting = 0x1FF; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChnWriter w;
        w.setting = 2;
        w.data.assign(64, 1);
        c.edit(w);
        rChain res;
        EXPECT_FALSE(load(res, w.build()));
        EXPECT_TRUE(res.getData().empty());
    }
}

TEST(ChainResources, CclLoadsShapeRecords)
{
    CclWriter w;
    w.records.push_back({0x1203, 0x3404, 1, {1, 2, 3}, {4, 5, 6}, 7.5f, {0.1f, 0.2f, 0.3f}});
    w.records.push_back({8, 255, 3, {-1, -2, -3}, {10, 20, 30}, 0.0f, {1, 2, 3}});
    rChainCol res;
    EXPECT_STREQ(res.getExtension(), "ccl");
    ASSERT_TRUE(load(res, w.build()));
    ASSERT_EQ(res.getRecords().size(), 2u);
    const rChainCol::Record& a = res.getRecords()[0];
    EXPECT_EQ(a.jointA, 0x1203);
    EXPECT_EQ(a.jointB, 0x3404);
    EXPECT_EQ(a.kind, rChainCol::KIND_CAPSULE);
    EXPECT_FLOAT_EQ(a.posA.z, 3.0f);
    EXPECT_FLOAT_EQ(a.posB.x, 4.0f);
    EXPECT_FLOAT_EQ(a.radius, 7.5f);
    EXPECT_FLOAT_EQ(a.angles.y, 0.2f);
    const rChainCol::Record& b = res.getRecords()[1];
    EXPECT_EQ(b.kind, rChainCol::KIND_BOX);
    EXPECT_FLOAT_EQ(b.posB.z, 30.0f);
    EXPECT_FLOAT_EQ(b.angles.z, 3.0f);
}

TEST(ChainResources, CclRefusesFilesThatLieAboutThemselves)
{
    struct Case {
        const char* name;
        std::function<void(CclWriter&)> edit;
    };
    const Case cases[] = {
        {"magic", [](CclWriter& w) { w.magic = 0x004C4344; }},
        {"version", [](CclWriter& w) { w.version = 0x80617; }},
        {"bytes above count x 64", [](CclWriter& w) { w.recordBytes = 129; }},
        {"bytes below count x 64", [](CclWriter& w) { w.recordBytes = 64; }},
        {"records past the end",
         [](CclWriter& w) {
             w.recordNum = 3;
             w.recordBytes = 192;
         }},
        {"count x 64 wraps",
         [](CclWriter& w) {
             w.recordNum = 0x4000002;
             w.recordBytes = 128;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CclWriter w;
        w.records.resize(2);
        c.edit(w);
        rChainCol res;
        EXPECT_FALSE(load(res, w.build()));
        EXPECT_TRUE(res.getRecords().empty());
    }
}

// Cut short anywhere, a file is refused (the loaders see every early end).
TEST(ChainResources, EveryTruncationIsRefused)
{
    ChnWriter chn;
    chn.setting = 1;
    chn.data.assign(40, 2);
    CclWriter ccl;
    ccl.records.resize(2);
    const std::vector<uint8_t> files[] = {sampleCtc().build(), chn.build(), ccl.build()};
    for (size_t f = 0; f < 3; ++f) {
        for (size_t n = 0; n < files[f].size(); ++n) {
            std::vector<uint8_t> cut(files[f].begin(), files[f].begin() + long(n));
            rCnsTinyChain ctcRes;
            rChain chnRes;
            rChainCol cclRes;
            const bool loaded = f == 0 ? load(ctcRes, cut) : f == 1 ? load(chnRes, cut) : load(cclRes, cut);
            EXPECT_FALSE(loaded) << "file " << f << " cut at " << n;
        }
    }
}

// The fuzz targets' seeds. Run with KX_CHAIN_SEED_DIR set to fuzz/corpus to
// write them again (one folder per target).
TEST(ChainResources, SeedsLoad)
{
    ChnWriter chn;
    chn.setting = 1;
    chn.data.assign(40, 2);
    CclWriter ccl;
    ccl.records.push_back({1, 2, 1, {1, 2, 3}, {4, 5, 6}, 7.5f, {}});
    ccl.records.push_back({1, 2, 3, {1, 2, 3}, {4, 5, 6}, 0.0f, {0.1f, 0.2f, 0.3f}});
    const std::vector<uint8_t> ctcBytes = sampleCtc().build();
    const std::vector<uint8_t> chnBytes = chn.build();
    const std::vector<uint8_t> cclBytes = ccl.build();
    rCnsTinyChain ctcRes;
    rChain chnRes;
    rChainCol cclRes;
    EXPECT_TRUE(load(ctcRes, ctcBytes));
    EXPECT_TRUE(load(chnRes, chnBytes));
    EXPECT_TRUE(load(cclRes, cclBytes));
    if (const char* folder = fuzz_seed::seedFolder("KX_CHAIN_SEED_DIR")) {
        auto chars = [](const std::vector<uint8_t>& b) {
            return std::span<const char>(reinterpret_cast<const char*>(b.data()), b.size());
        };
        const std::string root(folder);
        EXPECT_TRUE(fuzz_seed::writeSeed((root + "/ctc_fuzz").c_str(), "sample.ctc", chars(ctcBytes)));
        EXPECT_TRUE(fuzz_seed::writeSeed((root + "/chn_fuzz").c_str(), "sample.chn", chars(chnBytes)));
        EXPECT_TRUE(fuzz_seed::writeSeed((root + "/ccl_fuzz").c_str(), "sample.ccl", chars(cclBytes)));
    }
}
