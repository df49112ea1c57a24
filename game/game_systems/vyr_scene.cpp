#include "game/game_systems/vyr_scene.h"

#include <algorithm>
#include <cstring>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/render/light.h"
#include "game/chara/texture_changer_list.h"
#include "game/effect/vyr_effect_unit.h"
#include "game/light/light_linker.h"

KX_DTI_DEFINE(sVyrScene, sScene, 0, 0)

namespace {

// Texture-name fragments that take no detail texture.
constexpr const char* kNoDetail[] = {"s0452_00ami1_NUKI",
                                     "s0452_00ami3_NUKI",
                                     "s0100_03ami_NUKI",
                                     "s0100_densen_BM",
                                     "s0100_net_NUKI",
                                     "s0101_00gareki1_NUKI",
                                     "s0153_00fence_NUKI",
                                     "s0153_00net_NUKI",
                                     "s0201_00alfacode_NUKI",
                                     "s0201_00alfakana_NUKI",
                                     "s0203_00net_NUKI",
                                     "s0203_00fence0_NUKI",
                                     "s0203_densen_BM",
                                     "s0203_y_tessen_BM",
                                     "s0254_00ami_NUKI",
                                     "s0301_00ami01_NUKI",
                                     "s0301_00fence_NUKI",
                                     "s0301_00tessen_NUKI",
                                     "s0303_00fence_NUKI",
                                     "s0306_00gauze_NUKI",
                                     "s0400_00gauze_NUKI",
                                     "s0451_pipu_BM",
                                     "s0453_ami0_NUKI",
                                     "s0454_00ami0_NUKI",
                                     "s0454_00ami1_NUKI",
                                     "s0454_00ami2_NUKI",
                                     "s0455_ami_NUKI",
                                     "sm0460_01_NUKI",
                                     "sm1160_00_BM",
                                     "sm1800_00_BM",
                                     "sm1801_00_BM",
                                     "sm1806_03_NUKI",
                                     "sm1839_03_NUKI",
                                     "sm1876_02_BM",
                                     "sm1879_01_NUKI",
                                     "sm1911_04_NUKI",
                                     "sm8732_01_NUKI",
                                     "s10b_003_BM",
                                     "s200_0komono01_NUKI",
                                     "s200_0komono02_NUKI",
                                     "s300_032_BM",
                                     "s302_149_BM",
                                     "s0000kari_BM-ami00",
                                     "s0023_NUKI-cord00",
                                     "s0042_34_NUKI",
                                     "s0042_34_BM",
                                     "s0101_ami00_BM",
                                     "s0101_densen_BM",
                                     "s0102_ami5_NUKI",
                                     "s0102_cord0_NUKI",
                                     "s0102_gs17_NUKI",
                                     "s0103_ami01_NUKI",
                                     "s0103_ami5_BM",
                                     "s0103_ami5_NUKI",
                                     "s0103_ami6_BM",
                                     "s0104_k_ami_NUKI",
                                     "s0200_067_BM",
                                     "s0200-na-saku02_BM",
                                     "s0300_t_hakoalfakana_NUKI",
                                     "s0300_t_hakosoukoualfa_BM",
                                     "s0305_ami_NUKI",
                                     "s0400_kanaami_BM",
                                     "s0400_kanaami_hanyou_BM",
                                     "s0402_ami_BM",
                                     "s0503_k_nuki0008_BM",
                                     "s0503_k_nuki001_BM",
                                     "s0503_k_nuki0011_BM",
                                     "s0503_k_nuki402_BM",
                                     "s0503_k_nuki402_NUKI",
                                     "s0506_sen002_BM",
                                     "s0506_sen002_NUKI",
                                     "s0508_densen_BM",
                                     "s0511_f_nuki001_BM",
                                     "s0511_f_nuki001_NUKI",
                                     "s0511_f_nuki002_BM",
                                     "s0511_f_nuki002_NUKI",
                                     "s0511_f_nuki004_BM",
                                     "s0511_f_nuki004_NUKI",
                                     "s0511_f_torikago_BM",
                                     "s0511_f_torikago_NUKI",
                                     "s0511_f_wire_NUKI",
                                     "s0600_t_ami00_BM",
                                     "s0602_m_ami_BM",
                                     "s0701_tekotsu_NUKI",
                                     "s0902_musimoyou00_BM",
                                     "s0902_musimoyou00_NUKI",
                                     "s0972_kowareasiba03_BM",
                                     "s0973_ami00_BM",
                                     "s0973_floor00_BM",
                                     "s1204_b_floor_plate_BM",
                                     "s1204heri_09_BM",
                                     "s1204heri_12_BM",
                                     "densenn00_BM",
                                     "jitenalfa_BM",
                                     "s1205_064_BM",
                                     "s1205_065_BM",
                                     "sm1354_01_BM",
                                     "sm1437_01_BM",
                                     "sm1661_03_BM",
                                     "om_evB01_04_BM",
                                     "om_evB01_04_NUKI"};
static_assert(std::size(kNoDetail) == 101);

// Cosine-lobe irradiance over pi, folded with the basis constants.
constexpr float kBand0 = 0.282095f;
constexpr float kBand1 = 0.325735f;
constexpr float kBand2 = 0.273137f;
constexpr float kBand2Zonal = 0.078848f;
constexpr float kBand2Last = 0.136569f;
constexpr float kBand2Zonal3 = 0.236544f;

bool spheresTouch(const KxVector4& a, const KxVector4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const float r = a.w + b.w;
    return dx * dx + dy * dy + dz * dz <= r * r;
}

bool listed(uLight* const* list, uint32_t count, const uLight* light)
{
    return std::find(list, list + count, light) != list + count;
}

} // namespace

sVyrScene::sVyrScene() : sScene(kCapacity) {}

sVyrScene::~sVyrScene() = default;

void sVyrScene::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_U32>(this, "mPrimModelLtNum", mPrimModelLtNum));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mbScanMode", mbScanMode));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFadeStart", mFadeStart));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFadeEnd", mFadeEnd));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFadeMask", mFadeMask));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFadePow", mFadePow));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFadeFrame", mFadeFrame));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFadeColor", mFadeColor.x));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mForceSHLighting", mForceSHLighting));
    sScene::registerProperties(list);
}

bool sVyrScene::hasNoDetail(const char* name)
{
    if (!name)
        return false;
    for (const char* fragment : kNoDetail) {
        if (std::strstr(name, fragment))
            return true;
    }
    return false;
}

uint32_t sVyrScene::getDetailTexture(const char* name)
{
    const uint32_t detail = sScene::getTextureDetail(name);
    if (detail == 0)
        return mpDetailList ? mpDetailList->find(name) : 0;
    return hasNoDetail(name) ? 0 : detail;
}

bool sVyrScene::lightReaches(const uLight* light, uint32_t viewMask, uint32_t group)
{
    constexpr uint32_t kDrawBits = cUnit::FLAG_DRAW | cUnit::FLAG_SHOWN;
    return light && light->getMoveLine() != kExcludedLine && (light->getDrawView() & viewMask) != 0 && group < 10 &&
           ((light->mGroup & kLightGroupMask) >> group & 1) != 0 && light->getState() == cUnit::STATE_ACTIVE &&
           (light->getFlags() & kDrawBits) == kDrawBits && light->getLightShaderId() != 0;
}

uint32_t sVyrScene::collectLights(uLight** out, const ModelInfo& model, uint32_t viewMask, uint32_t limit,
                                  const KxVector4& sphere, const cUnit* unit) const
{
    if (unit && const_cast<cUnit*>(unit)->castTo(&uVyrEffect::DTI()))
        limit = std::min(limit, mPrimModelLtNum);
    limit = std::min(limit, kMaxModelLights);
    const sLightLinker* linker = sLightLinker::mpInstance;
    uint32_t count = linker ? linker->selectLights(out, limit) : 0;

    const Range global = getRange(CATEGORY_LIGHT);
    for (uint32_t i = global.mFirst; i < global.mFirst + global.mCount && count < limit; ++i) {
        auto* light = static_cast<uLight*>(getObject(i)->castTo(&uLight::DTI()));
        if (lightReaches(light, viewMask, model.mLightGroup) && !listed(out, count, light))
            out[count++] = light;
    }

    const bool anyRange = linker && linker->isRangeOverridden();
    const Range local = getRange(CATEGORY_LOCAL_LIGHT);
    for (uint32_t i = local.mFirst; i < local.mFirst + local.mCount; ++i) {
        auto* light = static_cast<uLight*>(getObject(i)->castTo(&uLight::DTI()));
        if (!lightReaches(light, viewMask, model.mLightGroup) || listed(out, count, light))
            continue;
        if (!anyRange && !spheresTouch(light->getBoundingSphere(), sphere))
            continue;
        const uint32_t priority = light->getPriority();
        uint32_t at = 0;
        while (at < count && out[at]->getPriority() >= priority)
            ++at;
        if (at >= limit)
            continue;
        const uint32_t last = std::min(count, limit - 1);
        for (uint32_t n = last; n > at; --n)
            out[n] = out[n - 1];
        out[at] = light;
        count = std::min(count + 1, limit);
    }
    return count;
}

void sVyrScene::getFadeConstants(uint32_t view, float (&out)[kFadeConstantCount]) const
{
    view &= 1;
    out[0] = mFadeStart[view];
    out[1] = 1.0f / (mFadeEnd[view] - mFadeStart[view]);
    out[2] = mbScanMode[view] ? mFadeMask : 0.0f;
    out[3] = mFadePow;
    out[4] = mFadeColor.x;
    out[5] = mFadeColor.y;
    out[6] = mFadeColor.z;
    out[7] = mFadeColor.w;
}

void sVyrScene::packLighting(const LightingInput& input, KxVector4 (&out)[kLightingRegisters])
{
    out[0] = {input.mProjectorColor.x, input.mProjectorColor.y, input.mProjectorColor.z, input.mProjectorParam[0]};
    out[1] = {input.mProjectorParam[1], input.mAmbient[0], input.mAmbient[1], input.mGlobal};
    for (uint32_t c = 0; c < 3; ++c) {
        const float* sh = input.mSH[c];
        out[2 + c] = {-kBand1 * sh[3], -kBand1 * sh[1], kBand1 * sh[2], kBand0 * sh[0] - kBand2Zonal * sh[6]};
        out[5 + c] = {kBand2 * sh[4], -kBand2 * sh[5], kBand2Zonal3 * sh[6], -kBand2 * sh[7]};
    }
    out[8] = {kBand2Last * input.mSH[0][8], kBand2Last * input.mSH[1][8], kBand2Last * input.mSH[2][8], 1.0f};
}
