#include "engine/network/session/net_match.h"

#include "engine/network/session/net_member.h"
#include "engine/network/session/net_rpc_net_system.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_database.h"
#include "engine/network/session/net_session_listener.h"

namespace nNetwork {

namespace {

bool inSession(Session* s)
{
    return s && s->getDatabase() && (s->getDatabase()->mState & SessionDatabase::STATE_IN_SESSION);
}

} // namespace

void Match::reset()
{
    mEntry = 0;
    mMatchRequest = 0;
    mTerminateRequest = 0;
}

uint16_t Match::maskOf(uint16_t flag) const
{
    SessionDatabase& db = *mpSession->getDatabase();
    uint16_t mask = 0;
    for (int32_t i = 0; i < SessionDatabase::kMembers; ++i)
        if (db.isMemberValid(i) && (db.getMember(i).mFlags & flag))
            mask = uint16_t(mask | 1u << i);
    return mask;
}

void Match::sendState(uint32_t destination)
{
    const uint32_t state = mpSession->getDatabase()->mState;
    RpcNetSystem_Match match;
    match.mFlag = (state & SessionDatabase::STATE_MATCHED) != 0;
    match.mMask = maskOf(match.mFlag ? Member::FLAG_MATCH : Member::FLAG_ENTRY);
    mpSession->sendRemoteCall(match, destination);
    RpcNetSystem_Terminate terminate;
    terminate.mFlag = (state & SessionDatabase::STATE_TERMINATING) != 0;
    terminate.mMask = maskOf(terminate.mFlag ? Member::FLAG_TERMINATE : Member::FLAG_MATCH);
    mpSession->sendRemoteCall(terminate, destination);
}

void Match::step()
{
    if (!inSession(mpSession))
        return;
    SessionDatabase& db = *mpSession->getDatabase();
    const int32_t self = db.getSelfIndex();
    if (db.isMemberValid(self)) {
        const uint8_t entry = db.getMember(self).getFlag(Member::FLAG_ENTRY) ? 1 : 0;
        if (entry != mEntry) {
            mEntry = entry;
            RpcNetSystem_Entry message;
            message.mFlag = entry != 0;
            mpSession->sendRemoteCall(message, kOthers);
        }
    }
    if (mMatchRequest && !(db.mState & SessionDatabase::STATE_MATCHED)) {
        mMatchRequest = 0;
        RpcNetSystem_Match message;
        message.mFlag = true;
        message.mMask = maskOf(Member::FLAG_ENTRY);
        mpSession->sendRemoteCall(message, kEverybody);
    }
    if (mTerminateRequest && !(db.mState & SessionDatabase::STATE_TERMINATING)) {
        mTerminateRequest = 0;
        RpcNetSystem_Terminate message;
        message.mFlag = true;
        message.mMask = maskOf(Member::FLAG_MATCH);
        mpSession->sendRemoteCall(message, kEverybody);
    }
}

void Match::contradicted(int32_t member)
{
    SessionDatabase& db = *mpSession->getDatabase();
    if (!db.isMemberValid(member))
        return;
    const int32_t route = db.getMember(member).mRouteIndex;
    if (route >= 0 && route < SessionDatabase::kRoutes)
        db.getRoute(route).setError({kErrorContradiction, 0, kNetNoNative});
}

void Match::receiveSystemMessage(int32_t member, const cRemoteCall& call)
{
    if (!mpSession || !mpSession->getDatabase() || member < 0 || member >= SessionDatabase::kMembers)
        return;
    SessionDatabase& db = *mpSession->getDatabase();
    const KxDTI* type = call.getDTI();
    if (type->isSameClass(&RpcNetSystem_Entry::DTI())) {
        if (!db.isMemberValid(member))
            return;
        const bool flag = static_cast<const RpcNetSystem_Entry&>(call).mFlag;
        Member& m = db.getMember(member);
        if (m.getFlag(Member::FLAG_ENTRY) == flag)
            return;
        m.setFlag(Member::FLAG_ENTRY, flag);
        mpSession->notifyListeners([&](SessionListener& l) { l.onEntryChanged(member, flag); });
        return;
    }
    const bool isMatch = type->isSameClass(&RpcNetSystem_Match::DTI());
    if (!isMatch && !type->isSameClass(&RpcNetSystem_Terminate::DTI()))
        return;
    bool flag;
    uint16_t mask;
    if (isMatch) {
        flag = static_cast<const RpcNetSystem_Match&>(call).mFlag;
        mask = static_cast<const RpcNetSystem_Match&>(call).mMask;
    } else {
        flag = static_cast<const RpcNetSystem_Terminate&>(call).mFlag;
        mask = static_cast<const RpcNetSystem_Terminate&>(call).mMask;
    }
    const uint32_t bit = isMatch ? SessionDatabase::STATE_MATCHED : SessionDatabase::STATE_TERMINATING;
    const uint32_t other = isMatch ? SessionDatabase::STATE_TERMINATING : SessionDatabase::STATE_MATCHED;
    const Member::Flag memberFlag = isMatch ? Member::FLAG_MATCH : Member::FLAG_TERMINATE;
    if (flag && !(db.mState & bit)) {
        for (int32_t i = 0; i < SessionDatabase::kMembers; ++i)
            if (db.isMemberValid(i))
                db.getMember(i).setFlag(memberFlag, (mask >> i) & 1);
        db.mState = (db.mState | bit) & ~other;
        if (isMatch)
            mpSession->notifyListeners([](SessionListener& l) { l.onMatchStarted(); });
        else
            mpSession->notifyListeners([](SessionListener& l) { l.onTerminateStarted(); });
    } else if (!flag && (db.mState & bit)) {
        contradicted(member);
    }
}

void Match::setOwnEntry(bool on)
{
    SessionDatabase& db = *mpSession->getDatabase();
    const int32_t self = db.getSelfIndex();
    if (db.isMemberValid(self))
        db.getMember(self).setFlag(Member::FLAG_ENTRY, on);
}

void Match::enter()
{
    if (!inSession(mpSession))
        return;
    const int32_t self = mpSession->getDatabase()->getSelfIndex();
    if (mpSession->getDatabase()->isMemberValid(self) &&
        !mpSession->getDatabase()->getMember(self).getFlag(Member::FLAG_ENTRY))
        setOwnEntry(true);
}

void Match::leaveEntry()
{
    if (mpSession && mpSession->getDatabase())
        setOwnEntry(false);
}

bool Match::requestMatch()
{
    if (!inSession(mpSession))
        return false;
    SessionDatabase& db = *mpSession->getDatabase();
    if (db.getHostIndex() < 0 || db.getHostIndex() != db.getSelfIndex() ||
        (db.mState & SessionDatabase::STATE_MATCHED) || mMatchRequest)
        return false;
    mMatchRequest = 1;
    return true;
}

bool Match::requestTerminate()
{
    if (!inSession(mpSession))
        return false;
    SessionDatabase& db = *mpSession->getDatabase();
    if (db.getHostIndex() < 0 || db.getHostIndex() != db.getSelfIndex() ||
        !(db.mState & SessionDatabase::STATE_MATCHED) || mTerminateRequest)
        return false;
    mTerminateRequest = 1;
    return true;
}

void Match::memberJoined(int32_t member)
{
    if (!mpSession || !mpSession->getDatabase())
        return;
    SessionDatabase& db = *mpSession->getDatabase();
    if (member == db.getSelfIndex() || member < 0 || member >= SessionDatabase::kMembers)
        return;
    const int32_t self = db.getSelfIndex();
    if (db.isMemberValid(self) && db.getMember(self).getFlag(Member::FLAG_ENTRY)) {
        RpcNetSystem_Entry message;
        message.mFlag = true;
        mpSession->sendRemoteCall(message, uint32_t(member));
    }
    if (self >= 0 && db.getHostIndex() == self)
        sendState(uint32_t(member));
}

void Match::hostMemberSet(int32_t member)
{
    if (mpSession && mpSession->getDatabase() && member >= 0 && member == mpSession->getDatabase()->getSelfIndex())
        sendState(kEverybody);
}

} // namespace nNetwork
