#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "collision_fixture.h"
#include "engine/collision/area_poly.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/dynamic_sbc.h"
#include "engine/collision/height_field_set.h"
#include "engine/collision/query_callbacks.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/collision/sbc_info.h"
#include "engine/collision/sbc_skin_mesh.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/collision/dynamic_body_fixture.h"
#include "tests/engine/collision/scroll/dsc_writer.h"
#include "world_fixture.h"

namespace {

using namespace world_fixture;
using dynamic_body_fixture::Owner;
using Param = sCollision::Param;
using TriangleInfo = sCollision::TriangleInfo;

// Skinned meshes in a world beside static bodies. Every body hangs on
// joint 0 of its own owner, posed by `pose`.
class WorldSkinMesh : public CollisionWorld {
protected:
    uDynamicSbc& addSkin(const dsc_file::DscDesc& desc, const KxMatrix44& pose = KxMatrix44())
    {
        mOwners.push_back(std::make_unique<Owner>(1));
        Owner& owner = *mOwners.back();
        owner.model.mJoints[0].mWmat = pose;
        mBodies.push_back(std::make_unique<uDynamicSbc>());
        uDynamicSbc& body = *mBodies.back();
        rDynamicSbc* data = dsc_file::load(desc);
        EXPECT_NE(data, nullptr);
        body.setOwner(&owner.model, data);
        if (data)
            data->release();
        body.setState(cUnit::STATE_ACTIVE);
        body.setMove(true);
        mSystem->getDynamicRegistry().update();
        return body;
    }

    void TearDown() override
    {
        mBodies.clear();
        CollisionWorld::TearDown();
    }

    std::vector<std::unique_ptr<Owner>> mOwners;
    std::vector<std::unique_ptr<uDynamicSbc>> mBodies;
};

// A sliver: its cross product is far below 1e-4 squared, but it has a
// proper plane facing up.
const KxTriangle kSliver{{0, 0, 0}, {0, 0, 0.0005f}, {10, 0, 0}};
const KxTriangle kFloor{{-5, 0, -5}, {-5, 0, 5}, {5, 0, 0}};

std::vector<KxTriangle> randomTriangles(std::mt19937& rng, uint32_t count)
{
    std::uniform_real_distribution<float> pos(-10.0f, 10.0f), corner(-3.0f, 3.0f);
    std::vector<KxTriangle> out;
    while (out.size() < count) {
        const KxVector3 c(pos(rng), pos(rng), pos(rng));
        const KxTriangle t{c + KxVector3(corner(rng), corner(rng), corner(rng)),
                           c + KxVector3(corner(rng), corner(rng), corner(rng)),
                           c + KxVector3(corner(rng), corner(rng), corner(rng))};
        // Well-shaped ones only: the degenerate filter is tested apart.
        if ((t.p1 - t.p0).cross(t.p2 - t.p0).lengthSq() > 1.0f)
            out.push_back(t);
    }
    return out;
}

} // namespace

// Random skinned triangles posed by a turned and moved joint: the segment
// find's hit, parameter, point and plane equal a double-precision brute
// force over the posed corners (one- and two-sided), and the record names
// the skinned mesh and reads back the hit triangle.
TEST_F(WorldSkinMesh, SegmentFindsEqualBruteForce)
{
    std::mt19937 rng(5);
    const std::vector<KxTriangle> local = randomTriangles(rng, 120);
    KxMatrix44 pose;
    pose.setEulerTranslation({0.0f, 0.7f, 0.0f}, {3, 1, -2});
    uDynamicSbc& body = addSkin(dsc_file::loose(local), pose);
    ASSERT_TRUE(body.isCollidable());
    std::vector<KxTriangle> world;
    for (const KxTriangle& t : local)
        world.push_back({pose.transformPoint(t.p0), pose.transformPoint(t.p1), pose.transformPoint(t.p2)});

    std::uniform_real_distribution<float> pos(-14.0f, 14.0f), unit(-1.0f, 1.0f), length(1.0f, 25.0f);
    Param param;
    int hits = 0;
    for (const bool twoSided : {false, true}) {
        for (int i = 0; i < 400; ++i) {
            const KxVector3 a(pos(rng), pos(rng), pos(rng));
            const KxLineSegment s{a, a + KxVector3(unit(rng), unit(rng), unit(rng)).getNormalized() * length(rng)};
            TriangleInfo result;
            const int32_t code = mSystem->findLineSegment(s, twoSided, &result, param);
            const Nearest brute = bruteSkinFind(world, s, twoSided);
            ASSERT_EQ(code != 0, brute.hit) << twoSided << " segment " << i;
            if (!brute.hit)
                continue;
            ++hits;
            EXPECT_NEAR(result.mRate, brute.t, 1e-4) << i;
            EXPECT_EQ(result.mpDynamicSbc, &body);
            EXPECT_EQ(code & 0x20, 0) << "a skinned mesh is no geometry unit";
            KxVector4 c[3];
            result.getTriangle(&c[0], &c[1], &c[2]);
            EXPECT_NEAR(c[0].x, world[size_t(brute.index)].p0.x, 1e-3f) << "the record names the brute-force triangle";
            EXPECT_NEAR(c[2].z, world[size_t(brute.index)].p2.z, 1e-3f);
            const KxVector3 n(result.mPlane.x, result.mPlane.y, result.mPlane.z);
            EXPECT_NEAR(n.dot(result.mPos.getVector3()) + result.mPlane.w, 0.0f, 1e-3f);
        }
    }
    EXPECT_GT(hits, 50);
}

// The vertical ray, the sphere cast and the area query meet skinned
// triangles too; a well-shaped static triangle and a skinned copy give the
// same answers.
TEST_F(WorldSkinMesh, RaysCastsAndAreaQueriesMeetSkinnedTriangles)
{
    addSkin(dsc_file::loose({kFloor}));
    Param param;
    TriangleInfo ray;
    ASSERT_NE(mSystem->findRayY({1, 3, 0, -10}, &ray, param), 0);
    EXPECT_NEAR(ray.mPos.y, 0.0f, 1e-5f);
    EXPECT_EQ(ray.mbDynamic, 1);

    KxVector3 target(1, -3, 0);
    ASSERT_NE(mSystem->castSphere(target, {1, 3, 0}, {0, 0, 0, 0.5f}, nullptr, param), 0);
    EXPECT_GT(target.y, 0.5f);
    EXPECT_LT(target.y, 0.7f);

    sCollision::AreaPolyInfo polys[4];
    polys[0].mPolyNo = 77;
    const KxGeomSphere sphere({1, 0.2f, 0}, 0.5f);
    ASSERT_EQ(mSystem->getAreaPoly(sphere, polys, 4, param), 1);
    EXPECT_EQ(polys[0].mPolyNo, 77) << "a skinned triangle has no number of the world's";
    EXPECT_NEAR(polys[0].mVertex[2].x, 5.0f, 1e-5f);
    EXPECT_TRUE(polys[0].mInfo.isSbcHit());
}

// The skin-mesh switch, the kind and group masks, the excluded owner, the
// ignored mesh, the attribute mask, inactive parts and a mesh that does not
// move each keep the mesh out of every query.
TEST_F(WorldSkinMesh, SwitchesAndFiltersKeepMeshesOut)
{
    uDynamicSbc& body = addSkin(dsc_file::loose({kFloor}, 1));
    body.mFilter.mScrType = 2;
    const KxLineSegment down{{1, 3, 0}, {1, -3, 0}};
    const auto finds = [&](const Param& p) { return mSystem->findLineSegment(down, false, nullptr, p) != 0; };
    struct Desc {
        const char* name;
        void (*change)(Param&, uDynamicSbc&);
        bool hit;
    };
    const Desc cases[] = {
        {"admitted", [](Param&, uDynamicSbc&) {}, true},
        {"switch off", [](Param& p, uDynamicSbc&) { p.mbSearchDynamicSbc = false; }, false},
        {"kind mask", [](Param& p, uDynamicSbc&) { p.mTypeMask = 1; }, false},
        {"group mask", [](Param& p, uDynamicSbc&) { p.mGroupMask = 2; }, false},
        {"excluded owner",
         [](Param& p, uDynamicSbc& b) { p.mIgnoreOwner = uint32_t(reinterpret_cast<uintptr_t>(b.getOwner())); }, false},
        {"ignored mesh",
         [](Param& p, uDynamicSbc& b) {
             p.mIgnoreKind = Param::IGNORE_DYNAMIC_SBC;
             p.mpIgnoreObject = &b;
         },
         false},
        {"ignore mode of a body", [](Param& p, uDynamicSbc& b) { p.mpIgnoreObject = &b; }, true},
        {"attribute mask", [](Param& p, uDynamicSbc&) { p.mAttributeMask = 1; }, false},
        {"attribute mask admits", [](Param& p, uDynamicSbc&) { p.mAttributeMask = 2; }, true},
        {"part hidden", [](Param&, uDynamicSbc& b) { b.mFlgPartsActive[0] = false; }, false},
        {"not moving", [](Param&, uDynamicSbc& b) { b.setMove(false); }, false},
    };
    for (const Desc& c : cases) {
        Param param;
        param.mTypeMask = 3;
        body.mFlgPartsActive[0] = true;
        body.setMove(true);
        c.change(param, body);
        EXPECT_EQ(finds(param), c.hit) << c.name;
    }
}

// A sliver is degenerate only as a skinned triangle: finds, casts and area
// queries pass through the skinned copy but meet the static one.
TEST_F(WorldSkinMesh, DegenerateSkinnedTrianglesAreNeverHit)
{
    const KxTriangle collapsed{{0, 0, 0}, {0, 0, 0}, {10, 0, 0}};
    const KxVector3 at(5, 0, 0.0001f);
    Param param;
    const auto hitsSomething = [&] {
        const bool find =
            mSystem->findLineSegment({at + KxVector3(0, 2, 0), at - KxVector3(0, 2, 0)}, true, nullptr, param) != 0;
        KxVector3 target = at - KxVector3(0, 2, 0);
        const bool cast = mSystem->castSphere(target, at + KxVector3(0, 2, 0), {0, 0, 0, 0.3f}, nullptr, param) != 0;
        sCollision::AreaPolyInfo polys[2];
        const bool area = mSystem->getAreaPoly(KxGeomSphere(at, 0.3f), polys, 2, param) != 0;
        return std::array<bool, 3>{find, cast, area};
    };
    addSkin(dsc_file::loose({kSliver, collapsed}));
    EXPECT_EQ(hitsSomething(), (std::array<bool, 3>{false, false, false}));

    mBodies.clear();
    mSystem->getDynamicRegistry().update();
    Mesh mesh(1);
    MeshPair single;
    single.triangles.push_back({{kSliver.p0, kSliver.p1, kSliver.p2}, 0});
    mesh[0].push_back(single);
    addBody(*mSystem, mesh, kFourWide);
    EXPECT_EQ(hitsSomething(), (std::array<bool, 3>{true, true, true}));
}

// A cached skinned triangle is tested again by the cached and hint forms
// while its mesh stays registered and shown; a record that outlived its
// mesh is passed over without being read.
TEST_F(WorldSkinMesh, CachedFormsRetestSkinnedTriangles)
{
    uDynamicSbc& body = addSkin(dsc_file::loose({kFloor, {{-5, 2, -5}, {-5, 2, 5}, {5, 2, 0}}}));
    const KxLineSegment down{{1, 3, 0}, {1, -3, 0}};
    Param param;
    TriangleInfo plain;
    const int32_t code = mSystem->findLineSegment(down, false, &plain, param);
    ASSERT_NE(code, 0);
    EXPECT_NEAR(plain.mPos.y, 2.0f, 1e-5f);
    sCollision::cCandidateList list;
    list.mpHits = &plain;
    list.mHitNum = 1;
    TriangleInfo cached, hinted;
    EXPECT_EQ(mSystem->findLineSegmentCached(down, &list, false, &cached, param), code);
    EXPECT_EQ(cached.mRate, plain.mRate);
    EXPECT_EQ(cached.mTriangleNo, plain.mTriangleNo);
    EXPECT_EQ(mSystem->findLineSegmentHint(down, &plain, false, &hinted, param), code);
    EXPECT_EQ(hinted.mRate, plain.mRate);

    body.mFlgPartsActive[0] = false;
    EXPECT_EQ(mSystem->findLineSegmentCached(down, &list, false, &cached, param), 0) << "its part hidden";
    body.mFlgPartsActive[0] = true;

    mBodies.clear();
    mSystem->getDynamicRegistry().update();
    EXPECT_EQ(mSystem->findLineSegmentCached(down, &list, false, &cached, param), 0) << "its mesh gone";
    EXPECT_EQ(mSystem->findLineSegmentHint(down, &plain, false, &hinted, param), 0);
}

namespace {

// A query object that writes down, family by family, what the traversal
// hands its callbacks.
class Recorder : public sCollision::ScrCollisionInfo {
public:
    std::vector<std::string> families;
    int32_t answer = 0;

    void note(const std::string& family)
    {
        if (families.empty() || families.back() != family)
            families.push_back(family);
    }

    static std::string label(const sCollision::SbcInfo& r)
    {
        if (r.mHeightFieldNo != -1)
            return "field";
        if (r.mbDynamic)
            return "skin";
        if (r.mpGeometryUnit && !r.mpPartsData)
            return "unit";
        return "b" + std::to_string(r.mSbcNo) + "p" + std::to_string(r.mPartsNo);
    }
};

int32_t recordFace(sCollision::cQueryCallbacks&, sCollision::SbcInfo& r, sCollision::ScrCollisionInfo& q)
{
    Recorder& recorder = static_cast<Recorder&>(q);
    recorder.note(Recorder::label(r));
    return recorder.answer;
}

int32_t recordCell(sCollision::cQueryCallbacks& context, sCollision::ScrCollisionInfo& q)
{
    return recordFace(context, *context.mpCandidate, q);
}

// Moved bodies are walked with the whole world's box.
int32_t enterAnywhere(sCollision::cQueryCallbacks&, KxGeometry* shape, sCollision::SbcInfo&,
                      sCollision::ScrCollisionInfo&)
{
    if (shape && shape->getType() == uint32_t(KxGeomType::AABB))
        static_cast<KxGeomAABB*>(shape)->mAABB = {{-100, -100, -100}, {100, 100, 100}};
    return 0;
}

} // namespace

// One thing of every family the traversal walks: static bodies in groups 1
// (b0), 0 (b1) and 2 (b4, part 0), a still (b2) and a moving (b3) placed
// body, a still (b4 part 1) and a moving (b4 part 2) part placed alone, a
// geometry unit, a skinned mesh and a height field. The families come in
// the fixed order, groups upward inside each; the parameter's visit bits,
// switches, masks and ignore modes take out exactly their family or object;
// first-hit walks still visit every family.
TEST_F(WorldSkinMesh, TraversalVisitsFamiliesInOrder)
{
    const uint32_t b0 = addBody(*mSystem, levelSquare(0, 1), kFourWide, 1);
    const uint32_t b1 = addBody(*mSystem, levelSquare(1, 1), kFourWide, 0);
    const uint32_t b2 = addBody(*mSystem, levelSquare(2, 1), kFourWide, 0);
    const uint32_t b3 = addBody(*mSystem, levelSquare(3, 1), kFourWide, 0);
    Mesh three(3);
    for (uint32_t p = 0; p < 3; ++p)
        three[p] = levelSquare(4 + float(p), 1)[0];
    const uint32_t b4 = addBody(*mSystem, three, kFourWide, 2);
    ASSERT_EQ(std::vector<uint32_t>({b0, b1, b2, b3, b4}), std::vector<uint32_t>({0, 1, 2, 3, 4}));
    // A first placement counts as still; a second, different one moves.
    const KxMatrix44 at = placement(20.0f, {0, 0, 1}), next = placement(25.0f, {0, 0, 1});
    ASSERT_TRUE(mSystem->moveSbcNow(b2, &at, true));
    ASSERT_TRUE(mSystem->moveSbcNow(b3, &at, false));
    ASSERT_TRUE(mSystem->moveSbcNow(b3, &next, false));
    ASSERT_TRUE(mSystem->moveSbcPartNow(b4, 1, &at, true));
    ASSERT_TRUE(mSystem->moveSbcPartNow(b4, 2, &at, false));
    ASSERT_TRUE(mSystem->moveSbcPartNow(b4, 2, &next, false));

    uScrollCollisionGeometry unit;
    const uint32_t record[uScrollCollisionGeometry::kAttributeWords] = {1, 0, 0, 0, 0};
    const KxGeomSphere ball({0, 9, 0}, 1);
    unit.addGeometry(&ball, record);
    unit.setState(cUnit::STATE_ACTIVE);
    unit.setMove(true);
    unit.init();
    mSystem->move();
    uDynamicSbc& skin = addSkin(dsc_file::loose({kFloor}));
    rCollisionHeightField* field = loadField({[](int, int) { return 0.0f; }, true, false});
    ASSERT_NE(mSystem->getHeightFields().append(field), nullptr);
    field->release();
    sCollision::cSbcHeightField::cHeightField* fieldEntry = mSystem->getHeightField(0);

    using Families = std::vector<std::string>;
    const Families all{"b1p0", "b0p0", "b4p0", "b2p0", "b3p0", "b4p1", "b4p2", "unit", "skin", "field"};
    const auto without = [&](std::initializer_list<const char*> names) {
        Families out;
        for (const std::string& f : all)
            if (std::find(names.begin(), names.end(), f) == names.end())
                out.push_back(f);
        return out;
    };
    sCollision::Sbc* body0 = mSystem->getSbcArray().getSbc(b0);
    struct Desc {
        const char* name;
        std::function<void(Param&)> change;
        Families expected;
        bool firstHit = false;
    };
    const Desc cases[] = {
        {"everything", [](Param&) {}, all},
        {"first-hit walks", [](Param&) {}, all, true},
        {"no static-collision array",
         [](Param& p) { p.mTargetFlags &= ~Param::TARGET_SBC; },
         {"unit", "skin", "field"}},
        {"nothing that counts as static",
         [](Param& p) { p.mTargetFlags &= ~Param::TARGET_STILL_SBC; },
         {"b3p0", "b4p2", "unit", "skin", "field"}},
        {"nothing that counts as moving", [](Param& p) { p.mTargetFlags &= ~Param::TARGET_MOVED_SBC; },
         without({"b3p0", "b4p2"})},
        {"no unit bit", [](Param& p) { p.mTargetFlags &= ~Param::TARGET_GEOMETRY_UNITS; }, without({"unit"})},
        {"unit switch off", [](Param& p) { p.mbSearchGeometryUnits = false; }, without({"unit"})},
        {"skin switch off", [](Param& p) { p.mbSearchDynamicSbc = false; }, without({"skin"})},
        {"group mask 0", [](Param& p) { p.mGroupMask = 0; }, {"field"}},
        {"group 0 only", [](Param& p) { p.mGroupMask = 1; }, {"b1p0", "b2p0", "b3p0", "unit", "skin", "field"}},
        {"ignored body",
         [&](Param& p) {
             p.mIgnoreKind = Param::IGNORE_SBC;
             p.mpIgnoreObject = body0;
         },
         without({"b0p0"})},
        {"ignored part",
         [&](Param& p) {
             p.mIgnoreKind = Param::IGNORE_SBC;
             p.mpIgnorePart = mSystem->getSbcArray().getSbc(b4)->getParts(1);
         },
         without({"b4p1"})},
        {"ignored unit",
         [&](Param& p) {
             p.mIgnoreKind = Param::IGNORE_GEOMETRY_UNIT;
             p.mpIgnoreObject = &unit;
         },
         without({"unit"})},
        {"ignored skinned mesh",
         [&](Param& p) {
             p.mIgnoreKind = Param::IGNORE_DYNAMIC_SBC;
             p.mpIgnoreObject = &skin;
         },
         without({"skin"})},
        {"ignored height field",
         [&](Param& p) {
             p.mIgnoreKind = Param::IGNORE_HEIGHT_FIELD;
             p.mpIgnoreObject = fieldEntry;
         },
         without({"field"})},
        {"excluded owner 0 matches no body", [](Param& p) { p.mIgnoreOwner = 0; }, all},
        {"excluded owner", [&](Param& p) { p.mIgnoreOwner = 7; }, without({"b0p0"})},
    };
    mSystem->setSbcOwner(7, b0);
    for (const Desc& c : cases) {
        Param param;
        param.mGroupMask = ~0u;
        c.change(param);
        Recorder recorder;
        recorder.answer = c.firstHit ? 1 : 0;
        sCollision::cQueryCallbacks context(mSystem.get());
        auto& set = context.mCallbacks[0];
        set.onTriangle = set.onQuad = set.onObject = recordFace;
        set.onHeightField = recordCell;
        set.onEnterMovingBody = set.onEnterStaticBody = enterAnywhere;
        context.mpParam = &param;
        context.mpQuery = &recorder;
        const KxGeomAABB everywhere({-100, -100, -100}, {100, 100, 100});
        const int32_t result =
            c.firstHit ? mSystem->queryFirstHit(&everywhere, context) : mSystem->queryAllHits(&everywhere, context);
        EXPECT_EQ(recorder.families, c.expected) << c.name;
        EXPECT_EQ(result, c.firstHit ? 1 : 0) << c.name;
    }
}
