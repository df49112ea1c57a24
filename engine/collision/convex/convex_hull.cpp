#include "engine/collision/convex/convex_hull.h"

#include <cstring>

#include "engine/collision/bvh_collision.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"

KX_DTI_DEFINE(rConvexHull, cResource, 0, 0)

namespace {

// Bytes of one vertex and one neighbour count or index in the file.
constexpr uint64_t kVertexBytes = 12;
constexpr uint64_t kWordBytes = 4;
// Stride word, box maximum and minimum, sphere.
constexpr uint64_t kTailBytes = 44;

template <class T>
T* allocArray(uint64_t count)
{
    if (count == 0)
        return nullptr;
    return static_cast<T*>(rConvexHull::DTI().getAllocator()->allocate(uint32_t(count * sizeof(T)), 16));
}

void freeArray(void* p)
{
    if (p)
        rConvexHull::DTI().getAllocator()->free(p);
}

KxVector3 readVector(KxStreamReader& r)
{
    const float x = r.readF32();
    const float y = r.readF32();
    const float z = r.readF32();
    return {x, y, z};
}

void writeVector(KxStreamWriter& w, const KxVector3& v)
{
    w.writeF32(v.x);
    w.writeF32(v.y);
    w.writeF32(v.z);
}

// The three arrays of one load, freed unless handed over.
struct Arrays {
    KxVector4* vertex = nullptr;
    uint32_t* count = nullptr;
    uint32_t* neighbor = nullptr;
    ~Arrays()
    {
        freeArray(vertex);
        freeArray(count);
        freeArray(neighbor);
    }
};

} // namespace

rConvexHull::rConvexHull()
{
    setAttr(kAttr);
    clear();
}

rConvexHull::~rConvexHull()
{
    clear();
}

void rConvexHull::clear()
{
    freeArray(mpNeighbor);
    freeArray(mpNeighborNum);
    freeArray(mpVertex);
    mpNeighbor = nullptr;
    mpNeighborNum = nullptr;
    mpVertex = nullptr;
    mVertexNum = 0;
    mNeighborStride = 0;
    mBoundMax = KxVector3::ZERO;
    mBoundMin = KxVector3::ZERO;
    for (float& f : mBoundSphere)
        f = 0.0f;
}

bool rConvexHull::load(KxStream* stream)
{
    KxStreamReader reader(stream, 4096);
    return read(reader);
}

bool rConvexHull::read(KxStreamReader& r)
{
    mMagic = r.readU32();
    mVersion = uint8_t(r.readU32());
    if (r.hasReadPastEnd() || mMagic != kMagic || mVersion != kVersion)
        return false;
    const uint32_t n = r.readU32();
    // Vertices, counts and the tail must fit before anything is allocated.
    if (r.hasReadPastEnd() || (kVertexBytes + kWordBytes) * n + kTailBytes > cLoadBlock::remaining(r))
        return false;
    Arrays a;
    a.vertex = allocArray<KxVector4>(n);
    a.count = allocArray<uint32_t>(n);
    if (n && (!a.vertex || !a.count))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        a.vertex[i] = {readVector(r), 0.0f};
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; ++i) {
        a.count[i] = r.readU32();
        total += a.count[i];
    }
    const uint32_t stride = r.readU32();
    // A row longer than the vertex count cannot hold distinct neighbours and
    // would size the table past anything the file describes.
    if (stride > n || kWordBytes * total + kTailBytes - kWordBytes > cLoadBlock::remaining(r))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        if (a.count[i] > stride)
            return false;
    a.neighbor = allocArray<uint32_t>(uint64_t(stride) * n);
    if (stride && n && !a.neighbor)
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t* row = a.neighbor + uint64_t(i) * stride;
        for (uint32_t k = 0; k < a.count[i]; ++k) {
            row[k] = r.readU32();
            if (row[k] >= n)
                return false;
        }
        for (uint32_t k = a.count[i]; k < stride; ++k)
            row[k] = 0;
    }
    const KxVector3 max = readVector(r);
    const KxVector3 min = readVector(r);
    float sphere[4];
    for (float& f : sphere)
        f = r.readF32();
    if (r.hasReadPastEnd())
        return false;
    clear();
    mVertexNum = n;
    mNeighborStride = stride;
    mpVertex = a.vertex;
    mpNeighborNum = a.count;
    mpNeighbor = a.neighbor;
    a.vertex = nullptr;
    a.count = nullptr;
    a.neighbor = nullptr;
    mBoundMax = max;
    mBoundMin = min;
    std::memcpy(mBoundSphere, sphere, sizeof(sphere));
    return true;
}

bool rConvexHull::save(KxStream* stream)
{
    KxStreamWriter w(stream, 4096, 4096);
    w.writeU32(mMagic);
    w.writeU32(mVersion);
    w.writeU32(mVertexNum);
    for (uint32_t i = 0; i < mVertexNum; ++i)
        writeVector(w, {mpVertex[i].x, mpVertex[i].y, mpVertex[i].z});
    for (uint32_t i = 0; i < mVertexNum; ++i)
        w.writeU32(mpNeighborNum[i]);
    w.writeU32(mNeighborStride);
    for (uint32_t i = 0; i < mVertexNum; ++i)
        for (uint32_t k = 0; k < mpNeighborNum[i]; ++k)
            w.writeU32(mpNeighbor[uint64_t(i) * mNeighborStride + k]);
    writeVector(w, mBoundMax);
    writeVector(w, mBoundMin);
    for (float f : mBoundSphere)
        w.writeF32(f);
    w.flush();
    return true;
}
