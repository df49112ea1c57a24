#include "engine/sound/sound_request.h"

#include <algorithm>

#include "engine/core/serial/stream_writer.h"
#include "engine/framework/resource_system.h"
#include "engine/sound/sound_bank.h"
#include "engine/sound/sound_bytes.h"

using nSoundBytes::le32;

KX_DTI_DEFINE(rSoundRequest, cResource, 0, 0)

namespace {
constexpr uint32_t kCountsAt = 8;        // request count, then the four table counts
constexpr uint32_t kPathTableAt = 32;    // offset of the bank path table
constexpr uint32_t kTableOffsetsAt = 36; // the four speaker table offsets
constexpr uint32_t kUserBytesAt = 4;
constexpr uint32_t kUserShortsAt = 8;
} // namespace

int32_t getSoundUserField(const uint8_t* userWord, uint32_t field)
{
    if (field < 8)
        return static_cast<int32_t>((le32(userWord) >> (field * 4)) & 0xF);
    if (field < 12)
        return userWord[kUserBytesAt + field - 8];
    if (field < 16)
        return static_cast<int16_t>(nSoundBytes::le16(userWord + kUserShortsAt + (field - 12) * 2));
    return 0;
}

rSoundRequest::rSoundRequest()
{
    setAttr(0x12);
}

rSoundRequest::~rSoundRequest()
{
    unload();
}

bool rSoundRequest::load(KxStream* stream)
{
    std::vector<uint8_t> block;
    if (!nSoundBytes::readTable(stream, kMagic, kVersion, kHeaderSize, block))
        return false;
    const uint8_t* base = block.data();
    const uint32_t requestNum = le32(base + kCountsAt);
    // Record positions are 16-bit in the number index.
    if (requestNum > 0xFFFF || !nSoundBytes::fits(kHeaderSize, requestNum, kRequestSize, block.size()))
        return false;
    // The path table follows the records; the texts and padding run up to
    // the first speaker table after it.
    const uint32_t pathStart = le32(base + kPathTableAt);
    if (pathStart != kHeaderSize + requestNum * kRequestSize || pathStart > block.size())
        return false;
    cSoundSpeakerTables tables;
    if (!tables.loadFromHeader(block, kCountsAt + 4, kTableOffsetsAt))
        return false;
    uint32_t pathEnd = static_cast<uint32_t>(block.size());
    for (uint32_t t = 0; t < cSoundSpeakerTables::kTableNum; ++t) {
        const uint32_t offset = tables.getOffset(static_cast<cSoundSpeakerTables::Table>(t));
        if (offset != cSoundSpeakerTables::kNone && offset >= pathStart)
            pathEnd = std::min(pathEnd, offset);
    }

    std::vector<Request> requests;
    std::vector<const char*> paths(requestNum, nullptr);
    for (uint32_t i = 0; i < requestNum; ++i) {
        Request& request = requests.emplace_back(base + kHeaderSize + i * kRequestSize, kRequestSize);
        const uint32_t pathIndex = request.getU32(Request::BANK_PATH);
        if (pathIndex != cSoundSpeakerTables::kNone) {
            // Save copies the path region as it is, so its slot and its text
            // (with the terminator) must lie inside that region.
            const uint64_t slot = pathStart + uint64_t(pathIndex) * 4;
            uint32_t length = 0;
            if (!nSoundBytes::fits(slot, 1, 4, pathEnd))
                return false;
            const uint32_t text = le32(base + slot);
            if (text < pathStart || !nSoundBytes::textFits(block, text, &length) || uint64_t(text) + length >= pathEnd)
                return false;
            paths[i] = reinterpret_cast<const char*>(base + text);
        }
        if (!tables.resolveSet(request.getU32(Request::SPEAKER_SET), &request.mpSpeakerSet))
            return false;
    }
    std::vector<uint16_t> numbers;
    for (const Request& request : requests)
        numbers.push_back(static_cast<uint16_t>(request.getNumber()));

    unload();
    mBlock = std::move(block);
    mRequests = std::move(requests);
    mSpeakerTables = std::move(tables);
    mNumberIndex = nSoundBytes::buildNumberIndex(numbers);
    mPathStart = pathStart;
    mPathEnd = pathEnd;
    for (uint32_t i = 0; i < requestNum; ++i) {
        if (paths[i] && sResource::mpInstance) {
            cResource* bank =
                sResource::mpInstance->getResource(&rSoundBank::DTI(), paths[i], sResource::FLAG_LOAD_NOW);
            mRequests[i].mpBank = static_cast<rSoundBank*>(bank);
        }
    }
    return true;
}

bool rSoundRequest::save(KxStream* stream)
{
    if (mRequests.empty())
        return true;
    KxStreamWriter writer(stream, 4096, 4096);
    writer.write(mBlock.data(), kPathTableAt);
    writer.writeReference(&mPathStart);
    mSpeakerTables.writeReferences(writer);
    writer.write(mBlock.data() + kHeaderSize, getRequestNum() * kRequestSize);
    writer.patchReference(&mPathStart);
    writer.write(mBlock.data() + mPathStart, mPathEnd - mPathStart);
    writer.align(16);
    mSpeakerTables.save(writer);
    writer.flush();
    return !writer.hasError();
}

void rSoundRequest::unload()
{
    for (Request& request : mRequests)
        if (request.mpBank)
            request.mpBank->release();
    mRequests.clear();
    mBlock.clear();
    mSpeakerTables.clear();
    mNumberIndex.clear();
    mPathStart = mPathEnd = 0;
}

const rSoundRequest::Request* rSoundRequest::getRequest(uint32_t number) const
{
    const int32_t position = nSoundBytes::lookupNumberIndex(mNumberIndex, number);
    return position >= 0 ? &mRequests[position] : nullptr;
}
