#pragma once
#include <cstdint>
#include <string>

#include "engine/framework/coord.h"
#include "game/action/action_manager.h"

class cInstanceManageData;

// The game model unit: every placed or spawned character, set model, item
// and weapon. It carries the layout id the model registries find it by and
// runs its work through its own action manager. So far a least form.
class uVyrModel : public uCoord {
    KX_DTI_DECLARE(uVyrModel)

public:
    // The identity of a placed model: record mId of layout mGroup of stage
    // mStageNo. Packed as one word: group in the low 16 bits, id above.
    class LayoutID : public KxObject {
        KX_DTI_DECLARE(LayoutID)

    public:
        static constexpr int32_t kAnyStage = -1;
        static constexpr uint16_t kNoGroup = 255;
        static constexpr int16_t kNoId = -1;

        LayoutID() = default;
        LayoutID(int32_t stage, uint16_t group, int16_t id) : mStageNo(stage), mGroup(group), mId(id) {}
        LayoutID(const LayoutID& other) : KxObject(), mStageNo(other.mStageNo), mGroup(other.mGroup), mId(other.mId) {}
        LayoutID& operator=(const LayoutID& other)
        {
            mStageNo = other.mStageNo;
            mGroup = other.mGroup;
            mId = other.mId;
            return *this;
        }
        void registerProperties(KxPropertyList* list) override;

        // The none id: no group and no id (any stage).
        bool isNone() const { return mGroup == kNoGroup && mId == kNoId; }
        uint32_t getPacked() const { return uint32_t(mGroup) | (uint32_t(uint16_t(mId)) << 16); }
        static LayoutID fromPacked(int32_t stage, uint32_t packed)
        {
            return {stage, uint16_t(packed & 0xFFFF), int16_t(packed >> 16)};
        }

        int32_t mStageNo = kAnyStage;
        uint16_t mGroup = kNoGroup;
        int16_t mId = kNoId;
    };
    static const LayoutID kNoneLayoutID;

    // Model flag word: the retire request of generated enemies.
    static constexpr uint32_t kModelFlagRetire = 0x4;
    static constexpr int32_t kRestartFrames = 10;

    uVyrModel();
    ~uVyrModel() override;

    // Builds the action list from the model's table.
    void init() override;
    // Steps the actions while the model is in state 1 or 2.
    void move() override;
    // Clears the actions, then dies as any unit.
    void kill() override;

    // Forwards a request to the action manager.
    virtual bool requestAction(int32_t number, uint32_t mode, KxObject* sender, int32_t priority, uint32_t spare);
    // The model's action table and its row count; none in the base.
    virtual const cActionManager::ActionRow* getActionTable() { return nullptr; }
    virtual uint32_t getActionTableCount() { return 0; }

    // Instance records: whether the model keeps its record through a game
    // stage's removal, restoring the state on creation, reading a record
    // back, writing its state into one. Nothing in the base.
    virtual bool keepsInstance() { return false; }
    virtual void restoreFromInstance(cInstanceManageData&) {}
    virtual void readInstance(cInstanceManageData&) {}
    virtual void writeInstanceState(cInstanceManageData&) {}
    // Sets (value true) or clears the mask's bits of the model flag word.
    virtual void setModelFlag(uint32_t mask, bool value);
    bool isDead() const { return mDead != 0; }
    // One frame of the restart counter: a negative one with the restart
    // flag set starts at 10; a positive one counts down and expires at 0.
    void stepRestartCounter();

    // The move line a model made without one goes to.
    uint32_t mDefaultLine = 0;
    LayoutID mLayoutID;
    int32_t mSerialNo = 0;
    int32_t mStageNo = -1;
    int32_t mBlockNo = -1;
    uint32_t mModelFlags = 0;
    int32_t mRestartCount = -1;
    uint8_t mRestartFlag = 0;
    uint8_t mExpired = 0;
    uint8_t mDead = 0;
    // The model's name, set from its placement.
    std::string mName;
    cActionManager mActionManager;
    // Whether the model exposes its attached record; an outside action
    // handed in with the hit reset clears it.
    uint8_t mAttachedRecord = 0;
};
