#include "engine/physics/pair_jobs.h"

#include <algorithm>
#include <bit>

#include "engine/physics/contact_manifold.h"
#include "engine/physics/pair_contact.h"
#include "engine/physics/system.h"

namespace nPhysics {

namespace {

constexpr uint32_t kNoManifold = 0xFFFFFFFF;
constexpr uint32_t kAsleep = 0x10;
constexpr uint32_t kSleepCandidate = 0x1000000;
constexpr uint32_t kStateMask = 0x0FFFFFFF;
constexpr uint32_t kCountShift = 28;

ContactRecord recordOf(const ContactPoint& c)
{
    return {c.mRows[0], c.mRows[1], c.mRows[2]};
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
                m.addContact(stateA, stateB, recordOf(c.mContact), r.mThresholds);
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
                    m.addContact(stateA, stateB, recordOf(cache[k]), r.mThresholds);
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
