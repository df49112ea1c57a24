#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/core/object/object.h"
#include "engine/math/vector.h"
#include "game/area/link_unit.h"

class cScenario;
class cActionButtonEntry;

// The argument every scenario entry owns: eight free values for scripts
// and tasks, and the kind-specific data of its variants. It also makes the
// entry's action-button prompts.
class cScenarioArg : public KxObject {
    KX_DTI_DECLARE(cScenarioArg)

public:
    // The work word: the task's state in the low byte, a count above it.
    static constexpr uint32_t kStateMask = 0xFF;
    static constexpr uint32_t kCountShift = 8;
    static constexpr uint32_t kCountMask = 0xFF;

    cScenarioArg() = default;
    ~cScenarioArg() override = default;

    void registerProperties(KxPropertyList* list) override;
    // The free values; a variant also its own members when other is of
    // its class.
    virtual void copy(const cScenarioArg& other);
    // The prompt for one player; none in the base.
    virtual cActionButtonEntry* createButton(int32_t player, cScenario* entry);

    uint32_t getTaskState() const { return mState & kStateMask; }
    void setTaskState(uint32_t state) { mState = (mState & ~kStateMask) | (state & kStateMask); }
    uint32_t getCount() const { return (mState >> kCountShift) & kCountMask; }
    void setCount(uint32_t count)
    {
        mState = (mState & ~(kCountMask << kCountShift)) | ((count & kCountMask) << kCountShift);
    }

    uint32_t mState = 0;
    int32_t mSFree0 = 0;
    int32_t mSFree1 = 0;
    int32_t mSFree2 = 0;
    int32_t mSFree3 = 0;
    float mFFree0 = 0.0f;
    float mFFree1 = 0.0f;
    float mFFree2 = 0.0f;
    float mFFree3 = 0.0f;
    cScenario* mpOwner = nullptr;

protected:
    // The free values alone.
    void registerFreeValues(KxPropertyList* list);
};

// A checkpoint: raises the campaign's scenario number or sets a shared
// flag, and keeps the start position.
class cScenarioArg_CHP : public cScenarioArg {
    KX_DTI_DECLARE(cScenarioArg_CHP)

public:
    void registerProperties(KxPropertyList* list) override;
    void copy(const cScenarioArg& other) override;

    bool mbSetSceNo = true;
    bool mbSetRSF = false;
    uint32_t mStartPosNo = 0;
    int32_t mRecordingNo = -1;
    uint32_t mSceNo = 0;
    uint32_t mRSFNo = 0;
    // Reviving here revives the checkpoint too.
    bool mbRevive = false;
};

// A flag write, done through a repeating writer entry.
class cScenarioArg_Flag : public cScenarioArg {
    KX_DTI_DECLARE(cScenarioArg_Flag)

public:
    enum FlagType : uint8_t { FLAG_NONE = 0, FLAG_SCENARIO = 1, FLAG_ORDER = 2 };
    static constexpr uint32_t kScenarioFlagLimit = 1000000;
    static constexpr uint32_t kOrderFlagLimit = 1024;

    void registerProperties(KxPropertyList* list) override;
    void copy(const cScenarioArg& other) override;
    cActionButtonEntry* createButton(int32_t player, cScenario* entry) override;

    // Seconds until the next write (not stored).
    float mDelay = 0.0f;
    uint32_t mFlagNo = 0;
    uint8_t mFlagType = FLAG_NONE;
    bool mFlagValue = true;
    int16_t mRSCNo = -1;
    uint8_t mRSCValue = 0;
    uint32_t mSceNo = 0;
};

// A message shown as a note.
class cScenarioArg_Message : public cScenarioArg {
    KX_DTI_DECLARE(cScenarioArg_Message)

public:
    static constexpr uint16_t kNoPlayer2Message = 60000;

    void registerProperties(KxPropertyList* list) override;
    void copy(const cScenarioArg& other) override;
    cActionButtonEntry* createButton(int32_t player, cScenario* entry) override;

    uint8_t mEntry = 0;
    uint8_t mListNo = 0;
    uint16_t mMesTab = 0;
    uint16_t mMesId = 0;
    uint16_t mMesId_Pl2 = kNoPlayer2Message;
    float mSec = 10.0f;
    int32_t mCameraId = -1;
    bool mDispPl = false;
    uint8_t mSeResType = 0;
    uint16_t mSeNo = 0;
    KxVector3 mSePos;
    uint8_t mSePlayType = 0;

protected:
    void copyMessage(const cScenarioArg_Message& other);
    void registerMessage(KxPropertyList* list);
};

class cScenarioArg_Crow : public cScenarioArg {
    KX_DTI_DECLARE(cScenarioArg_Crow)
};

class cScenarioArg_Zombie : public cScenarioArg {
    KX_DTI_DECLARE(cScenarioArg_Zombie)

public:
    void registerProperties(KxPropertyList* list) override;
    void copy(const cScenarioArg& other) override;

    uint32_t mAttr = 0;
};

class cScenarioArg_Sanagi : public cScenarioArg {
    KX_DTI_DECLARE(cScenarioArg_Sanagi)

public:
    void registerProperties(KxPropertyList* list) override;
    void copy(const cScenarioArg& other) override;

    uint32_t mAttr = 0;
};

// A zone of scenario numbers and flags in which set models stop.
class cScenarioArg_SmStop : public cScenarioArg {
    KX_DTI_DECLARE(cScenarioArg_SmStop)

public:
    void registerProperties(KxPropertyList* list) override;
    void copy(const cScenarioArg& other) override;

    uint32_t mSceNoFrom = 0;
    uint32_t mSceNoTo = 250;
    int16_t mFlagFrom = -1;
    int16_t mFlagTo = -1;
};

// A note message registered by game code for one player or all.
class cScenarioArg_Note : public cScenarioArg_Message {
    KX_DTI_DECLARE(cScenarioArg_Note)

public:
    static constexpr int32_t kAllPlayers = 255;

    cScenarioArg_Note() { mSec = 5.0f; }
    // Only the free values, as the other arguments of game code.
    void registerProperties(KxPropertyList* list) override;
    void copy(const cScenarioArg& other) override;
    cActionButtonEntry* createButton(int32_t, cScenario*) override { return nullptr; }

    uint8_t mWait = 1;
    int32_t mPlayer = -1;
    uint32_t mExtra = 0;
};

// A collision target of other game code.
class cScenarioArg_Col : public cScenarioArg {
    KX_DTI_DECLARE(cScenarioArg_Col)

public:
    void copy(const cScenarioArg& other) override;

    cLinkUnit::cTarget mTarget;
};

class cScenarioArg_ScrMotion : public cScenarioArg {
    KX_DTI_DECLARE(cScenarioArg_ScrMotion)

public:
    void copy(const cScenarioArg& other) override;

    cLinkUnit::cTarget mTarget;
    KxString mText;
    uint32_t mWordA = 0;
    uint32_t mWordB = 0;
};

class cScenarioArg_SyncMotion : public cScenarioArg {
    KX_DTI_DECLARE(cScenarioArg_SyncMotion)

public:
    void copy(const cScenarioArg& other) override;

    uint32_t mWord = 0;
    cLinkUnit mLink;
};
