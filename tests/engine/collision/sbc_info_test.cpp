#include "engine/collision/sbc_info.h"

#include <gtest/gtest.h>

#include "collision_fixture.h"
#include "dynamic_unit_fixture.h"
#include "engine/collision/collision_height_field.h"
#include "engine/collision/dynamic_sbc.h"
#include "engine/collision/height_field_set.h"
#include "engine/collision/move_matrix.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/math/geometry/geom_sphere.h"
#include "static_mesh_writer.h"

namespace {

using dynamic_unit_fixture::DynamicUnit;

const KxMatrix44* identity()
{
    return &nCollision::cScrCollisionMoveMatrix::identity();
}

void expectEmpty(const sCollision::SbcInfo& r)
{
    EXPECT_EQ(r.mSbcNo, -1);
    EXPECT_EQ(r.mHeightFieldNo, -1);
    EXPECT_EQ(r.mpPartsData, nullptr);
    EXPECT_EQ(r.mpGeometryUnit, nullptr);
    EXPECT_EQ(r.mbDynamic, 0);
    EXPECT_EQ(r.mpAttribute, nullptr);
    EXPECT_EQ(r.mFlgMatrixValid, 0);
    EXPECT_EQ(r.mFlgStill, 1);
    for (const KxMatrix44* m : {r.mpMatrix, r.mpInvMatrix, r.mpMatrix2, r.mpInvMatrix2})
        EXPECT_EQ(m, identity());
}

TEST(SbcInfo, DefaultsResetAndCopiesKeepContactFields)
{
    sCollision::TriangleInfo a;
    expectEmpty(a);
    EXPECT_EQ(a.getAttribute(), sCollision::kAttributeBits);
    EXPECT_EQ(a.getFaceNormal().y, 0.0f);

    a.mRate = 0.25f;
    a.mDepth = 2.0f;
    a.mPos = {1, 2, 3, 0};
    a.mSbcNo = 4;
    a.mHeightFieldNo = 1;
    a.mFlgMatrixValid = 1;
    const uDynamicSbc unit;
    a.mpDynamicSbc = &unit;
    a.mbDynamic = 1;
    a.mDynamicSubNo = 9;
    a.mCellX = 5;

    // The record copy leaves the target's own contact fields alone.
    sCollision::TriangleInfo b;
    b.mRate = 0.75f;
    static_cast<sCollision::SbcInfo&>(b) = a;
    EXPECT_EQ(b.mRate, 0.75f);
    EXPECT_EQ(b.mSbcNo, 4);
    EXPECT_EQ(b.mFlgMatrixValid, 1);
    EXPECT_EQ(b.mDynamicSubNo, 9);

    sCollision::SbcInfo c;
    c.copyWithoutDynamic(a);
    EXPECT_EQ(c.mCellX, 5);
    EXPECT_EQ(c.mHeightFieldNo, 1);
    EXPECT_EQ(c.mbDynamic, 0);
    EXPECT_EQ(c.mpDynamicSbc, nullptr);
    EXPECT_EQ(c.mDynamicSubNo, 0);

    a.reset();
    expectEmpty(a);
    EXPECT_EQ(a.mRate, 0.25f);
    EXPECT_EQ(a.mDepth, 2.0f);
    EXPECT_EQ(a.mPos.y, 2.0f);
}

class SbcHits : public CollisionWorld {
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        mFile.build();
        mResource = new rCollision;
        ASSERT_TRUE(static_mesh::loadSbc(*mResource, mFile.bytes.data));
        mSlot = mSystem->registerSbc(mResource, 1, 0);

        static_mesh::SbchFile sbch;
        const static_mesh::Bytes bytes = sbch.build();
        static_mesh::Source src(bytes.data);
        auto* field = new rCollisionHeightField;
        ASSERT_TRUE(field->read(src.reader));
        ASSERT_NE(mSystem->getHeightFields().append(field), nullptr);
        field->release();
    }
    void TearDown() override
    {
        mResource->release();
        CollisionWorld::TearDown();
    }
    sCollision::Sbc& body() { return *mSystem->getSbcArray().getSbc(mSlot); }

    static_mesh::SbcFile mFile;
    rCollision* mResource = nullptr;
    uint32_t mSlot = 0;
};

TEST_F(SbcHits, FillsResolveBodiesPartsAndMatricesAndRefuseBadIndices)
{
    KxMatrix44 turn; // a quarter turn about z, moved up by 5
    turn.setRow(0, {0, 1, 0, 0});
    turn.setRow(1, {-1, 0, 0, 0});
    turn.setRow(3, {0, 5, 0, 1});
    ASSERT_TRUE(mSystem->moveSbcPartNow(mSlot, 1, &turn, false));

    sCollision::SbcInfo hit;
    ASSERT_TRUE(hit.setSbcHit(int32_t(mSlot), 1, 0, 2));
    EXPECT_EQ(hit.mSbcNoRes, int32_t(mSlot));
    EXPECT_EQ(hit.mpPartsData, mResource->getPart(1));
    EXPECT_EQ(hit.mpVertex, mResource->getVertices() + mResource->getPart(1)->mFirstVertex);
    EXPECT_EQ(hit.mFlgMatrixValid, 1);
    EXPECT_EQ(hit.mpMatrix, body().getParts(1)->mMoveMatrix.getMatrix(0));
    EXPECT_EQ(hit.mpInvMatrix2, body().getParts(1)->mMoveMatrix.getInvMatrix(2));

    // Bad indices leave the record empty.
    const struct {
        int32_t body, part, a;
    } bad[] = {{-1, 0, 0},
               {int32_t(mSystem->getSbcNum()), 0, 0},
               {int32_t(mSlot), 3, 0},
               {int32_t(mSlot), -1, 0},
               {int32_t(mSlot), 0, 3}};
    for (const auto& c : bad) {
        EXPECT_FALSE(hit.setSbcHit(c.body, c.part, c.a, 0)) << c.body << " " << c.part << " " << c.a;
        expectEmpty(hit);
    }
    EXPECT_FALSE(hit.setSbcBodyHit(-1, 0, 0));
    ASSERT_TRUE(hit.setSbcBodyHit(int32_t(mSlot), 0, 2));
    EXPECT_EQ(hit.mpPartsData, nullptr);
    EXPECT_FALSE(hit.setParts(3));
    ASSERT_TRUE(hit.setParts(2));
    EXPECT_EQ(hit.mpPartsData, mResource->getPart(2));

    // assignFromBase: triangle, attribute and the part's own matrices.
    sCollision::SbcInfoBase base;
    base.mSbcNo = base.mSbcNoRes = int32_t(mSlot);
    base.mPartsNo = 1;
    base.mTriangleNo = 2;
    sCollision::TriangleInfo target;
    base.assignFromBase(target);
    const uint32_t triangle = mResource->getPart(1)->mFirstTriangle + 2;
    EXPECT_EQ(target.mpTriangle, mResource->getTriangles() + triangle);
    EXPECT_EQ(target.mpAttribute, mResource->getAttributes()[mResource->getTriangles()[triangle].mAttribute].mWord);
    EXPECT_EQ(target.getAttribute(), target.mpAttribute[0]);
    EXPECT_EQ(target.getUserAttr(0), target.mpAttribute[1]);
    EXPECT_EQ(target.mpMatrix, body().getParts(1)->mMoveMatrix.getMatrix(0));
    // The stored normal (0, 1, 0) is local; getNormal turns it.
    EXPECT_EQ(target.getFaceNormal().y, 1.0f);
    EXPECT_EQ(target.getNormal().x, -1.0f);
    KxVector4 v[3];
    target.getTriangle(&v[0], &v[1], &v[2]);
    EXPECT_EQ(v[1].x, target.mpVertex[target.mpTriangle->mVertex[1]].x);

    // Part 0 has no placement of its own: the body's matrices, none here.
    base.mPartsNo = 0;
    base.assignFromBase(target);
    EXPECT_EQ(target.mFlgMatrixValid, 0);
    EXPECT_EQ(target.mpMatrix, identity());

    // Bad body or part: only the geometry unit is taken over.
    uScrollCollisionGeometry unit;
    for (const auto& [sbc, part] : {std::pair{-1, 0}, {int32_t(mSystem->getSbcNum()), 0}, {int32_t(mSlot), 9}}) {
        sCollision::SbcInfo fresh;
        base.mSbcNo = sbc;
        base.mPartsNo = part;
        base.mHeightFieldNo = 0;
        base.mpGeometryUnit = &unit;
        base.assignFromBase(fresh);
        EXPECT_EQ(fresh.mpGeometryUnit, &unit);
        EXPECT_EQ(fresh.mHeightFieldNo, -1);
        EXPECT_EQ(fresh.mpPartsData, nullptr);
    }
}

TEST_F(SbcHits, HeightFieldHitsComeFirst)
{
    sCollision::SbcInfo hit;
    ASSERT_TRUE(hit.setSbcHit(int32_t(mSlot), 0, 0, 0));
    hit.mpTriangle = mResource->getTriangles();
    const sCollision::SbcInfo part = hit;
    // Grid cell (2, 0) holds cell record 2: normals (0, 1, 2) and (0, -1, 2),
    // attributes 2 and 0 (words a * 100 + w).
    hit.setHeightFieldHit(0, 1, 2, 0);
    hit.mpPartsData = part.mpPartsData;
    hit.mpTriangle = part.mpTriangle;
    EXPECT_EQ(hit.getFaceNormal().y, -1.0f);
    EXPECT_EQ(hit.getNormal().z, 2.0f);
    EXPECT_EQ(hit.getAttribute(), 0u);
    EXPECT_EQ(hit.getUserAttr(2), 3u);
    hit.mCellTriangle = 0;
    EXPECT_EQ(hit.getAttribute(), 200u);
    KxVector4 v[3] = {};
    hit.getTriangle(&v[0], &v[1], &v[2]);
    EXPECT_GE(v[0].x, 14.0f); // the cell spans x 14-16

    // A height field beyond the count reads as nothing.
    ASSERT_EQ(mSystem->getHeightFieldNum(), 1u);
    EXPECT_EQ(mSystem->getHeightField(1), nullptr);
    hit.mHeightFieldNo = 1;
    EXPECT_EQ(hit.getAttribute(), sCollision::kAttributeBits);
    hit.mHeightFieldNo = 0;

    // A cell outside the grid reads as nothing; outputs are left alone.
    hit.mCellX = 9;
    EXPECT_EQ(hit.getAttribute(), sCollision::kAttributeBits);
    v[0].x = -7.0f;
    hit.getTriangle(&v[0], &v[1], &v[2]);
    EXPECT_EQ(v[0].x, -7.0f);
    EXPECT_EQ(hit.getFaceNormal().y, 0.0f);
}

// Triangle t of block b reads entry (first of b) + t of the part's list;
// its corners come first, third, second; the attribute readers index the
// table by the triangle number directly.
TEST(SbcInfo, DynamicReadersResolveThroughPartBlocks)
{
    DynamicUnit d;
    struct Desc {
        const char* name;
        uint32_t block;
        int32_t triangle;
        bool ok;
        KxVector3 first, second, third;
    };
    const Desc cases[] = {
        {"block 0 triangle 0: list entry 0, table 2", 0, 0, true, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {"block 1 triangle 0: list entry 1, table 0", 1, 0, true, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
        {"block 1 triangle 2: past the list", 1, 2, false, {}, {}, {}},
        {"block 2: past the part's blocks", 2, 0, false, {}, {}, {}},
        {"negative triangle", 0, -1, false, {}, {}, {}},
    };
    for (const Desc& c : cases) {
        sCollision::SbcInfo hit;
        hit.setDynamicHit(&d.unit, 0, c.block, c.triangle);
        EXPECT_EQ(hit.mFlgMatrixValid, 1);
        EXPECT_EQ(hit.mFlgStill, 0);
        EXPECT_EQ(hit.mpMatrix, identity());
        EXPECT_TRUE(hit.isSbcHit());
        KxVector4 out[3] = {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}};
        EXPECT_EQ(hit.getDynamicTriangle(out), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(out[0].x, 9.0f) << c.name;
            EXPECT_EQ(hit.getFaceNormal().lengthSq(), 0.0f) << c.name;
            continue;
        }
        KxVector4 v0, v1, v2;
        hit.getTriangle(&v0, &v1, &v2);
        const KxVector3 expected[3] = {c.first, c.second, c.third};
        const KxVector4 got[3] = {v0, v1, v2};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(got[k].getVector3().x, expected[k].x) << c.name << k;
            EXPECT_EQ(got[k].getVector3().z, expected[k].z) << c.name << k;
            EXPECT_EQ(got[k].w, 0.0f);
        }
        const KxVector4 n = hit.getNormal();
        EXPECT_NEAR(std::fabs(n.y), 1.0f, 1e-6f) << c.name;
    }
    sCollision::SbcInfo hit;
    hit.setDynamicHit(&d.unit, 0, 0, 0);
    EXPECT_EQ(hit.getAttribute(), 0x20u);
    EXPECT_EQ(hit.getUserAttr(2), 13u);
    hit.mTriangleNo = 1;
    EXPECT_EQ(hit.getAttribute(), 0x10u);
    hit.mTriangleNo = 7;
    EXPECT_EQ(hit.getAttribute(), sCollision::kAttributeBits);
}

// All three corners equal: the zero normal. A killed unit's hit reads as
// no hit at all.
TEST(SbcInfo, DynamicDegenerateNormalAndKilledUnits)
{
    DynamicUnit d;
    sCollision::SbcInfo hit;
    hit.setDynamicHit(&d.unit, 0, 1, 1);
    EXPECT_EQ(hit.getDynamicNormal().lengthSq(), 0.0f);
    hit.setDynamicHit(&d.unit, 0, 0, 0);
    for (const uint32_t state : {cUnit::STATE_DYING, cUnit::STATE_DELETE}) {
        d.unit.setState(state);
        EXPECT_FALSE(hit.isSbcHit()) << state;
        KxVector4 v0{7, 7, 7, 7}, v1, v2;
        hit.getTriangle(&v0, &v1, &v2);
        EXPECT_EQ(v0.x, 7.0f);
        EXPECT_EQ(hit.getFaceNormal().lengthSq(), 0.0f);
        EXPECT_EQ(hit.getAttribute(), sCollision::kAttributeBits);
    }
    d.unit.setState(cUnit::STATE_ACTIVE);
    EXPECT_TRUE(hit.isSbcHit());
    hit.mpDynamicSbc = nullptr;
    EXPECT_FALSE(hit.isSbcHit());
}

// A geometry hit takes the unit's move matrix; its readers name geometry
// mGeometryNo, and editing it asks the unit for one more update.
TEST(SbcInfo, GeometryHitsReadTheUnitsGeometry)
{
    KxGeomSphere a({0, 0, 0}, 1), b({1, 1, 1}, 2);
    uScrollCollisionGeometry unit;
    const uint32_t plain[uScrollCollisionGeometry::kAttributeWords] = {sCollision::kAttributeBits};
    const uint32_t marked[uScrollCollisionGeometry::kAttributeWords] = {0x40, 0, 0, 33, 0};
    unit.setGeometry(&a, plain, 0);
    unit.addGeometry(&b, marked);
    unit.mFlgUpdateOnce = false;
    KxMatrix44 m;
    m.setRow(3, {5, 0, 0, 1});
    unit.mMoveMatrix.setMatrix(&m, true, true);

    sCollision::SbcInfo hit;
    EXPECT_FALSE(hit.setGeometryHit(&unit, 0, 3));
    EXPECT_EQ(hit.mpGeometryUnit, nullptr);
    ASSERT_TRUE(hit.setGeometryHit(&unit, 0, 2));
    EXPECT_EQ(hit.mFlgMatrixValid, 1);
    EXPECT_EQ(hit.mpMatrix, unit.mMoveMatrix.getMatrix(0));
    EXPECT_EQ(hit.mpInvMatrix2, unit.mMoveMatrix.getInvMatrix(2));
    hit.mGeometryNo = 1;
    EXPECT_FALSE(unit.isUpdateRequested());
    EXPECT_EQ(hit.getGeometry(), unit.getGeometry(1));
    EXPECT_EQ(static_cast<KxGeomSphere*>(hit.getGeometry())->mSphere.r, 2.0f);
    EXPECT_TRUE(unit.isUpdateRequested());
    EXPECT_EQ(hit.getAttribute(), 0x40u);
    EXPECT_EQ(hit.getUserAttr(2), 33u);
    hit.mGeometryNo = 2;
    EXPECT_EQ(hit.getGeometry(), nullptr);
    EXPECT_EQ(hit.getAttribute(), sCollision::kAttributeBits);
}

// Every reader decides the kind in one order: height field, static part,
// geometry unit, dynamic unit.
TEST(SbcInfo, KindOrderHeightFieldPartGeometryDynamic)
{
    DynamicUnit d;
    uScrollCollisionGeometry unit;
    unit.getGeometryInfo(0)->mAttributes[0] = 0x80;
    const uint32_t partAttribute[8] = {0x100};
    const rCollision::Part part{};

    sCollision::SbcInfo hit;
    hit.setDynamicHit(&d.unit, 0, 0, 0);
    hit.mpGeometryUnit = &unit;
    hit.mGeometryNo = 0;
    hit.mpPartsData = &part;
    hit.mpAttribute = partAttribute;
    hit.mHeightFieldNo = 3;
    // A height field that is not there still answers as a height field.
    EXPECT_EQ(hit.getAttribute(), sCollision::kAttributeBits);
    hit.mHeightFieldNo = -1;
    EXPECT_EQ(hit.getAttribute(), 0x100u);
    hit.mpPartsData = nullptr;
    EXPECT_EQ(hit.getAttribute(), 0x80u);
    hit.mpGeometryUnit = nullptr;
    EXPECT_EQ(hit.getAttribute(), 0x20u);
}

} // namespace
