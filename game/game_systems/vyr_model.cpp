#include "game/game_systems/vyr_model.h"

#include <cstring>

#include "engine/framework/main_system.h"
#include "engine/framework/unit_system.h"
#include "game/area/game_area.h"
#include "game/area/set_info_coord.h"
#include "game/area/vyr_area.h"
#include "game/bgload/bg_load.h"
#include "game/chara/em/enemy_system.h"
#include "game/game_systems/game_man.h"
#include "game/game_systems/instance_manage_data.h"
#include "game/game_systems/vyr_main.h"
#include "game/network/network_manage.h"
#include "game/utility/game_util.h"

KX_DTI_DEFINE_ABSTRACT(sVyrModel, cSystem, 0, KxDTI::FLAG_ABSTRACT)
KX_DTI_DEFINE(sVyrModel::cLayoutList, KxObject, 0, 0)

namespace {

// The model flag bits the model pass clears every frame.
constexpr uint32_t kFrameFlagMask = 0x0F00 | 0xF000;

std::atomic<int32_t> gSerial{0};

sVyrMain* vyrMain()
{
    KxObject* main = sMain::mpInstance ? sMain::mpInstance->castTo(&sVyrMain::DTI()) : nullptr;
    return static_cast<sVyrMain*>(main);
}

bool matchesLayout(const uVyrModel* model, const uVyrModel::LayoutID& id)
{
    const uVyrModel::LayoutID& own = model->mLayoutID;
    return (id.mStageNo == -1 || own.mStageNo == -1 || own.mStageNo == id.mStageNo) && own.mGroup == id.mGroup &&
           own.mId == id.mId;
}

uVyrModel* findIn(const KxArray& array, const uVyrModel::LayoutID& id)
{
    for (KxObject* element : array.elements()) {
        uVyrModel* model = static_cast<uVyrModel*>(element);
        if (model && matchesLayout(model, id))
            return model;
    }
    return nullptr;
}

// Move lines whose models go to the head of the line, with the classes
// (by name) that take the head.
struct HeadOfLine {
    uint32_t mLine;
    const char* mClasses[2];
};
constexpr HeadOfLine kHeadOfLine[] = {
    {2, {"uSetModel", nullptr}}, {3, {"uIntel", nullptr}},   {6, {"uEnemy", "uPlayer"}},    {7, {"uEnemy", "uPlHand"}},
    {13, {"uWeapon", nullptr}},  {14, {"uCamera", nullptr}}, {22, {"uVyrEffect", nullptr}},
};

// Whether type is the named class or derives from it, by the names of its
// parents.
bool derivesFromName(const KxDTI* type, const char* name)
{
    for (const KxDTI* record = type; record; record = record->getParent()) {
        if (record->getName() && std::strcmp(record->getName(), name) == 0)
            return true;
    }
    return false;
}

bool goesToHead(const KxDTI* type, uint32_t line)
{
    for (const HeadOfLine& entry : kHeadOfLine) {
        if (entry.mLine != line)
            continue;
        for (const char* name : entry.mClasses) {
            if (name && derivesFromName(type, name))
                return true;
        }
    }
    return false;
}

} // namespace

sVyrModel::sVyrModel()
{
    mRefArray.reserve(kModelReserve);
    mAddArray.reserve(kPendingReserve);
    mDelArray.reserve(kPendingReserve);
    mInstanceManageList.setAutoDelete(true);
    mSearchInfo.setAutoDelete(true);
    resetState();
}

sVyrModel::~sVyrModel()
{
    releaseAllLayoutLists();
}

void sVyrModel::reset()
{
    clearModels();
    releaseAllLayoutLists();
}

void sVyrModel::resetState()
{
    mRefArray.clear(false);
    mAddArray.clear(false);
    mDelArray.clear(false);
    mLayoutModelNumAll.store(0);
    for (cLayoutList& list : mLayout) {
        for (KxObject* layout : list.mList.elements()) {
            if (layout) {
                static_cast<rVyrLayout*>(layout)->release();
                --mRegisteredLayouts;
            }
        }
        list.mList.clear(true);
        list.mList.resize(mGroupsPerList);
    }
    mSearchInfo.clear(true);
    mIdleCount = kIdleSeconds;
}

bool sVyrModel::isSuspended()
{
    const sVyrMain* main = vyrMain();
    return main && main->isStatusFlag(kStatusSuspendMask);
}

void sVyrModel::freeGeneratedSlot(const uVyrModel& model)
{
    if (model.mLayoutID.mStageNo != kGeneratedStage)
        return;
    const aGame* area = sVyrArea::getGameArea();
    if (area && area->mHold)
        return;
    if (sEnemy::mpInstance)
        sEnemy::mpInstance->clearGeneratedSlot(uint32_t(model.mLayoutID.mId) + uint32_t(model.mLayoutID.mGroup) * 32u);
}

bool sVyrModel::updateModelList()
{
    bool changed = mbModify;
    const bool suspended = isSuspended();
    for (KxObject* element : mDelArray.elements()) {
        uVyrModel* model = static_cast<uVyrModel*>(element);
        if (!model)
            continue;
        if (!suspended && model->isActive()) {
            if (getUnitKind(*model) == kEnemyKind && (model->mModelFlags & uVyrModel::kModelFlagRetire)) {
                onModelRetired(model->mLayoutID);
                freeGeneratedSlot(*model);
            } else if (model->isDead()) {
                onModelRetired(model->mLayoutID);
            }
            model->setFix(false);
            model->kill();
        }
        mRefArray.remove(model);
        changed = true;
    }
    mDelArray.clear(false);

    for (uint32_t i = 0; i < mRefArray.getLength();) {
        uVyrModel* model = static_cast<uVyrModel*>(mRefArray.get(i));
        if (model && keepModel(model)) {
            ++i;
            continue;
        }
        if (model && !suspended) {
            freeGeneratedSlot(*model);
            onModelRetired(model->mLayoutID);
        }
        if (model && mRefArray.isAutoDelete())
            delete model;
        mRefArray.removeAt(i);
        changed = true;
    }

    const uint32_t need = mRefArray.getLength() + mAddArray.getLength();
    if (mRefArray.getCapacity() < need)
        mRefArray.reserve(need + 16);
    for (KxObject* element : mAddArray.elements()) {
        uVyrModel* model = static_cast<uVyrModel*>(element);
        if (model && model->isActive())
            mRefArray.push(model);
        else if (model)
            onModelRetired(model->mLayoutID);
        changed = true;
    }
    mAddArray.clear(false);
    mbModify = false;
    return changed;
}

void sVyrModel::release()
{
    clearModels();
    releaseAllLayoutLists();
    ScopedLock hold(*this);
    mInstanceManageList.clear(true);
}

void sVyrModel::killAll()
{
    updateModelList();
    for (KxObject* element : mRefArray.elements()) {
        uVyrModel* model = static_cast<uVyrModel*>(element);
        if (!model)
            continue;
        model->setFix(false);
        model->kill();
    }
    mRefArray.clear(false);
    mSearchInfo.clear(true);
    mbModify = true;
    releaseAllLayoutLists();
    mFirstByte = 0;
}

void sVyrModel::removeModel(uVyrModel* model)
{
    if (!model || !model->isActive() || mRefArray.findIf([](KxObject* e, void* m) { return e == m; }, model) < 0)
        return;
    ScopedLock hold(*this);
    if (mDelArray.findIf([](KxObject* e, void* m) { return e == m; }, model) < 0)
        mDelArray.push(model);
}

bool sVyrModel::keepModel(uVyrModel* model)
{
    return model->isActive();
}

uVyrModel* sVyrModel::createPlaced(int32_t stage, uint32_t group, int32_t index, int32_t argument)
{
    rVyrLayout* layout = findLayout(stage, group);
    if (!layout)
        return nullptr;
    const int32_t id = layout->getSetInfoId(index);
    const LayoutID placed = LayoutID::fromPacked(stage, (uint32_t(id) << 16) | (group & 0xFFFF));
    const sNetworkManage* network = sNetworkManage::get();
    if (network && network->isOnline() && !network->isHost()) {
        requestFromLayout(placed);
        return nullptr;
    }
    return createFromLayout(placed, argument, 0);
}

uVyrModel* sVyrModel::findModel(const LayoutID& id)
{
    if (id.isNone())
        return nullptr;
    if (uVyrModel* model = findIn(mRefArray, id))
        return model;
    // Job threads append this frame's models under the lock.
    ScopedLock hold(*this);
    return findIn(mAddArray, id);
}

sVyrModel::cLayoutList* sVyrModel::findLayoutList(int32_t stage)
{
    for (cLayoutList& list : mLayout) {
        if (list.mStageNo == stage)
            return &list;
    }
    return &mLayout[0];
}

rVyrLayout* sVyrModel::findLayout(int32_t stage, uint32_t group)
{
    cLayoutList* found = nullptr;
    if (stage == -1) {
        found = &mLayout[0];
    } else {
        for (cLayoutList& list : mLayout) {
            if (list.mStageNo == stage) {
                found = &list;
                break;
            }
        }
    }
    if (!found)
        return nullptr;
    return static_cast<rVyrLayout*>(found->mList.get(group & 0xFF));
}

rVyrLayout::SetInfo* sVyrModel::findSetInfo(const LayoutID& id)
{
    rVyrLayout* layout = findLayout(id.mStageNo, id.mGroup);
    if (!layout || id.mId < 0 || uint32_t(id.mId) >= rVyrLayout::kIdCount)
        return nullptr;
    return layout->findSetInfo(id.mId);
}

uint32_t sVyrModel::getLayoutRecordCount(int32_t stage, uint32_t group)
{
    const rVyrLayout* layout = findLayout(stage, group);
    return layout ? layout->getSetInfoCount() : 0;
}

int32_t sVyrModel::getPlacementBlock(const LayoutID& id)
{
    const rVyrLayout::SetInfo* entry = findSetInfo(id);
    if (!entry || !entry->mpInfo || !entry->mpInfo->isKindOf(&cSetInfoCoord::DTI()))
        return -1;
    return static_cast<const cSetInfoCoord*>(entry->mpInfo.get())->mBlockNo;
}

void sVyrModel::registerLayout(rVyrLayout* layout, int32_t stage)
{
    if (!layout)
        return;
    const int32_t group = layout->getGroupNo();
    if (group < 0 || uint32_t(group) >= mGroupsPerList)
        return;
    ScopedLock hold(*this);
    unregisterLayout(stage, uint32_t(group));
    cLayoutList* list = nullptr;
    for (cLayoutList& candidate : mLayout) {
        if (candidate.mStageNo == stage) {
            list = &candidate;
            break;
        }
    }
    for (uint32_t i = 0; !list && i < kLayoutListCount; ++i) {
        if (mLayout[i].mStageNo == -1)
            list = &mLayout[i];
    }
    if (!list)
        return;
    list->mStageNo = stage;
    if (uint32_t(group) >= list->mList.getLength())
        return;
    if (KxObject* previous = list->mList.get(uint32_t(group))) {
        static_cast<rVyrLayout*>(previous)->release();
        --mRegisteredLayouts;
    }
    list->mList.set(uint32_t(group), layout);
    layout->addRef();
    ++mRegisteredLayouts;
}

void sVyrModel::unregisterLayout(int32_t stage, uint32_t group)
{
    ScopedLock hold(*this);
    for (cLayoutList& list : mLayout) {
        if (list.mStageNo != stage)
            continue;
        if (KxObject* layout = list.mList.get(group)) {
            list.mList.set(group, nullptr);
            static_cast<rVyrLayout*>(layout)->release();
            --mRegisteredLayouts;
        }
    }
}

void sVyrModel::releaseLayoutList(int32_t stage)
{
    ScopedLock hold(*this);
    for (cLayoutList& list : mLayout) {
        if (list.mStageNo != stage)
            continue;
        for (uint32_t group = 0; group < list.mList.getLength(); ++group) {
            if (KxObject* layout = list.mList.get(group)) {
                list.mList.set(group, nullptr);
                static_cast<rVyrLayout*>(layout)->release();
                --mRegisteredLayouts;
            }
        }
        list.mStageNo = -1;
    }
}

void sVyrModel::releaseAllLayoutLists()
{
    for (cLayoutList& list : mLayout) {
        if (list.mStageNo != -1)
            releaseLayoutList(list.mStageNo);
    }
}

void sVyrModel::setGroupsPerList(uint32_t n)
{
    mGroupsPerList = n;
    for (cLayoutList& list : mLayout) {
        // Groups beyond the new length drop their layouts.
        for (uint32_t group = n; group < list.mList.getLength(); ++group) {
            if (KxObject* layout = list.mList.get(group)) {
                list.mList.set(group, nullptr);
                static_cast<rVyrLayout*>(layout)->release();
                --mRegisteredLayouts;
            }
        }
        list.mList.resize(n);
    }
}

void sVyrModel::clearModels()
{
    updateModelList();
    for (KxObject* element : mRefArray.elements()) {
        if (element)
            removeModel(static_cast<uVyrModel*>(element));
    }
    mRefArray.clear(true);
    mAddArray.clear(true);
    mbModify = true;
    mSearchInfo.clear(true);
}

int32_t sVyrModel::nextSerial()
{
    ScopedLock hold(*this);
    int32_t serial = 0;
    do {
        serial = gSerial.fetch_add(1) + 1;
    } while (serial == 0 || serial == -1);
    return serial;
}

void sVyrModel::modelPassJob()
{
    const bool areaReady = sGameMan::isGameAreaReady();
    for (;;) {
        const uint32_t index = mPassCursor.fetch_add(1);
        if (index >= mRefArray.getLength())
            return;
        uVyrModel* model = static_cast<uVyrModel*>(mRefArray.get(index));
        if (!model)
            continue;
        if (!model->mLayoutID.isNone())
            mLayoutModelNumAll.fetch_add(1);
        model->setModelFlag(kFrameFlagMask, false);
        if (areaReady)
            model->stepRestartCounter();
    }
}

void sVyrModel::move()
{
    mLayoutModelNumAll.store(0);
    mPassCursor.store(0);
    sMain* main = sMain::mpInstance;
    if (main) {
        for (uint32_t worker = 0; worker < main->getJobThreadNum(); ++worker)
            main->addJob<&sVyrModel::modelPassJob>(this);
        main->runJobs();
    } else {
        modelPassJob();
    }

    const sVyrMain* game = vyrMain();
    const bool frozen =
        game && (game->isStatusFlag(kStatusModelsFrozen) || (game->getPause() && !game->isStepRequested()));
    if (!frozen) {
        mIdleCount -= game ? game->getDeltaSec() : 0.0f;
        if (mIdleCount < 0.0f)
            mIdleCount = 0.0f;
        if (mIdleCount <= 0.0f)
            onIdle();
    }
    instancePass();
}

bool sVyrModel::isPlacementLoaded(const LayoutID* id)
{
    if (sGameMan::isGameStage())
        return true;
    if (!sBGLoad::mpInstance)
        return false;
    if (!id)
        return true;
    const rVyrLayout::SetInfo* entry = findSetInfo(*id);
    cSetInfoCoord* record = entry && entry->mpInfo && entry->mpInfo->isKindOf(&cSetInfoCoord::DTI())
                                ? static_cast<cSetInfoCoord*>(entry->mpInfo.get())
                                : nullptr;
    if (record && record->isReady() == 1)
        return true;
    return sBGLoad::mpInstance->hasArchive(2, record ? record->mStageNo : -1, record ? record->mBlockNo : -1, 0);
}

uVyrModel* sVyrModel::createModel(const KxDTI* type, uint32_t line, uint32_t, uint32_t, uint32_t manage,
                                  const LayoutID* id)
{
    return makeModel(type, line, manage, id);
}

uVyrModel* sVyrModel::createModelOnOwnLine(const KxDTI* type, uint32_t, uint32_t, uint32_t manage, const LayoutID* id)
{
    return makeModel(type, kOwnLine, manage, id);
}

uVyrModel* sVyrModel::makeModel(const KxDTI* type, uint32_t line, uint32_t manage, const LayoutID* id)
{
    if (!type || !derivesFromName(type, "uVyrModel"))
        return nullptr;
    uVyrModel* model = nullptr;
    if (isPlacementLoaded(id) && sUnit::mpInstance) {
        KxObject* made = type->createInstance();
        if (made && !made->isKindOf(&uVyrModel::DTI()))
            delete made;
        else
            model = static_cast<uVyrModel*>(made);
    }
    if (model) {
        model->mSerialNo = nextSerial();
        const uint32_t target = line == kOwnLine ? model->mDefaultLine : line;
        const bool linked = goesToHead(type, target) ? sUnit::mpInstance->addTop(target, model, 0)
                                                     : sUnit::mpInstance->addBottom(target, model, 0);
        if (!linked) {
            delete model;
            model = nullptr;
        }
    }
    if (model) {
        cInstanceManageData* record = id ? findInstance(*id) : nullptr;
        if (record && (record->mBlock.mRestoreFlags & cInstanceManageData::RESTORE_STATE))
            model->restoreFromInstance(*record);
        ScopedLock hold(*this);
        mAddArray.push(model);
    }
    if (manage == 1 && id) {
        cInstanceManageData* record = findOrAddInstance(*id);
        if (record && model) {
            attachInstance(record, model);
            record->mBlock.mRestoreFlags = uint8_t((record->mBlock.mRestoreFlags & ~cInstanceManageData::RESTORE_KEEP) |
                                                   (model->keepsInstance() ? cInstanceManageData::RESTORE_KEEP : 0));
        }
    }
    return model;
}
