#pragma once
#include <cstdint>

#include "engine/core/object/object_game.h"
#include "engine/framework/unit_ref.h"

// A scenario or order flag named as data by placed objects and scripts:
// its type says which flag store the number addresses. An optional owner
// (a placed unit) gives the stage of short stage-flag numbers.
class cFlagOperator : public KxObject_Game<KxMemoryAllocator::UNIT> {
    KX_DTI_DECLARE(cFlagOperator)

public:
    enum Type : uint32_t { TYPE_NONE = 0, TYPE_STAGE = 1, TYPE_GLOBAL = 2, TYPE_ORDER = 3 };
    // Stage flags below this number belong to the owner's stage.
    static constexpr uint32_t kStageFlagLimit = 1000;
    static constexpr uint32_t kGlobalFlagBase = 99000;
    // The largest number each type stores.
    static constexpr uint32_t kMaxScenarioNo = 511;
    static constexpr uint32_t kMaxOrderNo = 1023;
    static constexpr uint32_t kMaxOtherNo = 0x7FFFFFFE;

    cFlagOperator() = default;
    ~cFlagOperator() override = default;

    void registerProperties(KxPropertyList* list) override;

    // The owner unit and the stage it stands in; without an owner (or once
    // it is gone) the current stage counts.
    void setOwner(cUnit* owner, int32_t stageNo);
    void copy(const cFlagOperator& other);
    uint32_t getFlagNo() const;
    bool isOn() const;
    // Order flags are set or cleared; scenario flags are only ever set:
    // shared goes through the session (and locally too with alsoLocal).
    void apply(bool on, bool shared, bool alsoLocal);

    uint32_t getType() const { return mType; }
    void setType(uint32_t type) { mType = type; }
    uint32_t getNo() const { return mNo; }
    // Clamped to what the type stores.
    void setNo(uint32_t no);

private:
    cUnitRef mOwner;
    int32_t mOwnerStageNo = 0;
    uint32_t mType = TYPE_NONE;
    uint32_t mNo = 0;
};
