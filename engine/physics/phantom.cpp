#include "engine/physics/phantom.h"

namespace nPhysics {

void Phantom::applyPending()
{
    if (!mPendingUpdate)
        return;
    mShape = mPendingShape;
    mPendingUpdate = 0;
}

void Phantom::setPendingShape(const Shape& shape)
{
    mPendingShape = shape;
    mPendingUpdate = 1;
}

} // namespace nPhysics
