// The collision system's side of the surface lock: a model locks onto what
// it stands on at the end of its move, and is carried with it early in the
// next frame. Both work on copies of the model's parameter.
#include <algorithm>

#include "engine/collision/collision_param.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/height_field_set.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/collision/sbc_info.h"
#include "engine/collision/sbc_object.h"
#include "engine/collision/scroll_collision_geometry.h"

namespace {

using Param = sCollision::Param;
using Sbc = sCollision::Sbc;

constexpr uint32_t kGroupNum = 32;

// Accepts a moving body or part leaf the parameter admits.
int32_t acceptsBody(void* context, const KxGeometry*, void* leafUser, void*)
{
    const Param& p = *static_cast<const Param*>(context);
    const Sbc& body = *static_cast<const Sbc*>(leafUser);
    if (!body.mbEnable || (p.mIgnoreKind == Param::IGNORE_SBC && p.mpIgnoreObject == &body))
        return 0;
    return (p.mTypeMask & body.mFilter.mScrType) ? 1 : 0;
}

int32_t acceptsPart(void* context, const KxGeometry* shape, void* leafUser, void* user)
{
    const Sbc::Parts& part = *static_cast<const Sbc::Parts*>(leafUser);
    return part.mbEnable && part.mpSbc ? acceptsBody(context, shape, part.mpSbc, user) : 0;
}

int32_t acceptsUnit(void* context, const KxGeometry*, void* leafUser, void*)
{
    const Param& p = *static_cast<const Param*>(context);
    const auto& unit = *static_cast<const uScrollCollisionGeometry*>(leafUser);
    if (!unit.getMove() || (p.mIgnoreKind == Param::IGNORE_GEOMETRY_UNIT && p.mpIgnoreObject == &unit))
        return 0;
    return (p.mTypeMask & unit.mFilter.mScrType) ? 1 : 0;
}

// Whether anything that moves lies in the box: the moving body, part and
// geometry-unit trees of the parameter's groups.
bool movingNear(sCollision& system, const KxAABB& box, const Param& param)
{
    const KxGeomAABB shape(box.minpos, box.maxpos);
    void* context = const_cast<Param*>(&param);
    for (uint32_t g = 0; g < kGroupNum; ++g) {
        if (!(param.mGroupMask & (1u << g)))
            continue;
        if (system.getSbcArray().bodyTree(g, Sbc::kLeafMoving).query(&shape, context, acceptsBody, nullptr, true) ||
            system.getSbcArray().partsTree(g, Sbc::kLeafMoving).query(&shape, context, acceptsPart, nullptr, true) ||
            system.getGeometryRegistry().getTree(g, true).query(&shape, context, acceptsUnit, nullptr, true))
            return true;
    }
    return false;
}

// A part whose body and own placement both lack a matrix never moves.
bool neverMoves(const sCollision::SbcInfo& hit)
{
    if (!hit.mpPartsData)
        return false;
    const Sbc* body = sCollision::mpInstance->getSbcArray().getSbc(uint32_t(hit.mSbcNoRes));
    if (!body || body->mMoveMatrix.mFlgValid)
        return false;
    const Sbc::Parts* part = body->getParts(uint32_t(hit.mPartsNo));
    return !part || !part->mMoveMatrix.mFlgValid;
}

bool holdsLock(const sCollision::SbcInfo& record)
{
    return record.mpPartsData || record.mpGeometryUnit || record.mHeightFieldNo != -1 || record.mbDynamic;
}

} // namespace

bool sCollision::lockSurface(const KxVector3& start, const KxVector3& end, const KxSphere& sphere,
                             const KxQuaternion& orientation, SbcLockInfo& lock, const Param& param)
{
    Param local(param);
    const KxVector3 reach(sphere.r, sphere.r, sphere.r);
    const KxAABB box{KxVector3(std::min(start.x, end.x), std::min(start.y, end.y), std::min(start.z, end.z)) - reach,
                     KxVector3(std::max(start.x, end.x), std::max(start.y, end.y), std::max(start.z, end.z)) + reach};
    if (local.mbSearchDynamicSbc) {
        local.mbSearchDynamicSbc = isDynamicSbcInBox(box.minpos, box.maxpos);
    } else if (!movingNear(*this, box, local)) {
        lock.reset();
        return false;
    }
    TriangleInfo hit;
    KxVector3 target = end;
    if (!castSphere(target, start, sphere, &hit, local) || neverMoves(hit)) {
        lock.reset();
        return false;
    }
    lock.lock(hit, orientation);
    return true;
}

uint32_t sCollision::followSurface(KxVector4& position, KxQuaternion* rotation, const KxSphere& sphere,
                                   SbcLockInfo& lock, const Param& param)
{
    if (!holdsLock(lock)) {
        lock.reset();
        return 0;
    }
    KxVector3 contact, normal;
    KxQuaternion turned;
    uintptr_t owner = 0;
    if (!lock.follow(sphere.getPos(), &contact, &turned, &normal, &owner)) {
        lock.reset();
        return 0;
    }
    const KxVector3 from = position.getVector3();
    const KxVector3 target = from + (contact - lock.mLockPos.getVector3());
    // The surface carrying the model is not in its way.
    Param local(param);
    local.mpIgnorePart = nullptr;
    if (lock.mpPartsData) {
        local.mIgnoreKind = Param::IGNORE_SBC;
        local.mpIgnoreObject = getSbcArray().getSbc(uint32_t(lock.mSbcNoRes));
    } else if (lock.mpGeometryUnit) {
        local.mIgnoreKind = Param::IGNORE_GEOMETRY_UNIT;
        local.mpIgnoreObject = lock.mpGeometryUnit;
    } else if (lock.mHeightFieldNo != -1) {
        local.mIgnoreKind = Param::IGNORE_HEIGHT_FIELD;
        local.mpIgnoreObject = getHeightField(uint32_t(lock.mHeightFieldNo));
    } else {
        local.mIgnoreKind = Param::IGNORE_DYNAMIC_SBC;
        local.mpIgnoreObject = lock.mpDynamicSbc;
    }
    KxVector3 adjusted = target;
    uint32_t result = adjustPositionSphere(adjusted, from, sphere, local);
    if (result == 0) {
        adjusted = target;
        result = classifySurface(0, normal.y);
    }
    position = {adjusted, 0.0f};
    *rotation = turned;
    return result | 0x80000000u;
}
