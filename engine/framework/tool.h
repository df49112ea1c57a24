#pragma once
#include <cstdint>

#include "engine/framework/tool_base.h"

// The engine's tool system: the tool base with the size of its work memory.
// Only the game's subclass is made.
class sTool : public sToolBase {
    KX_DTI_DECLARE(sTool)

public:
    explicit sTool(uint32_t size) : sToolBase(size) {}
};
