#pragma once
#include <cstdint>

#include "engine/collision/attach_placement.h"
#include "engine/collision/geometry.h"

class uModel;

namespace nCollision {

// A geometry that rides on a model's skeleton: its shape is kept in a
// joint's space (the local shape) and the world shape (the attach geometry,
// owned) follows the joints by the attach mode. Groups hand it their model
// and refresh it every frame; it may carry four user words and an owned
// user object of the class its group names.
class cGeometryJoint : public cGeometry {
    KX_DTI_DECLARE(cGeometryJoint)

public:
    // Joint numbers standing for the model itself.
    static constexpr uint32_t kModelJoint = 0xFFFFFFFF;
    static constexpr uint32_t kModelJointAlt = 0xFFFFFFFE;

    cGeometryJoint() = default;
    ~cGeometryJoint() override;

    void registerProperties(KxPropertyList* list) override;
    // With a local shape and active: the world shape, then the box.
    void update() override;
    // The plain copy, the world shape, attach settings, the free object and
    // the model; nothing for a source of another class.
    void copy(const cObjectBase* source) override;
    // Switching on refreshes the world shape.
    void setActive(bool active) override;
    // The box of the world shape as the getters give it.
    void updateAABB() override;
    void onGeometryChanged() override;
    // An owned shape of the type stays; otherwise a default one of the type.
    KxGeometry* setGeometryType(uint32_t type) override;
    // copy, then with copyFreeWords the four words, with copyFreeObject the
    // free object (values into one of the same class, else a clone).
    virtual void copyFrom(const cGeometryJoint* source, bool copyFreeWords, bool copyFreeObject);

    // Identity without a model. Mode 0 (and the model's joint numbers in
    // modes 1-4): the model's rotation and world position; modes 1-4: the
    // joint's world matrix, identity for a number without a joint.
    KxMatrix44 getJointMatrix(uint32_t jointNo) const;
    KxVector3 getModelScale() const;
    float getMaxScale() const;

    KxSphere getWorldSphere() const;
    KxCapsule getWorldCapsule() const;
    KxCylinder getWorldCylinder() const;
    KxOBB getWorldOBB() const;
    KxCapsule getWorldSweptSphere() const;
    void setWorldSphere(const KxSphere& world);
    void setWorldCapsule(const KxCapsule& world);
    void setWorldCylinder(const KxCylinder& world);
    void setWorldOBB(const KxOBB& world);
    void setWorldSweptSphere(const KxCapsule& world);

    // Nothing without a local shape, an attach geometry or when inactive.
    void updateWorldGeometry();
    // A swept sphere's sweep restarts where it is now.
    void resetSweep();
    // The centre of the world shape; zero without one.
    KxVector3 getWorldCenter() const;
    // Moves the world shape so that its centre lies at point.
    void setWorldCenter(const KxVector3& point);
    // Keeps a free object of that class (or none for none); otherwise
    // replaces it by a new one of the class.
    void setFreeObjectClass(const KxDTI* type);
    uint8_t getAttachMode() const { return mAttachMode; }
    void setAttachMode(uint8_t mode) { mAttachMode = mode; }

    KxGeometry* mpAttachGeometry = nullptr;
    uint8_t mAttachMode = 0;
    uint32_t mJointNo[2] = {kModelJoint, kModelJoint};
    bool mFlgModelScale = true;
    uint32_t Free0 = 0;
    uint32_t Free1 = 0;
    uint32_t Free2 = 0;
    uint32_t Free3 = 0;
    KxObject* mpFreeObject = nullptr;
    KxVector3 mBeforeAttachPos0;
    uModel* mpModel = nullptr;
    uint32_t ID = 0xFFFFFFFF;

private:
    cAttachPlacement getPlacement() const;
    uint32_t getTypeWord() const;
    void setTypeWord(uint32_t type) { setGeometryType(type); }
    KxSphere getWorldSweptEnd() const;
    void setWorldSweptEnd(const KxSphere& end);
    uint32_t getJoint0() const { return mJointNo[0]; }
    void setJoint0(uint32_t no) { mJointNo[0] = no; }
    uint32_t getJoint1() const { return mJointNo[1]; }
    void setJoint1(uint32_t no) { mJointNo[1] = no; }
};

} // namespace nCollision
