#include "engine/ai/path/ai_sv_dynamic_path_finding.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ai/path/ai_path_trace.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/coord.h"
#include "engine/framework/main_system.h"
#include "engine/framework/resource.h"

KX_DTI_DEFINE(cAISvDynamicPathFinding, cAIService, 0, 0)
KX_DTI_DEFINE_RECORD(cAISvDynamicPathFinding::GroupManagement, "cAISvDynamicPathFinding::GroupManagement", KxObject, 0,
                     0, KxDTIFor<cAISvDynamicPathFinding::GroupManagement>)

namespace {

constexpr float kMoved = 1e-06f;

float distSq(const KxVector3& a, const KxVector4& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// (p, 1) through m, divided by the resulting w (0 for a w of 0).
KxVector4 throughMatrix(const KxVector4& p, const KxMatrix44& m)
{
    const KxVector4 r = m.transform(p);
    const float f = r.w != 0.0f ? 1.0f / r.w : 0.0f;
    return {r.x * f, r.y * f, r.z * f, 1.0f};
}

} // namespace

cAISvDynamicPathFinding::GroupManagement::~GroupManagement()
{
    releaseGroups(mpGroup, mNumberOfGroup);
    delete[] mpUnit;
    delete[] mpTrace;
}

void cAISvDynamicPathFinding::GroupManagement::releaseGroups(Group*& groups, uint32_t count)
{
    for (uint32_t i = 0; groups && i < count; ++i) {
        delete[] groups[i].mpOutline;
        delete[] groups[i].mpUnitIndex;
    }
    delete[] groups;
    groups = nullptr;
}

void cAISvDynamicPathFinding::GroupManagement::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_F32, &GroupManagement::getRange, &GroupManagement::setRange>(this, "mRange"));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDeltaTime", mDeltaTime));
}

void cAISvDynamicPathFinding::GroupManagement::setUnitNum(uint32_t n)
{
    delete[] mpUnit;
    mpUnit = n ? new Unit[n] : nullptr;
    mNumberOfUnit = n;
}

bool cAISvDynamicPathFinding::GroupManagement::hasMoved() const
{
    for (uint32_t i = 0; i < mNumberOfUnit; ++i) {
        const Unit& u = mpUnit[i];
        if ((!mTrackedOnly || u.mTracked == 1) && u.mpObject && distSq(u.mpObject->mPos, u.mLastPos) > kMoved)
            return true;
    }
    return false;
}

bool cAISvDynamicPathFinding::GroupManagement::update()
{
    if (mNumberOfUnit == 0 || (!hasMoved() && !mRangeChanged))
        return false;
    mRangeChanged = false;

    // Labels in one pass: a unit takes the smaller label of any touching
    // labelled unit, passes it on, and hands its label to later touching
    // units still unlabelled.
    const uint32_t n = mNumberOfUnit;
    std::vector<int32_t> label(n, -1);
    auto position = [&](uint32_t i) { return mpUnit[i].mpObject ? mpUnit[i].mpObject->mPos : KxVector3{}; };
    auto touch = [&](uint32_t a, uint32_t b) {
        const KxVector3 pa = position(a), pb = position(b);
        const KxVector3 ea = mpUnit[a].mExtent, eb = mpUnit[b].mExtent;
        for (int axis = 0; axis < 3; ++axis) {
            const float ra = ea[axis] + mRange, rb = eb[axis] + mRange;
            if (pa[axis] + ra < pb[axis] - rb || pb[axis] + rb < pa[axis] - ra)
                return false;
        }
        return true;
    };
    int32_t next = 0;
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t l = 0; l < n; ++l) {
            if (l == i || label[l] < 0 || label[l] == label[i] || !touch(i, l))
                continue;
            if (label[i] < label[l])
                label[l] = label[i];
            else
                label[i] = label[l];
        }
        if (label[i] < 0)
            label[i] = next++;
        for (uint32_t m = i + 1; m < n; ++m)
            if (label[m] < 0 && touch(i, m))
                label[m] = label[i];
    }

    std::vector<uint8_t> changed(size_t(next), mForceAll ? 1 : 0);
    mForceAll = false;
    for (uint32_t i = 0; i < n; ++i) {
        Unit& u = mpUnit[i];
        if (label[i] != u.mGroupIndex) {
            changed[size_t(label[i])] = 1;
            if (u.mGroupIndex >= 0 && u.mGroupIndex < next)
                changed[size_t(u.mGroupIndex)] = 1;
        } else if (distSq(position(i), u.mLastPos) > kMoved) {
            changed[size_t(label[i])] = 1;
            const KxVector3 p = position(i);
            u.mLastPos = {p.x, p.y, p.z, 0.0f};
        }
        u.mGroupIndex = label[i];
    }

    if (mpTraceLock)
        mpTraceLock->enter();
    for (uint32_t t = 0; t < mNumberOfTrace; ++t) {
        cAIPathTrace* trace = mpTrace[t];
        if (trace->mDynamicPathEnable && trace->mBoxIndex >= 0 && trace->mBoxIndex < next &&
            changed[size_t(trace->mBoxIndex)])
            trace->mbDetourReset = 1;
    }
    if (mpTraceLock)
        mpTraceLock->leave();

    for (int32_t g = int32_t(mNumberOfGroup); g < next; ++g)
        changed[size_t(g)] = 1;
    Group* groups = next ? new Group[size_t(next)] : nullptr;
    for (int32_t g = 0; g < next; ++g) {
        Group& group = groups[g];
        if (!changed[size_t(g)]) {
            const Group& old = mpGroup[g];
            group.mMin = old.mMin;
            group.mMax = old.mMax;
            group.mNumberOfOutline = old.mNumberOfOutline;
            group.mpOutline = old.mNumberOfOutline ? new KxVector4[old.mNumberOfOutline] : nullptr;
            std::copy(old.mpOutline, old.mpOutline + old.mNumberOfOutline, group.mpOutline);
            group.mNumberOfUnit = old.mNumberOfUnit;
            group.mpUnitIndex = old.mNumberOfUnit ? new uint32_t[old.mNumberOfUnit] : nullptr;
            std::copy(old.mpUnitIndex, old.mpUnitIndex + old.mNumberOfUnit, group.mpUnitIndex);
            continue;
        }
        std::vector<uint32_t> members;
        for (uint32_t i = 0; i < n; ++i)
            if (label[i] == g)
                members.push_back(i);
        if (members.empty())
            continue;
        group.mNumberOfUnit = uint32_t(members.size());
        group.mpUnitIndex = new uint32_t[members.size()];
        std::copy(members.begin(), members.end(), group.mpUnitIndex);
        std::vector<KxVector4> points;
        static const float kCorner[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                            {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
        for (uint32_t i : members) {
            const Unit& u = mpUnit[i];
            const KxMatrix44 world = u.mpObject ? u.mpObject->getWorldMatrixRef() : KxMatrix44();
            for (const auto& c : kCorner) {
                const KxVector4 local{c[0] * u.mExtent.x, c[1] * u.mExtent.y, c[2] * u.mExtent.z, 1.0f};
                points.push_back(throughMatrix(throughMatrix(local, u.mBoxMatrix), world));
            }
        }
        buildOutline(&group, 0, points.data(), uint32_t(points.size()));
    }
    releaseGroups(mpGroup, mNumberOfGroup);
    mpGroup = groups;
    mNumberOfGroup = uint32_t(next);
    return true;
}

void cAISvDynamicPathFinding::GroupManagement::buildOutline(Group* group, uint32_t, const KxVector4* points,
                                                            uint32_t count)
{
    KxVector4 lo{3.40282e38f, 3.40282e38f, 3.40282e38f, 0.0f};
    KxVector4 hi{-3.40282e38f, -3.40282e38f, -3.40282e38f, 0.0f};
    std::vector<KxVector4> flat;
    for (uint32_t i = 0; i < count; ++i) {
        const KxVector4& p = points[i];
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z), 0.0f};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z), 0.0f};
        flat.push_back({p.x, 0.0f, p.z, 0.0f});
    }
    group->mMin = lo;
    group->mMax = hi;
    auto d2 = [](const KxVector4& a, const KxVector4& b) {
        return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z);
    };
    for (size_t i = 0; i < flat.size(); ++i)
        for (size_t j = i + 1; j < flat.size();)
            if (d2(flat[i], flat[j]) < 0.001f)
                flat.erase(flat.begin() + std::ptrdiff_t(j));
            else
                ++j;
    std::vector<KxVector4> outline;
    if (flat.size() < 3) {
        // Fewer than three distinct points: the outline is those points.
        outline = flat;
    } else {
        size_t pivot = 0;
        for (size_t i = 1; i < flat.size(); ++i)
            if (flat[i].z < flat[pivot].z)
                pivot = i;
        std::swap(flat[0], flat[pivot]);
        std::vector<float> key(flat.size(), 0.0f);
        for (size_t i = 1; i < flat.size(); ++i) {
            const float len = std::sqrt(d2(flat[i], flat[0]));
            key[i] = std::clamp(len > 0.0f ? (flat[i].x - flat[0].x) / len : 0.0f, -1.0f, 1.0f);
        }
        for (size_t i = 1; i < flat.size(); ++i)
            for (size_t j = i + 1; j < flat.size(); ++j)
                if (key[j] < key[i]) {
                    std::swap(key[i], key[j]);
                    std::swap(flat[i], flat[j]);
                }
        outline.assign(flat.begin(), flat.begin() + 3);
        for (size_t i = 3; i < flat.size(); ++i) {
            const KxVector4& t = flat[i];
            auto turn = [&] {
                const KxVector4& a = outline[outline.size() - 1];
                const KxVector4& b = outline[outline.size() - 2];
                return (a.z - b.z) * (t.x - b.x) - (a.x - b.x) * (t.z - b.z);
            };
            while (outline.size() >= 2 && turn() < 0.0f)
                outline.pop_back();
            outline.push_back(t);
        }
    }
    delete[] group->mpOutline;
    group->mNumberOfOutline = uint32_t(outline.size());
    group->mpOutline = outline.empty() ? nullptr : new KxVector4[outline.size()];
    for (size_t i = 0; i < outline.size(); ++i)
        group->mpOutline[i] = {outline[i].x, hi.y, outline[i].z, 0.0f};
}

cAISvDynamicPathFinding::cAISvDynamicPathFinding()
{
    // Traces register from whichever thread builds them: this lock always
    // locks, whatever the multi-thread switches say.
    mTraceLock.setEnabled(true);
    mGroup.mpTraceLock = &mTraceLock;
}

cAISvDynamicPathFinding::~cAISvDynamicPathFinding()
{
    if (mpDynamicPath)
        mpDynamicPath->release();
    mpDynamicPath = nullptr;
}

void cAISvDynamicPathFinding::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cAIService::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_CLASS, &cAISvDynamicPathFinding::getGroupObject, &cAISvDynamicPathFinding::setGroupObject>(
            this, "mGroup"));
    list->addProperty(KxProperty(this, "mpDynamicPath", "resource", &mpDynamicPath, 0, 0));
}

void cAISvDynamicPathFinding::step()
{
    if (mGroup.mTimer <= 0.0f) {
        mGroup.update();
        mGroup.mTimer = mGroup.mDeltaTime;
    } else {
        mGroup.mTimer -= sMain::mpInstance ? sMain::mpInstance->getDeltaTime() : 1.0f;
    }
}

void cAISvDynamicPathFinding::registerTrace(cAIPathTrace* trace)
{
    mTraceLock.enter();
    GroupManagement& g = mGroup;
    if (std::find(g.mpTrace, g.mpTrace + g.mNumberOfTrace, trace) == g.mpTrace + g.mNumberOfTrace) {
        auto** grown = new cAIPathTrace*[g.mNumberOfTrace + 1];
        std::copy(g.mpTrace, g.mpTrace + g.mNumberOfTrace, grown);
        grown[g.mNumberOfTrace++] = trace;
        delete[] g.mpTrace;
        g.mpTrace = grown;
    }
    mTraceLock.leave();
}

void cAISvDynamicPathFinding::unregisterTrace(cAIPathTrace* trace)
{
    mTraceLock.enter();
    GroupManagement& g = mGroup;
    auto** end = std::remove(g.mpTrace, g.mpTrace + g.mNumberOfTrace, trace);
    g.mNumberOfTrace = uint32_t(end - g.mpTrace);
    if (g.mNumberOfTrace == 0) {
        delete[] g.mpTrace;
        g.mpTrace = nullptr;
    }
    mTraceLock.leave();
}

cAISvDynamicPathFinding::GroupManagement::Group* cAISvDynamicPathFinding::getGroup(uint32_t index)
{
    return index < mGroup.mNumberOfGroup ? &mGroup.mpGroup[index] : nullptr;
}
