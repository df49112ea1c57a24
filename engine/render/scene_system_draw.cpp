#include <algorithm>
#include <cstring>

#include "engine/render/draw.h"
#include "engine/render/fog.h"
#include "engine/render/scene_params.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/shadow.h"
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

} // namespace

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
