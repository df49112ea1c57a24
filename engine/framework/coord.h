#pragma once
#include <cstdint>

#include "engine/framework/unit.h"
#include "engine/math/matrix44.h"
#include "engine/math/quaternion.h"

// A unit with a transform: position, rotation (a quaternion with an Euler
// order for the angle accessors), scale, an optional parent unit or joint of
// a parent, and the local and world matrices built from them. The unit's
// own step (or its owner) builds the local matrix, then the world matrix,
// after anything of them or the parent changed; the framework never does.
class uCoord : public cUnit {
    KX_DTI_DECLARE(uCoord)

public:
    // What the world matrix takes from the parent (mParentFlags).
    enum ParentFlags : uint16_t {
        PARENT_POSITION = 0,
        PARENT_ROTATION = 1,
        PARENT_SCALE = 2,
        PARENT_ALL = 3,
    };

    uCoord();
    ~uCoord() override;

    void registerProperties(KxPropertyList* list) override;
    // Adds the offset to the world position, and to mPos without a parent.
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;

    virtual void setParent(cUnit* parent, int32_t joint);
    // Rotation from mQuat as stored (not normalised), translation mPos.
    virtual void updateLocalMatrix();
    // The local matrix under the parent (a parent no longer active is
    // dropped for good), filtered by mParentFlags, then scaled.
    virtual void updateWorldMatrix();
    // The world matrix; models answer the matrix of the joint.
    virtual KxMatrix44 getWorldMatrix(int32_t joint);

    // The Euler angles of mQuat in the order mOrder; zero for an order
    // outside 0-5.
    KxVector3 getAngle() const;
    // Sets mQuat from Euler angles in the order mOrder (w kept >= 0); the
    // identity for an order outside 0-5.
    void setAngle(const KxVector3& angles);
    void setAngleY(float y);
    KxVector4 getWorldPos() const { return mWorldMatrix.getRow(3); }

    const KxMatrix44& getLocalMatrix() const { return mLocalMatrix; }
    const KxMatrix44& getWorldMatrixRef() const { return mWorldMatrix; }
    cUnit* getParent() const { return mpParent; }

    cUnit* mpParent = nullptr;
    int32_t mParentNo = -1;
    uint16_t mOrder = static_cast<uint16_t>(KxRotationOrder::ZXY);
    uint16_t mParentFlags = PARENT_ALL;
    KxVector3 mPos;
    KxQuaternion mQuat = KxQuaternion::IDENTITY;
    KxVector3 mScale{1.0f, 1.0f, 1.0f};

protected:
    KxMatrix44 mLocalMatrix;
    KxMatrix44 mWorldMatrix;

private:
    uint32_t getParentFlagsValue() const { return mParentFlags; }
    void setParentFlagsValue(uint32_t flags) { mParentFlags = static_cast<uint16_t>(flags); }
    uint32_t getOrderValue() const { return mOrder; }
    void setOrderValue(uint32_t order) { mOrder = static_cast<uint16_t>(order); }
};

// The rotation of three Euler angles applied in order (about the first axis
// of the order first); the identity for an order outside 0-5.
KxMatrix44 eulerRotation(const KxVector3& angles, uint32_t order);
// The quaternion of the rotation in rows 0-2 by the trace method, w >= 0.
KxQuaternion rotationToQuaternion(const KxMatrix44& m);
