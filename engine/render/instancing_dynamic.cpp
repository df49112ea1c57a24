#include "engine/render/instancing_dynamic.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <new>

#include "engine/core/object/crc32.h"
#include "engine/core/property/property_list.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/render/draw.h"

KX_DTI_DEFINE_ABSTRACT(cInstancingDynamic, cInstancingCulling, 0, KxDTI::FLAG_ABSTRACT)

namespace {

constexpr float kEmptyBound = 3.402823e+38f;
constexpr float kTiny = 1.19209e-07f;
// The band of LOD 2 and 3 spans this distance.
constexpr float kFarSpan = 1000000.0f;

void growBounds(cInstancingDynamic::Cluster& c, const KxVector4& min, const KxVector4& max)
{
    c.mBoundsMin = {std::min(c.mBoundsMin.x, min.x), std::min(c.mBoundsMin.y, min.y), std::min(c.mBoundsMin.z, min.z),
                    0.0f};
    c.mBoundsMax = {std::max(c.mBoundsMax.x, max.x), std::max(c.mBoundsMax.y, max.y), std::max(c.mBoundsMax.z, max.z),
                    0.0f};
}

void emptyBounds(cInstancingDynamic::Cluster& c)
{
    c.mBoundsMin = {kEmptyBound, kEmptyBound, kEmptyBound, 0.0f};
    c.mBoundsMax = {-kEmptyBound, -kEmptyBound, -kEmptyBound, 0.0f};
}

// Each word fed from its most significant byte down.
void appendWord(std::vector<uint8_t>& bytes, float value)
{
    const uint32_t w = std::bit_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(w >> shift));
}

bool outside(const cDraw* draw, const KxVector4& min, const KxVector4& max)
{
    const KxGeomAABB box({min.x, min.y, min.z}, {max.x, max.y, max.z});
    return draw->testAABB(box) < 0 || draw->isOccludedAABB(box);
}

} // namespace

cInstancingDynamic::cInstancingDynamic()
{
    mUseLodFade = true;
}

cInstancingDynamic::~cInstancingDynamic()
{
    cInstancingDynamic::clear();
}

void cInstancingDynamic::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cInstancingCulling::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mUseLodFade", mUseLodFade));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mUseFastCulling", mUseFastCulling));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mPartsLevel", mPartsLevel));
    list->addProperty(P::member<P::TYPE_F32>(this, "mClusterSize", mClusterSize));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mDebug", mDebug));
}

void cInstancingDynamic::freeCluster(Cluster* cluster)
{
    delete[] cluster->mpInstances;
    delete cluster;
}

void cInstancingDynamic::unlinkCluster(Cluster* prev, Cluster* cluster)
{
    (prev ? prev->mpNext : mpClusters) = cluster->mpNext;
    freeCluster(cluster);
}

void cInstancingDynamic::clear()
{
    while (mpClusters)
        unlinkCluster(nullptr, mpClusters);
}

void cInstancingDynamic::setInstanceEnable(uint32_t id, bool enable)
{
    for (Cluster* c = mpClusters; c; c = c->mpNext) {
        for (uint32_t i = 0; i < c->mCount; ++i) {
            Instance& instance = c->mpInstances[i];
            if (instance.getId() != (id & kIdMask))
                continue;
            std::atomic_ref<uint32_t> state(instance.mState);
            if (enable)
                state.fetch_or(kEnabled);
            else
                state.fetch_and(~kEnabled);
            return;
        }
    }
}

void cInstancingDynamic::computeBox(const KxMatrix44& instance, KxVector4* outMin, KxVector4* outMax) const
{
    const KxMatrix44 m = instance * mBaseMatrix;
    const KxMatrix44& coord = mLocalBounds.mOBB.coord;
    const KxVector3& e = mLocalBounds.mOBB.extent;
    KxVector3 lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int corner = 0; corner < 8; ++corner) {
        const float sx = (corner & 1) ? -1.0f : 1.0f, sy = (corner & 2) ? -1.0f : 1.0f,
                    sz = (corner & 4) ? -1.0f : 1.0f;
        const KxVector4 c{
            coord.m[3][0] + sx * e.x * coord.m[0][0] + sy * e.y * coord.m[1][0] + sz * e.z * coord.m[2][0],
            coord.m[3][1] + sx * e.x * coord.m[0][1] + sy * e.y * coord.m[1][1] + sz * e.z * coord.m[2][1],
            coord.m[3][2] + sx * e.x * coord.m[0][2] + sy * e.y * coord.m[1][2] + sz * e.z * coord.m[2][2], 1.0f};
        const KxVector4 p = m.transform(c);
        const KxVector3 q = p.w != 0.0f ? KxVector3{p.x / p.w, p.y / p.w, p.z / p.w} : KxVector3{0, 0, 0};
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
    }
    *outMin = {lo.x, lo.y, lo.z, 0.0f};
    *outMax = {hi.x, hi.y, hi.z, 0.0f};
}

bool cInstancingDynamic::setBounds(const KxGeomOBB& box, const KxMatrix44& matrix)
{
    if (getInstanceNum() == 0)
        return false;
    std::vector<uint8_t> bytes;
    bytes.reserve(36 * 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            appendWord(bytes, matrix.m[r][c]);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            appendWord(bytes, box.mOBB.coord.m[r][c]);
    for (float v : {box.mOBB.extent.x, box.mOBB.extent.y, box.mOBB.extent.z, 0.0f})
        appendWord(bytes, v);
    const uint32_t hash = calcCrc32(bytes, 0xFFFFFFFF);
    if (hash == mBoundsHash)
        return false;
    mLocalBounds = box;
    mBaseMatrix = matrix;
    mBoundsHash = hash;
    for (Cluster* c = mpClusters; c; c = c->mpNext) {
        emptyBounds(*c);
        for (uint32_t i = 0; i < c->mCount; ++i) {
            Instance& instance = c->mpInstances[i];
            KxMatrix44 m;
            getInstanceMatrix(&m, instance.getId());
            computeBox(m, &instance.mMin, &instance.mMax);
            growBounds(*c, instance.mMin, instance.mMax);
        }
    }
    return true;
}

void cInstancingDynamic::addInstance(uint32_t id)
{
    KxMatrix44 m;
    getInstanceMatrix(&m, id);
    Instance record;
    computeBox(m, &record.mMin, &record.mMax);
    record.mState = (id & kIdMask) | kEnabled;
    const KxVector3 p{m.m[3][0], m.m[3][1], m.m[3][2]};

    Cluster* target = nullptr;
    for (Cluster* c = mpClusters; c && !target; c = c->mpNext) {
        if (c->mCellMin.x <= p.x && p.x <= c->mCellMax.x && c->mCellMin.y <= p.y && p.y <= c->mCellMax.y &&
            c->mCellMin.z <= p.z && p.z <= c->mCellMax.z)
            target = c;
    }
    if (!target) {
        target = new (std::nothrow) Cluster;
        if (!target)
            return;
        const float s = mClusterSize;
        target->mCellMin = {std::floor(p.x / s) * s, std::floor(p.y / s) * s, std::floor(p.z / s) * s, 0.0f};
        target->mCellMax = {target->mCellMin.x + s, target->mCellMin.y + s, target->mCellMin.z + s, 0.0f};
        emptyBounds(*target);
        target->mpNext = mpClusters;
        mpClusters = target;
    }
    if (target->mCount == target->mCapacity) {
        const uint32_t capacity = target->mCapacity * 2 + 1;
        auto* grown = new (std::nothrow) Instance[capacity];
        if (!grown)
            return;
        std::copy(target->mpInstances, target->mpInstances + target->mCount, grown);
        delete[] target->mpInstances;
        target->mpInstances = grown;
        target->mCapacity = capacity;
    }
    target->mpInstances[target->mCount++] = record;
    growBounds(*target, record.mMin, record.mMax);
}

void cInstancingDynamic::removeInstance(uint32_t id)
{
    Cluster* prev = nullptr;
    for (Cluster* c = mpClusters; c; prev = c, c = c->mpNext) {
        Instance* end = c->mpInstances + c->mCount;
        Instance* found =
            std::find_if(c->mpInstances, end, [&](const Instance& i) { return i.getId() == (id & kIdMask); });
        if (found == end)
            continue;
        std::copy(found + 1, end, found);
        if (--c->mCount == 0)
            unlinkCluster(prev, c);
        else
            mBoundsHash = 0;
        return;
    }
}

void cInstancingDynamic::removeInstances(uint32_t value, uint32_t mask)
{
    Cluster* prev = nullptr;
    for (Cluster* c = mpClusters; c;) {
        Instance* end = std::remove_if(c->mpInstances, c->mpInstances + c->mCount,
                                       [&](const Instance& i) { return ((i.getId() ^ value) & mask) == 0; });
        c->mCount = uint32_t(end - c->mpInstances);
        Cluster* next = c->mpNext;
        if (c->mCount == 0)
            unlinkCluster(prev, c);
        else
            prev = c;
        c = next;
    }
}

uint32_t cInstancingDynamic::getKeyBufferSize(cDraw* draw) const
{
    return getInstanceNum() * (isFading(draw) ? 4 : 1) * 4;
}

void cInstancingDynamic::stepFade(Instance& instance, uint32_t lod)
{
    std::atomic_ref<uint32_t> state(instance.mState);
    std::atomic_ref<uint32_t> fade(instance.mFade);
    uint32_t s = state.load(std::memory_order_relaxed);
    while (!state.compare_exchange_weak(s, (s & ~(0x3Fu << kLodShift)) | lod << kLodShift | kFadeReady,
                                        std::memory_order_relaxed)) {}
    uint32_t old = fade.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        uint8_t f[4];
        for (uint32_t k = 0; k < 4; ++k)
            f[k] = uint8_t(old >> (8 * k));
        if (!(s & kFadeReady)) {
            for (uint32_t k = 0; k < 4; ++k)
                f[k] = k == lod ? kOpaque : 0;
        } else if (f[lod] < kOpaque) {
            ++f[lod];
        } else {
            for (uint32_t k = 0; k < 4; ++k)
                if (k != lod)
                    f[k] = uint8_t(f[k] > 8 ? f[k] - 8 : 0);
        }
        next = f[0] | f[1] << 8 | f[2] << 16 | uint32_t(f[3]) << 24;
    } while (!fade.compare_exchange_weak(old, next, std::memory_order_relaxed));
}

void cInstancingDynamic::collectVisible(cDraw* draw, uint32_t* outKeyCount, Bucket (&outBuckets)[kBucketNum],
                                        int32_t lodMask, uint32_t* keys)
{
    const uint32_t capacity = getKeyBufferSize(draw) / 4;
    const bool fading = isFading(draw);
    const KxVector3* eyePointer = draw->getEyePosition();
    const KxVector3 eye = eyePointer ? *eyePointer : KxVector3{0, 0, 0};
    const uint32_t forced = lodMask == 2 ? 1 : lodMask == 4 ? 2 : 0;
    uint32_t n = 0;
    auto emit = [&](uint32_t id, uint32_t fade, uint32_t lod, uint32_t band) {
        if (n >= capacity)
            return;
        keys[n++] = (id & kKeyIdMask) | fade << kKeyFadeShift | (band & 0xFF) << kKeyBandShift | lod << kKeyLodShift;
        ++outBuckets[lod * 2 + (fade == kOpaque ? 0 : 1)].mCount;
    };
    for (Cluster* c = mpClusters; c; c = c->mpNext) {
        if (outside(draw, c->mBoundsMin, c->mBoundsMax))
            continue;
        for (uint32_t i = 0; i < c->mCount; ++i) {
            Instance& instance = c->mpInstances[i];
            const uint32_t state = std::atomic_ref<uint32_t>(instance.mState).load(std::memory_order_relaxed);
            if (!(state & kEnabled))
                continue;
            const float dx = (instance.mMin.x + instance.mMax.x) * 0.5f - eye.x;
            const float dy = (instance.mMin.y + instance.mMax.y) * 0.5f - eye.y;
            const float dz = (instance.mMin.z + instance.mMax.z) * 0.5f - eye.z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            uint32_t lod;
            if (lodMask != -1)
                lod = forced;
            else if (mUseBillboard && d > mLod[3])
                lod = 3;
            else
                lod = d > mLod[2] ? 2 : d > mLod[1] ? 1 : 0;
            if (fading)
                stepFade(instance, lod);
            if ((mPartsLevel || lod != 2) && outside(draw, instance.mMin, instance.mMax))
                continue;
            uint32_t band;
            if (lod < 2 && mLod[lod + 1] - mLod[lod] < kTiny) {
                band = kMaxBand;
            } else {
                const float span = lod < 2 ? mLod[lod + 1] - mLod[lod] : kFarSpan;
                const float e = std::min(float(kMaxBand), (d - mLod[lod]) * float(kMaxBand) / span);
                band = uint32_t(int32_t(e));
            }
            if (fading && lodMask == -1) {
                const uint32_t f = std::atomic_ref<uint32_t>(instance.mFade).load(std::memory_order_relaxed);
                for (uint32_t k = 0; k < 4; ++k) {
                    if (const uint32_t level = f >> (8 * k) & 0xFF)
                        emit(state & kIdMask, level, k, band);
                }
            } else {
                emit(state & kIdMask, kOpaque, lod, band);
            }
        }
    }
    *outKeyCount = n;
}
