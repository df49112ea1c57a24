#pragma once
#include <cstdint>

#include "engine/framework/unit.h"
#include "engine/model/model.h"

// A constraint unit: it hangs on one joint of a model, in that joint's chain
// of constraints ordered by priority, and refines the joint's matrices
// after they are computed. The chain's first unit carries the hook the
// joint holds; the hook runs the chain in order. Derived constraints do the
// work in update and name the joints they read as sources.
class uConstraint : public cUnit {
    KX_DTI_DECLARE(uConstraint)

public:
    // The hook a joint holds for its chain: runs every unit of the chain in
    // order; its sources are the first unit's.
    class cConstraint : public uModel::Constraint {
    public:
        explicit cConstraint(uConstraint* owner) : mpOwner(owner) {}
        void apply(uModel::Joint& joint, uModel& model) override;
        uint32_t getSourceNum() const override { return mpOwner->getSourceNum(); }
        uModel::Joint* getSource(uint32_t i) const override { return mpOwner->getSource(i); }
        uConstraint* getChain() const override { return mpOwner; }

    private:
        uConstraint* mpOwner;
    };

    uConstraint();
    ~uConstraint() override;

    // Leaves a model that is no longer active, then moves the blend weight
    // towards mBlend (at once when snapping).
    void move() override;
    // The work on the joint; nothing here.
    virtual void update(uModel::Joint& joint, uModel& model);
    // The joints whose results the constraint reads.
    virtual uint32_t getSourceNum() const { return 0; }
    virtual uModel::Joint* getSource(uint32_t) const { return nullptr; }
    // Detaches from the model it had, then keeps the new one (none allowed).
    virtual void setModel(uModel* model);
    // setModel, then attach.
    virtual void setModelAndAttach(uModel* model);
    // Attaches to mAttachJointNo of the model; false when it names no joint.
    virtual bool attach() { return attachByJointNo(mpModel, mAttachJointNo); }

    // Detaches, then joins the chain of the model's joint with that number
    // by priority; false for a number above 255 or one naming no joint.
    bool attachByJointNo(uModel* model, uint32_t no);
    // False above 255 or, with a model, for a number naming no joint of it.
    static bool checkJointNo(uModel* model, uint32_t no);
    // Leaves the joint's chain; the joint loses its hook with its last unit.
    virtual void detach();
    // detach; the form callers use that name a model and joint number.
    void detachFrom(uModel*, uint32_t) { detach(); }
    // Stores the priority and re-sorts the joint's chain.
    virtual void setPriority(int32_t priority);
    // From a constraint resource (an "rConstraint"): its priority, without
    // re-sorting the chain, and its identifier; other objects change nothing.
    virtual void setResource(KxObject* resource);

    uModel* getModel() const { return mpModel; }
    uModel::Joint* getJoint() const { return mpJoint; }
    uConstraint* getNext() const { return mpNext; }
    uConstraint* getPrev() const { return mpPrev; }
    int32_t getPriority() const { return mPriority; }

    // Set by initConstraint.
    bool mEnable;
    float mBlendWeight;
    float mBlend;
    float mBlendSpeed;
    bool mbSnap;
    uint32_t mID;
    uint32_t mAttachJointNo = 0;
    // -1 while unbound.
    int32_t mChainIndex;

protected:
    // The defaults every constraint starts from: enabled, full weight,
    // blend speed 0.02, priority 1000, no model, unbound and out of any
    // chain. Only for construction: it clears links without leaving them.
    void initConstraint();
    // The identifier and priority of a constraint resource, without
    // re-sorting the chain.
    void takeIdAndPriority(uint32_t id, uint32_t priority)
    {
        mID = id;
        mPriority = int32_t(priority);
    }

private:
    void link();
    void unlink();
    uConstraint* first();

    uModel* mpModel;
    uModel::Joint* mpJoint;
    uConstraint* mpPrev;
    uConstraint* mpNext;
    int32_t mPriority;
    cConstraint mHook{this};
};
