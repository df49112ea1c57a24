#pragma once
#include <cstdint>

#include "engine/ai/path/ai_astar.h"

// The per-agent path object: searches a path-finding service's graph and
// follows the result. Registers with the dynamic path finding for the life
// of the trace so that it hears when the obstacle group it detours around
// changes.
class cAIPathTrace : public cAIAStar {
    KX_DTI_DECLARE(cAIPathTrace)

public:
    cAIPathTrace();
    ~cAIPathTrace() override;
    cAIPathTrace(const cAIPathTrace&) = delete;
    cAIPathTrace& operator=(const cAIPathTrace&) = delete;

    void registerProperties(KxPropertyList* list) override;

    bool mDynamicPathEnable = false;
    // The obstacle group entered last; -1 for none.
    int32_t mBoxIndex = -1;
    // Set by the dynamic path finding when that group changed.
    uint8_t mbDetourReset = 0;
};
