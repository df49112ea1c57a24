// Builds the navigation-mesh service from arbitrary "nav" bytes, then runs
// position queries, gathering and region calls driven by the input's
// leading bytes, and a path trace between two of the positions (route,
// every job, the walk): nothing may read outside the built tables.
#include <cstring>

#include "engine/ai/path/ai_nav_path_trace.h"
#include "engine/ai/path/ai_sv_nav_path_finding.h"
#include "engine/core/base/array.h"
#include "engine/core/io/memory_stream.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_sphere.h"

namespace {

constexpr size_t kQueryBytes = 64;

float floatAt(const uint8_t* p, size_t i)
{
    float f;
    std::memcpy(&f, p + 4 * i, 4);
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kQueryBytes)
        return 0;
    rNavigationMesh mesh;
    KxMemoryStream stream(const_cast<uint8_t*>(data + kQueryBytes), uint32_t(size - kQueryBytes),
                          KxMemoryStream::FLAG_READ);
    mesh.load(&stream);
    cAISvNavPathFinding service;
    service.build(&mesh);
    service.mbCountedLinkSwitch = data[0] & 1;
    service.mHeightTolerance = floatAt(data, 15);
    for (size_t i = 0; i + 4 <= 12; i += 4) {
        const KxVector3 pos{floatAt(data, i + 1), floatAt(data, i + 2), floatAt(data, i + 3)};
        service.findNode(false, &pos, data[i] & 1, floatAt(data, 13), floatAt(data, 14), data[1], data[2] & 3,
                         data[3] & 3, data[4]);
    }
    KxVector3 a{floatAt(data, 1), floatAt(data, 2), floatAt(data, 3)};
    KxVector3 b{floatAt(data, 5), floatAt(data, 6), floatAt(data, 7)};
    const KxGeomAABB box(a, b);
    KxArray out;
    service.gatherNodes(&out, &box, false);
    const KxGeomSphere sphere(a, floatAt(data, 9));
    service.markRegionSphere(false, &sphere, data[5] & 3, 0x10, true, nullptr);
    service.enableLinksInAABB(false, &box, false, nullptr);
    service.enableLinksInSphere(false, &sphere, true, nullptr);
    KxArray precise;
    service.gatherNodesInShape(false, &precise, &sphere, true);

    cAINavPathTrace trace;
    trace.mpService = &service;
    const uint8_t flags = data[6];
    trace.mEnableCurve = flags & 0x1;
    trace.mEnableWidthRev = flags & 0x2;
    trace.mPreStraightExamination = flags & 0x4;
    trace.mbStraightLoopCheck = (flags >> 3) & 1;
    trace.mbWidthKeep = trace.mbAgentSize = (flags >> 4) & 1;
    trace.mbSnapStart = trace.mbSnapEnd = (flags >> 5) & 1;
    trace.mAgentWidth = floatAt(data, 10);
    trace.mWidthRev = floatAt(data, 11);
    trace.mSlope = floatAt(data, 12);
    trace.setRoute(&a, &b, (flags >> 6) & 1);
    trace.runAll();
    KxVector3 target;
    for (int i = 0; i < 8; ++i)
        trace.getNextPosition(&target, &b, floatAt(data, 9), data[7] & 1);
    KxVector3 projected;
    trace.projectPosition(&a, &projected);
    trace.isOnMesh(&b);
    return 0;
}
