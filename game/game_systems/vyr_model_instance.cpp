#include <algorithm>

#include "game/area/set_info_coord.h"
#include "game/bgload/bg_load.h"
#include "game/chara/pl/player.h"
#include "game/chara/pl/player_system.h"
#include "game/chara/sm/set_model_system.h"
#include "game/game_systems/game_man.h"
#include "game/game_systems/instance_manage_data.h"
#include "game/game_systems/vyr_model.h"
#include "game/info/info_man.h"
#include "game/network/network_manage.h"
#include "game/utility/game_util.h"

// The instance records of sVyrModel.

namespace {

bool layoutMatches(const cInstanceManageData::Block& block, const uVyrModel::LayoutID& id)
{
    return (id.mStageNo == -1 || block.mStageNo == -1 || block.mStageNo == id.mStageNo) && block.mGroup == id.mGroup &&
           block.mId == id.mId;
}

uint8_t onlineStateNo()
{
    return sGameMan::mpInstance ? sGameMan::mpInstance->mOnlineStateNo : 0;
}

uint8_t offlineStateNo()
{
    return sGameMan::mpInstance ? sGameMan::mpInstance->mOfflineStateNo : 0;
}

} // namespace

cInstanceManageData* sVyrModel::findModelByLayout(const LayoutID& id)
{
    ScopedLock hold(*this);
    for (KxObject* element : mInstanceManageList.elements()) {
        auto* record = static_cast<cInstanceManageData*>(element);
        if (record && layoutMatches(record->mBlock, id))
            return record;
    }
    return nullptr;
}

cInstanceManageData* sVyrModel::findInstance(const LayoutID& id)
{
    return id.mGroup == LayoutID::kNoGroup ? nullptr : findModelByLayout(id);
}

cInstanceManageData* sVyrModel::getInstance(uint32_t index) const
{
    return static_cast<cInstanceManageData*>(mInstanceManageList.get(index));
}

cInstanceManageData* sVyrModel::findOrAddInstance(const LayoutID& id)
{
    ScopedLock hold(*this);
    cInstanceManageData* record = findInstance(id);
    if (!record) {
        record = static_cast<cInstanceManageData*>(cInstanceManageData::DTI().createInstance());
        if (!record || !mInstanceManageList.push(record)) {
            delete record;
            return nullptr;
        }
    }
    record->mpOwner = this;
    record->mBlock.mGroup = id.mGroup;
    record->mBlock.mId = id.mId;
    record->mBlock.mStageNo = int16_t(id.mStageNo);
    record->mBlock.mLoadStage = int16_t(id.mStageNo);
    if (id.mStageNo == -1 && sInfoMan::mpInstance)
        record->mBlock.mLoadStage = int16_t(sInfoMan::mpInstance->getCurrentStageNo());
    record->mBlock.mLoadBlock = int16_t(getPlacementBlock(id));
    const sNetworkManage* network = sNetworkManage::get();
    const uint8_t stamp = network && network->isOnline() ? onlineStateNo() : offlineStateNo();
    record->mBlock.mStateA = stamp;
    record->mBlock.mStateB = stamp;
    return record;
}

bool sVyrModel::isCurrentState(uVyrModel* model)
{
    const cInstanceManageData* record = model ? findModelByLayout(model->mLayoutID) : nullptr;
    return !record || record->mBlock.mStateA == offlineStateNo();
}

void sVyrModel::setInstanceFlag(const uVyrModel& model, uint32_t bit)
{
    ScopedLock hold(*this);
    if (cInstanceManageData* record = findModelByLayout(model.mLayoutID))
        record->mBlock.mUserFlags |= uint8_t(1u << (bit & 7));
}

void sVyrModel::clearInstanceFlag(const uVyrModel& model, uint32_t bit)
{
    ScopedLock hold(*this);
    if (cInstanceManageData* record = findModelByLayout(model.mLayoutID))
        record->mBlock.mUserFlags &= uint8_t(~(1u << (bit & 7)));
}

bool sVyrModel::claimInstanceFlags(const uVyrModel& model, uint8_t value)
{
    ScopedLock hold(*this);
    cInstanceManageData* record = findModelByLayout(model.mLayoutID);
    if (!record)
        return true;
    if (record->mBlock.mUserFlags != 0)
        return false;
    record->mBlock.mUserFlags = value;
    return true;
}

uint8_t sVyrModel::getInstanceFlags(const uVyrModel& model)
{
    const cInstanceManageData* record = findModelByLayout(model.mLayoutID);
    return record ? record->mBlock.mUserFlags : 0;
}

void sVyrModel::setEntryByte(const uVyrModel& model, uint8_t value)
{
    if (cInstanceManageData* record = findModelByLayout(model.mLayoutID))
        record->mBlock.mStateA = value;
}

void sVyrModel::setStateB(const uVyrModel& model, uint8_t value)
{
    if (cInstanceManageData* record = findModelByLayout(model.mLayoutID))
        record->mBlock.mStateB = value;
}

void sVyrModel::copyStateB(const uVyrModel& model)
{
    if (cInstanceManageData* record = findModelByLayout(model.mLayoutID))
        record->mBlock.mStateA = record->mBlock.mStateB;
}

uint8_t sVyrModel::getStateA(const uVyrModel& model)
{
    const cInstanceManageData* record = findModelByLayout(model.mLayoutID);
    return record ? record->mBlock.mStateA : onlineStateNo();
}

void sVyrModel::setAllStateA(uint8_t value)
{
    const uint32_t count = std::min(instanceCapacity(), getInstanceCount());
    for (uint32_t i = 0; i < count; ++i) {
        if (cInstanceManageData* record = getInstance(i))
            record->mBlock.mStateA = value;
    }
}

void sVyrModel::setAllStateB(uint8_t value)
{
    const uint32_t count = std::min(instanceCapacity(), getInstanceCount());
    for (uint32_t i = 0; i < count; ++i) {
        if (cInstanceManageData* record = getInstance(i))
            record->mBlock.mStateB = value;
    }
}

void sVyrModel::removeInstance(const LayoutID& id)
{
    ScopedLock hold(*this);
    // The list owns its records: removal deletes them.
    if (cInstanceManageData* record = findModelByLayout(id))
        mInstanceManageList.remove(record);
}

void sVyrModel::removeInstanceBySerial(int32_t serial)
{
    ScopedLock hold(*this);
    for (uint32_t i = 0; i < getInstanceCount(); ++i) {
        cInstanceManageData* record = getInstance(i);
        if (record && record->mBlock.mSerialNo == serial) {
            mInstanceManageList.removeAt(i);
            return;
        }
    }
}

void sVyrModel::removeStageInstances(int32_t stage)
{
    ScopedLock hold(*this);
    const bool gameStage = sGameMan::isGameStage(stage);
    for (uint32_t i = getInstanceCount(); i-- > 0;) {
        cInstanceManageData* record = getInstance(i);
        if (!record || record->mBlock.mStageNo != stage)
            continue;
        if (gameStage && (record->mBlock.mRestoreFlags & cInstanceManageData::RESTORE_KEEP))
            continue;
        mInstanceManageList.removeAt(i);
    }
}

void sVyrModel::attachInstance(cInstanceManageData* record, uVyrModel* model)
{
    if (!record || !model || record->mModel.getUnit())
        return;
    record->mModel.setUnit(model);
    record->mBlock.mSerialNo = model->mSerialNo;
    record->mBlock.mClassId = model->getDTI()->getID();
    record->mBlock.mMoveLine = uint8_t(model->getMoveLine());
}

void sVyrModel::writeInstance(cInstanceManageData* record)
{
    if (!record)
        return;
    cUnit* unit = record->mModel.getUnit();
    if (!unit)
        return;
    static_cast<uVyrModel*>(unit)->writeInstanceState(*record);
    record->mBlock.mRestoreFlags |= cInstanceManageData::RESTORE_STATE;
    record->mWritten = 1;
}

uint32_t sVyrModel::saveInstances(std::span<uint8_t> out, uint32_t count)
{
    if (sGameMan::isGameStage())
        return 0;
    count = std::min<uint32_t>(count, uint32_t(out.size() / cInstanceManageData::kBlockSize));
    const cInstanceManageData::Block initial;
    for (uint32_t i = 0; i < count; ++i)
        initial.write(out.subspan(i * cInstanceManageData::kBlockSize).first<cInstanceManageData::kBlockSize>());
    ScopedLock hold(*this);
    uint32_t written = 0;
    for (KxObject* element : mInstanceManageList.elements()) {
        auto* record = static_cast<cInstanceManageData*>(element);
        if (!record)
            continue;
        if (record->mModel.getUnit())
            writeInstance(record);
        if (record->mPersist == 1 && written < count) {
            record->mBlock.write(
                out.subspan(written * cInstanceManageData::kBlockSize).first<cInstanceManageData::kBlockSize>());
            ++written;
        }
    }
    return written;
}

uint32_t sVyrModel::loadInstances(std::span<const uint8_t> in)
{
    ScopedLock hold(*this);
    mInstanceManageList.clear(true);
    const uint32_t count =
        std::min<uint32_t>(instanceCapacity(), uint32_t(in.size() / cInstanceManageData::kBlockSize));
    uint32_t made = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const cInstanceManageData::Block block = cInstanceManageData::Block::read(
            in.subspan(i * cInstanceManageData::kBlockSize).first<cInstanceManageData::kBlockSize>());
        if (block.mClassId == 0 || block.mClassId == cInstanceManageData::kNoClass)
            continue;
        auto* record = static_cast<cInstanceManageData*>(cInstanceManageData::DTI().createInstance());
        if (!record || !mInstanceManageList.push(record)) {
            delete record;
            break;
        }
        record->mBlock = block;
        record->mWritten = 1;
        record->mpOwner = this;
        ++made;
    }
    return made;
}

void sVyrModel::instancePass()
{
    ScopedLock hold(*this);
    for (KxObject* element : mInstanceManageList.elements()) {
        auto* record = static_cast<cInstanceManageData*>(element);
        cUnit* unit = record ? record->mModel.getUnit() : nullptr;
        if (!unit || record->mWritten != 1 || record->mApplied != 0)
            continue;
        if (unit->getState() == cUnit::STATE_ACTIVE &&
            (record->mBlock.mRestoreFlags & cInstanceManageData::RESTORE_STATE)) {
            static_cast<uVyrModel*>(unit)->readInstance(*record);
            record->mApplied = 1;
        }
    }
}

bool sVyrModel::isClass1280(uint32_t classId)
{
    return (classId >> 24) == kSetModelKind && ((classId >> 12) & 0xF) == 1 && (classId & 0xFFF) == 0x280;
}

bool sVyrModel::isInstanceLoaded(const cInstanceManageData& record)
{
    const sBGLoad* loader = sBGLoad::mpInstance;
    if (!loader)
        return false;
    const cInstanceManageData::Block& block = record.mBlock;
    const uint32_t kind = block.mClassId >> 24;
    if (kind == kSetModelKind && !isClass1280(block.mClassId)) {
        // Set models numbered 5000-5999 are made by the set-model system.
        const bool instanced = ((block.mClassId >> 12) & 0xFF) == 5;
        sVyrModel* creator = instanced ? static_cast<sVyrModel*>(sSetModel::mpInstance) : record.mpOwner;
        const rVyrLayout::SetInfo* entry =
            creator ? creator->findSetInfo({block.mStageNo, block.mGroup, block.mId}) : nullptr;
        if (!entry || !entry->mpInfo || !entry->mpInfo->isKindOf(&cSetInfoCoord::DTI()))
            return false;
        const auto* placement = static_cast<const cSetInfoCoord*>(entry->mpInfo.get());
        for (const auto& list : placement->mSubResources) {
            for (const cSetInfoCoord::SubResource& sub : list) {
                if (sub.mbInUse && loader->hasArchive(2, sub.mStageNo, sub.mBlockNo, sBGLoad::kAny))
                    return true;
            }
        }
        return false;
    }
    if (kind == kEnemyKind && sGameMan::mpInstance) {
        const int32_t index = sGameMan::mpInstance->getLocalPlayerIndex();
        const uPlayer* player = index >= 0 ? sPlayer::getPlayer(uint32_t(index)) : nullptr;
        if (player && block.mStageNo != player->mStageNo)
            return false;
    }
    sBGLoad::Key key;
    key.mStageNo = block.mStageNo != -1 ? block.mStageNo : block.mLoadStage;
    key.mBlockNo = block.mLoadBlock != -1 ? block.mLoadBlock : sBGLoad::kAny;
    return loader->requestArchiveByInfo(2, key);
}
