#include "engine/ai/system/ai_queue.h"

#include "engine/ai/system/ai_pool.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAIQueue, cAIObject, 0, 0)

cAIQueue::~cAIQueue()
{
    clear();
    nAI::freeArray(DTI(), mpQueue);
}

void cAIQueue::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mQueueLength", mQueueLength));
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mStackNum", mStackNum));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &cAIQueue::getQueued, nullptr, &cAIQueue::getQueuedCount>(
            this, "mQueue", KX_PROP_ARRAY | KX_PROP_SCENE));
}

KxObject* cAIQueue::getQueued(uint32_t i)
{
    if (!mpQueue || mQueueLength == 0)
        return nullptr;
    return mpQueue[(uint64_t(i) + mReadIndex) % mQueueLength];
}

bool cAIQueue::setQueueLength(uint32_t n)
{
    clear();
    nAI::freeArray(DTI(), mpQueue);
    mpQueue = nullptr;
    mQueueLength = 0;
    if (n >= kMaxLength)
        return false;
    if (n == 0)
        return true;
    mpQueue = static_cast<cAIQueueObject**>(nAI::allocArray(DTI(), std::size_t(n) * sizeof(cAIQueueObject*)));
    if (!mpQueue)
        return false;
    for (uint32_t i = 0; i < n; ++i)
        mpQueue[i] = nullptr;
    mQueueLength = n;
    return true;
}

bool cAIQueue::push(cAIQueueObject* object, uint32_t stamp)
{
    if (object)
        object->mTimeStamp = stamp;
    if (!object || uint32_t(mStackNum) >= mQueueLength)
        return false;
    mpQueue[mWriteIndex] = object;
    ++mStackNum;
    mWriteIndex = (mWriteIndex + 1) % mQueueLength;
    return true;
}

cAIQueueObject* cAIQueue::pop()
{
    if (mStackNum <= 0)
        return nullptr;
    cAIQueueObject* object = mpQueue[mReadIndex];
    mpQueue[mReadIndex] = nullptr;
    --mStackNum;
    mReadIndex = (mReadIndex + 1) % mQueueLength;
    return object;
}

cAIQueueObject* cAIQueue::front() const
{
    return mStackNum > 0 ? mpQueue[mReadIndex] : nullptr;
}

void cAIQueue::clear()
{
    while (cAIQueueObject* object = pop())
        cAIPoolObject::release(object);
    mWriteIndex = mReadIndex = 0;
    mStackNum = 0;
}
