#include "game/scenario/scenario_system.h"

#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "game/area/game_area.h"
#include "game/area/vyr_area.h"
#include "game/chara/pl/player.h"
#include "game/chara/pl/player_system.h"
#include "game/game_systems/game_man.h"
#include "game/game_systems/main_flags.h"
#include "game/game_systems/vyr_main.h"
#include "game/hit/area_hit.h"
#include "game/info/info_man.h"
#include "game/scenario/scenario_arg.h"
#include "game/scenario/scenario_param.h"
#include "game/scenario/scenario_resource.h"
#include "game/scenario/scenario_tasks.h"
#include "game/utility/qo_object.h"

KX_DTI_DEFINE(SCE_AH_LIST, KxObject, 0, 0)
KX_DTI_DEFINE(sScenario, cSystem, 0, 0)
KX_DTI_DEFINE_RECORD(sScenario::cStageTaskArray, "sScenario::cStageTaskArray", KxObject_Game<KxMemoryAllocator::SYSTEM>,
                     0, 0, KxDTIFor<sScenario::cStageTaskArray>)
KX_DTI_DEFINE_RECORD(sScenario::cStageAccessList, "sScenario::cStageAccessList",
                     KxObject_Game<KxMemoryAllocator::SYSTEM>, 0, 0, KxDTIFor<sScenario::cStageAccessList>)
KX_DTI_DEFINE_RECORD(sScenario::SmStop, "sScenario::SmStop", KxObject, 0, 0, KxDTIFor<sScenario::SmStop>)
KX_DTI_DEFINE(SceData, KxObject, 0, 0)

sScenario* sScenario::mpInstance = nullptr;

namespace {

constexpr const char* kKindNames[sScenario::kKindCount] = {
    "sce", "block", "npc", "mes", "flag", "chp", "crow", "noitem", "custom", "sound", "zombie", "sanagi", "smstop"};
constexpr uint32_t kKindCheckpoint = 5;
constexpr uint32_t kKindCustom = 8;
constexpr const char kSubQuestPrefix[] = "soft\\sub\\sq";
constexpr uint32_t kSubQuestPrefixLength = sizeof(kSubQuestPrefix) - 1;
// Copies of data records leave transient members alone.
constexpr uint16_t kCopySkipMask = KX_PROP_TRANSIENT;

bool fieldMatches(int32_t a, int32_t b)
{
    return a == sScenario::kAny || b == sScenario::kAny || a == b;
}

// The sub-quest of a path below the sub-quest folder: its three digits, -1
// when they are not three digits or name no sub-quest.
bool subQuestOf(const char* path, int32_t& subQuest)
{
    if (std::strncmp(path, kSubQuestPrefix, kSubQuestPrefixLength) != 0)
        return false;
    const char* digits = path + kSubQuestPrefixLength;
    int32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        if (digits[i] < '0' || digits[i] > '9') {
            subQuest = sScenario::kNone;
            return true;
        }
        value = value * 10 + (digits[i] - '0');
    }
    subQuest = value < 1 ? sScenario::kNone : value;
    return true;
}

int32_t kindOf(const char* path)
{
    const char* underscore = std::strrchr(path, '_');
    if (!underscore)
        return -1;
    for (uint32_t kind = 0; kind < sScenario::kKindCount; ++kind)
        if (std::strcmp(underscore + 1, kKindNames[kind]) == 0)
            return int32_t(kind);
    return -1;
}

} // namespace

// ---- Kind lists ----

cAreaHit* SCE_AH_LIST::getAreaHit(uint32_t index) const
{
    const cScenario* entry = getEntry(index);
    return entry ? entry->getAreaHit() : nullptr;
}

bool SCE_AH_LIST::isTriggered(uint32_t index) const
{
    const cScenario* entry = getEntry(index);
    return entry && entry->hasStatus(cScenario::STATUS_FIRED);
}

bool SCE_AH_LIST::checkPoint(uint32_t index, const KxVector3& point, int32_t number) const
{
    const cScenario* entry = getEntry(index);
    return entry && entry->checkAreaPoint(point, number);
}

bool SCE_AH_LIST::isPlayerInside(uint32_t index, uint32_t player) const
{
    const cScenario* entry = getEntry(index);
    return entry && entry->checkAreaUnit(sPlayer::getPlayer(player));
}

// ---- Task arrays and access lists ----

sScenario::cStageTaskArray::cStageTaskArray()
{
    for (KxArray& list : mTaskArray)
        list.setAutoDelete(true);
}

void sScenario::cStageTaskArray::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject_Game<KxMemoryAllocator::SYSTEM>::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_S32, &cStageTaskArray::getEpisode, &cStageTaskArray::setEpisode>(this, "Episode"));
    list->addProperty(P::accessor<P::TYPE_S32, &cStageTaskArray::getStage, &cStageTaskArray::setStage>(this, "Stage"));
    list->addProperty(P::accessor<P::TYPE_S32, &cStageTaskArray::getBlock, &cStageTaskArray::setBlock>(this, "Block"));
    list->addProperty(
        P::accessor<P::TYPE_S32, &cStageTaskArray::getSubQuest, &cStageTaskArray::setSubQuest>(this, "SubQuest"));
}

sScenario::cStageAccessList::~cStageAccessList()
{
    for (SCE_AH_LIST* list : mpList)
        delete list;
}

void SceData::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mNo", mNo));
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mTaskType", mTaskType));
}

// ---- The system ----

sScenario::sScenario()
{
    mTaskArrays.setAutoDelete(true);
    mTaskArrays.reserve(4);
    mAccessLists.setAutoDelete(true);
    mAccessLists.reserve(4);
    mCheckpoints.setAutoDelete(true);
    mCheckpoints.reserve(4);
    mStopZones.setAutoDelete(true);
    mpInstance = this;
}

sScenario::~sScenario()
{
    reset();
    if (mpInstance == this)
        mpInstance = nullptr;
}

float sScenario::getFrameSeconds()
{
    return mpInstance ? mpInstance->mFrameSeconds : 0.0f;
}

sScenario::Key sScenario::currentStageKey()
{
    Key key;
    key.stage = sInfoMan::mpInstance ? sInfoMan::mpInstance->getCurrentStageNo() : 0;
    return key;
}

void sScenario::reset()
{
    ScopedLock hold(*this);
    // Access lists first: their slots name entries the task arrays own.
    mAccessLists.clear(false);
    mTaskArrays.clear(false);
    mCheckpoints.clear(false);
    mBestSceNo = -1;
    mStopZones.clear(false);
}

sScenario::cStageTaskArray* sScenario::findTaskArray(const Key& key) const
{
    for (KxObject* element : mTaskArrays.elements())
        if (static_cast<cStageTaskArray*>(element)->mKey == key)
            return static_cast<cStageTaskArray*>(element);
    return nullptr;
}

sScenario::cStageAccessList* sScenario::findAccessList(const Key& key) const
{
    for (KxObject* element : mAccessLists.elements())
        if (static_cast<cStageAccessList*>(element)->mKey == key)
            return static_cast<cStageAccessList*>(element);
    return nullptr;
}

SCE_AH_LIST* sScenario::getKindList(const Key& key, uint32_t kind) const
{
    if (kind >= kKindCount)
        return nullptr;
    const cStageAccessList* access = findAccessList(key);
    return access ? access->mpList[kind] : nullptr;
}

sScenario::KindListIterator sScenario::getKindListIterator(uint32_t kind) const
{
    return {&mAccessLists, 0, kind < kKindCount ? kind : kNoKind};
}

SCE_AH_LIST* sScenario::next(KindListIterator& cursor) const
{
    if (!cursor.lists || cursor.kind >= kKindCount)
        return nullptr;
    while (cursor.position < cursor.lists->getLength()) {
        const auto* access = static_cast<const cStageAccessList*>(cursor.lists->get(cursor.position++));
        if (access->mpList[cursor.kind])
            return access->mpList[cursor.kind];
    }
    return nullptr;
}

cScenario* sScenario::getGlobalEntry(uint32_t kind, uint32_t index) const
{
    const SCE_AH_LIST* list = getKindList(Key(), kind);
    return list ? list->getEntry(index) : nullptr;
}

cScenario* sScenario::createEntry(const Key& key, uint32_t priority)
{
    if (priority >= kListCount)
        return nullptr;
    ScopedLock hold(*this);
    cStageTaskArray* array = findTaskArray(key);
    if (!array) {
        array = new cStageTaskArray;
        if (!array)
            return nullptr;
        array->mKey = key;
        if (!mTaskArrays.push(array)) {
            delete array;
            return nullptr;
        }
    }
    auto* entry = new cScenario;
    if (!entry)
        return nullptr;
    entry->getParam()->mPriority = priority;
    if (!array->mTaskArray[priority].push(entry)) {
        delete entry;
        return nullptr;
    }
    return entry;
}

cScenario* sScenario::addScenario(const Key& key, cScenario::TaskFn task, cScenario::EndFn end, uint32_t bootType,
                                  cScenarioArg* argument, cAreaHitShapeData* shape, uint32_t detectAttr,
                                  uint32_t priority)
{
    cScenario* entry = createEntry(key, priority);
    if (!entry) {
        delete argument;
        delete shape;
        return nullptr;
    }
    if (!argument)
        argument = new cScenarioArg;
    entry->setKind(kKindCustom);
    entry->addShape(shape);
    entry->setTask(task);
    entry->setEnd(end);
    entry->setArg(argument);
    entry->getParam()->mBootType = bootType;
    entry->setDetectAttr(detectAttr);
    return entry;
}

void sScenario::clearAccessSlot(const Key& key, cScenario* entry)
{
    cStageAccessList* access = findAccessList(key);
    if (!access)
        return;
    for (SCE_AH_LIST* list : access->mpList) {
        if (!list)
            continue;
        for (uint32_t i = 0; i < list->mArray.getLength(); ++i)
            if (list->mArray.get(i) == entry)
                list->mArray.set(i, nullptr);
    }
}

bool sScenario::removeEntry(const Key& key, cScenario* entry)
{
    if (!entry)
        return false;
    ScopedLock hold(*this);
    cStageTaskArray* array = findTaskArray(key);
    if (!array)
        return false;
    for (KxArray& list : array->mTaskArray) {
        for (uint32_t i = 0; i < list.getLength(); ++i) {
            if (list.get(i) != entry)
                continue;
            clearAccessSlot(key, entry);
            list.removeAt(i); // the list owns and deletes it
            return true;
        }
    }
    return false;
}

SCE_AH_LIST* sScenario::registerResource(const Key& givenKey, rScenario* resource)
{
    if (!resource)
        return nullptr;
    Key key = givenKey;
    subQuestOf(resource->getPath(), key.subQuest);
    const int32_t kind = kindOf(resource->getPath());
    if (kind < 0)
        return nullptr;
    ScopedLock hold(*this);
    cStageAccessList* access = findAccessList(key);
    if (!access) {
        access = new cStageAccessList;
        if (!access)
            return nullptr;
        access->mKey = key;
        if (!mAccessLists.push(access)) {
            delete access;
            return nullptr;
        }
    }
    SCE_AH_LIST* list = access->mpList[kind];
    if (!list) {
        list = new SCE_AH_LIST;
        if (!list)
            return nullptr;
        access->mpList[kind] = list;
    }
    for (KxObject* element : resource->mArray.elements()) {
        cScenario* entry = nullptr;
        if (element && element->isKindOf(&cScenarioData::DTI())) {
            auto* data = static_cast<cScenarioData*>(element);
            const uint32_t priority = data->getParam() ? data->getParam()->mPriority : kDefaultPriority;
            entry = createEntry(key, priority);
            if (entry) {
                entry->setKind(uint32_t(kind));
                qoObject::copyProperties(*entry, *data, kCopySkipMask);
                if (uint32_t(kind) == kKindCheckpoint) {
                    entry->getParam()->mSceNo = cScenarioParam::kNoSceNoLimit;
                    entry->getParam()->mBootType = cScenario::BOOT_ALWAYS;
                }
                entry->initStatus();
            }
        }
        list->mArray.push(entry);
    }
    return list;
}

void sScenario::addCheckpoint(const cScenarioArg_CHP& checkpoint)
{
    auto* copy = new cScenarioArg_CHP;
    if (!copy)
        return;
    copy->copy(checkpoint);
    ScopedLock hold(*this);
    if (!mCheckpoints.push(copy))
        delete copy;
}

void sScenario::move()
{
    float seconds = 0.0f;
    if (KxObject* main = sMain::mpInstance ? sMain::mpInstance->castTo(&sVyrMain::DTI()) : nullptr)
        seconds = static_cast<sVyrMain*>(main)->getDeltaSec();
    step(seconds);
}

void sScenario::stepTaskArray(cStageTaskArray& array, bool entriesStep)
{
    for (KxArray& list : array.mTaskArray) {
        // By index: a task may append entries (the flag task does).
        for (uint32_t i = 0; i < list.getLength();) {
            auto* entry = static_cast<cScenario*>(list.get(i));
            if (entry->hasStatus(cScenario::STATUS_REMOVE)) {
                removeEntry(array.mKey, entry);
                continue;
            }
            if (entry->hasStatus(cScenario::STATUS_FINISHED)) {
                entry->setStatusBits(cScenario::STATUS_REMOVE, true);
                entry->end();
            } else if (entriesStep) {
                entry->move();
            }
            ++i;
        }
    }
}

void sScenario::step(float deltaSec)
{
    ScopedLock hold(*this);
    mFrameSeconds = deltaSec;
    const Key current = currentStageKey();
    const cMainFlags* flags = cMainFlags::mpInstance;
    const bool entriesStep = !flags || !flags->isSystemFlag(kSystemFlagNoStep);
    for (uint32_t a = 0; a < mTaskArrays.getLength(); ++a) {
        auto* array = static_cast<cStageTaskArray*>(mTaskArrays.get(a));
        const Key& key = array->mKey;
        const bool everyStage =
            fieldMatches(key.episode, kNone) && fieldMatches(key.stage, kNone) && fieldMatches(key.block, kNone);
        const bool thisStage = fieldMatches(key.episode, kNone) && fieldMatches(key.stage, current.stage) &&
                               fieldMatches(key.block, kNone);
        if (everyStage || thisStage)
            stepTaskArray(*array, entriesStep);
    }
    takeCheckpoints();
}

void sScenario::takeCheckpoints()
{
    if (mCheckpoints.getLength() == 0)
        return;
    const cScenarioArg_CHP* best = nullptr;
    for (KxObject* element : mCheckpoints.elements()) {
        const auto* copy = static_cast<const cScenarioArg_CHP*>(element);
        if (!best || int32_t(copy->mSceNo) > int32_t(best->mSceNo))
            best = copy;
    }
    const int32_t number = int32_t(best->mSceNo);
    if (number > mBestSceNo) {
        mBestSceNo = number;
        if (sInfoMan* info = sInfoMan::mpInstance) {
            if (number > int32_t(info->getSceNo())) {
                sGameMan::advanceScenario(uint32_t(number));
                info->raiseSceNo(uint32_t(number));
            }
            info->setStartPosIdx(int32_t(best->mStartPosNo));
        }
        if (aGame* game = sVyrArea::getGameArea())
            game->recordCheckpoint(0);
    }
    mCheckpoints.clear(false);
}

// ---- Entries of game code ----

cScenario* sScenario::addStageTask(cScenario::TaskFn task, cScenarioArg* argument)
{
    Key key = currentStageKey();
    return addScenario(key, task, nullptr, cScenario::BOOT_ALWAYS, argument, nullptr, cScenarioParam::kDetectAll,
                       kDefaultPriority);
}

cScenario* sScenario::addNoteMessage(int32_t player, uint8_t list, uint16_t tab, uint16_t message,
                                     uint16_t messagePlayer2, float seconds, int32_t camera, uint8_t soundPlayKind,
                                     uint8_t soundBankKind, uint16_t soundNo, const KxVector3& soundPosition,
                                     bool showPlayers, uint8_t wait, uint32_t extra)
{
    auto* note = new cScenarioArg_Note;
    if (!note)
        return nullptr;
    note->mPlayer = player;
    note->mListNo = list;
    note->mMesTab = tab;
    note->mMesId = message;
    note->mMesId_Pl2 = messagePlayer2;
    note->mSec = seconds;
    note->mCameraId = camera;
    note->mSePlayType = soundPlayKind;
    note->mSeResType = soundBankKind;
    note->mSeNo = soundNo;
    note->mSePos = soundPosition;
    note->mDispPl = showPlayers;
    note->mWait = wait;
    note->mExtra = extra;
    cScenario* entry = addStageTask(nScenarioTask::note, note);
    if (entry) {
        entry->setEnd(nScenarioTask::noteEnd);
        entry->setStatusBits(cScenario::STATUS_NOTE, true);
    }
    return entry;
}

cScenario* sScenario::addFlagTask(uint32_t flag, bool on)
{
    auto* argument = new cScenarioArg;
    if (!argument)
        return nullptr;
    argument->mSFree0 = int32_t(flag);
    argument->mSFree1 = on ? 1 : 0;
    cScenario* entry = addStageTask(nScenarioTask::setScenarioFlag, argument);
    if (entry)
        entry->setStepDuringStop(true);
    return entry;
}

cScenario* sScenario::addSceNoTask(uint32_t number)
{
    auto* argument = new cScenarioArg;
    if (!argument)
        return nullptr;
    argument->mSFree0 = int32_t(number);
    cScenario* entry = addStageTask(nScenarioTask::raiseSceNo, argument);
    if (entry)
        entry->setStepDuringStop(true);
    return entry;
}

cScenario* sScenario::addSceNoAdvanceTask(uint32_t number)
{
    auto* argument = new cScenarioArg;
    if (!argument)
        return nullptr;
    argument->mSFree0 = int32_t(number);
    cScenario* entry = addStageTask(nScenarioTask::advanceSceNo, argument);
    if (entry)
        entry->setStepDuringStop(true);
    return entry;
}
