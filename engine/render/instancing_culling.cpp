#include "engine/render/instancing_culling.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/render/draw.h"
#include "engine/render/grass_system.h"
#include "engine/render/package_object.h"
#include "engine/render/render_system.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture_resource.h"
#include "engine/render/vertex_buffer.h"

KX_DTI_DEFINE_ABSTRACT(cInstancingCulling, KxObject, 0, KxDTI::FLAG_ABSTRACT)
KX_DTI_DEFINE_ABSTRACT(cInstancingDirect, cInstancingCulling, 0, KxDTI::FLAG_ABSTRACT)

namespace {

// Package objects the instancing shaders read, by name.
constexpr const char* kInstancingBlock = "CBInstancing";
constexpr const char* kInstanceLayout = "IInstance";
// Settings switched to their instancing options by beginDraw.
constexpr const char* kDrawSettings[2][2] = {{"SInstancing", "FInstancing"}, {"SInstanceParam", "FInstanceParam"}};
// The cross-fade setting and its pattern texture.
constexpr const char* kFadeSetting[2] = {"SInstanceFade", "FInstanceFade"};
constexpr const char* kFadePattern = "tInstanceFadePattern";
// Billboards: the quad and atlas blocks, the billboard setting, the
// setting that switches the atlas coordinates off and the texture.
constexpr const char* kBillboardBlock = "CBBillboard";
constexpr const char* kAtlasBlock = "CBBillboardAtlas";
constexpr const char* kBillboardSetting[2] = {"SBillboard", "FBillboard"};
constexpr const char* kBillboardUVSetting[2] = {"SBillboardUV", "FBillboardUVFixed"};
constexpr const char* kBillboardTexture = "tBillboard";
constexpr uint32_t kBillboardPass = 13;
constexpr uint32_t kBillboardPriority = 10000;
constexpr float kMaxPitch = 1.2f;
constexpr float kTiny = 1.19209e-07f;
constexpr float kFar = 3.402823e+38f;
// The local lights a band's box may gather.
constexpr uint32_t kBoxLights = 8;

// The global record pool; its lock guards the cursor and the claiming.
struct RecordPool {
    std::mutex lock;
    uint32_t next = 0;
    std::atomic<uint8_t> inUse[cInstancingCulling::kPoolSize] = {};
    cInstancingCulling::DrawRecord records[cInstancingCulling::kPoolSize];
};

RecordPool& pool()
{
    static RecordPool p;
    return p;
}

// One full cycle from the cursor: -1 when every record is in use.
int32_t acquireRecord()
{
    RecordPool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    for (uint32_t k = 0; k < cInstancingCulling::kPoolSize; ++k) {
        const uint32_t i = (p.next + k) % cInstancingCulling::kPoolSize;
        if (p.inUse[i].load(std::memory_order_relaxed))
            continue;
        p.inUse[i].store(1, std::memory_order_relaxed);
        p.next = (i + 1) % cInstancingCulling::kPoolSize;
        return int32_t(i);
    }
    return -1;
}

void releaseRecord(uint32_t i)
{
    pool().inUse[i].store(0, std::memory_order_release);
}

uint32_t bucketOf(uint32_t key)
{
    const uint32_t fade = key >> cInstancingCulling::kKeyFadeShift & 0x3F;
    return (key >> cInstancingCulling::kKeyLodShift) * 2 + (fade == cInstancingCulling::kOpaque ? 0 : 1);
}

KxVector3 normalised(const KxVector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length < kTiny ? v : KxVector3{v.x / length, v.y / length, v.z / length};
}

} // namespace

cInstancingCulling::cInstancingCulling()
{
    mLocalBounds.mOBB.coord = KxMatrix44();
    mLocalBounds.mOBB.extent = {0, 0, 0};
}

cInstancingCulling::~cInstancingCulling()
{
    if (mpBillboardTexture)
        mpBillboardTexture->release();
}

KxObject* cInstancingCulling::getBillboardTextureObject() const
{
    return mpBillboardTexture;
}

void cInstancingCulling::setBillboardTextureObject(KxObject* object)
{
    rTexture* texture = rTexture::fromObject(object);
    if (texture)
        texture->addRef();
    if (mpBillboardTexture)
        mpBillboardTexture->release();
    mpBillboardTexture = texture;
}

void cInstancingCulling::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using C = cInstancingCulling;
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mUseBillboard", mUseBillboard));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mUVSwitchEnable", mUVSwitchEnable));
    list->addProperty(P::member<P::TYPE_VECTOR2>(this, "mBillboardSize", mBillboardSize));
    list->addProperty(P::member<P::TYPE_F32>(this, "mLodBillboardDistance", mLodBillboardDistance));
    list->addProperty(P::member<P::TYPE_U32>(this, "mBillboardPattern", mBillboardPattern));
    list->addProperty(KxProperty(this, "mpBillboardTexture", "resource",
                                 P::getter<P::TYPE_CLASSREF, &C::getBillboardTextureObject>(),
                                 P::setter<P::TYPE_CLASSREF, &C::setBillboardTextureObject>(), 0, nullptr, nullptr));
}

void cInstancingCulling::setLodDistance(const int32_t (&distance)[2])
{
    mLod[0] = 0.0f;
    mLod[1] = float(distance[0]);
    mLod[2] = float(distance[1]);
    mLod[3] = mLod[2] + mLodBillboardDistance;
}

KxVector4 cInstancingCulling::getInstanceParam(uint32_t, float fade) const
{
    return {0.0f, 0.0f, 0.0f, fade};
}

bool cInstancingCulling::isFading(const cDraw* draw) const
{
    return mUseLodFade && (draw->getLayerMask() & kPassFade);
}

uint32_t cInstancingCulling::getPoolUseCount()
{
    uint32_t n = 0;
    for (const auto& used : pool().inUse)
        n += used.load(std::memory_order_relaxed);
    return n;
}

cInstancingCulling::DrawRecord* cInstancingCulling::findRecord(const cDraw* draw)
{
    const uint32_t code = nDraw::findPackageObject(kInstancingBlock);
    if (!code)
        return nullptr;
    // The slot's default block names no record: no draw began on the list.
    const uintptr_t value = draw->getParam(code & sShader2::kIndexMask).mValue;
    const auto* block = reinterpret_cast<const uint32_t*>(value);
    if (!block || value == sShader2::mpInstance->getDefaults()[code & sShader2::kIndexMask].mValue ||
        block[0] >= kPoolSize || !pool().inUse[block[0]].load(std::memory_order_acquire))
        return nullptr;
    return &pool().records[block[0]];
}

bool cInstancingCulling::bindRecord(cDraw* draw, uint32_t index)
{
    float* block = nDraw::newPackageBlock(draw, kInstancingBlock);
    if (!block)
        return false;
    std::memcpy(block, &index, sizeof(index));
    return true;
}

bool cInstancingCulling::prepare(cDraw* draw, int32_t lodMask, DrawRecord* record)
{
    *record = DrawRecord();
    KxAllocator* allocator = KxAllocator::getCategoryAllocator(KxMemoryAllocator::INSTANCING);
    const uint32_t bytes = getKeyBufferSize(draw);
    auto* keys = allocator && bytes ? static_cast<uint32_t*>(allocator->allocate(bytes, 16)) : nullptr;
    if (!keys)
        return false;
    uint32_t n = 0;
    collectVisible(draw, &n, record->mBuckets, lodMask, keys);
    if (n == 0) {
        allocator->free(keys);
        return false;
    }
    Bucket* buckets = record->mBuckets;
    for (uint32_t k = 1; k < kBucketNum; ++k)
        buckets[k].mStart = uint16_t(buckets[k - 1].mStart + buckets[k - 1].mCount);

    auto* sorted = mUseFastCulling ? static_cast<uint32_t*>(allocator->allocate(n * 4, 16)) : nullptr;
    if (sorted) {
        uint32_t cursor[kBucketNum];
        for (uint32_t k = 0; k < kBucketNum; ++k)
            cursor[k] = buckets[k].mStart;
        for (uint32_t i = 0; i < n; ++i)
            sorted[cursor[bucketOf(keys[i])]++] = keys[i];
        allocator->free(keys);
        keys = sorted;
        // Only the two nearest levels are sorted.
        for (uint32_t k = 0; k < 4; ++k)
            std::sort(keys + buckets[k].mStart, keys + buckets[k].mStart + buckets[k].mCount);
    } else {
        // Opaque and fading keys of a level stay apart, as the buckets say.
        std::sort(keys, keys + n, [](uint32_t a, uint32_t b) {
            return bucketOf(a) != bucketOf(b) ? bucketOf(a) < bucketOf(b) : a < b;
        });
    }

    sRender* render = sRender::mpInstance;
    auto* vertices = render ? static_cast<float*>(render->allocVertexMemory(n * kVertexStride)) : nullptr;
    if (vertices) {
        record->mpVertexBuffer = render->getDynamicVertexBuffer(render->getFrame());
        record->mVertexOffset =
            uint32_t(reinterpret_cast<std::byte*>(vertices) - static_cast<std::byte*>(render->getVertexLock()));
        for (uint32_t i = 0; i < n; ++i) {
            float* v = vertices + i * (kVertexStride / 4);
            const uint32_t id = keys[i] & kKeyIdMask;
            if (const float* data = getInstanceData(id))
                std::memcpy(v, data, 12 * sizeof(float));
            else
                std::fill(v, v + 12, 0.0f);
            const KxVector4 param = getInstanceParam(id, float(keys[i] >> kKeyFadeShift & 0x3F) / 15.0f);
            v[12] = param.x;
            v[13] = param.y;
            v[14] = param.z;
            v[15] = param.w;
        }
    }

    const KxVector3* eyePointer = draw->getEyePosition();
    const KxVector3* dirPointer = draw->getEyeDirection();
    const KxVector3 eye = eyePointer ? *eyePointer : KxVector3{0, 0, 0};
    const KxVector3 dir = dirPointer ? *dirPointer : KxVector3{0, 0, 0};
    for (uint32_t j = 0; j < 3; ++j) {
        const Bucket& opaque = buckets[j * 2];
        const Bucket& fading = buckets[j * 2 + 1];
        if (opaque.mCount || fading.mCount) {
            const uint32_t key = keys[opaque.mCount ? opaque.mStart : fading.mStart];
            const float band = float(key >> kKeyBandShift & 0xFF);
            const float depth = band / float(kMaxBand) * (mLod[j + 1] - mLod[j]) + mLod[j];
            record->mDepth[j] = depth <= 0.0f ? 0 : depth >= float(kMaxDepth) ? kMaxDepth : uint32_t(depth);
        }
        const float radius = (mLod[j] + mLod[j + 1]) * 0.5f + 0.001f;
        const float along = radius + mLod[j];
        record->mBand[j] = {eye.x + dir.x * along, eye.y + dir.y * along, eye.z + dir.z * along, radius};
    }
    allocator->free(keys);
    return true;
}

bool cInstancingCulling::beginDraw(cDraw* draw, int32_t lodMask, bool useCache)
{
    if (getInstanceNum() == 0)
        return false;
    const int32_t index = acquireRecord();
    if (index < 0)
        return false;
    DrawRecord& record = pool().records[index];
    bool ready;
    if (useCache) {
        const DrawRecord& cached = mCache[draw->getWorkerNo() % kListNum];
        ready = cached.mpVertexBuffer != nullptr;
        if (ready)
            record = cached;
    } else {
        ready = prepare(draw, lodMask, &record);
    }
    if (!ready || !bindRecord(draw, uint32_t(index))) {
        releaseRecord(uint32_t(index));
        return false;
    }
    for (const auto& setting : kDrawSettings)
        nDraw::switchOn(draw, setting);
    return true;
}

void cInstancingCulling::endDraw(cDraw* draw)
{
    for (const auto& setting : kDrawSettings)
        nDraw::switchOff(draw, setting);
    draw->setSamplerWord(1, 0);
    draw->setInstanceStream(nullptr, 0, 0);
    if (const DrawRecord* record = findRecord(draw)) {
        releaseRecord(uint32_t(record - pool().records));
        const uint32_t slot = nDraw::findPackageObject(kInstancingBlock) & sShader2::kIndexMask;
        draw->setRuleSlot(slot, slot);
    }
}

void cInstancingCulling::invalidateCache(cDraw* draw)
{
    mCache[draw->getWorkerNo() % kListNum].mpVertexBuffer = nullptr;
}

void cInstancingCulling::storeCache(cDraw* draw)
{
    DrawRecord& cached = mCache[draw->getWorkerNo() % kListNum];
    if (cached.mpVertexBuffer)
        return;
    if (const DrawRecord* record = findRecord(draw))
        cached = *record;
}

void cInstancingCulling::drawBuckets(cDraw* draw, const DrawRecord& record, const Part& part, uint32_t fading)
{
    sScene* scene = sScene::mpInstance;
    for (uint32_t i = 0; i < 3; ++i) {
        const Bucket& bucket = record.mBuckets[i * 2 + fading];
        if (!(part.mLodMask >> i & 1) || bucket.mCount == 0)
            continue;
        draw->setPriority(record.mDepth[i]);
        if (scene) {
            const KxVector4& band = record.mBand[i];
            const KxAABB box{{band.x - band.w, band.y - band.w, band.z - band.w},
                             {band.x + band.w, band.y + band.w, band.z + band.w}};
            scene->setupLightsForBox(draw, kBoxLights, box, mLightGroupMask,
                                     sScene::AMBIENT_SH | sScene::AMBIENT_SHADOW_REGIONS | sScene::AMBIENT_ENV_CUBE);
            scene->setupMaterialDraw(draw, mLightGroupMask, mMaxLights, band);
        }
        draw->setTechnique();
        draw->drawIndexedInstanced(part.mIndexCount, part.mFirstIndex, part.mBaseVertex, bucket.mCount, bucket.mStart);
    }
}

void cInstancingCulling::drawPart(cDraw* draw, const Part& part)
{
    const DrawRecord* record = findRecord(draw);
    if (!record || !record->mpVertexBuffer)
        return;
    draw->flushState();
    draw->setSamplerWord(1, nDraw::findPackageObject(kInstanceLayout));
    draw->setInstanceStream(record->mpVertexBuffer, record->mVertexOffset, kVertexStride);
    nDraw::switchOff(draw, kFadeSetting);
    drawBuckets(draw, *record, part, 0);
    if (mUseLodFade) {
        nDraw::switchOn(draw, kFadeSetting);
        const sScene* scene = sScene::mpInstance;
        nDraw::bindPackageTexture(draw, kFadePattern, scene ? scene->getSystemTexture(sScene::TEX_DITHER) : nullptr);
        drawBuckets(draw, *record, part, 1);
        nDraw::switchOff(draw, kFadeSetting);
    }
    draw->setSamplerWord(1, 0);
    draw->setInstanceStream(nullptr, 0, 0);
    draw->setTechnique();
}

void cInstancingCulling::drawBillboards(cDraw* draw)
{
    const DrawRecord* record = findRecord(draw);
    const Bucket bucket = record ? record->mBuckets[6] : Bucket();
    if ((draw->getLayerMask() & kPassNoBillboard) || !mUseBillboard || !record || !record->mpVertexBuffer ||
        bucket.mCount == 0)
        return;
    const float hw = 0.5f * mBillboardSize.x, h = mBillboardSize.y;
    const KxVector3* eyeDirection = draw->getEyeDirection();
    const KxVector3 e = eyeDirection ? *eyeDirection : KxVector3{0, 0, -1};
    const float length = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    const float pitch =
        std::clamp(length > 0.0f ? -std::asin(std::clamp(e.y / length, -1.0f, 1.0f)) : 0.0f, -kMaxPitch, kMaxPitch);
    const float s = std::sin(pitch), c = std::cos(pitch);
    const KxMatrix44* camera = draw->getInverseViewMatrix();
    const KxMatrix44 m = camera ? *camera : KxMatrix44();
    const KxVector3 r0{m.m[0][0], m.m[0][1], m.m[0][2]};
    const KxVector3 r1{c * m.m[1][0] + s * m.m[2][0], c * m.m[1][1] + s * m.m[2][1], c * m.m[1][2] + s * m.m[2][2]};
    const KxVector3 a{hw * r0.x, hw * r0.y, hw * r0.z}, b{-a.x, -a.y, -a.z};
    const KxVector3 cc{b.x + h * r1.x, b.y + h * r1.y, b.z + h * r1.z},
        d{a.x + h * r1.x, a.y + h * r1.y, a.z + h * r1.z};
    const KxVector3 axis = normalised({a.x - b.x, a.y - b.y, a.z - b.z});
    if (float* block = nDraw::newPackageBlock(draw, kBillboardBlock)) {
        const float values[19] = {axis.x, axis.y, axis.z, a.x,  a.y,  a.z, 1.0f, b.x, b.y, b.z,
                                  1.0f,   cc.x,   cc.y,   cc.z, 1.0f, d.x, d.y,  d.z, 1.0f};
        std::copy(values, values + 3, block);
        std::copy(values + 3, values + 19, block + 4);
    }
    uint32_t words = 0;
    if (float* atlas = nDraw::newPackageBlock(draw, kAtlasBlock, &words); atlas && words >= 12) {
        const float n = float(mBillboardPattern);
        atlas[9] = n;
        atlas[10] = 1.0f / n;
        atlas[11] = 0.5f + 0.5f / n;
    }
    draw->setScenePass(kBillboardPass);
    draw->setPriority(kBillboardPriority);
    nDraw::bindPackageTexture(draw, kBillboardTexture, mpBillboardTexture ? mpBillboardTexture->getTexture() : nullptr);
    draw->setSamplerWord(1, nDraw::findPackageObject(kInstanceLayout));
    nDraw::switchOn(draw, kBillboardSetting);
    // The quad's corners are numbers into the billboard block.
    if (const sGrass* grass = sGrass::mpInstance; grass && grass->mpCornerVertices && grass->mpQuadIndices) {
        grass->mpCornerVertices->stampInUse();
        grass->mpQuadIndices->stampInUse();
        draw->setVertexStream(grass->mpCornerVertices, sGrass::kCornerStride, 0);
        draw->setIndexBuffer(grass->mpQuadIndices);
    }
    draw->setInstanceStream(record->mpVertexBuffer, record->mVertexOffset, kVertexStride);
    if (sScene* scene = sScene::mpInstance) {
        const KxVector4 nowhere{kFar, kFar, kFar, kTiny};
        scene->applyScene(draw, 1);
        scene->setupMaterialDraw(draw, 0, 0, nowhere);
        scene->setupAmbientLighting(draw, 0, sScene::AMBIENT_SH | sScene::AMBIENT_ENV_CUBE, nowhere);
    }
    if (!mUVSwitchEnable)
        nDraw::switchOn(draw, kBillboardUVSetting);
    draw->setTechnique();
    draw->drawIndexedInstanced(6, 0, 0, bucket.mCount, bucket.mStart);
    draw->flushState();
    nDraw::switchOff(draw, kBillboardUVSetting);
}
