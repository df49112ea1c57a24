#include "engine/effect/adhesion.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "engine/collision/collision_system.h"
#include "engine/framework/little_endian.h"
#include "engine/framework/resource_system.h"
#include "engine/render/prim.h"
#include "engine/render/prim_tag.h"
#include "engine/render/primitive_system.h"
#include "tests/engine/effect/simple_effect_fixture.h"
#include "tests/fixtures/render_fixture.h"

namespace {

namespace le = nLittleEndian;

// A projector looking down -y onto the square x, z in [-4, 4]: clip x =
// x / 4, clip y = z / 4, depth y.
KxMatrix44 floorProjector()
{
    return KxMatrix44({0.25f, 0, 0, 0}, {0, 0, 1, 0}, {0, 0.25f, 0, 0}, {0, 0, 0, 1});
}

const KxVector3 kUp{0, 1, 0};

// Fragments of the live list in order.
std::vector<const uAdhesion::Fragment*> liveOf(const uAdhesion& unit)
{
    std::vector<const uAdhesion::Fragment*> out;
    for (const uAdhesion::Fragment* f = unit.getLiveFragments(); f; f = f->mpNext)
        out.push_back(f);
    return out;
}

float areaOf(const uAdhesion::Fragment& f)
{
    const KxVector3 a{f.mVertex[1].x - f.mVertex[0].x, f.mVertex[1].y - f.mVertex[0].y,
                      f.mVertex[1].z - f.mVertex[0].z};
    const KxVector3 b{f.mVertex[2].x - f.mVertex[0].x, f.mVertex[2].y - f.mVertex[0].y,
                      f.mVertex[2].z - f.mVertex[0].z};
    const KxVector3 c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    return 0.5f * std::sqrt(c.dot(c));
}

TEST(Adhesion, PoolsHandOutTheHighestFreeRecordFirst)
{
    uAdhesion unit;
    EXPECT_EQ(unit.allocDecal(), -1) << "no pool";
    EXPECT_EQ(unit.allocFragment(0), -1);
    ASSERT_TRUE(unit.allocPools(3, 4));
    EXPECT_EQ(unit.allocDecal(), 2);
    EXPECT_EQ(unit.allocDecal(), 1);
    EXPECT_EQ(unit.allocDecal(), 0);
    EXPECT_EQ(unit.allocDecal(), -1);
    unit.setColor(0, 0x12345678);
    unit.setParams(0, 1.5f, 9, -2.7f, 1, 2, 3);
    EXPECT_EQ(unit.getDecal(0)->mFlags & 0xF, 3) << "modes above 3 store 3";
    EXPECT_EQ(unit.getDecal(0)->mParamB, -2);
    unit.resetPools();
    EXPECT_EQ(unit.allocDecal(), 2);
    EXPECT_EQ(unit.allocDecal(), 1);
    EXPECT_EQ(unit.allocDecal(), 0);
    const uAdhesion::Decal& d = *unit.getDecal(0);
    EXPECT_EQ(d.mColour, 0xFFFFFFFFu) << "defaults again";
    EXPECT_EQ(d.mFlags, 1);
    EXPECT_EQ(d.mWordParam, 256);
    EXPECT_EQ(d.mRenderState2, 128u);
    EXPECT_EQ(d.mAttachObject, -1);
    EXPECT_EQ(unit.getFreeFragmentNum(), 4u);
    unit.freePools();
    EXPECT_EQ(unit.getDecalCapacity(), 0u);
    EXPECT_EQ(unit.getLiveFragments(), nullptr);
}

TEST(Adhesion, ProjectorMapsTheSquareOntoTheTexture)
{
    uAdhesion unit;
    ASSERT_TRUE(unit.allocPools(1, 1));
    const int32_t k = unit.allocDecal();
    unit.setProjector(k, floorProjector(), {0, -2, 0});
    const uAdhesion::Decal& d = *unit.getDecal(k);
    struct Row {
        KxVector3 world;
        float u, v;
    };
    const Row rows[] = {{{0, 0, 0}, 0.5f, 0.5f}, {{4, 0, 4}, 1.0f, 0.0f}, {{-4, 5, -4}, 0.0f, 1.0f}};
    for (const Row& row : rows) {
        const KxVector4 t = d.mProjector.transform({row.world, 1.0f});
        EXPECT_NEAR(t.x / t.w, row.u, 1e-6f);
        EXPECT_NEAR(t.y / t.w, row.v, 1e-6f);
    }
    EXPECT_EQ(d.mFacing.y, 1.0f);
    // (1, 0, 0) through the projector: (0.25, 0, 0).
    EXPECT_NEAR(d.mReference.x, 0.25f, 1e-6f);
}

TEST(Adhesion, TrianglesAreClippedToTheSquareAndFanned)
{
    struct Row {
        const char* name;
        KxVector3 c[3];
        uint32_t fragments;
        bool added;
        uint32_t expectFragments;
        float area;
    };
    const Row rows[] = {
        {"inside", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, 8, true, 1, 0.5f},
        {"covering the square", {{-20, 0, -20}, {40, 0, -20}, {-20, 0, 40}}, 8, true, 2, 64.0f},
        {"outside", {{10, 0, 10}, {11, 0, 10}, {10, 0, 11}}, 8, true, 0, 0.0f},
        {"one corner in, five points", {{0, 0, 0}, {8, 0, 0}, {0, 0, 8}}, 8, true, 3, 16.0f},
        {"five points, three free", {{0, 0, 0}, {8, 0, 0}, {0, 0, 8}}, 3, false, 0, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uAdhesion unit;
        ASSERT_TRUE(unit.allocPools(1, row.fragments));
        const int32_t k = unit.allocDecal();
        EXPECT_EQ(unit.addTriangle(k, floorProjector(), row.c[0], row.c[1], row.c[2], kUp, 0.01f), row.added);
        const auto live = liveOf(unit);
        EXPECT_EQ(live.size(), row.expectFragments);
        float area = 0.0f;
        for (const auto* f : live) {
            area += areaOf(*f);
            for (const KxVector4& v : f->mVertex) {
                EXPECT_NEAR(v.y, 0.01f, 1e-6f) << "lifted along the normal";
                EXPECT_LE(std::fabs(v.x), 4.0f + 1e-4f);
                EXPECT_LE(std::fabs(v.z), 4.0f + 1e-4f);
            }
            EXPECT_EQ(f->mNormal.y, 1.0f);
            EXPECT_NEAR(f->mTangent.x, 1.0f, 1e-6f);
        }
        EXPECT_NEAR(area, row.area, 1e-3f);
    }
    // The inside triangle comes back as itself.
    uAdhesion unit;
    ASSERT_TRUE(unit.allocPools(1, 3));
    const int32_t k = unit.allocDecal();
    ASSERT_TRUE(unit.addTriangle(k, floorProjector(), {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, kUp, 0.0f));
    std::set<std::array<float, 3>> corners;
    for (const KxVector4& v : unit.getLiveFragments()->mVertex)
        corners.insert({v.x, v.y, v.z});
    EXPECT_EQ(corners, (std::set<std::array<float, 3>>{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
}

TEST(Adhesion, LiveFragmentsStayGroupedByTextureAndDecal)
{
    uAdhesion unit;
    ASSERT_TRUE(unit.allocPools(4, 16));
    int textures[2];
    const int32_t decals[4] = {unit.allocDecal(), unit.allocDecal(), unit.allocDecal(), unit.allocDecal()};
    // Decals 0 and 2 on the first texture, 1 and 3 on the second.
    for (int i = 0; i < 4; ++i)
        unit.setTextures(decals[i], &textures[i % 2], nullptr, nullptr);
    for (const int round : {0, 1, 2}) {
        (void)round;
        for (const int32_t d : {decals[2], decals[1], decals[0], decals[3]})
            ASSERT_GE(unit.allocFragment(d), 0);
    }
    const auto live = liveOf(unit);
    ASSERT_EQ(live.size(), 12u);
    // Each decal's fragments form one run, each texture's decals one run.
    std::set<const uAdhesion::Decal*> seenDecals;
    std::set<const void*> seenTextures;
    for (size_t i = 0; i < live.size(); ++i) {
        const uAdhesion::Decal* d = live[i]->mpDecal;
        if (i == 0 || live[i - 1]->mpDecal != d) {
            EXPECT_TRUE(seenDecals.insert(d).second) << "decal split at " << i;
        }
        if (i == 0 || live[i - 1]->mpDecal->mpTexture[0] != d->mpTexture[0]) {
            EXPECT_TRUE(seenTextures.insert(d->mpTexture[0]).second) << "texture split at " << i;
        }
    }
    // Links run both ways.
    for (size_t i = 1; i < live.size(); ++i)
        EXPECT_EQ(live[i]->mpPrev, live[i - 1]);
}

TEST(Adhesion, FoldingTurnsAPointAboutTheHingeOntoThePlane)
{
    // Rodrigues' rotation of v about unit k by the angle with cosine c.
    const auto rotate = [](const KxVector3& v, const KxVector3& k, float c) {
        const float s = std::sqrt(1.0f - c * c);
        const KxVector3 kv{k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x};
        const float kd = k.dot(v) * (1.0f - c);
        return KxVector3{v.x * c + kv.x * s + k.x * kd, v.y * c + kv.y * s + k.y * kd, v.z * c + kv.z * s + k.z * kd};
    };
    struct Row {
        KxVector4 plane;
        KxVector3 d, x;
    };
    const Row rows[] = {
        {{0, 1, 0, 0}, {1, 0, 0}, {2, 3, 0}},
        {{0, 2, 0, -4}, {1, 1, 0}, {1, 5, 2}},
        {{0.3f, 0.9f, 0.1f, 1.0f}, {-0.5f, 0.2f, 0.8f}, {3, -1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.x.x << " " << row.x.y << " " << row.x.z);
        const KxVector4 out = uAdhesion::foldOntoPlane(row.plane, row.d, row.x);
        // Independently: the foot on the plane along d x (d x n), then the
        // offset turned about d x n.
        const float nl = std::sqrt(row.plane.x * row.plane.x + row.plane.y * row.plane.y + row.plane.z * row.plane.z);
        const KxVector3 n{row.plane.x / nl, row.plane.y / nl, row.plane.z / nl};
        const KxVector3 d = row.d * (1.0f / std::sqrt(row.d.dot(row.d)));
        const KxVector3 a{d.y * n.z - d.z * n.y, d.z * n.x - d.x * n.z, d.x * n.y - d.y * n.x};
        const KxVector3 f{d.y * a.z - d.z * a.y, d.z * a.x - d.x * a.z, d.x * a.y - d.y * a.x};
        const float u = -(n.dot(row.x) + row.plane.w / nl) / n.dot(f);
        const KxVector3 foot = row.x + f * u;
        const KxVector3 turned = rotate(row.x - foot, a * (1.0f / std::sqrt(a.dot(a))), n.dot(d));
        EXPECT_NEAR(out.x, foot.x + turned.x, 1e-4f);
        EXPECT_NEAR(out.y, foot.y + turned.y, 1e-4f);
        EXPECT_NEAR(out.z, foot.z + turned.z, 1e-4f);
        // And the result lies on the plane.
        EXPECT_NEAR(n.dot({out.x, out.y, out.z}) + row.plane.w / nl, 0.0f, 1e-4f);
        EXPECT_EQ(out.w, 0.0f);
    }
    const KxVector4 same = uAdhesion::foldOntoPlane({0, 1, 0, 0}, {0, -3, 0}, {1, 2, 3});
    EXPECT_EQ(same.x, 1.0f);
    EXPECT_EQ(same.y, 2.0f);
    EXPECT_EQ(same.z, 3.0f);
}

// One decal over the floor square, drawn into a reference device's list
// under the camera at (0, 0, 100).
class AdhesionDraw : public kx::test::RenderFixture {
protected:
    AdhesionDraw()
    {
        render().createFrameMemory(1u << 20);
        mpView = std::make_unique<kx::test::SimpleView>(mPrimitives);
        EXPECT_TRUE(mUnit.allocPools(2, 8));
        mDecal = mUnit.allocDecal();
        mUnit.setProjector(mDecal, floorProjector(), {0, -1, 0});
        mUnit.setTextures(mDecal, &mTextures[0], nullptr, nullptr);
    }
    std::vector<PrimTag> drawn(uint32_t alpha)
    {
        cPrim& p = mpView->prim();
        if (p.getLayerNum() == 0)
            p.pushLayer(1);
        const uint32_t before = p.getTagList().getTopNum();
        mUnit.drawFragments(&mpView->list(), alpha);
        std::vector<PrimTag> out;
        for (uint32_t i = before; i < p.getTagList().getTopNum(); ++i)
            out.push_back(*mPrimitives.getTagManager()->getTag(p.getTagList().getTopKeys()[i].mTag));
        return out;
    }

    sPrimitive mPrimitives{1u << 20, 48 * 256};
    std::unique_ptr<kx::test::SimpleView> mpView;
    uAdhesion mUnit;
    int32_t mDecal = -1;
    int mTextures[3] = {};
};

TEST_F(AdhesionDraw, FragmentsCarryScaledAlphaTexelsAndWords)
{
    ASSERT_TRUE(mUnit.addTriangle(mDecal, floorProjector(), {0, 0, 0}, {4, 0, 0}, {0, 0, -4}, kUp, 0.0f));
    mUnit.setWordParam(mDecal, 256);
    mUnit.setIntParam(mDecal, -7);
    mUnit.setRenderStates(mDecal, 32, 0x20);
    mUnit.setByteParam(mDecal, 0x5A);
    struct Row {
        uint32_t alpha;
        int32_t vertexAlpha; // -1: not drawn
    };
    for (const Row& row : {Row{128, 127}, Row{256, 255}, Row{0, -1}}) {
        SCOPED_TRACE(row.alpha);
        const std::vector<PrimTag> tags = drawn(row.alpha);
        if (row.vertexAlpha < 0) {
            EXPECT_TRUE(tags.empty());
            continue;
        }
        ASSERT_EQ(tags.size(), 1u);
        EXPECT_EQ(tags[0].getKind(), 3u);
        EXPECT_EQ(tags[0].mVertexNum, 3u);
        EXPECT_EQ(tags[0].mIndexNum, 6u);
        EXPECT_EQ(tags[0].mKey >> PrimTag::kPassShift, uAdhesion::kDrawPass);
        // Render state 2 of 0x20 asks for the constant table.
        EXPECT_NE(tags[0].mpParam, nullptr);
        for (uint32_t k = 0; k < 3; ++k) {
            const uint8_t* v = tags[0].mpVertex + 32 * k;
            EXPECT_EQ(le::read32(v + 12) >> 24, uint32_t(row.vertexAlpha));
            EXPECT_EQ(int16_t(le::read16(v + 20)), -7);
            EXPECT_EQ(int16_t(le::read16(v + 22)), -32512);
            EXPECT_EQ(v[24], 128) << "no normals before a second texture";
            EXPECT_EQ(v[31], 0x5A);
            const float x = le::readF32(v), z = le::readF32(v + 8);
            // u = x / 8 + 1/2, v = 1/2 - z / 8.
            EXPECT_EQ(int16_t(le::read16(v + 16)), int16_t(int32_t((x / 8.0f + 0.5f) * 4096.0f)));
            EXPECT_EQ(int16_t(le::read16(v + 18)), int16_t(int32_t((0.5f - z / 8.0f) * 4096.0f)));
        }
    }
}

TEST_F(AdhesionDraw, SecondTexturesBringNormalsAndStatesDecideTheConstants)
{
    ASSERT_TRUE(mUnit.addTriangle(mDecal, floorProjector(), {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, kUp, 0.0f));
    mUnit.setTextures(mDecal, &mTextures[0], &mTextures[1], &mTextures[2]);
    mUnit.setTangentFlags(mDecal, 1, 1);
    mUnit.setRenderStates(mDecal, 0xFFFFFFFF, 0x100);
    mUnit.getDecal(mDecal)->mAttachObject = 12345; // no such object: identity
    sCollision collision;
    const std::vector<PrimTag> tags = drawn(256);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].mpParam, nullptr) << "no bit of 0xF08900A0";
    EXPECT_EQ(tags[0].mHeader & 0x1F, 0x3u);
    EXPECT_EQ(tags[0].getTextureHandle(), mpView->prim().mTexHandle & PrimTag::kTextureMask);
    const uint8_t* v = tags[0].mpVertex;
    EXPECT_EQ(le::readF32(v + 4), 0.0f);
    // Normal (0, 1, 0), sign 129, tangent (1, 0, 0) negated.
    EXPECT_EQ(v[24], 128);
    EXPECT_EQ(v[25], 255);
    EXPECT_EQ(v[26], 128);
    EXPECT_EQ(v[27], 129);
    EXPECT_EQ(v[28], 0);
    EXPECT_EQ(v[29], 128);
    // The third texture's block and the light block in their slots.
    const float* block = static_cast<const float*>(mpView->prim().getParamBlock()[2]);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[2], 5.0f);
    const float* light = static_cast<const float*>(mpView->prim().getParamBlock()[0]);
    ASSERT_NE(light, nullptr);
    uint32_t mask;
    std::memcpy(&mask, &light[3], 4);
    EXPECT_EQ(mask, 3u);
}

} // namespace
