#pragma once
#include <cstdint>

#include "engine/ai/subsystem/ai_occlusion_check.h"
#include "engine/ai/subsystem/ai_subsystem_component.h"
#include "engine/ai/system/ai_pointer_buffer.h"
#include "engine/ai/system/ai_pool.h"
#include "engine/math/matrix44.h"

class cAIBeacon;
class cAISvBeaconManager;

namespace nAISubsystem {

class cAISvFOVScanScheduler;

// One beacon that passed the view-volume test of the current scan.
class FOVScanPacket : public cAIPoolObject {
    KX_DTI_DECLARE(FOVScanPacket)

public:
    enum State : uint32_t { STATE_SEEN = 0, STATE_REJECTED = 1, STATE_WAITING = 2, STATE_CANCELLED = 3 };

    uint32_t mScanState = STATE_SEEN;
    cAIBeacon* mpScanBeacon = nullptr;
    float mScanDistanceSq = 0.0f;
};

// One remembered beacon.
class FOVMemoryData : public cAIPoolObject {
    KX_DTI_DECLARE(FOVMemoryData)

public:
    void registerProperties(KxPropertyList* list) override;

    cAIBeacon* mpBeacon = nullptr;
    float mDistanceSq = 0.0f;
    float mSortValue = 0.0f;
};

// The list a field-of-view handler fills with its memory on request.
class FOVMemoryDataList : public cAIPointerBuffer {
    KX_DTI_DECLARE(FOVMemoryDataList)
};

// The component that tells a brain what its character sees: on a scan it
// gathers usable beacons, keeps those inside its view volume (scan),
// optionally confirms each by a sight check, and remembers them sorted in
// a fixed number of slots. Owns its packets, memory data and occlusion
// check; registered with at most one scan scheduler.
class cAIFOVHandler : public cAISubsystemComponent {
    KX_DTI_DECLARE(cAIFOVHandler)

public:
    static constexpr uint32_t kDefaultSlots = 64;

    using EyeMatrixGetter = KxMatrix44 (*)(void* object);

    // The seen beacons, in slots, sorted by their data's sort value.
    class FOVMemory : public cAIObject {
        KX_DTI_DECLARE(FOVMemory)

    public:
        enum SortType : uint32_t { SORT_NONE = 0, SORT_ASCENDING = 1, SORT_DESCENDING = 2 };

        class SlotData : public cAIObject {
            KX_DTI_DECLARE(SlotData)

        public:
            void registerProperties(KxPropertyList* list) override;

            FOVMemoryData* mpData = nullptr;
        };

        FOVMemory() = default;
        ~FOVMemory() override;
        FOVMemory(const FOVMemory&) = delete;
        FOVMemory& operator=(const FOVMemory&) = delete;

        void registerProperties(KxPropertyList* list) override;
        // Every held datum back to its pool; no slot in use.
        virtual void clear();
        // After a scan's results are in; nothing here.
        virtual void afterScan() {}
        virtual void sort();
        // Into the next free slot; a full memory does not store it.
        virtual bool push(FOVMemoryData* datum);

        // n slots and a pool of n data of type; false when the storage
        // cannot be had.
        bool setup(uint32_t n, const KxDTI* type);
        // Takes the datum out of slot i; the last used slot's datum moves in.
        void removeAt(uint32_t i);
        FOVMemoryData* takeData();

        uint32_t getSlotCapacity() const { return mSlotCapacity; }
        uint32_t getEntryNum() const { return mSlotEntryNum; }
        FOVMemoryData* getData(uint32_t i) const { return i < mSlotEntryNum ? mpSlots[i].mpData : nullptr; }
        const KxDTI* getDataType() const { return mpMemoryDataType; }

        bool mbNeedSort = false;
        uint32_t mSortType = SORT_NONE;

    private:
        void freeSlots();
        KxObject* getSlotObject(uint32_t i);
        uint32_t getSlotCount() { return mSlotCapacity; }

        uint32_t mSlotCapacity = 0;
        SlotData* mpSlots = nullptr;
        FOVMemoryData** mpSortBuffer = nullptr;
        uint32_t mSlotEntryNum = 0;
        cAIPoolObjectServer mMemoryDataServer;
        const KxDTI* mpMemoryDataType = nullptr;
    };

    cAIFOVHandler(uint32_t id = 0xFFFFFFFFu, cAISvBeaconManager* beaconSource = nullptr,
                  uint32_t slotCount = kDefaultSlots, const cAIOcclusionCheck::Condition* conditionTemplate = nullptr);
    ~cAIFOVHandler() override;

    void registerProperties(KxPropertyList* list) override;
    // Pending sight checks answered as not done; the scan list emptied.
    void reset() override;
    // Cancels waiting packets and forgets remembered beacons that are gone.
    void update() override;
    void step() override;
    // The view-volume test: fills the scan list; nothing here.
    virtual void scan() {}
    virtual const KxDTI* getScanPacketType() const;
    virtual const KxDTI* getMemoryDataType() const;
    virtual bool fillMemoryData(FOVMemoryData* datum, const FOVScanPacket* packet);

    // Scan list, memory and both pools sized for n (not 0).
    bool setSlotCount(uint32_t n);
    void addOcclusionLineCheck(void* object, cAIOcclusionCheck::LineCheck function);
    // The answer comes to the sight-check callback with packet.
    void requestSightCheck(const KxLineSegment& segment, FOVScanPacket* packet);
    void setEyeMatrixGetter(void* object, EyeMatrixGetter getter)
    {
        mpEyeObject = object;
        mpEyeGetter = getter;
    }
    // The getter's matrix, or the identity without one.
    KxMatrix44 getEyeMatrix() const;
    // Appends the data of every used slot to list while it has room.
    bool fillMemoryDataList(FOVMemoryDataList* list) const;

    uint32_t getSlotCount() const { return mSlotCount; }
    uint32_t getScanNum() const { return mScanNum; }
    FOVScanPacket* getScanPacket(uint32_t i) const { return i < mScanNum ? mpScanList[i] : nullptr; }
    cAISvFOVScanScheduler* getScheduler() const { return mpScheduler; }
    FOVMemory& getMemory() { return mMemory; }
    cAIOcclusionCheck& getOcclusionCheck() { return mOcclusionChecker; }
    cAIOcclusionCheck::Condition& getOcclusionCondition() { return mOcclusionCondition; }

    bool mDoScan = false;
    bool mbRunOcclusionUpdate = true;
    cAISvBeaconManager* mpBeaconSource = nullptr;
    // Beacons whose owner key equals this are not seen (the brain's own
    // character); 0 excludes nothing.
    uintptr_t mExclusionKey = 0;
    bool mWaitOcclusionCheck = true;

protected:
    // Adds packet to the scan list; false when the list is full.
    bool addScanPacket(FOVScanPacket* packet);
    cAIPoolObjectServer mScanPacketServer;

private:
    friend class cAISvFOVScanScheduler;

    static void onSightCheck(void* user, const cAIOcclusionCheck::Result& result, uintptr_t argument);
    void removeScanPacketAt(uint32_t i);
    void releaseScanPackets();
    void freeScanList();

    uint32_t mSlotCount = 0;
    FOVMemory mMemory;
    cAIOcclusionCheck mOcclusionChecker;
    cAIOcclusionCheck::Condition mOcclusionCondition;
    uint32_t mScanCapacity = 0;
    uint32_t mScanNum = 0;
    FOVScanPacket** mpScanList = nullptr;
    uint32_t mReserved = 0xFFFFFFFFu;
    cAIFOVHandler* mpPrevHandler = nullptr;
    cAIFOVHandler* mpNextHandler = nullptr;
    cAISvFOVScanScheduler* mpScheduler = nullptr;
    void* mpEyeObject = nullptr;
    EyeMatrixGetter mpEyeGetter = nullptr;
};

} // namespace nAISubsystem

// A horizontal fan opening along the eye's +z axis with a height band and
// a near radius inside which the angle does not matter; seen beacon points
// are confirmed by a sight check from the eye when mbUsePointCheck is set.
class cAIFOVHandlerFanWithPoint : public nAISubsystem::cAIFOVHandler {
    KX_DTI_DECLARE(cAIFOVHandlerFanWithPoint)

public:
    cAIFOVHandlerFanWithPoint(uint32_t id = 0, cAISvBeaconManager* beaconSource = nullptr,
                              uint32_t slotCount = kDefaultSlots,
                              const cAIOcclusionCheck::Condition* conditionTemplate = nullptr);

    void registerProperties(KxPropertyList* list) override;
    void scan() override;
    // A last say on each beacon; true here.
    virtual bool acceptBeacon(cAIBeacon* /*beacon*/) { return true; }

    float mLength = 1000.0f;
    float mAngle = 0.7853982f;
    float mUpperSize = 300.0f;
    float mLowerSize = 200.0f;
    float mNearRad = 150.0f;
    bool mbUsePointCheck = true;
};
