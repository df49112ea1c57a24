#pragma once
#include <cstdint>

#include "engine/ai/system/ai_object.h"

class cAIPoolObject;

// Pools of pre-built objects, one pool per class, so that brains take and
// give back commands, messages and records without allocating during play.
// Owns its pools; each pool owns its objects, handed out or not.
class cAIPoolObjectServer : public cAIObject {
    KX_DTI_DECLARE(cAIPoolObjectServer)

public:
    // The objects of one class. The objects handed out are exactly those at
    // indices below mUseSize, and every object's index is its position.
    class Pool : public cAIObject {
        KX_DTI_DECLARE(Pool)

    public:
        Pool() = default;
        ~Pool() override { clear(); }
        Pool(const Pool&) = delete;
        Pool& operator=(const Pool&) = delete;

        void registerProperties(KxPropertyList* list) override;
        // Replaces the pool's contents with count new objects of type
        // (handed-out ones are deleted too). False, leaving the pool empty,
        // when an allocation or creation fails.
        bool rebuild(const KxDTI* type, uint32_t count);
        // Adds n objects at the end. False without an array; on a failure
        // the pool is cleared.
        bool grow(uint32_t n);
        // Takes object back into the free part by swapping it with the last
        // handed-out object.
        void giveBack(cAIPoolObject* object);
        // Deletes every object and frees the array.
        void clear();
        // The next free object (onTake called), or null when all are out.
        cAIPoolObject* take();

        uint32_t getID() const { return mID; }
        uint32_t getPoolSize() const { return mPoolSize; }
        uint32_t getUseSize() const { return mUseSize; }
        cAIPoolObject* getObject(uint32_t i) const { return mpPool && i < mPoolSize ? mpPool[i] : nullptr; }
        Pool* getNext() const { return mpNextPool; }

    private:
        friend class cAIPoolObjectServer;

        KxObject* getPoolObject(uint32_t i);
        uint32_t getPoolCount() { return mPoolSize; }
        // Creates the objects at indices from..to-1 of the array.
        bool createObjects(const KxDTI* type, uint32_t from, uint32_t to);
        void deleteObjects(uint32_t count);

        uint32_t mID = 0;
        uint32_t mPoolSize = 0;
        cAIPoolObject** mpPool = nullptr;
        uint32_t mUseSize = 0;
        Pool* mpPrevPool = nullptr;
        Pool* mpNextPool = nullptr;
    };

    enum ReserveMode : uint32_t { RESERVE_REBUILD = 0, RESERVE_GROW = 1, RESERVE_KEEP = 2, RESERVE_REFUSE = 3 };

    cAIPoolObjectServer() = default;
    ~cAIPoolObjectServer() override;
    cAIPoolObjectServer(const cAIPoolObjectServer&) = delete;
    cAIPoolObjectServer& operator=(const cAIPoolObjectServer&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // Builds or changes the pool of type's class by mode (ReserveMode; any
    // mode other than 0, 1 and 3 keeps an existing pool and answers true).
    bool reserve(const KxDTI* type, uint32_t count, uint32_t mode);
    // An object of type's class: from its pool (null when all are out), or
    // a new unpooled object when the class has no pool.
    cAIPoolObject* take(const KxDTI* type);
    Pool* findPool(const KxDTI* type) const;
    Pool* getFirstPool() const { return mpFirstPool; }

private:
    KxObject* getPoolAt(uint32_t i);
    uint32_t getPoolNum();

    Pool* mpFirstPool = nullptr;
    Pool* mpLastPool = nullptr;
};

// An object that can live in a pool. Created outside a pool it has none and
// release deletes it.
class cAIPoolObject : public cAIObject {
    KX_DTI_DECLARE(cAIPoolObject)

public:
    cAIPoolObject() = default;
    ~cAIPoolObject() override = default;

    // Called when the object is handed out and when it comes back.
    virtual void onTake() {}
    virtual void onGiveBack() {}

    // Gives object back to its pool (onGiveBack first), or deletes it when
    // it has none; null does nothing.
    static void release(cAIPoolObject* object);

    cAIPoolObjectServer::Pool* getPool() const { return mpPool; }
    uint32_t getPoolIndex() const { return mPoolIndex; }

private:
    friend class cAIPoolObjectServer::Pool;

    cAIPoolObjectServer::Pool* mpPool = nullptr;
    uint32_t mPoolIndex = 0;
};

// A pooled object that a cAIQueue can hold; the queue stamps it on push.
class cAIQueueObject : public cAIPoolObject {
    KX_DTI_DECLARE(cAIQueueObject)

public:
    uint32_t mTimeStamp = 0;
};
