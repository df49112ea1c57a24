#pragma once
#include <cstdint>

#include "engine/math/primitives.h"

class KxGeometry;

namespace nCollision {

// How a shape kept in a joint's space is placed in the world: the matrices
// of its two joints, the model's scale, the attach mode and the start of a
// swept sphere's sweep. The joint geometries and the ride-on geometries
// fill one from their model and read world shapes from local ones, or write
// local shapes that give a world shape. A value of the caller's stack.
class cAttachPlacement {
public:
    // Modes: 0 the model, 1 joint translations, 2 joint matrices, 3 the
    // joint positions, 4 a capsule spanning the joints; other values leave
    // the shape where it is (radius and extents still scaled).
    static constexpr uint32_t kModeModel = 0;
    static constexpr uint32_t kModeTranslate = 1;
    static constexpr uint32_t kModeMatrix = 2;
    static constexpr uint32_t kModeJointPos = 3;
    static constexpr uint32_t kModeSpan = 4;

    // Without a model the world shape is the local one.
    bool mbModel = false;
    uint32_t mMode = 0;
    KxMatrix44 mJoint0;
    KxMatrix44 mJoint1;
    // Component-wise scale of extents and the largest one, of radii.
    KxVector3 mScale{1.0f, 1.0f, 1.0f};
    float mMaxScale = 1.0f;
    // Where a swept sphere was at the last refresh.
    KxVector3 mBeforePos;
    // In the other modes a written sphere takes the world centre (joint
    // geometries) or keeps its local one.
    bool mbOtherModeSetsCentre = false;

    KxSphere worldSphere(const KxSphere& local) const;
    KxCapsule worldCapsule(const KxCapsule& local) const;
    KxCylinder worldCylinder(const KxCylinder& local) const;
    KxCapsule worldSweptSphere(const KxCapsule& local) const;
    KxOBB worldOBB(const KxOBB& local) const;

    // The local shape that gives world; local is the shape as it stands.
    KxSphere localSphere(const KxSphere& world, const KxSphere& local) const;
    KxCapsule localCapsule(const KxCapsule& world, const KxCapsule& local) const;
    KxCylinder localCylinder(const KxCylinder& world, const KxCylinder& local) const;
    // Both points become the local end point of world's second point; the
    // sweep restarts there (outBefore). Modes that keep the shape keep it.
    KxCapsule localSweptSphere(const KxCapsule& world, const KxCapsule& local, KxVector3* outBefore) const;
    KxOBB localOBB(const KxOBB& world, const KxOBB& local) const;

    // By shape object: the world shape of a local shape of the kind, else
    // the default one (radius and extents 0.1 without a local shape, 1 for
    // a shape of another kind).
    KxSphere getWorldSphere(const KxGeometry* local) const;
    KxCapsule getWorldCapsule(const KxGeometry* local) const;
    KxCylinder getWorldCylinder(const KxGeometry* local) const;
    KxOBB getWorldOBB(const KxGeometry* local) const;
    KxCapsule getWorldSweptSphere(const KxGeometry* local) const;
    // Writes the local shape that gives world; nothing for a local shape
    // of another kind or none.
    void setWorldSphere(KxGeometry* local, const KxSphere& world) const;
    void setWorldCapsule(KxGeometry* local, const KxCapsule& world) const;
    void setWorldCylinder(KxGeometry* local, const KxCylinder& world) const;
    void setWorldOBB(KxGeometry* local, const KxOBB& world) const;
    void setWorldSweptSphere(KxGeometry* local, const KxCapsule& world, KxVector3* outBefore) const;

    // The world shape into attach (a shape of local's class); a swept
    // sphere first moves outBefore to where attach ended and sweeps from
    // there. False for kinds without a placement: the caller copies.
    bool refresh(const KxGeometry* local, KxGeometry* attach, KxVector3* outBefore) const;
    // A swept sphere's world shape with both points at its end.
    void resetSweep(const KxGeometry* local, KxGeometry* attach, KxVector3* outBefore) const;
    // The box of the world shape; false for kinds without a placement.
    bool getWorldBox(const KxGeometry* local, KxAABB* out) const;

private:
    // The span capsule between the two joints.
    KxCapsule span(float r) const;
    float worldRadius(float r) const { return r * mMaxScale; }
    float localRadius(float r) const { return r / mMaxScale; }
};

} // namespace nCollision
