#include "engine/physics/batch_builder.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace nPhysics {

namespace {

constexpr uint32_t round16(uint32_t bytes)
{
    return (bytes + 15u) & ~15u;
}

// The limit of a batch's entries: a batch closes once it holds more.
uint32_t batchLimit(uint32_t least, uint32_t items, uint32_t workers)
{
    const uint32_t share = std::max(workers + workers / 2, 1u); // floor(1.5 × workers)
    // Counts are kept as 16-bit numbers.
    return std::min(std::max(least, items / share), 0xFFFEu);
}

// Table flags of a joint the solver takes: enabled (bit 0), bits 1 and 2 clear.
bool isSolvedJoint(const JointItem& joint)
{
    return (joint.getEnabled() & 7u) == 1u;
}

} // namespace

uint32_t BatchBuilder::getScratchSize(uint32_t slotCount, uint32_t manifoldCount, uint32_t jointCount)
{
    return round16(slotCount) + round16(manifoldCount) + round16(jointCount) + 3 * round16(4 * slotCount);
}

BatchBuilder::BatchBuilder(const BatchInput& input, const BatchOutput& output, void* scratch)
    : mIn(input), mOut(output), mTable(*output.mpTable)
{
    mIn.mPairCount = std::min(mIn.mPairCount, mOut.mContactRoom);
    mIn.mJointCount = std::min(mIn.mJointCount, mOut.mJointRoom);
    mContactLimit = batchLimit(mIn.mLeastLimit, mIn.mPairCount, mIn.mWorkerCount);
    mJointLimit = batchLimit(mIn.mLeastLimit, mIn.mJointCount, mIn.mWorkerCount);
    auto* p = static_cast<uint8_t*>(scratch);
    mpBatchOf = p;
    p += round16(mIn.mSlotCount);
    mpContactDone = p;
    p += round16(mIn.mManifoldCount);
    mpJointDone = p;
    p += round16(mIn.mJointCount);
    mpLayer = reinterpret_cast<uint32_t*>(p);
    p += 2 * round16(4 * mIn.mSlotCount);
    mpSeeds = reinterpret_cast<uint32_t*>(p);
}

void BatchBuilder::build()
{
    std::memset(mpBatchOf, 0, mIn.mSlotCount);
    std::memset(mpContactDone, 0, mIn.mManifoldCount);
    std::memset(mpJointDone, 0, mIn.mJointCount);
    std::memset(mOut.mpContactCounts, 0, mIn.mSlotCount);
    mTable.mSetCount = mTable.mBatchTotal = mTable.mContactTotal = mTable.mJointTotal = 0;

    buildJointLists();
    buildLevels();
    spreadLevels(true);
    std::memset(mOut.mpContactCounts, 0, mIn.mSlotCount);
    buildContactLists();
    spreadLevels(false);

    mFirstOpenContact = mFirstOpenJoint = 0;
    for (uint32_t set = 0; set < BatchTable::kMaxSets && mOpenContacts + mOpenJoints > 0; ++set) {
        buildSet(set);
        mTable.mSetCount = set + 1;
    }
}

void BatchBuilder::append(uint32_t slot, uint32_t number, uint32_t other, bool unique)
{
    if (slot >= mIn.mSlotCount) {
        return;
    }
    uint8_t& count = mOut.mpContactCounts[slot];
    ContactList& list = mOut.mpContactLists[slot];
    if (count >= ContactList::kCapacity) {
        return;
    }
    if (unique && std::find(list.mOtherSlots, list.mOtherSlots + count, other) != list.mOtherSlots + count) {
        return;
    }
    list.mManifolds[count] = number;
    list.mOtherSlots[count] = static_cast<uint16_t>(other);
    ++count;
}

void BatchBuilder::buildJointLists()
{
    // Static-contact bodies first; mpBatchOf marks the seed list's members.
    mSeedCount = 0;
    for (uint32_t i = 0; i < mIn.mStaticBodyCount; ++i) {
        const uint32_t body = mIn.mpStaticBodies[i];
        if (isBody(body) && !mpBatchOf[body]) {
            mpBatchOf[body] = 1;
            mpSeeds[mSeedCount++] = body;
        }
    }
    mStaticSeedCount = mSeedCount;
    mOpenJoints = 0;
    for (uint32_t i = 0; i < mIn.mJointCount; ++i) {
        const JointItem& joint = mIn.mpJoints[i];
        const uint32_t a = joint.mBodyA;
        const uint32_t b = joint.mBodyB;
        if (a >= mIn.mSlotCount || b >= mIn.mSlotCount) {
            mpJointDone[i] = 1;
            continue;
        }
        if (isSolvedJoint(joint)) {
            ++mOpenJoints;
        } else {
            mpJointDone[i] = 1;
        }
        append(a, i, b, true);
        if (b == mIn.mBodyCount) {
            if (isBody(a) && !mpBatchOf[a]) {
                mpBatchOf[a] = 2;
                mpSeeds[mSeedCount++] = a;
            }
        } else {
            append(b, i, a, true);
        }
    }
}

void BatchBuilder::buildLevels()
{
    std::fill_n(mOut.mpLevels, mIn.mSlotCount, kUnreached);
    for (uint32_t i = 0; i < mSeedCount; ++i) {
        const uint32_t body = mpSeeds[i];
        mOut.mpLevels[body] = mpBatchOf[body] == 1 ? 0 : -128;
    }
    std::memset(mpBatchOf, 0, mIn.mSlotCount);
}

// Breadth-first over the contact lists: the joint pass from every seed gives
// layer r the level −128 + r, the contact pass from the static-contact bodies
// the level r; a body takes a level only below its own.
void BatchBuilder::spreadLevels(bool joints)
{
    uint32_t* layer = mpLayer;
    uint32_t* next = mpLayer + mIn.mSlotCount;
    uint32_t count = joints ? mSeedCount : mStaticSeedCount;
    std::copy_n(mpSeeds, count, layer);
    int8_t* levels = mOut.mpLevels;
    for (int32_t r = 1; count > 0; ++r) {
        const int32_t level = joints ? -128 + r : r;
        uint32_t nextCount = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t body = layer[i];
            const ContactList& list = mOut.mpContactLists[body];
            for (uint32_t e = 0; e < mOut.mpContactCounts[body]; ++e) {
                const uint32_t other = list.mOtherSlots[e];
                if (isBody(other) && levels[other] > level) {
                    levels[other] = static_cast<int8_t>(level);
                    next[nextCount++] = other;
                }
            }
        }
        std::swap(layer, next);
        count = nextCount;
    }
}

void BatchBuilder::buildContactLists()
{
    mOpenContacts = 0;
    for (uint32_t p = 0; p < mIn.mPairCount; ++p) {
        const BroadPhasePair& pair = mIn.mpPairs[p];
        const uint32_t m = pair.mWord5;
        if (m >= mIn.mManifoldCount || !isBody(pair.mLowerId) || pair.mHigherId >= mIn.mSlotCount) {
            continue;
        }
        if (pair.mWord6 == 0) {
            mpContactDone[m] = 1;
            continue;
        }
        if ((pair.mLowerFlags & kRestingFlags) && (pair.mHigherFlags & kRestingFlags)) {
            mpContactDone[m] = 1;
        } else if (!mpContactDone[m]) {
            ++mOpenContacts;
        }
        append(pair.mLowerId, m, pair.mHigherId, false);
        if (isBody(pair.mHigherId)) {
            append(pair.mHigherId, m, pair.mLowerId, false);
        }
    }
}

bool BatchBuilder::canJoin(uint32_t a, uint32_t b, uint32_t batch) const
{
    const bool aFits = !isBody(a) || mpBatchOf[a] == 0 || mpBatchOf[a] == batch;
    const bool bFits = !isBody(b) || mpBatchOf[b] == 0 || mpBatchOf[b] == batch;
    return aFits && bFits;
}

uint32_t BatchBuilder::newBodies(uint32_t a, uint32_t b) const
{
    const uint32_t na = isBody(a) && mpBatchOf[a] == 0 ? 1 : 0;
    const uint32_t nb = b != a && isBody(b) && mpBatchOf[b] == 0 ? 1 : 0;
    return na + nb;
}

void BatchBuilder::take(uint32_t a, uint32_t b, uint32_t batch)
{
    mBodyCounts[batch] += newBodies(a, b);
    for (const uint32_t body : {a, b}) {
        if (isBody(body)) {
            mpBatchOf[body] = static_cast<uint8_t>(batch);
        }
    }
}

void BatchBuilder::reorder(SolverItem* entries, uint32_t n)
{
    if (n < 2) {
        return;
    }
    const uint32_t k = ((n / 2 - 1) >> 1) + 1;
    for (uint32_t i = 0; i < k; ++i) {
        std::swap(entries[2 * i], entries[n - 1 - 2 * i]);
    }
}

bool BatchBuilder::closeContactBatch(uint32_t set)
{
    const uint32_t n = mTable.mContactTotal - mBatchStart;
    reorder(mOut.mpContacts + mBatchStart, n);
    mTable.mContactCounts[set][mBatch - 1] = static_cast<uint16_t>(n);
    mContactBatches = mBatch;
    mBatchStart = mTable.mContactTotal;
    if (++mBatch > BatchTable::kMaxBatches) {
        mSetFull = true;
        return false;
    }
    return true;
}

bool BatchBuilder::closeJointBatch(uint32_t set)
{
    const uint32_t n = mTable.mJointTotal - mBatchStart;
    reorder(mOut.mpJoints + mBatchStart, n);
    mTable.mJointCounts[set][mBatch - 1] = static_cast<uint16_t>(n);
    mJointBatches = mBatch;
    mBatchStart = mTable.mJointTotal;
    if (++mBatch > BatchTable::kMaxBatches) {
        mSetFull = true;
        return false;
    }
    return true;
}

void BatchBuilder::addContact(uint32_t manifold, uint32_t a, uint32_t b)
{
    mpContactDone[manifold] = 1;
    --mOpenContacts;
    take(a, b, mBatch);
    mOut.mpContacts[mTable.mContactTotal++] = {manifold, static_cast<uint16_t>(a), static_cast<uint16_t>(b)};
}

void BatchBuilder::growBatch(uint32_t set, uint32_t a, uint32_t b)
{
    const uint32_t batch = mBatch;
    uint32_t* layer = mpLayer;
    uint32_t* next = mpLayer + mIn.mSlotCount;
    uint32_t count = 0;
    layer[count++] = a;
    if (isBody(b)) {
        layer[count++] = b;
    }
    while (count > 0) {
        uint32_t nextCount = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t body = layer[i];
            const ContactList& list = mOut.mpContactLists[body];
            for (uint32_t e = 0; e < mOut.mpContactCounts[body]; ++e) {
                const uint32_t m = list.mManifolds[e];
                const uint32_t other = list.mOtherSlots[e];
                if (m >= mIn.mManifoldCount || mpContactDone[m] || !canJoin(body, other, batch)) {
                    continue;
                }
                const bool isNew = isBody(other) && mpBatchOf[other] == 0;
                if (mBodyCounts[batch] + newBodies(body, other) > kMaxBatchBodies) {
                    closeContactBatch(set);
                    return;
                }
                addContact(m, std::min(body, other), std::max(body, other));
                if (isNew) {
                    next[nextCount++] = other;
                }
                if (mTable.mContactTotal - mBatchStart > mContactLimit) {
                    return;
                }
            }
        }
        std::swap(layer, next);
        count = nextCount;
    }
}

void BatchBuilder::scanContacts(uint32_t set)
{
    for (uint32_t p = mFirstOpenContact; p < mIn.mPairCount && !mSetFull; ++p) {
        const BroadPhasePair& pair = mIn.mpPairs[p];
        const uint32_t m = pair.mWord5;
        if (m >= mIn.mManifoldCount || mpContactDone[m] || !isBody(pair.mLowerId) || pair.mHigherId >= mIn.mSlotCount) {
            continue;
        }
        const uint32_t a = pair.mLowerId;
        const uint32_t b = pair.mHigherId;
        if (!canJoin(a, b, mBatch)) {
            continue;
        }
        if (mBodyCounts[mBatch] + newBodies(a, b) > kMaxBatchBodies) {
            // The contact joins the next batch at once when its bodies are free.
            if (!closeContactBatch(set) || !canJoin(a, b, mBatch)) {
                continue;
            }
        }
        addContact(m, a, b);
        const uint32_t batch = mBatch;
        if (mTable.mContactTotal - mBatchStart <= mContactLimit) {
            growBatch(set, a, b);
        }
        if (mBatch == batch && mTable.mContactTotal - mBatchStart > mContactLimit) {
            closeContactBatch(set);
        }
    }
    if (mTable.mContactTotal > mBatchStart) {
        closeContactBatch(set);
    }
}

void BatchBuilder::scanJoints(uint32_t set)
{
    for (uint32_t i = mFirstOpenJoint; i < mIn.mJointCount && !mSetFull; ++i) {
        if (mpJointDone[i]) {
            continue;
        }
        const JointItem& joint = mIn.mpJoints[i];
        const uint32_t a = joint.mBodyA;
        const uint32_t b = joint.mBodyB;
        if (!canJoin(a, b, mBatch)) {
            continue;
        }
        if (mBodyCounts[mBatch] + newBodies(a, b) > kMaxBatchBodies) {
            if (!closeJointBatch(set) || !canJoin(a, b, mBatch)) {
                continue;
            }
        }
        mpJointDone[i] = 1;
        --mOpenJoints;
        take(a, b, mBatch);
        mOut.mpJoints[mTable.mJointTotal++] = {joint.mRecordIndex, static_cast<uint16_t>(a), static_cast<uint16_t>(b)};
        if (mTable.mJointTotal - mBatchStart > mJointLimit) {
            closeJointBatch(set);
        }
    }
    if (mTable.mJointTotal > mBatchStart) {
        closeJointBatch(set);
    }
}

void BatchBuilder::buildSet(uint32_t set)
{
    std::memset(mpBatchOf, 0, mIn.mBodyCount);
    std::fill(std::begin(mBodyCounts), std::end(mBodyCounts), 0u);

    mBatch = 1;
    mBatchStart = mTable.mContactTotal;
    mContactBatches = 0;
    mSetFull = false;
    scanContacts(set);

    mBatch = 1;
    mBatchStart = mTable.mJointTotal;
    mJointBatches = 0;
    mSetFull = false;
    scanJoints(set);

    const uint32_t count = std::max(mContactBatches, mJointBatches);
    for (uint32_t j = mContactBatches; j < count; ++j) {
        mTable.mContactCounts[set][j] = 0;
    }
    for (uint32_t j = mJointBatches; j < count; ++j) {
        mTable.mJointCounts[set][j] = 0;
    }
    mTable.mBatchCounts[set] = count;
    mTable.mBatchTotal += count;

    while (mFirstOpenContact < mIn.mPairCount) {
        const uint32_t m = mIn.mpPairs[mFirstOpenContact].mWord5;
        if (m < mIn.mManifoldCount && !mpContactDone[m]) {
            break;
        }
        ++mFirstOpenContact;
    }
    while (mFirstOpenJoint < mIn.mJointCount && mpJointDone[mFirstOpenJoint]) {
        ++mFirstOpenJoint;
    }
}

} // namespace nPhysics
