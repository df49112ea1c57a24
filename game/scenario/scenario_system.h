#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/core/base/string.h"
#include "engine/core/object/object_game.h"
#include "engine/framework/system.h"
#include "engine/math/vector.h"
#include "game/scenario/scenario.h"

class cAreaHit;
class cAreaHitShapeData;
class cScenarioArg;
class cScenarioArg_CHP;
class rScenario;

// The entries of one kind loaded from one resource; a deleted entry leaves
// an empty slot.
class SCE_AH_LIST : public KxObject {
    KX_DTI_DECLARE(SCE_AH_LIST)

public:
    SCE_AH_LIST() = default;
    ~SCE_AH_LIST() override = default;

    uint32_t getCount() const { return mArray.getLength(); }
    // Null outside the list or for an empty slot.
    cScenario* getEntry(uint32_t index) const { return static_cast<cScenario*>(mArray.get(index)); }
    cAreaHit* getAreaHit(uint32_t index) const;
    bool isTriggered(uint32_t index) const;
    bool checkPoint(uint32_t index, const KxVector3& point, int32_t number) const;
    bool isPlayerInside(uint32_t index, uint32_t player) const;

    KxArray mArray;
    KxString mFileName;
};

// The scenario system: the stage's scenario entries by stage key, stepped
// once a frame in list order; finished entries are ended and then removed,
// passed checkpoints raise the campaign's scenario number. One global
// instance, created and stepped by the main system. Entries may be made by
// a loader thread while the main thread steps: those paths and the step
// hold the system's lock.
class sScenario : public cSystem {
    KX_DTI_DECLARE(sScenario)

public:
    static constexpr uint32_t kListCount = 9;
    static constexpr uint32_t kKindCount = cScenario::kKindCount;
    // A kind that names no slot.
    static constexpr uint32_t kNoKind = 14;
    static constexpr int32_t kAny = -2;
    static constexpr int32_t kNone = -1;
    static constexpr uint32_t kDefaultPriority = 4;
    // Main-system value bits that stop every entry's step.
    static constexpr uint32_t kSystemFlagNoStep = 0x10000 | 0x20000;

    // {episode, stage, block, sub-quest}: -2 any, -1 none.
    struct Key {
        int32_t episode = kNone;
        int32_t stage = kNone;
        int32_t block = kNone;
        int32_t subQuest = kNone;
        bool operator==(const Key&) const = default;
    };

    // The entries of one stage key in nine lists, stepped from 0 to 8.
    class cStageTaskArray : public KxObject_Game<KxMemoryAllocator::SYSTEM> {
        KX_DTI_DECLARE(cStageTaskArray)

    public:
        cStageTaskArray();
        ~cStageTaskArray() override = default;
        void registerProperties(KxPropertyList* list) override;

        KxArray mTaskArray[kListCount];
        Key mKey;

    private:
        int32_t getEpisode() const { return mKey.episode; }
        void setEpisode(int32_t v) { mKey.episode = v; }
        int32_t getStage() const { return mKey.stage; }
        void setStage(int32_t v) { mKey.stage = v; }
        int32_t getBlock() const { return mKey.block; }
        void setBlock(int32_t v) { mKey.block = v; }
        int32_t getSubQuest() const { return mKey.subQuest; }
        void setSubQuest(int32_t v) { mKey.subQuest = v; }
    };

    // The kind lists of one stage key, for lookups.
    class cStageAccessList : public KxObject_Game<KxMemoryAllocator::SYSTEM> {
        KX_DTI_DECLARE(cStageAccessList)

    public:
        cStageAccessList() = default;
        ~cStageAccessList() override;

        Key mKey;
        SCE_AH_LIST* mpList[kKindCount] = {};
    };

    // A set-model stop zone (built and evaluated by the set-model system).
    class SmStop : public KxObject {
        KX_DTI_DECLARE(SmStop)

    public:
        uint32_t mSceNoFrom = 0;
        uint32_t mSceNoTo = 0;
        int16_t mFlagFrom = -1;
        int16_t mFlagTo = -1;
        uint8_t mHeld = 0;
        KxArray mLayoutIds;
    };

    // A cursor over the access lists for one kind.
    struct KindListIterator {
        const KxArray* lists = nullptr;
        uint32_t position = 0;
        uint32_t kind = kNoKind;
    };

    sScenario();
    ~sScenario() override;

    // Makes the entries of a resource's records under the key; the list
    // made, or null when the path names no kind.
    SCE_AH_LIST* registerResource(const Key& key, rScenario* resource);
    // A new entry at the end of list priority of the key; null for a list
    // past 8 or when memory runs out.
    cScenario* createEntry(const Key& key, uint32_t priority);
    // A custom entry of game code; a base argument when none is given.
    cScenario* addScenario(const Key& key, cScenario::TaskFn task, cScenario::EndFn end, uint32_t bootType,
                           cScenarioArg* argument, cAreaHitShapeData* shape, uint32_t detectAttr, uint32_t priority);
    bool removeEntry(const Key& key, cScenario* entry);
    // Keeps a copy of a passed checkpoint for the end of the frame.
    void addCheckpoint(const cScenarioArg_CHP& checkpoint);
    cStageTaskArray* findTaskArray(const Key& key) const;
    cStageAccessList* findAccessList(const Key& key) const;
    SCE_AH_LIST* getKindList(const Key& key, uint32_t kind) const;
    KindListIterator getKindListIterator(uint32_t kind) const;
    // The next kind list the cursor reaches; null at the end.
    SCE_AH_LIST* next(KindListIterator& cursor) const;
    cScenario* getGlobalEntry(uint32_t kind, uint32_t index) const;

    // Entries of game code under {-1, current stage, -1, -1}.
    cScenario* addNoteMessage(int32_t player, uint8_t list, uint16_t tab, uint16_t message, uint16_t messagePlayer2,
                              float seconds, int32_t camera, uint8_t soundPlayKind, uint8_t soundBankKind,
                              uint16_t soundNo, const KxVector3& soundPosition, bool showPlayers, uint8_t wait,
                              uint32_t extra);
    cScenario* addFlagTask(uint32_t flag, bool on);
    cScenario* addSceNoTask(uint32_t number);
    cScenario* addSceNoAdvanceTask(uint32_t number);

    // Deletes every entry, list, checkpoint copy and stop zone.
    void reset() override;
    // The frame's step with the main system's seconds.
    void move() override;
    // The step for a frame of the given seconds.
    void step(float deltaSec);

    int32_t getBestSceNo() const { return mBestSceNo; }
    uint32_t getTaskArrayCount() const { return mTaskArrays.getLength(); }
    uint32_t getAccessListCount() const { return mAccessLists.getLength(); }
    uint32_t getCheckpointCount() const { return mCheckpoints.getLength(); }
    // The frame's seconds the entries count down by; 0 without a system.
    static float getFrameSeconds();
    // The key of the current stage's own entries.
    static Key currentStageKey();

    static sScenario* mpInstance;

private:
    void stepTaskArray(cStageTaskArray& array, bool entriesStep);
    void takeCheckpoints();
    void clearAccessSlot(const Key& key, cScenario* entry);
    cScenario* addStageTask(cScenario::TaskFn task, cScenarioArg* argument);

    KxArray mTaskArrays;
    KxArray mAccessLists;
    KxArray mCheckpoints;
    int32_t mBestSceNo = -1;
    KxArray mStopZones;
    int32_t mStopZoneSceNo = -1;
    float mFrameSeconds = 0.0f;
};

// The scenario reference the scenario orders copy.
class SceData : public KxObject {
    KX_DTI_DECLARE(SceData)

public:
    void registerProperties(KxPropertyList* list) override;

    int32_t mNo = 0;
    int32_t mTaskType = 0;
    cScenario* mpScenario = nullptr;
};
