// The world traversal of every shape query: which bodies, parts, pairs and
// height-field cells a query meets, in which frame, and which of the
// context's callbacks hears of each.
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

// Walks the parts and pairs of one body for a context. The candidate record
// of the context (set for moved bodies and parts) keeps the body's frame.
class BodyWalker : public cLeafQueryContext {
public:
    BodyWalker(Context& context, Sbc& body, const KxGeometry* shape) : mContext(context), mBody(body), mpShape(shape) {}

    // Every part the shape reaches through the resource's part partition,
    // or only part `only`.
    int32_t walk(int32_t only)
    {
        const rCollision& r = *mBody.mpCollision;
        if (only >= 0)
            return visitPart(uint32_t(only), nullptr);
        const auto fn = static_cast<Callback>(&BodyWalker::onPart);
        return mContext.mbStopMode ? r.queryFirst(mpShape, this, fn, nullptr, mContext.mThreadSlot)
                                   : r.query(mpShape, this, fn, nullptr, mContext.mThreadSlot);
    }

    // The pairs of a part whose record the context already holds (a part
    // moved alone), all of them.
    int32_t walkPairs(uint32_t part)
    {
        mPart = part;
        const auto fn = static_cast<Callback>(&BodyWalker::onPair);
        return mBody.mpCollision->queryPart(part, mpShape, this, fn, nullptr, mContext.mThreadSlot);
    }

    // One pair of a part, without stamps: the cached re-query.
    int32_t visitPair(uint32_t part, uint32_t pair)
    {
        mPart = part;
        return onPair(nullptr, pair, nullptr);
    }

private:
    int32_t onPart(void*, uint32_t leaf, void* stamps)
    {
        const rCollision::GridItem* items = mBody.mpCollision->getBodyGridItems();
        if (!visitGridItem(items ? items + leaf : nullptr, stamps, mpShape))
            return 0;
        return visitPart(leaf, stamps);
    }

    int32_t visitPart(uint32_t index, void*)
    {
        Sbc::Parts* part = mBody.getParts(index);
        const Param& p = *mContext.mpParam;
        // Parts moved alone are reached through the parts trees.
        if (!part || !part->mbEnable || part->mLeafKind != Sbc::kLeafStatic || isIgnoredPart(*part, p))
            return 0;
        SbcInfo fresh;
        SbcInfo* record = mContext.mpCandidate;
        if (record) {
            if (!record->setParts(int32_t(index)))
                return 0;
        } else {
            if (!fresh.setSbcHit(int32_t(mBody.mIndex), int32_t(index), kCurrentBuffer, kPreviousBuffer))
                return 0;
            record = &fresh;
            mContext.mpCandidate = record;
            if (auto* enter = mContext.active().onEnterStaticBody)
                enter(mContext, nullptr, *record, *mContext.mpQuery);
        }
        mPart = index;
        const auto fn = static_cast<Callback>(&BodyWalker::onPair);
        const rCollision& r = *mBody.mpCollision;
        const int32_t result = mContext.mbStopMode
                                   ? r.queryPartFirst(index, mpShape, this, fn, nullptr, mContext.mThreadSlot)
                                   : r.queryPart(index, mpShape, this, fn, nullptr, mContext.mThreadSlot);
        if (record == &fresh)
            mContext.mpCandidate = nullptr;
        return result;
    }

    // The pair's attribute, then the triangles one by one or as a pair.
    int32_t onPair(void*, uint32_t leaf, void* stamps)
    {
        const rCollision& r = *mBody.mpCollision;
        const rCollision::Part& data = *r.getPart(mPart);
        if (leaf >= data.mPairNum)
            return 0;
        if (!visitGridItem(data.mpGridItems ? data.mpGridItems + leaf : nullptr, stamps, mpShape))
            return 0;
        const rCollision::Pair& pair = r.getPairs()[data.mFirstPair + leaf];
        const Param& p = *mContext.mpParam;
        if (!mContext.mpOwner->testAttribute(p.mAttributeMask, r.getAttributes()[pair.mAttribute].mWord))
            return 0;
        SbcInfo& record = *mContext.mpCandidate;
        record.mQuadNo = int32_t(leaf);
        const auto& set = mContext.active();
        sCollision::ScrCollisionInfo& query = *mContext.mpQuery;
        const auto name = [&](uint32_t k) {
            const uint32_t t = pair.mTriangle[k];
            record.mTriangleNo = int32_t(t);
            record.mpTriangle = r.getTriangles() + data.mFirstTriangle + t;
            record.mpAttribute = r.getAttributes()[record.mpTriangle->mAttribute].mWord;
        };
        const auto triangle = [&](uint32_t k) {
            name(k);
            return set.onTriangle ? set.onTriangle(mContext, record, query) : 0;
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
                return set.onQuad(mContext, record, query);
            }
            const int32_t first = triangle(0);
            if (first && mContext.mbStopMode)
                return first;
            return first | triangle(1);
        }
        return accepted ? triangle(accepted == 1 ? 0 : 1) : 0;
    }

    Context& mContext;
    Sbc& mBody;
    const KxGeometry* mpShape;
    uint32_t mPart = 0;
};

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
    context.mpCurrentBody = &body;
    context.mpCandidate = &entry.record;
    BodyWalker walker(context, body, entry.shape);
    const int32_t result = walker.walk(onlyPart);
    context.mpCandidate = nullptr;
    return result;
}

int32_t visitPartAlone(Context& context, Sbc::Parts& part, const KxGeometry* shape)
{
    Sbc& body = *part.mpSbc;
    if (part.mIndex >= body.getPartsNum() || !part.mbEnable)
        return 0;
    MovedEntry entry;
    if (!entry.enter(
            context, shape,
            entry.record.setSbcHit(int32_t(body.mIndex), int32_t(part.mIndex), kCurrentBuffer, kPreviousBuffer)))
        return 0;
    context.mpCurrentBody = &body;
    context.mpCandidate = &entry.record;
    BodyWalker walker(context, body, entry.shape);
    const int32_t result = walker.walkPairs(part.mIndex);
    context.mpCandidate = nullptr;
    return result;
}

int32_t visitStaticBody(Context& context, Sbc& body, const KxGeometry* shape, int32_t onlyPart)
{
    context.mpCurrentBody = &body;
    context.mpCandidate = nullptr;
    BodyWalker walker(context, body, shape);
    return walker.walk(onlyPart);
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
    return visitPartAlone(context, part, shape);
}

// A geometry unit's leaf: a unit that moves (state 2, move switch on) and
// whose owner the parameter does not exclude.
bool visitUnit(Context& context, uScrollCollisionGeometry& unit, const KxGeometry* shape)
{
    const uint32_t owner = uint32_t(reinterpret_cast<uintptr_t>(unit.mpOwner));
    if (!unit.getMove() || (owner != 0 && owner == context.mpParam->mIgnoreOwner))
        return false;
    return context.mpOwner->traverseObject(context, unit, shape);
}

int32_t onUnitLeaf(void* c, const KxGeometry* shape, void* leaf, void*)
{
    return visitUnit(*static_cast<Context*>(c), *static_cast<uScrollCollisionGeometry*>(leaf), shape) ? 1 : 0;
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

// The height-field cells of one entry, as the cell grid hands them out
// (each once per query).
class CellWalker : public cLeafQueryContext {
public:
    CellWalker(Context& context, int32_t field, const rCollisionHeightField& resource)
        : mContext(context), mField(field), mResource(resource)
    {}

    int32_t onCell(int32_t x, int32_t z, uint32_t cell, void*, void*) { return visitCell(x, z, cell); }

    int32_t visitCell(int32_t x, int32_t z, uint32_t cell)
    {
        const rCollisionHeightField::Cell* c = mResource.getCell(cell);
        if (!c)
            return 0;
        SbcInfo& record = *mContext.mpCandidate;
        sCollision::ScrCollisionInfo& query = *mContext.mpQuery;
        const auto& set = mContext.active();
        const Param& p = *mContext.mpParam;
        record.setHeightFieldHit(mField, -1, x, z);
        if (set.onEnterStaticBody)
            set.onEnterStaticBody(mContext, nullptr, record, query);
        const auto passes = [&](uint32_t t) {
            return mContext.mpOwner->testAttribute(p.mAttributeMask, mResource.getTriangleAttribute(x, z, t)->mWord);
        };
        const auto accepts = [&](int32_t t) {
            record.mCellTriangle = t;
            return p.filterHit(&record);
        };
        const auto triangle = [&](int32_t t) {
            record.mCellTriangle = t;
            return set.onTriangle ? set.onTriangle(mContext, record, query) : 0;
        };
        // The record names the cell through its grid coordinates: a cell
        // record listed under other coordinates is not the one it reads.
        if (mResource.getCellIndex(x, z) != cell)
            return 0;
        int32_t result = 0;
        if (c->mPlanar || c->mFlat) {
            if (!passes(0) || !accepts(-1))
                return 0;
            const bool first = accepts(0), second = accepts(1);
            if (set.onHeightField && first && second) {
                record.mCellTriangle = -1;
                return set.onHeightField(mContext, query);
            }
            if (first)
                result |= triangle(0);
            if (second && !(result && mContext.mbStopMode))
                result |= triangle(1);
            return result;
        }
        for (int32_t t = 0; t < 2; ++t) {
            if (passes(uint32_t(t)) && accepts(t))
                result |= triangle(t);
            if (result && mContext.mbStopMode)
                break;
        }
        return result;
    }

private:
    Context& mContext;
    int32_t mField;
    const rCollisionHeightField& mResource;
};

// The triangles of one skinned mesh, tree by tree of each active part. Its
// vertices are skinned into the world already, so every triangle is
// entered as a world-space one.
class SkinWalker : public cLeafQueryContext {
public:
    SkinWalker(Context& context, const uDynamicSbc& body) : mContext(context), mBody(body) {}

    int32_t walk(const KxGeometry* shape)
    {
        int32_t result = 0;
        const auto fn = static_cast<Callback>(&SkinWalker::onTriangle);
        for (uint32_t i = 0; i < mBody.getPartTreeNum(); ++i) {
            const uDynamicSbc::cPartTreeInfo& info = *mBody.getPartTree(i);
            if (!mBody.isPartActive(info.mPartNo))
                continue;
            mPart = i;
            for (uint32_t k = 0; k < info.mBVHNum && k < uDynamicSbc::kSlotMax; ++k) {
                mBlock = k;
                if (const cBVHCollision* tree = info.mTree[k].mpBVH)
                    result |= tree->query(shape, this, fn, nullptr, mContext.mThreadSlot);
            }
        }
        return result;
    }

    // Triangle t of a block: entered in the world, then its attribute and
    // the parameter's filter decide whether onTriangle hears of it.
    int32_t visitTriangle(uint32_t part, uint32_t block, uint32_t t)
    {
        SbcInfo record;
        record.setDynamicHit(&mBody, int32_t(part), block, int32_t(t));
        const auto& set = mContext.active();
        sCollision::ScrCollisionInfo& query = *mContext.mpQuery;
        SbcInfo* previous = mContext.mpCandidate;
        mContext.mpCandidate = &record;
        if (set.onEnterStaticBody)
            set.onEnterStaticBody(mContext, nullptr, record, query);
        const Param& p = *mContext.mpParam;
        const uDynamicSbc::Attribute* attribute = mBody.getPartTriangleAttribute(part, block, t);
        int32_t result = 0;
        if (attribute && mContext.mpOwner->testAttribute(p.mAttributeMask, attribute->mWord) && p.filterHit(&record) &&
            set.onTriangle)
            result = set.onTriangle(mContext, record, query);
        mContext.mpCandidate = previous;
        return result;
    }

private:
    int32_t onTriangle(void*, uint32_t leaf, void*) { return visitTriangle(mPart, mBlock, leaf); }

    Context& mContext;
    const uDynamicSbc& mBody;
    uint32_t mPart = 0;
    uint32_t mBlock = 0;
};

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
// registered, alive and admitted, and its part shown.
int32_t visitRecordSkinTriangle(sCollision& system, Context& context, const SbcInfo& hit)
{
    const uDynamicSbc* body = hit.mpDynamicSbc;
    if (!system.getDynamicRegistry().isRegistered(body) || !hit.isSbcHit() ||
        !passesSkinMesh(*body, *context.mpParam) || hit.mPartsNo < 0)
        return 0;
    const uDynamicSbc::cPartTreeInfo* info = body->getPartTree(uint32_t(hit.mPartsNo));
    if (!info || !body->isPartActive(info->mPartNo))
        return 0;
    SkinWalker walker(context, *body);
    return walker.visitTriangle(uint32_t(hit.mPartsNo), hit.mDynamicSubNo, uint32_t(hit.mTriangleNo));
}

int32_t onSkinMeshLeaf(void* c, const KxGeometry* shape, void* leaf, void*)
{
    Context& context = *static_cast<Context*>(c);
    const uDynamicSbc& body = *static_cast<const uDynamicSbc*>(leaf);
    if (!passesSkinMesh(body, *context.mpParam))
        return 0;
    context.mpCurrentBody = nullptr;
    context.mpCandidate = nullptr;
    SkinWalker walker(context, body);
    return walker.walk(shape);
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

} // namespace

namespace {

// Every enabled height field the shape reaches.
int32_t visitHeightFields(sCollision& system, Context& context, const KxGeometry* shape)
{
    SbcInfo record;
    context.mpCurrentBody = nullptr;
    context.mpCandidate = &record;
    int32_t result = 0;
    for (uint32_t i = 0; i < system.getHeightFieldNum(); ++i) {
        sCollision::cSbcHeightField::cHeightField* entry = system.getHeightField(i);
        if (!entry || !passesHeightField(*entry, *context.mpParam, false))
            continue;
        CellWalker walker(context, int32_t(i), *entry->mpResource);
        result |= int32_t(entry->mpResource->query(shape, &walker,
                                                   static_cast<cLeafQueryContext::CellCallback>(&CellWalker::onCell),
                                                   nullptr, context.mThreadSlot));
        if (result && context.mbStopMode)
            break;
    }
    context.mpCandidate = nullptr;
    return result;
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
    result |= visitHeightFields(system, context, walkShape);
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

} // namespace

bool sCollision::traverseObject(cQueryCallbacks& context, uScrollCollisionGeometry& unit, const KxGeometry* shape)
{
    const Param& p = *context.mpParam;
    const auto test = context.active().onObject;
    if (!test || (p.mIgnoreKind == Param::IGNORE_GEOMETRY_UNIT && p.mpIgnoreObject == &unit) ||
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
        accepted |= test(context, entry.record, *context.mpQuery) != 0;
    }
    context.mpCandidate = nullptr;
    return accepted;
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
        result = context.mpHint->mbDynamic ? visitRecordSkinTriangle(*this, context, *context.mpHint)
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
    for (uint32_t i = 0; i < list->mHitNum; ++i) {
        const SbcInfo& hit = list->mpHits[i];
        if (hit.mHeightFieldNo != -1) {
            cSbcHeightField::cHeightField* entry = getHeightField(uint32_t(hit.mHeightFieldNo));
            if (!entry || !passesHeightField(*entry, p, true))
                continue;
            SbcInfo record;
            context.mpCandidate = &record;
            CellWalker walker(context, hit.mHeightFieldNo, *entry->mpResource);
            result |= walker.visitCell(hit.mCellX, hit.mCellZ, entry->mpResource->getCellIndex(hit.mCellX, hit.mCellZ));
            context.mpCandidate = nullptr;
            continue;
        }
        if (hit.mbDynamic) {
            result |= visitRecordSkinTriangle(*this, context, hit);
            continue;
        }
        if (!hit.mpPartsData && hit.mpGeometryUnit) {
            // Only a unit still registered: the record may outlive it.
            if (p.mbSearchGeometryUnits && getGeometryRegistry().isRegistered(hit.mpGeometryUnit) &&
                visitUnit(context, *hit.mpGeometryUnit, shape))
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
        MovedEntry entry;
        const bool alone = part->mLeafKind != Sbc::kLeafStatic;
        const cSbcMoveMatrix& own = alone ? part->mMoveMatrix : body->mMoveMatrix;
        if (own.mFlgValid) {
            // A part under its body's placement lies in the body's frame.
            const bool filled =
                alone ? entry.record.setSbcHit(int32_t(body->mIndex), int32_t(part->mIndex), kCurrentBuffer,
                                               kPreviousBuffer)
                      : entry.record.setSbcBodyHit(int32_t(body->mIndex), kCurrentBuffer, kPreviousBuffer) &&
                            entry.record.setParts(int32_t(part->mIndex));
            if (!passesStill(own.mFlgStill, p) || !entry.enter(context, shape, filled))
                continue;
        } else {
            if (!(p.mTargetFlags & Param::TARGET_STILL_SBC) ||
                !entry.record.setSbcHit(int32_t(body->mIndex), int32_t(part->mIndex), kCurrentBuffer, kPreviousBuffer))
                continue;
            if (auto* enter = context.active().onEnterStaticBody)
                enter(context, nullptr, entry.record, *context.mpQuery);
            entry.shape = shape;
        }
        context.mpCurrentBody = body;
        context.mpCandidate = &entry.record;
        BodyWalker walker(context, *body, entry.shape);
        result |= walker.visitPair(part->mIndex, uint32_t(hit.mQuadNo));
        context.mpCandidate = nullptr;
    }
    context.mpCurrentBody = nullptr;
    return result;
}
