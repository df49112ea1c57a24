#pragma once
#include <atomic>
#include <cstdint>
#include <span>

#include "engine/core/base/array.h"
#include "engine/framework/system.h"
#include "game/area/vyr_layout.h"
#include "game/chara/vyr_model.h"

class cInstanceManageData;

// The game's model system: the base of the systems that keep placed models
// by layout id (enemies, set models, items, shells and cartridges). It owns
// the live models of its family, admits new ones and retires dead ones once
// a frame, and keeps the placement layouts of up to six stages.
class sVyrModel : public cSystem {
    KX_DTI_DECLARE(sVyrModel)

public:
    using LayoutID = uVyrModel::LayoutID;

    static constexpr uint32_t kLayoutListCount = 6;
    static constexpr uint32_t kModelReserve = 4096;
    static constexpr uint32_t kPendingReserve = 2048;
    static constexpr float kIdleSeconds = 2.0f;
    // Models made by enemy generators carry this stage number.
    static constexpr int32_t kGeneratedStage = -3;
    // Status bits of the main system that hold the list update back.
    static constexpr uint32_t kStatusSuspendMask = 0x10000 | 0x40000 | 0x200000;
    static constexpr uint32_t kStatusNoArchiveCheck = 0x40000;
    static constexpr uint32_t kStatusModelsFrozen = 0x40000000;

    // The layouts of one stage, indexed by group.
    class cLayoutList : public KxObject {
        KX_DTI_DECLARE(cLayoutList)

    public:
        cLayoutList() = default;
        ~cLayoutList() override = default;

        KxArray mList;
        // -1: the list is free.
        int32_t mStageNo = -1;
    };

    // Gather requests and their parts (vyr_model_gather.h).
    class GatherModelTarget;
    class GatherModelFilter;
    class GatherModelSort;
    class GatherModelData;
    class SearchInfo;
    class LayoutIDData;

    sVyrModel();
    ~sVyrModel() override;

    // Start-up: forgets every model and releases every layout list.
    void reset() override;
    // The per-frame step: the model pass on the job workers, the idle
    // count-down and the instance pass.
    void move() override;

    // Empties the model lists and frees the layout lists to their length.
    virtual void resetState();
    // Retires the models asked to leave or found dead and admits this
    // frame's new ones; true when anything changed.
    virtual bool updateModelList();
    virtual void release();
    // Kills every live model and forgets the layouts.
    virtual void killAll();
    // Asks a live model to leave at the next list update.
    virtual void removeModel(uVyrModel* model);
    // Whether a live model stays: state 1 or 2.
    virtual bool keepModel(uVyrModel* model);
    // Makes a model of type (a class under uVyrModel) on move line when its
    // placement's data is there and puts it into the unit system; with
    // manage 1 the placement's instance record is made too. The model, or
    // null.
    virtual uVyrModel* createModel(const KxDTI* type, uint32_t line, uint32_t, uint32_t, uint32_t manage,
                                   const LayoutID* id);
    // The same on the line the new model names itself.
    virtual uVyrModel* createModelOnOwnLine(const KxDTI* type, uint32_t, uint32_t, uint32_t manage, const LayoutID* id);
    // The derived system's model of a placement record; none in the base.
    virtual uVyrModel* createFromLayout(const LayoutID&, int32_t, int32_t) { return nullptr; }
    // The derived system's guest-side request for a placement.
    virtual void requestFromLayout(const LayoutID&) {}
    // The model of record index of layout (stage, group): created here, or
    // requested from the host while a guest online.
    virtual uVyrModel* createPlaced(int32_t stage, uint32_t group, int32_t index, int32_t argument);
    // A model with a layout id left the game.
    virtual void onModelRetired(const LayoutID&) {}
    // Runs every frame once the idle count-down ran out.
    virtual void onIdle() {}

    // Whether a placement's data is loaded: always inside a game stage,
    // never without a background loader, always without an id.
    bool isPlacementLoaded(const LayoutID* id);
    // The live model placed under id, or null (also for the none id).
    uVyrModel* findModel(const LayoutID& id);
    // The list of stage; the first list when no list has that stage.
    cLayoutList* findLayoutList(int32_t stage);
    // Group's layout of the first list of stage (list 0 for stage -1).
    rVyrLayout* findLayout(int32_t stage, uint32_t group);
    rVyrLayout::SetInfo* findSetInfo(const LayoutID& id);
    bool hasSetInfo(const LayoutID& id) { return findSetInfo(id) != nullptr; }
    uint32_t getLayoutRecordCount(int32_t stage, uint32_t group);
    // The block number of the placement record, -1 without one.
    int32_t getPlacementBlock(const LayoutID& id);
    // Registers layout under its path's group number for stage.
    void registerLayout(rVyrLayout* layout, int32_t stage);
    void unregisterLayout(int32_t stage, uint32_t group);
    void releaseLayoutList(int32_t stage);
    void setGroupsPerList(uint32_t n);
    // Asks every live model to leave, then forgets them all.
    void clearModels();
    // The next model serial number: process-wide, never 0 or -1.
    int32_t nextSerial();

    // ---- Gathering ----

    // Fills out with the live models the request names, filtered and
    // sorted.
    void gatherModels(KxArray& out, const GatherModelData& request);
    // Sorts the live models by class id and rebuilds the family runs.
    void buildSearchInfo();
    uint32_t getSearchInfoCount() const { return mSearchInfo.getLength(); }
    const SearchInfo* getSearchInfo(uint32_t index) const;

    // ---- Instance records ----

    // Whether the model's record carries the current offline stamp (true
    // without a record).
    virtual bool isCurrentState(uVyrModel* model);
    // How many records the derived system saves.
    virtual uint32_t instanceCapacity() { return 0; }

    // The record of id (stage -1 on either side matches any stage).
    cInstanceManageData* findModelByLayout(const LayoutID& id);
    // The same, null at once for group 255.
    cInstanceManageData* findInstance(const LayoutID& id);
    cInstanceManageData* getInstance(uint32_t index) const;
    uint32_t getInstanceCount() const { return mInstanceManageList.getLength(); }
    // The record of the layout id, made when there is none.
    cInstanceManageData* findOrAddInstance(const LayoutID& id);
    void setInstanceFlag(const uVyrModel& model, uint32_t bit);
    void clearInstanceFlag(const uVyrModel& model, uint32_t bit);
    // False when the record's flags are already set; else they become value.
    bool claimInstanceFlags(const uVyrModel& model, uint8_t value);
    uint8_t getInstanceFlags(const uVyrModel& model);
    void setEntryByte(const uVyrModel& model, uint8_t value);
    void setStateB(const uVyrModel& model, uint8_t value);
    void copyStateB(const uVyrModel& model);
    // The record's state number A, else the online stamp.
    uint8_t getStateA(const uVyrModel& model);
    void setAllStateA(uint8_t value);
    void setAllStateB(uint8_t value);
    void removeInstance(const LayoutID& id);
    void removeInstanceBySerial(int32_t serial);
    // Deletes the stage's records; those the model keeps survive while the
    // stage is a game stage.
    void removeStageInstances(int32_t stage);
    void attachInstance(cInstanceManageData* record, uVyrModel* model);
    // The live model writes its state into the record.
    void writeInstance(cInstanceManageData* record);
    // Copies up to count persistent records as 64-byte blocks; outside
    // game stages only. The number written.
    uint32_t saveInstances(std::span<uint8_t> out, uint32_t count);
    // Replaces every record with the blocks of a saved buffer (as many as
    // instanceCapacity says, and no more than the buffer holds); blocks
    // without a class are skipped. The number of records made.
    uint32_t loadInstances(std::span<const uint8_t> in);
    // Whether the data a record's model needs is loaded.
    bool isInstanceLoaded(const cInstanceManageData& record);
    // The set-model class 1280 (bits 16-23 not looked at).
    static bool isClass1280(uint32_t classId);
    // The models the records need back: read back on the live models.
    void instancePass();

    uint32_t getModelCount() const { return mRefArray.getLength(); }
    uVyrModel* getModel(uint32_t index) const { return static_cast<uVyrModel*>(mRefArray.get(index)); }
    uint32_t getRegisteredLayoutCount() const { return mRegisteredLayouts; }
    cLayoutList& getLayoutList(uint32_t index) { return mLayout[index % kLayoutListCount]; }

    uint8_t mFirstByte = 0;
    int32_t mSystemConstant = 31;
    bool mbModify = false;
    KxArray mRefArray;
    KxArray mAddArray;
    KxArray mDelArray;
    std::atomic<int32_t> mLayoutModelNumAll{0};

protected:
    static constexpr uint32_t kOwnLine = UINT32_MAX;

    // createModel's body; line kOwnLine takes the new model's own line.
    uVyrModel* makeModel(const KxDTI* type, uint32_t line, uint32_t manage, const LayoutID* id);
    // The model pass of one job worker: claims models until none is left.
    void modelPassJob();
    // Whether the main system holds list updates back.
    static bool isSuspended();
    // Frees a generated enemy's slot while the game area does not hold it.
    static void freeGeneratedSlot(const uVyrModel& model);
    void releaseAllLayoutLists();

    cLayoutList mLayout[kLayoutListCount];
    uint32_t mRegisteredLayouts = 0;
    uint32_t mGroupsPerList = 1;
    KxArray mReserved;
    float mIdleCount = kIdleSeconds;
    std::atomic<uint32_t> mPassCursor{0};
    KxArray mSearchInfo;
    KxArray mInstanceManageList;
};
