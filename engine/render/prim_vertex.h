#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/core/property/property_value.h"
#include "engine/math/vector.h"

namespace nPrim {

// One primitive vertex held as reflected properties (screen-space units
// keep their quad's corners this way). The mask chooses which members
// are registered.
class PrimVertex : public KxObject {
    KX_DTI_DECLARE(PrimVertex)

public:
    enum Member : uint32_t {
        POS = 1u << 0,
        COLOR = 1u << 1,
        SCALE = 1u << 2,
        HDR_INTENSITY = 1u << 3,
        BINORMAL = 1u << 4,
        TEX_COORD = 1u << 5,
        NORMAL = 1u << 6,
        TANGENT = 1u << 7,
    };

    explicit PrimVertex(uint32_t mask = 0xFFFFFFFF) : mMask(mask) {}
    ~PrimVertex() override = default;
    void registerProperties(KxPropertyList* list) override;

    KxPropertyValue::Float3 mPos;
    uint32_t mColor = 0;
    float mScale = 1.0f;
    uint32_t mHdrIntensity = 256;
    uint32_t mBinormal = 0;
    uint32_t mReserved0 = 0;
    float mTexCoordU = 0.0f;
    float mTexCoordV = 0.0f;
    uint32_t mReserved1 = 0;
    KxVector3 mNormal;
    KxVector3 mTangent;
    uint32_t mMask;
};

} // namespace nPrim
