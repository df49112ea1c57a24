#pragma once
#include <cstdint>

#include "engine/ai/system/ai_object.h"
#include "engine/core/base/array.h"

class cAISubsystemComponent;

// Decides which of a set of components run and drives their begin, step,
// end, suspend and resume. Holds the components without owning them: the
// subsystem does.
class cAISubsystemComponentController : public cAIObject {
    KX_DTI_DECLARE(cAISubsystemComponentController)

public:
    cAISubsystemComponentController();
    ~cAISubsystemComponentController() override;
    cAISubsystemComponentController(const cAISubsystemComponentController&) = delete;
    cAISubsystemComponentController& operator=(const cAISubsystemComponentController&) = delete;

    void registerProperties(KxPropertyList* list) override;
    virtual void initAll();
    virtual void resetAll();
    virtual void stepAll() {}
    virtual void postStepAll() {}
    virtual void auxStepAll() {}

    // Appends; a full list grows by 16 places.
    void add(cAISubsystemComponent* component);
    uint32_t getComponentNum() const { return mComponentList.getLength(); }
    cAISubsystemComponent* getComponent(uint32_t i) const;
    uint32_t getCapacity() const { return mComponentList.getCapacity(); }

    // Present, active and not excluded.
    static bool isEligible(const cAISubsystemComponent* component);

protected:
    KxArray mComponentList;

private:
    KxObject* getComponentObject(uint32_t i);
    uint32_t getComponentCount() { return getComponentNum(); }
};

// Runs every eligible component; the root controller of every brain.
class cAISubsystemComponentControllerMultiProcess : public cAISubsystemComponentController {
    KX_DTI_DECLARE(cAISubsystemComponentControllerMultiProcess)

public:
    // Active components end, reset and begin again at the next step.
    void resetAll() override;
    void stepAll() override;
    void postStepAll() override;
    void auxStepAll() override;
};

// Runs exactly one selected component. A switch is requested by a call and
// carried out by the next stepAll.
class cAISubsystemComponentControllerSelectOne : public cAISubsystemComponentController {
    KX_DTI_DECLARE(cAISubsystemComponentControllerSelectOne)

public:
    // select options.
    static constexpr uint32_t SELECT_KEEP_RUNNING = 0x1; // no begin for the running one
    static constexpr uint32_t SELECT_NO_CLEAR = 0x2;     // a refused selection requests no switch

    void resetAll() override;
    void stepAll() override;
    void postStepAll() override;
    void auxStepAll() override;

    void select(cAISubsystemComponent* component, uint32_t options);
    void selectById(uint32_t id, uint32_t options);
    void deselectAll();
    void stopNow();
    // The current component's id while it is present and active, else 0.
    uint32_t getCurrentID() const;
    bool isPendingActive() const;
    bool isCurrent(uint32_t id) const;
    bool hasActiveCurrent() const;

    cAISubsystemComponent* getCurrent() const { return mpCurrent; }
    cAISubsystemComponent* getPending() const { return mpPending; }
    bool isChangeRequested() const { return mbChangeRequested; }

protected:
    void setOnlyActive(cAISubsystemComponent* component);

    bool mbChangeRequested = false;
    cAISubsystemComponent* mpPending = nullptr;
    cAISubsystemComponent* mpCurrent = nullptr;
};

// Runs the current level of a stack of components (component i is level
// i, level 0 the top); the levels above stay active but suspended.
class cAISubsystemComponentControllerHierarchy : public cAISubsystemComponentController {
    KX_DTI_DECLARE(cAISubsystemComponentControllerHierarchy)

public:
    void registerProperties(KxPropertyList* list) override;
    void resetAll() override;
    void stepAll() override;
    void postStepAll() override;
    void auxStepAll() override;

    void descend();
    void ascend();

    uint32_t getLevel() const { return mLevel; }
    cAISubsystemComponent* getCurrent() const { return mpCurrent; }
    cAISubsystemComponent* getPending() const { return mpPending; }
    bool hasCurrent() const { return mpCurrent || mpPending; }

private:
    bool mbChangeRequested = false;
    cAISubsystemComponent* mpPending = nullptr;
    cAISubsystemComponent* mpCurrent = nullptr;
    uint32_t mLevel = 0;
};
