#include <algorithm>
#include <cstring>

#include "engine/collision/sbc_info.h"
#include "engine/physics/contact_event.h"
#include "engine/physics/contact_manifold.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/static_contact.h"
#include "engine/physics/system.h"

namespace nPhysics {

namespace {

constexpr uint32_t kNoKey = 0xFFFFFFFF;
constexpr uint32_t kMinShare = 8;
constexpr uint32_t kTouching = 0x10000000;
constexpr uint32_t kHadStaticPair = 0x8000000;

constexpr uint32_t divideUp(uint32_t value, uint32_t by)
{
    return (value + by - 1) / by;
}

void copyPairs(BroadPhasePair* to, const BroadPhasePair* from, uint32_t count)
{
    std::memmove(static_cast<void*>(to), from, sizeof(BroadPhasePair) * count);
}

} // namespace

ContactPoint* System::allocateStaticContacts()
{
    const uint32_t count = std::max(mBodyCapacity, 1u) * kStaticContactSlots;
    mpStaticCaches = static_cast<ContactPoint*>(mArena.push(uint32_t(sizeof(ContactPoint)) * count, 16));
    for (uint32_t i = 0; i < count; ++i) {
        mpStaticCaches[i] = ContactPoint{};
        mpStaticCaches[i].mRows[0].w = kFreeStaticContact;
    }
    return mpStaticCaches;
}

void System::collectStaticContacts()
{
    const uint32_t active = mActiveBodyCount;
    const uint32_t threads = mThreadsInUse;
    const uint32_t found = mNewPairCount;
    const uint32_t share = (divideUp(active, threads) + 3) & ~3u;
    const uint32_t jobs = active ? divideUp(active, share) : 0;
    const uint32_t room = 2 * mParam.mPairCapacity - std::min(found, 2 * mParam.mPairCapacity);
    const uint32_t region = (room / threads + 3) & ~3u;
    BroadPhasePair* pairs = mpPairArrays[1] + found;
    for (uint32_t j = 0; j < jobs; ++j) {
        StaticContactJob& r = mStaticContactJobs[j];
        r.mpBoxes = mpBoxes;
        r.mBegin = j * share;
        r.mCount = std::min(share, active - r.mBegin);
        r.mpPairs = pairs + j * region;
        r.mCapacity = std::min(region, r.mCount);
        r.mpList = mpStaticContacts + r.mBegin;
    }
    if (sCollision::mpInstance) {
        ScopedLock lock(*sCollision::mpInstance);
        runJobs(&jobStaticContacts, jobs);
    } else {
        runJobs(&jobStaticContacts, jobs);
    }
    uint32_t count = 0, listed = 0;
    for (uint32_t j = 0; j < jobs; ++j) {
        const StaticContactJob& r = mStaticContactJobs[j];
        copyPairs(pairs + count, r.mpPairs, r.mPairCount);
        std::memmove(mpStaticContacts + listed, r.mpList, sizeof(uint32_t) * r.mPairCount);
        count += r.mPairCount;
        listed += r.mPairCount;
    }
    for (uint32_t i = 0; i < listed; ++i)
        mpFlags[mpStaticContacts[i]].mWorker |= kHadStaticPair;
    mStaticContactCount = listed;
    mNewPairCount = std::min(found + count, mParam.mPairCapacity);
}

int32_t System::staticContactCallback(const sCollision::SbcInfo& hit, uint32_t slot)
{
    if (slot >= mBodyCapacity)
        return 0;
    Shape shape;
    if (hit.mbDynamic) {
        KxVector4 corners[3];
        if (!hit.getDynamicTriangle(corners))
            return 0;
        Shape::setTriangle(shape, corners, hit.getDynamicNormal(), hit.getDynamicAttr());
    } else if (KxVector4 corners[3]; hit.getTriangle(&corners[0], &corners[1], &corners[2])) {
        if (hit.mFlgMatrixValid && hit.mpMatrix) {
            for (KxVector4& corner : corners)
                corner = KxVector4(hit.mpMatrix->transformPoint(corner.getVector3()), 0.0f);
        }
        Shape::setTriangle(shape, corners, hit.getNormal(), hit.getAttribute());
    } else {
        const KxGeometry* primitive = hit.getGeometry();
        const KxMatrix44 identity;
        if (!primitive || !makeStaticPrimitiveShape(
                              *primitive, hit.mFlgMatrixValid && hit.mpMatrix ? *hit.mpMatrix : identity, &shape))
            return 0;
    }
    const uint32_t material = mpStaticAttribute ? mpStaticAttribute(&hit, &shape) : 0;
    fileStaticContacts(getStaticContacts(slot), mpWorldShapeLists[slot], shape, material);
    return 0;
}

void System::matchPairs()
{
    const uint32_t c = mCurrentPairCount;
    const uint32_t n = mNewPairCount;
    const uint32_t threads = mThreadsInUse;
    BroadPhasePair* current = mpPairArrays[0];
    BroadPhasePair* fresh = mpPairArrays[1];
    BroadPhasePair* ended = mpPairArrays[2];

    if (c == 0) {
        // Every manifold is free: the first n donate, nothing ends.
        copyPairs(ended, current, n);
        const uint32_t share = divideUp(n, threads);
        mMatchJobCount = n ? threads : 0;
        for (uint32_t j = 0; j < mMatchJobCount; ++j) {
            MatchJob& r = mMatchJobs[j];
            r.mBegin = std::min(j * share, n);
            r.mCount = std::min(share, n - r.mBegin);
            r.mNewCount = r.mCount;
            r.mMatchedCount = r.mEndedCount = 0;
        }
        mEndedPairCount = 0;
        mDonorCount = n;
        return;
    }

    uint32_t share = divideUp(n, threads);
    if (share <= kMinShare)
        share = kMinShare;
    mMatchJobCount = divideUp(n, share);
    for (uint32_t j = 0; j < mMatchJobCount; ++j) {
        MatchJob& r = mMatchJobs[j];
        r.mpNew = fresh;
        r.mBegin = j * share;
        r.mCount = std::min(share, n - r.mBegin);
        const uint32_t next = r.mBegin + r.mCount;
        r.mNextKey = next < n ? fresh[next].mKey : kNoKey;
        r.mpOld = current;
        r.mOldCount = c;
        r.mpEnded = ended;
    }
    runJobs(&jobMatchPairs, mMatchJobCount);

    // Old pairs below the first share's keys ended too; with no new pair all do.
    const uint32_t prefix = mMatchJobCount ? mMatchJobs[0].mFirstOld : c;
    copyPairs(ended, current, prefix);
    uint32_t endedCount = prefix, donors = 0;
    for (uint32_t j = 0; j < mMatchJobCount; ++j) {
        const MatchJob& r = mMatchJobs[j];
        copyPairs(ended + endedCount, ended + r.mFirstOld, r.mEndedCount);
        endedCount += r.mEndedCount;
        donors += r.mNewCount;
    }
    if (endedCount > donors) {
        // The surplus manifolds return to the free part.
        const uint32_t surplus = endedCount - donors;
        copyPairs(current + c - surplus, ended + donors, surplus);
    } else if (endedCount < donors) {
        copyPairs(ended + endedCount, current + c, donors - endedCount);
    }
    mEndedPairCount = endedCount;
    mDonorCount = donors;
}

void System::runNarrowPhase()
{
    // The tolerances are scaled to the step rate at construction.
    const float* t = mSettings.mContactTolerances;
    const ManifoldThresholds thresholds{t[0], t[1], t[2], 0.0f};
    uint32_t out = 0, donors = 0;
    for (uint32_t j = 0; j < mMatchJobCount; ++j) {
        NarrowPhaseJob& r = mNarrowPhaseJobs[j];
        const MatchJob& m = mMatchJobs[j];
        r.mpNew = mpPairArrays[1];
        r.mBegin = m.mBegin;
        r.mCount = m.mCount;
        r.mpOut = mpPairArrays[0] + out;
        r.mpDonors = mpPairArrays[2] + donors;
        r.mThresholds = thresholds;
        out += m.mCount;
        donors += m.mNewCount;
    }
    runJobs(&narrowPhaseJob, mMatchJobCount);
    mCurrentPairCount = mNewPairCount;
}

void System::contactEventJob(System& system, uint32_t)
{
    const uint32_t bodies = system.mBodyCapacity;
    auto handle = [&](uint32_t slot) { return slot < bodies ? &system.mBodies[slot] : nullptr; };
    std::atomic<uint32_t>& nextCurrent = system.mJobCounters[0];
    for (uint32_t i = nextCurrent.fetch_add(1); i < system.mCurrentPairCount; i = nextCurrent.fetch_add(1)) {
        BroadPhasePair& pair = system.mpPairArrays[0][i];
        const ContactManifold& m = system.getManifold(pair.mWord5);
        if (m.mState < kTouching)
            continue;
        RigidBody* a = handle(pair.mLowerId);
        RigidBody* b = handle(pair.mHigherId);
        const bool begin = pair.mWord4 == 0;
        ContactEvent event(system.mpCurrent[pair.mLowerId], system.mpCurrent[pair.mHigherId]);
        event.mpPair = &pair;
        event.mpManifold = &m;
        event.mpOwnerA = a;
        event.mpOwnerB = b;
        for (RigidBody* body : {a, b}) {
            if (body && body->mpListener)
                begin ? body->mpListener->onContactBegin(event) : body->mpListener->onContactPersist(event);
        }
        event.set(system.mpCurrent[pair.mLowerId], system.mpCurrent[pair.mHigherId]);
        for (RigidBody* body : {a, b}) {
            RigidBody::ContactCallback callback =
                body ? (begin ? body->mpContactBegin : body->mpContactPersist) : nullptr;
            if (callback)
                callback(body->mContactData, event);
        }
        if (!begin)
            ++pair.mWord4;
        else if (pair.mWord6 != 0)
            pair.mWord4 = 1;
    }
    std::atomic<uint32_t>& nextEnded = system.mJobCounters[1];
    for (uint32_t i = nextEnded.fetch_add(1); i < system.mEndedPairCount; i = nextEnded.fetch_add(1)) {
        const BroadPhasePair& pair = system.mpPairArrays[2][i];
        RigidBody* a = handle(pair.mLowerId);
        RigidBody* b = handle(pair.mHigherId);
        ContactEvent event;
        event.mpPair = &pair;
        event.mpOwnerA = a;
        event.mpOwnerB = b;
        for (RigidBody* body : {a, b}) {
            if (body && body->mpListener)
                body->mpListener->onContactEnd(event);
        }
        for (RigidBody* body : {a, b}) {
            if (body && body->mpContactEnd)
                body->mpContactEnd(body->mContactData, event);
        }
    }
}

} // namespace nPhysics
