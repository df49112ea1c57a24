// The physics system's bodies, constraints, queues, queries and contact sounds.
#include <algorithm>

#include "engine/core/object/assert.h"
#include "engine/framework/main_system.h"
#include "engine/physics/constraint.h"
#include "engine/physics/contact_sound.h"
#include "engine/physics/phantom.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/system.h"
#include "engine/sound/sound_physics_list.h"

namespace nPhysics {

int32_t System::queueIndex()
{
    // Without a main system there is one thread of game code.
    const int32_t index = sMain::mpInstance ? sMain::mpInstance->getJobThreadIndex() : 0;
    KX_ASSERT(index >= 0 && index < static_cast<int32_t>(kMaxThreads),
              "physics: queued from a thread without a job index");
    return index >= 0 && index < static_cast<int32_t>(kMaxThreads) ? index : -1;
}

void System::append(BodyQueue& queue, RigidBody& body, uint32_t link)
{
    body.mpPrev[link] = queue.mpTail;
    body.mpNext[link] = nullptr;
    if (queue.mpTail)
        queue.mpTail->mpNext[link] = &body;
    else
        queue.mpHead = &body;
    queue.mpTail = &body;
    body.mLinked |= 1u << link;
    ++queue.mCount;
}

void System::unlink(BodyQueue& queue, RigidBody& body, uint32_t link)
{
    if (!(body.mLinked & (1u << link)))
        return;
    if (body.mpPrev[link])
        body.mpPrev[link]->mpNext[link] = body.mpNext[link];
    else
        queue.mpHead = body.mpNext[link];
    if (body.mpNext[link])
        body.mpNext[link]->mpPrev[link] = body.mpPrev[link];
    else
        queue.mpTail = body.mpPrev[link];
    body.mpNext[link] = body.mpPrev[link] = nullptr;
    body.mLinked &= ~(1u << link);
    --queue.mCount;
}

RigidBody* System::createBody()
{
    const int32_t index = mBodyPool.alloc();
    if (index < 0)
        return nullptr;
    RigidBody& body = mBodies[index];
    append(mBodyList, body, RigidBody::LINK_BODIES);
    body.reset();
    return &body;
}

RigidBody* System::getBody(uint32_t index) const
{
    return index < mBodyCapacity ? &mBodies[index] : nullptr;
}

void System::queueBody(BodyQueue* queues, RigidBody* body, uint32_t link)
{
    if (!body)
        return;
    const int32_t t = queueIndex();
    if (t < 0 || (body->mLinked & (1u << link)))
        return;
    append(queues[t], *body, link);
}

void System::queueEnable(RigidBody* body)
{
    queueBody(mEnableQueues, body, RigidBody::LINK_ENABLE);
}

void System::queueDisable(RigidBody* body)
{
    queueBody(mDisableQueues, body, RigidBody::LINK_DISABLE);
}

void System::queueRemove(RigidBody* body)
{
    queueBody(mRemovalQueues, body, RigidBody::LINK_REMOVAL);
}

// ---- Phantoms ----

void System::queuePhantomAdd(Phantom* phantom)
{
    const int32_t t = phantom && !phantom->mbAddQueued ? queueIndex() : -1;
    if (t < 0)
        return;
    phantom->mbAddQueued = true;
    phantom->mpNextAdded = nullptr;
    (mpPhantomAddTails[t] ? mpPhantomAddTails[t]->mpNextAdded : mpPhantomAdds[t]) = phantom;
    mpPhantomAddTails[t] = phantom;
}

void System::queuePhantomRemoval(Phantom* phantom)
{
    const int32_t t = phantom && !phantom->mbRemovalQueued ? queueIndex() : -1;
    if (t < 0)
        return;
    phantom->mbRemovalQueued = true;
    phantom->mpNextRemoved = nullptr;
    (mpPhantomRemovalTails[t] ? mpPhantomRemovalTails[t]->mpNextRemoved : mpPhantomRemovals[t]) = phantom;
    mpPhantomRemovalTails[t] = phantom;
}

void System::applyPhantomQueues()
{
    for (uint32_t t = 0; t < kMaxThreads; ++t) {
        for (Phantom* p = mpPhantomAdds[t]; p;) {
            Phantom* next = p->mpNextAdded;
            p->mbAddQueued = false;
            p->mpNextAdded = nullptr;
            if (!p->mbListed) {
                p->mbListed = true;
                p->mpPrev = mpPhantomTail;
                p->mpNext = nullptr;
                (mpPhantomTail ? mpPhantomTail->mpNext : mpPhantomHead) = p;
                mpPhantomTail = p;
                ++mPhantomCount;
            }
            p = next;
        }
        mpPhantomAdds[t] = mpPhantomAddTails[t] = nullptr;
    }
    for (uint32_t t = 0; t < kMaxThreads; ++t) {
        for (Phantom* p = mpPhantomRemovals[t]; p;) {
            Phantom* next = p->mpNextRemoved;
            p->mbRemovalQueued = false;
            p->mpNextRemoved = nullptr;
            if (p->mbListed) {
                (p->mpPrev ? p->mpPrev->mpNext : mpPhantomHead) = p->mpNext;
                (p->mpNext ? p->mpNext->mpPrev : mpPhantomTail) = p->mpPrev;
                p->mpNext = p->mpPrev = nullptr;
                p->mbListed = false;
                --mPhantomCount;
            }
            p = next;
        }
        mpPhantomRemovals[t] = mpPhantomRemovalTails[t] = nullptr;
    }
    for (Phantom* p = mpPhantomHead; p; p = p->mpNext)
        p->applyPending();
}

// ---- Constraints ----

Constraint::Object* System::addConstraint(const KxDTI& type)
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

void System::queueConstraintRemoval(Constraint::Object* constraint)
{
    if (!constraint || constraint->mNode.mbReleased)
        return;
    const int32_t t = queueIndex();
    if (t < 0)
        return;
    ConstraintQueue& q = mConstraintRemovalQueues[t];
    constraint->mNode.mbReleased = true;
    constraint->mNode.mpNextReleased = nullptr;
    if (q.mpTail)
        q.mpTail->mNode.mpNextReleased = constraint;
    else
        q.mpHead = constraint;
    q.mpTail = constraint;
    ++q.mCount;
}

uint32_t System::getReleasedConstraintCount() const
{
    uint32_t count = 0;
    for (const ConstraintQueue& q : mConstraintRemovalQueues)
        count += q.mCount;
    return count;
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

void System::deleteAllConstraints()
{
    while (mpLiveHead) {
        Constraint::Object* c = mpLiveHead;
        unlinkLive(c);
        delete c;
    }
    for (ConstraintQueue& q : mConstraintRemovalQueues)
        q = ConstraintQueue{};
}

JointRecord* System::allocConstraintRow()
{
    const int32_t index = mConstraintPool.alloc();
    if (index < 0)
        return nullptr;
    // A reused row must not carry the last constraint's impulses.
    JointRecord& row = mpJointRecords[index];
    row = JointRecord{};
    row.mItem.mRecordIndex = static_cast<uint32_t>(index);
    mpJointItems[mConstraintPool.getActiveCount() - 1] = row.mItem;
    return &row;
}

void System::freeConstraintRow(JointRecord* row)
{
    if (!row || row < mpJointRecords || row >= mpJointRecords + mJointCapacity)
        return;
    const uint32_t index = static_cast<uint32_t>(row - mpJointRecords);
    if (!mConstraintPool.isActive(index))
        return;
    mpJointItems[mConstraintPool.getPosition(index)] = mpJointItems[mConstraintPool.getActiveCount() - 1];
    mConstraintPool.free(index);
}

JointItem* System::findJointItem(const JointRecord* row)
{
    if (!row || row < mpJointRecords || row >= mpJointRecords + mJointCapacity)
        return nullptr;
    const uint32_t index = static_cast<uint32_t>(row - mpJointRecords);
    return mConstraintPool.isActive(index) ? &mpJointItems[mConstraintPool.getPosition(index)] : nullptr;
}

// ---- Queries ----

uint32_t System::queryLine(const KxLineSegment& segment, uint32_t maxCount, RigidBody** outBodies,
                           KxContactInfo* outHits) const
{
    uint32_t hits = 0;
    for (uint32_t i = 0; i < mActiveBodyCount && hits < maxCount; ++i) {
        RigidBody& body = mBodies[mBodyPool.getDense()[i]];
        if (body.hitSegment(segment, &outHits[hits]))
            outBodies[hits++] = &body;
    }
    return hits;
}

uint32_t System::querySphere(const KxSphere& sphere, uint32_t maxCount, RigidBody** outBodies,
                             KxContactInfo* outHits) const
{
    uint32_t hits = 0;
    for (uint32_t i = 0; i < mActiveBodyCount && hits < maxCount; ++i) {
        RigidBody& body = mBodies[mBodyPool.getDense()[i]];
        if (body.hitSphere(sphere, &outHits[hits]))
            outBodies[hits++] = &body;
    }
    return hits;
}

// ---- Contact sounds ----

void System::setSoundList(rSoundPhysicsList* list)
{
    releaseSoundList();
    if (!list)
        return;
    std::lock_guard lock(mCallbackLock);
    list->addRef();
    mpSoundList = list;
    mSoundPlayers.reset(new ContactSound[std::max(list->getTableNum(), 1u)]);
    for (uint32_t i = 0; i < list->getTableNum(); ++i)
        mSoundPlayers[i].setTable(list->getTable(i));
}

void System::releaseSoundList()
{
    std::lock_guard lock(mCallbackLock);
    if (mpSoundList)
        mpSoundList->release();
    mpSoundList = nullptr;
    mSoundPlayers.reset();
}

void System::playContactSound(int32_t soundIndex, int32_t id, uint32_t mode, float force, float slide, float roll,
                              uModel* model, int32_t joint, intptr_t owner)
{
    if (!mpSoundList || !mpSoundFilter(id))
        return;
    rSoundPhysicsList::Flags flags;
    const int32_t entry = mpSoundList->findEntry(soundIndex, &flags);
    if (entry < 0)
        return;
    const ContactSound& player = mSoundPlayers[entry];
    if (mode == 1 || flags.mForce)
        player.play(ContactSound::KIND_PHYSICS, id, force, model, joint, owner);
    if (mode == 1 || flags.mSlide)
        player.play(ContactSound::KIND_SLIDE, id, slide, model, joint, owner);
    if (mode == 1 || flags.mRoll)
        player.play(ContactSound::KIND_ROLL, id, roll, model, joint, owner);
}

} // namespace nPhysics
