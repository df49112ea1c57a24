#include "engine/ai/subsystem/ai_fov_handler.h"

#include <cmath>
#include <cstdlib>

#include "engine/ai/subsystem/ai_message_interfaces.h"
#include "engine/ai/subsystem/ai_sv_fov_scan_scheduler.h"
#include "engine/ai/system/ai_beacon.h"
#include "engine/core/property/property_list.h"

using P = KxProperty;

namespace nAISubsystem {

KX_DTI_DEFINE_RECORD(FOVScanPacket, "nAISubsystem::FOVScanPacket", cAIPoolObject, 0, 0, KxDTIFor<FOVScanPacket>)
KX_DTI_DEFINE_RECORD(FOVMemoryData, "nAISubsystem::FOVMemoryData", cAIPoolObject, 0, 0, KxDTIFor<FOVMemoryData>)
KX_DTI_DEFINE_RECORD(FOVMemoryDataList, "nAISubsystem::FOVMemoryDataList", cAIPointerBuffer, 0, 0,
                     KxDTIFor<FOVMemoryDataList>)
KX_DTI_DEFINE_RECORD(cAIFOVHandler, "nAISubsystem::cAIFOVHandler", cAISubsystemComponent, 0, 0, KxDTIFor<cAIFOVHandler>)
KX_DTI_DEFINE_RECORD(cAIFOVHandler::FOVMemory, "nAISubsystem::cAIFOVHandler::FOVMemory", cAIObject, 0, 0,
                     KxDTIFor<cAIFOVHandler::FOVMemory>)
KX_DTI_DEFINE_RECORD(cAIFOVHandler::FOVMemory::SlotData, "nAISubsystem::cAIFOVHandler::FOVMemory::SlotData", cAIObject,
                     0, 0, KxDTIFor<cAIFOVHandler::FOVMemory::SlotData>)

namespace {

bool isGone(const cAIBeacon* beacon)
{
    return !beacon->isValid() || beacon->isDisabled();
}

int ascendingBySortValue(const void* a, const void* b)
{
    const float x = (*static_cast<FOVMemoryData* const*>(a))->mSortValue;
    const float y = (*static_cast<FOVMemoryData* const*>(b))->mSortValue;
    return x < y ? -1 : (x > y ? 1 : 0);
}

int descendingBySortValue(const void* a, const void* b)
{
    return ascendingBySortValue(b, a);
}

} // namespace

void FOVMemoryData::registerProperties(KxPropertyList* list)
{
    cAIPoolObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpBeacon", mpBeacon));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDistanceSq", mDistanceSq));
    list->addProperty(P::member<P::TYPE_F32>(this, "mSortValue", mSortValue));
}

// ---- Memory ----

void cAIFOVHandler::FOVMemory::SlotData::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpData", mpData));
}

cAIFOVHandler::FOVMemory::~FOVMemory()
{
    clear();
    freeSlots();
}

void cAIFOVHandler::FOVMemory::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mSlotEntryNum", mSlotEntryNum));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mMemoryDataServer", mMemoryDataServer));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSortType", mSortType));
    list->addProperty(P::accessor<P::TYPE_CLASS, &FOVMemory::getSlotObject, nullptr, &FOVMemory::getSlotCount>(
        this, "mMemorySlot", KX_PROP_ARRAY));
}

KxObject* cAIFOVHandler::FOVMemory::getSlotObject(uint32_t i)
{
    return i < mSlotCapacity ? &mpSlots[i] : nullptr;
}

void cAIFOVHandler::FOVMemory::freeSlots()
{
    nAI::deleteArray(DTI(), mpSlots, mSlotCapacity);
    nAI::freeArray(DTI(), mpSortBuffer);
    mpSortBuffer = nullptr;
    mSlotCapacity = 0;
}

bool cAIFOVHandler::FOVMemory::setup(uint32_t n, const KxDTI* type)
{
    clear();
    freeSlots();
    mpSlots = nAI::newArray<SlotData>(DTI(), n);
    mpSortBuffer = static_cast<FOVMemoryData**>(nAI::allocArray(DTI(), std::size_t(n) * sizeof(FOVMemoryData*)));
    if (!mpSlots || !mpSortBuffer) {
        nAI::deleteArray(DTI(), mpSlots, n);
        nAI::freeArray(DTI(), mpSortBuffer);
        mpSortBuffer = nullptr;
        return false;
    }
    mSlotCapacity = n;
    mpMemoryDataType = type;
    return type && mMemoryDataServer.reserve(type, n, cAIPoolObjectServer::RESERVE_REBUILD);
}

void cAIFOVHandler::FOVMemory::clear()
{
    for (uint32_t i = 0; i < mSlotEntryNum; ++i) {
        cAIPoolObject::release(mpSlots[i].mpData);
        mpSlots[i].mpData = nullptr;
    }
    mSlotEntryNum = 0;
}

bool cAIFOVHandler::FOVMemory::push(FOVMemoryData* datum)
{
    if (mSlotEntryNum >= mSlotCapacity)
        return false;
    mbNeedSort = true;
    mpSlots[mSlotEntryNum++].mpData = datum;
    return true;
}

void cAIFOVHandler::FOVMemory::removeAt(uint32_t i)
{
    if (i >= mSlotEntryNum)
        return;
    cAIPoolObject::release(mpSlots[i].mpData);
    --mSlotEntryNum;
    mpSlots[i].mpData = mpSlots[mSlotEntryNum].mpData;
    mpSlots[mSlotEntryNum].mpData = nullptr;
}

FOVMemoryData* cAIFOVHandler::FOVMemory::takeData()
{
    return mpMemoryDataType ? static_cast<FOVMemoryData*>(mMemoryDataServer.take(mpMemoryDataType)) : nullptr;
}

void cAIFOVHandler::FOVMemory::sort()
{
    if ((mSortType != SORT_ASCENDING && mSortType != SORT_DESCENDING) || mSlotEntryNum < 2)
        return;
    for (uint32_t i = 0; i < mSlotEntryNum; ++i)
        mpSortBuffer[i] = mpSlots[i].mpData;
    std::qsort(mpSortBuffer, mSlotEntryNum, sizeof(FOVMemoryData*),
               mSortType == SORT_ASCENDING ? ascendingBySortValue : descendingBySortValue);
    for (uint32_t i = 0; i < mSlotEntryNum; ++i)
        mpSlots[i].mpData = mpSortBuffer[i];
}

// ---- Handler ----

cAIFOVHandler::cAIFOVHandler(uint32_t id, cAISvBeaconManager* beaconSource, uint32_t slotCount,
                             const cAIOcclusionCheck::Condition* conditionTemplate)
    : cAISubsystemComponent(id), mpBeaconSource(beaconSource)
{
    if (conditionTemplate)
        mOcclusionCondition.mParam = conditionTemplate->mParam;
    if (slotCount)
        setSlotCount(slotCount);
    addReplier(new cAIReplierFOVHandlerForFOVMemoryDataList);
    addListener(new cAIListenerFOVHandlerForFOVExclusion);
}

cAIFOVHandler::~cAIFOVHandler()
{
    if (mpScheduler)
        mpScheduler->unregisterHandler(this);
    // Pending checks answer into the packets, so they go first.
    mOcclusionChecker.reset();
    releaseScanPackets();
    freeScanList();
}

void cAIFOVHandler::registerProperties(KxPropertyList* list)
{
    cAISubsystemComponent::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mDoScan", mDoScan));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mMemory", mMemory));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mOcclusionChecker", mOcclusionChecker));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mScanPacketServer", mScanPacketServer));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mWaitOcclusionCheck", mWaitOcclusionCheck));
}

const KxDTI* cAIFOVHandler::getScanPacketType() const
{
    return &FOVScanPacket::DTI();
}

const KxDTI* cAIFOVHandler::getMemoryDataType() const
{
    return &FOVMemoryData::DTI();
}

bool cAIFOVHandler::fillMemoryData(FOVMemoryData* datum, const FOVScanPacket* packet)
{
    datum->mpBeacon = packet->mpScanBeacon;
    datum->mDistanceSq = datum->mSortValue = packet->mScanDistanceSq;
    return true;
}

void cAIFOVHandler::freeScanList()
{
    nAI::freeArray(DTI(), mpScanList);
    mpScanList = nullptr;
    mScanCapacity = mScanNum = 0;
}

bool cAIFOVHandler::setSlotCount(uint32_t n)
{
    if (n == 0)
        return false;
    releaseScanPackets();
    freeScanList();
    mpScanList = static_cast<FOVScanPacket**>(nAI::allocArray(DTI(), std::size_t(n) * sizeof(FOVScanPacket*)));
    if (!mpScanList)
        return false;
    mScanCapacity = n;
    mSlotCount = n;
    const bool memory = mMemory.setup(n, getMemoryDataType());
    const bool packets = mScanPacketServer.reserve(getScanPacketType(), n, cAIPoolObjectServer::RESERVE_REBUILD);
    return memory && packets;
}

void cAIFOVHandler::addOcclusionLineCheck(void* object, cAIOcclusionCheck::LineCheck function)
{
    mOcclusionChecker.addLineCheck(object, function);
}

void cAIFOVHandler::requestSightCheck(const KxLineSegment& segment, FOVScanPacket* packet)
{
    mOcclusionChecker.requestSegment(
        segment, mOcclusionCondition,
        cAIOcclusionCheck::Callback(this, &cAIFOVHandler::onSightCheck, reinterpret_cast<uintptr_t>(packet)));
}

void cAIFOVHandler::onSightCheck(void* /*user*/, const cAIOcclusionCheck::Result& result, uintptr_t argument)
{
    auto* packet = reinterpret_cast<FOVScanPacket*>(argument);
    if (result.mbDone && !result.mbHit && packet->mScanState == FOVScanPacket::STATE_WAITING)
        packet->mScanState = FOVScanPacket::STATE_SEEN;
    else
        packet->mScanState = FOVScanPacket::STATE_REJECTED;
}

KxMatrix44 cAIFOVHandler::getEyeMatrix() const
{
    return mpEyeObject && mpEyeGetter ? mpEyeGetter(mpEyeObject) : KxMatrix44();
}

bool cAIFOVHandler::fillMemoryDataList(FOVMemoryDataList* list) const
{
    if (!list)
        return false;
    for (uint32_t i = 0; i < mMemory.getEntryNum(); ++i)
        if (!list->push(mMemory.getData(i)))
            break;
    return true;
}

bool cAIFOVHandler::addScanPacket(FOVScanPacket* packet)
{
    if (mScanNum >= mScanCapacity)
        return false;
    mpScanList[mScanNum++] = packet;
    return true;
}

void cAIFOVHandler::removeScanPacketAt(uint32_t i)
{
    cAIPoolObject::release(mpScanList[i]);
    --mScanNum;
    mpScanList[i] = mpScanList[mScanNum];
    mpScanList[mScanNum] = nullptr;
}

void cAIFOVHandler::releaseScanPackets()
{
    for (uint32_t i = 0; i < mScanNum; ++i) {
        cAIPoolObject::release(mpScanList[i]);
        mpScanList[i] = nullptr;
    }
    mScanNum = 0;
}

void cAIFOVHandler::reset()
{
    mOcclusionChecker.reset();
    releaseScanPackets();
}

void cAIFOVHandler::update()
{
    for (uint32_t i = 0; i < mScanNum; ++i) {
        FOVScanPacket* packet = mpScanList[i];
        if (packet->mScanState == FOVScanPacket::STATE_WAITING && isGone(packet->mpScanBeacon))
            packet->mScanState = FOVScanPacket::STATE_CANCELLED;
    }
    for (uint32_t i = 0; i < mMemory.getEntryNum();) {
        FOVMemoryData* datum = mMemory.getData(i);
        if (datum->mpBeacon && isGone(datum->mpBeacon))
            mMemory.removeAt(i);
        else
            ++i;
    }
}

void cAIFOVHandler::step()
{
    const bool ready = mWaitOcclusionCheck ? mOcclusionChecker.getPendingNum() == 0 : mDoScan;
    if (ready && mpBeaconSource) {
        mMemory.clear();
        scan();
    }
    if (mbRunOcclusionUpdate)
        mOcclusionChecker.update();
    for (uint32_t i = 0; i < mScanNum;) {
        if (mpScanList[i]->mScanState == FOVScanPacket::STATE_REJECTED)
            removeScanPacketAt(i);
        else
            ++i;
    }
    mMemory.mbNeedSort = false;
    for (;;) {
        uint32_t i = 0;
        while (i < mScanNum && mpScanList[i]->mScanState != FOVScanPacket::STATE_SEEN)
            ++i;
        if (i == mScanNum)
            break;
        FOVScanPacket* packet = mpScanList[i];
        if (!isGone(packet->mpScanBeacon) && mMemory.getDataType()) {
            if (FOVMemoryData* datum = mMemory.takeData()) {
                fillMemoryData(datum, packet);
                if (!mMemory.push(datum))
                    cAIPoolObject::release(datum);
            }
        }
        removeScanPacketAt(i);
    }
    mMemory.afterScan();
    if (mMemory.mbNeedSort && mMemory.mSortType != FOVMemory::SORT_NONE)
        mMemory.sort();
}

} // namespace nAISubsystem

// ---- Fan ----

KX_DTI_DEFINE(cAIFOVHandlerFanWithPoint, nAISubsystem::cAIFOVHandler, 0, 0)

using nAISubsystem::FOVScanPacket;

namespace {

// Below this a horizontal distance is not normalised.
constexpr float kFloatEpsilon = 1.1920929e-07f;

} // namespace

cAIFOVHandlerFanWithPoint::cAIFOVHandlerFanWithPoint(uint32_t id, cAISvBeaconManager* beaconSource, uint32_t slotCount,
                                                     const cAIOcclusionCheck::Condition* conditionTemplate)
    : cAIFOVHandler(id, beaconSource, 0, conditionTemplate)
{
    if (slotCount)
        setSlotCount(slotCount);
}

void cAIFOVHandlerFanWithPoint::registerProperties(KxPropertyList* list)
{
    cAIFOVHandler::registerProperties(list);
    list->addProperty(P::member<P::TYPE_F32>(this, "mLength", mLength));
    list->addProperty(P::member<P::TYPE_F32>(this, "mAngle", mAngle));
    list->addProperty(P::member<P::TYPE_F32>(this, "mUpperSize", mUpperSize));
    list->addProperty(P::member<P::TYPE_F32>(this, "mLowerSize", mLowerSize));
    list->addProperty(P::member<P::TYPE_F32>(this, "mNearRad", mNearRad));
}

void cAIFOVHandlerFanWithPoint::scan()
{
    cAIBeaconList beacons(getSlotCount());
    mpBeaconSource->gatherBeacons(&beacons);
    const KxMatrix44 eye = getEyeMatrix();
    const KxMatrix44 toEye = eye.getInverse();
    const uint32_t pointClass = cAIBeaconPoint::DTI().getID();
    const float cosAngle = std::cos(mAngle);

    for (uint32_t i = 0; i < beacons.getCount(); ++i) {
        cAIBeacon* beacon = beacons.get(i);
        if (!beacon)
            continue;
        bool keep =
            beacon->getOwnerKey() != mExclusionKey && beacon->getDTI()->getID() == pointClass && acceptBeacon(beacon);
        if (keep) {
            const KxVector3 p = toEye.transformPoint(static_cast<cAIBeaconPoint*>(beacon)->getPosition());
            const float distanceSq = p.x * p.x + p.y * p.y + p.z * p.z;
            keep = !(p.y > mUpperSize || p.y < -mLowerSize || distanceSq > mLength * mLength);
            if (keep && distanceSq > mNearRad * mNearRad) {
                const float h = std::sqrt(p.x * p.x + p.z * p.z);
                const float d = h >= kFloatEpsilon ? p.z / h : p.z;
                keep = !(cosAngle > d);
            }
        }
        if (!keep)
            beacons.removeAt(i);
    }

    const KxVector3 eyePosition(eye.m[3][0], eye.m[3][1], eye.m[3][2]);
    for (uint32_t i = 0; i < beacons.getCount(); ++i) {
        auto* beacon = static_cast<cAIBeaconPoint*>(beacons.get(i));
        if (!beacon)
            continue;
        auto* packet = static_cast<FOVScanPacket*>(mScanPacketServer.take(getScanPacketType()));
        if (!packet)
            continue;
        const KxVector3& position = beacon->getPosition();
        packet->mScanState = mbUsePointCheck ? FOVScanPacket::STATE_WAITING : FOVScanPacket::STATE_SEEN;
        packet->mpScanBeacon = beacon;
        packet->mScanDistanceSq = toEye.transformPoint(position).lengthSq();
        if (!addScanPacket(packet)) {
            cAIPoolObject::release(packet);
            continue;
        }
        if (mbUsePointCheck)
            requestSightCheck({eyePosition, KxVector3(position.x, position.y, position.z)}, packet);
    }
}
