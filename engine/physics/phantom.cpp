#include "engine/physics/phantom.h"

#include <bit>

#include "engine/physics/pair_contact.h"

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

void Phantom::notifyUpdate()
{
    if (mpUserData && mpUpdate)
        mpUpdate(mpUserData);
}

bool Phantom::canReport() const
{
    return mpUserData && mpReport && mShape.mType != Shape::TYPE_NONE;
}

ContactPoint Phantom::closestContact(const ShapeList& body) const
{
    ContactPoint best;
    best.mRows[0].w = 1000.0f;
    for (uint32_t i = 0; i < body.mCount && i < ShapeList::kCapacity; ++i) {
        ContactPoint contact;
        const Shape& shape = body.mShapes[i];
        if (!collidePair(mShape, shape, &contact) || !(contact.getDistance() < best.getDistance()))
            continue;
        best = contact;
        best.mRows[1].w = std::bit_cast<float>((shape.mMaterial & 0xFFFF) << 16);
        best.mRows[2].w = 0.0f;
    }
    return best;
}

void Phantom::report(RigidBody* body, const ContactPoint& contact) const
{
    mpReport(mpUserData, body, contact);
}

void Phantom::tick()
{
    if (mFlags & kLimitedLifetime) {
        if (mRemainingSteps > 0)
            --mRemainingSteps;
        else
            mActive = 0;
    }
    if (mpUserData && mpTick)
        mpTick(mpUserData);
}

} // namespace nPhysics
