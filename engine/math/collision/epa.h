#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "engine/math/collision/contact_info.h"
#include "engine/math/collision/gjk.h"
#include "engine/math/matrix44.h"

// Expanding-polytope solver: from the final simplex of a GJK query that found
// two shapes touching, grows a polytope inside their margin-enlarged
// Minkowski difference until the face nearest the origin stops moving, and
// reports the penetration from that face. One object serves one run on the
// caller's stack. Its work memory (vertex arrays and face pool) is either
// taken from the COLLISION allocator on first use and released by the
// destructor, or lent by the caller (useStorage). The stage runs over any
// pair record with a support function (solve, buildInitialPolytope,
// addSupportVertex); the per-pair members are its instances. A full vertex
// array, horizon list or walk stack fails the run; a degenerate new face or
// a used-up face store ends the expansion with the last closest face.
class KxCollisionEpa {
public:
    static constexpr uint32_t kMaxVertices = 128;
    static constexpr uint32_t kMaxFaces = 128;
    static constexpr uint32_t kMaxHorizon = 64;
    // The faces of the first tetrahedron, by vertex index.
    static constexpr uint16_t kInitialFaces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    // Pending faces of one horizon walk.
    static constexpr uint32_t kMaxPending = 64;

    // A triangle of the polytope; edge k runs from vertex k to vertex (k+1) mod 3.
    struct Face {
        KxVector3 normal;    // unit normal n of the plane
        float offset;        // e with n·x + e = 0 on the plane
        KxVector3 closest;   // the plane's point nearest the origin, −e·n
        float distSq;        // e²
        bool removed;        // left the polytope
        uint8_t edgeLink[3]; // which edge of the neighbour each edge is
        uint16_t vertex[3];
        Face* neighbour[3];
        bool originBehind; // e < 0
        uint16_t slot;     // index in the active list when made
    };

    struct HorizonEdge {
        Face* face;
        uint32_t edge;
    };

    // Work memory of one run.
    struct Vertices {
        KxVector3 w[kMaxVertices];
        KxVector3 a[kMaxVertices];
        KxVector3 b[kMaxVertices];
    };
    struct Storage {
        Vertices vertices;
        Face faces[kMaxFaces];
    };

    explicit KxCollisionEpa(float aTolerance) : tolerance(aTolerance) {}
    ~KxCollisionEpa() { releaseBuffers(); }
    KxCollisionEpa(const KxCollisionEpa&) = delete;
    KxCollisionEpa& operator=(const KxCollisionEpa&) = delete;

    // Takes both buffers from the COLLISION allocator; false when it fails.
    bool allocateBuffers();
    // Runs in the caller's memory, which must outlive the run.
    void useStorage(Storage& storage);
    // Gives allocated buffers back (lent storage is only forgotten).
    void releaseBuffers();

    // Appends a vertex; false when all kMaxVertices are in use.
    bool addVertex(const KxVector3& vw, const KxVector3& va, const KxVector3& vb);
    // A face on vertices i, j, k appended to the active list; null for a
    // degenerate triangle (a normal that cannot be made unit) or when no face
    // is left in the pool or the spare list.
    Face* makeFace(uint32_t i, uint32_t j, uint32_t k);
    // True when the origin lies strictly inside the tetrahedron.
    static bool containsOrigin(const KxVector3& p0, const KxVector3& p1, const KxVector3& p2, const KxVector3& p3);
    // Moves faces marked removed to the spare list and returns the index of
    // the active face nearest the origin (the first on a tie; 0 when none).
    uint32_t findClosestFace();
    // Walks from the face across edge k of f: faces that vw sees are marked
    // removed, the edges where the walk meets faces it does not see go to the
    // horizon list in walking order. False when the horizon list or the walk's
    // stack runs out.
    bool findHorizon(Face* f, uint32_t k, const KxVector3& vw);

    // Support along d of the pair (its Minkowski point, A's and B's points
    // left in the pair), appended as a vertex; returns its w.
    template <class Pair, KxVector3 (*Support)(Pair&, const KxVector3&)>
    KxVector3 addSupportVertex(Pair& pair, const KxVector3& d);
    // The first tetrahedron from a GJK simplex of two to four points; false
    // when it does not hold the origin strictly or a face is degenerate.
    template <class Pair, KxVector3 (*Support)(Pair&, const KxVector3&)>
    bool buildInitialPolytope(Pair& pair, const KxCollisionGjk::Simplex& simplex);
    // The whole run. True fills both records (either may be null): each the
    // witness point on its shape, the normal towards the partner, the signed
    // distance along it (negative when the shapes overlap, positive when they
    // only meet within the margin), travelled 0 and the hit flag. False leaves
    // the records alone.
    template <class Pair, KxVector3 (*Support)(Pair&, const KxVector3&)>
    bool solve(Pair& pair, const KxCollisionGjk::Simplex& simplex, KxContactInfo* infoA, KxContactInfo* infoB);

    KxVector3 supportCylinderCylinder(KxCollisionGjk::CylinderPair& pair, const KxVector3& d);
    KxVector3 supportAABBTriangle(KxCollisionGjk::AABBTrianglePair& pair, const KxVector3& d);

    bool initCylinderCylinder(KxCollisionGjk::CylinderPair& pair, const KxCollisionGjk::Simplex& simplex);
    bool initAABBTriangle(KxCollisionGjk::AABBTrianglePair& pair, const KxCollisionGjk::Simplex& simplex);

    bool solveCylinderCylinder(KxCollisionGjk::CylinderPair& pair, const KxCollisionGjk::Simplex& simplex,
                               KxContactInfo* infoA, KxContactInfo* infoB);
    bool solveAABBTriangle(KxCollisionGjk::AABBTrianglePair& pair, const KxCollisionGjk::Simplex& simplex,
                           KxContactInfo* infoA, KxContactInfo* infoB);

    // The same over two shape objects (gjk_convex.cpp).
    KxVector3 supportConvex(KxCollisionGjk::ConvexPair& pair, const KxVector3& d);
    bool initConvex(KxCollisionGjk::ConvexPair& pair, const KxCollisionGjk::Simplex& simplex);
    bool solveConvex(KxCollisionGjk::ConvexPair& pair, const KxCollisionGjk::Simplex& simplex, KxContactInfo* infoA,
                     KxContactInfo* infoB);

    // Links edge ea of fa with edge eb of fb, both ways.
    static void link(Face* fa, uint32_t ea, Face* fb, uint32_t eb);
    // The contact records from one face; false for a degenerate face.
    bool resultFromFace(const Face& f, KxContactInfo* infoA, KxContactInfo* infoB) const;

    KxVector3* w = nullptr;
    KxVector3* a = nullptr;
    KxVector3* b = nullptr;
    uint16_t vertexCount = 0;
    Face* faces = nullptr;
    uint32_t facesTaken = 0;
    Face* active[kMaxFaces] = {};
    uint16_t activeCount = 0;
    Face* spare[kMaxFaces] = {};
    uint32_t spareCount = 0;
    HorizonEdge horizon[kMaxHorizon] = {};
    uint32_t horizonCount = 0;
    float tolerance;

private:
    // Removes the active face at index (the last active face takes its place).
    void removeActive(uint32_t index);
    bool sees(const Face& f, const KxVector3& vw) const;
    // Makes the listed faces (at most eight) and links their shared edges.
    bool makeClosedFaces(const uint16_t (*list)[3], uint32_t count);
    // The six faces over the ring of vertices 0-2 with ends 3 and 4; false
    // unless the origin lies strictly inside.
    bool makeDoublePyramid();
    // Closes the hole of the horizon with faces fanning to vertex apex.
    bool fillHorizon(uint32_t apex);

    Vertices* mOwnedVertices = nullptr;
    Face* mOwnedFaces = nullptr;
};

template <class Pair, KxVector3 (*Support)(Pair&, const KxVector3&)>
KxVector3 KxCollisionEpa::addSupportVertex(Pair& pair, const KxVector3& d)
{
    const KxVector3 vw = Support(pair, d);
    addVertex(vw, pair.supportA, pair.supportB);
    return vw;
}

template <class Pair, KxVector3 (*Support)(Pair&, const KxVector3&)>
bool KxCollisionEpa::buildInitialPolytope(Pair& pair, const KxCollisionGjk::Simplex& s)
{
    // Half of the 120 degree turn that spreads three support directions
    // around a segment simplex.
    constexpr float kThirdTurnHalfAngle = 1.0471975803375244f;
    switch (s.count) {
        case 2: {
            const KxVector3 u = (s.w[1] - s.w[0]).getNormalized();
            // The coordinate axis least aligned with the segment; z wins ties.
            int axis;
            if (std::fabs(u.y) > std::fabs(u.x)) {
                axis = std::fabs(u.x) < std::fabs(u.z) ? 0 : 2;
            } else {
                axis = std::fabs(u.y) < std::fabs(u.z) ? 1 : 2;
            }
            const KxVector3 t1 = u.cross(KxVector3::AXES[axis]);
            const float sine = std::sin(kThirdTurnHalfAngle);
            KxMatrix44 turn;
            turn.setQuaternion({u.x * sine, u.y * sine, u.z * sine, std::cos(kThirdTurnHalfAngle)});
            const KxVector3 t2 = turn.transformVector(t1);
            const KxVector3 t3 = turn.transformVector(t2);
            addSupportVertex<Pair, Support>(pair, t1);
            addSupportVertex<Pair, Support>(pair, t2);
            addSupportVertex<Pair, Support>(pair, t3);
            if (containsOrigin(w[0], w[1], w[2], s.w[0])) {
                addVertex(s.w[0], s.a[0], s.b[0]);
            } else if (containsOrigin(w[0], w[1], w[2], s.w[1])) {
                addVertex(s.w[1], s.a[1], s.b[1]);
            } else {
                // Overlapping symmetric shapes leave the origin on the plane
                // of the three: the double pyramid over them with both ends
                // of the segment holds it.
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
            // Towards the origin from the triangle's plane.
            if (n.dot(s.w[0]) >= 0.0f)
                n = -n;
            const KxVector3 candidate = Support(pair, n);
            addVertex(candidate, pair.supportA, pair.supportB);
            if (containsOrigin(s.w[0], s.w[1], s.w[2], candidate))
                break;
            // The origin on the triangle itself: a double pyramid with the
            // supports on both sides holds it.
            addSupportVertex<Pair, Support>(pair, -n);
            return makeDoublePyramid();
        }
        case 4:
            for (uint32_t i = 0; i < 4; ++i)
                addVertex(s.w[i], s.a[i], s.b[i]);
            if (!containsOrigin(s.w[0], s.w[1], s.w[2], s.w[3]))
                return false;
            break;
        default:
            // A single point (or none) spans no polytope.
            return false;
    }
    return makeClosedFaces(kInitialFaces, 4);
}

template <class Pair, KxVector3 (*Support)(Pair&, const KxVector3&)>
bool KxCollisionEpa::solve(Pair& pair, const KxCollisionGjk::Simplex& simplex, KxContactInfo* infoA,
                           KxContactInfo* infoB)
{
    if (!w && !allocateBuffers())
        return false;
    if (!buildInitialPolytope<Pair, Support>(pair, simplex))
        return false;
    KxVector3 previous = KxVector3::FAR_POINT;
    // A copy of the face the result comes from: a face removed from the
    // polytope may be handed out again while its hole is being closed.
    Face closest{};
    // Every pass adds a vertex or ends the run, so the vertex array bounds it.
    for (;;) {
        const uint32_t index = findClosestFace();
        if (index >= activeCount)
            return false;
        Face* f = active[index];
        closest = *f;
        const KxVector3 d = f->offset > 0.0f ? -f->normal : f->normal;
        const KxVector3 vw = Support(pair, d);
        const bool repeated = std::fabs(vw.x - previous.x) <= FLT_EPSILON &&
                              std::fabs(vw.y - previous.y) <= FLT_EPSILON &&
                              std::fabs(vw.z - previous.z) <= FLT_EPSILON;
        if (repeated || vw.dot(d) - f->closest.length() < tolerance)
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
        if (horizonCount == 0 || !fillHorizon(apex))
            break;
        previous = vw;
    }
    return resultFromFace(closest, infoA, infoB);
}
