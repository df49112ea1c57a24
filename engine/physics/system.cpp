#include "engine/physics/system.h"

#include <algorithm>

#include "engine/physics/constraint.h"

KX_DTI_DEFINE_RECORD(nPhysics::System, "nPhysics::System", cSystem, 0, 0, KxDTI)

namespace nPhysics {

System* System::mpInstance = nullptr;

System::System() : System(InitParam{}) {}

System::System(const InitParam& param)
    : mJointCapacity(param.mConstraintCapacity), mJointRecords(new JointRecord[param.mConstraintCapacity]),
      mJointItems(new JointItem[param.mConstraintCapacity]), mItemOfRecord(new uint32_t[param.mConstraintCapacity]),
      mFreeRing(new uint32_t[param.mConstraintCapacity]), mFreeCount(param.mConstraintCapacity),
      mSolverBodyCount(param.mBodyCapacity + std::max<uint32_t>(param.mMaterialCount, 1)),
      mSolverBodies(new SolverBody[mSolverBodyCount]), mStaticBodyIndex(param.mBodyCapacity)
{
    for (uint32_t i = 0; i < mJointCapacity; ++i) {
        mFreeRing[i] = i;
        mItemOfRecord[i] = kNoItem;
    }
    // Constraints are created from several threads: the lock is always on.
    setMultiThreadFlag(true);
    mpInstance = this;
}

System::~System()
{
    deleteAllConstraints();
    if (mpInstance == this)
        mpInstance = nullptr;
}

JointRecord* System::allocJointRecord()
{
    if (mFreeCount == 0)
        return nullptr;
    const uint32_t index = mFreeRing[mFreeHead];
    mFreeHead = (mFreeHead + 1) % mJointCapacity;
    --mFreeCount;

    // A reused record must not carry the last constraint's impulses.
    JointRecord& record = mJointRecords[index];
    record = JointRecord{};
    record.mItem.mRecordIndex = index;
    const uint32_t itemIndex = mJointItemCount++;
    mJointItems[itemIndex] = record.mItem;
    mItemOfRecord[index] = itemIndex;
    return &record;
}

void System::freeJointRecord(JointRecord* record)
{
    if (!record || record < mJointRecords.get() || record >= mJointRecords.get() + mJointCapacity)
        return;
    const uint32_t index = static_cast<uint32_t>(record - mJointRecords.get());
    const uint32_t itemIndex = mItemOfRecord[index];
    if (itemIndex == kNoItem)
        return;
    const uint32_t last = --mJointItemCount;
    mJointItems[itemIndex] = mJointItems[last];
    mItemOfRecord[mJointItems[itemIndex].mRecordIndex] = itemIndex;
    mItemOfRecord[index] = kNoItem;
    mFreeRing[(mFreeHead + mFreeCount) % mJointCapacity] = index;
    ++mFreeCount;
}

JointItem* System::findJointItem(const JointRecord* record)
{
    if (!record || record < mJointRecords.get() || record >= mJointRecords.get() + mJointCapacity)
        return nullptr;
    const uint32_t itemIndex = mItemOfRecord[record - mJointRecords.get()];
    return itemIndex == kNoItem ? nullptr : &mJointItems[itemIndex];
}

Constraint::Object* System::createConstraint(const KxDTI& type)
{
    KxObject* object = type.createInstance();
    if (!object)
        return nullptr;
    if (!object->isKindOf(&Constraint::Object::DTI())) {
        delete object;
        return nullptr;
    }
    auto* constraint = static_cast<Constraint::Object*>(object);
    constraint->mNode.mpPrev = mpLiveTail;
    constraint->mNode.mpNext = nullptr;
    if (mpLiveTail)
        mpLiveTail->mNode.mpNext = constraint;
    else
        mpLiveHead = constraint;
    mpLiveTail = constraint;
    ++mLiveCount;
    return constraint;
}

void System::releaseConstraint(Constraint::Object* constraint)
{
    if (!constraint)
        return;
    // One release list stands in for per-thread queues, so it takes the lock.
    ScopedLock lock(*this);
    if (constraint == mpReleasedTail || constraint->mNode.mpNextReleased)
        return;
    if (mpReleasedTail)
        mpReleasedTail->mNode.mpNextReleased = constraint;
    else
        mpReleasedHead = constraint;
    mpReleasedTail = constraint;
    ++mReleasedCount;
}

void System::unlinkLive(Constraint::Object* constraint)
{
    Constraint::Object::ListNode& node = constraint->mNode;
    if (node.mpPrev)
        node.mpPrev->mNode.mpNext = node.mpNext;
    else
        mpLiveHead = node.mpNext;
    if (node.mpNext)
        node.mpNext->mNode.mpPrev = node.mpPrev;
    else
        mpLiveTail = node.mpPrev;
    --mLiveCount;
}

void System::preStep()
{
    ScopedLock lock(*this);
    Constraint::Object* next = nullptr;
    for (Constraint::Object* c = mpReleasedHead; c; c = next) {
        next = c->mNode.mpNextReleased;
        unlinkLive(c);
        delete c;
    }
    mpReleasedHead = mpReleasedTail = nullptr;
    mReleasedCount = 0;
}

void System::deleteAllConstraints()
{
    ScopedLock lock(*this);
    while (mpLiveHead) {
        Constraint::Object* c = mpLiveHead;
        unlinkLive(c);
        delete c;
    }
    mpReleasedHead = mpReleasedTail = nullptr;
    mReleasedCount = 0;
}

} // namespace nPhysics
