#include "game/utility/flag_operator.h"

#include "engine/core/property/property_list.h"
#include "game/fsm/fsm_order.h"
#include "game/game_systems/game_man.h"
#include "game/game_systems/main_flags.h"
#include "game/info/info_man.h"

KX_DTI_DEFINE(cFlagOperator, KxObject_Game<KxMemoryAllocator::UNIT>, 0, 0)

void cFlagOperator::registerProperties(KxPropertyList* list)
{
    KxObject_Game<KxMemoryAllocator::UNIT>::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mType", mType));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_U32, &cFlagOperator::getNo, &cFlagOperator::setNo>(this, "mNo"));
}

void cFlagOperator::setOwner(cUnit* owner, int32_t stageNo)
{
    mOwner.setUnit(owner);
    mOwnerStageNo = stageNo;
}

void cFlagOperator::copy(const cFlagOperator& other)
{
    mType = other.mType;
    mNo = other.mNo;
}

void cFlagOperator::setNo(uint32_t no)
{
    uint32_t limit = kMaxOtherNo;
    if (mType == TYPE_STAGE || mType == TYPE_GLOBAL)
        limit = kMaxScenarioNo;
    else if (mType == TYPE_ORDER)
        limit = kMaxOrderNo;
    mNo = no < limit ? no : limit;
}

uint32_t cFlagOperator::getFlagNo() const
{
    if (mType == TYPE_STAGE) {
        if (mNo >= kStageFlagLimit)
            return mNo;
        int32_t stage = mOwnerStageNo;
        if (!mOwner.getUnit())
            stage = sInfoMan::mpInstance ? sInfoMan::mpInstance->getCurrentStageNo() : 0;
        return static_cast<uint32_t>(stage) * kStageFlagLimit + mNo;
    }
    if (mType == TYPE_GLOBAL)
        return mNo + kGlobalFlagBase;
    return mNo;
}

bool cFlagOperator::isOn() const
{
    switch (mType) {
        case TYPE_STAGE:
        case TYPE_GLOBAL: {
            const cMainFlags* flags = cMainFlags::mpInstance;
            return flags && flags->isScenarioFlag(getFlagNo());
        }
        case TYPE_ORDER:
            return cFSMOrder::checkFlag(mNo);
        default:
            return false;
    }
}

void cFlagOperator::apply(bool on, bool shared, bool alsoLocal)
{
    if (mType == TYPE_ORDER) {
        cFSMOrder::setFlag(mNo, on);
        return;
    }
    if ((mType != TYPE_STAGE && mType != TYPE_GLOBAL) || !on)
        return;
    const uint32_t n = getFlagNo();
    if (shared) {
        sGameMan::setScenarioFlagShared(n, true);
        if (!alsoLocal)
            return;
    }
    if (cMainFlags* flags = cMainFlags::mpInstance)
        flags->setScenarioFlag(n);
}
