#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "collision_fixture.h"
#include "engine/collision/cast_info.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/grid_collision.h"
#include "engine/collision/height_field_set.h"
#include "engine/collision/query_callbacks.h"
#include "engine/collision/sbc_info.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "world_fixture.h"

namespace {

using namespace world_fixture;
using Param = sCollision::Param;
using SbcInfo = sCollision::SbcInfo;
using Context = sCollision::cQueryCallbacks;

// A query object that writes down what its callbacks hear: W and L for a
// world or local entry, T<triangle> (a body's triangle number or a cell's
// 0 and 1), Q<face>, C for a whole cell, N for a geometry.
class Log : public sCollision::ScrCollisionInfo {
public:
    std::string text;

    void add(const std::string& event) { text += text.empty() ? event : " " + event; }
};

Log& logOf(sCollision::ScrCollisionInfo& q)
{
    return static_cast<Log&>(q);
}

int32_t onTriangle(Context&, SbcInfo& r, sCollision::ScrCollisionInfo& q)
{
    logOf(q).add("T" + std::to_string(r.mHeightFieldNo != -1 ? r.mCellTriangle : r.mTriangleNo));
    return 1;
}

int32_t onQuad(Context&, SbcInfo& r, sCollision::ScrCollisionInfo& q)
{
    logOf(q).add("Q" + std::to_string(r.mQuadNo));
    return 1;
}

int32_t onCell(Context&, sCollision::ScrCollisionInfo& q)
{
    logOf(q).add("C");
    return 1;
}

int32_t onGeometry(Context&, SbcInfo&, sCollision::ScrCollisionInfo& q)
{
    logOf(q).add("N");
    return 1;
}

int32_t enterWorld(Context&, KxGeometry*, SbcInfo&, sCollision::ScrCollisionInfo& q)
{
    logOf(q).add("W");
    return 0;
}

int32_t enterLocal(Context&, KxGeometry*, SbcInfo&, sCollision::ScrCollisionInfo& q)
{
    logOf(q).add("L");
    return 0;
}

Context::Callbacks recording(bool quads, bool cells)
{
    Context::Callbacks set;
    set.onTriangle = onTriangle;
    set.onQuad = quads ? onQuad : nullptr;
    set.onHeightField = cells ? onCell : nullptr;
    set.onObject = onGeometry;
    set.onEnterStaticBody = enterWorld;
    set.onEnterMovingBody = enterLocal;
    return set;
}

// Accepts the records whose triangle number t (a cell's 0 or 1, -1 for the
// whole cell) has bit t + 1 set in the user value.
class TriangleFilter : public KxObject {
public:
    bool accept(SbcInfo* hit, uint32_t mask)
    {
        const int32_t t = hit->mHeightFieldNo != -1 ? hit->mCellTriangle : hit->mTriangleNo;
        return (mask >> (t + 1) & 1) != 0;
    }
};

// One part of a grid partition: face 0 a pair (triangles 0 and 1), face 1
// a single triangle (2).
Mesh pairAndSingle()
{
    Mesh mesh(1);
    MeshPair pair, single;
    pair.triangles.push_back({{{0, 0, 0}, {0, 0, 4}, {4, 0, 4}}, 0});
    pair.triangles.push_back({{{0, 0, 0}, {4, 0, 4}, {4, 0, 0}}, 0});
    single.triangles.push_back({{{6, 0, 0}, {6, 0, 4}, {10, 0, 4}}, 0});
    mesh[0].push_back(pair);
    mesh[0].push_back(single);
    return mesh;
}

class WorldVisit : public CollisionWorld {
protected:
    // A context over the body's part 0 in the world, no shape.
    void enterPart(Context& context, Param& param, Log& log, SbcInfo& record, uint32_t body)
    {
        context.mpParam = &param;
        context.mpQuery = &log;
        log.mpParam = &param;
        context.mpCurrentBody = mSystem->getSbcArray().getSbc(body);
        ASSERT_TRUE(record.setSbcHit(int32_t(body), 0, 0, 2));
        context.mpCandidate = &record;
    }
};

// A single triangle never reaches onQuad; a pair goes to onQuad when the
// set has one and the filter accepts both triangles, else to onTriangle for
// each triangle the filter accepts.
TEST_F(WorldVisit, FacesGoOutAsOneQuadOrAsTheirAcceptedTriangles)
{
    const uint32_t body = addBody(*mSystem, pairAndSingle(), kGrid);
    struct FaceDesc {
        const char* name;
        uint32_t face;
        bool quads;
        int32_t filter; // the filter's mask (see above), -1 for no filter
        const char* log;
        int32_t result;
    };
    const FaceDesc cases[] = {
        {"pair to onQuad", 0, true, -1, "Q0", 1},
        {"pair without onQuad", 0, false, -1, "T0 T1", 1},
        {"pair, both accepted", 0, true, 0b110, "Q0", 1},
        {"pair, both accepted without onQuad", 0, false, 0b110, "T0 T1", 1},
        {"pair, first accepted", 0, true, 0b010, "T0", 1},
        {"pair, only the second accepted", 0, true, 0b100, "T1", 1},
        {"pair, none accepted", 0, true, 0, "", 0},
        {"single triangle", 1, true, -1, "T2", 1},
        {"single triangle accepted", 1, true, 0b1000, "T2", 1},
        {"single triangle refused", 1, true, 0b0110, "", 0},
        {"face beyond the part", 2, true, -1, "", 0},
    };
    TriangleFilter filter;
    for (const FaceDesc& c : cases) {
        Context context(mSystem.get());
        context.mCallbacks[0] = recording(c.quads, false);
        Param param;
        if (c.filter >= 0)
            param.setFilterCallback(&filter, static_cast<Param::FilterFunc>(&TriangleFilter::accept),
                                    uint32_t(c.filter));
        Log log;
        SbcInfo record;
        enterPart(context, param, log, record, body);
        EXPECT_EQ(sCollision::visitFace(context, c.face, nullptr), c.result) << c.name;
        EXPECT_EQ(log.text, c.log) << c.name;
    }
}

// A face is visited once per stamp value, thread slot and pass; another
// slot or pass, a new value or no stamps at all (re-queries) visit it again.
TEST_F(WorldVisit, StampsKeepAFaceToOneVisitPerSlotAndPass)
{
    const uint32_t body = addBody(*mSystem, pairAndSingle(), kGrid);
    Context context(mSystem.get());
    context.mCallbacks[0] = recording(true, false);
    Param param;
    Log log;
    SbcInfo record;
    enterPart(context, param, log, record, body);
    ASSERT_NE(record.mpPartsData->mpGridItems, nullptr);
    struct StampDesc {
        const char* name;
        cGridCollision::Stamp key;
        bool stamped; // false: no stamps
        bool visited;
    };
    const StampDesc cases[] = {
        {"first visit", {7, 3, 0}, true, true}, {"same value, slot and pass", {7, 3, 0}, true, false},
        {"other pass", {7, 3, 1}, true, true},  {"other pass again", {7, 3, 1}, true, false},
        {"other slot", {7, 4, 0}, true, true},  {"no stamps", {}, false, true},
        {"no stamps again", {}, false, true},   {"still stamped", {7, 3, 0}, true, false},
        {"new value", {8, 3, 0}, true, true},
    };
    for (const StampDesc& c : cases) {
        log.text.clear();
        cGridCollision::Stamp key = c.key;
        const int32_t result = sCollision::visitFace(context, 0, c.stamped ? &key : nullptr);
        EXPECT_EQ(result, c.visited ? 1 : 0) << c.name;
        EXPECT_EQ(log.text, c.visited ? "Q0" : "") << c.name;
    }
    // A stamped face off the shape is skipped, and stays stamped.
    const KxGeomAABB away({20, 20, 20}, {21, 21, 21});
    context.mpLocalShape = &away;
    cGridCollision::Stamp key{9, 3, 0};
    log.text.clear();
    EXPECT_EQ(sCollision::visitFace(context, 0, &key), 0);
    context.mpLocalShape = nullptr;
    EXPECT_EQ(sCollision::visitFace(context, 0, &key), 0);
    EXPECT_EQ(log.text, "");
}

// Cells of a height field, entered each in the world: a planar cell both of
// whose triangles the filter accepts goes to onCell once, or as two
// triangles to a set without onCell; a partly accepted cell, or a cell of
// two separate triangles, goes out triangle by triangle.
TEST_F(WorldVisit, CellsGoOutWholeOrTriangleByTriangle)
{
    struct CellDesc {
        const char* name;
        bool planar, cells;
        int32_t filter; // the filter's mask: bit 0 the whole cell, bits 1 and 2 its triangles
        const char* log;
    };
    const CellDesc cases[] = {
        {"planar to onCell", true, true, -1, "W C"},
        {"planar without onCell", true, false, -1, "W T0 T1"},
        {"planar, both accepted", true, true, 0b111, "W C"},
        {"planar, second accepted", true, true, 0b101, "W T1"},
        {"planar, whole cell refused", true, true, 0b110, "W"},
        {"two triangles", false, true, -1, "W T0 T1"},
        {"two triangles, first accepted", false, true, 0b011, "W T0"},
    };
    const auto slope = [](int x, int) { return float(x) * 0.5f; };
    TriangleFilter filter;
    for (const CellDesc& c : cases) {
        mSystem.reset();
        mSystem = std::make_unique<sCollision>();
        rCollisionHeightField* field = loadField({slope, false, c.planar});
        ASSERT_NE(field, nullptr);
        ASSERT_NE(mSystem->getHeightFields().append(field), nullptr);
        field->release();
        Context context(mSystem.get());
        context.mCallbacks[0] = recording(true, c.cells);
        Param param;
        if (c.filter >= 0)
            param.setFilterCallback(&filter, static_cast<Param::FilterFunc>(&TriangleFilter::accept),
                                    uint32_t(c.filter));
        Log log;
        context.mpParam = &param;
        context.mpQuery = &log;
        SbcInfo record;
        record.mHeightFieldNo = 0;
        context.mpCandidate = &record;
        sCollision::visitCell(context, 1, 0, mSystem->getHeightField(0)->mpResource->getCellIndex(1, 0));
        EXPECT_EQ(log.text, c.log) << c.name;
    }
}

// A unit without geometries is entered and answers false.
TEST_F(WorldVisit, NodeWithoutGeometriesIsEnteredAndAnswersFalse)
{
    uScrollCollisionGeometry unit;
    unit.setGeometryNum(0);
    unit.setScrType(1);
    Context context(mSystem.get());
    context.mCallbacks[0] = recording(true, true);
    Param param;
    Log log;
    context.mpParam = &param;
    context.mpQuery = &log;
    EXPECT_FALSE(mSystem->visitObjectParts(nullptr, context, unit, 0));
    EXPECT_EQ(log.text, "W");
}

// A geometry goes to the active set's onObject with the context's query
// object; the answer's truth is the result.
TEST_F(WorldVisit, PartHitsGoToTheActiveSetsGeometryTest)
{
    struct Case {
        const char* name;
        bool owner;
        int32_t index;
        int32_t answer;
        bool result;
    };
    const Case cases[] = {
        {"accepted", true, 0, 1, true},   {"any nonzero answer", true, 0, 0x20, true},   {"refused", true, 0, 0, false},
        {"no owner", false, 0, 1, false}, {"set in use has no test", true, 1, 1, false},
    };
    static int32_t answer;
    for (const Case& c : cases) {
        answer = c.answer;
        Context context(c.owner ? mSystem.get() : nullptr);
        context.mCallbacks[0].onObject = [](Context&, SbcInfo& hit, sCollision::ScrCollisionInfo& q) {
            logOf(q).add("N" + std::to_string(hit.mGeometryNo));
            return answer;
        };
        context.mCallbacks[1] = {};
        context.mCallbacks[1].onEnterStaticBody = enterWorld;
        context.mCallbackIndex = c.index;
        Log log;
        context.mpQuery = &log;
        SbcInfo hit;
        hit.mGeometryNo = 3;
        uScrollCollisionGeometry unit;
        EXPECT_EQ(mSystem->reportPartHit(context, hit, nullptr, 7, unit, 3), c.result) << c.name;
        EXPECT_EQ(log.text, c.owner && c.index == 0 ? "N3" : "") << c.name;
    }
}

// A unit record of a re-query enters the unit in its frame when another
// record was entered last, then visits the whole unit (which enters it once
// more); a unit no longer registered is passed over.
TEST_F(WorldVisit, ReQueriedUnitsAreEnteredWhenTheyChangeAndVisitedWhole)
{
    const uint32_t still = addBody(*mSystem, pairAndSingle(), kGrid);
    const uint32_t attributes[uScrollCollisionGeometry::kAttributeWords] = {1, 0, 0, 0, 0};
    const auto makeUnit = [&](bool registered) {
        auto unit = std::make_unique<uScrollCollisionGeometry>();
        const KxGeomSphere a({0, 0, 0}, 1.0f), b({0, 1, 0}, 1.0f);
        unit->setGeometryNum(0);
        unit->addGeometry(&a, attributes);
        unit->addGeometry(&b, attributes);
        unit->setScrType(1);
        unit->setState(cUnit::STATE_ACTIVE);
        unit->setMove(true);
        if (registered)
            unit->init();
        return unit;
    };
    auto inWorld = makeUnit(true), placed = makeUnit(true), gone = makeUnit(false);
    placed->setReserveMatrix(placement(30.0f, {0, 5, 0}), true);
    mSystem->move();
    ASSERT_FALSE(inWorld->isMatrixValid());
    ASSERT_TRUE(placed->isMatrixValid());
    const auto unitRecord = [](uScrollCollisionGeometry& unit) {
        SbcInfo r;
        EXPECT_TRUE(r.setGeometryHit(&unit, 0, 2));
        r.mGeometryNo = 1;
        return r;
    };
    SbcInfo face;
    ASSERT_TRUE(face.setSbcHit(int32_t(still), 0, 0, 2));
    const SbcInfo hits[] = {unitRecord(*inWorld), unitRecord(*inWorld), unitRecord(*placed), unitRecord(*placed), face,
                            unitRecord(*inWorld), unitRecord(*gone)};
    sCollision::cCandidateList list;
    list.mpHits = hits;
    list.mHitNum = sizeof(hits) / sizeof(hits[0]);
    Context context(mSystem.get());
    context.mCallbacks[0] = recording(true, true);
    Param param;
    Log log;
    context.mpParam = &param;
    context.mpQuery = &log;
    context.mpCandidateList = &list;
    const KxGeomAABB everywhere({-100, -100, -100}, {100, 100, 100});
    EXPECT_EQ(mSystem->requeryCachedHits(&everywhere, context), 0x21);
    EXPECT_EQ(log.text, "W W N N W N N L L N N L N N W Q0 W W N N");
}

// A re-query over cached records enters a frame once for consecutive
// records in it: records of the world share one world entry until a moved
// part's records enter its frame; each cell is entered.
TEST_F(WorldVisit, ReQueriesShareTheEntriesOfConsecutiveRecords)
{
    const uint32_t still = addBody(*mSystem, pairAndSingle(), kGrid);
    const uint32_t moved = addBody(*mSystem, pairAndSingle(), kGrid);
    const KxMatrix44 at = placement(30.0f, {0, 5, 0});
    ASSERT_TRUE(mSystem->moveSbcNow(moved, &at, false));
    rCollisionHeightField* field = loadField({[](int, int) { return 1.0f; }, true, true});
    ASSERT_NE(field, nullptr);
    ASSERT_NE(mSystem->getHeightFields().append(field), nullptr);
    field->release();
    const auto face = [&](uint32_t body, int32_t f) {
        SbcInfo r;
        if (body == moved)
            EXPECT_TRUE(r.setSbcBodyHit(int32_t(body), 0, 2) && r.setParts(0));
        else
            EXPECT_TRUE(r.setSbcHit(int32_t(body), 0, 0, 2));
        r.mQuadNo = f;
        return r;
    };
    SbcInfo cell;
    cell.setHeightFieldHit(0, 0, 1, 0);
    const SbcInfo hits[] = {face(still, 0), face(still, 1), face(moved, 0), face(moved, 1),
                            face(still, 1), cell,           face(still, 0), face(moved, 1)};
    sCollision::cCandidateList list;
    list.mpHits = hits;
    list.mHitNum = sizeof(hits) / sizeof(hits[0]);
    Context context(mSystem.get());
    context.mCallbacks[0] = recording(true, true);
    Param param;
    Log log;
    context.mpParam = &param;
    context.mpQuery = &log;
    context.mpCandidateList = &list;
    const KxGeomAABB everywhere({-100, -100, -100}, {100, 100, 100});
    EXPECT_EQ(mSystem->requeryCachedHits(&everywhere, context), 1);
    EXPECT_EQ(log.text, "W Q0 T2 L Q0 T2 W T2 W C Q0 L T2");
}

} // namespace
