#include "engine/model/chain_col_resource.h"

#include "engine/core/io/stream.h"
#include "engine/core/serial/stream_reader.h"

KX_DTI_DEFINE(rChainCol, cResource, 0, 0)

namespace {

constexpr uint32_t kBufferSize = 4096;
constexpr uint32_t kLeadBytes = 4;
constexpr uint32_t kGapAfterKind = 7;
constexpr uint32_t kGapAfterPosA = 4;
constexpr uint32_t kTailBytes = 4;

void readRecord(KxStreamReader& r, rChainCol::Record& rec)
{
    r.skip(kLeadBytes);
    rec.jointA = r.readU16();
    rec.jointB = r.readU16();
    rec.kind = r.readU8();
    r.skip(kGapAfterKind);
    r.readVector3(rec.posA);
    r.skip(kGapAfterPosA);
    r.readVector3(rec.posB);
    rec.radius = r.readF32();
    r.readVector3(rec.angles);
    r.skip(kTailBytes);
}

} // namespace

rChainCol::rChainCol()
{
    setAttr(ATTR_NATIVE);
}

rChainCol::~rChainCol() = default;

void rChainCol::unload()
{
    mRecords = {};
}

bool rChainCol::load(KxStream* stream)
{
    unload();
    if (!stream)
        return false;
    const uint32_t base = stream->tell();
    const uint64_t fileSize = stream->getSize() > base ? stream->getSize() - base : 0;
    KxStreamReader reader(stream, kBufferSize);
    mMagic = reader.readU32();
    mVersion = reader.readU32();
    mRecordNum = reader.readU32();
    mRecordBytes = reader.readU32();
    if (reader.hasReadPastEnd() || mMagic != kMagic || mVersion != kVersion)
        return false;
    // The byte count must describe exactly the records: a larger one would
    // have the reader run past the record array.
    if (uint64_t(mRecordNum) * kRecordBytes != mRecordBytes || kHeaderBytes + uint64_t(mRecordBytes) > fileSize)
        return false;
    std::vector<Record> records(mRecordNum);
    for (Record& record : records)
        readRecord(reader, record);
    if (reader.hasReadPastEnd())
        return false;
    mRecords = std::move(records);
    return true;
}
