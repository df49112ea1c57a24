#pragma once

#include <cstdint>
#include <memory>

#include "engine/framework/system.h"
#include "engine/physics/joint_record.h"
#include "engine/physics/solver_body.h"

namespace nPhysics {

namespace Constraint {
class Object;
}

// Steps the physics runs per second: the engine frame rate.
inline constexpr int32_t kStepsPerSecond = 60;

// The rigid-body physics system, a singleton reached through mpInstance.
// Here: the pool of joint solver records with its dense item list, the
// constraint lists, the solver body array and the settings the constraint
// and mass code reads.
class System : public cSystem {
    KX_DTI_DECLARE(System)

public:
    // Construction record, read once.
    struct InitParam {
        uint32_t mBodyCapacity = 100;       // B, rigid-body slots
        uint32_t mConstraintCapacity = 100; // J, joint solver records
        uint32_t mMaterialCount = 32;       // static world slots; below 1 counts as 1
    };

    System();
    explicit System(const InitParam& param);
    ~System() override;

    // Takes the next free record (null when none is left), appends its item
    // to the dense item list and returns the record, cleared but for its
    // item's record index.
    JointRecord* allocJointRecord();
    // Moves the last item into the freed record's item slot and returns the
    // record index to the free ring. Null, foreign and already free records
    // are ignored.
    void freeJointRecord(JointRecord* record);
    // The dense item of a record in use; null otherwise.
    JointItem* findJointItem(const JointRecord* record);

    // A constraint of the given class, appended to the live list; null when
    // the class is no constraint or cannot be created. Callers hold the lock.
    Constraint::Object* createConstraint(const KxDTI& type);
    // Queues the constraint for deletion at the next pre-step; null and
    // already queued constraints are ignored.
    void releaseConstraint(Constraint::Object* constraint);
    // Deletes the queued constraints, which returns their records.
    void preStep();

    const JointItem* getJointItems() const { return mJointItems.get(); }
    uint32_t getJointItemCount() const { return mJointItemCount; }
    uint32_t getFreeJointRecordCount() const { return mFreeCount; }
    uint32_t getJointRecordCapacity() const { return mJointCapacity; }
    JointRecord* getJointRecord(uint32_t index) { return index < mJointCapacity ? &mJointRecords[index] : nullptr; }
    // The dense item index of a record index; kNoItem for a free record.
    uint32_t getItemIndexOfRecord(uint32_t recordIndex) const
    {
        return recordIndex < mJointCapacity ? mItemOfRecord[recordIndex] : kNoItem;
    }

    uint32_t getLiveConstraintCount() const { return mLiveCount; }
    Constraint::Object* getLiveConstraints() const { return mpLiveHead; }
    uint32_t getReleasedConstraintCount() const { return mReleasedCount; }

    // Null for an index past the array.
    SolverBody* getSolverBody(uint32_t index) { return index < mSolverBodyCount ? &mSolverBodies[index] : nullptr; }
    uint32_t getSolverBodyCount() const { return mSolverBodyCount; }
    uint32_t getStaticBodyIndex() const { return mStaticBodyIndex; }
    float getInertiaScale() const { return mInertiaScale; }
    float getStepsPerSecond() const { return mStepsPerSecond; }

    static constexpr uint32_t kNoItem = 0xFFFFFFFF;

    static System* mpInstance;

private:
    // Deletes every constraint of the live list.
    void deleteAllConstraints();
    void unlinkLive(Constraint::Object* constraint);

    uint32_t mJointCapacity;
    std::unique_ptr<JointRecord[]> mJointRecords;
    std::unique_ptr<JointItem[]> mJointItems;
    uint32_t mJointItemCount = 0;
    std::unique_ptr<uint32_t[]> mItemOfRecord;
    // Free record indices, taken at the head and returned at the tail.
    std::unique_ptr<uint32_t[]> mFreeRing;
    uint32_t mFreeHead = 0;
    uint32_t mFreeCount = 0;

    Constraint::Object* mpLiveHead = nullptr;
    Constraint::Object* mpLiveTail = nullptr;
    uint32_t mLiveCount = 0;
    Constraint::Object* mpReleasedHead = nullptr;
    Constraint::Object* mpReleasedTail = nullptr;
    uint32_t mReleasedCount = 0;

    uint32_t mSolverBodyCount;
    std::unique_ptr<SolverBody[]> mSolverBodies;
    // The first static world slot, right after the rigid-body slots.
    uint32_t mStaticBodyIndex;
    float mInertiaScale = 1.0f;
    float mStepsPerSecond = static_cast<float>(kStepsPerSecond);
};

} // namespace nPhysics
