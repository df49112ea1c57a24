#include "engine/physics/pair_jobs.h"

#include <algorithm>
#include <bit>

#include "engine/collision/collision_param.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/physics/contact_manifold.h"
#include "engine/physics/pair_contact.h"
#include "engine/physics/static_part_query.h"
#include "engine/physics/system.h"

namespace nPhysics {

namespace {

constexpr uint32_t kNoManifold = 0xFFFFFFFF;
constexpr uint32_t kAsleep = 0x10;
constexpr uint32_t kSleepCandidate = 0x1000000;
constexpr uint32_t kStateMask = 0x0FFFFFFF;
constexpr uint32_t kCountShift = 28;
// Bodies the static job leaves out: disabled, immovable, outside.
constexpr uint32_t kNoStaticQuery = 0x818020;
constexpr uint32_t kHadStaticPair = 0x8000000;
// The static partner's flag words.
constexpr uint32_t kStaticPartner = 0x8000;
constexpr uint32_t kStaticPartnerAsleep = 0x8010;
constexpr uint32_t kStaticPartnerResting = 0x1008000;
constexpr float kQueryBoxMargin = 0.04f;

// The contact's points taken back by their lists' motions: the shapes stand
// at the predicted pose, the manifold's arms start from the current one.
ContactRecord recordOf(const ContactPoint& c, const KxVector4& motionA, const KxVector4& motionB)
{
    const KxVector4 a = c.mRows[0] - KxVector4(motionA.getVector3(), 0.0f);
    const KxVector4 b = c.mRows[1] - KxVector4(motionB.getVector3(), 0.0f);
    return {a, b, c.mRows[2]};
}

// Clears the state and the sliding and mass vector.
void separate(ContactManifold& m)
{
    m.mMass = KxVector4{};
    m.mState = 0;
}

void setMaterials(ContactManifold& m, uint32_t first, uint32_t second)
{
    m.mNarrowPhaseValues[0] = uint16_t(first);
    m.mNarrowPhaseValues[1] = uint16_t(second);
}

} // namespace

int32_t staticHit(void* user, sCollision::SbcInfo* hit, uintptr_t slot, int32_t)
{
    return static_cast<System*>(user)->staticContactCallback(*hit, uint32_t(slot));
}

void jobStaticContacts(System& system, uint32_t job)
{
    StaticContactJob& r = system.getStaticContactJob(job);
    const uint32_t partner = system.getStaticBodyIndex();
    sCollision* world = sCollision::mpInstance;
    r.mPairCount = 0;
    for (uint32_t i = r.mBegin; i < r.mBegin + r.mCount; ++i) {
        const FloatBox& box = r.mpBoxes[i];
        const uint32_t d = box.mId, f = box.mFlags;
        ContactPoint* cache = system.getStaticContacts(d);
        for (uint32_t k = 0; k < kStaticContactSlots; ++k)
            cache[k].mRows[0].w = kFreeStaticContact;
        if (f & kNoStaticQuery)
            continue;
        uint32_t second = 0;
        if (f & kAsleep) {
            second = (f & kHadStaticPair) ? kStaticPartnerAsleep : 0;
        } else if (f & kSleepCandidate) {
            second = (f & kHadStaticPair) ? kStaticPartnerResting : 0;
        } else if (world) {
            const ShapeList& list = *system.getWorldShapeList(d);
            KxGeomAABB query(box.mMin, box.mMax);
            query.setMargin(kQueryBoxMargin);
            const sCollision::Param param(list.mGroupMask, list.mFilterMask, 0, 0, 10, 0, 1, 1, 0, true);
            forEachPartInShape(*world, query, param, &system, &staticHit, d);
            second = cache[0].getDistance() <= 0.0f ? kStaticPartner : 0;
        }
        if (second == 0 || r.mPairCount == r.mCapacity)
            continue;
        r.mpList[r.mPairCount] = d;
        r.mpPairs[r.mPairCount++] = {d, partner, f, second, 0, kNoManifold, 0, (d << 16) | partner};
    }
}

void jobMatchPairs(System& system, uint32_t job)
{
    MatchJob& r = system.getMatchJob(job);
    const BroadPhasePair* old = r.mpOld;
    uint32_t o = 0;
    const uint32_t firstKey = r.mCount ? r.mpNew[r.mBegin].mKey : r.mNextKey;
    while (o < r.mOldCount && old[o].mKey < firstKey)
        ++o;
    r.mFirstOld = o;
    BroadPhasePair* ended = r.mpEnded + o;
    uint32_t endedCount = 0, matched = 0, fresh = 0;
    for (uint32_t i = r.mBegin; i < r.mBegin + r.mCount; ++i) {
        BroadPhasePair& pair = r.mpNew[i];
        while (o < r.mOldCount && old[o].mKey < pair.mKey)
            ended[endedCount++] = old[o++];
        if (o < r.mOldCount && old[o].mKey == pair.mKey) {
            pair.mWord4 = old[o].mWord4;
            pair.mWord5 = old[o].mWord5;
            pair.mWord6 = old[o].mWord6;
            ++o;
            ++matched;
        } else {
            ++fresh;
        }
    }
    while (o < r.mOldCount && old[o].mKey < r.mNextKey)
        ended[endedCount++] = old[o++];
    r.mNewCount = fresh;
    r.mMatchedCount = matched;
    r.mEndedCount = endedCount;
}

void narrowPhaseJob(System& system, uint32_t job)
{
    const NarrowPhaseJob& r = system.getNarrowPhaseJob(job);
    const uint32_t bodies = system.getBodyCapacity();
    const BroadPhasePair* donor = r.mpDonors;
    BroadPhasePair* out = r.mpOut;
    for (uint32_t i = r.mBegin; i < r.mBegin + r.mCount; ++i) {
        BroadPhasePair pair = r.mpNew[i];
        if (pair.mWord5 == kNoManifold) {
            const uint32_t number = (donor++)->mWord5;
            ContactManifold& fresh = system.getManifold(number);
            separate(fresh);
            pair.mWord4 = 0;
            pair.mWord5 = number;
            pair.mWord6 = 0;
        }
        if ((pair.mLowerFlags & kAsleep) && (pair.mHigherFlags & kAsleep)) {
            *out++ = pair;
            continue;
        }
        ContactManifold& m = system.getManifold(pair.mWord5);
        const uint32_t a = pair.mLowerId, b = pair.mHigherId;
        m.mBodyA = a;
        m.mBodyB = b;
        m.mState = (m.mState & kStateMask) | (pair.mWord6 << kCountShift);
        const SolverBody& stateA = *system.getSolverBody(a);
        const SolverBody& stateB = *system.getSolverBody(b);
        if ((pair.mLowerFlags & kSleepCandidate) && (pair.mHigherFlags & kSleepCandidate)) {
            m.refresh(stateA, stateB, r.mThresholds);
        } else if (b < bodies) {
            const ListContact c =
                closestContactBetweenLists(*system.getWorldShapeList(a), *system.getWorldShapeList(b));
            if (c.mContact.getDistance() <= 0.0f) {
                m.refresh(stateA, stateB, r.mThresholds);
                m.addContact(stateA, stateB,
                             recordOf(c.mContact, system.getWorldShapeList(a)->mBounds[2],
                                      system.getWorldShapeList(b)->mBounds[2]),
                             r.mThresholds);
                setMaterials(m, c.mFirstMaterial, c.mSecondMaterial);
                ++m.mState;
            } else {
                separate(m);
            }
        } else {
            const ContactPoint* cache = system.getStaticContacts(a);
            if (cache[0].getDistance() <= 0.0f) {
                m.refresh(stateA, stateB, r.mThresholds);
                const uint32_t words = std::bit_cast<uint32_t>(cache[0].mRows[1].w);
                setMaterials(m, words & 0xFFFF, bodies + (words >> 16));
                for (uint32_t k = 0; k < kStaticContactSlots && cache[k].getDistance() <= 0.0f; ++k)
                    m.addContact(stateA, stateB,
                                 recordOf(cache[k], system.getWorldShapeList(a)->mBounds[2], KxVector4{}),
                                 r.mThresholds);
                ++m.mState;
            } else {
                separate(m);
            }
        }
        pair.mWord6 = m.mState >> kCountShift;
        *out++ = pair;
    }
}

} // namespace nPhysics
