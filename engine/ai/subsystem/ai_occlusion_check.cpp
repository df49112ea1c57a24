#include "engine/ai/subsystem/ai_occlusion_check.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAIOcclusionCheck, cAIObject, 0, 0)
KX_DTI_DEFINE_RECORD(cAIOcclusionCheck::Callback, "cAIOcclusionCheck::Callback", cAIObject, 0, 0,
                     KxDTIFor<cAIOcclusionCheck::Callback>)
KX_DTI_DEFINE_RECORD(cAIOcclusionCheck::Condition, "cAIOcclusionCheck::Condition", cAIObject, 0, 0,
                     KxDTIFor<cAIOcclusionCheck::Condition>)
KX_DTI_DEFINE_RECORD(cAIOcclusionCheck::Packet, "cAIOcclusionCheck::Packet", cAIPoolObject, 0, 0,
                     KxDTIFor<cAIOcclusionCheck::Packet>)

using P = KxProperty;

namespace {

// Squared lengths up to this make a segment a point.
constexpr float kPointSegmentSq = 1.1920929e-07f;

KxVector3 point(const KxVector3& v)
{
    return KxVector3(v.x, v.y, v.z);
}

} // namespace

cAIOcclusionCheck::Callback& cAIOcclusionCheck::Callback::operator=(const Callback& other)
{
    mpUser = other.mpUser;
    mpFunction = other.mpFunction;
    mArgument = other.mArgument;
    return *this;
}

void cAIOcclusionCheck::Callback::call(const Result& result) const
{
    if (mpUser && mpFunction)
        mpFunction(mpUser, result, mArgument);
}

bool cAIOcclusionCheck::defaultLineCheck(void* /*object*/, const KxLineSegment& segment, const Packet& packet)
{
    return sCollision::mpInstance && sCollision::mpInstance->checkLineSegment(segment, packet.mCondition.mParam);
}

bool cAIOcclusionCheck::defaultCapsuleCheck(void* /*object*/, const KxCapsule& capsule, const Packet& packet)
{
    return sCollision::mpInstance && sCollision::mpInstance->checkCapsule(capsule, packet.mCondition.mParam);
}

cAIOcclusionCheck::cAIOcclusionCheck()
{
    if (mPacketPool.reserve(&Packet::DTI(), kPacketNum, cAIPoolObjectServer::RESERVE_REBUILD))
        mRayOperationBuffer.setCapacity(kPacketNum);
    addLineCheck(nullptr, &defaultLineCheck);
    addCapsuleCheck(nullptr, &defaultCapsuleCheck);
}

cAIOcclusionCheck::~cAIOcclusionCheck()
{
    reset();
}

void cAIOcclusionCheck::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mRayOperationBuffer", mRayOperationBuffer));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mPacketPool", mPacketPool));
    list->addProperty(P::member<P::TYPE_U32>(this, "mOperatePacketCount", mOperatePacketCount));
    list->addProperty(P::member<P::TYPE_U32>(this, "mOperatePacketIndex", mOperatePacketIndex));
}

void cAIOcclusionCheck::addLineCheck(void* object, LineCheck function)
{
    if (mLineCheckNum < kCheckNum)
        mLineChecks[mLineCheckNum++] = {object, function};
}

void cAIOcclusionCheck::addCapsuleCheck(void* object, CapsuleCheck function)
{
    if (mCapsuleCheckNum < kCheckNum)
        mCapsuleChecks[mCapsuleCheckNum++] = {object, function};
}

cAIOcclusionCheck::Packet* cAIOcclusionCheck::takePacket(const Condition& condition, const Callback& callback)
{
    auto* packet = static_cast<Packet*>(mPacketPool.take(&Packet::DTI()));
    if (!packet) {
        callback.call({false, false});
        return nullptr;
    }
    packet->mCallback = callback;
    packet->mCondition.mParam = condition.mParam;
    return packet;
}

void cAIOcclusionCheck::queue(Packet* packet)
{
    if (!mRayOperationBuffer.push(packet)) {
        packet->mCallback.call({false, false});
        cAIPoolObject::release(packet);
    }
}

void cAIOcclusionCheck::requestSegment(const KxLineSegment& segment, const Condition& condition,
                                       const Callback& callback)
{
    Packet* packet = takePacket(condition, callback);
    if (!packet)
        return;
    packet->mKind = KIND_SEGMENT;
    packet->mSegment = {point(segment.p0), point(segment.p1)};
    queue(packet);
}

void cAIOcclusionCheck::requestCapsule(const KxCapsule& capsule, const Condition& condition, const Callback& callback)
{
    Packet* packet = takePacket(condition, callback);
    if (!packet)
        return;
    packet->mKind = KIND_CAPSULE;
    packet->mCapsule = {point(capsule.p0), point(capsule.p1), capsule.r};
    queue(packet);
}

void cAIOcclusionCheck::run(Packet* packet)
{
    Result result{false, true};
    // Only a segment request reads its segment: a pooled capsule packet
    // still holds whatever segment its last use left.
    const bool pointSegment =
        packet->mKind == KIND_SEGMENT && (packet->mSegment.p1 - packet->mSegment.p0).lengthSq() <= kPointSegmentSq;
    if (!pointSegment) {
        if (packet->mKind == KIND_SEGMENT) {
            for (uint32_t i = 0; i < mLineCheckNum && !result.mbHit; ++i)
                result.mbHit = mLineChecks[i].mpFunction(mLineChecks[i].mpObject, packet->mSegment, *packet);
        } else if (packet->mKind == KIND_CAPSULE) {
            for (uint32_t i = 0; i < mCapsuleCheckNum && !result.mbHit; ++i)
                result.mbHit = mCapsuleChecks[i].mpFunction(mCapsuleChecks[i].mpObject, packet->mCapsule, *packet);
        } else {
            result.mbDone = false;
        }
    }
    packet->mCallback.call(result);
}

void cAIOcclusionCheck::update()
{
    if (getPendingNum() == 0)
        return;
    uint32_t ran = 0;
    for (cAIPointerBuffer::Element* element = mRayOperationBuffer.getFirstUsed(); element && ran < mOperatePacketCount;
         element = element->mpNext) {
        auto* packet = static_cast<Packet*>(element->mpValue);
        if (!packet)
            continue;
        element->mpValue = nullptr;
        mRayOperationBuffer.mbDirty = true;
        run(packet);
        cAIPoolObject::release(packet);
        ++ran;
    }
    mRayOperationBuffer.compact();
    if (mOperatePacketIndex >= getPendingNum())
        mOperatePacketIndex = 0;
}

void cAIOcclusionCheck::reset()
{
    for (cAIPointerBuffer::Element* element = mRayOperationBuffer.getFirstUsed(); element; element = element->mpNext) {
        auto* packet = static_cast<Packet*>(element->mpValue);
        if (!packet)
            continue;
        element->mpValue = nullptr;
        packet->mCallback.call({false, false});
        cAIPoolObject::release(packet);
    }
    mRayOperationBuffer.reset();
}
