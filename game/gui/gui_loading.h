#pragma once
#include <cstdint>

#include "engine/framework/unit.h"

// The loading indicator screen, shown while a stage loads. So far a least form: the
// bytes the main system sets and its opening.
class uGUILoading : public cUnit {
    KX_DTI_DECLARE(uGUILoading)

public:
    // Opens the screen (mode 1: at once).
    virtual void open(int32_t mode) { mOpenMode = mode; }

    bool mVisible = false;
    uint8_t mOption = 0;
    int32_t mKind = 0;
    int32_t mOpenMode = 0;
};
