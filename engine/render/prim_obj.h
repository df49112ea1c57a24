#pragma once
#include "engine/core/object/object.h"

// The common base of the primitive system's classes: one type record whose
// memory category they all allocate from.
class cPrimObj : public KxObject {
    KX_DTI_DECLARE(cPrimObj)

public:
    ~cPrimObj() override = default;
};
