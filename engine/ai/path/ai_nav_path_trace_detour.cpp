// The navigation trace's detours around the obstacle groups of the dynamic
// path finding.
#include <algorithm>
#include <vector>

#include "engine/ai/path/ai_nav_path_trace.h"
#include "engine/ai/path/ai_quad_tree.h"
#include "engine/ai/path/ai_sv_dynamic_path_finding.h"
#include "engine/ai/path/ai_sv_path_finding.h"
#include "engine/ai/system/ai_system.h"
#include "engine/collision/collision_system.h"
#include "engine/math/collision/closest_point.h"

namespace {

// A blocked outline edge weighs this many times its squared length.
constexpr float kBlockedEdgeWeight = 100.0f;
// Boxes are entered within this margin, tested this far above the feet.
constexpr float kBoxMargin = 20.0f;
constexpr float kFeetRaise = 1.0f;

cAISvDynamicPathFinding* dynamicService()
{
    return sAI::mpInstance ? sAI::mpInstance->findService<cAISvDynamicPathFinding>() : nullptr;
}

template <class V>
bool insideBox(const V& p, const KxVector4& min, const KxVector4& max, float margin)
{
    return min.x - margin <= p.x && p.x <= max.x + margin && min.y - margin <= p.y && p.y <= max.y + margin &&
           min.z - margin <= p.z && p.z <= max.z + margin;
}

float distanceSq(const KxVector3& a, const KxVector3& b)
{
    return (a - b).lengthSq();
}

} // namespace

uint32_t cAINavPathTrace::buildDetour(uint32_t pointIndex, int32_t boxIndex, const KxVector3* previous)
{
    cAISvDynamicPathFinding* dynamic = dynamicService();
    cAISvDynamicPathFinding::GroupManagement::Group* group =
        dynamic && boxIndex >= 0 ? dynamic->getGroup(uint32_t(boxIndex)) : nullptr;
    if (!group)
        return 0;

    // A mesh that lies wholly inside the box rides on the obstacle itself.
    if (const cAISvPathFinding* service = getService(); service && service->mpQuadTree) {
        const cAIQuadTree& tree = *service->mpQuadTree;
        KxMatrix44 m;
        if (mTransformIndex >= 0 && uint32_t(mTransformIndex) < service->mNumberOfTransform && service->mpTransform)
            m = service->mpTransform[mTransformIndex];
        const KxVector3 a = transformDivide(m, tree.mOrigin);
        const KxVector3 b = transformDivide(m, tree.mOrigin + tree.mSize);
        if (insideBox(a, group->mMin, group->mMax, 0.0f) && insideBox(b, group->mMin, group->mMax, 0.0f))
            return 0;
    }

    const uint32_t passed = pointIndex;
    const TracePoint* point = getPoint(pointIndex);
    if (!point)
        return passed;
    KxVector4 q4{point->mPos, 0.0f};
    const KxAABB box{group->mMin.getVector3(), group->mMax.getVector3()};
    if (!skipPointsInsideBox(&q4, &pointIndex, &box))
        return passed;

    const uint32_t m = group->mNumberOfOutline;
    if (m == 0 || !group->mpOutline)
        return pointIndex;
    std::vector<KxVector3> c(m);
    for (uint32_t i = 0; i < m; ++i) {
        const KxVector3 corner = group->mpOutline[i].getVector3();
        projectPosition(&corner, &c[i]);
    }

    const KxVector3 p = *previous;
    const KxVector3 q = q4.getVector3();
    const KxVector3 d = p - q;
    auto side = [&](const KxVector3& x) { return (x.z - q.z) * d.x - (x.x - q.x) * d.z; };
    auto blocked = [&](const KxVector3& a, const KxVector3& b) {
        if (!sCollision::mpInstance)
            return false;
        const KxVector3 raise{0.0f, mSearchHeightAbove, 0.0f};
        const sCollision::Param param(dynamic->mCollisionParam);
        return sCollision::mpInstance->checkLineSegment({a + raise, b + raise}, param);
    };
    auto crossXZ = [](const KxVector3& from, const KxVector3& to, const KxVector3& x) {
        return (to.x - from.x) * (x.z - from.z) - (to.z - from.z) * (x.x - from.x);
    };

    float g = 0.0f;
    float h = 0.0f;
    uint32_t crossed = 0;
    uint32_t pos[2] = {};
    uint32_t neg[2] = {};
    uint32_t crossedEdge = 0;
    for (uint32_t i = 0; i < m; ++i) {
        const uint32_t j = (i + 1) % m;
        const KxVector3& a = c[i];
        const KxVector3& b = c[j];
        const float length = distanceSq(a, b);
        const float sa = side(a);
        const float sb = side(b);
        if (sa > 0.0f && sb > 0.0f) {
            g += blocked(a, b) ? length * kBlockedEdgeWeight : length;
        } else if (sa < 0.0f && sb < 0.0f) {
            h += blocked(a, b) ? length * kBlockedEdgeWeight : length;
        } else if (crossXZ(a, b, p) * crossXZ(a, b, q) < 0.0f) {
            const uint32_t pi = sa > 0.0f ? i : j;
            const uint32_t ni = sa > 0.0f ? j : i;
            g += std::min(distanceSq(c[pi], p), distanceSq(c[pi], q));
            h += std::min(distanceSq(c[ni], p), distanceSq(c[ni], q));
            const uint32_t slot = crossed == 0 ? 0 : 1;
            pos[slot] = pi;
            neg[slot] = ni;
            ++crossed;
            crossedEdge = i;
        }
    }
    if (crossed == 0)
        return pointIndex;
    if (crossed == 1) {
        // The pair is closed by the outline edge nearest to the previous point.
        uint32_t nearest = 0;
        float best = 0.0f;
        for (uint32_t i = 0; i < m; ++i) {
            const float dist = KxCollision::distSqPointSegment({c[i], c[(i + 1) % m]}, p);
            if (i == 0 || dist < best) {
                best = dist;
                nearest = i;
            }
        }
        if (nearest == crossedEdge)
            return pointIndex;
        const uint32_t next = (nearest + 1) % m;
        const bool positive = (c[nearest].z - p.z) * d.x - (c[nearest].x - p.x) * d.z > 0.0f;
        pos[1] = positive ? nearest : next;
        neg[1] = positive ? next : nearest;
    }

    // Along the cheaper side, from the crossing corner nearer the previous
    // point to the other.
    const bool positive = h > g;
    const uint32_t* ends = positive ? pos : neg;
    const bool firstNearer = distanceSq(c[ends[1]], p) > distanceSq(c[ends[0]], p);
    const uint32_t from = firstNearer ? ends[0] : ends[1];
    const uint32_t to = firstNearer ? ends[1] : ends[0];
    auto appendDetour = [&](uint32_t index) {
        auto* detour = new TracePoint;
        if (!detour)
            return;
        detour->mPos = c[index];
        if (!mDetourPoint.push(detour))
            delete detour;
    };
    for (uint32_t index = from, steps = 0; index != to && steps < m; ++steps) {
        appendDetour(index);
        index = positive ? (index + m - 1) % m : (index + 1) % m;
    }
    appendDetour(to);
    return pointIndex;
}

void cAINavPathTrace::checkDynamicBoxes(const KxVector3& current)
{
    cAISvDynamicPathFinding* dynamic = dynamicService();
    if (!dynamic)
        return;
    if (mbDetourReset) {
        mbDetourReset = 0;
        mBoxIndex = -1;
        mbDetour = 0;
        mDetourIndex = 0;
        mDetourPoint.clear(true);
    }
    if (mbDetour)
        return;
    const KxVector3 feet = current + KxVector3{0.0f, kFeetRaise, 0.0f};
    bool entered = false;
    const cAISvDynamicPathFinding::GroupManagement& groups = dynamic->mGroup;
    for (uint32_t g = 0; g < groups.mNumberOfGroup && groups.mpGroup; ++g) {
        if (int32_t(g) == mBoxIndex)
            continue;
        if (insideBox(feet, groups.mpGroup[g].mMin, groups.mpGroup[g].mMax, kBoxMargin)) {
            mBoxIndex = int32_t(g);
            entered = true;
            break;
        }
    }
    mbEnteredBox = entered;
    if (!entered)
        return;
    const TracePoint* before = getPoint(mProgressIndex > 0 ? mProgressIndex - 1 : 0);
    const KxVector3 previous = before ? before->mPos : current;
    const uint32_t next = buildDetour(mProgressIndex, mBoxIndex, &previous);
    if (next != 0 && mDetourPoint.getLength() != 0) {
        mProgressIndex = next;
        mbDetour = 1;
        mDetourIndex = 0;
    }
    mbEnteredBox = 0;
}
