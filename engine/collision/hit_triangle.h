#pragma once
#include <cmath>

#include "engine/collision/collision_resource.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/collision/sbc_info.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/primitives.h"

// The small conversions the world queries' callbacks share.
namespace nCollision {

inline KxVector3 toVector3(const KxVector4& v)
{
    return {v.x, v.y, v.z};
}

// The hit's triangle as stored (a part's in its own frame).
inline KxTriangle hitTriangle(const sCollision::SbcInfo& hit)
{
    KxVector4 a, b, c;
    hit.getTriangle(&a, &b, &c);
    return {toVector3(a), toVector3(b), toVector3(c)};
}

// The hit's stored triangle in the world: a part's through its matrix.
inline KxTriangle worldTriangle(const sCollision::SbcInfo& hit, const KxTriangle& stored)
{
    if (hit.mHeightFieldNo != -1 || !hit.mFlgMatrixValid)
        return stored;
    const KxMatrix44& m = *hit.mpMatrix;
    return {m.transformPoint(stored.p0), m.transformPoint(stored.p1), m.transformPoint(stored.p2)};
}

// A triangle of a moving static-collision unit bent out of shape by its
// animation: an edge shorter than 2^-23, its first two edges along one line
// or hardly any area. Such triangles are left out of the triangle tests;
// those of bodies and height fields are trusted.
inline bool isDegenerateSkinTriangle(const sCollision::SbcInfo& hit, const KxTriangle& t)
{
    if (hit.mHeightFieldNo != -1 || hit.mpPartsData || !hit.isSbcHit())
        return false;
    constexpr float kShortSq = 1.1920929e-7f;
    const KxVector3 e1 = t.p1 - t.p0, e2 = t.p2 - t.p1, e3 = t.p0 - t.p2;
    if (e1.lengthSq() < kShortSq || e2.lengthSq() < kShortSq || e3.lengthSq() < kShortSq)
        return true;
    if (std::fabs(e1.getNormalized().dot(e2.getNormalized())) >= 0.99999988f)
        return true;
    return e1.cross(t.p2 - t.p0).lengthSq() < 1e-4f;
}

// The triangle's plane from its corners: unit normal (p1 - p0) x (p2 - p0).
inline KxPlane trianglePlane(const KxTriangle& t)
{
    const KxVector3 n = (t.p1 - t.p0).cross(t.p2 - t.p0).getNormalized();
    return {n.x, n.y, n.z, -n.dot(t.p0)};
}

// Grows box to hold the sphere of radius r around p.
inline void growBox(KxAABB& box, const KxVector3& p, float r)
{
    box.minpos = {std::fmin(box.minpos.x, p.x - r), std::fmin(box.minpos.y, p.y - r), std::fmin(box.minpos.z, p.z - r)};
    box.maxpos = {std::fmax(box.maxpos.x, p.x + r), std::fmax(box.maxpos.y, p.y + r), std::fmax(box.maxpos.z, p.z + r)};
}

// The geometry of a geometry-unit record, null when it names none.
inline const KxGeometry* unitGeometry(const sCollision::SbcInfo& hit)
{
    const uScrollCollisionGeometry* unit = hit.mpGeometryUnit;
    return unit && hit.mGeometryNo >= 0 ? unit->getGeometry(uint32_t(hit.mGeometryNo)) : nullptr;
}

// The two triangles of the candidate's pair, for the pair tests.
struct PairTriangles {
    const rCollision::Triangle* record[2];
    uint16_t number[2];
    KxTriangle corners[2];
    const rCollision::Attribute* attributes;

    bool read(const sCollision::SbcInfo& candidate)
    {
        const sCollision::Sbc* body = sCollision::mpInstance->getSbcArray().getSbc(uint32_t(candidate.mSbcNoRes));
        const rCollision* r = body ? body->mpCollision : nullptr;
        const rCollision::Part* part = candidate.mpPartsData;
        if (!r || !part || uint32_t(candidate.mQuadNo) >= part->mPairNum)
            return false;
        const rCollision::Pair& pair = r->getPairs()[part->mFirstPair + uint32_t(candidate.mQuadNo)];
        if (pair.mTriangle[1] == rCollision::kNoTriangle)
            return false;
        attributes = r->getAttributes();
        for (int k = 0; k < 2; ++k) {
            number[k] = pair.mTriangle[k];
            record[k] = r->getTriangles() + part->mFirstTriangle + number[k];
            const KxVector4* v = candidate.mpVertex;
            corners[k] = {nCollision::toVector3(v[record[k]->mVertex[0]]),
                          nCollision::toVector3(v[record[k]->mVertex[1]]),
                          nCollision::toVector3(v[record[k]->mVertex[2]])};
        }
        return true;
    }

    // Names triangle k of the pair in the record.
    void name(sCollision::SbcInfo& candidate, int k) const
    {
        candidate.mTriangleNo = number[k];
        candidate.mpTriangle = record[k];
        candidate.mpAttribute = attributes[record[k]->mAttribute].mWord;
    }

    // The triangle of the pair that holds p, or -1.
    int holding(const KxVector3& p) const
    {
        for (int k = 0; k < 2; ++k)
            if (KxCollision::triangleRegion(corners[k], p) == 0)
                return k;
        return -1;
    }
};

} // namespace nCollision
