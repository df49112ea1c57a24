#include "game/scenario/scenario.h"

#include "engine/core/property/property_list.h"
#include "game/achievement/action_button.h"
#include "game/chara/pl/player.h"
#include "game/chara/pl/player_system.h"
#include "game/game_systems/main_flags.h"
#include "game/hit/area_hit.h"
#include "game/hit/area_hit_system.h"
#include "game/info/info_man.h"
#include "game/scenario/scenario_arg.h"
#include "game/scenario/scenario_param.h"
#include "game/scenario/scenario_system.h"
#include "game/scenario/scenario_tasks.h"

KX_DTI_DEFINE(cScenario, KxObject, 0, 0)

namespace {

struct KindSetup {
    const KxDTI& (*argument)();
    uint32_t bootType;
    uint32_t detectAttr;
};

template <class T>
const KxDTI& recordOf()
{
    return T::DTI();
}

constexpr uint32_t kAll = cScenarioParam::kDetectAll;
const KindSetup kKinds[cScenario::kKindCount] = {
    {recordOf<cScenarioArg>, cScenario::BOOT_ONCE, kAll},           // 0 sce
    {recordOf<cScenarioArg>, cScenario::BOOT_ONCE, kAll},           // 1 block
    {recordOf<cScenarioArg>, cScenario::BOOT_ONCE, kAll},           // 2 npc
    {recordOf<cScenarioArg_Message>, cScenario::BOOT_BUTTON, kAll}, // 3 mes
    {recordOf<cScenarioArg_Flag>, cScenario::BOOT_ONCE, kAll},      // 4 flag
    {recordOf<cScenarioArg_CHP>, cScenario::BOOT_ALWAYS, kAll},     // 5 chp
    {recordOf<cScenarioArg_Crow>, cScenario::BOOT_ONCE, 0},         // 6 crow
    {recordOf<cScenarioArg>, cScenario::BOOT_ALWAYS, 0},            // 7 noitem
    {recordOf<cScenarioArg>, cScenario::BOOT_ONCE, kAll},           // 8 custom
    {recordOf<cScenarioArg>, cScenario::BOOT_ONCE, kAll},           // 9 sound
    {recordOf<cScenarioArg_Zombie>, cScenario::BOOT_ONCE, 0},       // 10 zombie
    {recordOf<cScenarioArg_Sanagi>, cScenario::BOOT_ONCE, 0},       // 11 sanagi
    {recordOf<cScenarioArg_SmStop>, cScenario::BOOT_ALWAYS, 0},     // 12 smstop
};
constexpr uint32_t kKindMessage = 3;
constexpr uint32_t kMessagePromptPriority = 2;

// The players a detect attribute names: its low byte, or all eight for the
// all-players bit alone.
uint32_t playersOf(uint32_t attr)
{
    const uint32_t players = attr & cScenarioParam::kDetectPlayers;
    if (players == 0 && (attr & cScenarioParam::kDetectAll))
        return cScenarioParam::kDetectPlayers;
    return players;
}

bool isScenarioFlag(uint32_t n)
{
    const cMainFlags* flags = cMainFlags::mpInstance;
    return flags && flags->isScenarioFlag(n);
}

} // namespace

cScenario::cScenario() : mpParam(new cScenarioParam) {}

cScenario::~cScenario()
{
    delete mpParam;
    delete mpArg;
    releaseAreaHit();
    releaseButtons();
}

void cScenario::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_CLASS, &cScenario::getParam, &cScenario::setParamObject>(this, "Param"));
    list->addProperty(P::accessor<P::TYPE_CLASS, &cScenario::getArg, &cScenario::setArg>(this, "Arg"));
    list->addProperty(P::accessor<P::TYPE_CLASS, &cScenario::getShapeObject, &cScenario::addShape>(this, "Shape"));
    list->addProperty(P::member<P::TYPE_U32>(this, "mStatus", mStatus));
    list->addProperty(P::accessor<P::TYPE_STRING, &cScenario::getNameText, &cScenario::setNameText>(this, "Name"));
    list->addProperty(P::accessor<P::TYPE_U32, &cScenario::getPriority, &cScenario::setPriority>(this, "mPriority",
                                                                                                 KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &cScenario::getTaskType, &cScenario::setTaskType>(this, "mTaskType",
                                                                                                 KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &cScenario::getBootType, &cScenario::setBootType>(this, "mBootType"));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cScenario::getAreaHitObject, nullptr>(this, "AreaHit", KX_PROP_TRANSIENT));
}

uint32_t cScenario::getPriority() const
{
    return mpParam->mPriority;
}

void cScenario::setPriority(uint32_t value)
{
    mpParam->mPriority = value;
}

uint32_t cScenario::getTaskType() const
{
    return mpParam->mTaskType;
}

void cScenario::setTaskType(uint32_t value)
{
    mpParam->mTaskType = value;
}

uint32_t cScenario::getBootType() const
{
    return mpParam->mBootType;
}

void cScenario::setBootType(uint32_t value)
{
    mpParam->mBootType = value;
}

void cScenario::setParamObject(cScenarioParam* param)
{
    if (!param || param == mpParam)
        return;
    delete mpParam;
    mpParam = param;
    if (mpAreaHit)
        mpAreaHit->setAttribute(mpParam->mDetectAttr);
}

void cScenario::setArg(cScenarioArg* arg)
{
    if (arg == mpArg)
        return;
    delete mpArg;
    mpArg = arg;
    if (mpArg)
        mpArg->mpOwner = this;
}

void cScenario::addShape(cAreaHitShapeData* shape)
{
    if (!shape)
        return;
    if (!mpAreaHit)
        createAreaHit();
    if (!mpAreaHit)
        delete shape;
    else if ((mFlags & FLAG_SYSTEM_AREA_HIT) && sAreaHit::mpInstance)
        sAreaHit::mpInstance->addShape(mpAreaHit, shape);
    else
        mpAreaHit->addShape(shape);
}

void cScenario::setKind(uint32_t kind)
{
    if (kind >= kKindCount)
        return;
    const KindSetup& setup = kKinds[kind];
    setArg(static_cast<cScenarioArg*>(setup.argument().createInstance()));
    mpParam->mBootType = setup.bootType;
    mpParam->mDetectAttr = setup.detectAttr;
    if (kind == kKindMessage) {
        mpParam->mActBtnMesId = 0;
        mpParam->mActBtnScePrio = kMessagePromptPriority;
    }
    mpParam->mTaskType = kind;
    mStatus = 0;
    if (mpAreaHit)
        mpAreaHit->setAttribute(mpParam->mDetectAttr);
}

void cScenario::setDetectAttr(uint32_t bits)
{
    if (bits & cScenarioParam::kDetectPlayers)
        bits |= cScenarioParam::kDetectAll;
    mpParam->mDetectAttr = bits;
    if (mpAreaHit)
        mpAreaHit->setAttribute(bits);
}

void cScenario::setStatusBits(uint32_t bits, bool on)
{
    mStatus = on ? (mStatus | bits) : (mStatus & ~bits);
}

void cScenario::initStatus()
{
    mStatus = mpParam->mStatus;
}

void cScenario::createAreaHit()
{
    releaseAreaHit();
    if (sAreaHit* system = sAreaHit::mpInstance) {
        mpAreaHit = system->createAreaHit(this, mpParam->mDetectAttr);
        if (mpAreaHit)
            mFlags |= FLAG_SYSTEM_AREA_HIT;
        return;
    }
    mpAreaHit = new cAreaHit;
    if (mpAreaHit) {
        mpAreaHit->setOwner(this);
        mpAreaHit->setAttribute(mpParam->mDetectAttr);
        mpAreaHit->setActive(true);
    }
}

void cScenario::releaseAreaHit()
{
    if (!mpAreaHit)
        return;
    if (!(mFlags & FLAG_SYSTEM_AREA_HIT) || !sAreaHit::mpInstance || !sAreaHit::mpInstance->releaseAreaHit(mpAreaHit))
        delete mpAreaHit;
    mpAreaHit = nullptr;
    mFlags &= ~uint32_t(FLAG_SYSTEM_AREA_HIT);
}

void cScenario::createButtons()
{
    releaseButtons();
    for (uint32_t p = 0; p < kPlayerCount; ++p)
        mpButton[p] = mpArg ? mpArg->createButton(int32_t(p), this) : nullptr;
    mFlags |= FLAG_BUTTONS;
}

void cScenario::releaseButtons()
{
    for (cActionButtonEntry*& button : mpButton) {
        if (button && sActionButton::mpInstance)
            sActionButton::mpInstance->removeButton(button);
        button = nullptr;
    }
    mFlags &= ~uint32_t(FLAG_BUTTONS);
}

bool cScenario::isButtonPressed(uint32_t player) const
{
    const cActionButtonEntry* button = getButton(player);
    return button && button->mPressed;
}

void cScenario::end()
{
    if (isEndRun())
        return;
    runEndFunction();
    mFlags |= FLAG_END_RUN;
}

void cScenario::runEndFunction()
{
    if (mpEnd)
        mpEnd(mpArg);
}

void cScenario::runDetectTask(bool detected)
{
    DetectTaskFn task = mpDetectTask ? mpDetectTask : nScenarioTask::kindDetectTask(mpParam->mTaskType);
    if (task)
        task(detected, mpArg);
    if (detected) {
        if (!(mStatus & STATUS_DONE) && !isEndRun())
            end();
        mStatus |= STATUS_DONE;
    } else {
        mStatus &= ~uint32_t(STATUS_DONE);
    }
}

uint32_t cScenario::getHitMask() const
{
    if (!mpAreaHit)
        return 0;
    uint32_t mask = mpAreaHit->getContactBits();
    for (uint32_t p = 0; p < kPlayerCount; ++p)
        if (uPlayer* player = sPlayer::getPlayer(p); player && player->isScenarioExcluded())
            mask &= ~(1u << p);
    return mask;
}

bool cScenario::maskMatches(uint32_t mask) const
{
    const uint32_t players = playersOf(mpParam->mDetectAttr);
    if (mpParam->mCheckType == cScenarioParam::CHECK_ANY)
        return (mask & players) != 0;
    if (mpParam->mCheckType == cScenarioParam::CHECK_EVERY)
        return players != 0 && (mask & players) == players;
    return false;
}

bool cScenario::isHitByMask() const
{
    return mpAreaHit && maskMatches(getHitMask());
}

bool cScenario::wasDetected() const
{
    return maskMatches(mLastHitMask);
}

bool cScenario::checkAreaPoint(const KxVector3& point, int32_t number) const
{
    return mpAreaHit && mpAreaHit->checkPoint(point, number);
}

bool cScenario::checkAreaUnit(KxObject* unit) const
{
    KxObject* asUnit = unit ? unit->castTo(&cUnit::DTI()) : nullptr;
    return mpAreaHit && asUnit && mpAreaHit->checkUnit(static_cast<cUnit*>(asUnit));
}

bool cScenario::isDetected() const
{
    if (!mpAreaHit)
        return false;
    const uint32_t mask = getHitMask();
    if (mpParam->mCheckType == cScenarioParam::CHECK_EVERY)
        return maskMatches(mask);
    if (mpParam->mCheckType != cScenarioParam::CHECK_ANY)
        return false;
    const uint32_t players = playersOf(mpParam->mDetectAttr);
    if (players != cScenarioParam::kDetectPlayers) {
        for (uint32_t p = 0; p < kPlayerCount; ++p) {
            const uPlayer* player = sPlayer::getPlayer(p);
            if (player && player->mControlState == uPlayer::CONTROL_NETWORK && !(players & (1u << p)))
                return false;
        }
    }
    for (uint32_t p = 0; p < kPlayerCount; ++p) {
        uPlayer* player = sPlayer::getPlayer(p);
        if (player && player->mControlState != uPlayer::CONTROL_NETWORK && !player->isScenarioExcluded() &&
            (mask & (1u << p)))
            return true;
    }
    return false;
}

bool cScenario::isLive() const
{
    if (mStatus & (STATUS_DONE | STATUS_FINISHED | STATUS_REMOVE))
        return false;
    if (sInfoMan::mpInstance && sInfoMan::mpInstance->getSceNo() >= mpParam->mSceNo)
        return false;
    const cMainFlags* flags = cMainFlags::mpInstance;
    if (!flags)
        return true;
    if ((mStatus & STATUS_OBEY_STATUS_FLAG) && flags->isStatusFlag(kStatusFlagBlock))
        return false;
    return mbStepDuringStop || !(flags->getStopFlag(cMainFlags::STP_L_MIX) & kStopMixBit);
}

void cScenario::runTask()
{
    TaskFn task = mpTask ? mpTask : nScenarioTask::kindTask(mpParam->mTaskType);
    if (!task)
        return;
    const int32_t result = task(mpArg);
    if (result == TASK_DONE) {
        mStatus |= STATUS_DONE;
    } else if (result == TASK_FINISHED) {
        end();
        mStatus |= STATUS_FINISHED;
    }
}

void cScenario::fire()
{
    mStatus = (mStatus & ~uint32_t(STATUS_REMEMBERED)) | STATUS_FIRED_NOW | STATUS_FIRED;
    if (mpParam->mHitMemType == cScenarioParam::HITMEM_SET && cMainFlags::mpInstance)
        cMainFlags::mpInstance->setScenarioFlag(mpParam->mHitMemIndex);
}

void cScenario::stepButtons(bool once)
{
    if (!(mFlags & FLAG_BUTTONS)) {
        createButtons();
        return;
    }
    const float seconds = sScenario::getFrameSeconds();
    for (uint32_t p = 0; p < kPlayerCount; ++p) {
        if (once) {
            if (isButtonPressed(p)) {
                fire();
                releaseButtons();
                return;
            }
            continue;
        }
        float& timer = mpParam->mButtonTimer[p];
        if (isButtonPressed(p)) {
            fire();
            timer = mpParam->mActBtnTimer;
        }
        if (mpButton[p])
            mpButton[p]->mEnable = timer <= 0.0f ? 1 : 0;
        timer -= seconds;
    }
}

void cScenario::move()
{
    if (!isLive())
        return;
    const uint32_t memType = mpParam->mHitMemType;
    if ((memType == cScenarioParam::HITMEM_SET || memType == cScenarioParam::HITMEM_READ_A ||
         memType == cScenarioParam::HITMEM_READ_B) &&
        isScenarioFlag(mpParam->mHitMemIndex))
        mStatus |= STATUS_REMEMBERED;
    mStatus &= ~uint32_t(STATUS_FIRED_NOW);
    const bool detected = isDetected();
    const bool remembered = (mStatus & STATUS_REMEMBERED) != 0;
    const bool checks = mpParam->mCheckType != cScenarioParam::CHECK_NONE;
    switch (mpParam->mBootType) {
        case BOOT_ALWAYS:
            runTask();
            break;
        case BOOT_AREA_THEN_ALWAYS:
            if (!mpAreaHit)
                return;
            if ((mStatus & STATUS_FIRED) || detected || remembered) {
                runTask();
                fire();
            }
            break;
        case BOOT_WHILE_INSIDE:
            if (!mpAreaHit)
                return;
            if (!checks)
                break;
            if (detected || remembered) {
                runTask();
                fire();
            } else if (wasDetected()) {
                runEndFunction();
            }
            break;
        case BOOT_ONCE:
            if (!mpAreaHit)
                return;
            if (!checks)
                break;
            if (mStatus & STATUS_FIRED)
                return;
            if (detected || remembered) {
                runTask();
                runEndFunction();
                fire();
            }
            break;
        case BOOT_ON_ENTER:
            if (!mpAreaHit)
                return;
            if (!checks)
                break;
            if ((detected && !wasDetected()) || remembered) {
                runTask();
                runEndFunction();
                fire();
            }
            break;
        case BOOT_BUTTON:
            stepButtons(false);
            break;
        case BOOT_BUTTON_ONCE:
            if (mStatus & STATUS_FIRED)
                return;
            stepButtons(true);
            break;
        default:
            break;
    }
    mLastHitMask = getHitMask();
}
