#include "engine/render/vtx_displacement_ctrl.h"

#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/texture.h"
#include "engine/render/texture_format.h"

KX_DTI_DEFINE(uVtxDisplacementCtrl, cUnit, 0, 0)

namespace {

// The ramp both curves start as: (0, 0) to (1, 1).
constexpr KxHermiteCurve kRamp = {{0, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};

} // namespace

uVtxDisplacementCtrl::uVtxDisplacementCtrl() : mCurve(kRamp), mCurve2(kRamp)
{
    mDrawMode = 1;
}

uVtxDisplacementCtrl::~uVtxDisplacementCtrl()
{
    setRTTexture(nullptr);
}

void uVtxDisplacementCtrl::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(KxProperty(
        this, "mpRTTexture", "resource", P::getter<P::TYPE_CLASSREF, &uVtxDisplacementCtrl::getRTTextureObject>(),
        P::setter<P::TYPE_CLASSREF, &uVtxDisplacementCtrl::setRTTextureObject>(), 0, nullptr, nullptr));
    list->addProperty(P::member<P::TYPE_HERMITECURVE>(this, "mCurve", mCurve));
    list->addProperty(P::member<P::TYPE_HERMITECURVE>(this, "mCurve2", mCurve2));
    cUnit::registerProperties(list);
}

KxObject* uVtxDisplacementCtrl::getRTTextureObject() const
{
    return mpRTTexture;
}

void uVtxDisplacementCtrl::setRTTextureObject(KxObject* object)
{
    setRTTexture(object && object->getDTI()->isKindOf(&rRenderTargetTexture::DTI())
                     ? static_cast<rRenderTargetTexture*>(object)
                     : nullptr);
}

void uVtxDisplacementCtrl::releaseStaging()
{
    for (nDraw::Texture*& staging : mpStaging) {
        if (staging)
            staging->release();
        staging = nullptr;
    }
}

void uVtxDisplacementCtrl::setRTTexture(rRenderTargetTexture* target)
{
    if (target)
        target->addRef();
    if (mpRTTexture)
        mpRTTexture->release();
    releaseStaging();
    mpRTTexture = target;
    const nDraw::Texture* texture = target ? target->getTexture() : nullptr;
    if (!texture)
        return;
    for (nDraw::Texture*& staging : mpStaging)
        staging = new nDraw::Texture(texture->getWidth(), texture->getHeight(), 1, 1, texture->getFormat(), 0,
                                     kStagingFlags, nullptr, 0, nullptr, 0);
}

void uVtxDisplacementCtrl::sampleRow(const KxHermiteCurve& curve, uint8_t* row, uint32_t width, uint32_t format)
{
    const nDraw::FormatEntry& entry = nDraw::getFormatEntry(format);
    const uint32_t stride = entry.bits / 8;
    if (entry.storage != nDraw::Storage::Row || stride < sizeof(float))
        return;
    for (uint32_t i = 0; i < width; ++i) {
        // Width 1 gives 0/0, which is not at most 1: the texel is 0.
        const float x = float(i) / float(width - 1);
        const float value = x <= 1.0f ? curve.evaluate(x) : 0.0f;
        std::memcpy(row + size_t(i) * stride, &value, sizeof(value));
    }
}

void uVtxDisplacementCtrl::draw(cDraw* list)
{
    if (!mpRTTexture || !mpRTTexture->getTexture() || !sRender::mpInstance)
        return;
    nDraw::Texture* staging = mpStaging[sRender::mpInstance->getBufferIndex()];
    if (!staging)
        return;
    const uint32_t width = staging->getWidth();
    const uint32_t height = staging->getHeight();
    // A failed lock keeps the previous samples; the copy still runs.
    const nDraw::Texture::LockResult locked = staging->lock(0, kLockDiscard);
    if (locked.bits) {
        sampleRow(mCurve, locked.bits, width, staging->getFormat());
        if (height == kCurve2Height)
            sampleRow(mCurve2, locked.bits + size_t(kCurve2Row) * locked.pitch, width, staging->getFormat());
        staging->unlock(0);
    }
    nDraw::Texture* target = mpRTTexture->getTexture();
    list->setScenePass(0);
    if (!list->beginBranch(1, "Tattoo"))
        return;
    list->setRuleSlot(kDefaultSlot, kDefaultSlot);
    list->setTechniqueId(kTechnique);
    list->setParam(kTextureSlot, reinterpret_cast<uintptr_t>(staging),
                   kTextureIdBase | (staging->getIdentifier() & sShader2::kIndexMask));
    list->setRenderTarget(target->getRenderTargetView(0), nullptr, 0);
    // The whole staging texture over the whole target.
    sRender::mpInstance->drawScreenQuad(list, {0, 0, int32_t(target->getWidth()), int32_t(target->getHeight())},
                                        {0, 0, int32_t(width), int32_t(height)}, {width, height}, 0, false);
    list->endBranch();
}
