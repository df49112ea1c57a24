#include "engine/collision/zone/zone_system.h"

#include "engine/collision/collision_system.h"
#include "engine/collision/zone/zone_layout.h"
#include "engine/collision/zone/zone_listener.h"
#include "engine/collision/zone/zone_query.h"
#include "engine/core/object/assert.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "platform/process.h"

KX_DTI_DEFINE(sZone, cSystem, 0, 0)

sZone* sZone::mpInstance = nullptr;

namespace {

// Takes a system's lock for a scope when the switch is on.
class cOptionalLock {
public:
    cOptionalLock(cSystem& system, bool on) : mSystem(system), mbOn(on)
    {
        if (mbOn)
            mSystem.lock();
    }
    ~cOptionalLock()
    {
        if (mbOn)
            mSystem.unlock();
    }
    cOptionalLock(const cOptionalLock&) = delete;
    cOptionalLock& operator=(const cOptionalLock&) = delete;

private:
    cSystem& mSystem;
    bool mbOn;
};

// Marks a slot as used by the calling thread for one check; a second
// thread arriving meanwhile stops a debug build. Nested checks of the same
// thread pass.
class cSlotOwnerGuard {
public:
    explicit cSlotOwnerGuard(std::atomic<uint32_t>& owner) : mOwner(owner)
    {
        const uint32_t self = platform::currentThreadId();
        uint32_t expected = 0;
        if (mOwner.compare_exchange_strong(expected, self, std::memory_order_acquire)) {
            mbOwner = true;
            return;
        }
        KX_ASSERT(expected == self, "sZone: two threads check on one thread slot at once (%u and %u)", expected, self);
    }
    ~cSlotOwnerGuard()
    {
        if (mbOwner)
            mOwner.store(0, std::memory_order_release);
    }
    cSlotOwnerGuard(const cSlotOwnerGuard&) = delete;
    cSlotOwnerGuard& operator=(const cSlotOwnerGuard&) = delete;

private:
    std::atomic<uint32_t>& mOwner;
    bool mbOwner = false;
};

} // namespace

sZone::sZone()
{
    mZoneLayoutArray.setAutoDelete(true);
    mpInstance = this;
}

sZone::~sZone()
{
    if (mpInstance == this)
        mpInstance = nullptr;
    clear();
    for (KxArray& hits : mHitLists)
        hits.clear(true);
}

void sZone::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mZoneLayoutArray", mZoneLayoutArray, KX_PROP_TRANSIENT));
}

int32_t sZone::getCheckSlot()
{
    return sCollision::getThreadSlot();
}

uint32_t sZone::createZoneLayout(rZone* resource, const KxDTI* groupManagerType)
{
    if (!resource)
        return kInvalidIndex;
    cOptionalLock lock(*this, mCreateLock);
    auto* layout = new cZoneLayout(groupManagerType);
    if (!layout)
        return kInvalidIndex;
    layout->setResource(resource);
    uint32_t slot = 0;
    while (slot < mZoneLayoutArray.getLength() && mZoneLayoutArray.get(slot))
        ++slot;
    if (slot < mZoneLayoutArray.getLength()) {
        mZoneLayoutArray.set(slot, layout);
    } else if (!mZoneLayoutArray.push(layout)) {
        delete layout;
        return kInvalidIndex;
    }
    layout->mIndex = slot;
    ++mLiveLayoutNum;
    return slot;
}

bool sZone::deleteZoneLayout(uint32_t index)
{
    if (index == kInvalidIndex)
        return false;
    cOptionalLock lock(*this, mDeleteLock);
    KxObject* layout = mZoneLayoutArray.get(index);
    if (!layout)
        return false;
    delete layout;
    mZoneLayoutArray.set(index, nullptr);
    if (mLiveLayoutNum > 0)
        --mLiveLayoutNum;
    if (mLiveLayoutNum == 0)
        mZoneLayoutArray.clear(true);
    return true;
}

bool sZone::bindListener(cZoneListener* listener, uint32_t index)
{
    if (!listener)
        return false;
    cOptionalLock lock(*this, mBindLock);
    auto* layout = static_cast<cZoneLayout*>(mZoneLayoutArray.get(index));
    if (!layout)
        return false;
    listener->mpZoneLayout = layout;
    listener->mTargetZoneLayoutIndex = layout->mIndex;
    listener->mZoneLayoutHandle = index;
    return true;
}

void sZone::unbindListener(cZoneListener* listener)
{
    if (listener)
        listener->reset();
}

bool sZone::check(cZoneListener* listener)
{
    if (!listener || !listener->mpZoneLayout)
        return false;
    cOptionalLock lock(*this, mCheckLock);
    return checkLocked(*listener);
}

bool sZone::checkLocked(cZoneListener& listener)
{
    const uint32_t index = listener.mTargetZoneLayoutIndex;
    auto* layout = static_cast<cZoneLayout*>(mZoneLayoutArray.get(index));
    if (!layout || layout != listener.mpZoneLayout || layout->mIndex != listener.mZoneLayoutHandle) {
        listener.reset();
        return false;
    }
    const int32_t slot = getCheckSlot();
    cSlotOwnerGuard guard(mSlotOwners[slot]);
    KxArray& hits = mHitLists[slot];
    hits.clear(false);
    const uint32_t counter = ++mQueryCounters[slot];
    nZone::cZoneQuery query(listener, *layout, hits, slot, counter);
    return query.run();
}

void sZone::update()
{
    const uint32_t length = mZoneLayoutArray.getLength();
    for (uint32_t i = 0; i < length; ++i)
        if (auto* layout = static_cast<cZoneLayout*>(mZoneLayoutArray.get(i)))
            layout->update();
}

void sZone::clear()
{
    for (KxObject*& layout : mZoneLayoutArray.elements()) {
        delete layout;
        layout = nullptr;
    }
    mZoneLayoutArray.clear(true);
    mLiveLayoutNum = 0;
}

void sZone::applyWorldOffset(const KxVector3& delta, const KxVector3& position)
{
    for (KxObject* layout : mZoneLayoutArray.elements())
        if (layout)
            static_cast<cZoneLayout*>(layout)->applyWorldOffset(delta, position);
}

cZoneLayout* sZone::getZoneLayout(uint32_t index) const
{
    return static_cast<cZoneLayout*>(mZoneLayoutArray.get(index));
}
