#pragma once
#include <cstdint>

#include "engine/framework/system.h"

// The light linker: the light and post-effect settings of the current
// area. So far a least form: the current setting's day-phase boundaries,
// which the game clock reads.
class sLightLinker : public cSystem {
    KX_DTI_DECLARE(sLightLinker)

public:
    static constexpr uint32_t kPhaseValueCount = 16;

    // Eight boundaries as hour and minute pairs.
    struct Setting {
        int32_t mPhase[kPhaseValueCount] = {};
    };

    sLightLinker();
    ~sLightLinker() override;

    // Null while the area has none; the setting stays with its owner.
    const Setting* getCurrentSetting() const { return mpCurrent; }
    void setCurrentSetting(const Setting* setting) { mpCurrent = setting; }

    // Gives back what the frame's drawing held; the main system's release.
    virtual void releaseFrameResources() {}

    static sLightLinker* mpInstance;

private:
    const Setting* mpCurrent = nullptr;
};
