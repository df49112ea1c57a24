#include "platform/online/online_fake.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::online {

void FakeClient::startVoiceRecording()
{
    std::lock_guard hold(mVoiceLock);
    mRecording = true;
    ++mVoiceStarts;
}

void FakeClient::stopVoiceRecording()
{
    std::lock_guard hold(mVoiceLock);
    mRecording = false;
    ++mVoiceStops;
}

int32_t FakeClient::getAvailableVoice(uint32_t* outCompressed)
{
    std::lock_guard hold(mVoiceLock);
    if (outCompressed)
        *outCompressed = 0;
    if (!mRecording)
        return kVoiceNotRecording;
    if (mVoicePackets.empty())
        return kVoiceNoData;
    if (outCompressed)
        *outCompressed = uint32_t(mVoicePackets.front().size());
    return kVoiceOk;
}

int32_t FakeClient::getVoice(void* out, uint32_t capacity, uint32_t* outWritten)
{
    std::lock_guard hold(mVoiceLock);
    if (outWritten)
        *outWritten = 0;
    if (!mRecording)
        return kVoiceNotRecording;
    if (mVoicePackets.empty())
        return kVoiceNoData;
    if (!out || capacity == 0)
        return kVoiceBufferTooSmall;
    const std::vector<uint8_t>& packet = mVoicePackets.front();
    const uint32_t n = std::min<uint32_t>(capacity, uint32_t(packet.size()));
    std::memcpy(out, packet.data(), n);
    if (outWritten)
        *outWritten = n;
    mVoicePackets.pop_front();
    return kVoiceOk;
}

int32_t FakeClient::decompressVoice(const void* data, uint32_t size, void* out, uint32_t capacity, uint32_t* outWritten,
                                    uint32_t sampleRate)
{
    std::lock_guard hold(mVoiceLock);
    if (outWritten)
        *outWritten = 0;
    if (!mVoiceDecoder || !data)
        return kVoiceDataCorrupted;
    return mVoiceDecoder(static_cast<const uint8_t*>(data), size, static_cast<uint8_t*>(out), capacity, outWritten,
                         sampleRate);
}

void FakeClient::addVoicePacket(std::vector<uint8_t> packet)
{
    std::lock_guard hold(mVoiceLock);
    mVoicePackets.push_back(std::move(packet));
}

void FakeClient::setVoiceDecoder(VoiceDecoder decoder)
{
    std::lock_guard hold(mVoiceLock);
    mVoiceDecoder = std::move(decoder);
}

bool FakeClient::isRecordingVoice()
{
    std::lock_guard hold(mVoiceLock);
    return mRecording;
}

std::pair<uint32_t, uint32_t> FakeClient::getVoiceRecordingCalls()
{
    std::lock_guard hold(mVoiceLock);
    return {mVoiceStarts, mVoiceStops};
}

} // namespace platform::online
