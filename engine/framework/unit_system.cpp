#include "engine/framework/unit_system.h"

#include "engine/core/object/assert.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "engine/framework/sync_point.h"

KX_DTI_DEFINE(sUnit, cSystem, 0, 0)
KX_DTI_DEFINE(sUnit::MoveLine, KxObject, 0, 0)
KX_DTI_DEFINE(sUnit::UnitGroup, KxObject, 0, 0)

sUnit* sUnit::mpInstance = nullptr;

namespace {

const UnitDrawInterface* gpDrawInterface = nullptr;
const UnitModelInterface* gpModelInterface = nullptr;

// Sync points the passes and the draw announce.
constexpr int32_t kSyncMove = 1;
constexpr int32_t kSyncVariant = 2;
constexpr int32_t kSyncPost = 3;
constexpr int32_t kSyncDraw = 4;

// Group member arrays grow by this many slots.
constexpr uint32_t kGroupGrowth = 16;

const char* const kSystemGroupNames[6] = {"SystemFilter", "SystemShadow", "SystemLight",
                                          "SystemFog",    "SystemEffect", "SystemBaseModel"};

} // namespace

// ---- Lines and groups ----

void sUnit::MoveLine::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_CSTRING>(this, "mName", mName, 3));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &MoveLine::getParallel, &MoveLine::setParallel>(this, "mParallel", 0x80));
    list->addProperty(P::accessor<P::TYPE_BOOL, &MoveLine::getPause, &MoveLine::setPause>(this, "mPause", 0x80));
    list->addProperty(P::accessor<P::TYPE_BOOL, &MoveLine::getDraw, &MoveLine::setDraw>(this, "mDraw", 0x80));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDeltaTime", mDeltaTime));
    list->addProperty(P::accessor<P::TYPE_U32, &MoveLine::getUnitNum>(this, "UnitNum", 0x83));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &MoveLine::getUnitAt, &MoveLine::appendUnit, &MoveLine::getUnitNum>(
        this, "Unit", 0xA1));
}

uint32_t sUnit::MoveLine::getUnitNum() const
{
    uint32_t n = 0;
    for (cUnit* u = mpHead; u; u = u->mpNext)
        ++n;
    return n;
}

KxObject* sUnit::MoveLine::getUnitAt(uint32_t n) const
{
    cUnit* u = mpHead;
    for (; u && n; --n)
        u = u->mpNext;
    return u;
}

void sUnit::MoveLine::appendUnit(KxObject* object, uint32_t)
{
    const uint32_t number = getNumber();
    if (number == 127 || !sUnit::mpInstance || !object)
        return;
    if (cUnit* unit = static_cast<cUnit*>(object->castTo(&cUnit::DTI())))
        sUnit::mpInstance->addBottom(number, unit, 0);
}

sUnit::UnitGroup::UnitGroup()
{
    mMembers.setAutoDelete(false);
}

// ---- System ----

sUnit::sUnit(uint32_t lineCount, uint32_t groupCount)
    : mLineCount(lineCount < kMaxLines ? lineCount : kMaxLines),
      mGroupCount(groupCount < kMaxGroups ? groupCount : kMaxGroups)
{
    for (uint32_t i = 0; i < kMaxGroups; ++i)
        mGroups[i].mName = getGroupName(i);
    if (gpDrawInterface) {
        for (cDraw*& list : mpDrawLists)
            list = gpDrawInterface->createList();
    }
    mpInstance = this;
}

sUnit::~sUnit()
{
    clear();
    if (mpInstance == this)
        mpInstance = nullptr;
    for (cDraw* list : mpDrawLists) {
        if (list)
            gpDrawInterface->destroyList(list);
    }
}

void sUnit::setDrawInterface(const UnitDrawInterface* table)
{
    gpDrawInterface = table;
}

void sUnit::setModelInterface(const UnitModelInterface* table)
{
    gpModelInterface = table;
}

void sUnit::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "Draw Command Cache Enable", mDrawCommandCacheEnable));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Flush Draw Command Cache All Unit",
                                   P::eventFunction<&sUnit::flushDrawCommandCache>(), 0, 0x0A));
    list->addProperty(P::initMember(this, P::TYPE_CLASS, "mMoveLine", static_cast<KxObject*>(&mMoveLine[0]),
                                    KX_PROP_ARRAY, mLineCount));
}

void sUnit::clear()
{
    for (uint32_t i = 0; i < mLineCount; ++i) {
        MoveLine& line = mMoveLine[i];
        cUnit* u = line.mpHead;
        while (u) {
            cUnit* next = u->mpNext;
            removeFromGroupsLocked(u);
            delete u;
            u = next;
        }
        line.mpHead = line.mpTail = nullptr;
    }
}

const char* sUnit::getLineName(int32_t line)
{
    static const struct Names {
        char text[kMaxLines][8];
        Names()
        {
            for (uint32_t i = 0; i < kMaxLines; ++i)
                snprintf(text[i], sizeof(text[i]), "Line%u", i);
        }
    } names;
    return line >= 0 && line < int32_t(kMaxLines) ? names.text[line] : "Undefined";
}

const char* sUnit::getGroupName(uint32_t group)
{
    static const struct Names {
        char text[kMaxGroups][16];
        Names()
        {
            for (uint32_t i = 0; i < kMaxGroups; ++i) {
                if (i < 6)
                    snprintf(text[i], sizeof(text[i]), "%s", kSystemGroupNames[i]);
                else
                    snprintf(text[i], sizeof(text[i]), i < 16 ? "SystemGroup%u" : "Group%u", i);
            }
        }
    } names;
    return group < kMaxGroups ? names.text[group] : "undefined";
}

// ---- Linking ----

bool sUnit::addBottom(uint32_t line, cUnit* unit, uint64_t groupMask)
{
    return link(line, unit, groupMask, true);
}

bool sUnit::addTop(uint32_t line, cUnit* unit, uint64_t groupMask)
{
    return link(line, unit, groupMask, false);
}

bool sUnit::addBottomWithGroups(uint32_t line, cUnit* unit, cUnit* reference)
{
    return addBottom(line, unit, reference ? reference->mUnitGroup : 0);
}

bool sUnit::link(uint32_t line, cUnit* unit, uint64_t groupMask, bool atTail)
{
    if (!unit || line >= kMaxLines)
        return false;
    ScopedLock lock(*this);
    if (unit->getMoveLine() != cUnit::kNoLine)
        return false;
    MoveLine& l = mMoveLine[line];
    if (atTail) {
        unit->mpNext = nullptr;
        unit->mpPrev = l.mpTail;
        if (l.mpTail)
            l.mpTail->mpNext = unit;
        else
            l.mpHead = unit;
        l.mpTail = unit;
    } else {
        unit->mpPrev = nullptr;
        unit->mpNext = l.mpHead;
        if (l.mpHead)
            l.mpHead->mpPrev = unit;
        else
            l.mpTail = unit;
        l.mpHead = unit;
    }
    unit->setMoveLine(line);
    addToGroups(unit, groupMask);
    return true;
}

bool sUnit::removeUnit(cUnit* unit)
{
    if (!unit)
        return false;
    ScopedLock lock(*this);
    if (unit->getMoveLine() == cUnit::kNoLine)
        return false;
    KX_ASSERT(unit != mpPassNext, "sUnit::removeUnit: %s is the unit the running pass handles next", unit->getName());
    unlinkLocked(unit);
    removeFromGroupsLocked(unit);
    return true;
}

void sUnit::unlinkLocked(cUnit* unit)
{
    MoveLine& l = mMoveLine[unit->getMoveLine() & (kMaxLines - 1)];
    if (unit->mpPrev)
        unit->mpPrev->mpNext = unit->mpNext;
    else
        l.mpHead = unit->mpNext;
    if (unit->mpNext)
        unit->mpNext->mpPrev = unit->mpPrev;
    else
        l.mpTail = unit->mpPrev;
    unit->mpNext = unit->mpPrev = nullptr;
    unit->setMoveLine(cUnit::kNoLine);
}

void sUnit::addToGroups(cUnit* unit, uint64_t groupMask)
{
    if (!unit)
        return;
    ScopedLock lock(*this);
    removeFromGroupsLocked(unit);
    if (groupMask)
        unit->mUnitGroup = groupMask;
    else
        updateUnitGroups(unit);
    unit->mUnitGroup |= unit->getSystemGroup();
    for (uint32_t i = 0; i < mGroupCount; ++i) {
        if (!(unit->mUnitGroup >> i & 1))
            continue;
        KxArray& members = mGroups[i].mMembers;
        if (members.getLength() == members.getCapacity())
            members.reserve(members.getCapacity() + kGroupGrowth);
        members.push(unit);
    }
}

void sUnit::removeFromGroups(cUnit* unit)
{
    if (!unit)
        return;
    ScopedLock lock(*this);
    removeFromGroupsLocked(unit);
}

void sUnit::removeFromGroupsLocked(cUnit* unit)
{
    for (uint32_t i = 0; i < mGroupCount; ++i) {
        if (unit->mUnitGroup >> i & 1)
            mGroups[i].mMembers.remove(unit);
    }
    unit->mUnitGroup = 0;
}

void sUnit::updateUnitGroups(cUnit* unit)
{
    if (unit)
        unit->mUnitGroup = unit->getUnitGroup();
}

uint32_t sUnit::getUnitNum(uint32_t line)
{
    if (line >= kMaxLines)
        return 0;
    ScopedLock lock(*this);
    return mMoveLine[line].getUnitNum();
}

bool sUnit::containsUnit(cUnit* unit)
{
    if (!unit)
        return false;
    ScopedLock lock(*this);
    const uint32_t line = unit->getMoveLine();
    if (line >= mLineCount)
        return false;
    for (cUnit* u = mMoveLine[line].mpHead; u; u = u->mpNext) {
        if (u == unit)
            return true;
    }
    return false;
}

bool sUnit::isDrawGroupEnabled(cUnit* unit) const
{
    return (unit->mUnitGroup & ~mDrawGroupMask) == 0;
}

bool sUnit::isMoveGroupEnabled(cUnit* unit) const
{
    return (unit->mUnitGroup & ~mMoveGroupMask) == 0;
}

bool sUnit::isUnitDrawn(cUnit* unit)
{
    if (!unit || unit->getMoveLine() == cUnit::kNoLine)
        return false;
    constexpr uint32_t bits = cUnit::FLAG_DRAW | cUnit::FLAG_SHOWN;
    return unit->getState() == cUnit::STATE_ACTIVE && (unit->getFlags() & bits) == bits &&
           mMoveLine[unit->getMoveLine()].getDraw() && isDrawGroupEnabled(unit);
}

// ---- Passes ----

bool sUnit::isFramePaused() const
{
    return sMain::mpInstance && sMain::mpInstance->isPaused();
}

void sUnit::move()
{
    runAll(Pass::MOVE);
}

void sUnit::moveAllVariant()
{
    runAll(Pass::VARIANT);
}

void sUnit::moveAllWithPost()
{
    runAll(Pass::POST);
}

void sUnit::moveLine(uint32_t line)
{
    runPass(line, Pass::MOVE);
}

void sUnit::moveLineVariant(uint32_t line)
{
    runPass(line, Pass::VARIANT);
}

void sUnit::moveLineWithPost(uint32_t line)
{
    runPass(line, Pass::POST);
}

void sUnit::runAll(Pass pass)
{
    if (isFramePaused())
        return;
    cSyncPointScope sync(pass == Pass::MOVE ? kSyncMove : (pass == Pass::VARIANT ? kSyncVariant : kSyncPost));
    for (uint32_t i = 0; i < mLineCount; ++i) {
        switch (pass) {
            case Pass::MOVE:
                moveLine(i);
                break;
            case Pass::VARIANT:
                moveLineVariant(i);
                break;
            case Pass::POST:
                moveLineWithPost(i);
                break;
        }
    }
}

void sUnit::runPass(uint32_t line, Pass pass)
{
    if (isFramePaused() || line >= kMaxLines)
        return;
    MoveLine& l = mMoveLine[line];
    if (l.getPause() || !l.mpHead)
        return;
    sMain* main = sMain::mpInstance;
    // The second pass is always serial; jobs need the main system.
    const bool parallel = pass != Pass::VARIANT && l.getParallel() && main;
    const float deltaTime = l.mDeltaTime * (main ? main->getDeltaTime() : 1.0f);
    bool queued = false;

    for (cUnit* u = l.mpHead; u;) {
        cUnit* next = u->mpNext;
        mpPassNext = next;
        if (next)
            __builtin_prefetch(next);
        if (!isMoveGroupEnabled(u)) {
            u = next;
            continue;
        }
        if (pass == Pass::MOVE)
            u->mDeltaTime = deltaTime;
        switch (u->getState()) {
            case cUnit::STATE_INIT:
                u->setState(cUnit::STATE_ACTIVE);
                u->init();
                if (pass != Pass::MOVE && u->getMove()) {
                    u->move();
                    if (pass == Pass::POST)
                        u->postMove();
                }
                break;
            case cUnit::STATE_DYING:
                if (pass == Pass::MOVE)
                    u->setState(cUnit::STATE_DELETE);
                u = next;
                continue;
            case cUnit::STATE_DELETE:
                if (pass == Pass::MOVE) {
                    u->setState(cUnit::STATE_NONE);
                    removeUnit(u);
                    delete u;
                }
                u = next;
                continue;
            default:
                break;
        }
        if (u->getMove()) {
            switch (pass) {
                case Pass::MOVE:
                    if (parallel) {
                        main->addJob<&cUnit::move>(u);
                        queued = true;
                    } else {
                        u->move();
                    }
                    break;
                case Pass::VARIANT:
                    u->postMove();
                    break;
                case Pass::POST:
                    if (parallel) {
                        main->addJob<&cUnit::lateUpdate>(u);
                        queued = true;
                    } else {
                        u->lateUpdate();
                    }
                    break;
            }
        }
        u = next;
    }
    mpPassNext = nullptr;
    if (queued)
        main->runJobs();
}

void sUnit::notifyAll(const KxVector3& offset, uint32_t origin)
{
    for (uint32_t i = 0; i < mLineCount; ++i)
        notifyLine(offset, i, origin);
}

void sUnit::shiftOrigin(const KxVector3& offset, const KxVector3& origin)
{
    notifyAll(offset, origin.x != 0.0f || origin.y != 0.0f || origin.z != 0.0f);
}

void sUnit::notifyLine(const KxVector3& offset, uint32_t line, uint32_t origin)
{
    if (line >= kMaxLines)
        return;
    for (cUnit* u = mMoveLine[line].mpHead; u;) {
        cUnit* next = u->mpNext;
        u->shiftOrigin(offset, origin);
        u = next;
    }
}

// ---- Draw ----

bool sUnit::qualifiesForDraw(cUnit* unit, const UnitDrawInterface::Filter& filter) const
{
    constexpr uint32_t bits = cUnit::FLAG_DRAW | cUnit::FLAG_SHOWN;
    if (unit->getState() != cUnit::STATE_ACTIVE || (unit->getFlags() & bits) != bits)
        return false;
    const uint32_t mode = unit->getDrawMode();
    if ((filter.mLayerMask & mode) == 0 || ((filter.mFilterMask & mode) & 0xFFFF) != filter.mFilterValue)
        return false;
    if (filter.mView >= cUnit::kViewCount || !(unit->getDrawView() >> filter.mView & 1))
        return false;
    return isDrawGroupEnabled(unit);
}

void sUnit::draw(cDraw* list)
{
    if (!list || !gpDrawInterface)
        return;
    cSyncPointScope sync(kSyncDraw);
    const UnitDrawInterface& draw = *gpDrawInterface;
    const UnitDrawInterface::Filter filter = draw.getFilter(list);
    sMain* main = sMain::mpInstance;
    const uint32_t threads = main ? main->getJobThreadNum() : 1;

    if (cSystem::isMultiThread() || threads <= 1 || !mpDrawLists[0]) {
        draw.beginUnitDraw(list, nullptr, 0, 1);
        for (uint32_t i = 0; i < mLineCount; ++i) {
            if (!mMoveLine[i].getDraw())
                continue;
            for (cUnit* u = mMoveLine[i].mpHead; u; u = u->mpNext) {
                if (qualifiesForDraw(u, filter))
                    u->draw(list);
            }
        }
        draw.endUnitDraw(list, nullptr, 0);
        return;
    }

    const uint32_t n = threads < kDrawListCount ? threads : kDrawListCount;
    draw.splitLists(list, mpDrawLists, n);
    draw.beginUnitDraw(list, mpDrawLists, n, 1);
    for (uint32_t i = 0; i < kDrawListCount; ++i)
        main->setJobThreadContext(i, reinterpret_cast<uintptr_t>(mpDrawLists[i]));
    for (uint32_t i = 0; i < mLineCount; ++i) {
        if (!mMoveLine[i].getDraw())
            continue;
        for (cUnit* u = mMoveLine[i].mpHead; u; u = u->mpNext) {
            if (qualifiesForDraw(u, filter))
                main->addContextJob<&cUnit::draw>(u);
        }
    }
    main->runJobs();
    draw.endUnitDraw(list, mpDrawLists, n);
    draw.appendLists(list, mpDrawLists, n);
}

// ---- Draw-command cache ----

void sUnit::flushDrawCommandCache()
{
    if (!gpModelInterface)
        return;
    for (uint32_t i = 0; i < mLineCount; ++i) {
        for (cUnit* u = mMoveLine[i].mpHead; u; u = u->mpNext) {
            if (u->isKindOf(gpModelInterface->mpBaseModelClass))
                gpModelInterface->releaseMaterials(u);
        }
    }
}

void sUnit::updateDrawCommandCache()
{
    if (mbCacheOn)
        rebuildDrawCommandCache();
    if (mDrawCommandCacheEnable != mbCacheOn) {
        mbCacheOn = mDrawCommandCacheEnable;
        if (mbCacheOn)
            rebuildDrawCommandCache();
        else
            flushDrawCommandCache();
    }
}

void sUnit::rebuildDrawCommandCache()
{
    sMain* main = sMain::mpInstance;
    if (mGroupCount <= kBaseModelGroup || !gpModelInterface || !main)
        return;
    for (KxObject* member : mGroups[kBaseModelGroup].mMembers.elements()) {
        cUnit* unit = static_cast<cUnit*>(member);
        if (unit->getSystemGroup() >> kBaseModelGroup & 1)
            main->addJob<&sUnit::updateModelJob>(this, unit);
    }
    main->runJobs();
}

void sUnit::updateModelJob(cUnit* model)
{
    gpModelInterface->updateDrawCommandCache(model);
}
