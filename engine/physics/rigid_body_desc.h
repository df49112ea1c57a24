#pragma once

#include <cstdint>

#include "engine/physics/inertia_tensor.h"
#include "engine/physics/mass.h"
#include "engine/physics/shape_list.h"

namespace nPhysics {

// Construction record of one rigid body, built on the stack by the body
// set-up: up to four shapes accumulate their mass and inertia here before
// the body copies what it needs.
struct RigidBodyDesc {
    // Flag bits of the add operations.
    enum Flag : uint32_t {
        FLAG_SHAPE = 1,   // append the shape to the shape list
        FLAG_INERTIA = 2, // add the shape's tensor
        FLAG_MASS = 4,    // add the shape's mass
    };

    RigidBodyDesc() = default;
    RigidBodyDesc(const RigidBodyDesc&) = delete;
    RigidBodyDesc& operator=(const RigidBodyDesc&) = delete;

    // Each adds one shape of the given density; a fifth shape is ignored.
    void addSphere(const KxGeomSphere& shape, float density, int16_t attribute, uint32_t flags);
    void addCapsule(const KxGeomCapsule& shape, float density, int16_t attribute, uint32_t flags);
    void addCylinder(const KxGeomCylinder& shape, float density, int16_t attribute, uint32_t flags);
    void addBox(const KxGeomOBB& shape, float density, int16_t attribute, uint32_t flags);

    InertiaTensor mInertia;
    ShapeList mShapeList;
    // The body's start pose and velocities (per second).
    KxVector3 mPosition;
    KxQuaternion mOrientation;
    KxVector3 mLinearVelocity;
    KxVector3 mAngularVelocity;
    Mass mMass;
    // The body's worker flags.
    uint32_t mFlags = 0;
    // Speed limits per step; the angular one defaults to 170 degrees.
    float mLinearSpeedLimit = 0.0f;
    float mAngularSpeedLimit = 2.9670596f;
    // Fractions of the speed lost per second, 0 to 1.
    float mLinearDamping = 0.0f;
    float mAngularDamping = 0.0f;
    float mStaticFriction = 0.0f;
    float mKineticFriction = 0.0f;
    float mRestitution = 0.0f;
};

} // namespace nPhysics
