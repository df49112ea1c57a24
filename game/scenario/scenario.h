#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/core/object/object.h"
#include "engine/math/vector.h"

class cAreaHit;
class cAreaHitShapeData;
class cActionButtonEntry;
class cScenarioArg;
class cScenarioParam;

// One trigger of the stage script: an area hit, a parameter block that says
// when and for whom it fires and an argument with the kind's data and task.
// The scenario system makes entries and steps them once a frame.
class cScenario : public KxObject {
    KX_DTI_DECLARE(cScenario)

public:
    static constexpr uint32_t kPlayerCount = 8;
    static constexpr uint32_t kKindCount = 13;
    // Task results.
    enum TaskResult : int32_t { TASK_CONTINUE = 0, TASK_DONE = 1, TASK_FINISHED = 2 };
    // Status bits.
    enum Status : uint32_t {
        STATUS_FIRED_NOW = 0x1,
        STATUS_FINISHED = 0x2,
        STATUS_DONE = 0x4,
        STATUS_FIRED = 0x8,
        STATUS_REMEMBERED = 0x10,
        STATUS_REMOVE = 0x20,
        STATUS_NOTE = 0x40,
        STATUS_OBEY_STATUS_FLAG = 0x80,
    };
    enum BootType : uint32_t {
        BOOT_ALWAYS = 0,
        BOOT_AREA_THEN_ALWAYS = 1,
        BOOT_WHILE_INSIDE = 2,
        BOOT_ONCE = 3,
        BOOT_ON_ENTER = 4,
        BOOT_BUTTON = 5,
        BOOT_BUTTON_ONCE = 6,
    };
    // Main-system value bits the step obeys.
    static constexpr uint32_t kStatusFlagBlock = 0x40000000;
    static constexpr uint32_t kStopMixBit = 0x200000;

    using TaskFn = int32_t (*)(cScenarioArg* arg);
    using EndFn = void (*)(cScenarioArg* arg);
    using DetectTaskFn = int32_t (*)(bool detected, cScenarioArg* arg);

    cScenario();
    ~cScenario() override;
    cScenario(const cScenario&) = delete;
    cScenario& operator=(const cScenario&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // Kinds 0-12: the kind's argument variant, boot type and detect bits.
    virtual void setKind(uint32_t kind);
    // The per-frame step.
    virtual void move();
    // A new area hit from the area-hit system (or an own one without it).
    virtual void createAreaHit();
    virtual void releaseAreaHit();
    virtual void createButtons();
    virtual void releaseButtons();

    void setDetectAttr(uint32_t bits);
    void setStatusBits(uint32_t bits, bool on);
    // The parameter block's initial status.
    void initStatus();
    // Runs the end function once.
    void end();
    // Runs the end function (the in-area boot types, each time they end).
    void runEndFunction();
    // The scenario orders' detection result: the detection task, then the
    // end once on the first detection.
    void runDetectTask(bool detected);
    bool isFinished() const { return (mStatus & (STATUS_FINISHED | STATUS_REMOVE)) != 0; }
    bool hasStatus(uint32_t bits) const { return (mStatus & bits) != 0; }
    bool isButtonPressed(uint32_t player) const;
    // The hit mask of this moment tested as the last-step test does.
    bool isHitByMask() const;
    bool checkAreaPoint(const KxVector3& point, int32_t number) const;
    bool checkAreaUnit(KxObject* unit) const;
    // Whether a player of the detect attribute stands in the area now.
    bool isDetected() const;
    // The area's contact bits less the players left out of detection.
    uint32_t getHitMask() const;

    cScenarioParam* getParam() const { return mpParam; }
    cScenarioArg* getArg() const { return mpArg; }
    // Takes the argument (owned) and points it back at this entry.
    void setArg(cScenarioArg* arg);
    cAreaHit* getAreaHit() const { return mpAreaHit; }
    // Adds a shape (owned by the area hit), making the area hit first.
    void addShape(cAreaHitShapeData* shape);
    cActionButtonEntry* getButton(uint32_t player) const { return player < kPlayerCount ? mpButton[player] : nullptr; }
    uint32_t getStatus() const { return mStatus; }
    uint32_t getLastHitMask() const { return mLastHitMask; }
    void setTask(TaskFn task) { mpTask = task; }
    void setEnd(EndFn end) { mpEnd = end; }
    void setDetectTask(DetectTaskFn task) { mpDetectTask = task; }
    bool isEndRun() const { return (mFlags & FLAG_END_RUN) != 0; }
    void setStepDuringStop(bool on) { mbStepDuringStop = on; }
    // Whether the entry's gates let it step (scenario number, status flag,
    // stop level) and it is not done.
    bool isLive() const;

private:
    enum Flag : uint32_t { FLAG_SYSTEM_AREA_HIT = 0x1, FLAG_END_RUN = 0x4, FLAG_BUTTONS = 0x8 };

    // Property accessors.
    void setParamObject(cScenarioParam* param);
    cAreaHitShapeData* getShapeObject() const { return nullptr; }
    cAreaHit* getAreaHitObject() const { return mpAreaHit; }
    const char* getNameText() const { return mName.getText(); }
    void setNameText(const KxString& name) { mName = name; }
    uint32_t getPriority() const;
    void setPriority(uint32_t value);
    uint32_t getTaskType() const;
    void setTaskType(uint32_t value);
    uint32_t getBootType() const;
    void setBootType(uint32_t value);

    bool wasDetected() const;
    bool maskMatches(uint32_t mask) const;
    void runTask();
    void fire();
    void stepButtons(bool once);

    cScenarioParam* mpParam = nullptr;
    cAreaHit* mpAreaHit = nullptr;
    cScenarioArg* mpArg = nullptr;
    cActionButtonEntry* mpButton[kPlayerCount] = {};
    TaskFn mpTask = nullptr;
    EndFn mpEnd = nullptr;
    DetectTaskFn mpDetectTask = nullptr;
    uint32_t mStatus = 0;
    uint32_t mLastHitMask = 0;
    uint32_t mFlags = 0;
    bool mbStepDuringStop = false;
    KxString mName;
};
