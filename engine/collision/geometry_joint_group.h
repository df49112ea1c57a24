#pragma once
#include <cstdint>

#include "engine/collision/collision_node.h"
#include "engine/math/collision_util/dti_object.h"

class uModel;

namespace nCollision {

class cGeometryJoint;

// The rule that switches a joint geometry group by the motion sequence bits
// of its model: the bits of one page of one motion layer, seen since the
// last evaluation, tested against a target mask.
class cMotionSequenceSupport : public KxObject {
    KX_DTI_DECLARE(cMotionSequenceSupport)

public:
    // Rules: 1 the bits equal the target, 2 they share a bit, 3 they
    // differ, 4 they share none; other values always pass.
    void registerProperties(KxPropertyList* list) override;
    // True when the group is to be active. False for a model without a
    // motion list and for a layer or page it cannot have.
    bool evaluate(const uModel& model);

    bool mFlgActive = true;
    uint32_t Rule = 2;
    uint32_t MotionListNo = 0;
    uint32_t SequencePageNo = 0;
    uint32_t mTargetSequenceBit = 0;
    uint32_t mNowSequenceBit = 0;
    uint32_t mTargetBeforeMotionNo = 0;
    float mTargetBeforeMotionFrame = 0.0f;
};

// A collision node of joint geometries for one model: hands them the model,
// drops it when the model stops being active, switches itself by an owned
// motion sequence rule, and carries user words, an owned user object, a
// table of unique ids and the class of the user object of its geometries.
class cGeometryJointGroup : public cCollisionNode {
    KX_DTI_DECLARE(cGeometryJointGroup)

public:
    cGeometryJointGroup();
    ~cGeometryJointGroup() override;

    void registerProperties(KxPropertyList* list) override;
    // Drops a model no longer active, applies the rule, then the node update.
    void update() override;
    // copyGroupFrom(source, false, true, true).
    void copy(const cObjectBase* source) override;
    // Switching on restarts every sweep and refreshes every world shape.
    void setActive(bool active) override;
    // copyGroupFrom(source, copyGeometries, true, true).
    void copyFrom(const cCollisionNode* source, bool keepEditDTI, bool copyGeometries) override;
    // New geometries get the group's model and free object class.
    int32_t createGeometry(const KxGeometry* shape, bool copyShape) override;
    int32_t insertGeometry(const KxGeometry* shape, uint32_t index, bool copyShape) override;
    void prepareGeometry(uint32_t index);
    void copyGroupFrom(const cGeometryJointGroup* source, bool copyGeometries, bool copyFreeWords, bool copyFreeObject);

    // Every geometry takes the model and refreshes, then restarts its sweep.
    void setModel(uModel* model);
    uModel* getModel() const { return mpModel; }

    uint32_t getUniqueID(uint32_t i) const { return i < mUniqueIDNum ? mpUniqueID[i] : 0; }
    void setUniqueID(uint32_t value, uint32_t i);
    uint32_t getUniqueIDNum() const { return mUniqueIDNum; }
    // A new count gives new storage (zeroed) for that many values.
    void resizeUniqueID(uint32_t count);

    uint32_t Free0 = 0;
    uint32_t Free1 = 0;
    uint32_t Free2 = 0;
    uint32_t Free3 = 0;
    KxObject* mpFreeObject = nullptr;
    uint32_t ID = 0xFFFFFFFF;
    cMotionSequenceSupport* mpMotionSequenceSupport = nullptr;
    KxCollisionUtil::KxDtiObject mGeometryFreeObjectDTI;

private:
    cGeometryJoint* jointAt(uint32_t index) const;
    KxObject* getSupportRef() const { return mpMotionSequenceSupport; }
    void setSupportRef(cMotionSequenceSupport* support);
    KxObject* getFreeRef() const { return mpFreeObject; }
    void setFreeRef(KxObject* object);

    uModel* mpModel = nullptr;
    uint32_t* mpUniqueID = nullptr;
    uint32_t mUniqueIDNum = 0;
};

} // namespace nCollision
