#pragma once
#include <cstdint>

#include "engine/collision/geometry_joint_group.h"
#include "engine/framework/unit.h"

class rGeometry3;
namespace nCollision {
class cCollisionNodeObject;
}
class uModel;

// Shows one group of a "geo3" set, chosen by unique id or by position,
// bound to the joints of a model, and copies it every frame into a collider
// node of the user's choice, which the unit then owns. One reference is held
// on the set.
class uGeometry3 : public cUnit {
    KX_DTI_DECLARE(uGeometry3)

public:
    // What the collider node and its geometries get as user objects.
    enum UserPtrUseMode : uint32_t { USER_GEOMETRY = 0, USER_NONE = 1, USER_DATA = 2 };

    uGeometry3();
    // Releases the set; deletes the collider node.
    ~uGeometry3() override;

    void registerProperties(KxPropertyList* list) override;
    // The group follows its model's joints, then the collider node takes
    // its geometries.
    void move() override;
    const char* getName() override { return "uGeometry3"; }
    // Units without a model only: a zero origin puts the chosen group's
    // authored shapes back, any other moves every shape.
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;

    void setResource(rGeometry3* resource);
    rGeometry3* getResource() const { return mpRGeometry; }
    // Choose a group; an id or position that names none changes nothing.
    void setUseGroupID(int32_t id);
    void setUseGroupIndex(int32_t index);
    // Copies the chosen group in again, keeping the model.
    void restoreGeometry();
    // By unique id or by position as mFlgUseGroupID says; null without a
    // set.
    nCollision::cGeometryJointGroup* getUseGroup() const;
    uModel* getAttachModel() const { return mGeometryGroup.getModel(); }
    void setAttachModel(uModel* model) { mGeometryGroup.setModel(model); }
    // Takes ownership; the previous node is deleted.
    void setColliderNode(nCollision::cCollisionNodeObject* node);
    nCollision::cCollisionNodeObject* getColliderNode() const { return mpColliderNode; }

    nCollision::cGeometryJointGroup mGeometryGroup;
    int32_t mUseGroupID = -1;
    int32_t mUseGroupIndex = -1;
    bool mFlgUseGroupID = true;
    uint32_t mUserPtrUseMode = USER_GEOMETRY;

private:
    void copyIntoColliderNode();
    KxObject* getModelObject() const;
    void setModelObject(KxObject* object);
    KxObject* getResourceObject() const;
    void setResourceObject(KxObject* object);
    KxObject* getNodeObject() const;
    void setNodeObject(KxObject* object);
    uint32_t getUseGroupIDValue() const { return uint32_t(mUseGroupID); }
    void setUseGroupIDValue(uint32_t id) { setUseGroupID(int32_t(id)); }
    uint32_t getUseGroupIndexValue() const { return uint32_t(mUseGroupIndex); }
    void setUseGroupIndexValue(uint32_t index) { setUseGroupIndex(int32_t(index)); }

    rGeometry3* mpRGeometry = nullptr;
    nCollision::cCollisionNodeObject* mpColliderNode = nullptr;
};
