#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"
#include "engine/math/vector.h"

// A set of occluder quads loaded with a stage. So far the quads the
// occluder system reads; reading the file comes with the occluder units.
class rOccluder : public cResource {
    KX_DTI_DECLARE(rOccluder)

public:
    // One quad: its corners in order around it.
    struct cQuad {
        KxVector4 mCorner[4] = {};
    };

    rOccluder();
    ~rOccluder() override;

    uint32_t getQuadNum() const { return uint32_t(mQuads.size()); }

    std::vector<cQuad> mQuads;
};
