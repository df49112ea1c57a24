#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/framework/resource.h"

class cUnit;

// A grass-wind animation ("grw"): how long it runs, whether it loops or
// kills its unit at the end and the unit's drawing priority. Effect lists
// name one per force element. Only the fixed header is read so far; the
// animated parameter sets after it are not (mParams holds the parameters
// in memory). Grass effect units bind a 32-entry parameter set to it and
// advance that set's animation.
class rGrassWind : public cResource {
    KX_DTI_DECLARE(rGrassWind)

public:
    static constexpr uint16_t kVersion = 3396;
    static constexpr uint32_t kHeaderSize = 26;
    static constexpr uint32_t kAttr = 18;

    static constexpr uint32_t kParamNum = 32;

    // One entry of a wind parameter set: its name, its value and the
    // animation state kept with it (the frames it has been advanced by).
    struct Param {
        std::string mName;
        float mValue = 0.0f;
        float mTime = 0.0f;
    };
    using ParamSet = Param[kParamNum];

    rGrassWind();
    ~rGrassWind() override;

    // Fills the set from the resource's parameters (the rest emptied) for
    // the unit, its animation restarted.
    void bind(ParamSet& set, cUnit* unit) const;
    // Moves the set's animation by step frames.
    void advance(ParamSet& set, float step) const;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "grw"; }
    // False for a short header or another magic or version.
    bool load(KxStream* stream) override;

    uint32_t mMaxFrame = 100;
    uint32_t mDTI = 0;
    bool mLoop = false;
    bool mAutoDeath = false;
    uint32_t mPriority = 127;
    std::vector<Param> mParams;
};
