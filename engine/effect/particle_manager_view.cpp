// Visibility tests and draw ordering of the particle managers.
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "engine/effect/curve_blend.h"
#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/gpu_particle_context.h"
#include "engine/effect/param_curve.h"
#include "engine/effect/particle_camera.h"
#include "engine/effect/particle_manager.h"
#include "engine/framework/camera.h"
#include "engine/framework/camera_system.h"
#include "engine/math/float_convert.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/render/draw.h"
#include "engine/render/prim.h"

namespace {

// Draw block (from the body): mode word, range pair, values, last word,
// range curve offset.
constexpr uint32_t kDrawBlockMode = 4;
constexpr uint32_t kDrawBlockValues = 16;
constexpr uint32_t kDrawBlockLast = 24;
constexpr uint32_t kDrawBlockCurve = 28;

constexpr int32_t kTopPriority = 0x7FFF;
constexpr int32_t kSecondPriority = 0x7FFE;

float squaredDistance(const KxVector3& a, const KxVector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

bool cParticleManager::isCulledInViewport(uint32_t viewport) const
{
    const uint32_t tests = mCullByte & 0xF;
    const sCamera* cameras = sCamera::mpInstance;
    const KxVector3 at = getJointPosition();
    const float scale = getJointMaxScale();
    if ((tests & CULL_DISTANCE) && cameras && cameras->getViewport(viewport).mpCamera) {
        const KxVector4 eye = uCamera::getEyePosition(cameras->getViewport(viewport).mpCamera);
        if (squaredDistance(at, {eye.x, eye.y, eye.z}) > mCullDistance)
            return true;
    }
    if ((tests & CULL_SPHERE) && cameras && cameras->isVisibleSphere(viewport, at, mCullRadius * scale))
        return false;
    if ((tests & CULL_BOX) && cameras) {
        const KxVector3 lo{at.x + mCullMin.x * scale, at.y + mCullMin.y * scale, at.z + mCullMin.z * scale};
        const KxVector3 hi{at.x + mCullMax.x * scale, at.y + mCullMax.y * scale, at.z + mCullMax.z * scale};
        if (cameras->isVisibleBox(viewport, lo, hi))
            return false;
    }
    return (tests & (CULL_SPHERE | CULL_BOX)) != 0;
}

uint32_t cParticleManager::updateViewState()
{
    const uint32_t tests = mCullByte & 0xF;
    const uint32_t boundary = mpOwner ? mpOwner->getBoundaryType() : 0;
    const bool hidden = (mFlags & FLAG_FINISHED) == 0 || (mType & TYPE_KEEP_HOLD) != 0;
    const bool noBoundary = mpOwner && mpOwner->hasEffectFlag(uBaseEffect::EF_FIRST_UPDATE);
    if (tests && boundary != 0 && !noBoundary) {
        bool culled = true;
        const sCamera* cameras = sCamera::mpInstance;
        const uint32_t mask = mpOwner->getDrawView();
        for (uint32_t i = 0; cameras && i < uBaseEffect::kViewNum; ++i) {
            if (!cameras->getViewport(i).mpCamera || !(mask & (1u << i)))
                continue;
            if (!isCulledInViewport(i)) {
                culled = false;
                break;
            }
        }
        switch (boundary) {
            case 1:
                if (culled && hidden) {
                    mFlags &= ~FLAG_IN_VIEW;
                    return 1;
                }
                mFlags |= FLAG_IN_VIEW;
                return 0;
            case 2:
            case 3:
                mFlags |= FLAG_IN_VIEW;
                return culled ? boundary : 0;
            default:
                return 0;
        }
    }
    if (mpOwner && (mpOwner->mModes >> uBaseEffect::MODE_BOUNDARY_STATE_SHIFT) == 1 && hidden) {
        mFlags &= ~FLAG_IN_VIEW;
        return 1;
    }
    mFlags |= FLAG_IN_VIEW;
    return 4;
}

bool cParticleManager::isCulledForDraw(cDraw* list) const
{
    const KxVector3 at = getJointPosition();
    // Measured only when a distance is tested.
    auto viewDistance2 = [&]() {
        const KxVector4 view = getDrawViewPosition(list);
        return squaredDistance(at, {view.x, view.y, view.z});
    };
    uint32_t group = mpOwner ? mpOwner->getCullingGroup() : sEffect::kNoCullGroup;
    // Groups 9-15 read as the group without distance culling.
    if (group > sEffect::kNoCullGroup)
        group = sEffect::kNoCullGroup;
    float distance = 0.0f, squared = 0.0f;
    if (group != sEffect::kNoCullGroup && sEffect::mpInstance &&
        sEffect::mpInstance->getCullDistance(group, distance, squared) && viewDistance2() > squared)
        return true;
    const uint32_t tests = mCullByte & 0xF;
    if (tests == 0 || (mpOwner && mpOwner->getBoundaryType() == 2))
        return false;
    if ((tests & CULL_DISTANCE) && viewDistance2() > mCullDistance)
        return true;
    const float scale = getJointMaxScale();
    if ((tests & CULL_SPHERE) && list->testSphere(KxGeomSphere(at, mCullRadius * scale)) >= 0)
        return false;
    if (tests & CULL_BOX) {
        const KxVector3 lo{at.x + mCullMin.x * scale, at.y + mCullMin.y * scale, at.z + mCullMin.z * scale};
        const KxVector3 hi{at.x + mCullMax.x * scale, at.y + mCullMax.y * scale, at.z + mCullMax.z * scale};
        if (list->testAABB(KxGeomAABB(lo, hi)) >= 0)
            return false;
    }
    return (tests & (CULL_SPHERE | CULL_BOX)) != 0;
}

bool cParticleManager::isDrawable(cDraw* list)
{
    if (!(mFlags & FLAG_DRAWABLE) || (list->getLayerMask() & mPassMask) == 0)
        return false;
    return !isCulledForDraw(list);
}

uint32_t cParticleManager::drawBlockOffset() const
{
    const uint32_t link = bodyU16(BODY_DRAW_BLOCK);
    return mBodyOffset && link ? mBodyOffset + link : 0;
}

void cParticleManager::updateDrawRange()
{
    const uint32_t block = drawBlockOffset();
    const rEffectList* list = getList();
    if (!block || !list)
        return;
    const uint32_t curveLink = list->readU32(uint64_t(block) + kDrawBlockCurve);
    ParamCurve curve;
    const std::span<const uint8_t> data(list->getData(), list->getDataSize());
    if (curveLink == 0 || uint64_t(mBodyOffset) + curveLink > 0xFFFFFFFFu ||
        !readParamCurve(data, mBodyOffset + curveLink, kScalarKeySize, curve))
        return;
    const uint32_t t = getSourceFrame(curve.header);
    float lower = evalParamCurve(curve, t, 0.0f);
    float upper = evalParamCurve(curve, t, 1.0f);
    lower = std::fmin(std::fmax(lower, 0.0f), 1.0f);
    if (lower > upper)
        upper = lower;
    else if (upper > 1.0f)
        upper = 1.0f;
    mDrawRange[0] = lower;
    mDrawRange[1] = upper;
}

bool cParticleManager::copyMaterial(uint8_t (&outMaterial)[kMaterialSize], const uint8_t* source) const
{
    if (source) {
        std::memcpy(outMaterial, source, kMaterialSize);
    } else {
        const uint32_t link = bodyU16(BODY_MATERIAL);
        const rEffectList* list = getList();
        const uint64_t at = uint64_t(mBodyOffset) + link;
        if (mBodyOffset && link && list && list->holds(at, kMaterialSize))
            std::memcpy(outMaterial, list->getData() + at, kMaterialSize);
        else
            std::memset(outMaterial, 0, kMaterialSize);
    }
    const bool occlusion = (outMaterial[0] & 0x2) != 0;
    return !(occlusion && sEffect::mpInstance && !sEffect::mpInstance->mOcclusionParticleDraw);
}

KxVector3 cParticleManager::sortPosition(cDraw* list) const
{
    KxVector3 p = getJointPosition();
    if ((mDrawFlags & (1u << 8)) && mpOwner) {
        const KxVector4 pos = mpOwner->getWorldPos();
        p = {pos.x, pos.y, pos.z};
    }
    if (mType & TYPE_DEPTH_OFFSET) {
        const KxMatrix44* vp = list->getViewProjectionMatrix();
        const float offset = bodyF32(BODY_DEPTH_OFFSET);
        if (vp)
            p = {p.x - vp->m[2][0] * offset, p.y - vp->m[2][1] * offset, p.z - vp->m[2][2] * offset};
    }
    return p;
}

int32_t cParticleManager::getDepthPriority(cDraw* list)
{
    const uint32_t block = drawBlockOffset();
    const rEffectList* data = getList();
    if (block && mpGpuContext && data) {
        cGpuParticleContext::ListRecord& record = mpGpuContext->recordOf(list);
        record.mRangeLower = mDrawRange[0];
        record.mRangeUpper = mDrawRange[1];
        record.mRangeMode = int32_t(data->readU32(uint64_t(block) + kDrawBlockMode));
        record.mRangeValues[0] = data->readF32(uint64_t(block) + kDrawBlockValues);
        record.mRangeValues[1] = data->readF32(uint64_t(block) + kDrawBlockValues + 4);
        record.mRangeValues[2] = data->readF32(uint64_t(block) + kDrawBlockLast);
    }
    if (mScenePass == 15)
        return 0;
    if (mDrawFlags & (1u << 1))
        return kSecondPriority - int32_t(bodyU16(BODY_PRIORITY));
    const KxVector3 p = sortPosition(list);
    const KxMatrix44* view = list->getViewMatrix();
    int32_t z = 0;
    if (view) {
        const auto& m = view->m;
        z = truncToInt32(-(p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]));
    }
    z = std::clamp(z, 0, kTopPriority);
    const int32_t bias = mpOwner ? (mpOwner->mDrawDepthBias >> 12) : 0;
    const int32_t k = kTopPriority - z + bias;
    if (k >= kTopPriority)
        return kSecondPriority;
    return k < 0 ? 0 : k;
}

int32_t cParticleManager::attachDrawParams(cDraw* list, cPrim* prim)
{
    cDraw* commands = prim->getDraw() ? prim->getDraw() : list;
    const uint32_t block = drawBlockOffset();
    const rEffectList* data = getList();
    if (block && data) {
        if (auto* range = static_cast<uint8_t*>(commands->allocBlock(kRangeParamSize))) {
            const float pair[2] = {mDrawRange[0], mDrawRange[1]};
            std::memcpy(range, pair, 8);
            const uint32_t mode = data->readU32(uint64_t(block) + kDrawBlockMode);
            std::memcpy(range + 8, &mode, 4);
            const float values[2] = {data->readF32(uint64_t(block) + kDrawBlockValues),
                                     data->readF32(uint64_t(block) + kDrawBlockValues + 4)};
            std::memcpy(range + 12, values, 8);
            const uint32_t last = data->readU32(uint64_t(block) + kDrawBlockLast);
            std::memcpy(range + 20, &last, 4);
            std::memset(range + 24, 0, kRangeParamSize - 24);
            prim->setParam(PRIM_PARAM_RANGE, range);
        }
    }
    if (mBodyWord8 != 0) {
        if (auto* position = static_cast<uint8_t*>(commands->allocBlock(kPositionParamSize))) {
            const KxVector3 at = getJointPosition();
            const float xyz[3] = {at.x, at.y, at.z};
            std::memcpy(position, xyz, 12);
            std::memcpy(position + 12, &mBodyWord8, 4);
            prim->setParam(PRIM_PARAM_POSITION, position);
        }
    }
    if (mDrawFlags & 1u)
        return kTopPriority;
    if (prim->mPass == 15)
        return kSecondPriority;
    if (mDrawFlags & (1u << 1))
        return int32_t(bodyU16(BODY_PRIORITY));
    int32_t k = prim->calcSortKey(sortPosition(list));
    if (k < 0 && !(mDrawFlags & (1u << 6)))
        return k;
    k -= mpOwner ? (mpOwner->mDrawDepthBias >> 12) : 0;
    return k < 0 ? 0 : (k > kSecondPriority ? kSecondPriority : k);
}
