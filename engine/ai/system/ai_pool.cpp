#include "engine/ai/system/ai_pool.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAIPoolObjectServer, cAIObject, 0, 0)
KX_DTI_DEFINE_RECORD(cAIPoolObjectServer::Pool, "cAIPoolObjectServer::Pool", cAIObject, 0, 0,
                     KxDTIFor<cAIPoolObjectServer::Pool>)
KX_DTI_DEFINE(cAIPoolObject, cAIObject, 0, 0)
KX_DTI_DEFINE(cAIQueueObject, cAIPoolObject, 0, 0)

// ---- Pool ----

void cAIPoolObjectServer::Pool::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mID", mID, KX_PROP_READONLY));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mPoolSize", mPoolSize, KX_PROP_READONLY));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mUseSize", mUseSize, KX_PROP_READONLY));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &Pool::getPoolObject, nullptr, &Pool::getPoolCount>(
            this, "mPool", KX_PROP_ARRAY | KX_PROP_SCENE));
}

KxObject* cAIPoolObjectServer::Pool::getPoolObject(uint32_t i)
{
    return getObject(i);
}

void cAIPoolObjectServer::Pool::deleteObjects(uint32_t count)
{
    for (uint32_t i = 0; mpPool && i < count; ++i)
        delete mpPool[i];
}

void cAIPoolObjectServer::Pool::clear()
{
    deleteObjects(mPoolSize);
    nAI::freeArray(DTI(), mpPool);
    mpPool = nullptr;
    mID = mPoolSize = mUseSize = 0;
}

bool cAIPoolObjectServer::Pool::createObjects(const KxDTI* type, uint32_t from, uint32_t to)
{
    for (uint32_t i = from; i < to; ++i) {
        KxObject* object = type ? type->createInstance() : nullptr;
        if (object && !object->isKindOf(&cAIPoolObject::DTI())) {
            delete object;
            object = nullptr;
        }
        if (!object) {
            for (uint32_t j = from; j < i; ++j)
                delete mpPool[j];
            return false;
        }
        auto* pooled = static_cast<cAIPoolObject*>(object);
        pooled->mpPool = this;
        pooled->mPoolIndex = i;
        mpPool[i] = pooled;
    }
    return true;
}

bool cAIPoolObjectServer::Pool::rebuild(const KxDTI* type, uint32_t count)
{
    clear();
    if (!type)
        return false;
    if (count) {
        mpPool = static_cast<cAIPoolObject**>(nAI::allocArray(DTI(), std::size_t(count) * sizeof(cAIPoolObject*)));
        if (!mpPool || !createObjects(type, 0, count)) {
            nAI::freeArray(DTI(), mpPool);
            mpPool = nullptr;
            return false;
        }
    }
    mPoolSize = count;
    mID = type->getID();
    return true;
}

bool cAIPoolObjectServer::Pool::grow(uint32_t n)
{
    if (!mpPool)
        return false;
    const uint64_t size = uint64_t(mPoolSize) + n;
    auto** grown =
        size > UINT32_MAX
            ? nullptr
            : static_cast<cAIPoolObject**>(nAI::allocArray(DTI(), std::size_t(size) * sizeof(cAIPoolObject*)));
    if (!grown) {
        clear();
        return false;
    }
    for (uint32_t i = 0; i < mPoolSize; ++i)
        grown[i] = mpPool[i];
    cAIPoolObject** old = mpPool;
    mpPool = grown;
    if (!createObjects(KxDTI::findById(mID), mPoolSize, uint32_t(size))) {
        mpPool = old;
        nAI::freeArray(DTI(), grown);
        clear();
        return false;
    }
    nAI::freeArray(DTI(), old);
    mPoolSize = uint32_t(size);
    return true;
}

cAIPoolObject* cAIPoolObjectServer::Pool::take()
{
    if (!mpPool || mUseSize >= mPoolSize)
        return nullptr;
    cAIPoolObject* object = mpPool[mUseSize++];
    object->onTake();
    return object;
}

void cAIPoolObjectServer::Pool::giveBack(cAIPoolObject* object)
{
    if (!object || !mpPool || mUseSize == 0)
        return;
    const uint32_t index = object->mPoolIndex;
    // Only an object of this pool that is out can come back.
    if (object->mpPool != this || index >= mUseSize || mpPool[index] != object)
        return;
    const uint32_t last = mUseSize - 1;
    cAIPoolObject* other = mpPool[last];
    mpPool[index] = other;
    other->mPoolIndex = index;
    mpPool[last] = object;
    object->mPoolIndex = last;
    mUseSize = last;
}

// ---- Server ----

cAIPoolObjectServer::~cAIPoolObjectServer()
{
    for (Pool* pool = mpFirstPool; pool;) {
        Pool* next = pool->mpNextPool;
        delete pool;
        pool = next;
    }
    mpFirstPool = mpLastPool = nullptr;
}

void cAIPoolObjectServer::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &cAIPoolObjectServer::getPoolAt, nullptr,
                             &cAIPoolObjectServer::getPoolNum>(this, "mPoolList", KX_PROP_ARRAY | KX_PROP_SCENE));
}

KxObject* cAIPoolObjectServer::getPoolAt(uint32_t i)
{
    Pool* pool = mpFirstPool;
    for (; pool && i > 0; --i)
        pool = pool->mpNextPool;
    return pool;
}

uint32_t cAIPoolObjectServer::getPoolNum()
{
    uint32_t n = 0;
    for (Pool* pool = mpFirstPool; pool; pool = pool->mpNextPool)
        ++n;
    return n;
}

cAIPoolObjectServer::Pool* cAIPoolObjectServer::findPool(const KxDTI* type) const
{
    if (!type)
        return nullptr;
    for (Pool* pool = mpFirstPool; pool; pool = pool->mpNextPool)
        if (pool->mID == type->getID())
            return pool;
    return nullptr;
}

bool cAIPoolObjectServer::reserve(const KxDTI* type, uint32_t count, uint32_t mode)
{
    if (!type)
        return false;
    if (Pool* pool = findPool(type)) {
        switch (mode) {
            case RESERVE_REBUILD:
                return pool->rebuild(type, count);
            case RESERVE_GROW:
                return pool->grow(count);
            case RESERVE_REFUSE:
                return false;
            default:
                return true;
        }
    }
    Pool* pool = new Pool;
    if (!pool)
        return false;
    if (!pool->rebuild(type, count)) {
        delete pool;
        return false;
    }
    pool->mpPrevPool = mpLastPool;
    (mpLastPool ? mpLastPool->mpNextPool : mpFirstPool) = pool;
    mpLastPool = pool;
    return true;
}

cAIPoolObject* cAIPoolObjectServer::take(const KxDTI* type)
{
    if (!type)
        return nullptr;
    if (Pool* pool = findPool(type))
        return pool->take();
    KxObject* object = type->createInstance();
    if (object && !object->isKindOf(&cAIPoolObject::DTI())) {
        delete object;
        return nullptr;
    }
    return static_cast<cAIPoolObject*>(object);
}

// ---- Pooled objects ----

void cAIPoolObject::release(cAIPoolObject* object)
{
    if (!object)
        return;
    cAIPoolObjectServer::Pool* pool = object->mpPool;
    if (!pool) {
        delete object;
        return;
    }
    object->onGiveBack();
    pool->giveBack(object);
}
