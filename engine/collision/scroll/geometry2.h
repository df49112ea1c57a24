#pragma once
#include <cstdint>

#include "engine/collision/attach_placement.h"
#include "engine/collision/collision_node.h"
#include "engine/collision/geometry.h"
#include "engine/framework/resource.h"
#include "engine/math/vector.h"

class KxGeometry;
class uModel;

// A set of collision geometries made to ride on a model ("geo2"): an 8-byte
// header, then the resource itself as a binary "QFS" object stream. Units
// that carry the set work on copies of its array.
class rGeometry2 : public cResource {
    KX_DTI_DECLARE(rGeometry2)

public:
    static constexpr uint32_t kMagic = 0x326F6567; // "geo2"
    static constexpr uint32_t kVersion = 0x0BFB81A4;
    static constexpr uint32_t kAttr = 22;

    // One geometry: the local shape of the plain geometry, its world copy
    // (the attach geometry, never stored), how it follows the model's
    // joints and an owned parameter object for game code.
    class cGeometry : public nCollision::cGeometry {
        KX_DTI_DECLARE(cGeometry)

    public:
        cGeometry() = default;
        ~cGeometry() override;

        void registerProperties(KxPropertyList* list) override;
        // The plain record; u8 attach mode, joints 0 and 1, u8 Scale, then
        // the add-on (u32 type id, 0 for none, then a "QFS" object).
        bool read(KxStreamReader& reader, KxStream& stream) override;
        bool write(KxStreamWriter& writer, KxStream& stream) override;
        // The plain copy, the attach geometry, attach settings, the add-on
        // (values copied into one of the same class, else cloned) and the
        // model; nothing for a source of another class.
        void copy(const nCollision::cObjectBase* source) override;
        // The attach geometry is rebuilt as a copy of the local shape.
        void onGeometryChanged() override;
        // An owned shape of the type stays; otherwise a default one of the
        // type replaces the shape (none for a type without a class).
        KxGeometry* setGeometryType(uint32_t type) override;
        // When active: the world shape, then the box.
        void update() override;
        // Switching on refreshes the world shape first.
        void setActive(bool active) override;
        // The box of the world shape as the getters give it.
        void updateAABB() override;

        // Mode 0 the model's rotation and position, 1 and 2 the joint's
        // world matrix (identity when the number names none), other modes
        // and no model the identity.
        KxMatrix44 getJointMatrix(uint8_t jointNo) const;
        KxVector3 getModelScale() const;
        float getMaxScale() const;

        // World shapes from the local one; the defaults of the placement
        // without a local shape or for one of another kind.
        KxSphere getWorldSphere() const;
        KxCapsule getWorldCapsule() const;
        KxCylinder getWorldCylinder() const;
        KxOBB getWorldOBB() const;
        KxCapsule getWorldSweptSphere() const;
        // The local shape that gives the world shape; nothing without a local
        // shape of the kind.
        void setWorldSphere(const KxSphere& world);
        void setWorldCapsule(const KxCapsule& world);
        void setWorldCylinder(const KxCylinder& world);
        void setWorldOBB(const KxOBB& world);
        void setWorldSweptSphere(const KxCapsule& world);
        // The attach geometry takes the world shape; a swept sphere sweeps
        // from where it ended last time. The callers check activity.
        void updateWorldGeometry();
        // A swept sphere's sweep restarts where it is now.
        void resetSweep();

        KxGeometry* getAttachGeometry() const { return mpAttachGeometry; }
        KxObject* getAddonObject() const { return mpAddonObject; }
        // Takes ownership; the previous add-on is deleted.
        void setAddonObject(KxObject* object);

        KxGeometry* mpAttachGeometry = nullptr;
        uint8_t mAttachMode = 0;
        uint8_t mJointNo0 = 255;
        uint8_t mJointNo1 = 255;
        bool Scale = true;
        KxObject* mpAddonObject = nullptr;
        // The model whose joints carry the shape; not owned.
        uModel* mpAttachModel = nullptr;
        KxVector3 mBeforeAttachPos0{};

    private:
        KxObject* getAddonRef() const { return mpAddonObject; }
        void setAddonRef(KxObject* object);
        KxObject* getModelRef() const;
        void setModelRef(KxObject*) {}
        nCollision::cAttachPlacement getPlacement() const;
        uint32_t getLocalType() const;
        // The world-shape entry reads the swept sphere as its end point.
        KxSphere getWorldSweptEnd() const;
        void setWorldSweptEnd(const KxSphere& end);
    };

    // The geometries of the set, all of class rGeometry2::cGeometry, with an
    // add-on for the whole array and the motion-sequence rule's settings.
    class cGeometryArray : public nCollision::cCollisionNode {
        KX_DTI_DECLARE(cGeometryArray)

    public:
        cGeometryArray();
        ~cGeometryArray() override;

        void registerProperties(KxPropertyList* list) override;
        // The node record; u8 sequence switch, u8 motion-list index, u8
        // sequence page, u8 bit number, then the add-on as a geometry's.
        bool read(KxStreamReader& reader, KxStream& stream) override;
        bool write(KxStreamWriter& writer, KxStream& stream) override;
        // The node copy, the add-on and the sequence settings with the last
        // motion seen; nothing for a source of another class.
        void copyFrom(const nCollision::cCollisionNode* source, bool keepEditDTI, bool copyGeometries) override;

        KxObject* getAddonObject() const { return mpAddonObject; }
        void setAddonObject(KxObject* object);
        // Null for an empty or missing entry.
        KxGeometry* getAttachGeometry(uint32_t index) const;
        KxGeometry* getGeometryShape(uint32_t index) const;
        KxObject* getGeometryAddonObject(uint32_t index) const;
        // Hands every geometry the model; nothing is refreshed.
        void setAttachModel(uModel* model);
        // Each swept sphere's sweep restarts where it is now.
        void resetSweptSpheres();
        // The sequence rule (when on, with a model that has the motion
        // list), then the node update.
        void update() override;
        // Switching on refreshes every world shape first.
        void setActive(bool active) override;

        KxObject* mpAddonObject = nullptr;
        uModel* mpAttachModel = nullptr;
        bool mFlgEnableSequence = false;
        uint8_t mMotionListIndex = 0;
        uint8_t mSequenceIndex = 0;
        uint8_t mTargetSequenceBitIndex = 0;
        uint32_t mLastMotionNo = 0xFFFF;
        int32_t mLastFrame = 0;

    private:
        cGeometry* getEntry(uint32_t index) const;
        KxObject* getAddonRef() const { return mpAddonObject; }
        void setAddonRef(KxObject* object);
    };

    rGeometry2();
    ~rGeometry2() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "geo2"; }
    bool afterLoad() override { return true; }
    // False on a wrong magic or version and on a failed or truncated object
    // stream; the resource is then left without a geometry array.
    bool load(KxStream* stream) override;
    // False without a geometry array (nothing written).
    bool save(KxStream* stream) override;
    void unload() override { clear(); }
    void clear();

    // Entries of the array, empty slots included; 0 without an array.
    uint32_t getGeometryNum() const;
    bool hasParentResource() const { return mpParentResource != nullptr; }
    cGeometryArray* getGeometryArray() const { return mpGeometry; }
    // Takes ownership; the previous array is deleted.
    void setGeometryArray(cGeometryArray* array);

    uint32_t mMagic = 0;
    uint32_t mVersion = 0;
    cGeometryArray* mpGeometry = nullptr;
    cResource* mpParentResource = nullptr;

private:
    KxObject* getArrayRef() const { return mpGeometry; }
    void setArrayRef(cGeometryArray* array);
};
