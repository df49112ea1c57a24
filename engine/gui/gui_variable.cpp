#include "engine/gui/gui_variable.h"

#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_anim_key.h"

KX_DTI_DEFINE_ABSTRACT(cGUIVariable, KxObject, 0, KxDTI::FLAG_ABSTRACT)
KX_DTI_DEFINE(cGUIVarInt, cGUIVariable, 0, 0)
KX_DTI_DEFINE(cGUIVarFloat, cGUIVariable, 0, 0)

void cGUIVariable::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_U32>(this, "Id", mId, KX_PROP_READONLY));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &cGUIVariable::getLoopValue, &cGUIVariable::setLoopValue>(this, "LoopValue"));
}

// ---- Integer ----

void cGUIVarInt::registerProperties(KxPropertyList* list)
{
    cGUIVariable::registerProperties(list);
    using P = KxProperty;
    using C = cGUIVarInt;
    list->addProperty(P::accessor<P::TYPE_S32, &C::getMin, &C::setMin>(this, "MinValue"));
    list->addProperty(P::accessor<P::TYPE_S32, &C::getMax, &C::setMax>(this, "MaxValue"));
    list->addProperty(P::accessor<P::TYPE_S32, &C::getValue, &C::setValueProperty>(this, "Value"));
    list->addProperty(P::accessor<P::TYPE_S32, &C::getOldValue, &C::setNothing>(this, "OldValue"));
    list->addProperty(P::accessor<P::TYPE_S32, &C::getInit, &C::setInitValue>(this, "InitValue"));
}

void cGUIVarInt::registerEvents(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "increment", P::eventFunction<&cGUIVarInt::eventIncrement>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "decrement", P::eventFunction<&cGUIVarInt::eventDecrement>()));
}

int32_t cGUIVarInt::setValue(int32_t value, bool force)
{
    const int32_t previous = mData.mValue;
    const int32_t v = mData.limit(value, getLoopValue());
    if (v != mData.mValue || force) {
        mData.mOldValue = mData.mValue;
        mData.mValue = v;
        mFlags |= FLAG_CHANGED;
    }
    return previous;
}

void cGUIVarInt::setValueProperty(int32_t value)
{
    const int32_t v = mData.limit(value, getLoopValue());
    if (v != mData.mValue) {
        mData.mOldValue = mData.mValue;
        mData.mValue = v;
    }
}

void cGUIVarInt::step(int32_t delta)
{
    const int32_t v = mData.limitWide(int64_t(mData.mValue) + delta, getLoopValue());
    if (v != mData.mValue) {
        mData.mOldValue = mData.mValue;
        mData.mValue = v;
        mFlags |= FLAG_CHANGED;
    }
}

// ---- Float ----

void cGUIVarFloat::registerProperties(KxPropertyList* list)
{
    cGUIVariable::registerProperties(list);
    using P = KxProperty;
    using C = cGUIVarFloat;
    list->addProperty(P::accessor<P::TYPE_F32, &C::getMin, &C::setMin>(this, "MinValue"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getMax, &C::setMax>(this, "MaxValue"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getValue, &C::setValueProperty>(this, "Value"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getOldValue, &C::setNothing>(this, "OldValue"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getInit, &C::setInitValue>(this, "InitValue"));
}

int32_t cGUIVarFloat::getValueAsInt() const
{
    return nGUI::toInt(mData.mValue);
}

uint32_t cGUIVarFloat::getValueWord() const
{
    uint32_t bits;
    std::memcpy(&bits, &mData.mValue, sizeof bits);
    return bits;
}

void cGUIVarFloat::setValue(float value, bool force)
{
    const float v = mData.limit(value, getLoopValue());
    if (v != mData.mValue || force) {
        mData.mOldValue = mData.mValue;
        mData.mValue = v;
        mFlags |= FLAG_CHANGED;
    }
}

void cGUIVarFloat::setValueProperty(float value)
{
    const float v = mData.limit(value, getLoopValue());
    if (v != mData.mValue) {
        mData.mOldValue = mData.mValue;
        mData.mValue = v;
    }
}
