#pragma once
#include <cstdint>

#include "engine/model/model.h"

class rModelMontage;

// An animated model whose joints can be pinned to the joints of its parent
// unit through up to 64 constraint records, whose matrices are built at a
// position and angle offset, and which a montage finishes after each move.
class uActorModel : public uModel {
    KX_DTI_DECLARE(uActorModel)

public:
    static constexpr uint32_t kConstraintNum = 64;
    static constexpr uint32_t kNoJointNo = 255;
    // Every layer starts frozen, its root rotation setting the unit's and
    // its absolute root motion scaled by the unit's scale.
    static constexpr uint32_t kLayerAttr =
        Motion::ATTR_FREEZE | Motion::ATTR_SET_ROTATION | Motion::ATTR_ABSOLUTE_SCALED;

    // A joint hook that puts its joint on a joint of the owner's parent.
    class Constraint : public uModel::Constraint {
        KX_DTI_DECLARE(Constraint)

    public:
        void registerProperties(KxPropertyList* list) override;
        // With a parent unit: the joint's world matrix becomes the parent's
        // matrix of joint number mParentJntNo (a parent that is not a model
        // gives its world matrix).
        void apply(Joint& joint, uModel& model) override;
        // Unhooks from the joint of the old number (only when this record is
        // its hook), stores the number and hooks on the joint the new
        // number's low byte names; without an owner only stores it.
        void setJntNo(uint32_t no);
        uint32_t getJntNo() const { return mJntNo; }

        uActorModel* mpOwner = nullptr;
        uint32_t mParentJntNo = kNoJointNo;

    private:
        uint32_t mJntNo = kNoJointNo;
    };

    uActorModel();
    ~uActorModel() override;

    void registerProperties(KxPropertyList* list) override;
    // The layers pose the joints, the matrices are built at the offset
    // position and angles (the unit keeps its own), then the montage runs.
    void move() override;
    // Holds the montage (one reference) in place of the previous one.
    void setMontage(rModelMontage* montage);
    rModelMontage* getMontage() const { return mpMontage; }

    Constraint mConstraint[kConstraintNum];
    uint32_t mMontageNo = 0;
    KxVector3 mOffsetPos;
    KxVector3 mOffsetAngle;

private:
    KxObject* getMontageObject() const;
    void setMontageObject(KxObject* object);

    rModelMontage* mpMontage = nullptr;
};
