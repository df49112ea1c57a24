#pragma once
#include <cstdint>

#include "engine/collision/dynamic_sbc.h"
#include "engine/math/matrix44.h"
#include "engine/model/model.h"

class rCollision;

// A unit that carries one static collision body along with its owner, a
// model or one joint of it: every step it reads the pose, adds an offset and,
// when the pose changed, queues a move of the whole body or of some parts.
// It can make the body's enable state follow whether the owner moves, and
// it dies with the owner. The body is registered by the unit (setResource,
// one resource reference held) or handed over (setSbcHandle, borrowed).
class uScrollCollisionSbc : public uScrollCollision {
    KX_DTI_DECLARE(uScrollCollisionSbc)

public:
    // What the requests address: the whole body, the part by index, every
    // part with an ID; other values address nothing.
    enum LimitMode : uint32_t { LIMIT_BODY = 0, LIMIT_PART_INDEX = 1, LIMIT_PARTS_ID = 2 };
    // How Offset applies: not at all, in world axes, in the pose's axes.
    enum OffsetModes : uint32_t { OFFSET_NONE = 0, OFFSET_WORLD = 1, OFFSET_LOCAL = 2 };
    static constexpr uint32_t kNoJointIndex = 255;

    uScrollCollisionSbc();
    // Unregisters a body it registered; releases its resource.
    ~uScrollCollisionSbc() override;

    void registerProperties(KxPropertyList* list) override;
    // Once a frame on the unit's move line: dies with the owner, drives the
    // body's enable state, queues a move when the pose changed.
    void move() override;

    // The position, rotation and matrix to send, and the followed joint.
    virtual KxVector3 getPos();
    virtual const KxQuaternion* getQuat();
    virtual KxMatrix44 getWorldMatrix();
    virtual const uModel::Joint* getConnectJoint();

    uCoord* getOwner() const { return mpOwner; }
    // Refuses (no owner) an owner that does not move before this unit.
    void setOwner(uCoord* owner);
    // Registers a body for the resource, keeping one that already uses it.
    void setResource(rCollision* resource);
    // Adopts a body registered elsewhere.
    void setSbcHandle(int32_t handle);
    int32_t getSbcHandle() const { return SbcHandle; }
    void setJointNo(uint32_t jointNo);
    void connectOn() { setJointNo(0); }
    void connectOff();
    void setUseJointNoFlag(bool on);
    void setUseJointIndexFlag(bool on);
    // Refused (false) without a body or while the owner drives the state.
    bool setSbcActive(bool active);
    rCollision* getResource() const { return mpResource; }

    uCoord* mpOwner = nullptr;
    rCollision* mpResource = nullptr;
    int32_t SbcHandle = -1;
    KxVector3 Offset;
    KxVector3 Pos;
    KxQuaternion Qt = KxQuaternion::IDENTITY;
    KxMatrix44 WMat;
    bool mFlgBorrowedHandle = false;
    bool mFlgKillWithOwner = false;
    bool mFlgOwnerMoving = false;
    bool mLastStill = true;
    bool mFlgConnectJoint = false;
    bool mFlgUseJointIndex = false;
    uint32_t JointIndex = 0;
    uint32_t UseJointNo = 0;
    uint32_t OffsetMode = OFFSET_NONE;
    bool mFlgUseJointNo = false;
    bool UseJointWorldMatrix = false;
    bool EraseWorldMatrixScale = false;
    bool OwnerMoveSyncEnable = true;
    uint32_t LimitMode = LIMIT_BODY;
    uint32_t TargetPartsIndex = 0;
    uint32_t TargetPartsID = 0;
    bool mFlgNextForceUpdate = false;
    bool mFlgNextForceResetset = true;

private:
    bool ownerMoving() const;
    // Sends the enable value by LimitMode.
    void sendActive(bool active);
    KxObject* getOwnerRef() const;
    void setOwnerRef(KxObject* owner);
    KxObject* getResourceRef() const;
    void setResourceRef(KxObject* resource);
    uint32_t getSbcTypeValue() const;
    void setSbcTypeValue(uint32_t type);
    uint32_t getSbcGroupValue() const;
    void setSbcGroupValue(uint32_t mask);
    uint32_t getHandleValue() const { return uint32_t(SbcHandle); }
    void setHandleValue(uint32_t handle) { SbcHandle = int32_t(handle); }
    bool getConnectEnable() const { return mFlgConnectJoint; }
    void setConnectEnable(bool) {}
    bool getUseJointNoFlag() const { return mFlgUseJointNo; }
    bool getUseJointIndexFlag() const { return mFlgUseJointIndex; }
    bool getUseJointWorldMatrix() const { return UseJointWorldMatrix; }
    void setUseJointWorldMatrix(bool on) { UseJointWorldMatrix = on; }
    bool getOwnerMoveSyncEnable() const { return OwnerMoveSyncEnable; }
    void setOwnerMoveSyncEnable(bool on) { OwnerMoveSyncEnable = on; }
    bool getSbcActiveValue() const;
    void setSbcActiveValue(bool active) { setSbcActive(active); }
};
