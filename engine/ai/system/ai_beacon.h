#pragma once
#include <cstdint>

#include "engine/ai/system/ai_entity_pointer.h"
#include "engine/ai/system/ai_object.h"
#include "engine/ai/system/ai_service.h"
#include "engine/math/vector.h"

class cAISvBeaconManager;

// A mark a game object puts into the AI world so that agents can perceive
// it. Made by its owner and registered with a beacon manager, which owns
// it from then on: the owner gives it up with release, never by delete.
class cAIBeacon : public cAIObject {
    KX_DTI_DECLARE(cAIBeacon)

public:
    enum Status : uint32_t { STATUS_USABLE = 0, STATUS_RELEASED = 1, STATUS_REMOVE = 2 };

    explicit cAIBeacon(const cAIEntityPointer& owner = cAIEntityPointer());
    // A beacon still registered must not be deleted directly: debug builds
    // stop here instead of leaving the manager a dangling entry.
    ~cAIBeacon() override;

    void registerProperties(KxPropertyList* list) override;
    // Hands the beacon to its manager for deletion two steps later.
    virtual void release() { mStatus = STATUS_RELEASED; }

    // Registers with the beacon manager of that name; false (nothing
    // registered, the caller keeps the beacon) when there is none.
    bool registerTo(const char* serviceName);

    // The owner is a live unit.
    bool isValid() const { return mOwner.isAlive(); }
    bool isDisabled() const { return mStatus != STATUS_USABLE; }
    // Beacons of one owner share this key; distinct owners never do.
    uintptr_t getOwnerKey() const { return reinterpret_cast<uintptr_t>(mOwner.getObject()); }
    cAISvBeaconManager* getManager() const { return mpManager; }

    cAIEntityPointer mOwner;
    uint32_t mUnused[2] = {0, 0};
    uint32_t mStatus = STATUS_USABLE;
    cAIBeacon* mpPrevBeacon = nullptr;
    cAIBeacon* mpNextBeacon = nullptr;
    uint32_t mReserved = 0;

private:
    friend class cAISvBeaconManager;

    cAISvBeaconManager* mpManager = nullptr;
};

// A beacon at a position: its own, or one the owner keeps and links.
class cAIBeaconPoint : public cAIBeacon {
    KX_DTI_DECLARE(cAIBeaconPoint)

public:
    using cAIBeacon::cAIBeacon;

    const KxVector3& getPosition() const { return mpLinkedPosition ? *mpLinkedPosition : mPosition; }

    alignas(16) KxVector3 mPosition;
    uint32_t mReserved2 = 0;
    const KxVector3* mpLinkedPosition = nullptr;
};

// A fixed-capacity list of beacon pointers that a gather fills. Owns its
// storage, not the beacons.
class cAIBeaconList : public cAIObject {
    KX_DTI_DECLARE(cAIBeaconList)

public:
    explicit cAIBeaconList(uint32_t capacity = 0);
    ~cAIBeaconList() override;
    cAIBeaconList(const cAIBeaconList&) = delete;
    cAIBeaconList& operator=(const cAIBeaconList&) = delete;

    // Replaces the storage with n empty entries; false (capacity 0) when it
    // cannot be had.
    bool setCapacity(uint32_t n);
    void clear();
    // False when full or without storage.
    bool push(cAIBeacon* beacon);
    // Clears the entry; the count stays and readers skip null entries.
    void removeAt(uint32_t index);

    uint32_t getCapacity() const { return mBeaconCapacity; }
    uint32_t getCount() const { return mBeaconCount; }
    cAIBeacon* get(uint32_t i) const { return i < mBeaconCount ? mpBeacons[i] : nullptr; }

private:
    void freeStorage();

    uint32_t mBeaconCapacity = 0;
    uint32_t mBeaconCount = 0;
    cAIBeacon** mpBeacons = nullptr;
};

// The service that holds every registered beacon ("VisibleBeacon" in the
// game) and deletes released ones two steps after their release, so that a
// beacon picked up this frame stays valid until the frame is over. Owns
// the registered beacons.
//
// Threads: registering and unregistering take the service lock; gathering
// and the step run on the AI update's thread and take none.
class cAISvBeaconManager : public cAIService {
    KX_DTI_DECLARE(cAISvBeaconManager)

public:
    cAISvBeaconManager();
    ~cAISvBeaconManager() override;

    void registerProperties(KxPropertyList* list) override;
    // Released beacons step to removal; those due are deleted.
    void update() override;

    // Appends; a beacon is registered once only.
    virtual void registerBeacon(cAIBeacon* beacon);
    // The beacon must be registered here.
    virtual void unregisterBeacon(cAIBeacon* beacon);
    // Empties list, then fills it in registration order with every usable
    // beacon of a live owner while room is left.
    virtual void gatherBeacons(cAIBeaconList* list);

    uint32_t getBeaconNum() const { return mBeaconNum; }
    cAIBeacon* getFirstBeacon() const { return mpFirstBeacon; }

private:
    KxObject* getBeaconObject(uint32_t i);
    uint32_t getBeaconCount() { return mBeaconNum; }

    uint32_t mBeaconNum = 0;
    cAIBeacon* mpFirstBeacon = nullptr;
    cAIBeacon* mpLastBeacon = nullptr;
};
