#include "engine/ai/system/ai_beacon.h"

#include "engine/ai/system/ai_system.h"
#include "engine/core/object/assert.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAIBeacon, cAIObject, 0, 0)
KX_DTI_DEFINE(cAIBeaconPoint, cAIBeacon, 0, 0)
KX_DTI_DEFINE(cAIBeaconList, cAIObject, 0, 0)
KX_DTI_DEFINE(cAISvBeaconManager, cAIService, 0, 0)

using P = KxProperty;

cAIBeacon::cAIBeacon(const cAIEntityPointer& owner)
{
    mOwner.set(owner.getObject(), owner.getType());
}

cAIBeacon::~cAIBeacon()
{
    KX_ASSERT(!mpManager, "a registered beacon is deleted directly: release it instead");
}

void cAIBeacon::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mStatus", mStatus));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mOwner", mOwner, KX_PROP_READONLY));
}

bool cAIBeacon::registerTo(const char* serviceName)
{
    cAISvBeaconManager* manager =
        sAI::mpInstance ? sAI::mpInstance->findService<cAISvBeaconManager>(serviceName) : nullptr;
    if (!manager)
        return false;
    manager->registerBeacon(this);
    return true;
}

cAIBeaconList::cAIBeaconList(uint32_t capacity)
{
    if (capacity)
        setCapacity(capacity);
}

cAIBeaconList::~cAIBeaconList()
{
    freeStorage();
}

void cAIBeaconList::freeStorage()
{
    nAI::freeArray(DTI(), mpBeacons);
    mpBeacons = nullptr;
    mBeaconCapacity = mBeaconCount = 0;
}

bool cAIBeaconList::setCapacity(uint32_t n)
{
    freeStorage();
    mpBeacons = static_cast<cAIBeacon**>(nAI::allocArray(DTI(), std::size_t(n) * sizeof(cAIBeacon*)));
    if (!mpBeacons)
        return false;
    mBeaconCapacity = n;
    clear();
    return true;
}

void cAIBeaconList::clear()
{
    for (uint32_t i = 0; mpBeacons && i < mBeaconCapacity; ++i)
        mpBeacons[i] = nullptr;
    mBeaconCount = 0;
}

bool cAIBeaconList::push(cAIBeacon* beacon)
{
    if (!mpBeacons || mBeaconCount >= mBeaconCapacity)
        return false;
    mpBeacons[mBeaconCount++] = beacon;
    return true;
}

void cAIBeaconList::removeAt(uint32_t index)
{
    if (index < mBeaconCount)
        mpBeacons[index] = nullptr;
}

cAISvBeaconManager::cAISvBeaconManager()
{
    mServiceFlags |= FLAG_PAUSABLE;
}

cAISvBeaconManager::~cAISvBeaconManager()
{
    for (cAIBeacon* beacon = mpFirstBeacon; beacon;) {
        cAIBeacon* next = beacon->mpNextBeacon;
        beacon->mpManager = nullptr;
        delete beacon;
        beacon = next;
    }
    mpFirstBeacon = mpLastBeacon = nullptr;
    mBeaconNum = 0;
}

void cAISvBeaconManager::registerProperties(KxPropertyList* list)
{
    cAIService::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cAISvBeaconManager::getBeaconObject, nullptr,
                    &cAISvBeaconManager::getBeaconCount>(this, "mBeaconList", KX_PROP_ARRAY | KX_PROP_SCENE));
}

KxObject* cAISvBeaconManager::getBeaconObject(uint32_t i)
{
    return nAI::linkedAt(mpFirstBeacon, &cAIBeacon::mpNextBeacon, i);
}

void cAISvBeaconManager::registerBeacon(cAIBeacon* beacon)
{
    if (!beacon)
        return;
    lock();
    beacon->mpPrevBeacon = mpLastBeacon;
    beacon->mpNextBeacon = nullptr;
    (mpLastBeacon ? mpLastBeacon->mpNextBeacon : mpFirstBeacon) = beacon;
    mpLastBeacon = beacon;
    beacon->mpManager = this;
    ++mBeaconNum;
    unlock();
}

void cAISvBeaconManager::unregisterBeacon(cAIBeacon* beacon)
{
    if (!beacon)
        return;
    lock();
    (beacon->mpPrevBeacon ? beacon->mpPrevBeacon->mpNextBeacon : mpFirstBeacon) = beacon->mpNextBeacon;
    (beacon->mpNextBeacon ? beacon->mpNextBeacon->mpPrevBeacon : mpLastBeacon) = beacon->mpPrevBeacon;
    beacon->mpPrevBeacon = beacon->mpNextBeacon = nullptr;
    beacon->mpManager = nullptr;
    --mBeaconNum;
    unlock();
}

void cAISvBeaconManager::gatherBeacons(cAIBeaconList* list)
{
    list->clear();
    for (cAIBeacon* beacon = mpFirstBeacon; beacon; beacon = beacon->mpNextBeacon)
        if (beacon->isValid() && !beacon->isDisabled())
            list->push(beacon);
}

void cAISvBeaconManager::update()
{
    for (cAIBeacon* beacon = mpFirstBeacon; beacon;) {
        cAIBeacon* next = beacon->mpNextBeacon;
        if (beacon->mStatus == cAIBeacon::STATUS_RELEASED) {
            beacon->mStatus = cAIBeacon::STATUS_REMOVE;
        } else if (beacon->mStatus == cAIBeacon::STATUS_REMOVE) {
            unregisterBeacon(beacon);
            delete beacon;
        }
        beacon = next;
    }
}
