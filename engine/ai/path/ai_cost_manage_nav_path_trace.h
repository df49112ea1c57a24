#pragma once
#include <cstdint>

#include "engine/ai/path/ai_nav_path_trace.h"
#include "engine/ai/path/ai_sv_path_finding.h"

class cAISvPathCostManager;

// A navigation trace whose searches add the extra node costs of a path
// cost manager for the cost kinds it selects. Owned by enemy intelligence;
// the manager is not owned.
class cAICostManageNavPathTrace : public cAINavPathTrace {
    KX_DTI_DECLARE(cAICostManageNavPathTrace)

public:
    cAICostManageNavPathTrace() = default;
    explicit cAICostManageNavPathTrace(cAISvPathCostManager* manager) : mpCostManager(manager) {}
    ~cAICostManageNavPathTrace() override;
    cAICostManageNavPathTrace(const cAICostManageNavPathTrace&) = delete;
    cAICostManageNavPathTrace& operator=(const cAICostManageNavPathTrace&) = delete;

    // Cells get the managed costs; areas only the navigation trace's hooks.
    void adjustCost(void* nodeObject, float* ioCost) override;

    // One cleared bit per kind of the manager; false without a manager.
    bool resetCostBits();
    bool allocateCostBits(uint32_t n);
    void releaseCostBits();
    // Selects or drops kind; nothing for a kind the manager lacks.
    void setCellBit(uint32_t kind, bool on);
    bool getCellBit(uint32_t kind) const;
    // The selected kinds' costs of the node, clamped, at least 1.0 in all,
    // then the navigation trace's own adjustment.
    void adjustNodeCost(const cAISvPathFinding::Node* node, float* ioCost);

    cAISvPathCostManager* mpCostManager = nullptr;
    uint32_t* mpCostBits = nullptr;
    uint32_t mNumberOfCostBitWord = 0;
};
