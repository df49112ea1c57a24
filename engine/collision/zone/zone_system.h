#pragma once
#include <atomic>
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/framework/system.h"

class cZoneLayout;
class cZoneListener;
class rZone;

// The zone system: owns every zone layout of the running game, hands out
// layout indices, flushes the layouts' dynamic trees once a frame and
// answers for a listener which elements of its layout contain its
// position. Checks run on many threads at once, each on the collision
// world's thread slot of the calling thread, with that slot's hit list.
class sZone : public cSystem {
    KX_DTI_DECLARE(sZone)

public:
    static constexpr uint32_t kInvalidIndex = 0x7FFFFFFF;
    static constexpr int32_t kSlotNum = 41;

    sZone();
    ~sZone() override;
    void registerProperties(KxPropertyList* list) override;

    void reset() override { clear(); }
    void move() override { update(); }
    void shiftOrigin(const KxVector3& delta, const KxVector3& position) override { applyWorldOffset(delta, position); }

    // A layout of the resource; its index, or kInvalidIndex for a null
    // resource or a failed allocation. groupManagerType as cZoneLayout's.
    uint32_t createZoneLayout(rZone* resource, const KxDTI* groupManagerType);
    bool deleteZoneLayout(uint32_t index);
    bool bindListener(cZoneListener* listener, uint32_t index);
    void unbindListener(cZoneListener* listener);
    // True when the search delivered a non-empty hit list.
    bool check(cZoneListener* listener);
    // Flushes every layout's dynamic trees; no check may run meanwhile.
    void update();
    // Deletes every layout.
    void clear();
    void applyWorldOffset(const KxVector3& delta, const KxVector3& position);

    cZoneLayout* getZoneLayout(uint32_t index) const;
    uint32_t getLiveLayoutNum() const { return mLiveLayoutNum; }
    // The hits of the last query on the slot.
    const KxArray& getHitList(int32_t slot) const { return mHitLists[slot]; }
    uint32_t getQueryCounter(int32_t slot) const { return mQueryCounters[slot]; }
    // The slot a check of the calling thread runs on.
    static int32_t getCheckSlot();

    static sZone* mpInstance;

    KxArray mZoneLayoutArray;
    bool mCreateLock = true;
    bool mDeleteLock = true;
    bool mBindLock = false;
    bool mCheckLock = false;

private:
    bool checkLocked(cZoneListener& listener);

    uint32_t mLiveLayoutNum = 0;
    KxArray mHitLists[kSlotNum];
    uint32_t mQueryCounters[kSlotNum] = {};
    // Debug check that one slot serves one thread at a time: the thread id
    // inside a check on the slot, 0 when none.
    std::atomic<uint32_t> mSlotOwners[kSlotNum] = {};
};
