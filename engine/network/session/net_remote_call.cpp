#include "engine/network/session/net_remote_call.h"

#include "engine/network/session/net_bit_stream.h"

KX_DTI_DEFINE(cRemoteCall, KxObject, 0, 0)

bool cRemoteCall::serialise(nNetwork::BitWriter& out, const cRemoteCall& call)
{
    out.writeU32(call.getDTI()->getID());
    call.writeBody(out);
    out.close();
    return !out.isOverflow();
}

cRemoteCall* cRemoteCall::deserialise(nNetwork::BitReader& in)
{
    const uint32_t id = in.readU32();
    if (in.isError())
        return nullptr;
    const KxDTI* record = KxDTI::findById(id);
    if (!record || record->isAbstract() || !record->isKindOf(&DTI()))
        return nullptr;
    KxObject* object = record->createInstance();
    if (!object)
        return nullptr;
    auto* call = static_cast<cRemoteCall*>(object);
    if (!call->readBody(in) || in.isError()) {
        delete call;
        return nullptr;
    }
    return call;
}
