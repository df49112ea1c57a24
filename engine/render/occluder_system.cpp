#include "engine/render/occluder_system.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/render/occluder.h"
#include "engine/render/occluder_resource.h"

KX_DTI_DEFINE(sOccluder, cSystem, 0, 0)

sOccluder* sOccluder::mpInstance = nullptr;

namespace {

// Crossings at or below this parameter lie behind the moving corner.
constexpr float kCrossingMin = -0.001f;

bool isIdentity(const KxMatrix44& m)
{
    return std::memcmp(&m, &KxMatrix44::IDENTITY, sizeof(m)) == 0;
}

bool behind(const KxVector4& plane, const KxVector3& p)
{
    return plane.x * p.x + plane.y * p.y + plane.z * p.z <= plane.w;
}

KxVector3 xyz(const KxVector4& v)
{
    return {v.x, v.y, v.z};
}

// A plane with a unit normal through point; false when the normal is 0.
bool makePlane(KxVector3 normal, const KxVector3& point, KxVector4& out)
{
    const float length = normal.length();
    if (length == 0.0f)
        return false;
    normal = normal * (1.0f / length);
    out = {normal, normal.dot(point)};
    return true;
}

} // namespace

sOccluder::sOccluder()
{
    mpInstance = this;
}

sOccluder::~sOccluder()
{
    if (mpOccluder)
        mpOccluder->release();
    mpOccluder = nullptr;
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sOccluder::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mUseOccluder", mUseOccluder));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mDebug", mDebug));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDiv", mDiv));
    list->addProperty(P::member<P::TYPE_U32>(this, "mDrawMode", mDrawMode));
}

void sOccluder::reset()
{
    lock();
    mInfoCount = 0;
    unlock();
}

void sOccluder::shiftOrigin(const KxVector3&, const KxVector3& origin)
{
    mOrigin = KxMatrix44::IDENTITY;
    mOrigin.setRow(3, {origin, 1.0f});
}

bool sOccluder::addOccluderUnit(uOccluder* unit)
{
    lock();
    const uint32_t quads = mpOccluder ? mpOccluder->getQuadNum() : 0;
    const bool room = mOccluderNum < kMaxOccluders && (!mpOccluder || mOccluderNum + quads < kMaxCandidates - 1);
    if (room)
        mpOccluders[mOccluderNum++] = unit;
    unlock();
    return room;
}

void sOccluder::removeOccluderUnit(uOccluder* unit)
{
    lock();
    for (uint32_t i = 0; i < mOccluderNum; ++i) {
        if (mpOccluders[i] == unit) {
            mpOccluders[i] = mpOccluders[--mOccluderNum];
            break;
        }
    }
    unlock();
}

void sOccluder::setOccluderResource(rOccluder* resource)
{
    if (resource)
        resource->addRef();
    if (mpOccluder)
        mpOccluder->release();
    mpOccluder = resource;
}

bool sOccluder::buildPlanes(const KxVector3 (&c)[4], const KxMatrix44& vp, const KxMatrix44& inverseVp,
                            KxVector4 (&out)[kPlanesPerOccluder])
{
    KxVector3 rays[4];
    for (int i = 0; i < 4; ++i) {
        const KxVector4 clip = vp.transform({c[i], 1.0f});
        // A corner in front of the near plane, or behind the eye (where
        // the depth turns positive again), makes no volume.
        const float depth = clip.w != 0.0f ? clip.z / clip.w : 0.0f;
        if (depth < 0.0f || clip.w <= 0.0f)
            return false;
        // The point of the same screen position on the near plane.
        const KxVector4 n = inverseVp.transform({clip.x / clip.w, clip.y / clip.w, 0.0f, 1.0f});
        if (n.w == 0.0f)
            return false;
        rays[i] = c[i] - KxVector3{n.x / n.w, n.y / n.w, n.z / n.w};
    }
    KxVector3 face = (c[1] - c[0]).cross(c[2] - c[0]);
    const float facing = face.dot(rays[0]);
    if (facing == 0.0f)
        return false;
    if (facing > 0.0f)
        face = -face;
    if (!makePlane(face, c[0], out[0]))
        return false;
    // Edge planes face out of the volume: the quad's centre lies inside.
    const KxVector3 centre = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
    for (int i = 0; i < 4; ++i) {
        const KxVector3& a = c[i];
        const KxVector3& b = c[(i + 1) % 4];
        KxVector4& plane = out[1 + i];
        if (!makePlane((b - a).cross(rays[i]), a, plane))
            return false;
        if (xyz(plane).dot(centre) > plane.w)
            plane = {-plane.x, -plane.y, -plane.z, -plane.w};
    }
    return true;
}

uint32_t sOccluder::hiddenCorners(const Candidate& c, const Candidate& by)
{
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        bool all = true;
        for (const KxVector4& plane : by.planes)
            all = all && behind(plane, c.corners[i]);
        if (all)
            mask |= 1u << i;
    }
    return mask;
}

bool sOccluder::trim(Candidate& c, uint32_t hidden, const Candidate& by, const KxMatrix44& vp,
                     const KxMatrix44& inverseVp)
{
    uint32_t count = 0;
    for (int i = 0; i < 4; ++i)
        count += (hidden >> i) & 1;
    const bool adjacentPair = count == 2 && (hidden == 3 || hidden == 6 || hidden == 9 || hidden == 12);
    if (!adjacentPair && count != 3)
        return false;
    Candidate trimmed = c;
    for (int h = 0; h < 4; ++h) {
        if (!(hidden >> h & 1))
            continue;
        // Two hidden corners move along the edge from their visible
        // neighbour; three along the line from the visible corner.
        int from = 0;
        if (count == 3) {
            while (hidden >> from & 1)
                ++from;
        } else {
            from = (hidden >> ((h + 1) % 4) & 1) ? (h + 3) % 4 : (h + 1) % 4;
        }
        const KxVector3 start = c.corners[from];
        const KxVector3 direction = c.corners[h] - start;
        // The corner enters the volume where the last plane it crosses
        // from the front lets it in.
        float enter = kCrossingMin;
        for (const KxVector4& plane : by.planes) {
            const KxVector3 n = xyz(plane);
            const float distance = n.dot(start) - plane.w;
            if (distance <= 0.0f)
                continue;
            const float along = n.dot(direction);
            if (std::fabs(along) < FLT_EPSILON)
                return false;
            const float t = -distance / along;
            if (t > enter)
                enter = t;
        }
        if (enter <= kCrossingMin || enter > 1.0f)
            return false;
        trimmed.corners[h] = start + direction * enter;
    }
    if (!buildPlanes(trimmed.corners, vp, inverseVp, trimmed.planes))
        return false;
    c = trimmed;
    return true;
}

uint32_t sOccluder::addView(const KxMatrix44& vp, const KxMatrix44& inverseVp)
{
    if (!mUseOccluder || isIdentity(vp))
        return 0;
    lock();
    const uint32_t view = ++mInfoCount;
    if (view > kMaxViewNumber || view >= kViewTableSize) {
        --mInfoCount;
        unlock();
        return 0;
    }
    const uint32_t first = mViews[view - 1] >> 16;
    const KxMatrix44& transform = !isIdentity(mMover) ? mMover : mOrigin;
    const bool moved = !isIdentity(transform);

    Candidate candidates[kMaxCandidates];
    uint32_t count = 0;
    auto consider = [&](const KxVector4(&corners)[4]) {
        if (count >= kMaxCandidates)
            return;
        Candidate& c = candidates[count];
        for (int i = 0; i < 4; ++i)
            c.corners[i] = moved ? transform.transformPoint(xyz(corners[i])) : xyz(corners[i]);
        if (buildPlanes(c.corners, vp, inverseVp, c.planes))
            ++count;
    };
    for (uint32_t i = 0; i < mOccluderNum; ++i) {
        if (mpOccluders[i]->getShown())
            consider(mpOccluders[i]->mQuad);
    }
    for (uint32_t i = 0; mpOccluder && i < mpOccluder->getQuadNum(); ++i) {
        if (const rOccluder::cQuad* quad = mpOccluder->getQuad(i); quad->mActive)
            consider(quad->mQuad);
    }

    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t j = 0; j < count && !candidates[i].dropped; ++j) {
            if (j == i)
                continue;
            const uint32_t hidden = hiddenCorners(candidates[i], candidates[j]);
            if (hidden == 0xF)
                candidates[i].dropped = true;
            else if (mbTrimming && !candidates[j].dropped && hidden != 0)
                trim(candidates[i], hidden, candidates[j], vp, inverseVp);
        }
    }

    uint32_t end = first;
    for (uint32_t i = 0; i < count; ++i) {
        if (candidates[i].dropped)
            continue;
        if (end + kPlanesPerOccluder > kMaxPlanes) {
            // Not every plane fits: no occlusion rather than a partial view.
            end = first;
            break;
        }
        for (const KxVector4& plane : candidates[i].planes)
            mPlanes[end++] = plane;
    }
    if (end == first) {
        --mInfoCount;
        unlock();
        return 0;
    }
    mViews[view] = first | end << 16;
    unlock();
    return view;
}

sOccluder::PlaneRange sOccluder::getView(uint32_t view) const
{
    if (view == 0 || view >= kViewTableSize)
        return {};
    const uint32_t first = mViews[view] & 0xFFFF;
    const uint32_t end = mViews[view] >> 16;
    if (end <= first || end > kMaxPlanes)
        return {};
    return {mPlanes + first, end - first};
}
