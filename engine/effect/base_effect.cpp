#include "engine/effect/base_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_list.h"
#include "engine/effect/effect_random.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/particle_camera.h"
#include "engine/framework/camera.h"
#include "engine/framework/camera_system.h"
#include "engine/framework/main_system.h"
#include "engine/framework/resource.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/model/model.h"
#include "engine/render/draw.h"

KX_DTI_DEFINE(uBaseEffect, uCoord, 0, 0)

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

float mainFps()
{
    return sMain::mpInstance ? sMain::mpInstance->getFps() : 60.0f;
}

// List attribute record fields.
constexpr uint32_t kAttrFlags = 0;
constexpr uint32_t kAttrDrawGroup = 4;
constexpr uint32_t kAttrModes = 6;
constexpr uint32_t kAttrFlagDrawGroup = 0x1;
constexpr uint32_t kAttrFlagBoundary = 0x2;
constexpr uint32_t kDrawGroupMask = 0x3FF;
constexpr uint32_t kAttrCulling = 8;
constexpr uint32_t kAttrFlagScaleRadius = 0x20;
// Culling record: box min, box max, radius, squared distance limit.
constexpr uint32_t kCullMax = 16;
constexpr uint32_t kCullRadius = 32;
constexpr uint32_t kCullDistance = 36;
constexpr uint32_t kCullSphere = 1;
constexpr uint32_t kCullBox = 2;
constexpr uint32_t kCullDistanceTest = 4;

const rEffectList* asEffectList(const cResource* resource)
{
    return resource && resource->isKindOf(&rEffectList::DTI()) ? static_cast<const rEffectList*>(resource) : nullptr;
}

void holdList(cResource* resource, bool hold)
{
    const rEffectList* list = asEffectList(resource);
    if (!list)
        return;
    rEffectList* held = const_cast<rEffectList*>(list);
    if (hold)
        held->holdByUnit();
    else
        held->releaseByUnit();
}

// The 3x3 inverse; the identity when the determinant is 0.
KxMatrix44 invert3x3(const KxMatrix44& p)
{
    const float(&m)[4][4] = p.m;
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    KxMatrix44 r;
    if (det == 0.0f)
        return r;
    const float k = 1.0f / det;
    r.m[0][0] = c00 * k;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
    r.m[1][0] = c01 * k;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
    r.m[2][0] = c02 * k;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
    return r;
}

KxVector3 normalizedOrSame(const KxVector3& v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len >= kEpsilon ? KxVector3{v.x / len, v.y / len, v.z / len} : v;
}

KxVector3 cross(const KxVector3& a, const KxVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

KxMatrix44 rotationOf(const KxQuaternion& q)
{
    KxMatrix44 r;
    r.setQuaternion(q);
    return r;
}

} // namespace

KxMatrix44 effectParentMatrix(cUnit* parent, int32_t joint)
{
    if (!parent || !parent->isKindOf(&uCoord::DTI()))
        return KxMatrix44::IDENTITY;
    // A model answers its joint's matrix through its joint number table.
    if (joint >= 0 && parent->isKindOf(&uModel::DTI()))
        return *static_cast<uModel*>(parent)->getJointMatrix(joint);
    uCoord* coord = static_cast<uCoord*>(parent);
    return joint >= 0 ? coord->getWorldMatrix(joint) : coord->getWorldMatrixRef();
}

uBaseEffect::uBaseEffect()
    : mBaseFps(mainFps()), mModes((8u << MODE_CULLING_GROUP_SHIFT) |
                                  (std::min<uint32_t>(sEffect::mpInstance ? sEffect::mpInstance->mEffectVolume : 2, 2)
                                   << MODE_PARTICLE_VOLUME_SHIFT) |
                                  (2u << MODE_FILTER_VOLUME_SHIFT) | (2u << MODE_LIFE_FRAME_VOLUME_SHIFT))
{
    mWorldMatrix = mBaseMatrix;
    std::fill(mTransparency, mTransparency + kViewNum, 1.0f);
}

uBaseEffect::~uBaseEffect()
{
    if (mpResource) {
        holdList(mpResource, false);
        mpResource->release();
    }
}

const char* uBaseEffect::getName()
{
    if (!mpResource)
        return getDTI()->getName();
    const char* path = mpResource->getPath();
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

void uBaseEffect::shiftOrigin(const KxVector3& offset, uint32_t)
{
    mPos = {mPos.x + offset.x, mPos.y + offset.y, mPos.z + offset.z};
    for (KxMatrix44* m : {&mBaseMatrix, &mWorldMatrix}) {
        m->m[3][0] += offset.x;
        m->m[3][1] += offset.y;
        m->m[3][2] += offset.z;
    }
}

void uBaseEffect::setParent(cUnit* parent, int32_t joint)
{
    setParent(parent);
    mParentNo = joint;
}

void uBaseEffect::setParent(cUnit* parent)
{
    mModes &= ~MODE_PLACEMENT_LOST;
    mpParent = parent;
}

void uBaseEffect::setResource(cResource* resource)
{
    if (mpResource) {
        holdList(mpResource, false);
        mpResource->release();
    }
    mpResource = resource;
    applyListAttributes();
    if (resource) {
        resource->addRef();
        holdList(resource, true);
        const rEffectList* list = asEffectList(resource);
        mBaseFps = list ? list->getBaseFps() : mainFps();
    } else {
        mEffectFlags |= EF_NO_RESOURCE;
        mBaseFps = mainFps();
    }
}

void uBaseEffect::clear()
{
    if (mpResource) {
        holdList(mpResource, false);
        mpResource->release();
        mpResource = nullptr;
    }
    mEffectFlags &= ~((1u << 25) | (1u << 27));
    mTimer = 0;
    mStepCount = 0;
}

void uBaseEffect::resetTiming()
{
    mModes &= ~MODE_PLACEMENT_LOST;
    mEffectFlags &= ~(EF_SLEEP | EF_RESTART | EF_END_REQUEST | (0x1Fu << 24));
    mEffectFlags |= EF_FIRST_UPDATE;
    mTimeInterpolationRate = 1.0f;
    mInterpolation256 = 256;
    mTimer = 0;
    mStepCount = 0;
}

void uBaseEffect::updateTimeRate()
{
    const float effectFps = sEffect::mpInstance ? sEffect::mpInstance->getEffectFps() : 60.0f;
    mDeltaTimeRate = mBaseFps / effectFps * mDeltaTimeCoef * mDeltaTime;
}

void uBaseEffect::end()
{
    mEffectFlags &= ~EF_END_REQUEST;
    if (mEffectFlags & EF_SCHEDULER)
        setSleepMode(true);
    else
        kill();
}

bool uBaseEffect::endByEndType()
{
    switch (getEndType()) {
        case 0:
            finish();
            return false;
        case 1:
            return true;
        case 2:
            keepHoldOff();
            return false;
        default:
            return false;
    }
}

void uBaseEffect::reactByEndType()
{
    switch (getEndType()) {
        case 0:
            finish();
            break;
        case 1:
            mEffectFlags |= EF_END_REQUEST;
            break;
        case 2:
            keepHoldOff();
            break;
        default:
            break;
    }
}

void uBaseEffect::applyListAttributes()
{
    mModes &= ~MODE_LIST_CULLING;
    const rEffectList* list = asEffectList(mpResource);
    const uint32_t at = list ? list->getBlockOffset(rEffectList::BLOCK_ATTRIBUTE) : 0;
    if (at == 0)
        return;
    const uint32_t flags = list->readU8(at + kAttrFlags);
    const uint32_t modes = list->readU8(at + kAttrModes);
    if (flags & kAttrFlagDrawGroup)
        setDrawView(list->readU16(at + kAttrDrawGroup) & kDrawGroupMask);
    if (flags & kAttrFlagBoundary)
        setMode(MODE_BOUNDARY_TYPE_SHIFT, modes & 0xF);
    if (modes >> 4)
        mModes |= MODE_LIST_CULLING;
}

void uBaseEffect::setAxisType(uint32_t type)
{
    mAxisRelation = uint8_t((mAxisRelation & 0xF0) | (type & 0xF));
    if (getAxisType() != kAxisKeep)
        setDir(mDir);
}

void uBaseEffect::setDir(const KxVector3& dir)
{
    mDir = dir;
    if (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f)
        return;
    KxVector3 d = dir;
    if (mpParent && mpParent->isActive() && getRelationType() <= 1) {
        const KxMatrix44 inverse = invert3x3(effectParentMatrix(mpParent, mParentNo));
        d = normalizedOrSame(inverse.transformVector(d));
    }
    const KxVector4 a4 = axisByCode(getAxisType());
    const KxVector3 axis{a4.x, a4.y, a4.z};
    const float dot = axis.x * d.x + axis.y * d.y + axis.z * d.z;
    if (dot >= -0.999f) {
        const float s = std::sqrt((dot + 1.0f) * 2.0f);
        const KxVector3 c = cross(axis, d);
        mQuat = {c.x / s, c.y / s, c.z / s, s * 0.5f};
        return;
    }
    KxVector3 aux{0.0f, 0.0f, 1.0f};
    if (std::fabs(axis.x) < 0.01f)
        aux = {1.0f, 0.0f, 0.0f};
    else if (std::fabs(axis.y) < 0.01f)
        aux = {0.0f, 1.0f, 0.0f};
    const KxVector3 turn = normalizedOrSame(cross(axis, aux));
    mQuat = {turn.x, turn.y, turn.z, 0.0f};
}

void uBaseEffect::setParticleVolume(uint32_t volume)
{
    const uint32_t system = sEffect::mpInstance ? sEffect::mpInstance->mEffectVolume : 2;
    setMode(MODE_PARTICLE_VOLUME_SHIFT, volume == 3 ? 3 : std::min(volume, system));
}

void uBaseEffect::setTransparency(float value)
{
    std::fill(mTransparency, mTransparency + kViewNum, value);
}

void uBaseEffect::takePlacementFromBase()
{
    mQuat = rotationToQuaternion(mBaseMatrix);
    mPos = {mBaseMatrix.m[3][0], mBaseMatrix.m[3][1], mBaseMatrix.m[3][2]};
}

void uBaseEffect::composeWorldFromBase()
{
    const float scale[3] = {mScale.x, mScale.y, mScale.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            mWorldMatrix.m[r][c] = mBaseMatrix.m[r][c] * scale[r];
    mWorldMatrix.setRow(3, mBaseMatrix.getRow(3));
}

void uBaseEffect::composeBaseOnParent()
{
    const KxMatrix44 r = rotationOf(mQuat);
    if (getRelationType() == 3) {
        mBaseMatrix = r;
    } else {
        const KxMatrix44 p = effectParentMatrix(mpParent, mParentNo);
        mBaseMatrix = getRelationType() == 2 ? r : r * p;
        mPos = p.transformPoint(mOfs);
    }
    mBaseMatrix.setRow(3, {mPos, 1.0f});
}

void uBaseEffect::updateWorldMatrix()
{
    if (mpParent && !mpParent->isActive()) {
        setParent(nullptr);
        takePlacementFromBase();
        reactByEndType();
        mModes |= MODE_PLACEMENT_LOST;
    } else if (mpParent) {
        composeBaseOnParent();
        if (!isParentValid())
            reactByEndType();
    } else {
        mBaseMatrix = rotationOf(mQuat);
        mBaseMatrix.setRow(3, {mPos, 1.0f});
    }
    composeWorldFromBase();
}

void uBaseEffect::placeAt(const KxQuaternion& rotation, const KxVector3& position, uint32_t order)
{
    setParent(nullptr);
    mParentNo = -1;
    mOfs = {0.0f, 0.0f, 0.0f};
    mPos = position;
    mQuat = rotation;
    mBaseMatrix = rotationOf(rotation);
    mBaseMatrix.setRow(3, {position, 1.0f});
    mOrder = uint16_t(order);
}

void uBaseEffect::placeOnParent(const KxQuaternion& rotation, cUnit* parent, int32_t joint, const KxVector3& offset,
                                uint32_t order)
{
    setParent(parent, joint);
    mOfs = offset;
    mQuat = rotation;
    if (parent && parent->isActive()) {
        composeBaseOnParent();
    } else {
        mBaseMatrix = rotationOf(rotation);
        mBaseMatrix.setRow(3, {offset, 1.0f});
    }
    mOrder = uint16_t(order);
}

void uBaseEffect::placeWithMatrix(const KxMatrix44& matrix, const KxVector3& offset, uint32_t order)
{
    mBaseMatrix = matrix;
    mWorldMatrix = matrix;
    mOfs = offset;
    takePlacementFromBase();
    mOrder = uint16_t(order);
}

void uBaseEffect::placeAtWithDir(const KxVector3& dir, const KxVector3& position, uint32_t order, uint32_t axisType)
{
    placeAt(KxQuaternion::IDENTITY, position, order);
    mAxisRelation = uint8_t((mAxisRelation & 0xF0) | (axisType & 0xF));
    setDir(dir);
}

void uBaseEffect::placeOnParentWithDir(const KxVector3& dir, cUnit* parent, int32_t joint, const KxVector3& offset,
                                       uint32_t order, uint32_t axisType)
{
    placeOnParent(KxQuaternion::IDENTITY, parent, joint, offset, order);
    mAxisRelation = uint8_t((mAxisRelation & 0xF0) | (axisType & 0xF));
    setDir(dir);
}

// ---- Quad and colour helpers ----

void uBaseEffect::makeTexFlags(uint32_t (&outRecord)[2], const uint32_t (&record)[2], uint32_t flags)
{
    outRecord[0] = record[0];
    outRecord[1] = record[1];
    if (flags & 0x200)
        outRecord[0] |= 1u << 27;
    if (flags & 0x100)
        outRecord[0] |= 1u << 26;
    if (flags & 0x1000)
        outRecord[0] |= 1u << 28;
}

uint32_t uBaseEffect::randomizeFlips(uint32_t flags, int32_t& cursor)
{
    static constexpr uint32_t kRule[3][2] = {{0x10, 0x4}, {0x800, 0x200}, {0x400, 0x100}};
    uint32_t out = flags;
    for (const auto& rule : kRule) {
        if ((flags & rule[0]) && (drawRandomU32(cursor) & 1))
            out |= rule[1];
    }
    return out;
}

void uBaseEffect::makeQuadCorners(KxVector4 (&outCorners)[4], uint32_t pivot, uint32_t plane, const KxVector3& position,
                                  const float (&cornerScale)[4], const KxMatrix44& matrix, float a, float b,
                                  const PatternSize* pattern, uint32_t flags)
{
    // x and y ranges per pivot type 0-8, in units of a and b.
    static constexpr float kRange[9][4] = {
        {-1, 1, -1, 1}, {0, 2, -2, 0}, {-2, 0, -2, 0}, {0, 2, 0, 2},   {-2, 0, 0, 2},
        {-1, 1, -2, 0}, {-1, 1, 0, 2}, {0, 2, -1, 1},  {-2, 0, -1, 1},
    };
    float xl = 0.0f, xh = 0.0f, yl = 0.0f, yh = 0.0f;
    if (pivot < 9) {
        xl = kRange[pivot][0] * a;
        xh = kRange[pivot][1] * a;
        yl = kRange[pivot][2] * b;
        yh = kRange[pivot][3] * b;
    } else if (pivot == 9) {
        float u = 1.0f, v = 1.0f;
        if (pattern) {
            u = 2.0f * position.x / pattern->width;
            v = 2.0f * position.y / pattern->height;
        }
        if (flags & 0x100)
            u = 2.0f - u;
        if (flags & 0x200)
            v = 2.0f - v;
        if (flags & 0x1000) {
            const float t = u;
            u = v;
            v = 2.0f - t;
        }
        xl = -u * a;
        xh = (2.0f - u) * a;
        yl = (v - 2.0f) * b;
        yh = v * b;
    }
    const float corner2d[4][2] = {{xl, yh}, {xh, yh}, {xl, yl}, {xh, yl}};
    static constexpr int kTurnedSlot[4] = {1, 3, 0, 2};
    for (int i = 0; i < 4; ++i) {
        const float x = corner2d[i][0], y = corner2d[i][1];
        KxVector3 p{0.0f, 0.0f, 0.0f};
        switch (plane) {
            case 0:
                p = {0.0f, x, y};
                break;
            case 1:
                p = {0.0f, -x, y};
                break;
            case 2:
                p = {-x, 0.0f, y};
                break;
            case 3:
                p = {x, 0.0f, y};
                break;
            case 4:
            case 6:
                p = {x, y, 0.0f};
                break;
            case 5:
                p = {-x, y, 0.0f};
                break;
            default:
                break;
        }
        const float s = cornerScale[i];
        const KxVector3 w = matrix.transformPoint({p.x * s, p.y * s, p.z * s});
        outCorners[(flags & 0x1000) ? kTurnedSlot[i] : i] = {w, 1.0f};
    }
}

uint32_t uBaseEffect::pickColor(uint32_t lo, uint32_t hi, uint32_t flags, int32_t& cursor)
{
    if ((flags & 0xF) == 0) {
        if ((flags & 0x20) && (drawRandomU32(cursor) & 1) == 0)
            return hi;
        return lo;
    }
    float r[4];
    if (flags & 0x10) {
        // Draws serve channels 3, 2, 1, 0 in that order.
        for (int c = 3; c >= 0; --c)
            r[c] = drawRandomF32(cursor);
    } else {
        r[0] = r[1] = r[2] = r[3] = drawRandomF32(cursor);
    }
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const int32_t l = int32_t((lo >> (8 * c)) & 0xFF);
        const int32_t h = int32_t((hi >> (8 * c)) & 0xFF);
        const int32_t k = int32_t(r[c] * 256.0f);
        const uint32_t channel = uint32_t(l + (((h - l) * k) >> 8)) & 0xFF;
        out |= channel << (8 * c);
    }
    return out;
}

uint32_t uBaseEffect::makeDrawFlags(const uBaseEffect& effect, const uint8_t* body, uint32_t bodySize)
{
    auto u8 = [&](uint32_t at) -> uint32_t { return body && at < bodySize ? body[at] : 0; };
    auto u16 = [&](uint32_t at) -> uint32_t { return u8(at) | u8(at + 1) << 8; };
    auto u32 = [&](uint32_t at) -> uint32_t { return u16(at) | u16(at + 2) << 16; };
    constexpr uint32_t kVbInvalid = 1u << 8;
    constexpr uint32_t kNoFog = 1u << 9;
    const uint32_t f = u32(4);
    const bool v = (u8(22) != 0 || u8(23) != 0) && !effect.hasEffectFlag(kVbInvalid);
    uint32_t out = 0;
    if (f & 0xC00000)
        out |= 0x20000;
    if (effect.hasEffectFlag(kNoFog) || (f & 0x1000))
        out |= 0x1000;
    static constexpr uint32_t kCopy[][2] = {{0x4000000, 0x10}, {0x4, 0x100},           {0x20, 0x2},      {0x80, 0x8},
                                            {0x2000, 0x40000}, {0x8000000, 0x4000000}, {0x80000000, 0x4}};
    for (const auto& row : kCopy) {
        if (f & row[0])
            out |= row[1];
    }
    const uint32_t vb = v ? 0x200 : 0;
    if (u8(2) & 0x2) {
        out |= 0x20;
    } else if (f & (0x20000000 | 0x40000000 | 0x10)) {
        out |= 0x1;
        if (f & 0x20000000)
            out |= 0x1000000;
        else if (f & 0x40000000)
            out |= 0x2000000;
        out |= vb;
    } else if (f & 0x4000) {
        out |= 0x200000 | vb;
    } else if (f & 0x1000000) {
        out |= 0x1000000 | vb;
    } else if (f & 0x2000000) {
        out |= 0x2000000 | vb;
    } else if (f & 0x10000000) {
        out |= 0x200001;
    } else if (v) {
        out |= (f & 0x400) ? 0x800 : (f & 0x800) ? 0x400 : (f & 0x8) ? 0x100000 : 0x200;
    }
    const uint32_t link = u16(60);
    if (link != 0)
        out |= u32(link) == 1 ? 0x20000000 : 0x40000000;
    return out;
}

struct uBaseEffect::CullRecord {
    const rEffectList* list = nullptr;
    uint64_t at = 0;
    uint32_t tests = 0;
    float scale = 1.0f;
};

bool uBaseEffect::cullRecord(CullRecord& out) const
{
    if (!(mModes & MODE_LIST_CULLING))
        return false;
    const rEffectList* list = asEffectList(mpResource);
    const uint32_t attr = list ? list->getBlockOffset(rEffectList::BLOCK_ATTRIBUTE) : 0;
    const uint32_t link = attr ? list->readU16(attr + kAttrCulling) : 0;
    if (!link)
        return false;
    out.list = list;
    out.at = uint64_t(attr) + link;
    out.tests = list->readU8(attr + kAttrModes) >> 4;
    if (list->readU8(attr + kAttrFlags) & kAttrFlagScaleRadius) {
        out.scale = std::max({mScale.x, mScale.y, mScale.z});
    } else {
        float longest = 0.0f;
        for (int r = 0; r < 3; ++r)
            longest = std::max(longest, mBaseMatrix.m[r][0] * mBaseMatrix.m[r][0] +
                                            mBaseMatrix.m[r][1] * mBaseMatrix.m[r][1] +
                                            mBaseMatrix.m[r][2] * mBaseMatrix.m[r][2]);
        out.scale = std::sqrt(longest);
    }
    return true;
}

template <class SphereTest, class BoxTest>
bool uBaseEffect::isCulledBy(const KxVector3& viewPosition, bool hasView, SphereTest sphere, BoxTest box) const
{
    CullRecord c;
    if (!cullRecord(c))
        return false;
    const KxVector3 at{mWorldMatrix.m[3][0], mWorldMatrix.m[3][1], mWorldMatrix.m[3][2]};
    if ((c.tests & kCullDistanceTest) && hasView) {
        const KxVector3 d = at - viewPosition;
        if (d.x * d.x + d.y * d.y + d.z * d.z > c.list->readF32(c.at + kCullDistance))
            return true;
    }
    if ((c.tests & kCullSphere) && sphere(at, c.list->readF32(c.at + kCullRadius) * c.scale))
        return false;
    if (c.tests & kCullBox) {
        const KxVector3 lo{c.list->readF32(c.at), c.list->readF32(c.at + 4), c.list->readF32(c.at + 8)};
        const KxVector3 hi{c.list->readF32(c.at + kCullMax), c.list->readF32(c.at + kCullMax + 4),
                           c.list->readF32(c.at + kCullMax + 8)};
        if (box(at + lo * c.scale, at + hi * c.scale))
            return false;
    }
    return (c.tests & (kCullSphere | kCullBox)) != 0;
}

bool uBaseEffect::isCulledInView(uint32_t viewport) const
{
    const sCamera* cameras = sCamera::mpInstance;
    if (!cameras)
        return false;
    uCamera* camera = cameras->getViewport(viewport).mpCamera;
    const KxVector4 eye = camera ? uCamera::getEyePosition(camera) : KxVector4{};
    return isCulledBy(
        {eye.x, eye.y, eye.z}, camera != nullptr,
        [&](const KxVector3& c, float r) { return cameras->isVisibleSphere(viewport, c, r); },
        [&](const KxVector3& lo, const KxVector3& hi) { return cameras->isVisibleBox(viewport, lo, hi); });
}

bool uBaseEffect::isCulledForDraw(cDraw* list) const
{
    CullRecord c;
    if (getBoundaryType() == 2 || !cullRecord(c))
        return false;
    const KxVector4 eye = getDrawViewPosition(list);
    return isCulledBy(
        {eye.x, eye.y, eye.z}, true,
        [&](const KxVector3& c, float r) { return list->testSphere(KxGeomSphere(c, r)) >= 0; },
        [&](const KxVector3& lo, const KxVector3& hi) { return list->testAABB(KxGeomAABB(lo, hi)) >= 0; });
}

uint32_t uBaseEffect::updateBoundaryState()
{
    uint32_t state = 4;
    const uint32_t type = getBoundaryType();
    const rEffectList* list = asEffectList(mpResource);
    if ((mModes & MODE_LIST_CULLING) && type != 0 && list && list->getBlockOffset(rEffectList::BLOCK_ATTRIBUTE)) {
        if (type >= 4) {
            state = 0;
        } else {
            bool seen = false;
            const sCamera* cameras = sCamera::mpInstance;
            for (uint32_t i = 0; cameras && i < kViewNum && !seen; ++i) {
                if ((getDrawView() & (1u << i)) && cameras->getViewport(i).mpCamera)
                    seen = !isCulledInView(i);
            }
            if (!seen)
                state = type;
        }
    }
    mModes = (mModes & ~(0xFu << MODE_BOUNDARY_STATE_SHIFT)) | state << MODE_BOUNDARY_STATE_SHIFT;
    return state;
}

void uBaseEffect::advanceFrames()
{
    float steps;
    if (mEffectFlags & EF_FIRST_UPDATE) {
        mEffectFlags &= ~EF_FIRST_UPDATE;
        steps = std::trunc(mTimeInterpolationRate) + float(mLoopFrame) - 1.0f;
    } else {
        mTimeInterpolationRate += mDeltaTimeRate;
        steps = std::trunc(mTimeInterpolationRate);
    }
    // A rate no float can count (or NaN) runs nothing and starts over.
    if (!(steps >= 0.0f && steps < 65536.0f)) {
        mStepCount = 0;
        mTimeInterpolationRate = 0.0f;
        mInterpolation256 = 0;
        return;
    }
    mStepCount = uint16_t(steps);
    mTimeInterpolationRate -= std::trunc(mTimeInterpolationRate);
    mInterpolation256 = uint32_t(mTimeInterpolationRate * 256.0f);
}

const rEffectList* uBaseEffect::getEffectList() const
{
    return asEffectList(mpResource);
}
