#pragma once
#include <cstdint>

#include <vector>

#include "engine/framework/system.h"

// The light linker: the light and post-effect settings of the current
// area. So far a least form: the current setting's day-phase boundaries,
// which the game clock reads.
class uLight;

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

    // The lights linked to a model, first in its list: up to limit into
    // out; the count. So far the linked lights are the list below.
    uint32_t selectLights(uLight** out, uint32_t limit) const;
    // Whether linked lighting lets local lights reach a model out of range.
    bool isRangeOverridden() const { return mbRangeOverride; }

    std::vector<uLight*> mLinkedLights;
    bool mbRangeOverride = false;

    // Gives back what the frame's drawing held; the main system's release.
    virtual void releaseFrameResources() {}

    static sLightLinker* mpInstance;

private:
    const Setting* mpCurrent = nullptr;
};
