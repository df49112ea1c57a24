#pragma once
#include <cstdint>

#include "engine/collision/collision_node.h"
#include "engine/math/vector.h"

struct KxContactInfo;

namespace nCollision {

// What one node test found (the caller provides the record).
struct NodeTestResult {
    // The two nodes belong to different groups.
    uint8_t mbGroup = 0;
    // Their attribute masks share a bit.
    uint8_t mbAttribute = 0;
    // Their boxes overlap.
    uint8_t mbBox = 0;
    uint16_t mTestedNum = 0;
    uint16_t mHitNum = 0;
};

// The node that takes part in moving collision for an owner (a character's
// hit shapes, a scrolled unit): geometries that carry attribute, user id and
// user object, an owner with a set-up function called once per collision
// cycle, a group (equal groups never touch), an attribute mask (nodes touch
// only when their masks share a bit), a displacement for the moving tests
// and a user object, owned when AutoDelete is set (or when a record read
// created it). The owner is not owned.
class cCollisionNodeObject : public cCollisionNode {
    KX_DTI_DECLARE(cCollisionNodeObject)

public:
    // Member functions of an owner or a callback object. Derived classes'
    // functions are passed through static_cast.
    using SetupFunc = void (KxObject::*)();
    using HitFunc = void (KxObject::*)(cCollisionNodeObject* node, cCollisionNodeObject* other, uint32_t index,
                                       uint32_t otherIndex, KxContactInfo* contact, void* userData);
    using NodeFilterFunc = bool (KxObject::*)(cCollisionNodeObject* node, cCollisionNodeObject* other, void* userData);
    using PairFilterFunc = bool (KxObject::*)(cCollisionNodeObject* node, cCollisionNodeObject* other, uint32_t index,
                                              uint32_t otherIndex, void* userData);

    // The pair tests of checkNode.
    enum TestKind : uint32_t {
        TEST_OVERLAP = 0,
        TEST_CONTACT = 1,
        TEST_CONTACT_CONVEX = 2,
        TEST_SWEEP = 3,
        TEST_SWEEP_BOTH = 4,
    };

    cCollisionNodeObject();
    ~cCollisionNodeObject() override;

    void registerProperties(KxPropertyList* list) override;
    // The node record; u32 Attribute, u32 mUserValue, u8 AutoDelete, u8
    // has-user-data and, when 1, the user object (u32 type id and a "QFS"
    // object). False for a user object that cannot be created or loaded.
    bool read(KxStreamReader& reader, KxStream& stream) override;
    bool write(KxStreamWriter& writer, KxStream& stream) override;
    // The node copy, then each geometry's attribute, user id and user
    // object, then Owner, mpSetupFunc, Group, Attribute, mMove, mUserValue
    // and the user object. An owned user object is cloned for the copy,
    // which owns the clone; a shared one is shared.
    void copy(const cObjectBase* source) override;
    // Calls the owner's set-up function the first time in a cycle.
    void setup() override;
    // Hook for derived nodes to insert members in the middle of
    // registerProperties.
    virtual void registerExtraProperties(KxPropertyList*) {}

    // setup that tells whether this call brought the node up to date: of
    // several threads only one gets true.
    bool setupOnce();
    // False when updated in this cycle; otherwise true, marking it when
    // mark is set.
    bool checkUpdate(bool mark);
    // Deletes the current object when owned, then stores object
    // (AutoDelete unchanged).
    void setUserData(KxObject* object);
    bool ownsUserData() const { return AutoDelete || mbUserLoaded; }

    // Tests this node's active geometries against other's by testKind; hit
    // calls hitFunc on callbackObject. The node filter may refuse the pair of
    // nodes; a pair filter that refuses ends the whole test.
    NodeTestResult& checkNode(NodeTestResult& result, cCollisionNodeObject& other, uint32_t testKind,
                              KxObject* callbackObject, HitFunc hitFunc, NodeFilterFunc nodeFilterFunc,
                              PairFilterFunc pairFilterFunc, void* userData);

    KxObject* Owner = nullptr;
    SetupFunc mpSetupFunc = nullptr;
    uint32_t Group = 0xFFFFFFFF;
    uint32_t Attribute = 0xFFFFFFFF;
    KxVector3 mMove;
    uint32_t mUserValue = 0;
    KxObject* mpUserDataPtr = nullptr;
    bool AutoDelete = false;

private:
    bool hasSetup() const { return mpSetupFunc != nullptr; }
    void setSetup(bool) {}
    uint32_t getUserDataAddr() const;
    void releaseUserData();
    // One geometry pair by the test kind (this node's shape first).
    bool testPair(const cGeometry& mine, const cGeometry& theirs, const cCollisionNodeObject& other, uint32_t testKind,
                  KxContactInfo& contact) const;

    // The user object was created by read, so this node deletes it whatever
    // AutoDelete says.
    bool mbUserLoaded = false;
};

} // namespace nCollision
