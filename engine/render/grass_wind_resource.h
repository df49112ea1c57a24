#pragma once
#include <cstdint>

#include "engine/framework/resource.h"

// A grass-wind animation ("grw"): how long it runs, whether it loops or
// kills its unit at the end and the unit's drawing priority. Effect lists
// name one per force element. Only the fixed header is read so far; the
// animated parameter sets after it are not.
class rGrassWind : public cResource {
    KX_DTI_DECLARE(rGrassWind)

public:
    static constexpr uint16_t kVersion = 3396;
    static constexpr uint32_t kHeaderSize = 26;
    static constexpr uint32_t kAttr = 18;

    rGrassWind();
    ~rGrassWind() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "grw"; }
    // False for a short header or another magic or version.
    bool load(KxStream* stream) override;

    uint32_t mMaxFrame = 100;
    uint32_t mDTI = 0;
    bool mLoop = false;
    bool mAutoDeath = false;
    uint32_t mPriority = 127;
};
