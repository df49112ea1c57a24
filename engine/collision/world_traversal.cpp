// The world traversal of every shape query: which bodies, parts, pairs and
// height-field cells a query meets, in which frame, and which of the
// context's callbacks hears of each.
#include <algorithm>

#include "engine/collision/cast_info.h"
#include "engine/collision/collision_height_field.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/collision_resource.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/dynamic_sbc.h"
#include "engine/collision/grid_collision.h"
#include "engine/collision/height_field_set.h"
#include "engine/collision/query_callbacks.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/collision/sbc_info.h"
#include "engine/collision/sbc_object.h"
#include "engine/collision/sbc_skin_mesh.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_ray.h"
#include "engine/math/geometry/geom_ray_y.h"

namespace {

using Param = sCollision::Param;
using Sbc = sCollision::Sbc;
using SbcInfo = sCollision::SbcInfo;
using Context = sCollision::cQueryCallbacks;

// The move-matrix buffers a query reads: the current and the previous
// placement.
constexpr int32_t kCurrentBuffer = 0;
constexpr int32_t kPreviousBuffer = 2;

// Eligibility of a body (also behind a part leaf): enabled, not the ignored
// owner or object, type and group admitted.
bool passesBody(const Sbc& body, const Param& p)
{
    if (!body.mbEnable)
        return false;
    if (body.mOwnerId != 0 && uint32_t(body.mOwnerId) == p.mIgnoreOwner)
        return false;
    if (p.mIgnoreKind == Param::IGNORE_SBC && p.mpIgnoreObject == &body)
        return false;
    return (p.mTypeMask & body.mFilter.mScrType) && (p.mGroupMask & body.mFilter.getScrGroup());
}

// The still flag admits a placed body or part through target bit 1 (still)
// or bit 0 (moving).
bool passesStill(uint8_t still, const Param& p)
{
    return (p.mTargetFlags & (still ? Param::TARGET_STILL_SBC : Param::TARGET_MOVED_SBC)) != 0;
}

bool isIgnoredPart(const Sbc::Parts& part, const Param& p)
{
    return p.mIgnoreKind == Param::IGNORE_SBC && p.mpIgnorePart == &part;
}

bool touches(const KxGeometry* shape, const float* min, const float* max)
{
    return !shape || shape->testAABB(KxAABB{{min[0], min[1], min[2]}, {max[0], max[1], max[2]}});
}

// A grid item is seen once per query pass and only when its box touches the
// shape; tree leaves are reached through their boxes already.
bool visitGridItem(const rCollision::GridItem* item, const void* stamps, const KxGeometry* shape)
{
    if (!stamps || !item)
        return true;
    const auto& s = *static_cast<const cGridCollision::Stamp*>(stamps);
    uint32_t& seen = const_cast<rCollision::GridItem*>(item)->mStamps[s.mSlot][s.mDepth];
    if (seen == s.mStamp)
        return false;
    seen = s.mStamp;
    return touches(shape, item->mMin, item->mMax);
}

// Hands the leaves of the resource walks to their visits.
class Visits : public cLeafQueryContext {
public:
    explicit Visits(Context& context) : mContext(context) {}

    int32_t onPart(void*, uint32_t leaf, void* stamps) { return sCollision::visitBodyPart(mContext, leaf, stamps); }
    int32_t onFace(void*, uint32_t leaf, void* stamps) { return sCollision::visitFace(mContext, leaf, stamps); }
    int32_t onCell(int32_t x, int32_t z, uint32_t cell, void*, void*)
    {
        return sCollision::visitCell(mContext, x, z, cell);
    }
    int32_t onSkinTriangle(void*, uint32_t leaf, void*) { return sCollision::visitSkinTriangle(mContext, leaf); }

    static constexpr auto kPart = static_cast<Callback>(&Visits::onPart);
    static constexpr auto kFace = static_cast<Callback>(&Visits::onFace);
    static constexpr auto kCell = static_cast<CellCallback>(&Visits::onCell);
    static constexpr auto kSkinTriangle = static_cast<Callback>(&Visits::onSkinTriangle);

private:
    Context& mContext;
};

// Every part of a body the shape reaches through the resource's part
// partition, or only part `only`. The candidate record of the context (set
// for moved bodies) keeps the body's frame; shape is in that frame.
int32_t walkBody(Context& context, Sbc& body, const KxGeometry* shape, int32_t only)
{
    context.mpCurrentBody = &body;
    context.mpLocalShape = shape;
    if (only >= 0)
        return sCollision::visitBodyPart(context, uint32_t(only), nullptr);
    const rCollision& r = *body.mpCollision;
    Visits visits(context);
    return context.mbStopMode ? r.queryFirst(shape, &visits, Visits::kPart, nullptr, context.mThreadSlot)
                              : r.query(shape, &visits, Visits::kPart, nullptr, context.mThreadSlot);
}

// Enters a body or part with a placement: a record of its frame, the
// traversal shape for its own walks made by the moving-body operation.
struct MovedEntry {
    SbcInfo record;
    KxGeomLineSegment segment;
    KxGeomAABB box;
    const KxGeometry* shape = nullptr;

    // With the record filled (false when it could not be).
    bool enter(Context& context, const KxGeometry* worldShape, bool filled)
    {
        if (!filled)
            return false;
        KxGeometry* local = nullptr;
        if (context.mbRayMode)
            local = context.mpRay;
        else if (worldShape && worldShape->getType() == uint32_t(KxGeomType::LINE_SEGMENT))
            local = &segment;
        else
            local = &box;
        if (auto* fn = context.active().onEnterMovingBody)
            fn(context, local, record, *context.mpQuery);
        shape = local;
        return true;
    }
};

int32_t visitMovedBody(Context& context, Sbc& body, const KxGeometry* shape, int32_t onlyPart)
{
    MovedEntry entry;
    if (!entry.enter(context, shape, entry.record.setSbcBodyHit(int32_t(body.mIndex), kCurrentBuffer, kPreviousBuffer)))
        return 0;
    context.mpCandidate = &entry.record;
    const int32_t result = walkBody(context, body, entry.shape, onlyPart);
    context.mpCandidate = nullptr;
    return result;
}

int32_t visitStaticBody(Context& context, Sbc& body, const KxGeometry* shape, int32_t onlyPart)
{
    context.mpCandidate = nullptr;
    return walkBody(context, body, shape, onlyPart);
}

// Body and part leaves of the five trees.
int32_t onStaticBodyLeaf(void* c, const KxGeometry* shape, void* leaf, void*)
{
    Context& context = *static_cast<Context*>(c);
    Sbc& body = *static_cast<Sbc*>(leaf);
    if (!passesBody(body, *context.mpParam) || !body.mpCollision)
        return 0;
    return visitStaticBody(context, body, shape, -1);
}

int32_t onMovedBodyLeaf(void* c, const KxGeometry* shape, void* leaf, void*)
{
    Context& context = *static_cast<Context*>(c);
    Sbc& body = *static_cast<Sbc*>(leaf);
    const Param& p = *context.mpParam;
    if (!passesBody(body, p) || !body.mpCollision || !passesStill(body.mMoveMatrix.mFlgStill, p))
        return 0;
    return visitMovedBody(context, body, shape, -1);
}

int32_t onPartLeaf(void* c, const KxGeometry* shape, void* leaf, void*)
{
    Context& context = *static_cast<Context*>(c);
    Sbc::Parts& part = *static_cast<Sbc::Parts*>(leaf);
    const Param& p = *context.mpParam;
    Sbc* body = part.mpSbc;
    if (!body || !passesBody(*body, p) || !body->mpCollision || !passesStill(part.mMoveMatrix.mFlgStill, p) ||
        isIgnoredPart(part, p))
        return 0;
    return sCollision::visitPartLeaf(context, shape, *body, part.mIndex);
}

// A geometry unit that moves (state 2, move switch on) and whose owner the
// parameter does not exclude.
bool passesUnit(const uScrollCollisionGeometry& unit, const Param& p)
{
    const uint32_t owner = uint32_t(reinterpret_cast<uintptr_t>(unit.mpOwner));
    return unit.getMove() && (owner == 0 || owner != p.mIgnoreOwner);
}

int32_t onUnitLeaf(void* c, const KxGeometry* shape, void* leaf, void*)
{
    Context& context = *static_cast<Context*>(c);
    uScrollCollisionGeometry& unit = *static_cast<uScrollCollisionGeometry*>(leaf);
    return passesUnit(unit, *context.mpParam) && context.mpOwner->visitObjectParts(shape, context, unit, 0) ? 1 : 0;
}
// Leaves of the moving trees for touchesMovingCollision; the context is the
// parameter.
bool countsAsMoving(const nCollision::cScrCollisionMoveMatrix& matrix)
{
    return matrix.mFlgValid && !matrix.mFlgStill;
}

int32_t onMovingBodyTouch(void* c, const KxGeometry*, void* leaf, void*)
{
    const Sbc& body = *static_cast<const Sbc*>(leaf);
    return passesBody(body, *static_cast<const Param*>(c)) && countsAsMoving(body.mMoveMatrix) ? 1 : 0;
}

int32_t onMovingPartTouch(void* c, const KxGeometry*, void* leaf, void*)
{
    const Sbc::Parts& part = *static_cast<const Sbc::Parts*>(leaf);
    return part.mpSbc && passesBody(*part.mpSbc, *static_cast<const Param*>(c)) && countsAsMoving(part.mMoveMatrix) ? 1
                                                                                                                    : 0;
}

int32_t onMovingUnitTouch(void* c, const KxGeometry*, void* leaf, void*)
{
    const uScrollCollisionGeometry& unit = *static_cast<const uScrollCollisionGeometry*>(leaf);
    const Param& p = *static_cast<const Param*>(c);
    return unit.getMove() && unit.isMatrixValid() && !unit.isMatrixStill() &&
                   unit.checkFilter(p.mTypeMask, p.mGroupMask)
               ? 1
               : 0;
}

// A skinned mesh the parameter admits: collidable, of its types and groups,
// not of the excluded owner nor the ignored mesh.
bool passesSkinMesh(const uDynamicSbc& body, const Param& p)
{
    const uint32_t owner = uint32_t(reinterpret_cast<uintptr_t>(body.getOwner()));
    if (!body.isCollidable() || (owner != 0 && owner == p.mIgnoreOwner))
        return false;
    if (p.mIgnoreKind == Param::IGNORE_DYNAMIC_SBC && p.mpIgnoreObject == &body)
        return false;
    return (p.mTypeMask & body.mFilter.mScrType) && (p.mGroupMask & body.mFilter.getScrGroup());
}

// A cached skinned triangle tested again: only while its mesh is still
// registered, alive and admitted, and its part shown (else -1, nothing
// entered). begin: whether the triangle's world entry is called.
int32_t visitRecordSkinTriangle(sCollision& system, Context& context, const SbcInfo& hit, bool begin)
{
    const uDynamicSbc* body = hit.mpDynamicSbc;
    if (!system.getDynamicRegistry().isRegistered(body) || !hit.isSbcHit() ||
        !passesSkinMesh(*body, *context.mpParam) || hit.mPartsNo < 0)
        return -1;
    const uDynamicSbc::cPartTreeInfo* info = body->getPartTree(uint32_t(hit.mPartsNo));
    if (!info || !body->isPartActive(info->mPartNo))
        return -1;
    context.mpCurrentSkin = body;
    context.mSkinPart = uint32_t(hit.mPartsNo);
    context.mSkinBlock = hit.mDynamicSubNo;
    const int32_t result = sCollision::visitSkinTriangle(context, uint32_t(hit.mTriangleNo), begin);
    context.mpCurrentSkin = nullptr;
    return result;
}

int32_t onSkinMeshLeaf(void* c, const KxGeometry* shape, void* leaf, void*)
{
    return sCollision::visitSkinMeshObject(*static_cast<Context*>(c), shape, *static_cast<const uDynamicSbc*>(leaf));
}

// A height field the walk enters: enabled, with data, not the ignored one.
// The walk tests no masks; a cached cell's re-test does.
bool passesHeightField(const sCollision::cSbcHeightField::cHeightField& entry, const Param& p, bool masks)
{
    if (!entry.mbEnable || !entry.mpResource)
        return false;
    if (p.mIgnoreKind == Param::IGNORE_HEIGHT_FIELD && p.mpIgnoreObject == &entry)
        return false;
    return !masks || ((p.mTypeMask & entry.mFilter.mScrType) && (p.mGroupMask & entry.mFilter.getScrGroup()));
}

int32_t walkWorld(sCollision& system, const KxGeometry* shape, Context& context, bool first)
{
    const Param* p = context.mpParam;
    if (context.mpQuery)
        context.mpQuery->mpParam = p;
    context.mThreadSlot = sCollision::getThreadSlot();
    context.mbStopMode = first ? 1 : 0;
    context.mpTraverseShape = shape;
    if (shape)
        shape->getAABB(&context.mTraverseBox.mAABB.minpos, &context.mTraverseBox.mAABB.maxpos);
    if (!p || !context.mpQuery)
        return 0;
    const KxGeometry* walkShape = context.mbRayMode ? static_cast<const KxGeometry*>(context.mpRayY) : shape;
    const int32_t slot = context.mThreadSlot;
    int32_t result = 0;
    const auto groups = [&](auto fn) {
        for (uint32_t g = 0; g < sCollision::cSbcArrayBP::kGroupNum; ++g)
            if (p->mGroupMask & (1u << g))
                fn(g);
    };
    if (p->mTargetFlags & Param::TARGET_SBC) {
        sCollision::cSbcArrayBP& array = system.getSbcArray();
        if (p->mTargetFlags & Param::TARGET_STILL_SBC)
            groups([&](uint32_t g) {
                result |= array.mStaticTree[g].query(walkShape, &context, onStaticBodyLeaf, nullptr, first, slot);
            });
        groups([&](uint32_t g) {
            result |= array.mStillTree[g].query(walkShape, &context, onMovedBodyLeaf, nullptr, first, slot);
            result |= array.mMovingTree[g].query(walkShape, &context, onMovedBodyLeaf, nullptr, first, slot);
        });
        groups([&](uint32_t g) {
            result |= array.mStillPartsTree[g].query(walkShape, &context, onPartLeaf, nullptr, first, slot);
            result |= array.mMovingPartsTree[g].query(walkShape, &context, onPartLeaf, nullptr, first, slot);
        });
    }
    const sCollision::SbcObject& units = system.getGeometryRegistry();
    if (p->mbSearchGeometryUnits && (p->mTargetFlags & Param::TARGET_GEOMETRY_UNITS) && units.mbEnable &&
        context.active().onObject) {
        context.mpCurrentBody = nullptr;
        groups([&](uint32_t g) {
            result |= units.getTree(g, false).query(walkShape, &context, onUnitLeaf, nullptr, false, slot);
            result |= units.getTree(g, true).query(walkShape, &context, onUnitLeaf, nullptr, false, slot);
        });
    }
    const sCollision::cSbcSkinMesh& skins = system.getDynamicRegistry();
    if (p->mbSearchDynamicSbc && skins.mbEnable && skins.getTree().hasNodes()) {
        context.mpCurrentBody = nullptr;
        context.mpCandidate = nullptr;
        result |= skins.getTree().query(walkShape, &context, onSkinMeshLeaf, nullptr, false, slot);
    }
    result |= sCollision::visitHeightFields(context, walkShape);
    context.mpCurrentBody = nullptr;
    return result;
}

// The part a record names, visited in the frame it lies in.
int32_t visitRecordPart(sCollision& system, Context& context, const SbcInfo& hint, const KxGeometry* shape)
{
    Sbc* body = system.getSbcArray().getSbc(uint32_t(hint.mSbcNoRes));
    if (hint.mSbcNo < 0 || !hint.mpPartsData || !body || !body->mpCollision || !passesBody(*body, *context.mpParam))
        return 0;
    Sbc::Parts* part = body->getParts(uint32_t(hint.mPartsNo));
    if (!part)
        return 0;
    const Param& p = *context.mpParam;
    if (part->mLeafKind != Sbc::kLeafStatic)
        return onPartLeaf(&context, shape, part, nullptr);
    if (body->mMoveMatrix.mFlgValid)
        return passesStill(body->mMoveMatrix.mFlgStill, p) ? visitMovedBody(context, *body, shape, hint.mPartsNo) : 0;
    return (p.mTargetFlags & Param::TARGET_STILL_SBC) ? visitStaticBody(context, *body, shape, hint.mPartsNo) : 0;
}

// Records of a re-query share their entries: a record whose frame the query
// entered last enters nothing again. frame: the moved part or skinned mesh
// entered last (null for none); world: whether the last entry was a world
// one.
struct SharedEntry {
    const void* frame = nullptr;
    bool world = false;

    void entered(const void* object, bool inWorld)
    {
        frame = object;
        world = inWorld;
    }
};

} // namespace

int32_t sCollision::visitBodyPart(cQueryCallbacks& context, uint32_t index, void* stamps)
{
    Sbc& body = *context.mpCurrentBody;
    const rCollision& r = *body.mpCollision;
    Sbc::Parts* part = body.getParts(index);
    const Param& p = *context.mpParam;
    // Parts moved alone are reached through the parts trees.
    if (!part || !part->mbEnable || part->mLeafKind != Sbc::kLeafStatic || isIgnoredPart(*part, p))
        return 0;
    const rCollision::GridItem* items = r.getBodyGridItems();
    if (!visitGridItem(items ? items + index : nullptr, stamps, context.mpLocalShape))
        return 0;
    SbcInfo fresh;
    SbcInfo* record = context.mpCandidate;
    if (record) {
        if (!record->setParts(int32_t(index)))
            return 0;
    } else {
        if (!fresh.setSbcHit(int32_t(body.mIndex), int32_t(index), kCurrentBuffer, kPreviousBuffer))
            return 0;
        record = &fresh;
        context.mpCandidate = record;
        if (auto* enter = context.active().onEnterStaticBody)
            enter(context, nullptr, *record, *context.mpQuery);
    }
    Visits visits(context);
    const KxGeometry* shape = context.mpLocalShape;
    const int32_t result = context.mbStopMode
                               ? r.queryPartFirst(index, shape, &visits, Visits::kFace, nullptr, context.mThreadSlot)
                               : r.queryPart(index, shape, &visits, Visits::kFace, nullptr, context.mThreadSlot);
    if (record == &fresh)
        context.mpCandidate = nullptr;
    return result;
}

int32_t sCollision::visitPartLeaf(cQueryCallbacks& context, const KxGeometry* shape, Sbc& body, uint32_t index)
{
    const Sbc::Parts* part = body.getParts(index);
    if (index >= body.getPartsNum() || !part || !part->mbEnable)
        return 0;
    MovedEntry entry;
    if (!entry.enter(context, shape,
                     entry.record.setSbcHit(int32_t(body.mIndex), int32_t(index), kCurrentBuffer, kPreviousBuffer)))
        return 0;
    context.mpCurrentBody = &body;
    context.mpCandidate = &entry.record;
    context.mpLocalShape = entry.shape;
    Visits visits(context);
    const int32_t result =
        body.mpCollision->queryPart(index, entry.shape, &visits, Visits::kFace, nullptr, context.mThreadSlot);
    context.mpCandidate = nullptr;
    return result;
}

int32_t sCollision::visitFace(cQueryCallbacks& context, uint32_t face, void* stamps)
{
    SbcInfo& record = *context.mpCandidate;
    const rCollision& r = *context.mpCurrentBody->mpCollision;
    const rCollision::Part& data = *record.mpPartsData;
    if (face >= data.mPairNum)
        return 0;
    if (!visitGridItem(data.mpGridItems ? data.mpGridItems + face : nullptr, stamps, context.mpLocalShape))
        return 0;
    const rCollision::Pair& pair = r.getPairs()[data.mFirstPair + face];
    const Param& p = *context.mpParam;
    if (!context.mpOwner->testAttribute(p.mAttributeMask, r.getAttributes()[pair.mAttribute].mWord))
        return 0;
    record.mQuadNo = int32_t(face);
    const auto& set = context.active();
    ScrCollisionInfo& query = *context.mpQuery;
    const auto name = [&](uint32_t k) {
        const uint32_t t = pair.mTriangle[k];
        record.mTriangleNo = int32_t(t);
        record.mpTriangle = r.getTriangles() + data.mFirstTriangle + t;
        record.mpAttribute = r.getAttributes()[record.mpTriangle->mAttribute].mWord;
    };
    const auto triangle = [&](uint32_t k) {
        name(k);
        return set.onTriangle ? set.onTriangle(context, record, query) : 0;
    };
    if (pair.mTriangle[1] == rCollision::kNoTriangle) {
        name(0);
        return p.filterHit(&record) ? triangle(0) : 0;
    }
    uint32_t accepted = 3;
    if (p.mpFilterObject) {
        accepted = 0;
        for (uint32_t k = 0; k < 2; ++k) {
            name(k);
            accepted |= p.filterHit(&record) ? 1u << k : 0u;
        }
    }
    if (accepted == 3) {
        if (set.onQuad) {
            record.mpTriangle = nullptr;
            return set.onQuad(context, record, query);
        }
        const int32_t first = triangle(0);
        if (first && context.mbStopMode)
            return first;
        return first | triangle(1);
    }
    return accepted ? triangle(accepted == 1 ? 0 : 1) : 0;
}

int32_t sCollision::visitHeightFields(cQueryCallbacks& context, const KxGeometry* shape)
{
    sCollision& system = *context.mpOwner;
    SbcInfo record;
    context.mpCurrentBody = nullptr;
    context.mpCandidate = &record;
    Visits visits(context);
    int32_t result = 0;
    for (uint32_t i = 0; i < system.getHeightFieldNum(); ++i) {
        cSbcHeightField::cHeightField* entry = system.getHeightField(i);
        if (!entry || !passesHeightField(*entry, *context.mpParam, false))
            continue;
        record.mHeightFieldNo = int32_t(i);
        result |= int32_t(entry->mpResource->query(shape, &visits, Visits::kCell, nullptr, context.mThreadSlot));
        if (result && context.mbStopMode)
            break;
    }
    context.mpCandidate = nullptr;
    return result;
}

int32_t sCollision::visitCell(cQueryCallbacks& context, int32_t x, int32_t z, uint32_t cell)
{
    SbcInfo& record = *context.mpCandidate;
    const int32_t field = record.mHeightFieldNo;
    const cSbcHeightField::cHeightField* entry =
        field >= 0 ? context.mpOwner->getHeightField(uint32_t(field)) : nullptr;
    if (!entry || !entry->mpResource)
        return 0;
    const rCollisionHeightField& resource = *entry->mpResource;
    const rCollisionHeightField::Cell* c = resource.getCell(cell);
    if (!c)
        return 0;
    ScrCollisionInfo& query = *context.mpQuery;
    const auto& set = context.active();
    const Param& p = *context.mpParam;
    record.setHeightFieldHit(field, -1, x, z);
    if (set.onEnterStaticBody)
        set.onEnterStaticBody(context, nullptr, record, query);
    const auto passes = [&](uint32_t t) {
        return context.mpOwner->testAttribute(p.mAttributeMask, resource.getTriangleAttribute(x, z, t)->mWord);
    };
    const auto accepts = [&](int32_t t) {
        record.mCellTriangle = t;
        return p.filterHit(&record);
    };
    const auto triangle = [&](int32_t t) {
        record.mCellTriangle = t;
        return set.onTriangle ? set.onTriangle(context, record, query) : 0;
    };
    // The record names the cell through its grid coordinates: a cell
    // record listed under other coordinates is not the one it reads.
    if (resource.getCellIndex(x, z) != cell)
        return 0;
    int32_t result = 0;
    if (c->mPlanar || c->mFlat) {
        if (!passes(0) || !accepts(-1))
            return 0;
        const bool first = accepts(0), second = accepts(1);
        if (set.onHeightField && first && second) {
            record.mCellTriangle = -1;
            return set.onHeightField(context, query);
        }
        if (first)
            result |= triangle(0);
        if (second && !(result && context.mbStopMode))
            result |= triangle(1);
        return result;
    }
    for (int32_t t = 0; t < 2; ++t) {
        if (passes(uint32_t(t)) && accepts(t))
            result |= triangle(t);
        if (result && context.mbStopMode)
            break;
    }
    return result;
}

int32_t sCollision::visitSkinMeshObject(cQueryCallbacks& context, const KxGeometry* shape, const uDynamicSbc& body)
{
    if (!passesSkinMesh(body, *context.mpParam))
        return 0;
    context.mpCurrentBody = nullptr;
    context.mpCandidate = nullptr;
    context.mpCurrentSkin = &body;
    Visits visits(context);
    int32_t result = 0;
    for (uint32_t i = 0; i < body.getPartTreeNum(); ++i) {
        const uDynamicSbc::cPartTreeInfo& info = *body.getPartTree(i);
        if (!body.isPartActive(info.mPartNo))
            continue;
        context.mSkinPart = i;
        for (uint32_t k = 0; k < info.mBVHNum && k < uDynamicSbc::kSlotMax; ++k) {
            context.mSkinBlock = k;
            if (const cBVHCollision* tree = info.mTree[k].mpBVH)
                result |= tree->query(shape, &visits, Visits::kSkinTriangle, nullptr, context.mThreadSlot);
        }
    }
    context.mpCurrentSkin = nullptr;
    return result;
}

int32_t sCollision::visitSkinTriangle(cQueryCallbacks& context, uint32_t t, bool begin)
{
    const uDynamicSbc& body = *context.mpCurrentSkin;
    SbcInfo record;
    record.setDynamicHit(&body, int32_t(context.mSkinPart), context.mSkinBlock, int32_t(t));
    const auto& set = context.active();
    ScrCollisionInfo& query = *context.mpQuery;
    SbcInfo* previous = context.mpCandidate;
    context.mpCandidate = &record;
    if (begin && set.onEnterStaticBody)
        set.onEnterStaticBody(context, nullptr, record, query);
    const Param& p = *context.mpParam;
    const uDynamicSbc::Attribute* attribute = body.getPartTriangleAttribute(context.mSkinPart, context.mSkinBlock, t);
    int32_t result = 0;
    if (attribute && context.mpOwner->testAttribute(p.mAttributeMask, attribute->mWord) && p.filterHit(&record) &&
        set.onTriangle)
        result = set.onTriangle(context, record, query);
    context.mpCandidate = previous;
    return result;
}

bool sCollision::visitNodeGeometries(cQueryCallbacks& context, uScrollCollisionGeometry& unit, const KxGeometry* shape,
                                     uintptr_t word, GeometryHit report)
{
    const Param& p = *context.mpParam;
    if ((p.mIgnoreKind == Param::IGNORE_GEOMETRY_UNIT && p.mpIgnoreObject == &unit) ||
        !unit.checkFilter(p.mTypeMask, p.mGroupMask) || (shape && !shape->testAABB(unit.getBoundingBox())))
        return false;
    // A unit without placement lies in the world: the shape is its own.
    MovedEntry entry;
    const bool placed = unit.isMatrixValid();
    if (!entry.record.setGeometryHit(&unit, kCurrentBuffer, kPreviousBuffer))
        return false;
    if (placed) {
        entry.enter(context, shape, true);
    } else {
        entry.shape = shape;
        if (auto* enter = context.active().onEnterStaticBody)
            enter(context, nullptr, entry.record, *context.mpQuery);
    }
    context.mpCandidate = &entry.record;
    bool accepted = false;
    for (uint32_t i = 0; i < unit.getGeometryNum() && !(accepted && context.mbStopMode); ++i) {
        if (!unit.isGeometryActive(i) || !unit.getGeometry(i) ||
            !testAttribute(p.mAttributeMask, unit.getAttributes(i)))
            continue;
        entry.record.mGeometryNo = int32_t(i);
        if (!p.filterHit(&entry.record) || (entry.shape && !entry.shape->testAABB(*unit.getGeometryBox(i))))
            continue;
        accepted |= (this->*report)(context, entry.record, unit.getGeometry(i), word, unit, i);
    }
    context.mpCandidate = nullptr;
    return accepted;
}

bool sCollision::visitObjectParts(const KxGeometry* shape, cQueryCallbacks& context, uScrollCollisionGeometry& unit,
                                  uintptr_t word)
{
    return visitNodeGeometries(context, unit, shape, word, &sCollision::reportPartHit);
}

bool sCollision::reportPartHit(cQueryCallbacks& context, SbcInfo& hit, const KxGeometry*, uintptr_t,
                               uScrollCollisionGeometry&, uint32_t)
{
    if (!context.mpOwner)
        return false;
    const auto test = context.active().onObject;
    return test && test(context, hit, *context.mpQuery) != 0;
}

int32_t sCollision::touchesMovingCollision(const KxGeometry* shape, const Param& param)
{
    const int32_t slot = getThreadSlot();
    void* const p = const_cast<Param*>(&param);
    for (uint32_t g = 0; g < cSbcArrayBP::kGroupNum; ++g) {
        if (!(param.mGroupMask & (1u << g)))
            continue;
        if (mpSbcArray->mMovingTree[g].query(shape, p, onMovingBodyTouch, nullptr, false, slot) ||
            mpSbcArray->mMovingPartsTree[g].query(shape, p, onMovingPartTouch, nullptr, false, slot) ||
            mpGeometryRegistry->getTree(g, true).query(shape, p, onMovingUnitTouch, nullptr, false, slot))
            return 1;
    }
    return 0;
}

int32_t sCollision::queryFirstHit(const KxGeometry* shape, cQueryCallbacks& context)
{
    return walkWorld(*this, shape, context, true);
}

int32_t sCollision::queryAllHits(const KxGeometry* shape, cQueryCallbacks& context)
{
    return walkWorld(*this, shape, context, false);
}

int32_t sCollision::queryAllHitsInBox(const KxVector3& min, const KxVector3& max, cQueryCallbacks& context)
{
    const KxGeomAABB box(min, max);
    return queryAllHits(&box, context);
}

int32_t sCollision::requeryCachedHit(const KxGeometry* shape, cQueryCallbacks& context)
{
    int32_t result = 0;
    if (context.mpHint && context.mpParam && context.mpQuery) {
        context.mThreadSlot = getThreadSlot();
        context.mbStopMode = 0;
        context.mpQuery->mpParam = context.mpParam;
        const KxGeometry* walkShape = context.mbRayMode ? static_cast<const KxGeometry*>(context.mpRayY) : shape;
        result = context.mpHint->mbDynamic ? std::max(0, visitRecordSkinTriangle(*this, context, *context.mpHint, true))
                                           : visitRecordPart(*this, context, *context.mpHint, walkShape);
    }
    return result | queryAllHits(shape, context);
}

int32_t sCollision::requeryCachedHits(const KxGeometry* shape, cQueryCallbacks& context)
{
    const cCandidateList* list = context.mpCandidateList;
    if (!list || list->mbInvalid || !context.mpParam || !context.mpQuery)
        return queryAllHits(shape, context);
    context.mThreadSlot = getThreadSlot();
    context.mbStopMode = 0;
    context.mpTraverseShape = shape;
    context.mpQuery->mpParam = context.mpParam;
    const Param& p = *context.mpParam;
    int32_t result = 0;
    SharedEntry shared;
    // The moved part entered last, kept for the records that share it.
    MovedEntry moved;
    for (uint32_t i = 0; i < list->mHitNum; ++i) {
        const SbcInfo& hit = list->mpHits[i];
        if (hit.mHeightFieldNo != -1) {
            cSbcHeightField::cHeightField* entry = getHeightField(uint32_t(hit.mHeightFieldNo));
            if (!entry || !passesHeightField(*entry, p, true))
                continue;
            SbcInfo record;
            record.mHeightFieldNo = hit.mHeightFieldNo;
            context.mpCandidate = &record;
            result |=
                visitCell(context, hit.mCellX, hit.mCellZ, entry->mpResource->getCellIndex(hit.mCellX, hit.mCellZ));
            context.mpCandidate = nullptr;
            shared.entered(nullptr, true);
            continue;
        }
        if (hit.mbDynamic) {
            const bool begin = shared.frame != hit.mpDynamicSbc;
            const int32_t answer = visitRecordSkinTriangle(*this, context, hit, begin);
            if (answer < 0)
                continue;
            if (begin)
                shared.entered(hit.mpDynamicSbc, true);
            result |= answer;
            continue;
        }
        if (!hit.mpPartsData && hit.mpGeometryUnit) {
            // Only a unit still registered: the record may outlive it. A unit
            // other than the last is entered in its current frame, then
            // visited whole; the visit enters it again, in its own frame or
            // the world's.
            uScrollCollisionGeometry& unit = *hit.mpGeometryUnit;
            if (!p.mbSearchGeometryUnits || !getGeometryRegistry().isRegistered(&unit) || !passesUnit(unit, p))
                continue;
            if (shared.frame != &unit) {
                MovedEntry entry;
                if (!entry.record.setGeometryHit(&unit, kCurrentBuffer, kPreviousBuffer))
                    continue;
                if (unit.isMatrixValid())
                    entry.enter(context, shape, true);
                else if (auto* enter = context.active().onEnterStaticBody)
                    enter(context, nullptr, entry.record, *context.mpQuery);
            }
            shared.entered(&unit, false);
            if (visitObjectParts(shape, context, unit, 0))
                result |= 0x21;
            continue;
        }
        Sbc* body = getSbcArray().getSbc(uint32_t(hit.mSbcNoRes));
        if (hit.mSbcNo < 0 || !hit.mpPartsData || !body || !body->mpCollision || !passesBody(*body, p))
            continue;
        Sbc::Parts* part = body->getParts(uint32_t(hit.mPartsNo));
        if (!part || !part->mbEnable || isIgnoredPart(*part, p))
            continue;
        const rCollision::Part* data = body->mpCollision->getPart(part->mIndex);
        if (!data || uint32_t(hit.mQuadNo) >= data->mPairNum)
            continue;
        SbcInfo fresh;
        SbcInfo* record = &fresh;
        const KxGeometry* local = shape;
        const bool alone = part->mLeafKind != Sbc::kLeafStatic;
        const cSbcMoveMatrix& own = alone ? part->mMoveMatrix : body->mMoveMatrix;
        if (own.mFlgValid) {
            // A part under its body's placement lies in the body's frame;
            // the records of one moved part share its entry.
            if (!passesStill(own.mFlgStill, p))
                continue;
            if (shared.frame != part) {
                const bool filled =
                    alone ? moved.record.setSbcHit(int32_t(body->mIndex), int32_t(part->mIndex), kCurrentBuffer,
                                                   kPreviousBuffer)
                          : moved.record.setSbcBodyHit(int32_t(body->mIndex), kCurrentBuffer, kPreviousBuffer) &&
                                moved.record.setParts(int32_t(part->mIndex));
                if (!moved.enter(context, shape, filled)) {
                    shared.entered(nullptr, false);
                    continue;
                }
                shared.entered(part, false);
            }
            record = &moved.record;
            local = moved.shape;
        } else {
            // Static records share one world entry.
            if (!(p.mTargetFlags & Param::TARGET_STILL_SBC) ||
                !fresh.setSbcHit(int32_t(body->mIndex), int32_t(part->mIndex), kCurrentBuffer, kPreviousBuffer))
                continue;
            if (!shared.world) {
                if (auto* enter = context.active().onEnterStaticBody)
                    enter(context, nullptr, fresh, *context.mpQuery);
                shared.entered(nullptr, true);
            }
        }
        context.mpCurrentBody = body;
        context.mpCandidate = record;
        context.mpLocalShape = local;
        result |= visitFace(context, uint32_t(hit.mQuadNo), nullptr);
        context.mpCandidate = nullptr;
    }
    context.mpCurrentBody = nullptr;
    return result;
}
