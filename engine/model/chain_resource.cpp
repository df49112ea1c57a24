#include "engine/model/chain_resource.h"

#include "engine/core/io/stream.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/framework/main_system.h"

KX_DTI_DEFINE(rChain, cResource, 0, 0)

namespace {
constexpr uint32_t kBufferSize = 4096;
}

rChain::rChain()
{
    setAttr(ATTR_NATIVE);
    if (sMain::mpInstance)
        mCreateTime = sMain::mpInstance->getFrameTimer();
}

rChain::~rChain() = default;

void rChain::unload()
{
    mData = {};
}

bool rChain::load(KxStream* stream)
{
    unload();
    if (!stream)
        return false;
    const uint32_t base = stream->tell();
    const uint64_t fileSize = stream->getSize() > base ? stream->getSize() - base : 0;
    KxStreamReader reader(stream, kBufferSize);
    mMagic = reader.readU32();
    mVersion = reader.readU32();
    mDataSize = reader.readU32();
    mSetting = reader.readU32();
    if (reader.hasReadPastEnd() || mMagic != kMagic || mVersion != kVersion)
        return false;
    if (kHeaderBytes + uint64_t(mDataSize) > fileSize || uint64_t(getChainNum()) * kChainEntryBytes > mDataSize)
        return false;
    std::vector<uint8_t> data(mDataSize);
    if (reader.read(data.data(), mDataSize) != mDataSize)
        return false;
    mData = std::move(data);
    return true;
}
