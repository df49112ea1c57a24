#include "engine/math/collision/epa.h"

#include <new>

#include "engine/core/memory/allocator.h"

namespace {

using Simplex = KxCollisionGjk::Simplex;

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
    const KxVector3 n = (w[j] - w[i]).cross(w[k] - w[i]).getNormalized();
    if (n.lengthSq() < FLT_EPSILON || activeCount >= kMaxFaces)
        return nullptr;
    Face* f = nullptr;
    if (facesTaken < kMaxFaces) {
        f = ::new (&faces[facesTaken++]) Face;
    } else if (spareCount > 0) {
        f = spare[--spareCount];
    } else {
        return nullptr;
    }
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
    // Faces (a, b, c), (a, c, d), (a, b, d), (b, c, d) with the opposite corners.
    const KxVector3* faces[4][4] = {
        {&p0, &p1, &p2, &p3}, {&p0, &p2, &p3, &p1}, {&p0, &p1, &p3, &p2}, {&p1, &p2, &p3, &p0}};
    for (const auto& face : faces) {
        if (!KxCollisionGjk::sameSideAsOrigin(*face[0], *face[1], *face[2], *face[3]))
            return false;
    }
    return true;
}

uint32_t KxCollisionEpa::findClosestFace()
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
    const float len = (pB - pA).length();
    const KxVector3 r = len < FLT_EPSILON ? pB - pA : (pB - pA) * (1.0f / len);
    // Overlapping, pB - pA points against the face normal taken away from
    // the origin: A's normal is -r and the distance -len. Shapes that only
    // meet within the margin have pB - pA along that normal: A's normal stays
    // towards B (r) and the distance is the gap, +len, so that moving A by
    // normal times distance still separates the two.
    const KxVector3 away = f.offset > 0.0f ? -n : n;
    const bool apart = (pB - pA).dot(away) > 0.0f;
    const KxVector3 normalA = apart ? r : -r;
    const float distance = apart ? len : -len;
    if (infoA)
        infoA->set(pA, normalA, distance, 0.0f, true);
    if (infoB)
        infoB->set(pB, -normalA, distance, 0.0f, true);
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

KxVector3 KxCollisionEpa::supportCylinderCylinder(KxCollisionGjk::CylinderPair& pair, const KxVector3& d)
{
    return addSupportVertex<KxCollisionGjk::CylinderPair, &KxCollisionGjk::supportCylinderCylinder>(pair, d);
}

KxVector3 KxCollisionEpa::supportAABBTriangle(KxCollisionGjk::AABBTrianglePair& pair, const KxVector3& d)
{
    return addSupportVertex<KxCollisionGjk::AABBTrianglePair, &KxCollisionGjk::supportAABBTriangle>(pair, d);
}

bool KxCollisionEpa::initCylinderCylinder(KxCollisionGjk::CylinderPair& pair, const Simplex& simplex)
{
    return buildInitialPolytope<KxCollisionGjk::CylinderPair, &KxCollisionGjk::supportCylinderCylinder>(pair, simplex);
}

bool KxCollisionEpa::initAABBTriangle(KxCollisionGjk::AABBTrianglePair& pair, const Simplex& simplex)
{
    return buildInitialPolytope<KxCollisionGjk::AABBTrianglePair, &KxCollisionGjk::supportAABBTriangle>(pair, simplex);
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

KxVector3 KxCollisionGjk::pushVertexBoxTriangle(KxCollisionEpa& epa, BoxTrianglePair& pair, const KxVector3& d)
{
    return epa.addSupportVertex<BoxTrianglePair, &supportBoxTriangle>(pair, d);
}

bool KxCollisionGjk::initPolytopeBoxTriangle(KxCollisionEpa& epa, BoxTrianglePair& pair, const Simplex& simplex)
{
    return epa.buildInitialPolytope<BoxTrianglePair, &supportBoxTriangle>(pair, simplex);
}

bool KxCollisionGjk::penetrationBoxTriangle(KxCollisionEpa& epa, BoxTrianglePair& pair, const Simplex& simplex,
                                            KxContactInfo* infoA, KxContactInfo* infoB)
{
    return epa.solve<BoxTrianglePair, &supportBoxTriangle>(pair, simplex, infoA, infoB);
}
