#include "engine/gui/gui_inst_null.h"

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_inherit.h"
#include "engine/gui/gui_unit.h"
#include "engine/render/draw.h"

KX_DTI_DEFINE(cGUIInstNull, cGUIInstance, 0, 0)

namespace {

// Alignments that place an instance at one of the unit's anchor points;
// the others (0 and the unnamed 10-15) are relative to the parent.
constexpr uint32_t kFirstAnchor = 1;
constexpr uint32_t kLastAnchor = 9;

} // namespace

void cGUIInstNull::registerProperties(KxPropertyList* list)
{
    cGUIInstance::registerProperties(list);
    using P = KxProperty;
    using C = cGUIInstNull;
    const bool exact = getDTI() == &cGUIInstNull::DTI();
    if (exact) {
        list->addProperty(P::accessor<P::TYPE_U32, &C::getFieldValue<DRAW_PASS_SHIFT, 0xF, false>,
                                      &C::setFieldValue<DRAW_PASS_SHIFT, 0xF, false>>(this, "DrawPass"));
        list->addProperty(P::accessor<P::TYPE_U32, &C::getFieldValue<DEPTH_STATE_SHIFT, 0xF, false>,
                                      &C::setFieldValue<DEPTH_STATE_SHIFT, 0xF, false>>(this, "DepthState"));
    }
    list->addProperty(P::accessor<P::TYPE_U32, &C::getFieldValue<ALIGNMENT_SHIFT, 0xF, true>,
                                  &C::setFieldValue<ALIGNMENT_SHIFT, 0xF, true>>(this, "Alignment"));
    if (exact)
        list->addProperty(P::accessor<P::TYPE_U32, &C::getResolutionAdjustValue, &C::setResolutionAdjustValue>(
            this, "ResolutionAdjust"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::getBit<REFERENCE_POSITION>, &C::setBit<REFERENCE_POSITION>>(
        this, "ReferencePosition"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::getBit<REFERENCE_ROTATION>, &C::setBit<REFERENCE_ROTATION>>(
        this, "ReferenceRotation"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getFieldValue<SCALE_MODE_SHIFT, 3, true>,
                                  &C::setFieldValue<SCALE_MODE_SHIFT, 3, true>>(this, "ReferenceScaleX"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getFieldValue<SCALE_MODE_SHIFT + 2, 3, true>,
                                  &C::setFieldValue<SCALE_MODE_SHIFT + 2, 3, true>>(this, "ReferenceScaleY"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getFieldValue<SCALE_MODE_SHIFT + 4, 3, true>,
                                  &C::setFieldValue<SCALE_MODE_SHIFT + 4, 3, true>>(this, "ReferenceScaleZ"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getPosAxis<0>, &C::setPosAxis<0>>(this, "PosX"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getPosAxis<1>, &C::setPosAxis<1>>(this, "PosY"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getPosAxis<2>, &C::setPosAxis<2>>(this, "PosZ"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getSclAxis<0>, &C::setSclAxis<0>>(this, "SclX"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getSclAxis<1>, &C::setSclAxis<1>>(this, "SclY"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getSclAxis<2>, &C::setSclAxis<2>>(this, "SclZ"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &C::getRotationDegrees<0>, &C::setRotationDegrees<0>>(this, "RotationX"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &C::getRotationDegrees<1>, &C::setRotationDegrees<1>>(this, "RotationY"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &C::getRotationDegrees<2>, &C::setRotationDegrees<2>>(this, "RotationZ"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getRotationDegrees<2>, &C::setRotationDegrees<2>>(this, "Rotation"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getFieldValue<COLOR_CONTROL_SHIFT, 0xF, false>,
                                  &C::setFieldValue<COLOR_CONTROL_SHIFT, 0xF, false>>(this, "ColorControl"));
    list->addProperty(P::accessor<P::TYPE_VECTOR4, &C::getColorScale, &C::setColorScale>(this, "ColorScale"));
    list->addProperty(P::accessor<P::TYPE_COLOR, &C::getAmbientColor, &C::setAmbientColor>(this, "AmbientColor"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getSaturation, &C::setSaturation>(this, "Saturation"));
}

void cGUIInstNull::setTransformValue(float& field, float value)
{
    if (field == value)
        return;
    field = value;
    mFlags |= FLAG_TRANSFORM_CHANGED;
}

void cGUIInstNull::setField(uint32_t shift, uint32_t mask, uint32_t value, bool transform)
{
    const uint32_t settings = (mSettings & ~(mask << shift)) | ((value & mask) << shift);
    if (settings == mSettings)
        return;
    mSettings = settings;
    if (transform)
        mFlags |= FLAG_TRANSFORM_CHANGED;
}

void cGUIInstNull::setPos(const KxVector4& v)
{
    setPosX(v.x);
    setPosY(v.y);
    setPosZ(v.z);
    mPos.w = v.w;
}

uint32_t cGUIInstNull::getEffectiveResolutionAdjust() const
{
    const uint32_t own = getResolutionAdjust();
    return own ? own : getInheritedResolutionAdjust();
}

void cGUIInstNull::setResolutionAdjust(uint32_t mode)
{
    if ((mode & 0xF) == getResolutionAdjust())
        return;
    setField(RESOLUTION_SHIFT, 0xF, mode, true);
    struct HandDown {
        static void to(cGUIInstance* parent, uint32_t effective)
        {
            for (cGUIInstance* child = parent->getFirstChild(); child; child = child->getNextSibling()) {
                if (!child->getDTI()->isKindOf(&cGUIInstNull::DTI()))
                    continue;
                auto* node = static_cast<cGUIInstNull*>(child);
                node->setInheritedResolutionAdjust(effective);
                if (node->getResolutionAdjust() == 0)
                    to(node, effective);
            }
        }
    };
    HandDown::to(this, getEffectiveResolutionAdjust());
}

void cGUIInstNull::setInheritedResolutionAdjust(uint32_t mode)
{
    mSettings = (mSettings & ~(0xFu << INHERITED_RESOLUTION_SHIFT)) | ((mode & 0xF) << INHERITED_RESOLUTION_SHIFT);
}

void cGUIInstNull::calcMatrix(const KxMatrix44& parent)
{
    if (!(mFlags & FLAG_TRANSFORM_CHANGED))
        return;
    const bool is3D = (mFlags & FLAG_3D) != 0;
    const nGUI::ScreenScale inherited =
        mpOwner ? mpOwner->getScreenScale(getInheritedResolutionAdjust()) : nGUI::ScreenScale{};
    const nGUI::ScreenScale effective =
        mpOwner ? mpOwner->getScreenScale(getEffectiveResolutionAdjust()) : nGUI::ScreenScale{};

    KxMatrix44 local;
    local.setEulerTranslation(KxVector3(mRotation.x, mRotation.y, mRotation.z), KxVector3(mPos.x, mPos.y, mPos.z));
    const nGUI::RowLengths lengths = nGUI::rowLengths(parent);
    KxMatrix44 frame = nGUI::inheritRotation(parent, lengths, (mSettings & REFERENCE_ROTATION) != 0,
                                             (mSettings & REFERENCE_POSITION) != 0);
    const uint32_t alignment = field(ALIGNMENT_SHIFT, 0xF);
    if (!is3D && (mSettings & REFERENCE_POSITION) && alignment >= kFirstAnchor && alignment <= kLastAnchor) {
        const nGUI::ScreenScale anchor = mpOwner ? mpOwner->getAnchor(alignment) : nGUI::ScreenScale{0.0f, 0.0f};
        frame.m[3][0] = anchor.x;
        frame.m[3][1] = anchor.y;
        frame.m[3][2] = 0.0f;
    }
    const nGUI::InheritedScale scale =
        nGUI::inheritScale(lengths, inherited.x, inherited.y, is3D, mSettings >> SCALE_MODE_SHIFT, mScale);
    mWorld = nGUI::composeWorld(local, frame, scale, effective.x, effective.y, is3D);
}

// ---- Drawing ----

bool cGUIInstNull::pushesColor() const
{
    if (field(COLOR_CONTROL_SHIFT, 0xF) != 0)
        return false;
    const bool plainScale =
        mColorScale.x == 1.0f && mColorScale.y == 1.0f && mColorScale.z == 1.0f && mColorScale.w == 1.0f;
    return !plainScale || mAmbientColor != 0;
}

void cGUIInstNull::colorBegin(nGUI::Draw* context) const
{
    if (!context)
        return;
    if (field(COLOR_CONTROL_SHIFT, 0xF) == 1) {
        context->setAlphaChange(true, mColorScale.w);
    } else if (pushesColor()) {
        const float k = 1.0f / 255.0f;
        const KxVector4 offset(float(mAmbientColor & 0xFF) * k, float((mAmbientColor >> 8) & 0xFF) * k,
                               float((mAmbientColor >> 16) & 0xFF) * k, float(mAmbientColor >> 24) * k);
        context->pushColorTransform(mColorScale, offset);
    }
}

void cGUIInstNull::colorEnd(nGUI::Draw* context) const
{
    if (!context)
        return;
    if (field(COLOR_CONTROL_SHIFT, 0xF) == 1)
        context->setAlphaChange(false, 0.0f);
    else if (pushesColor())
        context->popColorTransform();
}

void cGUIInstNull::draw(nGUI::Draw* context)
{
    if (!context)
        return;
    const uint32_t pass = field(DRAW_PASS_SHIFT, 0xF);
    if (pass >= 1 && pass <= 3) {
        const uint32_t before = context->field(nGUI::Draw::kPassShift);
        context->selectPassKind(pass);
        cDraw* list = context->getDrawList();
        // The 2D GUI pass sorts by the unit's screen layer and priority again.
        if (before != pass && pass == 2 && !context->is3D() && mpOwner && list)
            list->setPriority((mpOwner->getScreenLayer() << 20) + mpOwner->getPriority());
    }
    context->setDepthState(field(DEPTH_STATE_SHIFT, 0xF));
}
