#pragma once
#include <cstdint>

#include "engine/core/object/dti.h"
#include "engine/core/object/object.h"

// The campaign record: the campaign's stage and scenario numbers and the
// numbered flag stores that travel in the save file. The records owner
// holds one; the main system reads and changes its flags. Every lookup
// hands out a word inside the stores or null; nothing is written outside
// them. Words are read and written through atomic references, since game
// threads set flags under the main system lock while others test them
// without it.
class cGameInfo : public KxObject {
    KX_DTI_DECLARE(cGameInfo)

public:
    // Scenario flags: the global group, then a table of records claimed per
    // group key (a stage number).
    static constexpr int32_t kGlobalFlagGroup = 99;
    static constexpr uint32_t kGlobalFlagWords = 32;
    static constexpr uint32_t kFlagGroupCount = 20;
    static constexpr uint32_t kFlagGroupWords = 16;
    static constexpr int32_t kNoFlagGroup = -1;
    // Flag numbers below this address the current stage's group.
    static constexpr uint32_t kStageFlagLimit = 512;

    // The object flag stores: records claimed per key, key 0 empty.
    static constexpr uint32_t kObjectRecordCount = 20;
    static constexpr uint32_t kEnemyFlagWords = 255;
    static constexpr uint32_t kItemFlagWords = 4;
    static constexpr uint32_t kSetModelFlagWords = 8;
    static constexpr int32_t kNoObjectKey = 0;
    static constexpr uint32_t kCounterCount = 16;

    struct FlagGroup {
        int32_t mKey = kNoFlagGroup;
        uint32_t mWord[kFlagGroupWords] = {};
    };
    template <uint32_t Words>
    struct ObjectFlags {
        int32_t mKey = kNoObjectKey;
        uint32_t mWord[Words] = {};
    };

    struct Base {
        // The current stage: the key of flag numbers below 512.
        int32_t mStageNo = 0;
        int32_t mStartPosIdx = 0;
        // The campaign's scenario number, raised by checkpoints.
        uint32_t mSceNo = 0;
    };
    struct TempData {
        Base mBase;
    };
    TempData mTempData;

    // The word holding scenario flag n: below 512 in the current stage's
    // group, else group n / 1000 (99 the global block) at index n % 1000.
    // With claim a missing group takes the first free record; without it
    // (a test) nothing is claimed. Null for an index past a group record,
    // a group that has no record and cannot get one, or the key -1.
    uint32_t* getScenarioFlagWord(uint32_t n, bool claim);
    // The mask of flag n inside its word: most significant bit first.
    static uint32_t scenarioFlagMask(uint32_t n) { return 0x80000000u >> (n % 1000 % 32); }
    // The record of a group key, claimed when asked and free; null else.
    FlagGroup* findFlagGroup(int32_t key, bool claim);

    // The object stores' words: a word index or flag number past a record
    // falls back to word 0, as the callers' numbering expects. Null for the
    // empty key 0 and for a new key once every record is taken, or when the
    // key has no record and claim is false.
    uint32_t* getEnemyFlagWord(int32_t key, uint32_t word, bool claim);
    uint32_t* getItemFlagWord(int32_t key, uint32_t n, bool claim);
    uint32_t* getSetModelFlagWord(int32_t key, uint32_t n, bool claim);
    // The counter byte; an index of 16 or more is counter 0.
    uint8_t* getCounter(uint32_t index);

private:
    template <uint32_t Words>
    static uint32_t* findObjectWord(ObjectFlags<Words> (&records)[kObjectRecordCount], int32_t key, uint32_t word,
                                    bool claim);

    uint32_t mGlobalFlag[kGlobalFlagWords] = {};
    FlagGroup mFlagGroup[kFlagGroupCount];
    ObjectFlags<kEnemyFlagWords> mEnemyFlag[kObjectRecordCount];
    ObjectFlags<kItemFlagWords> mItemFlag[kObjectRecordCount];
    ObjectFlags<kSetModelFlagWords> mSetModelFlag[kObjectRecordCount];
    uint8_t mCounter[kCounterCount] = {};
};
