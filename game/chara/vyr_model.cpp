#include "game/chara/vyr_model.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE_ABSTRACT(uVyrModel, uCoord, 0, KxDTI::FLAG_ABSTRACT)
KX_DTI_DEFINE(uVyrModel::LayoutID, KxObject, 0, 0)

const uVyrModel::LayoutID uVyrModel::kNoneLayoutID;

void uVyrModel::LayoutID::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mStageNo", mStageNo));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U16>(this, "mGroup", mGroup));
    list->addProperty(KxProperty::member<KxProperty::TYPE_S16>(this, "mId", mId));
}

uVyrModel::uVyrModel() : mActionManager(this) {}

uVyrModel::~uVyrModel() = default;

void uVyrModel::init()
{
    uCoord::init();
    mActionManager.setActionList(getActionTable(), getActionTableCount());
}

void uVyrModel::move()
{
    if (isActive())
        mActionManager.move();
}

void uVyrModel::kill()
{
    mActionManager.clearActions();
    uCoord::kill();
}

bool uVyrModel::requestAction(int32_t number, uint32_t mode, KxObject* sender, int32_t priority, uint32_t spare)
{
    return mActionManager.requestAction(number, mode, sender, priority, spare);
}

void uVyrModel::setModelFlag(uint32_t mask, bool value)
{
    mModelFlags = value ? (mModelFlags | mask) : (mModelFlags & ~mask);
}

void uVyrModel::stepRestartCounter()
{
    if (mRestartCount < 0) {
        if (mRestartFlag)
            mRestartCount = kRestartFrames;
    } else if (mRestartCount > 0 && --mRestartCount == 0) {
        mExpired = 1;
    }
}
