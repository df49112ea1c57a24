#include "engine/network/session/net_remote_procedure.h"

#include <bit>

#include "engine/network/session/net_bit_stream.h"
#include "engine/network/session/net_remote_procedure_system.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_database.h"
#include "engine/network/session/net_system.h"

KX_DTI_DEFINE_ABSTRACT(cRemoteProcedure, KxObject, 0, 0)
KX_DTI_DEFINE_ABSTRACT(cRemoteProcedureAsync, cRemoteProcedure, 0, 0)
KX_DTI_DEFINE_RECORD(cRemoteProcedureAsync::MsgKXFN_Async, "cRemoteProcedureAsync::MsgKXFN_Async", cRemoteCall, 0, 0,
                     KxDTIFor<cRemoteProcedureAsync::MsgKXFN_Async>)

cRemoteProcedure::~cRemoteProcedure()
{
    if (mpRegistry)
        mpRegistry->removeProcedure(this);
}

bool cRemoteProcedure::callCallback(const cRemoteCall& call, int32_t member)
{
    if (!mpCallbackObject || !mpCallback)
        return false;
    return mpCallback(mpCallbackObject, call, member);
}

bool cRemoteProcedure::handle(const cRemoteCall&, int32_t)
{
    return false;
}

bool cRemoteProcedure::handleCall(const cRemoteCall&, bool, int32_t)
{
    return false;
}

bool cRemoteProcedure::receive(const cRemoteCall& call, int32_t member)
{
    Handler* handler = getHandler();
    const bool first = handler ? handler->onRemoteCall(call, true, member) : handleCall(call, true, member);
    const bool second = handler ? handler->onRemoteCall(call, false, member) : handleCall(call, false, member);
    return first || second;
}

bool cRemoteProcedure::send(const cRemoteCall& call, uint32_t destination) const
{
    sNetwork* network = sNetwork::get();
    nNetwork::Session* session = network ? network->getSession(0) : nullptr;
    if (!session)
        return false;
    uint8_t buffer[nNetwork::Session::kRemoteCallSize];
    nNetwork::BitWriter out(buffer, sizeof(buffer));
    out.writeU32(mID);
    if (!cRemoteCall::serialise(out, call))
        return false;
    return session->send(buffer, out.getSize(), destination, nNetwork::Session::SEND_RELIABLE,
                         sRemoteProcedure::kChannel);
}

bool cRemoteProcedureAsync::handleCall(const cRemoteCall& call, bool firstPass, int32_t member)
{
    if (!firstPass)
        return false;
    if (!call.getDTI()->isSameClass(&MsgKXFN_Async::DTI()))
        return handle(call, member);
    memberAnswered(member);
    return true;
}

void cRemoteProcedureAsync::memberAnswered(int32_t member)
{
    if (member < 0 || member >= nNetwork::SessionDatabase::kMembers)
        return;
    mAnswered |= 1u << member;
    const sNetwork* network = sNetwork::get();
    const nNetwork::SessionDatabase* db = network ? network->getSessionDatabase() : nullptr;
    const int32_t n = db ? db->getInfo().mMemberCount : 0;
    if (n <= 0 || n > nNetwork::SessionDatabase::kMembers)
        return;
    const uint32_t first = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    if (std::popcount(mAnswered & first) >= n)
        mComplete = true;
}
