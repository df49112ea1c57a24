// Reads arbitrary bytes as a "hul" convex hull. A refused file leaves the
// previous hull whole; an accepted one saves, reloads to the same bytes, and
// its support climb stays on its vertices for any direction.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/collision/convex/convex_hull.h"
#include "engine/collision/convex/geom_convex_hull.h"
#include "engine/core/io/memory_stream.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::vector<uint8_t> saved(rConvexHull& hull)
{
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    check(hull.save(&stream));
    const auto* p = static_cast<const uint8_t*>(stream.getBuffer());
    return {p, p + stream.tell()};
}

bool load(rConvexHull& hull, const uint8_t* data, size_t size)
{
    KxMemoryStream stream(const_cast<uint8_t*>(data), uint32_t(size), KxMemoryStream::FLAG_READ);
    return hull.load(&stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    auto* hull = new rConvexHull;
    if (!load(*hull, data, size)) {
        check(hull->mVertexNum == 0 && hull->mpVertex == nullptr);
        hull->release();
        return 0;
    }
    const std::vector<uint8_t> first = saved(*hull);
    auto* again = new rConvexHull;
    check(load(*again, first.data(), first.size()));
    check(saved(*again) == first);
    again->release();

    // Only finite vertices come back exactly through the identity transform.
    bool finite = true;
    for (uint32_t i = 0; i < hull->mVertexNum; ++i) {
        const KxVector4& v = hull->mpVertex[i];
        finite = finite && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }
    cGeomConvexHull geom;
    geom.setResource(hull);
    for (const KxVector3& d : {KxVector3{1, 0, 0}, KxVector3{-1, 2, 0.5f}, KxVector3{0, 0, -1}}) {
        const KxVector3 s = geom.getSupport(d);
        bool onVertex = hull->mVertexNum == 0 || !finite;
        for (uint32_t i = 0; i < hull->mVertexNum && !onVertex; ++i) {
            const KxVector4& v = hull->mpVertex[i];
            onVertex = s.x == v.x && s.y == v.y && s.z == v.z;
        }
        check(onVertex);
    }
    geom.setResource(nullptr);
    hull->release();
    return 0;
}
