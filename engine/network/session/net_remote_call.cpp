#include "engine/network/session/net_remote_call.h"

#include <memory>

#include "engine/core/io/memory_stream.h"
#include "engine/core/serial/qfs.h"
#include "engine/network/session/net_bit_stream.h"

KX_DTI_DEFINE(cRemoteCall, KxObject, 0, 0)

namespace {

// Largest message a remote call is copied through.
constexpr uint32_t kCopySize = 1024;

// The stream format number of remote-call bodies.
constexpr uint32_t kQfsFormat = 0;

std::unique_ptr<cRemoteCall> freshInstance(const KxDTI& type)
{
    return std::unique_ptr<cRemoteCall>(static_cast<cRemoteCall*>(type.createInstance()));
}

} // namespace

bool cRemoteCall::writeRaw(nNetwork::BitWriter& out) const
{
    std::unique_ptr<cRemoteCall> fresh = freshInstance(*getDTI());
    if (!fresh)
        return false;
    // The block is only read here; the accessor is shared with the reader.
    const RawBlock mine = const_cast<cRemoteCall*>(this)->getRawBlock();
    const RawBlock base = fresh->getRawBlock();
    if (mine.mSize != base.mSize)
        return false;
    for (uint32_t i = 0; i < mine.mSize; ++i)
        out.writeU8(uint8_t(mine.mpData[i] ^ base.mpData[i]));
    return true;
}

bool cRemoteCall::readRaw(nNetwork::BitReader& in)
{
    const RawBlock block = getRawBlock();
    // A body of another length comes from another build or a forger.
    if (in.getLeft() != block.mSize)
        return false;
    for (uint32_t i = 0; i < block.mSize; ++i)
        block.mpData[i] ^= in.readU8();
    return !in.isError();
}

bool cRemoteCall::writeQfs(nNetwork::BitWriter& out) const
{
    KxMemoryStream stream;
    KxQfs qfs(kQfsObjects);
    if (!qfs.save(&stream, kQfsFormat, const_cast<cRemoteCall*>(this), KxQfs::Mode::ALL))
        return false;
    out.writeBytes(stream.getBuffer(), stream.tell());
    return true;
}

bool cRemoteCall::readQfs(nNetwork::BitReader& in)
{
    // The stream never reads past the message.
    KxMemoryStream stream(const_cast<uint8_t*>(in.getCursor()), in.getLeft(), KxMemoryStream::FLAG_READ);
    KxQfs qfs(kQfsObjects);
    // A stream cut short loads defaults for what is missing: refused.
    const bool ok = qfs.load(&stream, kQfsFormat, this) == this && qfs.isComplete();
    in.skip(in.getLeft());
    return ok;
}

bool cRemoteCall::serialise(nNetwork::BitWriter& out, const cRemoteCall& call)
{
    out.writeU32(call.getDTI()->getID());
    bool ok = true;
    if (call.mAttribute & ATTR_QFS)
        ok = call.writeQfs(out);
    else if (call.mAttribute & ATTR_RAW)
        ok = call.writeRaw(out);
    else
        call.writeBody(out);
    out.close();
    return ok && !out.isOverflow();
}

cRemoteCall* cRemoteCall::deserialise(nNetwork::BitReader& in)
{
    const uint32_t id = in.readU32();
    if (in.isError())
        return nullptr;
    const KxDTI* record = KxDTI::findById(id);
    if (!record || record->isAbstract() || !record->isKindOf(&DTI()))
        return nullptr;
    std::unique_ptr<cRemoteCall> call = freshInstance(*record);
    if (!call)
        return nullptr;
    bool ok;
    if (call->mAttribute & ATTR_QFS)
        ok = call->readQfs(in);
    else if (call->mAttribute & ATTR_RAW)
        ok = call->readRaw(in);
    else
        ok = call->readBody(in);
    if (!ok || in.isError())
        return nullptr;
    return call.release();
}

cRemoteCall* cRemoteCall::copy(const cRemoteCall& call)
{
    uint8_t buffer[kCopySize];
    nNetwork::BitWriter out(buffer, sizeof(buffer));
    if (!serialise(out, call))
        return nullptr;
    nNetwork::BitReader in(buffer, out.getSize());
    return deserialise(in);
}
