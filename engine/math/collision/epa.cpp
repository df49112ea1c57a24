#include "engine/math/collision/epa.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "engine/core/memory/allocator.h"
#include "engine/math/matrix44.h"

namespace {

using Simplex = KxCollisionGjk::Simplex;

// Half of the 120° turn that spreads three support directions around a
// segment simplex.
constexpr float kThirdTurnHalfAngle = 1.0471975803375244f;

// The faces of the first tetrahedron, by vertex index.
constexpr uint16_t kInitialFaces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};

KxAllocator* collisionAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::COLLISION);
}

} // namespace

bool KxCollisionEpa::allocateBuffers()
{
    KxAllocator* allocator = collisionAllocator();
    if (!allocator)
        return false;
    void* vertices = allocator->allocate(sizeof(Vertices), 16);
    void* pool = allocator->allocate(sizeof(Face) * kMaxFaces, 16);
    if (!vertices || !pool) {
        allocator->free(vertices);
        allocator->free(pool);
        return false;
    }
    releaseBuffers();
    mOwnedVertices = ::new (vertices) Vertices;
    mOwnedFaces = static_cast<Face*>(pool);
    w = mOwnedVertices->w;
    a = mOwnedVertices->a;
    b = mOwnedVertices->b;
    faces = mOwnedFaces;
    return true;
}

void KxCollisionEpa::useStorage(Storage& storage)
{
    releaseBuffers();
    w = storage.vertices.w;
    a = storage.vertices.a;
    b = storage.vertices.b;
    faces = storage.faces;
}

void KxCollisionEpa::releaseBuffers()
{
    if (mOwnedVertices || mOwnedFaces) {
        KxAllocator* allocator = collisionAllocator();
        allocator->free(mOwnedVertices);
        allocator->free(mOwnedFaces);
    }
    mOwnedVertices = nullptr;
    mOwnedFaces = nullptr;
    w = a = b = nullptr;
    faces = nullptr;
}

bool KxCollisionEpa::addVertex(const KxVector3& vw, const KxVector3& va, const KxVector3& vb)
{
    if (vertexCount >= kMaxVertices)
        return false;
    w[vertexCount] = vw;
    a[vertexCount] = va;
    b[vertexCount] = vb;
    ++vertexCount;
    return true;
}

KxCollisionEpa::Face* KxCollisionEpa::makeFace(uint32_t i, uint32_t j, uint32_t k)
{
    const KxVector3 raw = (w[j] - w[i]).cross(w[k] - w[i]);
    if (raw.lengthSq() < FLT_EPSILON || activeCount >= kMaxFaces)
        return nullptr;
    Face* f = nullptr;
    if (facesTaken < kMaxFaces) {
        f = ::new (&faces[facesTaken++]) Face;
    } else if (spareCount > 0) {
        f = spare[--spareCount];
    } else {
        return nullptr;
    }
    const KxVector3 n = raw.getNormalized();
    f->normal = n;
    f->offset = -n.dot(w[i]);
    f->closest = n * -f->offset;
    f->distSq = f->offset * f->offset;
    f->removed = false;
    f->originBehind = f->offset < 0.0f;
    f->vertex[0] = static_cast<uint16_t>(i);
    f->vertex[1] = static_cast<uint16_t>(j);
    f->vertex[2] = static_cast<uint16_t>(k);
    for (uint32_t e = 0; e < 3; ++e) {
        f->neighbour[e] = nullptr;
        f->edgeLink[e] = 0;
    }
    f->slot = activeCount;
    active[activeCount++] = f;
    return f;
}

bool KxCollisionEpa::containsOrigin(const KxVector3& p0, const KxVector3& p1, const KxVector3& p2, const KxVector3& p3)
{
    const KxVector3* p[4] = {&p0, &p1, &p2, &p3};
    for (int f = 0; f < 4; ++f) {
        const KxVector3& q0 = *p[f];
        const KxVector3& q1 = *p[(f + 1) % 4];
        const KxVector3& q2 = *p[(f + 2) % 4];
        const KxVector3& opposite = *p[(f + 3) % 4];
        const KxVector3 n = (q1 - q0).cross(q2 - q0).getNormalized();
        if (!(n.dot(opposite - q0) * n.dot(-q0) > 0.0f))
            return false;
    }
    return true;
}

uint32_t KxCollisionEpa::selectClosestFace()
{
    uint32_t best = 0;
    float bestDistSq = FLT_MAX;
    for (uint32_t i = 0; i < activeCount;) {
        Face* f = active[i];
        if (f->removed) {
            active[i] = active[--activeCount];
            spare[spareCount++] = f;
            continue;
        }
        if (f->distSq < bestDistSq) {
            bestDistSq = f->distSq;
            best = i;
        }
        ++i;
    }
    return best;
}

void KxCollisionEpa::removeActive(uint32_t index)
{
    Face* f = active[index];
    active[index] = active[--activeCount];
    f->removed = true;
    spare[spareCount++] = f;
}

bool KxCollisionEpa::sees(const Face& f, const KxVector3& vw) const
{
    const float side = f.normal.dot(vw) + f.offset;
    // On the plane counts as seen.
    return f.originBehind ? side >= 0.0f : side <= 0.0f;
}

bool KxCollisionEpa::findHorizon(Face* f, uint32_t k, const KxVector3& vw)
{
    HorizonEdge pending[kMaxPending];
    uint32_t top = 0;
    pending[top++] = {f->neighbour[k], f->edgeLink[k]};
    while (top > 0) {
        const HorizonEdge item = pending[--top];
        Face* g = item.face;
        if (!g || g->removed)
            continue;
        if (sees(*g, vw)) {
            g->removed = true;
            if (top + 2 > kMaxPending)
                return false;
            // Edge (e+1) is walked before edge (e+2), so the horizon comes out as
            // one loop in order.
            const uint32_t e1 = (item.edge + 1) % 3;
            const uint32_t e2 = (item.edge + 2) % 3;
            pending[top++] = {g->neighbour[e2], g->edgeLink[e2]};
            pending[top++] = {g->neighbour[e1], g->edgeLink[e1]};
        } else {
            if (horizonCount >= kMaxHorizon)
                return false;
            horizon[horizonCount++] = {g, item.edge};
        }
    }
    return true;
}

void KxCollisionEpa::link(Face* fa, uint32_t ea, Face* fb, uint32_t eb)
{
    fa->neighbour[ea] = fb;
    fa->edgeLink[ea] = static_cast<uint8_t>(eb);
    fb->neighbour[eb] = fa;
    fb->edgeLink[eb] = static_cast<uint8_t>(ea);
}

bool KxCollisionEpa::fillHorizon(uint32_t apex)
{
    Face* first = nullptr;
    Face* previous = nullptr;
    for (uint32_t h = 0; h < horizonCount; ++h) {
        Face* g = horizon[h].face;
        const uint32_t k = horizon[h].edge;
        Face* f = makeFace(g->vertex[(k + 1) % 3], g->vertex[k], apex);
        if (!f)
            return false;
        link(f, 0, g, k);
        if (previous) {
            link(previous, 1, f, 2);
        } else {
            first = f;
        }
        previous = f;
    }
    link(previous, 1, first, 2);
    return true;
}

bool KxCollisionEpa::resultFromFace(const Face& f, KxContactInfo* infoA, KxContactInfo* infoB) const
{
    const uint32_t i0 = f.vertex[0], i1 = f.vertex[1], i2 = f.vertex[2];
    const KxVector3& n = f.normal;
    const KxVector3 e1 = w[i1] - w[i0];
    const KxVector3 e2 = w[i2] - w[i0];
    const float k1 = n.cross(e2).dot(e1);
    const float k2 = n.cross(e1).dot(e2);
    if (std::fabs(k1) < FLT_EPSILON || std::fabs(k2) < FLT_EPSILON)
        return false;
    const KxVector3 c = f.closest - w[i0];
    const float l1 = n.cross(e2).dot(c) / k1;
    const float l2 = n.cross(e1).dot(c) / k2;
    const KxVector3 pA = a[i0] + (a[i1] - a[i0]) * l1 + (a[i2] - a[i0]) * l2;
    const KxVector3 pB = b[i0] + (b[i1] - b[i0]) * l1 + (b[i2] - b[i0]) * l2;
    // The face normal pointing away from the origin is A's direction towards
    // B; the witness points measured along it give the signed distance, which
    // stays right when the shapes only meet within the margin (pB − pA then
    // points the same way as the normal, not against it).
    const KxVector3 towardsB = f.offset > 0.0f ? -n : n;
    const float distance = (pB - pA).dot(towardsB);
    if (infoA)
        infoA->set(pA, towardsB, distance, 0.0f, true);
    if (infoB)
        infoB->set(pB, -towardsB, distance, 0.0f, true);
    return true;
}

bool KxCollisionEpa::makeClosedFaces(const uint16_t (*list)[3], uint32_t count)
{
    Face* made[8];
    for (uint32_t f = 0; f < count; ++f) {
        made[f] = makeFace(list[f][0], list[f][1], list[f][2]);
        if (!made[f])
            return false;
    }
    // Each edge meets the same two vertices in the opposite order in its neighbour.
    for (uint32_t f = 0; f < count; ++f) {
        for (uint32_t e = 0; e < 3; ++e) {
            const uint16_t from = made[f]->vertex[e];
            const uint16_t to = made[f]->vertex[(e + 1) % 3];
            for (uint32_t g = 0; g < count; ++g) {
                for (uint32_t k = 0; k < 3; ++k) {
                    if (g != f && made[g]->vertex[k] == to && made[g]->vertex[(k + 1) % 3] == from) {
                        made[f]->neighbour[e] = made[g];
                        made[f]->edgeLink[e] = static_cast<uint8_t>(k);
                    }
                }
            }
        }
    }
    return true;
}

bool KxCollisionEpa::makeDoublePyramid()
{
    // Vertices 0-2 the ring, 3 and 4 the two ends.
    static constexpr uint16_t kFaces[6][3] = {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}, {1, 0, 4}, {2, 1, 4}, {0, 2, 4}};
    if (!makeClosedFaces(kFaces, 6))
        return false;
    // Every face must have the origin strictly on the side of the centre.
    const KxVector3 centre = (w[0] + w[1] + w[2] + w[3] + w[4]) * 0.2f;
    for (uint32_t i = 0; i < activeCount; ++i) {
        const Face& f = *active[i];
        if (!(f.offset * (f.normal.dot(centre) + f.offset) > 0.0f))
            return false;
    }
    return true;
}

template <class Pair, KxVector3 (*Support)(Pair&, const KxVector3&)>
KxVector3 KxCollisionEpa::supportVertex(Pair& pair, const KxVector3& d)
{
    const KxVector3 vw = Support(pair, d);
    addVertex(vw, pair.supportA, pair.supportB);
    return vw;
}

template <class Pair, KxVector3 (*Support)(Pair&, const KxVector3&)>
bool KxCollisionEpa::init(Pair& pair, const Simplex& s)
{
    if (!w && !allocateBuffers())
        return false;
    // A GJK run that found the shapes touching within the margin may hold a
    // single point near the origin: the support on the opposite side makes
    // the segment that the origin lies along.
    if (s.count == 1) {
        Simplex grown = s;
        const KxVector3 away = s.w[0].lengthSq() >= FLT_EPSILON ? (-s.w[0]).getNormalized() : KxVector3::AXES[0];
        const KxVector3 opposite = Support(pair, away);
        if (!KxCollisionGjk::addPoint(grown, opposite, pair.supportA, pair.supportB))
            return false;
        return init<Pair, Support>(pair, grown);
    }
    switch (s.count) {
        case 2: {
            const KxVector3 d = (s.w[1] - s.w[0]).getNormalized();
            // The coordinate axis least aligned with the segment.
            int axis;
            if (std::fabs(d.y) > std::fabs(d.x)) {
                axis = std::fabs(d.z) <= std::fabs(d.x) ? 2 : 0;
            } else {
                axis = std::fabs(d.z) <= std::fabs(d.y) ? 2 : 1;
            }
            const KxVector3 p = d.cross(KxVector3::AXES[axis]);
            const float sine = std::sin(kThirdTurnHalfAngle);
            KxMatrix44 turn;
            turn.setQuaternion({d.x * sine, d.y * sine, d.z * sine, std::cos(kThirdTurnHalfAngle)});
            const KxVector3 p1 = turn.transformVector(p);
            const KxVector3 p2 = turn.transformVector(p1);
            supportVertex<Pair, Support>(pair, p);
            supportVertex<Pair, Support>(pair, p1);
            supportVertex<Pair, Support>(pair, p2);
            if (containsOrigin(w[0], w[1], w[2], s.w[0])) {
                addVertex(s.w[0], s.a[0], s.b[0]);
            } else if (containsOrigin(w[0], w[1], w[2], s.w[1])) {
                addVertex(s.w[1], s.a[1], s.b[1]);
            } else {
                // The origin on the plane of the three (symmetric shapes): the
                // double pyramid over them with both ends of the segment holds it.
                addVertex(s.w[0], s.a[0], s.b[0]);
                addVertex(s.w[1], s.a[1], s.b[1]);
                return makeDoublePyramid();
            }
            break;
        }
        case 3: {
            for (uint32_t i = 0; i < 3; ++i)
                addVertex(s.w[i], s.a[i], s.b[i]);
            KxVector3 n = (s.w[1] - s.w[0]).cross(s.w[2] - s.w[0]).getNormalized();
            if (!(-n.dot(s.w[0]) > 0.0f))
                n = -n;
            const KxVector3 candidate = Support(pair, n);
            if (containsOrigin(s.w[0], s.w[1], s.w[2], candidate)) {
                addVertex(candidate, pair.supportA, pair.supportB);
                break;
            }
            // The origin on the triangle itself: a double pyramid with the
            // supports on both sides holds it.
            addVertex(candidate, pair.supportA, pair.supportB);
            const KxVector3 other = Support(pair, -n);
            addVertex(other, pair.supportA, pair.supportB);
            return makeDoublePyramid();
        }
        case 4:
            for (uint32_t i = 0; i < 4; ++i)
                addVertex(s.w[i], s.a[i], s.b[i]);
            if (!containsOrigin(s.w[0], s.w[1], s.w[2], s.w[3]))
                return false;
            break;
        default:
            return false;
    }
    return makeClosedFaces(kInitialFaces, 4);
}

template <class Pair, KxVector3 (*Support)(Pair&, const KxVector3&)>
bool KxCollisionEpa::solve(Pair& pair, const Simplex& simplex, KxContactInfo* infoA, KxContactInfo* infoB)
{
    if (!init<Pair, Support>(pair, simplex))
        return false;
    KxVector3 previous = KxVector3::FAR_POINT;
    // A copy of the face the result comes from: a face removed from the
    // polytope may be handed out again while its hole is being closed.
    Face closest{};
    bool haveClosest = false;
    for (uint32_t i = 0; i < kMaxIterations; ++i) {
        const uint32_t index = selectClosestFace();
        if (index >= activeCount)
            return false;
        Face* f = active[index];
        closest = *f;
        haveClosest = true;
        const KxVector3 q = f->offset > 0.0f ? -f->normal : f->normal;
        const KxVector3 vw = Support(pair, q);
        const bool repeated = std::fabs(vw.x - previous.x) <= FLT_EPSILON &&
                              std::fabs(vw.y - previous.y) <= FLT_EPSILON &&
                              std::fabs(vw.z - previous.z) <= FLT_EPSILON;
        if (repeated || vw.dot(q) - f->closest.length() < tolerance)
            break;
        removeActive(index);
        const uint32_t apex = vertexCount;
        if (!addVertex(vw, pair.supportA, pair.supportB))
            return false;
        horizonCount = 0;
        for (uint32_t k = 0; k < 3; ++k) {
            if (!findHorizon(f, k, vw))
                return false;
        }
        // No horizon, no room for a face or nothing left: the run stops, and
        // the result still comes from the face just removed.
        if (horizonCount == 0 || !fillHorizon(apex) || activeCount == 0)
            break;
        previous = vw;
    }
    return haveClosest && resultFromFace(closest, infoA, infoB);
}

KxVector3 KxCollisionEpa::supportCylinderCylinder(KxCollisionGjk::CylinderPair& pair, const KxVector3& d)
{
    return supportVertex<KxCollisionGjk::CylinderPair, &KxCollisionGjk::supportCylinderCylinder>(pair, d);
}

KxVector3 KxCollisionEpa::supportAABBTriangle(KxCollisionGjk::AABBTrianglePair& pair, const KxVector3& d)
{
    return supportVertex<KxCollisionGjk::AABBTrianglePair, &KxCollisionGjk::supportAABBTriangle>(pair, d);
}

bool KxCollisionEpa::initCylinderCylinder(KxCollisionGjk::CylinderPair& pair, const Simplex& simplex)
{
    return init<KxCollisionGjk::CylinderPair, &KxCollisionGjk::supportCylinderCylinder>(pair, simplex);
}

bool KxCollisionEpa::initAABBTriangle(KxCollisionGjk::AABBTrianglePair& pair, const Simplex& simplex)
{
    return init<KxCollisionGjk::AABBTrianglePair, &KxCollisionGjk::supportAABBTriangle>(pair, simplex);
}

bool KxCollisionEpa::solveCylinderCylinder(KxCollisionGjk::CylinderPair& pair, const Simplex& simplex,
                                           KxContactInfo* infoA, KxContactInfo* infoB)
{
    return solve<KxCollisionGjk::CylinderPair, &KxCollisionGjk::supportCylinderCylinder>(pair, simplex, infoA, infoB);
}

bool KxCollisionEpa::solveAABBTriangle(KxCollisionGjk::AABBTrianglePair& pair, const Simplex& simplex,
                                       KxContactInfo* infoA, KxContactInfo* infoB)
{
    return solve<KxCollisionGjk::AABBTrianglePair, &KxCollisionGjk::supportAABBTriangle>(pair, simplex, infoA, infoB);
}

// The run over shape objects (gjk_convex.cpp).
template KxVector3
KxCollisionEpa::supportVertex<KxCollisionGjk::ConvexPair, &KxCollisionGjk::supportConvex>(KxCollisionGjk::ConvexPair&,
                                                                                          const KxVector3&);
template bool
KxCollisionEpa::init<KxCollisionGjk::ConvexPair, &KxCollisionGjk::supportConvex>(KxCollisionGjk::ConvexPair&,
                                                                                 const KxCollisionGjk::Simplex&);
template bool KxCollisionEpa::solve<KxCollisionGjk::ConvexPair, &KxCollisionGjk::supportConvex>(
    KxCollisionGjk::ConvexPair&, const KxCollisionGjk::Simplex&, KxContactInfo*, KxContactInfo*);
