// The navigation trace's first job: the straight line from the end cell to
// the start cell, cell by cell through the edges it crosses.
#include <algorithm>
#include <vector>

#include "engine/ai/path/ai_nav_path_trace.h"
#include "engine/ai/path/ai_sv_nav_path_finding.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/collision/plane_segment_contact.h"

namespace {

constexpr float kEpsSq = 1e-6f;
constexpr float kNear = 0.001f;

float crossXZ(const KxVector3& from, const KxVector3& to, const KxVector3& p)
{
    return (to.x - from.x) * (p.z - from.z) - (to.z - from.z) * (p.x - from.x);
}

} // namespace

void cAINavPathTrace::examineStraightPath()
{
    if (mState != STATE_ROUTE_SET || !mPreStraightExamination) {
        nextJob();
        return;
    }
    if (!mpStartNode || !mpEndNode) {
        mState = STATE_NODE_MISSING;
        finish();
        return;
    }
    const float dx = mStartPos.x - mEndPos.x;
    const float dz = mStartPos.z - mEndPos.z;
    const cAISvNavPathFinding* service = navService();
    if (dx * dx + dz * dz < kNear || !service || !service->mpGraph) {
        nextJob();
        return;
    }
    auto vertex = [service](uint32_t index) {
        return index < service->mNumberOfVertex ? service->mpVertex[index] : KxVector3{};
    };
    const KxVector3 s = toMeshFrame(mStartPos);
    const KxVector3 e = toMeshFrame(mEndPos);
    const KxVector3 n = KxVector3{-(s.z - e.z), 0.0f, s.x - e.x}.getNormalized();
    const KxPlane plane{n.x, n.y, n.z, -n.dot(s)};

    std::vector<cAIGraph::Node*> passed;
    std::vector<KxVector3> crossings;
    passed.reserve(100);
    crossings.reserve(100);
    cAIGraph::Node* current = mpEndNode;
    cAIGraph::Node* previous = nullptr;
    bool havePortal = false;
    KxVector3 lastE0, lastE1;
    // A walk through more cells than the mesh has goes round in circles.
    const uint32_t limit = service->mpGraph->getNodeNum();
    while (current != mpStartNode) {
        const auto* object = static_cast<const cAISvPathFinding::Node*>(current->mpObject);
        if (!object || object->mID >= service->mNumberOfCell || passed.size() > limit) {
            nextJob();
            return;
        }
        const cAISvNavPathFinding::navCell& cell = service->mpCell[object->mID];
        cAIGraph::Node* taken = nullptr;
        KxVector3 e0, e1;
        cAIGraph::Link* link = current->mpLink;
        for (uint32_t i = 0; link && i < current->mNumberOfLink && !taken; ++i, link = link->mpNext) {
            cAIGraph::Node* target = link->mpTarget;
            if (!nAI::isLinkEnabled(*link) || target == previous || !target || !target->mpObject)
                continue;
            if (mLinkFilter.isSet() && !mLinkFilter.mpFunction(mLinkFilter.mpUser, target->mpObject, current->mpObject))
                continue;
            const uint32_t edge = cell.mpEdge && i < object->mNumberOfLink ? cell.mpEdge[i] : 0;
            if (!cell.mpCorner || edge >= cell.mNumberOfCorner)
                continue;
            e0 = vertex(cell.mpCorner[edge]);
            e1 = vertex(cell.mpCorner[(edge + 1) % cell.mNumberOfCorner]);
            if ((e0 - e1).lengthSq() < kEpsSq || (e - e0).lengthSq() < kNear || (e - e1).lengthSq() < kNear)
                continue;
            if (crossXZ(s, e, e0) * crossXZ(s, e, e1) > 0.0f || crossXZ(e0, e1, s) * crossXZ(e0, e1, e) > 0.0f)
                continue;
            if (havePortal) {
                // A portal sharing an end with the last one: s must not lie on
                // the same side of both.
                const KxVector3* v = nullptr;
                const KxVector3* w = nullptr;
                if ((lastE0 - e0).lengthSq() < kNear) {
                    v = &e0;
                    w = &e1;
                } else if ((lastE0 - e1).lengthSq() < kNear) {
                    v = &e1;
                    w = &e0;
                }
                if (v) {
                    const float own = (w->z - s.z) * (v->x - w->x) - (w->x - s.x) * (v->z - w->z);
                    const float last =
                        (lastE1.z - s.z) * (lastE1.x - lastE0.x) - (lastE1.x - s.x) * (lastE1.z - lastE0.z);
                    if (own * last > 0.0f)
                        continue;
                }
            }
            taken = target;
        }
        if (!taken) {
            nextJob();
            return;
        }
        if (mbStraightLoopCheck && std::find(passed.begin(), passed.end(), taken) != passed.end()) {
            clearPoints();
            nextJob();
            return;
        }
        passed.push_back(taken);
        float h0 = 0.0f;
        float h1 = 0.0f;
        KxContactInfo contact;
        KxCollision::contactPlaneSegment(plane, {e0, e1}, &h0, &h1, &contact, nullptr, true);
        crossings.push_back(contact.point);
        havePortal = true;
        lastE0 = e0;
        lastE1 = e1;
        previous = current;
        current = taken;
    }

    mState = STATE_FOUND;
    const uint32_t m = uint32_t(passed.size());
    std::vector<cAIGraph::Node*> route(m + 1);
    for (uint32_t k = 0; k < m; ++k)
        route[k] = passed[m - 1 - k];
    route[m] = mpEndNode;
    bool ok = setPath(route.data(), m + 1) && appendPoint(s, 0);
    for (uint32_t k = m; ok && k > 0; --k)
        ok = appendPoint(crossings[k - 1], 0) != nullptr;
    if (!ok || !appendPoint(e, 0))
        clearPoints();
    mProgressIndex = 1;
    finish();
}
