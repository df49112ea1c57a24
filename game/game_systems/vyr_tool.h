#pragma once
#include "engine/framework/tool.h"

// The game's tool system: the engine's with 64 KiB of work memory, made
// alike by the main system and by its type record.
class sVyrTool : public sTool {
    KX_DTI_DECLARE(sVyrTool)

public:
    static constexpr uint32_t kWorkSize = 0x10000;

    sVyrTool() : sTool(kWorkSize) {}
};
