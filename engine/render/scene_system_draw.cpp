#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/framework/unit_system.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/render/ambient_light.h"
#include "engine/render/draw.h"
#include "engine/render/fog.h"
#include "engine/render/grass_wind.h"
#include "engine/render/render_system.h"
#include "engine/render/scene_params.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/shadow.h"
#include "engine/render/shadow_region.h"
#include "engine/render/texture.h"
#include "engine/render/texture_resource.h"
#include "engine/render/tone_map_control.h"

namespace {

uint32_t viewOf(const cDraw* draw)
{
    return draw->getView() & 0x1F;
}

bool drawsIntoView(const cUnit* unit, uint32_t view)
{
    return view < cUnit::kViewCount && (unit->getDrawView() >> view & 1) != 0;
}

// Drawn into the draw's view under one of its draw modes.
bool servesDraw(const cUnit* unit, const cDraw* draw)
{
    return (unit->getDrawMode() & draw->getLayerMask()) != 0 && drawsIntoView(unit, viewOf(draw));
}

uShadow* asUndedicatedShadow(cUnit* unit)
{
    auto* shadow = static_cast<uShadow*>(unit->castTo(&uShadow::DTI()));
    return shadow && !shadow->mDedicated ? shadow : nullptr;
}

// A pointer bound as a parameter value, without the count bits below it.
const float* boundBlock(const cDraw* draw, uint32_t slot)
{
    return reinterpret_cast<const float*>(draw->getParam(slot).mValue & ~uintptr_t(0xF));
}

void bindBlock(cDraw* draw, uint32_t slot, const float* block)
{
    if (block)
        draw->setParam(slot, reinterpret_cast<uintptr_t>(block), draw->getParam(slot).mId);
    else
        draw->setRuleSlot(slot, slot);
}

bool spheresTouch(const KxVector4& a, const KxVector4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const float r = a.w + b.w;
    return dx * dx + dy * dy + dz * dz <= r * r;
}

// A light of the spherical-harmonics sum for a draw.
bool addsAmbient(const uLight* light, uint32_t view, uint32_t groupMask)
{
    return light && (light->mGroup & groupMask) != 0 && drawsIntoView(light, view) &&
           (light->getAttr() & uLight::ATTR_AMBIENT) != 0;
}

} // namespace

void sScene::bindTexture(cDraw* draw, uint32_t slot, nDraw::Texture* texture, uint32_t idBase)
{
    if (!texture) {
        draw->setParam(slot, 0, 0);
        return;
    }
    if (const sRender* render = sRender::mpInstance)
        texture->setRefFrame(int32_t(render->getFrame() + render->getFramesInFlight()));
    draw->setParam(slot, reinterpret_cast<uintptr_t>(texture), idBase | (texture->getIdentifier() & 0xFFF));
}

float* sScene::newDefaultBlock(cDraw* draw, uint32_t slot, uint32_t floats)
{
    const sShader2* shaders = sShader2::mpInstance;
    const rShader2::Object* o = shaders ? shaders->getObject(slot) : nullptr;
    const bool buffer = o && o->getKind() == rShader2::KIND_CBUFFER;
    const uint32_t described = buffer ? uint32_t(o->mData.size()) : 0;
    const uint32_t size = std::max(floats, described);
    auto* block = static_cast<float*>(draw->allocBlock(size * sizeof(float)));
    if (!block)
        return nullptr;
    std::fill(block, block + size, 0.0f);
    if (described)
        std::memcpy(block, o->mData.data(), described * sizeof(float));
    return block;
}

uShadow* sScene::findDedicatedShadow(const cUnit* object) const
{
    const Range r = mRanges[CATEGORY_SHADOW];
    for (uint32_t i = r.mFirst; i < r.mFirst + r.mCount; ++i) {
        auto* shadow = static_cast<uShadow*>(mSorted[i]->castTo(&uShadow::DTI()));
        if (shadow && shadow->mDedicated && shadow->mpDedicatedObject == object)
            return shadow;
    }
    return nullptr;
}

bool sScene::hasSeveralShadows() const
{
    uint32_t counts[2] = {};
    const Range r = mRanges[CATEGORY_SHADOW];
    for (uint32_t i = r.mFirst; i < r.mFirst + r.mCount; ++i)
        if (uShadow* shadow = asUndedicatedShadow(mSorted[i]); shadow && shadow->mGroupNo < 2)
            ++counts[shadow->mGroupNo];
    return std::max(counts[0], counts[1]) > 1;
}

void sScene::applyScene(cDraw* draw, uint32_t materialFog)
{
    const Range r = mRanges[CATEGORY_FOG];
    for (uint32_t i = r.mFirst + r.mCount; i-- > r.mFirst;) {
        auto* fog = static_cast<uFog*>(mSorted[i]->castTo(&uFog::DTI()));
        if (fog && servesDraw(fog, draw) && (fog->mFogMaterialMask & materialFog) != 0) {
            fog->setupDraw(draw);
            return;
        }
    }
    for (uint32_t slot : nSceneParam::kNoFog)
        draw->setRuleSlot(slot, slot);
}

void sScene::applyToneMap(cDraw* draw)
{
    const Range r = mRanges[CATEGORY_TONE_MAP];
    for (uint32_t i = r.mFirst + r.mCount; i-- > r.mFirst;) {
        auto* control = static_cast<uToneMapControl*>(mSorted[i]->castTo(&uToneMapControl::DTI()));
        if (control && servesDraw(control, draw)) {
            control->setupDraw(draw);
            return;
        }
    }
    constexpr uint32_t kFloats = 4;
    if (float* block = newDefaultBlock(draw, nSceneParam::TONE_MAP_BLOCK, kFloats)) {
        std::copy(nSceneParam::kDefaultToneMap, nSceneParam::kDefaultToneMap + kFloats, block);
        draw->setParam(nSceneParam::TONE_MAP_BLOCK, reinterpret_cast<uintptr_t>(block),
                       draw->getParam(nSceneParam::TONE_MAP_BLOCK).mId);
    }
    draw->setRuleSlot(nSceneParam::TONE_MAP_SWITCH, nSceneParam::TONE_MAP_SWITCH);
}

void sScene::setupShadows(cDraw* draw, uint32_t groupMask, uint32_t count0, uint32_t count1, const KxSphere& bounds)
{
    const uint32_t limits[2] = {std::min(count0, kShadowsPerGroup), std::min(count1, kShadowsPerGroup)};
    uShadow* lists[2][kShadowsPerGroup] = {};
    uint32_t counts[2] = {};
    const uint32_t view = viewOf(draw);
    const Range r = mRanges[CATEGORY_SHADOW];
    for (uint32_t i = r.mFirst; i < r.mFirst + r.mCount; ++i) {
        uShadow* shadow = asUndedicatedShadow(mSorted[i]);
        if (!shadow || shadow->mGroupNo >= 2 || !(groupMask >> shadow->mGroupNo & 1))
            continue;
        const uint32_t g = shadow->mGroupNo;
        if (counts[g] >= limits[g] || !drawsIntoView(shadow, view) || !shadow->isCovering(bounds))
            continue;
        // By order value, later arrivals after equal ones.
        uint32_t at = counts[g];
        while (at > 0 && lists[g][at - 1]->mOrder > shadow->mOrder) {
            lists[g][at] = lists[g][at - 1];
            --at;
        }
        lists[g][at] = shadow;
        ++counts[g];
    }
    for (uint32_t slot = 0; slot < uShadow::kSlotCount; ++slot) {
        uShadow* shadow = lists[slot / kShadowsPerGroup][slot % kShadowsPerGroup];
        if (shadow)
            shadow->bindSlot(draw, slot);
        else
            uShadow::clearSlot(draw, slot);
    }
}

bool sScene::applyShadowGroup(cDraw* draw, uint32_t group)
{
    const uint32_t view = viewOf(draw);
    const Range r = mRanges[CATEGORY_SHADOW];
    for (uint32_t i = r.mFirst; i < r.mFirst + r.mCount; ++i) {
        uShadow* shadow = asUndedicatedShadow(mSorted[i]);
        if (shadow && shadow->mGroupNo == group && drawsIntoView(shadow, view)) {
            shadow->bindGroup(draw);
            return true;
        }
    }
    return false;
}

void sScene::clearShadows(cDraw* draw)
{
    for (uint32_t slot = 0; slot < uShadow::kSlotCount; ++slot)
        uShadow::clearSlot(draw, slot);
}

void sScene::setupMaterialDraw(cDraw* draw, uint32_t groupMask, uint32_t lightCount, const KxVector4& sphere)
{
    using namespace nSceneParam;
    uLight* lights[kLightSlots];
    const uint32_t count = getLights(lights, viewOf(draw), groupMask, std::min(lightCount, kLightSlots), sphere);
    // Lights of one shader function and projection texture become adjacent.
    uint32_t keys[kLightSlots];
    for (uint32_t i = 0; i < count; ++i) {
        const uLight* light = lights[i];
        uint32_t used = 0;
        if (mUseApproximateLighting)
            used = light->getApproximateDisable() ? light->getLightShaderId() : light->getApproximateShaderId();
        const uint32_t function = (light->getLightShaderId() & 0xFFF) + (used & 0xFFF);
        const uint32_t texture = light->getProjectionTexture() ? light->getProjectionSize() : 4096u;
        keys[i] = (function << 16) | texture;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t smallest = i;
        for (uint32_t j = i + 1; j < count; ++j)
            if (keys[j] < keys[smallest])
                smallest = j;
        std::swap(keys[i], keys[smallest]);
        std::swap(lights[i], lights[smallest]);
    }
    const sRender* render = sRender::mpInstance;
    const bool second = render && !render->getDeferredLightingForcedForwardRendering() &&
                        (draw->getState().techniqueIndexWord & (1u << 14)) != 0;
    float* block = newDefaultBlock(draw, LIGHT_BLOCK, kLightSlots * kLightSlotWords);
    float* blockB = second ? newDefaultBlock(draw, LIGHT_BLOCK_B, kLightSlots * kLightSlotWords) : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        lights[i]->setupForwardDraw(draw, i,
                                    mUseBruteForceLighting    ? uLight::FORWARD_APPROXIMATE_ALWAYS
                                    : mUseApproximateLighting ? uLight::FORWARD_APPROXIMATE
                                                              : uLight::FORWARD_EXACT);
        // A record is taken only when this light bound it (slot bits i).
        const auto copyRecord = [&](uint32_t slot, float* into) {
            const uintptr_t value = draw->getParam(slot).mValue;
            const float* record = boundBlock(draw, slot);
            if (into && record && (value & 0xF) == i)
                std::memcpy(into + i * kLightSlotWords, record, kLightSlotWords * sizeof(float));
        };
        copyRecord(LIGHT_BLOCK, block);
        copyRecord(LIGHT_BLOCK_B, blockB);
    }
    bindBlock(draw, LIGHT_BLOCK, block);
    if (second)
        bindBlock(draw, LIGHT_BLOCK_B, blockB);
    const sShader2* shaders = sShader2::mpInstance;
    if (shaders && (mUseBruteForceLighting || shaders->getUseReferenceShader())) {
        constexpr uint32_t kGroups = std::size(kLightKindGroups);
        uint32_t ranges[kGroups][2];
        for (uint32_t g = 0; g < kGroups; ++g) {
            ranges[g][0] = kLightSlots;
            ranges[g][1] = 0;
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t id =
                    mUseApproximateLighting ? lights[i]->getApproximateShaderId() : lights[i]->getLightShaderId();
                for (uint32_t o = kLightKindGroups[g][0]; o <= kLightKindGroups[g][1]; ++o) {
                    if (id != 0 && id == shaders->makeObjectCode(o)) {
                        ranges[g][0] = std::min(ranges[g][0], i);
                        ranges[g][1] = std::max(ranges[g][1], i);
                    }
                }
            }
        }
        if (float* r = newDefaultBlock(draw, LIGHT_RANGES_BLOCK, 2 * kGroups)) {
            std::memcpy(r, ranges, sizeof(ranges));
            bindBlock(draw, LIGHT_RANGES_BLOCK, r);
        }
    }
    for (uint32_t i = count; i < kLightSlots; ++i) {
        draw->setRuleSlot(LIGHT_SWITCH + i, LIGHT_SWITCH + i);
        draw->setParam(PROJECTION_2D + i, 0, 0);
        draw->setParam(PROJECTION_CUBE + i, 0, 0);
        draw->setRuleSlot(LIGHT_SWITCH_B + i, LIGHT_SWITCH_B + i);
    }
    setLightCountConstant(draw, groupMask);
}

void sScene::setLightCountConstant(cDraw* draw, uint32_t value)
{
    using nSceneParam::LIGHT_COUNT_BLOCK;
    const uint32_t wanted = value & 0xFF;
    const float* bound = boundBlock(draw, LIGHT_COUNT_BLOCK);
    // Rounded back: floor would turn some stored k / 255 into k - 1 and
    // bind a new block every time.
    const uint32_t current = bound ? uint32_t(std::lround(255.0f * bound[0])) : 0;
    if (current == wanted)
        return;
    if (float* block = newDefaultBlock(draw, LIGHT_COUNT_BLOCK, 4)) {
        block[0] = float(wanted) / 255.0f;
        bindBlock(draw, LIGHT_COUNT_BLOCK, block);
    }
}

uAmbientLight* sScene::findAmbientLight(uint32_t view, uint32_t groupMask) const
{
    const Range r = mRanges[CATEGORY_AMBIENT_LIGHT];
    for (uint32_t i = r.mFirst; i < r.mFirst + r.mCount; ++i) {
        auto* light = static_cast<uAmbientLight*>(mSorted[i]->castTo(&uAmbientLight::DTI()));
        if (light && (light->mGroup & groupMask) != 0 && drawsIntoView(light, view))
            return light;
    }
    return nullptr;
}

namespace {

// Adds the light's coefficients at sample to sum (the first contribution
// is copied); false when it gave none.
bool addSphericalHarmonics(cDraw* draw, uLight* light, const KxVector4& sample, float* sum, bool any)
{
    float coefficients[uLight::kSHFloats];
    if (!light->addToSphericalHarmonics(draw, sample, coefficients))
        return false;
    for (uint32_t k = 0; k < uLight::kSHFloats; ++k)
        sum[k] = any ? sum[k] + coefficients[k] : coefficients[k];
    return true;
}

} // namespace

bool sScene::sumGlobalSphericalHarmonics(cDraw* draw, uint32_t groupMask, const KxVector4& sample, float* sum)
{
    bool any = false;
    const Range global = mRanges[CATEGORY_LIGHT];
    for (uint32_t i = global.mFirst; i < global.mFirst + global.mCount; ++i) {
        auto* light = static_cast<uLight*>(mSorted[i]->castTo(&uLight::DTI()));
        if (addsAmbient(light, viewOf(draw), groupMask))
            any |= addSphericalHarmonics(draw, light, sample, sum, any);
    }
    return any;
}

bool sScene::sumSphericalHarmonics(cDraw* draw, uint32_t groupMask, const KxVector4& sphere, float* sum)
{
    struct Sum {
        cDraw* draw;
        uint32_t view, groupMask;
        const KxVector4* sphere;
        float* sum;
        bool any;
        sUnit* units;
        void add(uLight* light) { any |= addSphericalHarmonics(draw, light, *sphere, sum, any); }
        bool local(uLight* light) const
        {
            return addsAmbient(light, view, groupMask) && units && units->isUnitDrawn(light) &&
                   spheresTouch(light->getBoundingSphere(), *sphere);
        }
    } acc{draw, viewOf(draw), groupMask, &sphere, sum, false, sUnit::mpInstance};
    acc.any = sumGlobalSphericalHarmonics(draw, groupMask, sphere, sum);
    if (mUseBVH && mpLightTree->hasNodes()) {
        const KxGeomSphere shape(KxVector3{sphere.x, sphere.y, sphere.z}, sphere.w);
        mpLightTree->queryWorkerStack(
            &shape, nullptr,
            [](void*, const KxGeometry*, void* leaf, void* user) -> int32_t {
                auto* a = static_cast<Sum*>(user);
                auto* light = static_cast<uLight*>(leaf);
                if (a->local(light))
                    a->add(light);
                return 0;
            },
            &acc);
    } else {
        const Range local = mRanges[CATEGORY_LOCAL_LIGHT];
        for (uint32_t i = local.mFirst; i < local.mFirst + local.mCount; ++i) {
            auto* light = static_cast<uLight*>(mSorted[i]->castTo(&uLight::DTI()));
            if (acc.local(light))
                acc.add(light);
        }
    }
    return acc.any;
}

uint32_t sScene::getLocalAmbientLights(uLight** out, uint32_t view, uint32_t groupMask, uint32_t capacity,
                                       const KxAABB& box)
{
    struct Query {
        uLight** out;
        uint32_t count, capacity, view, groupMask;
        const KxAABB* box;
        sUnit* units;
        void offer(uLight* light)
        {
            if (addsAmbient(light, view, groupMask) && units && units->isUnitDrawn(light)) {
                const KxVector4& s = light->getBoundingSphere();
                if (KxCollision::testAABBSphere(*box, KxSphere{s.x, s.y, s.z, s.w}))
                    insertLight(out, &count, capacity, light);
            }
        }
    } query{out, 0, capacity, view, groupMask, &box, sUnit::mpInstance};
    if (capacity == 0)
        return 0;
    if (mUseBVH && mpLightTree->hasNodes()) {
        const KxGeomAABB shape(box.minpos, box.maxpos);
        mpLightTree->queryWorkerStack(
            &shape, nullptr,
            [](void*, const KxGeometry*, void* leaf, void* user) -> int32_t {
                static_cast<Query*>(user)->offer(static_cast<uLight*>(leaf));
                return 0;
            },
            &query);
    } else {
        const Range local = mRanges[CATEGORY_LOCAL_LIGHT];
        for (uint32_t i = local.mFirst; i < local.mFirst + local.mCount; ++i)
            query.offer(static_cast<uLight*>(mSorted[i]->castTo(&uLight::DTI())));
    }
    return query.count;
}

namespace {

// The seven irradiance constants (cAr, cAg, cAb, cBr, cBg, cBb, cC) of a
// nine-coefficient radiance set per channel, the conversion of the
// irradiance environment map technique.
void irradianceConstants(const float* sh, float* out)
{
    const float sqrtPi = std::sqrt(3.14159265358979f);
    const float c0 = 1.0f / (2.0f * sqrtPi);
    const float c1 = std::sqrt(3.0f) / (3.0f * sqrtPi);
    const float c2 = std::sqrt(15.0f) / (8.0f * sqrtPi);
    const float c3 = std::sqrt(5.0f) / (16.0f * sqrtPi);
    const float c4 = 0.5f * c2;
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const float* s = sh + 12 * ch;
        float* a = out + 4 * ch;
        a[0] = -c1 * s[3];
        a[1] = -c1 * s[1];
        a[2] = c1 * s[2];
        a[3] = c0 * s[0] - c3 * s[6];
        float* b = out + 12 + 4 * ch;
        b[0] = c2 * s[4];
        b[1] = -c2 * s[5];
        b[2] = 3.0f * c3 * s[6];
        b[3] = -c2 * s[7];
        out[24 + ch] = c4 * s[8];
    }
    out[27] = 1.0f;
}

} // namespace

void sScene::shadowRegionFactors(uint32_t view, const KxSphere& sample, float (&factors)[2]) const
{
    factors[0] = factors[1] = 0.0f;
    const Range r = mRanges[CATEGORY_SHADOW_REGION];
    for (uint32_t i = r.mFirst; i < r.mFirst + r.mCount; ++i) {
        auto* region = static_cast<uShadowRegion*>(mSorted[i]->castTo(&uShadowRegion::DTI()));
        if (!region || !drawsIntoView(region, view) || !KxCollision::testAABBSphere(region->mBounds, sample))
            continue;
        float& factor = factors[region->mType == 0 ? 0 : 1];
        factor = std::max(factor, region->getFactor(sample));
    }
}

void sScene::setupAmbientLighting(cDraw* draw, uint32_t groupMask, uint32_t flags, const KxVector4& sphere)
{
    float factors[2] = {};
    if (flags & AMBIENT_SHADOW_REGIONS)
        shadowRegionFactors(viewOf(draw), KxSphere{sphere.x, sphere.y, sphere.z, sphere.w}, factors);
    float sum[uLight::kSHFloats] = {};
    const bool lit = (flags & AMBIENT_SH) && sumSphericalHarmonics(draw, groupMask, sphere, sum);
    bindAmbient(draw, groupMask, flags, factors, lit ? sum : nullptr);
}

void sScene::setupLightsForBox(cDraw* draw, uint32_t lightCount, const KxAABB& box, uint32_t groupMask, uint32_t flags)
{
    // Every light is sampled at the box's bounding sphere.
    const KxVector3 half{(box.maxpos.x - box.minpos.x) * 0.5f, (box.maxpos.y - box.minpos.y) * 0.5f,
                         (box.maxpos.z - box.minpos.z) * 0.5f};
    const KxVector4 sample{box.minpos.x + half.x, box.minpos.y + half.y, box.minpos.z + half.z,
                           std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z)};
    float factors[2] = {};
    if (flags & AMBIENT_SHADOW_REGIONS)
        shadowRegionFactors(viewOf(draw), KxSphere{sample.x, sample.y, sample.z, sample.w}, factors);
    float sum[uLight::kSHFloats] = {};
    bool lit = false;
    if (flags & AMBIENT_SH) {
        lit = sumGlobalSphericalHarmonics(draw, groupMask, sample, sum);
        uLight* locals[nSceneParam::kLightSlots];
        const uint32_t count =
            getLocalAmbientLights(locals, viewOf(draw), groupMask, std::min(lightCount, nSceneParam::kLightSlots), box);
        for (uint32_t i = 0; i < count; ++i)
            lit |= addSphericalHarmonics(draw, locals[i], sample, sum, lit);
    }
    bindAmbient(draw, groupMask, flags, factors, lit ? sum : nullptr);
}

void sScene::bindAmbient(cDraw* draw, uint32_t groupMask, uint32_t flags, const float (&factors)[2], const float* sum)
{
    using namespace nSceneParam;
    draw->setRuleSlot(SH_SWITCH, sum ? SH_SWITCH : SH_OFF_OPTION);
    const uAmbientLight* ambient = findAmbientLight(viewOf(draw), groupMask);
    if (flags & AMBIENT_ENV_CUBE) {
        const rTexture* own = ambient ? ambient->getEnvCubeTexture() : nullptr;
        nDraw::Texture* cube = own && own->getTexture() ? own->getTexture() : getDefaultCube();
        bindTexture(draw, ENV_CUBE, cube, kEnvCubeId);
    } else if (draw->getParam(ENV_CUBE).mValue != 0) {
        draw->setParam(ENV_CUBE, 0, 0);
    }
    constexpr uint32_t kFloats = 38;
    float* block = newDefaultBlock(draw, AMBIENT_BLOCK, kFloats);
    if (!block) {
        draw->setRuleSlot(AMBIENT_BLOCK, AMBIENT_BLOCK);
        return;
    }
    const KxVector3 colour = ambient ? ambient->getColor() : KxVector3{};
    block[0] = colour.x;
    block[1] = colour.y;
    block[2] = colour.z;
    block[3] = ambient ? ambient->mLightMapAtten : 1.0f;
    block[4] = ambient ? ambient->mEnvMapAtten : 1.0f;
    block[5] = factors[0];
    block[6] = factors[1];
    const sRender* render = sRender::mpInstance;
    block[7] = render ? render->getDeferredLightingDiffuseLuminanceThreshold() : 0.0f;
    if (sum)
        irradianceConstants(sum, block + 8);
    else
        std::fill(block + 8, block + 36, 0.0f);
    block[36] = render ? 1.0f / render->getGamma() : 1.0f;
    block[37] = render ? render->getHalfLambertBlendCoeff() : 1.0f;
    bindBlock(draw, AMBIENT_BLOCK, block);
}

void sScene::setupGrassWind(cDraw* draw, uint32_t count, const KxAABB& box, uint32_t mask0, uint32_t mask1, float scale,
                            float directionScale, float windScale)
{
    using namespace nSceneParam;
    if (count == 0 || mask0 == 0 || mask1 == 0) {
        draw->setRuleSlot(WIND_MODE_SWITCH, NO_WIND_OPTION);
        return;
    }
    count = std::min(count, kWindSlots);
    uGrassWind* winds[kWindSlots];
    uint32_t k1 = 0;
    const Range directions = mRanges[CATEGORY_WIND_DIRECTION];
    for (uint32_t i = directions.mFirst; i < directions.mFirst + directions.mCount && k1 < count; ++i) {
        auto* wind = static_cast<uGrassWind*>(mSorted[i]->castTo(&uGrassWind::DTI()));
        if (wind && wind->mGroupMask0 == 1 && (wind->mGroupMask0 & mask0) && (wind->mGroupMask1 & mask1))
            winds[k1++] = wind;
    }
    const uint32_t taken = gatherWinds(winds + k1, count - k1, box, mask0, mask1);
    splitWinds(winds + k1, taken, [](const uGrassWind* wind) { return wind->mGroupMask0 == 2; });
    uint32_t k2 = k1;
    while (k2 < k1 + taken && winds[k2]->mGroupMask0 == 2)
        ++k2;
    const uint32_t k3 = k1 + taken;
    constexpr uint32_t kFloats = 4 + 3 * 4 * kWindSlots;
    if (float* block = newDefaultBlock(draw, WIND_BLOCK, kFloats)) {
        std::fill(block, block + kFloats, 0.0f);
        block[0] = float(k1);
        block[1] = float(k2);
        block[2] = float(k3);
        for (uint32_t i = 0; i < k3; ++i) {
            uGrassWind* wind = winds[i];
            float* a = block + 4 + 4 * i;
            a[0] = wind->getValue(0) * (i < k1 ? directionScale : windScale);
            a[1] = wind->getValue(1) * scale;
            a[2] = wind->getValue(2);
            const KxVector4 b = wind->getVectorB();
            const KxVector4 c = wind->getVectorC();
            std::memcpy(block + 4 + 4 * (kWindSlots + i), &b, sizeof(float) * 4);
            std::memcpy(block + 4 + 4 * (2 * kWindSlots + i), &c, sizeof(float) * 4);
        }
        bindBlock(draw, WIND_BLOCK, block);
    }
    const bool all = int64_t(k3) > int64_t(mUberWindThreshold);
    const bool used[3] = {all || k1 > 0, all || k2 > k1, all || k3 > k2};
    for (uint32_t s = 0; s < 3; ++s)
        draw->setRuleSlot(kWindSwitches[s], used[s] ? kWindOptions[s] : kWindSwitches[s]);
    draw->setRuleSlot(WIND_MODE_SWITCH, WIND_MODE_SWITCH);
}

void sScene::setupSceneConstants(cDraw* draw)
{
    using namespace nSceneParam;
    if (float* block = newDefaultBlock(draw, SCENE_TEST_BLOCK, 16)) {
        std::memcpy(block, &mTestParam, 4 * sizeof(float));
        block[4] = mTestDirection.x;
        block[5] = mTestDirection.y;
        block[6] = mTestDirection.z;
        block[7] = mTestType;
        std::memcpy(block + 8, &mTestColor, 4 * sizeof(float));
        std::memcpy(block + 12, &mDummyColor, 4 * sizeof(float));
        bindBlock(draw, SCENE_TEST_BLOCK, block);
    }
    bindTexture(draw, TEST_TEXTURE, mpTestTexture ? mpTestTexture->getTexture() : nullptr, kTestTextureId);
    if (float* block = newDefaultBlock(draw, SCENE_MARK_BLOCK, 4)) {
        block[0] = -1.0f;
        bindBlock(draw, SCENE_MARK_BLOCK, block);
    }
    bindTexture(draw, ENV_CUBE, getDefaultCube(), kEnvCubeId);
    const sRender* render = sRender::mpInstance;
    draw->setRuleSlot(COLOR_SPACE_SWITCH, render && render->isSRGB() ? SRGB_OPTION : COLOR_SPACE_SWITCH);
}
