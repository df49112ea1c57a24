#pragma once
#include <cstdint>

#include "engine/framework/unit.h"

// The saving indicator screen, shown while the game saves. So far a least form: the
// bytes the main system sets and its opening.
class uGUISaving : public cUnit {
    KX_DTI_DECLARE(uGUISaving)

public:
    // Opens the screen (mode 1: at once).
    virtual void open(int32_t mode) { mOpenMode = mode; }

    bool mVisible = false;
    uint8_t mOption = 0;
    int32_t mKind = 0;
    int32_t mOpenMode = 0;
};
