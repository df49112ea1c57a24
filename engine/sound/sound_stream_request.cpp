#include "engine/sound/sound_stream_request.h"

#include "engine/core/serial/stream_writer.h"
#include "engine/framework/resource_system.h"
#include "engine/sound/sound_bytes.h"
#include "engine/sound/sound_request.h"
#include "engine/sound/sound_source.h"
#include "engine/sound/sound_source_ogg_vorbis.h"
#include "engine/sound/sound_system.h"

using nSoundBytes::le32;

KX_DTI_DEFINE(rSoundStreamRequest, cResource, 0, 0)

namespace {
constexpr uint32_t kSourceCountAt = 8;
constexpr uint32_t kRequestCountAt = 12;
constexpr uint32_t kTableCountsAt = 16;
constexpr uint32_t kSourceOffsetAt = 32;
constexpr uint32_t kRequestOffsetAt = 36;
constexpr uint32_t kTableOffsetsAt = 40;
constexpr int32_t kStreamedWithOptions = 1;

// Resource-load flags of a source by the residency of its first request.
uint32_t loadFlagsFor(int32_t residency, int32_t loadKind)
{
    if (residency != kStreamedWithOptions)
        return sResource::FLAG_LOAD_NOW;
    if (loadKind == 2)
        return 0x105;
    if (loadKind == 3)
        return 0x109;
    return 0x101;
}
} // namespace

int32_t rSoundStreamRequest::Request::getUserField(uint32_t field) const
{
    return getSoundUserField(getBytes() + USER, field);
}

rSoundStreamRequest::SourceEntry::SourceEntry() : mTypeId(rSoundSourceOggVorbis::DTI().getID()) {}

rSoundStreamRequest::rSoundStreamRequest()
{
    setAttr(0x12);
}

rSoundStreamRequest::~rSoundStreamRequest()
{
    unload();
}

bool rSoundStreamRequest::load(KxStream* stream)
{
    std::vector<uint8_t> block;
    if (!nSoundBytes::readTable(stream, kMagic, kVersion, kHeaderSize, block))
        return false;
    const uint8_t* base = block.data();
    const uint32_t sourceNum = le32(base + kSourceCountAt);
    const uint32_t requestNum = le32(base + kRequestCountAt);
    const uint32_t sourceStart = le32(base + kSourceOffsetAt);
    const uint32_t requestStart = le32(base + kRequestOffsetAt);
    if (!nSoundBytes::fits(sourceStart, sourceNum, kSourceRecordSize, block.size()) ||
        !nSoundBytes::fits(requestStart, requestNum, kRequestSize, block.size()) || requestNum > 0xFFFF)
        return false;
    cSoundSpeakerTables tables;
    if (!tables.loadFromHeader(block, kTableCountsAt, kTableOffsetsAt))
        return false;

    std::vector<Request> requests;
    for (uint32_t i = 0; i < requestNum; ++i) {
        Request& request = requests.emplace_back(base + requestStart + i * kRequestSize, kRequestSize);
        const int32_t source = request.getS32(Request::SOURCE);
        if (source < -1 || (source >= 0 && uint32_t(source) >= sourceNum))
            return false;
        request.mSourceEntry = source;
        if (!tables.resolveSet(request.getU32(Request::SPEAKER_SET), &request.mpSpeakerSet))
            return false;
    }
    std::vector<SourceEntry> entries(sourceNum);
    for (uint32_t i = 0; i < sourceNum; ++i) {
        const Request* first = nullptr;
        for (const Request& request : requests)
            if (request.mSourceEntry == int32_t(i)) {
                first = &request;
                break;
            }
        const uint8_t* record = base + sourceStart + i * kSourceRecordSize;
        uint32_t length = 0;
        if (!first || !nSoundBytes::textFits(block, le32(record), &length) || length > kMaxPathLength)
            return false;
        SourceEntry& entry = entries[i];
        entry.mIndex = static_cast<int32_t>(i);
        entry.mResidency = first->getResidency();
        entry.mLoadFlags = loadFlagsFor(entry.mResidency, first->getS32(Request::LOAD_KIND));
        entry.mpPath = reinterpret_cast<const char*>(base + le32(record));
        entry.mFileSize = le32(record + 4);
        entry.mSamples = le32(record + 8);
        entry.mChannels = le32(record + 12);
        entry.mSampleRate = le32(record + 16);
        entry.mLoopStart = static_cast<int32_t>(le32(record + 20));
        entry.mLoopEnd = static_cast<int32_t>(le32(record + 24));
        entry.mTypeId = le32(record + 28);
        entry.mFormat = le32(record + 32);
    }
    std::vector<uint16_t> numbers;
    for (const Request& request : requests)
        numbers.push_back(static_cast<uint16_t>(request.getNumber()));

    unload();
    mBlock = std::move(block);
    mRequests = std::move(requests);
    mEntries = std::move(entries);
    mSpeakerTables = std::move(tables);
    mNumberIndex = nSoundBytes::buildNumberIndex(numbers);
    for (SourceEntry& entry : mEntries) {
        if (entry.mResidency == kResident && !getSource(&entry)) {
            unload();
            return false;
        }
    }
    return true;
}

bool rSoundStreamRequest::afterLoad()
{
    for (SourceEntry& entry : mEntries) {
        if (entry.mResidency != kResident || !entry.mpSource)
            continue;
        if (entry.mpSource->isLoaded()) {
            entry.mpSource->makeResident();
        } else {
            entry.mpSource->release();
            entry.mpSource = nullptr;
        }
    }
    return true;
}

bool rSoundStreamRequest::save(KxStream* stream)
{
    if (mRequests.empty())
        return true;
    KxStreamWriter writer(stream, 4096, 4096);
    writer.write(mBlock.data(), kSourceOffsetAt);
    writer.writeU32(kHeaderSize);
    writer.writeReference(&mRequests);
    mSpeakerTables.writeReferences(writer);
    for (const SourceEntry& entry : mEntries) {
        writer.writeReference(&entry);
        writer.writeU32(entry.mFileSize);
        writer.writeU32(entry.mSamples);
        writer.writeU32(entry.mChannels);
        writer.writeU32(entry.mSampleRate);
        writer.writeS32(entry.mLoopStart);
        writer.writeS32(entry.mLoopEnd);
        writer.writeU32(entry.mTypeId);
        writer.writeU32(entry.mFormat);
    }
    writer.patchReference(&mRequests);
    for (const Request& request : mRequests)
        writer.write(request.getBytes(), kRequestSize);
    writer.align(16);
    mSpeakerTables.save(writer);
    for (const SourceEntry& entry : mEntries) {
        // The entry's own path: a streamed source that is not loaded keeps it.
        const char* path = entry.mpPath ? entry.mpPath : entry.mpSource ? entry.mpSource->getPath() : nullptr;
        if (!path)
            continue;
        writer.patchReference(&entry);
        writer.writeString(path);
    }
    writer.flush();
    return !writer.hasError();
}

void rSoundStreamRequest::unload()
{
    for (SourceEntry& entry : mEntries)
        if (entry.mpSource)
            entry.mpSource->release();
    mEntries.clear();
    mRequests.clear();
    mBlock.clear();
    mSpeakerTables.clear();
    mNumberIndex.clear();
}

const rSoundStreamRequest::Request* rSoundStreamRequest::getRequest(uint32_t number) const
{
    const int32_t position = nSoundBytes::lookupNumberIndex(mNumberIndex, number);
    return position >= 0 ? &mRequests[position] : nullptr;
}

rSoundStreamRequest::SourceEntry* rSoundStreamRequest::getSourceEntry(const Request* request)
{
    return request && request->mSourceEntry >= 0 ? getSourceEntryAt(static_cast<uint32_t>(request->mSourceEntry))
                                                 : nullptr;
}

rSoundSource* rSoundStreamRequest::getSource(SourceEntry* entry)
{
    if (!entry || entry->mpSource || !entry->mpPath || !sResource::mpInstance)
        return entry ? entry->mpSource : nullptr;
    const KxDTI* type = rSoundSource::findSourceType(entry->mTypeId);
    if (!type)
        return nullptr;
    entry->mpSource =
        static_cast<rSoundSource*>(sResource::mpInstance->getResource(type, entry->mpPath, entry->mLoadFlags));
    return entry->mpSource;
}

void rSoundStreamRequest::releaseUnusedSources()
{
    for (SourceEntry& entry : mEntries) {
        if (!entry.mpSource)
            continue;
        bool keep = false;
        for (const Request& request : mRequests) {
            if (request.mSourceEntry != entry.mIndex)
                continue;
            keep = request.getResidency() == kResident ||
                   (sSound::mpInstance &&
                    sSound::mpInstance->findStreamHandle(this, static_cast<int32_t>(request.getNumber()), -1) != 0);
            if (keep)
                break;
        }
        if (!keep) {
            entry.mpSource->release();
            entry.mpSource = nullptr;
        }
    }
}
