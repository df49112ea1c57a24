#pragma once
#include <cstdint>

#include "engine/collision/cast_info.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/sbc_info.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/vector.h"

// The area polygon queries' records: one triangle that touches the query
// shape, in world coordinates, with the record of what it belongs to. The
// caller owns the arrays.

// One entry of the full form. mPolyNo: the triangle's number in the body's
// resource (part's first triangle plus the hit's), -1 for height-field
// triangles, geometry hits and moving static-collision units.
struct sCollision::AreaPolyInfo {
    int32_t mPolyNo = -1;
    KxVector4 mVertex[3]{};
    SbcInfo mInfo;
};

// A parameter with a facing filter: with mbFacing set, triangles whose world
// normal n gives n . mFacingDir >= mFacingLimit are left out.
class sCollision::AreaPolyParam : public Param {
public:
    uint8_t mbFacing = 0;
    KxVector4 mFacingDir{};
    float mFacingLimit = 0.0f;
};

// The query object of the area polygon queries, on the caller's stack.
class sCollision::ScrCollisionInfoGetAreaPoly : public ScrCollisionInfo {
    KX_DTI_DECLARE(ScrCollisionInfoGetAreaPoly)

public:
    // Collects nothing until given a capacity.
    ScrCollisionInfoGetAreaPoly() : ScrCollisionInfoGetAreaPoly(0, false, {}, 0.0f) {}
    ScrCollisionInfoGetAreaPoly(int32_t capacity, bool facing, const KxVector3& facingDir, float facingLimit)
        : mPolyMax(capacity), mbFacing(facing), mFacingDir(facingDir), mFacingLimit(facingLimit)
    {}

    // Whether a triangle with world normal n passes the facing filter.
    bool passesFacing(const KxVector3& n) const { return !mbFacing || n.dot(mFacingDir) < mFacingLimit; }

    // An axis-aligned box query carried into a moved body's frame.
    KxGeomOBB mOBB;
    AreaPolyInfo* mpPolyInfo = nullptr;
    KxVector4 (*mpTriangles)[3] = nullptr;
    int32_t mPolyMax;
    int32_t mPolyNum = 0;
    bool mbFacing;
    KxVector3 mFacingDir;
    float mFacingLimit;
};
