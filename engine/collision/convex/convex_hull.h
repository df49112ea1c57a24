#pragma once
#include <cstdint>

#include "engine/framework/resource.h"
#include "engine/math/vector.h"

class KxStreamReader;

// A convex point set with its vertex-adjacency graph, loaded from a "hul"
// file: the data of cGeomConvexHull shapes, shared through the resource
// system. Bounds and sphere come from the file; nothing is derived at load.
class rConvexHull : public cResource {
    KX_DTI_DECLARE(rConvexHull)

public:
    static constexpr uint32_t kMagic = 0x004C5548; // "HUL" and a zero byte
    static constexpr uint8_t kVersion = 2;
    static constexpr uint32_t kAttr = 22;

    rConvexHull();
    ~rConvexHull() override;

    const char* getExtension() override { return "hul"; }
    // False with the arrays untouched on a wrong magic or version, a
    // neighbour count above the stride, a stride above the vertex count, a
    // neighbour index not below the vertex count, counts whose bytes exceed
    // the stream or a file that ends early.
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override { clear(); }
    // Frees the arrays and zeroes the counts, bounds and sphere.
    void clear();

    uint32_t mMagic = kMagic;
    uint8_t mVersion = kVersion;
    uint32_t mVertexNum = 0;
    KxVector4* mpVertex = nullptr;
    uint32_t* mpNeighborNum = nullptr;
    uint32_t mNeighborStride = 0;
    // Row i (stride mNeighborStride) holds vertex i's neighbours first.
    uint32_t* mpNeighbor = nullptr;
    KxVector3 mBoundMin;
    KxVector3 mBoundMax;
    float mBoundSphere[4] = {};

private:
    bool read(KxStreamReader& reader);
};
