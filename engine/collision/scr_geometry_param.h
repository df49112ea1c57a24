#pragma once
#include <cstdint>

#include "engine/collision/common_filter.h"
#include "engine/core/object/object.h"

namespace nCollision {

// The scroll-collision parameters that geometry documents hang on their
// geometries as add-on objects: a unit taking the geometries copies them
// into its own entries. Per geometry: the attribute word and four user
// words of its attribute record.
class cScrGeometryParam : public KxObject {
    KX_DTI_DECLARE(cScrGeometryParam)

public:
    static constexpr uint32_t kUserAttrNum = 4;

    cScrGeometryParam() = default;
    void registerProperties(KxPropertyList* list) override;

    uint32_t mAttr = 0x3FFFFFFF;
    uint32_t mUserAttr[kUserAttrNum] = {};
};

// Per geometry array (or group): the type bits and group the unit takes.
class cScrGeometryGroupParam : public KxObject {
    KX_DTI_DECLARE(cScrGeometryGroupParam)

public:
    cScrGeometryGroupParam() = default;
    void registerProperties(KxPropertyList* list) override;

    cScrCommonFilter mFilter;
};

} // namespace nCollision
