#include "engine/effect/adhesion.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/float_convert.h"

KX_DTI_DEFINE(uAdhesion, cUnit, 0, 0)

namespace {

KxVector3 crossOf(const KxVector3& a, const KxVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Unit length, or as it is when shorter than FLT_EPSILON.
KxVector3 unitOrSame(const KxVector3& v)
{
    const float length = std::sqrt(v.dot(v));
    return length < FLT_EPSILON ? v : KxVector3{v.x / length, v.y / length, v.z / length};
}

KxVector4 homogeneous(const KxVector3& p, const KxMatrix44& m)
{
    const KxVector4 h = m.transform({p, 1.0f});
    return {h.x / h.w, h.y / h.w, h.z / h.w, 1.0f};
}

constexpr float kInside = 0.9999f;
constexpr float kEdgeMin = 0.0001f;
// A clipped triangle keeps at most its corners, two points per square
// side and the square's corners.
constexpr uint32_t kPolygonMax = 16;

} // namespace

uAdhesion::uAdhesion()
{
    mDrawMode = 7;
}

uAdhesion::~uAdhesion() = default;

void uAdhesion::registerProperties(KxPropertyList* list)
{
    cUnit::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mLightGroup", mLightGroup));
}

void uAdhesion::freePools()
{
    mpDecals.reset();
    mpFreeDecals.reset();
    mpFragments.reset();
    mpFreeFragments.reset();
    mpFreeDecalTop = nullptr;
    mpFreeFragmentTop = nullptr;
    mpLive = nullptr;
    mDecalCapacity = mFragmentCapacity = 0;
}

bool uAdhesion::allocPools(uint32_t decals, uint32_t fragments)
{
    freePools();
    if (decals) {
        mpDecals.reset(new (std::nothrow) Decal[decals]);
        mpFreeDecals.reset(new (std::nothrow) Decal*[decals]);
    }
    if (fragments) {
        mpFragments.reset(new (std::nothrow) Fragment[fragments]);
        mpFreeFragments.reset(new (std::nothrow) Fragment*[fragments]);
    }
    if ((decals && (!mpDecals || !mpFreeDecals)) || (fragments && (!mpFragments || !mpFreeFragments))) {
        freePools();
        return false;
    }
    mDecalCapacity = decals;
    mFragmentCapacity = fragments;
    resetPools();
    return true;
}

void uAdhesion::resetPools()
{
    for (uint32_t i = 0; i < mDecalCapacity; ++i)
        mpFreeDecals[i] = &mpDecals[i];
    mpFreeDecalTop = mpFreeDecals.get() + mDecalCapacity;
    for (uint32_t i = 0; i < mFragmentCapacity; ++i)
        mpFreeFragments[i] = &mpFragments[i];
    mpFreeFragmentTop = mpFreeFragments.get() + mFragmentCapacity;
    mpLive = nullptr;
}

uAdhesion::Decal* uAdhesion::getDecal(int32_t decal) const
{
    return decal >= 0 && uint32_t(decal) < mDecalCapacity ? &mpDecals[decal] : nullptr;
}

uAdhesion::Fragment* uAdhesion::getFragment(int32_t fragment) const
{
    return fragment >= 0 && uint32_t(fragment) < mFragmentCapacity ? &mpFragments[fragment] : nullptr;
}

int32_t uAdhesion::allocDecal()
{
    if (!mpDecals || mpFreeDecalTop == mpFreeDecals.get())
        return -1;
    Decal* d = *--mpFreeDecalTop;
    *d = Decal();
    return int32_t(d - mpDecals.get());
}

int32_t uAdhesion::allocFragment(int32_t decal)
{
    Decal* d = getDecal(decal);
    if (!d || !mpFragments || mpFreeFragmentTop == mpFreeFragments.get())
        return -1;
    Fragment* f = *--mpFreeFragmentTop;
    const auto texture = [](const Fragment* g) { return reinterpret_cast<uintptr_t>(g->mpDecal->mpTexture[0]); };
    const uintptr_t key = reinterpret_cast<uintptr_t>(d->mpTexture[0]);
    // The anchor: the last fragment before the first of a higher texture,
    // the first of the same texture when there is one.
    Fragment* anchor = nullptr;
    for (Fragment* g = mpLive; g; g = g->mpNext) {
        if (texture(g) == key) {
            anchor = g;
            break;
        }
        if (texture(g) > key)
            break;
        anchor = g;
    }
    Fragment* after = nullptr;
    if (anchor && texture(anchor) == key) {
        // Among that texture's fragments, after the decals not above this one.
        if (anchor->mpDecal > d) {
            after = anchor->mpPrev;
        } else {
            after = anchor;
            for (Fragment* g = anchor->mpNext; g && texture(g) == key && g->mpDecal <= d; g = g->mpNext) {
                after = g;
                if (g->mpDecal == d)
                    break;
            }
            while (after->mpNext && after->mpNext->mpDecal == d && texture(after->mpNext) == key)
                after = after->mpNext;
        }
    } else {
        after = anchor;
    }
    f->mpDecal = d;
    f->mpPrev = after;
    f->mpNext = after ? after->mpNext : mpLive;
    if (f->mpNext)
        f->mpNext->mpPrev = f;
    if (after)
        after->mpNext = f;
    else
        mpLive = f;
    return int32_t(f - mpFragments.get());
}

void uAdhesion::setProjector(int32_t decal, const KxMatrix44& matrix, const KxVector3& direction)
{
    Decal* d = getDecal(decal);
    if (!d)
        return;
    // Clip space to texture space: u = x/2 + 1/2, v = 1/2 - y/2.
    const KxMatrix44 toTexture({0.5f, 0.0f, 0.0f, 0.0f}, {0.0f, -0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                               {0.5f, 0.5f, 0.0f, 1.0f});
    d->mProjector = matrix * toTexture;
    const KxVector3 facing = unitOrSame(direction);
    d->mFacing = {-facing.x, -facing.y, -facing.z, 0.0f};
    const KxVector4 reference = homogeneous({1.0f, 0.0f, 0.0f}, matrix);
    d->mReference = {reference.x, reference.y, reference.z, 0.0f};
}

void uAdhesion::setTextures(int32_t decal, const void* first, const void* second, const void* third)
{
    Decal* d = getDecal(decal);
    if (!d)
        return;
    d->mpTexture[0] = first;
    d->mpTexture[1] = second;
    d->mpTexture[2] = third;
    d->mRenderState &= 0x3FFFFFFFu;
    d->mRenderState2 = second ? (d->mRenderState2 | 0x80u) : (d->mRenderState2 & ~0x80u);
}

void uAdhesion::setTangentFlags(int32_t decal, uint32_t a, uint32_t b)
{
    if (Decal* d = getDecal(decal))
        d->mFlags = uint8_t((d->mFlags & ~(DECAL_TANGENT_SIGN | DECAL_TANGENT_NEGATE)) | (a & 1) << 5 | (b & 1) << 6);
}

void uAdhesion::setParams(int32_t decal, float a, uint32_t mode, float b, float x, float y, float z)
{
    Decal* d = getDecal(decal);
    if (!d)
        return;
    d->mParamA = a;
    d->mFlags = uint8_t((d->mFlags & ~0xFu) | (mode < 4 ? mode : 3));
    d->mParamB = truncToInt32(b);
    d->mBlock[0] = x;
    d->mBlock[1] = y;
    d->mBlock[2] = z;
}

void uAdhesion::setColor(int32_t decal, uint32_t colour)
{
    if (Decal* d = getDecal(decal))
        d->mColour = colour;
}

void uAdhesion::setUVRect(int32_t decal, float uMin, float vMin, float uMax, float vMax)
{
    if (Decal* d = getDecal(decal)) {
        d->mUVRect[0] = uMin;
        d->mUVRect[1] = vMin;
        d->mUVRect[2] = uMax;
        d->mUVRect[3] = vMax;
    }
}

void uAdhesion::setRenderStates(int32_t decal, uint32_t state, uint32_t state2)
{
    if (Decal* d = getDecal(decal)) {
        d->mRenderState = state;
        d->mRenderState2 = state2;
    }
}

void uAdhesion::setWordParam(int32_t decal, uint16_t value)
{
    if (Decal* d = getDecal(decal))
        d->mWordParam = value;
}

void uAdhesion::setByteParam(int32_t decal, uint8_t value)
{
    if (Decal* d = getDecal(decal))
        d->mByteParam = value;
}

void uAdhesion::setIntParam(int32_t decal, int32_t value)
{
    if (Decal* d = getDecal(decal))
        d->mIntParam = value;
}

bool uAdhesion::addTriangle(int32_t decal, const KxMatrix44& matrix, const KxVector3& c0, const KxVector3& c1,
                            const KxVector3& c2, const KxVector3& normal, float lift)
{
    const KxMatrix44 inverse = matrix.getInverse();
    const KxVector4 a = homogeneous({1.0f, 0.0f, 0.5f}, inverse);
    const KxVector4 b = homogeneous({0.0f, 0.0f, 0.5f}, inverse);
    const KxVector3 tangent = unitOrSame({a.x - b.x, a.y - b.y, a.z - b.z});

    const KxVector3 corner[3] = {c0, c1, c2};
    KxVector4 projected[3];
    KxVector3 points[kPolygonMax];
    uint32_t count = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        projected[i] = homogeneous(corner[i], matrix);
        if (std::fabs(projected[i].x) <= 1.0f && std::fabs(projected[i].y) <= 1.0f) {
            points[count++] = corner[i];
            projected[i].x = std::fmin(std::fmax(projected[i].x, -kInside), kInside);
            projected[i].y = std::fmin(std::fmax(projected[i].y, -kInside), kInside);
        }
    }
    if (count < 3) {
        // Edges across the square's sides.
        for (uint32_t e = 0; e < 3; ++e) {
            const KxVector4& p0 = projected[e];
            const KxVector4& p1 = projected[(e + 1) % 3];
            const KxVector3& w0 = corner[e];
            const KxVector3 span = corner[(e + 1) % 3] - w0;
            const float dx = p1.x - p0.x, dy = p1.y - p0.y;
            for (const float side : {1.0f, -1.0f}) {
                if (std::fabs(dx) > kEdgeMin) {
                    const float t = (side - p0.x) / dx;
                    if (t >= 0.0f && t <= 1.0f && std::fabs(p0.y + t * dy) <= 1.0f && count < kPolygonMax)
                        points[count++] = {w0.x + span.x * t, w0.y + span.y * t, w0.z + span.z * t};
                }
            }
            for (const float side : {1.0f, -1.0f}) {
                if (std::fabs(dy) > kEdgeMin) {
                    const float t = (side - p0.y) / dy;
                    if (t >= 0.0f && t <= 1.0f && std::fabs(p0.x + t * dx) <= 1.0f && count < kPolygonMax)
                        points[count++] = {w0.x + span.x * t, w0.y + span.y * t, w0.z + span.z * t};
                }
            }
        }
        // Square corners strictly inside the projected triangle.
        const auto edge = [&](const KxVector4& p, const KxVector4& q, float x, float y) {
            return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
        };
        const float orientation = edge(projected[0], projected[1], projected[2].x, projected[2].y);
        // The projected plane z = z0 + gx (x - x0) + gy (y - y0).
        const KxVector3 e1{projected[1].x - projected[0].x, projected[1].y - projected[0].y,
                           projected[1].z - projected[0].z};
        const KxVector3 e2{projected[2].x - projected[0].x, projected[2].y - projected[0].y,
                           projected[2].z - projected[0].z};
        const KxVector3 n = crossOf(e1, e2);
        static constexpr float kSquare[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (const auto& s : kSquare) {
            if (orientation == 0.0f || n.z == 0.0f)
                break;
            const float sign = orientation > 0.0f ? 1.0f : -1.0f;
            bool inside = true;
            for (uint32_t k = 0; k < 3 && inside; ++k)
                inside = edge(projected[k], projected[(k + 1) % 3], s[0], s[1]) * sign > 0.0f;
            if (!inside || count >= kPolygonMax)
                continue;
            const float z = projected[0].z - (n.x * (s[0] - projected[0].x) + n.y * (s[1] - projected[0].y)) / n.z;
            const KxVector4 w = homogeneous({s[0], s[1], z}, inverse);
            points[count++] = {w.x, w.y, w.z};
        }
    }
    if (getFreeFragmentNum() < count)
        return false;
    if (count < 3)
        return true;
    // Order the points around point 0 by how many others lie on their
    // positive side.
    uint32_t rank[kPolygonMax] = {};
    for (uint32_t i = 1; i < count; ++i) {
        for (uint32_t j = i + 1; j < count; ++j) {
            if (normal.dot(crossOf(points[i] - points[0], points[j] - points[0])) > 0.0f)
                ++rank[i];
            else
                ++rank[j];
        }
    }
    for (uint32_t pass = 1; pass < count; ++pass) {
        for (uint32_t i = 1; i + 1 < count; ++i) {
            if (rank[i + 1] < rank[i]) {
                std::swap(rank[i], rank[i + 1]);
                std::swap(points[i], points[i + 1]);
            }
        }
    }
    const KxVector3 rise{normal.x * lift, normal.y * lift, normal.z * lift};
    for (uint32_t i = 1; i + 1 < count; ++i) {
        Fragment* f = getFragment(allocFragment(decal));
        if (!f)
            continue;
        const KxVector3 fan[3] = {points[0], points[i], points[i + 1]};
        for (uint32_t k = 0; k < 3; ++k)
            f->mVertex[k] = {fan[k].x + rise.x, fan[k].y + rise.y, fan[k].z + rise.z, 0.0f};
        f->mNormal = normal;
        f->mTangent = tangent;
    }
    return true;
}

KxVector4 uAdhesion::foldOntoPlane(const KxVector4& plane, const KxVector3& direction, const KxVector3& x)
{
    // The plane's offset scales with its normal, so the plane stays put.
    const KxVector3 rawNormal{plane.x, plane.y, plane.z};
    const float length = std::sqrt(rawNormal.dot(rawNormal));
    const float dist = length < FLT_EPSILON ? plane.w : plane.w / length;
    const KxVector3 n = unitOrSame(rawNormal);
    const KxVector3 d = unitOrSame(direction);
    const float c = n.dot(d);
    if (c > kInside || c < -kInside)
        return {x, 0.0f};
    const KxVector3 axis = crossOf(d, n);
    const KxVector3 foot = crossOf(d, axis);
    const float u = -(n.dot(x) + dist) / n.dot(foot);
    const KxVector3 y{x.x + foot.x * u, x.y + foot.y * u, x.z + foot.z * u};
    const KxVector3 a = unitOrSame(axis);
    const float half = std::acos(c) * 0.5f;
    const float s = std::sin(half);
    KxMatrix44 turn;
    turn.setQuaternion({a.x * s, a.y * s, a.z * s, std::cos(half)});
    const KxVector3 turned = turn.transformVector(x - y);
    return {y.x + turned.x, y.y + turned.y, y.z + turned.z, 0.0f};
}
