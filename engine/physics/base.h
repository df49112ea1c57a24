#pragma once

#include "engine/core/object/object.h"

namespace nPhysics {

// Abstract root of the physics objects (rigid bodies, constraints): only
// the object header, no members and no registered properties.
class Base : public KxObject {
    KX_DTI_DECLARE(Base)

public:
    ~Base() override = default;

protected:
    Base() = default;
};

} // namespace nPhysics
