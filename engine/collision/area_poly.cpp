// The area polygon queries: every triangle of the world that touches a
// segment, sphere, capsule, box or oriented box, up to the caller's
// capacity; and the shape contact collection, which keeps the touched
// records in a list grown from the work pool.
#include "engine/collision/area_poly.h"

#include <cstdint>
#include <new>

#include "engine/collision/collision_resource.h"
#include "engine/collision/hit_triangle.h"
#include "engine/collision/query_callbacks.h"
#include "engine/collision/shape_contact_list.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_sphere.h"

KX_DTI_DEFINE_RECORD(sCollision::ScrCollisionInfoGetAreaPoly, "sCollision::ScrCollisionInfoGetAreaPoly",
                     sCollision::ScrCollisionInfo, 0, 0, KxDTIFor<sCollision::ScrCollisionInfoGetAreaPoly>)

namespace {

using SbcInfo = sCollision::SbcInfo;
using Query = sCollision::ScrCollisionInfo;
using AreaQuery = sCollision::ScrCollisionInfoGetAreaPoly;
using Context = sCollision::cQueryCallbacks;

// Added on every side of the shape's box for the walk.
constexpr float kWalkMargin = 1.0f;

void writeBox(KxGeometry* shape, const KxGeometry& current)
{
    if (shape && shape->getType() == uint32_t(KxGeomType::AABB)) {
        KxAABB& box = static_cast<KxGeomAABB*>(shape)->mAABB;
        current.getAABB(&box.minpos, &box.maxpos);
    }
}

int32_t enterStaticBody(Context&, KxGeometry* shape, SbcInfo&, Query& query)
{
    query.mpCurrentShape = query.mpShape;
    writeBox(shape, *query.mpCurrentShape);
    return 0;
}

// The query shape in the body's frame: points through the world-to-local
// matrix, an axis-aligned box as an oriented one.
int32_t enterMovingBody(Context& context, KxGeometry* shape, SbcInfo& candidate, Query& query)
{
    if (!candidate.mFlgMatrixValid)
        return enterStaticBody(context, shape, candidate, query);
    AreaQuery& area = static_cast<AreaQuery&>(query);
    const KxMatrix44& w = *candidate.mpInvMatrix;
    KxGeometry* current = query.mpWorkShape;
    switch (KxGeomType(query.mpShape->getType())) {
        case KxGeomType::LINE_SEGMENT: {
            const KxLineSegment& s = static_cast<KxGeomLineSegment*>(query.mpShape)->mLineSegment;
            static_cast<KxGeomLineSegment*>(current)->mLineSegment = {w.transformPoint(s.p0), w.transformPoint(s.p1)};
            break;
        }
        case KxGeomType::SPHERE: {
            const KxSphere& s = static_cast<KxGeomSphere*>(query.mpShape)->mSphere;
            const KxVector3 c = w.transformPoint(s.getPos());
            static_cast<KxGeomSphere*>(current)->mSphere = {c.x, c.y, c.z, s.r};
            break;
        }
        case KxGeomType::CAPSULE: {
            const KxCapsule& c = static_cast<KxGeomCapsule*>(query.mpShape)->mCapsule;
            static_cast<KxGeomCapsule*>(current)->mCapsule = {w.transformPoint(c.p0), w.transformPoint(c.p1), c.r};
            break;
        }
        case KxGeomType::AABB: {
            const KxAABB& b = static_cast<KxGeomAABB*>(query.mpShape)->mAABB;
            KxOBB& o = area.mOBB.mOBB;
            o.extent = (b.maxpos - b.minpos) * 0.5f;
            for (int row = 0; row < 3; ++row)
                o.coord.setRow(row, {nCollision::toVector3(w.getRow(row)), 0.0f});
            o.coord.setRow(3, {w.transformPoint((b.minpos + b.maxpos) * 0.5f), 1.0f});
            current = &area.mOBB;
            break;
        }
        case KxGeomType::OBB: {
            const KxOBB& o = static_cast<KxGeomOBB*>(query.mpShape)->mOBB;
            KxOBB& local = static_cast<KxGeomOBB*>(current)->mOBB;
            local.coord = o.coord * w;
            local.extent = o.extent;
            break;
        }
        default:
            break;
    }
    query.mpCurrentShape = current;
    writeBox(shape, *current);
    return 0;
}

void store(KxVector4* out, const KxTriangle& t)
{
    out[0] = {t.p0, 0.0f};
    out[1] = {t.p1, 0.0f};
    out[2] = {t.p2, 0.0f};
}

// A triangle of a height field, static part or skinned mesh (not bent out
// of shape) that the current shape touches and the facing filter keeps;
// false otherwise.
bool acceptTriangle(const SbcInfo& hit, const AreaQuery& area, KxTriangle* world)
{
    if (hit.mHeightFieldNo == -1 && !hit.mpPartsData && !hit.isSbcHit())
        return false;
    const KxTriangle stored = nCollision::hitTriangle(hit);
    if (nCollision::isDegenerateSkinTriangle(hit, stored))
        return false;
    if (!area.mpCurrentShape->testTriangle(stored) || !area.passesFacing(nCollision::toVector3(hit.getNormal())))
        return false;
    *world = nCollision::worldTriangle(hit, stored);
    return true;
}

// A geometry of a geometry unit that the current shape touches: an entry
// without number or corners.
bool acceptGeometry(const SbcInfo& hit, const AreaQuery& area)
{
    const KxGeometry* geometry = nCollision::unitGeometry(hit);
    const KxAABB* box = geometry ? hit.mpGeometryUnit->getGeometryBox(uint32_t(hit.mGeometryNo)) : nullptr;
    return box && area.mpCurrentShape->testAABB(*box) && area.mpCurrentShape->test(*geometry);
}

int32_t recordPoly(Context&, SbcInfo& hit, Query& query)
{
    AreaQuery& area = static_cast<AreaQuery&>(query);
    if (area.mPolyNum >= area.mPolyMax)
        return 0;
    sCollision::AreaPolyInfo& entry = area.mpPolyInfo[area.mPolyNum];
    if (hit.mHeightFieldNo == -1 && !hit.mpPartsData && hit.mpGeometryUnit) {
        if (!acceptGeometry(hit, area))
            return 0;
        entry.mPolyNo = -1;
    } else {
        KxTriangle world;
        if (!acceptTriangle(hit, area, &world))
            return 0;
        // A skinned mesh's triangle has no number of the world's.
        if (hit.mHeightFieldNo != -1)
            entry.mPolyNo = -1;
        else if (hit.mpPartsData)
            entry.mPolyNo = int32_t(hit.mpPartsData->mFirstTriangle) + hit.mTriangleNo;
        store(entry.mVertex, world);
    }
    entry.mInfo = hit;
    ++area.mPolyNum;
    return 1;
}

int32_t recordTriangle(Context&, SbcInfo& hit, Query& query)
{
    AreaQuery& area = static_cast<AreaQuery&>(query);
    KxTriangle world;
    if (area.mPolyNum >= area.mPolyMax || !acceptTriangle(hit, area, &world))
        return 0;
    store(area.mpTriangles[area.mPolyNum], world);
    ++area.mPolyNum;
    return 1;
}

// The shape contact collection's query: the caller's list.
class ContactQuery : public AreaQuery {
public:
    explicit ContactQuery(cShapeContactList& list) : AreaQuery(INT32_MAX, false, {}, 0.0f), mList(list) {}

    cShapeContactList& mList;
};

// The same triangle as a record: reached again through a node that shares it.
// A skinned mesh numbers its triangles per mesh and tree slot.
bool sameTriangle(const SbcInfo& a, const SbcInfo& b)
{
    return a.mSbcNo == b.mSbcNo && a.mPartsNo == b.mPartsNo && a.mTriangleNo == b.mTriangleNo &&
           a.mHeightFieldNo == b.mHeightFieldNo && a.mCellX == b.mCellX && a.mCellZ == b.mCellZ &&
           a.mCellTriangle == b.mCellTriangle && a.mpGeometryUnit == b.mpGeometryUnit &&
           a.mpDynamicSbc == b.mpDynamicSbc && a.mDynamicSubNo == b.mDynamicSubNo;
}

// A geometry of a geometry unit whose box overlaps the current shape's box.
bool overlapsGeometryBox(const SbcInfo& hit, const AreaQuery& area)
{
    const KxAABB* box =
        nCollision::unitGeometry(hit) ? hit.mpGeometryUnit->getGeometryBox(uint32_t(hit.mGeometryNo)) : nullptr;
    if (!box)
        return false;
    KxVector3 min, max;
    area.mpCurrentShape->getAABB(&min, &max);
    return min.x <= box->maxpos.x && box->minpos.x <= max.x && min.y <= box->maxpos.y && box->minpos.y <= max.y &&
           min.z <= box->maxpos.z && box->minpos.z <= max.z;
}

int32_t recordContact(Context& context, SbcInfo& hit, Query& query)
{
    cShapeContactList& list = static_cast<ContactQuery&>(query).mList;
    if (list.mOverflow)
        return 0;
    auto* records = static_cast<SbcInfo*>(list.mpBuffer);
    if (hit.mHeightFieldNo == -1 && !hit.mpPartsData && hit.mpGeometryUnit) {
        if (!overlapsGeometryBox(hit, static_cast<AreaQuery&>(query)))
            return 0;
    } else {
        KxTriangle world;
        if (!acceptTriangle(hit, static_cast<AreaQuery&>(query), &world) ||
            (list.mCount > 0 && sameTriangle(records[list.mCount - 1], hit)))
            return 0;
    }
    constexpr uint32_t kSize = cShapeContactList::kRecordSize;
    if (!context.mpOwner->allocWork(&list, list.mCount * kSize, kSize)) {
        list.mOverflow = 1;
        return 0;
    }
    // Records are plain: the pool may move them byte by byte as the list grows.
    ::new (static_cast<SbcInfo*>(list.mpBuffer) + list.mCount) SbcInfo(hit);
    ++list.mCount;
    return 1;
}

using Record = int32_t (*)(Context&, SbcInfo&, Query&);

// Two copies of the shape of its kind, the walk by its box grown by 1.
template <class Geom>
int32_t gather(sCollision& system, const KxGeometry& shape, AreaQuery& area, const sCollision::Param& param,
               Record record)
{
    Geom world, work;
    world.copy(shape);
    work.copy(shape);
    area.mpShape = area.mpCurrentShape = &world;
    area.mpWorkShape = &work;
    area.mpParam = &param;
    Context context(&system);
    Context::Callbacks& set = context.mCallbacks[0];
    set.onTriangle = record;
    // Geometry units' geometries go to the same record operation.
    set.onObject = record;
    set.onEnterMovingBody = enterMovingBody;
    set.onEnterStaticBody = enterStaticBody;
    context.mpQuery = &area;
    context.mpParam = &param;
    KxVector3 min, max;
    shape.getAABB(&min, &max);
    const KxVector3 margin(kWalkMargin, kWalkMargin, kWalkMargin);
    system.traverseBox(min - margin, max + margin, context);
    return area.mPolyNum;
}

int32_t gatherShape(sCollision& system, const KxGeometry& shape, AreaQuery& area, const sCollision::Param& param,
                    Record record)
{
    if (area.mPolyMax <= 0)
        return 0;
    switch (KxGeomType(shape.getType())) {
        case KxGeomType::LINE_SEGMENT:
            return gather<KxGeomLineSegment>(system, shape, area, param, record);
        case KxGeomType::SPHERE:
            return gather<KxGeomSphere>(system, shape, area, param, record);
        case KxGeomType::CAPSULE:
            return gather<KxGeomCapsule>(system, shape, area, param, record);
        case KxGeomType::AABB:
            return gather<KxGeomAABB>(system, shape, area, param, record);
        case KxGeomType::OBB:
            return gather<KxGeomOBB>(system, shape, area, param, record);
        default:
            return 0;
    }
}

} // namespace

int32_t sCollision::getAreaPoly(const KxGeometry& shape, AreaPolyInfo* out, int32_t capacity, const Param& param)
{
    ScrCollisionInfoGetAreaPoly area(out ? capacity : 0, false, {}, 0.0f);
    area.mpPolyInfo = out;
    return gatherShape(*this, shape, area, param, recordPoly);
}

int32_t sCollision::getAreaPolyFilter(const KxGeometry& shape, AreaPolyInfo* out, int32_t capacity,
                                      const AreaPolyParam& param)
{
    ScrCollisionInfoGetAreaPoly area(out ? capacity : 0, param.mbFacing != 0, nCollision::toVector3(param.mFacingDir),
                                     param.mFacingLimit);
    area.mpPolyInfo = out;
    return gatherShape(*this, shape, area, param, recordPoly);
}

int32_t sCollision::getAreaTriangle(const KxGeometry& shape, KxVector4 (*out)[3], int32_t capacity,
                                    const AreaPolyParam& param)
{
    ScrCollisionInfoGetAreaPoly area(out ? capacity : 0, param.mbFacing != 0, nCollision::toVector3(param.mFacingDir),
                                     param.mFacingLimit);
    area.mpTriangles = out;
    return gatherShape(*this, shape, area, param, recordTriangle);
}

uint32_t sCollision::collectShapeContacts(const KxGeometry& shape, cShapeContactList* list, const Param& param)
{
    if (!list)
        return 0;
    mWorkPool.free(list);
    list->mOverflow = 0;
    ContactQuery query(*list);
    gatherShape(*this, shape, query, param, recordContact);
    return list->mCount;
}

int32_t sCollision::getAreaPolyInBox(const KxVector3& min, const KxVector3& max, AreaPolyInfo* out, int32_t capacity,
                                     const Param& param)
{
    const KxGeomAABB box(min, max);
    return getAreaPoly(box, out, capacity, param);
}
