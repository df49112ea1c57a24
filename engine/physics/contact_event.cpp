#include "engine/physics/contact_event.h"

namespace nPhysics {

void ContactEvent::set(const SolverBody& stateA, const SolverBody& stateB)
{
    mPositionA = KxVector4(stateA.getPosition(), 0.0f);
    mPositionB = KxVector4(stateB.getPosition(), 0.0f);
    mOrientationA = stateA.mOrientation;
    mOrientationB = stateB.mOrientation;
    mLinearVelocityA = KxVector4(stateA.getLinearVelocity(), 0.0f);
    mLinearVelocityB = KxVector4(stateB.getLinearVelocity(), 0.0f);
    mAngularVelocityA = KxVector4(stateA.getAngularVelocity(), 0.0f);
    mAngularVelocityB = KxVector4(stateB.getAngularVelocity(), 0.0f);
}

} // namespace nPhysics
