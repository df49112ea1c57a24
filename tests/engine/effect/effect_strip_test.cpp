#include "engine/effect/effect_strip.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/model/model.h"
#include "engine/model/model_resource.h"
#include "tests/engine/effect/effect_resource_bytes.h"
#include "tests/fixtures/byte_writer.h"
#include "tests/fixtures/effect_resource_writers.h"
#include "tests/fixtures/mod_writer.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using kx::test::EfsWriter;
using kx::test::loadFrom;
using kx::test::savedBytes;
using Point = rEffectStrip::Point;

const KxVector3 kOne{1.0f, 1.0f, 1.0f};

void expectNear(const KxVector4& v, const KxVector3& want, float eps = 1e-4f)
{
    EXPECT_NEAR(v.x, want.x, eps);
    EXPECT_NEAR(v.y, want.y, eps);
    EXPECT_NEAR(v.z, want.z, eps);
    EXPECT_EQ(v.w, 0.0f);
}

// Part 0: five vertices along a bent path with distinct normals and two
// triangles; part 1: one vertex with a zero normal.
EfsWriter sampleStrip()
{
    EfsWriter w;
    EfsWriter::Part p;
    p.vertices = {
        {{0, 0, 0}, {}, {0, 0, 1}, {}}, {{1, 0, 0}, {}, {0, 1, 0}, {}}, {{2, 1, 0}, {}, {1, 0, 0}, {}},
        {{3, 3, 0}, {}, {0, 0, 2}, {}}, {{4, 0, 5}, {}, {0, 3, 0}, {}},
    };
    p.triangles = {{0, 1, 2}, {2, 3, 4}};
    EfsWriter::Part degenerate;
    degenerate.vertices = {{{7, 8, 9}, {}, {1e-8f, 0, 0}, {}}};
    w.parts = {p, degenerate};
    return w;
}

std::unique_ptr<rEffectStrip> loadedStrip(const EfsWriter& w)
{
    auto s = std::make_unique<rEffectStrip>();
    EXPECT_TRUE(loadFrom(*s, w.build()));
    return s;
}

KxVector3 pos(const EfsWriter& w, uint32_t part, uint32_t v)
{
    const auto& p = w.parts[part].vertices[v].pos;
    return {p[0], p[1], p[2]};
}

} // namespace

TEST(EffectStrip, SaveWritesTheLoadedFileBackByteForByte)
{
    const EfsWriter w = sampleStrip();
    const auto s_ = loadedStrip(w);
    rEffectStrip& s = *s_;
    EXPECT_EQ(s.getPartsNum(), 2u);
    EXPECT_EQ(s.getTotalVertexNum(), 6u);
    EXPECT_EQ(s.getTotalIndexNum(), 6u);
    EXPECT_EQ(savedBytes(s), w.build());

    EfsWriter reserved = w;
    reserved.reserved = 0xDEADBEEF;
    const auto r_ = loadedStrip(reserved);
    rEffectStrip& r = *r_;
    EXPECT_EQ(savedBytes(r), w.build()) << "the reserved word is written as 0";

    rEffectStrip empty;
    EXPECT_TRUE(savedBytes(empty).empty()) << "nothing to save";
}

TEST(EffectStrip, RefusesFilesWhoseRecordsLeaveTheBody)
{
    const std::vector<uint8_t> good = sampleStrip().build();
    constexpr uint32_t kBody = 32;
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"header only in part", [](auto& b) { b.resize(20); }},
        {"magic", [](auto& b) { b[2] = 'X'; }},
        {"version one more", [](auto& b) { kx::test::patch32(b, 4, 0x20080913); }},
        {"version one less", [](auto& b) { kx::test::patch32(b, 4, 0x20080911); }},
        {"body size past the file", [&](auto& b) { kx::test::patch32(b, 8, uint32_t(b.size() - kBody + 1)); }},
        {"body size 0", [](auto& b) { kx::test::patch32(b, 8, 0); }},
        {"part table past the body", [](auto& b) { kx::test::patch32(b, 16, 0x40000000); }},
        {"part offset past the body", [](auto& b) { kx::test::patch32(b, kBody + 4, 0xFFFFFFF0); }},
        {"part header at the body's end",
         [&](auto& b) { kx::test::patch32(b, kBody + 4, uint32_t(b.size() - kBody - 4)); }},
        {"vertices past the body", [](auto& b) { kx::test::patch32(b, kBody + 8, 0x08000000); }},
        {"triangles past the body", [](auto& b) { kx::test::patch32(b, kBody + 12, 100); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        rEffectStrip s;
        ASSERT_TRUE(loadFrom(s, good));
        EXPECT_FALSE(loadFrom(s, bytes)) << c.name;
        EXPECT_EQ(s.getParamBuffSize(), 0u) << c.name;
        EXPECT_EQ(s.getPartsNum(), 0u) << c.name;
        EXPECT_EQ(s.getParamBuff(), nullptr) << c.name;
    }
    for (size_t cut = 0; cut < good.size(); ++cut) {
        rEffectStrip s;
        EXPECT_FALSE(loadFrom(s, std::vector<uint8_t>(good.begin(), good.begin() + cut))) << cut;
    }
}

TEST(EffectStrip, OwnSpaceQueriesInterpolateTheScaledVertices)
{
    const EfsWriter w = sampleStrip();
    const auto s_ = loadedStrip(w);
    const rEffectStrip& s = *s_;
    const KxVector3 scale{2.0f, 3.0f, 0.5f};
    auto scaled = [&](uint32_t v) {
        const KxVector3 p = pos(w, 0, v);
        return KxVector3{p.x * scale.x, p.y * scale.y, p.z * scale.z};
    };

    const Point v3 = s.getLocalVertex(0, 3, scale);
    expectNear(v3.pos, scaled(3));
    expectNear(v3.normal, {0, 0, 2}); // one vertex keeps its stored normal
    EXPECT_FALSE(v3.mbModel);

    const Point line = s.getLocalLinePoint(0, 1, 2, 0.25f, scale);
    expectNear(line.pos, scaled(1) + (scaled(2) - scaled(1)) * 0.25f);
    expectNear(line.normal, KxVector3{0.25f, 0.75f, 0.0f}.getNormalized());

    const uint32_t three[3] = {1, 2, 3};
    expectNear(s.getLocalHermitePoint(0, three, 0.0f, scale).pos, scaled(1));
    expectNear(s.getLocalHermitePoint(0, three, 1.0f, scale).pos, scaled(2));
    const float a = 0.3f;
    const float h00 = 2 * a * a * a - 3 * a * a + 1, h10 = a * a * a - 2 * a * a + a, h01 = 3 * a * a - 2 * a * a * a,
                h11 = a * a * a - a * a;
    expectNear(s.getLocalHermitePoint(0, three, a, scale).pos,
               scaled(1) * h00 + (scaled(2) - scaled(1)) * h10 + scaled(2) * h01 + (scaled(3) - scaled(2)) * h11);

    // The cubic through four points is checked against Lagrange's form.
    const uint32_t four[4] = {0, 1, 2, 3};
    for (const auto& [n, x] : {std::pair{0u, 0.0f}, {1u, 0.0f}, {2u, 1.0f}, {0u, 0.4f}, {1u, 0.7f}}) {
        const float t = float(n) + x;
        KxVector3 want;
        for (int i = 0; i < 4; ++i) {
            float l = 1.0f;
            for (int j = 0; j < 4; ++j) {
                if (j != i)
                    l *= (t - float(j)) / float(i - j);
            }
            want += scaled(uint32_t(i)) * l;
        }
        expectNear(s.getLocalCurvePoint(0, four, n, x, scale).pos, want, 1e-3f);
    }

    const Point tri = s.getLocalTrianglePoint(0, 1, 0.2f, 0.3f, 0.5f, scale);
    expectNear(tri.pos, scaled(2) * 0.2f + scaled(3) * 0.3f + scaled(4) * 0.5f);
    expectNear(tri.normal, KxVector3{0.2f, 1.5f, 0.6f}.getNormalized());

    const uint32_t list[2] = {4, 0};
    Point out[2];
    s.getLocalPoints(0, list, out, scale);
    expectNear(out[0].pos, scaled(4));
    expectNear(out[1].pos, scaled(0));

    // Too short to normalise: returned as it is.
    EfsWriter single;
    single.parts = {w.parts[1]};
    const auto d_ = loadedStrip(single);
    const rEffectStrip& d = *d_;
    EXPECT_FLOAT_EQ(d.getLocalLinePoint(0, 0, 0, 0.5f, kOne).normal.x, 1e-8f);
}

TEST(EffectStrip, NumbersOutOfRangeGiveAZeroPoint)
{
    const EfsWriter w = sampleStrip();
    const auto s_ = loadedStrip(w);
    const rEffectStrip& s = *s_;
    auto isZero = [](const Point& p) {
        return p.pos.x == 0 && p.pos.y == 0 && p.pos.z == 0 && p.normal.x == 0 && p.normal.y == 0 && p.normal.z == 0;
    };
    EXPECT_DEBUG_DEATH(EXPECT_TRUE(isZero(s.getLocalVertex(0, 5, kOne))), "out of range");
    EXPECT_DEBUG_DEATH(EXPECT_TRUE(isZero(s.getLocalLinePoint(2, 0, 1, 0.5f, kOne))), "out of range");
    EXPECT_DEBUG_DEATH(EXPECT_TRUE(isZero(s.getLocalTrianglePoint(0, 2, 1, 0, 0, kOne))), "out of range");

    // A triangle naming a vertex the part lacks is file data: zero, no stop.
    EfsWriter bad = w;
    bad.parts[0].triangles[0] = {0, 1, 9};
    const auto b_ = loadedStrip(bad);
    const rEffectStrip& b = *b_;
    EXPECT_TRUE(isZero(b.getLocalTrianglePoint(0, 0, 0.2f, 0.3f, 0.5f, kOne)));
}

namespace {

std::array<float, 16> flat(const KxMatrix44& m)
{
    std::array<float, 16> a;
    for (int i = 0; i < 16; ++i)
        a[i] = m.m[i / 4][i % 4];
    return a;
}

KxMatrix44 transform(float yaw, const KxVector3& t, float s = 1.0f)
{
    KxMatrix44 m;
    const float c = std::cos(yaw), n = std::sin(yaw);
    m.setRow(0, {c * s, 0, -n * s, 0});
    m.setRow(1, {0, s, 0, 0});
    m.setRow(2, {n * s, 0, c * s, 0});
    m.setRow(3, {t, 1});
    return m;
}

// A model of four joints numbered 20-23 with distinct inverse binds; the
// unit's joint world matrices are set by the test.
class EffectStripModel : public kx::test::RenderFixture {
protected:
    void SetUp() override
    {
        kx::test::ModDesc d;
        for (uint8_t i = 0; i < 4; ++i) {
            kx::test::ModJointDesc j;
            j.number = uint8_t(20 + i);
            j.parent = 0xFF;
            j.local = flat(KxMatrix44::IDENTITY);
            j.inverseBind = flat(transform(0.1f * i, {float(-i), 0.5f * i, 0}));
            d.joints.push_back(j);
            d.jointNumbers[20 + i] = i;
        }
        mResource = new rModel;
        std::vector<uint8_t> bytes = kx::test::writeMod(d).bytes;
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        ASSERT_TRUE(mResource->load(&stream));
        mUnit.setModel(mResource);
        ASSERT_EQ(mUnit.getJointNum(), 4u);
        for (uint32_t i = 0; i < 4; ++i)
            mUnit.getJoint(i)->mWmat = transform(0.4f * float(i) + 0.2f, {float(i), 2.0f, -float(i)}, 1.0f + 0.5f * i);
    }
    void TearDown() override
    {
        mUnit.setModel(nullptr);
        if (mResource)
            mResource->release();
    }

    KxMatrix44 product(uint32_t i) const { return mResource->getJointInvBindMatrix()[i] * mUnit.mJoints[i].mWmat; }

    rModel* mResource = nullptr;
    uModel mUnit;
};

KxMatrix44 weighted(const KxMatrix44& m, float w)
{
    KxMatrix44 r = m;
    for (auto& row : r.m)
        for (float& v : row)
            v *= w;
    return r;
}

KxMatrix44 plus(const KxMatrix44& a, const KxMatrix44& b)
{
    KxMatrix44 r;
    for (int i = 0; i < 16; ++i)
        r.m[i / 4][i % 4] = a.m[i / 4][i % 4] + b.m[i / 4][i % 4];
    return r;
}

} // namespace

TEST_F(EffectStripModel, RigidFormsCarryPointsByOneJoint)
{
    EfsWriter w = sampleStrip();
    const KxVector3 scale{2, 1, 1}, offset{0.5f, 0.25f, -1};
    for (uint32_t jointNum : {0u, 12u}) {
        w.jointNum = jointNum;
        const auto s_ = loadedStrip(w);
        const rEffectStrip& s = *s_;
        // Joint 22 is index 2; a number the model lacks uses its own matrix.
        for (const auto& [joint, m] : {std::pair{22u, mUnit.mJoints[2].mWmat}, {99u, mUnit.getWorldMatrixRef()}}) {
            const Point p = s.getVertex(0, 3, scale, &mUnit, joint, offset);
            EXPECT_TRUE(p.mbModel);
            const KxVector3 local = KxVector3{3 * 2, 3, 0} + offset;
            expectNear(p.pos, m.transformPoint(local));
            expectNear(p.normal, m.transformVector({0, 0, 2}).getNormalized());
            expectNear(s.getVertexPos(0, 3, scale, &mUnit, joint).pos, m.transformPoint({6, 3, 0}));
        }
        const KxMatrix44& m = mUnit.mJoints[1].mWmat;
        const Point line = s.getLinePointPos(0, 0, 1, 0.5f, kOne, &mUnit, 21);
        expectNear(line.pos, (m.transformPoint({0, 0, 0}) + m.transformPoint({1, 0, 0})) * 0.5f);
    }
    // Without a model the offset is simply added.
    const auto s_ = loadedStrip(w);
    const rEffectStrip& s = *s_;
    const Point none = s.getVertex(0, 1, scale, nullptr, 22, offset);
    EXPECT_FALSE(none.mbModel);
    expectNear(none.pos, KxVector3{2, 0, 0} + offset);
}

TEST_F(EffectStripModel, SkinnedFormsBlendFourJointsAgainstTheTestsMatrices)
{
    EfsWriter w;
    EfsWriter::Part p;
    // Weights: slot 0 takes the rest; slot 3 names joint 30, which the
    // model lacks, and adds nothing; the second vertex sits on slot 1 only.
    p.vertices = {{{1, 2, 3}, {20, 21, 22, 23}, {0, 1, 0}, {99, 51, 102, 60}},
                  {{4, -1, 0}, {23, 21, 0, 0}, {1, 0, 0}, {7, 255, 0, 0}},
                  {{0, 0, 0}, {20, 21, 30, 23}, {0, 0, 1}, {0, 51, 51, 51}}};
    w.parts = {p};
    w.jointNum = 4;
    const auto s_ = loadedStrip(w);
    const rEffectStrip& s = *s_;
    const KxVector3 scale{1.5f, 1, 2};
    KxMatrix44 diag;
    diag.m[0][0] = scale.x;
    diag.m[1][1] = scale.y;
    diag.m[2][2] = scale.z;
    const KxVector3 boxMin{-1, -2, -3};
    const float extent = 9.0f; // 6 - (-3) for the writer's default box
    auto unitSpace = [&](const KxVector3& v) { return (v - boxMin) * (1.0f / extent); };

    const float w1 = 51 / 255.0f, w2 = 102 / 255.0f, w3 = 60 / 255.0f;
    const KxMatrix44 m0 = plus(plus(weighted(product(1), w1), weighted(product(2), w2)),
                               plus(weighted(product(3), w3), weighted(product(0), 1 - w1 - w2 - w3))) *
                          diag;
    const Point a = s.getVertex(0, 0, scale, &mUnit, 99, {50, 50, 50});
    EXPECT_TRUE(a.mbModel);
    expectNear(a.pos, m0.transformPoint(unitSpace({1, 2, 3})), 1e-3f);
    expectNear(a.normal, m0.transformVector({0, 1, 0}).getNormalized());

    const KxMatrix44 m1 = product(1) * diag;
    expectNear(s.getVertexPos(0, 1, scale, &mUnit, 0).pos, m1.transformPoint(unitSpace({4, -1, 0})), 1e-3f);

    const KxMatrix44 m2 =
        plus(plus(weighted(product(1), w1), weighted(product(3), w1)), weighted(product(0), 1 - 2 * w1)) * diag;
    expectNear(s.getVertexPos(0, 2, scale, &mUnit, 0).pos, m2.transformPoint(unitSpace({0, 0, 0})), 1e-3f);

    // More strip joints than the model has: the rigid form.
    w.jointNum = 5;
    const auto rigid_ = loadedStrip(w);
    const rEffectStrip& rigid = *rigid_;
    expectNear(rigid.getVertexPos(0, 0, kOne, &mUnit, 20).pos, mUnit.mJoints[0].mWmat.transformPoint({1, 2, 3}));
}
