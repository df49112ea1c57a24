// The navigation trace's point builder: string pulling through the portals
// between the route's cells.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ai/path/ai_nav_path_trace.h"
#include "engine/ai/path/ai_sv_nav_path_finding.h"
#include "engine/core/base/random.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/collision/plane_segment_contact.h"

namespace {

constexpr float kEpsSq = 1e-6f;
constexpr float kEpsLen = 1.1920929e-07f;
constexpr float kTinyXZ = 0.001f;
constexpr float kRandomScale = 2.3283064e-10f;
constexpr uint32_t kEdgeShift = 16;
constexpr uint32_t kCellMask = 0xFFFF;

// The two coordinates left when axis is dropped, in the order the crossing
// test uses.
struct Flat {
    float u;
    float v;
};

Flat flatten(const KxVector3& p, int axis)
{
    switch (axis) {
        case 0:
            return {p.y, p.z};
        case 1:
            return {p.z, p.x};
        default:
            return {p.y, p.x};
    }
}

float cross2(const Flat& a, const Flat& b)
{
    return a.u * b.v - a.v * b.u;
}

Flat sub(const Flat& a, const Flat& b)
{
    return {a.u - b.u, a.v - b.v};
}

KxVector3 midpoint(const KxVector3& a, const KxVector3& b)
{
    return (a + b) * 0.5f;
}

} // namespace

KxPlane cAINavPathTrace::verticalPlane(const KxVector3& apex, const KxVector3& c, const KxVector3& e0,
                                       const KxVector3& e1)
{
    const float dx = c.x - apex.x;
    const float dz = c.z - apex.z;
    KxVector3 n;
    if (dx * dx + dz * dz >= kTinyXZ)
        n = {-dz, 0.0f, dx};
    else
        n = {e0.x - e1.x, 0.0f, e0.z - e1.z};
    const float length = n.length();
    if (length >= kEpsLen)
        n = n * (1.0f / length);
    return {n.x, n.y, n.z, -n.dot(c)};
}

KxVector3 cAINavPathTrace::crossing(const KxPlane& plane, const KxVector3& e0, const KxVector3& e1)
{
    float h0 = 0.0f;
    float h1 = 0.0f;
    KxContactInfo contact;
    KxCollision::contactPlaneSegment(plane, {e0, e1}, &h0, &h1, &contact, nullptr, true);
    return contact.point;
}

bool cAINavPathTrace::missesPortal(const KxVector3& p, const KxVector3& q, const KxVector3& a, const KxVector3& b,
                                   int axis)
{
    const Flat fp = flatten(p, axis), fq = flatten(q, axis), fa = flatten(a, axis), fb = flatten(b, axis);
    const Flat d = sub(fq, fp);
    if (cross2(d, sub(fa, fp)) * cross2(d, sub(fb, fp)) > 0.0f)
        return true;
    const Flat e = sub(fb, fa);
    return cross2(e, sub(fp, fa)) * cross2(e, sub(fq, fa)) > 0.0f;
}

int cAINavPathTrace::portalAxis(const KxVector3& e0, const KxVector3& e1, const KxVector3& apex)
{
    const KxVector3 c = (e0 - apex).cross(e1 - apex);
    const float ax = std::fabs(c.x), ay = std::fabs(c.y), az = std::fabs(c.z);
    if (ax > ay && ax > az)
        return 0;
    if (ay > ax && ay > az)
        return 1;
    return 2;
}

void cAINavPathTrace::collectPortals(const cAISvNavPathFinding& service, uint32_t first, uint32_t last,
                                     std::vector<Portal>* out) const
{
    auto vertex = [&service](uint32_t index) {
        return index < service.mNumberOfVertex ? service.mpVertex[index] : KxVector3{};
    };
    out->clear();
    out->reserve(last - first + 1);
    for (uint32_t j = first; j < last; ++j) {
        const auto* a = static_cast<const cAISvPathFinding::Node*>(getNodeObject(j, true));
        const auto* b = static_cast<const cAISvPathFinding::Node*>(getNodeObject(j + 1, true));
        if (!a || !b || a->mID >= service.mNumberOfCell)
            continue;
        const cAISvNavPathFinding::navCell& cell = service.mpCell[a->mID];
        uint32_t edge = 0;
        for (uint32_t k = 0; a->mpLink && k < a->mNumberOfLink; ++k)
            if (a->mpLink[k].mTarget == int32_t(b->mID)) {
                edge = cell.mpEdge ? cell.mpEdge[k] : 0;
                break;
            }
        if (!cell.mpCorner || edge >= cell.mNumberOfCorner)
            continue;
        const KxVector3 e0 = vertex(cell.mpCorner[edge]);
        const KxVector3 e1 = vertex(cell.mpCorner[(edge + 1) % cell.mNumberOfCorner]);
        if ((e0 - e1).lengthSq() >= kEpsSq)
            out->push_back({e0, e1, (edge << kEdgeShift) | a->mID});
    }
}

void cAINavPathTrace::buildTracePoints(const KxVector3* start)
{
    buildPoints(start, false);
}

void cAINavPathTrace::buildTracePointsWidthRev(const KxVector3* start)
{
    buildPoints(start, true);
}

void cAINavPathTrace::buildPoints(const KxVector3* start, bool widthRev)
{
    clearPoints();
    const cAISvNavPathFinding* service = navService();
    if (!service)
        return;
    const uint32_t n = getPathNum();

    std::vector<Portal> portals;
    if (n > 1)
        collectPortals(*service, 0, n - 1, &portals);
    const uint32_t count = uint32_t(portals.size());

    const KxVector3 end = toMeshFrame(mEndPos);
    auto fail = [this] { clearPoints(); };
    if (!appendPoint(toMeshFrame(*start), 0))
        return fail();

    // Pushes a crossing away from a flagged portal end by the agent's width.
    auto keepWidth = [&](const Portal& portal, const KxVector3& x) {
        if (!mbWidthKeep || !mbAgentSize)
            return x;
        const cAISvNavPathFinding::navCell& cell = service->mpCell[portal.word & kCellMask];
        const uint32_t edge = portal.word >> kEdgeShift;
        const KxVector3 u = (portal.e1 - portal.e0).getNormalized();
        KxVector3 moved = x;
        auto push = [&](uint32_t corner, const KxVector3& from, float sign) {
            const uint32_t v = cell.mpCorner[corner];
            if (v >= service->mNumberOfVertex || !service->mpVertexFlag || !service->mpVertexFlag[v])
                return;
            const float d = mAgentWidth - float(service->mpVertexTag ? service->mpVertexTag[v] : 0);
            if (d > 0.0f && d * d > (from - x).lengthSq())
                moved = from + u * (sign * d);
        };
        push(edge, portal.e0, 1.0f);
        push((edge + 1) % cell.mNumberOfCorner, portal.e1, -1.0f);
        return moved;
    };
    const float slopeLimit = (90.0f - mSlope) * kDegree;
    // The target after portal i on a portal-to-portal step.
    auto nextTarget = [&](uint32_t i) { return i + 1 < count ? midpoint(portals[i + 1].e0, portals[i + 1].e1) : end; };
    const float fraction = (1.0f - mWidthRev) * 0.5f;

    KxVector3 apex = toMeshFrame(mStartPos);
    uint32_t apexIdx = 0;
    bool ok = true;
    while (ok && apexIdx < count) {
        bool cornered = false;
        for (uint32_t k = apexIdx + 1; k <= count && !cornered; ++k) {
            KxVector3 targets[2] = {end, end};
            if (k < count) {
                const Portal& p = portals[k];
                if (widthRev) {
                    targets[0] = p.e0 + (p.e1 - p.e0) * fraction;
                    targets[1] = p.e1 - (p.e1 - p.e0) * fraction;
                } else {
                    targets[0] = targets[1] = midpoint(p.e0, p.e1);
                }
            }
            for (uint32_t j = apexIdx; j < k && !cornered; ++j) {
                const Portal& p = portals[j];
                const int axis = portalAxis(p.e0, p.e1, apex);
                cornered = missesPortal(apex, targets[0], p.e0, p.e1, axis) ||
                           (widthRev && missesPortal(apex, targets[1], p.e0, p.e1, axis));
            }
            if (cornered) {
                // The corner on the last portal the line still passed.
                const uint32_t m = k - 1;
                const Portal& pm = portals[m];
                KxVector3 c = midpoint(pm.e0, pm.e1);
                if (widthRev) {
                    const float r = float(sharedRandom().rand()) * kRandomScale;
                    c = pm.e0 + (pm.e1 - pm.e0) * (fraction + mWidthRev * r);
                }
                const KxPlane plane = verticalPlane(apex, c, pm.e0, pm.e1);
                for (uint32_t i = apexIdx; i <= m && ok; ++i) {
                    if ((apex - c).lengthSq() < kEpsSq)
                        continue;
                    const KxVector3 x = crossing(plane, portals[i].e0, portals[i].e1);
                    if (mEnableCurve) {
                        if (i == m) {
                            ok = appendPoint(x, m) != nullptr;
                            apex = x;
                        } else if (isSteep(nextTarget(i) - midpoint(portals[i].e0, portals[i].e1), slopeLimit)) {
                            ok = appendPoint(x, i) != nullptr;
                        }
                    } else {
                        ok = appendPoint(keepWidth(portals[i], x), 0) != nullptr;
                        apex = x;
                    }
                }
                apexIdx = k;
            } else if (k == count) {
                // The end is in sight: the crossings on the way to it.
                const Portal& last = portals[count - 1];
                const KxPlane plane = verticalPlane(apex, end, last.e0, last.e1);
                if ((apex - end).lengthSq() >= kEpsSq) {
                    for (uint32_t i = apexIdx; i < count && ok; ++i) {
                        const KxVector3 x = crossing(plane, portals[i].e0, portals[i].e1);
                        if (mEnableCurve) {
                            if (isSteep(nextTarget(i) - midpoint(portals[i].e0, portals[i].e1), slopeLimit))
                                ok = appendPoint(x, i) != nullptr;
                        } else {
                            ok = appendPoint(keepWidth(portals[i], x), 0) != nullptr;
                            apex = x;
                        }
                    }
                }
                apexIdx = count;
            }
        }
    }
    if (!ok || !appendPoint(end, n ? n - 1 : 0))
        return fail();
    addPolylineLength();
}
