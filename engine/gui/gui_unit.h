#pragma once
#include <cstdint>

#include "engine/framework/coord.h"

namespace nGUI {

// An x and y factor of a screen scale mode.
struct ScreenScale {
    float x = 1.0f;
    float y = 1.0f;
};

} // namespace nGUI

// A unit that plays one GUI layout. This form holds what layout object
// trees ask of their owner: the screen scales of the resolution-adjust
// modes and the hook that receives their events.
class uGUI : public uCoord {
    KX_DTI_DECLARE(uGUI)

public:
    static constexpr uint32_t kScreenScaleNum = 11;

    uGUI() = default;

    // The pair of a resolution-adjust mode; modes 11-15, which name no
    // pair, read mode 1's (no scaling).
    nGUI::ScreenScale getScreenScale(uint32_t mode) const { return mScreenScale[mode < kScreenScaleNum ? mode : 1]; }
    void setScreenScale(uint32_t mode, nGUI::ScreenScale scale)
    {
        if (mode < kScreenScaleNum)
            mScreenScale[mode] = scale;
    }

    // An event property of an object tree was called: the tree's owning
    // instance, its animation record and the event's argument.
    virtual void onObjectEvent(uint32_t instanceId, uint32_t animationId, uint32_t argument);

protected:
    nGUI::ScreenScale mScreenScale[kScreenScaleNum];
};
