#include "game/scenario/scenario_tasks.h"

#include "game/achievement/action_button.h"
#include "game/area/game_area.h"
#include "game/area/vyr_area.h"
#include "game/chara/pl/player.h"
#include "game/chara/pl/player_system.h"
#include "game/fsm/fsm_order.h"
#include "game/game_systems/game_man.h"
#include "game/game_systems/main_flags.h"
#include "game/info/info_man.h"
#include "game/item/item.h"
#include "game/item/item_system.h"
#include "game/scenario/scenario_arg.h"
#include "game/scenario/scenario_param.h"
#include "game/scenario/scenario_system.h"
#include "game/sound/vyr_sound.h"
#include "game/utility/game_util.h"

namespace nScenarioTask {

namespace {

constexpr uint32_t kKindMessage = 3;
constexpr uint32_t kKindFlag = 4;
constexpr uint32_t kKindCheckpoint = 5;
constexpr uint32_t kKindNoItem = 7;
// Checkpoint states.
enum CheckpointState : uint32_t {
    CHP_START = 0,
    CHP_WAIT_AREA = 1,
    CHP_PASS = 2,
    CHP_DONE = 10,
    CHP_WAIT_FLAG = 20,
    CHP_WAIT_SCENO = 21,
};
constexpr float kRetrySeconds = 1.0f;
constexpr float kAdvanceRetrySeconds = 3.0f;
constexpr float kNoteSoundDelay = 0.5f;
constexpr uint32_t kNoteShownCount = 10;
constexpr uint8_t kSoundOnUnit = 1;
constexpr uint8_t kSoundAtPosition = 2;
// Flag prompt classes by prompt priority.
constexpr int32_t kFlagPromptTop = 28;
constexpr int32_t kFlagPromptMessage = 40;
constexpr int32_t kFlagPromptOther = 36;
constexpr int32_t kMessagePrompt = 0;
constexpr uint32_t kPushKindShift = 8;

template <class T>
T* as(cScenarioArg* arg)
{
    return arg && arg->isKindOf(&T::DTI()) ? static_cast<T*>(arg) : nullptr;
}

uint32_t campaignSceNo()
{
    return sInfoMan::mpInstance ? sInfoMan::mpInstance->getSceNo() : 0;
}

bool isFlag(uint32_t n)
{
    const cMainFlags* flags = cMainFlags::mpInstance;
    return flags && flags->isScenarioFlag(n);
}

void setFlagSharedAndLocal(uint32_t n, bool on)
{
    sGameMan::setScenarioFlagShared(n, on);
    if (cMainFlags* flags = cMainFlags::mpInstance) {
        if (on)
            flags->setScenarioFlag(n);
        else
            flags->clearScenarioFlag(n);
    }
}

// Players that hold a checkpoint back: down, or marked by their flag word.
bool anyPlayerHoldsBack()
{
    for (uint32_t p = 0; p < sPlayer::kSlotCount; ++p) {
        const uPlayer* player = sPlayer::getPlayer(p);
        if (player && (player->mHealth <= 0.0f || (player->mCharaFlag & uPlayer::kCharaFlagNoCheckpoint)))
            return true;
    }
    return false;
}

// The timer of a waiting state: back to passing once it runs out.
int32_t waitTimer(cScenarioArg& arg)
{
    arg.mFFree0 -= sScenario::getFrameSeconds();
    if (arg.mFFree0 <= 0.0f)
        arg.setTaskState(CHP_PASS);
    return cScenario::TASK_CONTINUE;
}

void passCheckpoint(cScenarioArg_CHP& chp)
{
    if (chp.mbSetRSF) {
        if (sGameMan::isHost()) {
            if (!chp.mbRevive && !isFlag(chp.mRSFNo))
                setFlagSharedAndLocal(chp.mRSFNo, true);
            else if (chp.mbRevive && isFlag(chp.mRSFNo))
                setFlagSharedAndLocal(chp.mRSFNo, false);
            if (sInfoMan::mpInstance)
                sInfoMan::mpInstance->setStartPosIdx(int32_t(chp.mStartPosNo));
            if (aGame* game = sVyrArea::getGameArea())
                game->recordCheckpoint(0);
            if (!isFlag(chp.mRSFNo))
                setFlagSharedAndLocal(chp.mRSFNo, true);
            chp.setTaskState(CHP_DONE);
        } else {
            sGameMan::setScenarioFlagShared(chp.mRSFNo, true);
            chp.mFFree0 = kRetrySeconds;
            chp.setTaskState(CHP_WAIT_FLAG);
        }
        return;
    }
    if (chp.mbSetSceNo) {
        if (sGameMan::isHost()) {
            if (sScenario::mpInstance)
                sScenario::mpInstance->addCheckpoint(chp);
            chp.setTaskState(CHP_DONE);
        } else {
            if (campaignSceNo() < chp.mSceNo)
                sGameMan::advanceScenario(chp.mSceNo);
            chp.mFFree0 = kRetrySeconds;
            chp.setTaskState(CHP_WAIT_SCENO);
        }
        return;
    }
    chp.setTaskState(CHP_DONE);
}

uPlayer* notePlayer(const cScenarioArg_Note& note)
{
    if (note.mPlayer != cScenarioArg_Note::kAllPlayers)
        return note.mPlayer >= 0 ? sPlayer::getPlayer(uint32_t(note.mPlayer)) : nullptr;
    for (uint32_t p = 0; p < sPlayer::kSlotCount; ++p)
        if (uPlayer* player = sPlayer::getPlayer(p))
            return player;
    return nullptr;
}

void registerNote(const cScenarioArg_Message& message, int32_t player)
{
    if (sScenario* system = sScenario::mpInstance)
        system->addNoteMessage(player, message.mListNo, message.mMesTab, message.mMesId, message.mMesId_Pl2,
                               message.mSec, message.mCameraId, message.mSePlayType, message.mSeResType, message.mSeNo,
                               message.mSePos, message.mDispPl, 1, 0);
}

// A prompt is shown while its entry is live.
bool isPromptVisible(void* context, int32_t)
{
    const auto* entry = static_cast<const cScenario*>(context);
    if (entry->hasStatus(cScenario::STATUS_DONE | cScenario::STATUS_FINISHED | cScenario::STATUS_REMOVE))
        return false;
    if (entry->getParam()->mSceNo <= campaignSceNo())
        return false;
    const cMainFlags* flags = cMainFlags::mpInstance;
    return !(entry->hasStatus(cScenario::STATUS_OBEY_STATUS_FLAG) && flags &&
             flags->isStatusFlag(cScenario::kStatusFlagBlock));
}

void pressFlag(void* context, int32_t)
{
    flag(static_cast<cScenario*>(context)->getArg());
}

void pressMessage(void* context, int32_t player)
{
    if (const auto* message = as<cScenarioArg_Message>(static_cast<cScenario*>(context)->getArg()))
        registerNote(*message, player);
}

cActionButtonEntry* addPrompt(cScenario* entry, int32_t player, int32_t promptClass,
                              cActionButtonEntry::PressHandler press)
{
    sActionButton* buttons = sActionButton::mpInstance;
    if (!buttons || !entry)
        return nullptr;
    const cScenarioParam& param = *entry->getParam();
    sActionButton::Request request;
    request.owner = entry;
    request.player = player;
    request.promptClass = promptClass;
    request.kind = param.mActPushType << kPushKindShift | param.mActBtnType;
    request.messageId = param.mActBtnMesId;
    request.mashCount = param.mActGachaMass;
    request.areaHit = entry->getAreaHit();
    request.press = press;
    request.pressContext = entry;
    request.visible = isPromptVisible;
    request.visibleContext = entry;
    return buttons->addButton(request);
}

} // namespace

cScenario::TaskFn kindTask(uint32_t kind)
{
    switch (kind) {
        case kKindMessage:
            return message;
        case kKindFlag:
            return flag;
        case kKindCheckpoint:
            return checkpoint;
        default:
            return nullptr;
    }
}

cScenario::DetectTaskFn kindDetectTask(uint32_t kind)
{
    return kind == kKindNoItem ? removeItems : nullptr;
}

int32_t removeItems(bool detected, cScenarioArg* arg)
{
    cScenario* owner = arg ? arg->mpOwner : nullptr;
    sItem* items = sItem::mpInstance;
    if (detected || !owner || !owner->hasStatus(cScenario::STATUS_DONE) || !items)
        return cScenario::TASK_CONTINUE;
    for (uint32_t i = 0; i < items->getUnitCount(); ++i) {
        KxObject* found = items->getUnit(i)->castTo(&uItem::DTI());
        if (!found)
            continue;
        uItem* item = static_cast<uItem*>(found);
        if (!owner->checkAreaPoint(item->mPos, 0))
            continue;
        if (item->getPlacementFlag()) {
            item->startTimer(0.0f);
            continue;
        }
        const uint32_t family = getClassFamilyNo(*item);
        if (((family == 320 || family == 321) && getUnitVariantNo(*item) != 0) || family == 503)
            item->kill();
    }
    return cScenario::TASK_CONTINUE;
}

int32_t checkpoint(cScenarioArg* arg)
{
    cScenarioArg_CHP* chp = as<cScenarioArg_CHP>(arg);
    if (!chp || !chp->mpOwner)
        return cScenario::TASK_FINISHED;
    if (!sGameMan::isGameAreaReady() || anyPlayerHoldsBack())
        return cScenario::TASK_CONTINUE;
    const bool passed = (chp->mbSetSceNo && chp->mSceNo <= campaignSceNo()) || (chp->mbSetRSF && isFlag(chp->mRSFNo));
    // Each state either answers or hands over to the next in this call.
    for (;;) {
        switch (chp->getTaskState()) {
            case CHP_START:
                chp->setTaskState(passed ? CHP_DONE : CHP_WAIT_AREA);
                continue;
            case CHP_WAIT_AREA:
                if (!passed && !chp->mpOwner->isDetected())
                    return cScenario::TASK_CONTINUE;
                chp->setTaskState(CHP_PASS);
                continue;
            case CHP_PASS:
                passCheckpoint(*chp);
                return cScenario::TASK_CONTINUE;
            case CHP_DONE:
                return cScenario::TASK_FINISHED;
            case CHP_WAIT_FLAG:
                if (isFlag(chp->mRSFNo))
                    return cScenario::TASK_FINISHED;
                return waitTimer(*chp);
            case CHP_WAIT_SCENO:
                if (campaignSceNo() >= chp->mSceNo)
                    return cScenario::TASK_FINISHED;
                return waitTimer(*chp);
            default:
                return cScenario::TASK_CONTINUE;
        }
    }
}

int32_t flag(cScenarioArg* arg)
{
    const cScenarioArg_Flag* source = as<cScenarioArg_Flag>(arg);
    sScenario* system = sScenario::mpInstance;
    if (!source || !system)
        return cScenario::TASK_CONTINUE;
    auto* copy = new cScenarioArg_Flag;
    if (!copy)
        return cScenario::TASK_CONTINUE;
    copy->copy(*source);
    system->addScenario(sScenario::Key(), flagWriter, nullptr, cScenario::BOOT_ALWAYS, copy, nullptr,
                        cScenarioParam::kDetectAll, sScenario::kDefaultPriority);
    return cScenario::TASK_CONTINUE;
}

int32_t flagWriter(cScenarioArg* arg)
{
    cScenarioArg_Flag* f = as<cScenarioArg_Flag>(arg);
    if (!f)
        return cScenario::TASK_FINISHED;
    const bool scenarioFlag =
        f->mFlagType == cScenarioArg_Flag::FLAG_SCENARIO && f->mFlagNo < cScenarioArg_Flag::kScenarioFlagLimit;
    if (f->mDelay > 0.0f) {
        f->mDelay -= sScenario::getFrameSeconds();
        bool holds = true;
        if (scenarioFlag)
            holds = holds && isFlag(f->mFlagNo) == f->mFlagValue;
        if (f->mSceNo != 0)
            holds = holds && campaignSceNo() >= f->mSceNo;
        return holds ? cScenario::TASK_FINISHED : cScenario::TASK_CONTINUE;
    }
    if (scenarioFlag && isFlag(f->mFlagNo) != f->mFlagValue)
        sGameMan::setScenarioFlagShared(f->mFlagNo, f->mFlagValue);
    else if (f->mFlagType == cScenarioArg_Flag::FLAG_ORDER && f->mFlagNo < cScenarioArg_Flag::kOrderFlagLimit)
        cFSMOrder::setFlag(f->mFlagNo, f->mFlagValue);
    if (campaignSceNo() < f->mSceNo)
        sGameMan::advanceScenario(f->mSceNo);
    f->mDelay = kRetrySeconds;
    return cScenario::TASK_CONTINUE;
}

int32_t message(cScenarioArg* arg)
{
    if (const cScenarioArg_Message* m = as<cScenarioArg_Message>(arg))
        registerNote(*m, cScenarioArg_Note::kAllPlayers);
    return cScenario::TASK_CONTINUE;
}

int32_t note(cScenarioArg* arg)
{
    cScenarioArg_Note* n = as<cScenarioArg_Note>(arg);
    uPlayer* player = n ? notePlayer(*n) : nullptr;
    if (!player)
        return cScenario::TASK_FINISHED;
    if (n->getCount() == 0) {
        n->mFFree0 = kNoteSoundDelay;
        if (sVyrSound* sound = sVyrSound::mpInstance) {
            if (n->mSePlayType == kSoundOnUnit)
                sound->playSeOnUnit(n->mSeResType, n->mSeNo, player, 0, 0);
            else if (n->mSePlayType == kSoundAtPosition)
                sound->playSe(n->mSeResType, n->mSeNo, n->mpOwner, &n->mSePos, 0, 0);
        }
        n->setCount(kNoteShownCount);
        return cScenario::TASK_CONTINUE;
    }
    if (!n->mWait)
        return cScenario::TASK_CONTINUE;
    n->mFFree0 -= sScenario::getFrameSeconds();
    return player->mControlState == uPlayer::CONTROL_NOTE_END ? cScenario::TASK_FINISHED : cScenario::TASK_CONTINUE;
}

void noteEnd(cScenarioArg* arg)
{
    if (arg && arg->mpOwner)
        arg->mpOwner->setStatusBits(cScenario::STATUS_NOTE, false);
}

int32_t setScenarioFlag(cScenarioArg* arg)
{
    if (arg) {
        if (cMainFlags* flags = cMainFlags::mpInstance) {
            if (arg->mSFree1)
                flags->setScenarioFlag(uint32_t(arg->mSFree0));
            else
                flags->clearScenarioFlag(uint32_t(arg->mSFree0));
        }
    }
    return cScenario::TASK_FINISHED;
}

int32_t raiseSceNo(cScenarioArg* arg)
{
    if (arg && sInfoMan::mpInstance)
        sInfoMan::mpInstance->raiseSceNo(uint32_t(arg->mSFree0));
    return cScenario::TASK_FINISHED;
}

int32_t advanceSceNo(cScenarioArg* arg)
{
    if (!arg || campaignSceNo() >= uint32_t(arg->mSFree0))
        return cScenario::TASK_FINISHED;
    if (arg->mFFree0 <= 0.0f) {
        sGameMan::advanceScenario(uint32_t(arg->mSFree0));
        arg->mFFree0 = kAdvanceRetrySeconds;
    }
    arg->mFFree0 -= sScenario::getFrameSeconds();
    return cScenario::TASK_CONTINUE;
}

} // namespace nScenarioTask

cActionButtonEntry* cScenarioArg_Flag::createButton(int32_t player, cScenario* entry)
{
    int32_t promptClass = nScenarioTask::kFlagPromptOther;
    if (entry && entry->getParam()->mActBtnScePrio == 0)
        promptClass = nScenarioTask::kFlagPromptTop;
    else if (entry && entry->getParam()->mActBtnScePrio == 2)
        promptClass = nScenarioTask::kFlagPromptMessage;
    return nScenarioTask::addPrompt(entry, player, promptClass, nScenarioTask::pressFlag);
}

cActionButtonEntry* cScenarioArg_Message::createButton(int32_t player, cScenario* entry)
{
    return nScenarioTask::addPrompt(entry, player, nScenarioTask::kMessagePrompt, nScenarioTask::pressMessage);
}
