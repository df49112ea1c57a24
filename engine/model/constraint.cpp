#include "engine/model/constraint.h"

#include <algorithm>

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(uConstraint, cUnit, 0, 0)

void uConstraint::cConstraint::apply(uModel::Joint& joint, uModel& model)
{
    for (uConstraint* unit = mpOwner; unit; unit = unit->mpNext)
        unit->update(joint, model);
}

uConstraint::uConstraint()
{
    initConstraint();
}

void uConstraint::initConstraint()
{
    mpModel = nullptr;
    mpJoint = nullptr;
    mpPrev = mpNext = nullptr;
    mEnable = true;
    mBlendWeight = mBlend = 1.0f;
    mBlendSpeed = 0.02f;
    mPriority = 1000;
    mID = 0;
    mChainIndex = -1;
    mbSnap = false;
}

uConstraint::~uConstraint()
{
    detach();
}

void uConstraint::update(uModel::Joint&, uModel&) {}

void uConstraint::move()
{
    float dt = mDeltaTime;
    if (mpModel) {
        if (!mpModel->isActive()) {
            detach();
            mpModel = nullptr;
        } else {
            dt = mpModel->mDeltaTime;
        }
    }
    if (mbSnap) {
        mBlendWeight = mBlend;
        return;
    }
    const float step = mBlendSpeed * dt;
    mBlendWeight =
        mBlendWeight < mBlend ? std::min(mBlendWeight + step, mBlend) : std::max(mBlendWeight - step, mBlend);
}

void uConstraint::setModel(uModel* model)
{
    if (mpModel)
        detach();
    mpModel = model;
}

void uConstraint::setModelAndAttach(uModel* model)
{
    setModel(model);
    attach();
}

uConstraint* uConstraint::first()
{
    uConstraint* unit = this;
    while (unit->mpPrev)
        unit = unit->mpPrev;
    return unit;
}

bool uConstraint::attachByJointNo(uModel* model, uint32_t no)
{
    // Only this unit leaves its joint: a group unit hangs itself on a joint
    // while its children stay on theirs.
    uConstraint::detach();
    if (!model || !checkJointNo(model, no))
        return false;
    uModel::Joint* joint = model->getJointFromNo(no);
    mpModel = model;
    mpJoint = joint;
    link();
    return true;
}

bool uConstraint::checkJointNo(uModel* model, uint32_t no)
{
    return no <= 255 && (!model || model->getJointFromNo(no));
}

void uConstraint::link()
{
    // The chain of the joint, if any, starts at its hook's unit.
    uConstraint* head = mpJoint->mpConstraint ? mpJoint->mpConstraint->getChain() : nullptr;
    if (!head || mPriority < head->mPriority) {
        mpNext = head;
        if (head)
            head->mpPrev = this;
        mpJoint->setConstraint(&mHook);
        return;
    }
    uConstraint* at = head;
    while (at->mpNext && at->mpNext->mPriority <= mPriority)
        at = at->mpNext;
    mpNext = at->mpNext;
    mpPrev = at;
    if (mpNext)
        mpNext->mpPrev = this;
    at->mpNext = this;
}

void uConstraint::unlink()
{
    if (mpPrev)
        mpPrev->mpNext = mpNext;
    else if (mpNext)
        mpJoint->setConstraint(&mpNext->mHook);
    else
        mpJoint->setConstraint(nullptr);
    if (mpNext)
        mpNext->mpPrev = mpPrev;
    mpPrev = mpNext = nullptr;
}

void uConstraint::detach()
{
    if (!mpJoint)
        return;
    unlink();
    mpJoint = nullptr;
}

void uConstraint::setPriority(int32_t priority)
{
    mPriority = priority;
    if (mpJoint) {
        unlink();
        link();
    }
}

void uConstraint::setResource(KxObject* resource)
{
    // The resource class lives with the physics resources, which build on
    // this library: it is found by name and read through its properties.
    const KxDTI* type = KxDTI::findByName("rConstraint", &cResource::DTI());
    if (!resource || !type || !resource->isKindOf(type))
        return;
    KxPropertyList list;
    resource->registerProperties(&list);
    const KxProperty* priority = list.find("mPri");
    const KxProperty* id = list.find("mID");
    takeIdAndPriority(id ? id->getU32() : mID, priority ? priority->getU32() : uint32_t(mPriority));
}
