#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/object/object.h"

// Links of a placement to placed units by layout id. So far a least form:
// the targets as data.
class cLinkUnit : public KxObject {
    KX_DTI_DECLARE(cLinkUnit)

public:
    // One placed unit by its layout id.
    struct cTarget {
        int32_t mStageNo = -1;
        uint16_t mGroup = 255;
        int16_t mId = -1;
    };

    cLinkUnit() = default;
    ~cLinkUnit() override = default;

    std::vector<cTarget> mTargets;
};
