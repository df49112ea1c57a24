#include "game/action/action_manager.h"

#include "engine/core/base/random.h"
#include "engine/framework/main_system.h"
#include "game/action/action.h"
#include "game/action/event_act.h"
#include "game/area/set_info_coord.h"
#include "game/chara/character.h"
#include "game/chara/em/em_intel.h"
#include "game/chara/em/enemy.h"
#include "game/chara/em/enemy_system.h"
#include "game/chara/sm/set_model.h"
#include "game/chara/sm/set_model_system.h"
#include "game/chara/vyr_model.h"
#include "game/game_systems/vyr_main.h"
#include "game/network/network_manage.h"
#include "game/utility/game_util.h"

KX_DTI_DEFINE(cActionManager, KxObject, 0, 0)

namespace {

constexpr uint32_t kListGrowth = 16;

// Holds a platform lock for a scope.
class ScopedSection {
public:
    explicit ScopedSection(platform::CriticalSection& section) : mSection(section) { mSection.enter(); }
    ~ScopedSection() { mSection.leave(); }
    ScopedSection(const ScopedSection&) = delete;
    ScopedSection& operator=(const ScopedSection&) = delete;

private:
    platform::CriticalSection& mSection;
};

void beginRunning(cAction* action)
{
    ++action->mRefCount;
    action->begin();
}

} // namespace

cActionManager::cActionManager(uVyrModel* owner) : mpOwner(owner) {}

cActionManager::~cActionManager()
{
    if (mpAction)
        mpAction->release();
    if (mpOutsideAction)
        mpOutsideAction->release();
    for (KxObject* action : mActionList.elements())
        delete action;
    mActionList.clear(true);
}

void cActionManager::setActionList(const ActionRow* rows, uint32_t count)
{
    if (!rows)
        return;
    if (mActionList.getLength() > 0)
        clearActions();
    mActionList.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        cAction* action = nullptr;
        if (rows[i].mpType && rows[i].mpType->isKindOf(&cAction::DTI())) {
            KxObject* made = rows[i].mpType->createInstance();
            // A type record may answer an object of its own base class.
            if (made && !made->isKindOf(&cAction::DTI()))
                delete made;
            else
                action = static_cast<cAction*>(made);
        }
        if (action) {
            action->setOwner(mpOwner, rows[i].mParam);
            action->mpOwner = mpOwner;
        }
        if (mActionList.getLength() == mActionList.getCapacity())
            mActionList.reserve(mActionList.getCapacity() + kListGrowth);
        if (!mActionList.push(action)) {
            delete action;
            continue;
        }
        if (action)
            ++action->mRefCount;
    }
}

cAction* cActionManager::getAction(int32_t number) const
{
    if (number == kNoAction)
        return nullptr;
    if (number == kOutsideAction) {
        if (mpOutsideAction)
            return mpOutsideAction;
        return mActionNo == kOutsideAction ? mpAction : nullptr;
    }
    return static_cast<cAction*>(mActionList.get(static_cast<uint32_t>(number)));
}

void cActionManager::dropRunning()
{
    if (mpAction)
        mpAction->release();
    mpAction = nullptr;
}

bool cActionManager::switchToPending()
{
    cAction* target =
        mActionNo == kOutsideAction ? mpOutsideAction : static_cast<cAction*>(mActionList.get(uint32_t(mActionNo)));
    if (!target)
        return false;
    if (mpAction)
        mpAction->end();
    dropRunning();
    mpAction = target;
    beginRunning(target);
    return true;
}

bool cActionManager::requestAction(int32_t number, uint32_t mode, KxObject* sender, int32_t priority, uint32_t)
{
    KxObject* requester = sender ? sender : static_cast<KxObject*>(mpOwner);
    if (requester) {
        const uint32_t kind = getUnitKind(*requester);
        if ((kind == kPlayerKind || kind == kEnemyKind) && requester->isKindOf(&uCharacter::DTI()))
            static_cast<uCharacter*>(requester)->mMoveEffect = 1;
    }
    if (number == kOutsideAction || number == kNoAction)
        return false;
    if (mActionNo == kNoAction)
        number = applyFirstActionRule(number);
    if (static_cast<uint32_t>(number) >= mActionList.getLength())
        return false;
    if (priority < mPriorityFloor)
        return false;

    // The earlier request of this frame runs its begin and end in between;
    // without a target the running action is only dropped.
    const bool pending = mChangeRequest;
    if (pending && !switchToPending())
        dropRunning();
    if (cAction* action = getAction(number))
        action->mpSender = requester;
    if (!pending)
        mPrevActionNo = mActionNo;
    mActionNo = number;
    mChangeRequest = true;
    mActionTime = 0.0f;

    if (mpOwner && getUnitKind(*mpOwner) == kSetModelKind && mpOwner->isKindOf(&uSetModel::DTI())) {
        uSetModel* setModel = static_cast<uSetModel*>(mpOwner);
        setModel->mActionRequested = 0;
        setModel->onActionRequest(number, mode, requester);
    }
    if (sNetworkManage* network = sNetworkManage::get())
        network->sendActionChange(mpOwner, mode);
    mOutsideLock = false;
    return true;
}

int32_t cActionManager::applyFirstActionRule(int32_t number)
{
    if (!mpOwner)
        return number;
    const uint32_t kind = getUnitKind(*mpOwner);
    sVyrModel* system = nullptr;
    if (kind == kEnemyKind)
        system = sEnemy::mpInstance;
    else if (kind == kSetModelKind)
        system = sSetModel::mpInstance;
    const rVyrLayout::SetInfo* entry = system ? system->findSetInfo(mpOwner->mLayoutID) : nullptr;
    if (entry && entry->mpInfo && entry->mpInfo->isKindOf(&cSetInfoCoord::DTI())) {
        cSetInfoCoord& record = *static_cast<cSetInfoCoord*>(entry->mpInfo.get());
        if (record.mFirstAction == cSetInfoCoord::kFirstActionRandom) {
            cSetInfoCoord::buildActionChoices(record);
            if (!record.mActionChoices.empty()) {
                const uint32_t index = sharedRandom().rand() % uint32_t(record.mActionChoices.size());
                number = cSetInfoCoord::getActionChoice(record, int32_t(index))->mActionNo;
            }
            record.mActionChoices.clear();
        } else if (record.mFirstAction != cSetInfoCoord::kFirstActionNone) {
            number = record.mFirstAction;
        }
    }
    if (kind == kEnemyKind && mpOwner->isKindOf(&uEnemy::DTI())) {
        const uEnemy* enemy = static_cast<const uEnemy*>(mpOwner);
        if (enemy->mCharaFlag & uEnemy::kCharaFlagIntelFirstAction)
            number = enemy->mpIntel ? enemy->mpIntel->getFirstAction() : 0;
    }
    return number;
}

uint32_t cActionManager::requestOutsideActionByType(const KxDTI* type, KxObject* sender, uint32_t param, uint32_t spare,
                                                    bool force, bool resetHits)
{
    if (!type || !type->isKindOf(&cAction::DTI()))
        return 0;
    KxObject* made = type->createInstance();
    if (!made)
        return 0;
    if (!made->isKindOf(&cAction::DTI())) {
        delete made;
        return 0;
    }
    cAction* action = static_cast<cAction*>(made);
    action->setOwner(sender, param);
    return setOutsideAction(action, spare, force, resetHits);
}

uint32_t cActionManager::setOutsideAction(cAction* action, uint32_t, bool force, bool resetHits)
{
    ScopedSection hold(mLock);
    if (!action)
        return 0;
    if (!force && mOutsideLock) {
        delete action;
        return 0;
    }
    action->mpOwner = mpOwner;
    if (cAction* old = mpOutsideAction) {
        mpOutsideAction = nullptr;
        old->begin();
        old->end();
        old->release();
    }
    mpOutsideAction = action;
    ++action->mRefCount;
    if (!mChangeRequest)
        mPrevActionNo = mActionNo;
    mActionNo = kOutsideAction;
    if (++mOutsideSerial == 0)
        mOutsideSerial = 1;
    mChangeRequest = true;
    mActionTime = 0.0f;
    mOutsideLock = force;
    if (resetHits && mpOwner)
        mpOwner->mAttachedRecord = 0;
    return mOutsideSerial;
}

void cActionManager::move()
{
    float seconds = 0.0f;
    if (KxObject* main = sMain::mpInstance ? sMain::mpInstance->castTo(&sVyrMain::DTI()) : nullptr)
        seconds = static_cast<sVyrMain*>(main)->getDeltaSec();
    step(seconds);
}

void cActionManager::step(float deltaSec)
{
    {
        ScopedSection hold(mLock);
        mPriorityFloor = -1;
        if (mChangeRequest) {
            mChangeRequest = false;
            if (!switchToPending())
                return;
        }
        if (mpOutsideAction) {
            mpOutsideAction->release();
            mpOutsideAction = nullptr;
        }
    }
    if (cAction* action = mpAction) {
        if (!action->hasSender())
            action->mpSender = nullptr;
        action->move();
        if (action->isKindOf(&cEventAct::DTI())) {
            cEventAct* event = static_cast<cEventAct*>(action);
            if (event->mState <= 3)
                onEventStepped(event);
        }
    }
    ScopedSection hold(mLock);
    mActionTime += deltaSec;
}

void cActionManager::clearActions()
{
    if (mpAction)
        mpAction->end();
    dropRunning();
    mChangeRequest = false;
    for (KxObject* action : mActionList.elements())
        delete action;
    mActionList.clear(true);
}

void cActionManager::resetActions()
{
    mActionNo = kNoAction;
    mPrevActionNo = kNoAction;
    mChangeRequest = false;
    if (mpAction)
        mpAction->end();
    dropRunning();
}

bool cActionManager::checkSenders()
{
    if (mpOutsideAction && !mpOutsideAction->hasSender())
        mpOutsideAction->mpSender = nullptr;
    if (mpAction && !mpAction->hasSender()) {
        mpAction->mpSender = nullptr;
        return false;
    }
    return true;
}

bool cActionManager::isOutsideActionOf(const KxDTI* type) const
{
    if (mActionNo != kOutsideAction)
        return false;
    return (mpAction && mpAction->isKindOf(type)) || (mpOutsideAction && mpOutsideAction->isKindOf(type));
}

bool cActionManager::isPendingOutsideActionOf(const KxDTI* type) const
{
    return mActionNo == kOutsideAction && mpOutsideAction && mpOutsideAction->isKindOf(type);
}

bool cActionManager::isActionSender(const uVyrModel* unit) const
{
    auto modelSender = [](const cAction* action) -> const KxObject* {
        const KxObject* sender = action->mpSender;
        return sender && sender->isKindOf(&uVyrModel::DTI()) ? sender : nullptr;
    };
    if (mpAction && modelSender(mpAction) == unit)
        return true;
    return mpOutsideAction && modelSender(mpOutsideAction) == unit;
}
