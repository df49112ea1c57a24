#include "engine/network/session/net_tag_checker.h"

#include "engine/network/session/net_bit_stream.h"
#include "engine/network/session/net_block_pool.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_database.h"

KX_DTI_DEFINE_RECORD(nNetwork::TagChecker::RpcSyncReq, "nNetwork::TagChecker::RpcSyncReq", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::TagChecker::RpcSyncReq>)
KX_DTI_DEFINE_RECORD(nNetwork::TagChecker::RpcSyncAns, "nNetwork::TagChecker::RpcSyncAns",
                     nNetwork::TagChecker::RpcSyncReq, 0, 0, KxDTIFor<nNetwork::TagChecker::RpcSyncAns>)

namespace nNetwork {

static_assert(sizeof(TagChecker::Entry) * TagChecker::kEntries <= BlockPool::kBlockSize);

void TagChecker::RpcSyncReq::writeBody(BitWriter& out) const
{
    out.writeU32(mMember);
    out.writeU32(mKey);
    out.writeU32(mValue);
}

bool TagChecker::RpcSyncReq::readBody(BitReader& in)
{
    mMember = in.readU32();
    mKey = in.readU32();
    mValue = in.readU32();
    return !in.isError() && mMember < uint32_t(kMembers);
}

bool TagChecker::start()
{
    if (mpEntries || !mpSession || !mpSession->getBlockPool())
        return false;
    mpEntries = static_cast<Entry*>(mpSession->getBlockPool()->getBlock());
    if (!mpEntries)
        return false;
    for (uint32_t i = 0; i < kEntries; ++i)
        mpEntries[i] = {-1, 0, 0, 0, 0, 0};
    mNext = 0;
    for (uint32_t& p : mPending)
        p = 0;
    return true;
}

void TagChecker::reset()
{
    if (!mpEntries)
        return;
    mpSession->getBlockPool()->putBlock(mpEntries);
    mpEntries = nullptr;
}

TagChecker::Entry* TagChecker::find(uint32_t key) const
{
    if (!mpEntries)
        return nullptr;
    for (uint32_t n = 1; n <= kEntries; ++n) {
        Entry& e = mpEntries[(mNext + kEntries - n) % kEntries];
        if (e.mMember >= 0 && e.mKey == key)
            return &e;
    }
    return nullptr;
}

const TagChecker::Entry* TagChecker::findEntry(uint32_t key) const
{
    return find(key);
}

void TagChecker::answer(int32_t member, uint32_t index, uint32_t key, uint32_t value)
{
    RpcSyncAns ans;
    ans.mMember = index;
    ans.mKey = key;
    ans.mValue = value;
    mpSession->sendRemoteCall(ans, uint32_t(member));
}

void TagChecker::onMemberRemoved(int32_t member)
{
    if (member < 0 || member >= kMembers || !mpSession || !mpSession->getDatabase())
        return;
    SessionDatabase& db = *mpSession->getDatabase();
    const int32_t self = db.getSelfIndex();
    if (member == self)
        return;
    const uint32_t bit = 1u << member;
    if (mpEntries)
        for (uint32_t i = 0; i < kEntries; ++i) {
            mpEntries[i].mAsked &= ~bit;
            mpEntries[i].mAnswered &= ~bit;
        }
    for (uint32_t& p : mPending)
        p &= ~bit;
    if (!mpEntries)
        return;
    const Member& gone = db.getMember(member);
    Entry& e = mpEntries[mNext];
    mNext = (mNext + 1) % kEntries;
    e = {member, gone.mId, gone.mTag, 0, 0, 0};
    RpcSyncReq req;
    req.mMember = uint32_t(member);
    req.mKey = e.mKey;
    req.mValue = e.mValue;
    for (int32_t i = 0; i < kMembers; ++i) {
        if (i == member || i == self)
            continue;
        if (mpSession->isDestination(i, kDestination)) {
            e.mAsked |= 1u << i;
            mpSession->sendRemoteCall(req, uint32_t(i));
        }
        if (mPending[member] >> i & 1)
            answer(i, req.mMember, req.mKey, req.mValue);
    }
    mPending[member] = 0;
}

void TagChecker::onRemoteCall(int32_t sender, const cRemoteCall& call)
{
    if (sender < 0 || sender >= kMembers || !mpSession || !mpSession->getDatabase())
        return;
    const KxDTI* type = call.getDTI();
    if (type->isSameClass(&RpcSyncReq::DTI()))
        onSyncRequest(sender, static_cast<const RpcSyncReq&>(call));
    else if (type->isSameClass(&RpcSyncAns::DTI()))
        onSyncAnswer(sender, static_cast<const RpcSyncAns&>(call));
}

void TagChecker::onSyncRequest(int32_t sender, const RpcSyncReq& request)
{
    SessionDatabase& db = *mpSession->getDatabase();
    const int32_t index = int32_t(request.mMember);
    if (db.isMemberValid(index) && db.getMember(index).mId == request.mKey) {
        mPending[index] |= 1u << sender;
        return;
    }
    const Entry* e = find(request.mKey);
    const bool known = e && e->mMember == index;
    if (!known)
        db.addKey(request.mKey);
    answer(sender, request.mMember, request.mKey, known ? e->mValue : kUnknown);
}

void TagChecker::onSyncAnswer(int32_t sender, const RpcSyncAns& answer)
{
    Entry* e = find(answer.mKey);
    if (!e || e->mMember != int32_t(answer.mMember)) {
        mpSession->getDatabase()->addKey(answer.mKey);
        return;
    }
    e->mAnswered |= 1u << sender;
    // "Unknown" is no progress, however large its number.
    if (answer.mValue != kUnknown && answer.mValue > e->mHighest)
        e->mHighest = answer.mValue;
}

} // namespace nNetwork
