#pragma once

#include <cstdint>

#include "engine/math/collision/contact_info.h"
#include "engine/math/collision/gjk.h"

// Expanding-polytope solver: from the final simplex of a GJK query that found
// two shapes touching, grows a polytope inside their margin-enlarged
// Minkowski difference until the face nearest the origin stops moving, and
// reports the penetration from that face. One object serves one run on the
// caller's stack. Its work memory (vertex arrays and face pool) is either
// taken from the COLLISION allocator on first use and released by the
// destructor, or lent by the caller (useStorage). Every capacity that runs
// out fails the run.
class KxCollisionEpa {
public:
    static constexpr uint32_t kMaxVertices = 128;
    static constexpr uint32_t kMaxFaces = 128;
    static constexpr uint32_t kMaxIterations = 1024;
    static constexpr uint32_t kMaxHorizon = 64;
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
    // degenerate triangle or when no face is left in the pool or the spare list.
    Face* makeFace(uint32_t i, uint32_t j, uint32_t k);
    // True when the origin lies strictly inside the tetrahedron.
    static bool containsOrigin(const KxVector3& p0, const KxVector3& p1, const KxVector3& p2, const KxVector3& p3);
    // Moves faces marked removed to the spare list and returns the index of
    // the active face nearest the origin (the first on a tie; 0 when none).
    uint32_t selectClosestFace();
    // Walks from the face across edge k of f: faces that vw sees are marked
    // removed, the edges where the walk meets faces it does not see go to the
    // horizon list in walking order. False when the horizon list or the walk's
    // stack runs out.
    bool findHorizon(Face* f, uint32_t k, const KxVector3& vw);

    // Support along d of the pair, appended as a vertex; returns its w.
    KxVector3 supportCylinderCylinder(KxCollisionGjk::CylinderPair& pair, const KxVector3& d);
    KxVector3 supportAABBTriangle(KxCollisionGjk::AABBTrianglePair& pair, const KxVector3& d);

    // The first tetrahedron from a GJK simplex of one to four points (a single
    // point is first joined by the support opposite it); false when it cannot
    // be made to contain the origin.
    bool initCylinderCylinder(KxCollisionGjk::CylinderPair& pair, const KxCollisionGjk::Simplex& simplex);
    bool initAABBTriangle(KxCollisionGjk::AABBTrianglePair& pair, const KxCollisionGjk::Simplex& simplex);

    // The whole run. True fills both records (either may be null): each the
    // witness point on its shape, the normal towards the partner, the signed
    // distance along it (negative when the shapes overlap, positive when they
    // only meet within the margin), travelled 0 and the hit flag. False leaves
    // the records alone.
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
    template <class Pair, KxVector3 (*Support)(Pair&, const KxVector3&)>
    KxVector3 supportVertex(Pair& pair, const KxVector3& d);
    template <class Pair, KxVector3 (*Support)(Pair&, const KxVector3&)>
    bool init(Pair& pair, const KxCollisionGjk::Simplex& simplex);
    template <class Pair, KxVector3 (*Support)(Pair&, const KxVector3&)>
    bool solve(Pair& pair, const KxCollisionGjk::Simplex& simplex, KxContactInfo* infoA, KxContactInfo* infoB);
    // Makes the listed faces (at most eight) and links their shared edges.
    bool makeClosedFaces(const uint16_t (*list)[3], uint32_t count);
    // The six faces over the ring of vertices 0-2 with ends 3 and 4; false
    // unless the origin lies strictly inside.
    bool makeDoublePyramid();
    // Removes the active face at index (the last active face takes its place).
    void removeActive(uint32_t index);
    bool sees(const Face& f, const KxVector3& vw) const;
    // Closes the hole of the horizon with faces fanning to vertex apex.
    bool fillHorizon(uint32_t apex);

    Vertices* mOwnedVertices = nullptr;
    Face* mOwnedFaces = nullptr;
};
