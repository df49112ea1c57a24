// What game code asks about playing sounds: matches by (resource, number,
// owner), values of the newest stream, request user fields, and the
// accessors on a handle holder.
#include <cmath>

#include "engine/sound/sound_bank.h"
#include "engine/sound/sound_request.h"
#include "engine/sound/sound_stream_request.h"
#include "engine/sound/sound_system.h"
#include "engine/sound/sound_voice.h"

namespace {

SoundRequestEntry matchRecord(const cResource* resource, int32_t number, intptr_t owner)
{
    SoundRequestEntry record;
    record.resource = const_cast<cResource*>(resource);
    record.requestNo = number;
    record.owner = owner;
    return record;
}

template <class Handle>
uint32_t findLive(const Handle* handles, uint32_t count, const cResource* resource, int32_t number, intptr_t owner)
{
    if (!resource && number == -1 && owner == -1) {
        return 0;
    }
    const SoundRequestEntry record = matchRecord(resource, number, owner);
    for (uint32_t i = 0; i < count; ++i) {
        if (handles[i].isLive() && handles[i].matches(record)) {
            return handles[i].state;
        }
    }
    return 0;
}

template <class Handle>
void callMatches(Handle* handles, cSoundHandle** holders, uint32_t count, const cResource* resource, int32_t number,
                 intptr_t owner, sSound::HandleFunction function, uintptr_t argument)
{
    if (!function) {
        return;
    }
    const SoundRequestEntry record = matchRecord(resource, number, owner);
    for (uint32_t i = 0; i < count; ++i) {
        if (handles[i].state != cSoundHandle::FREE && handles[i].matches(record)) {
            holders[i] = &handles[i];
            function(&holders[i], argument);
        }
    }
}

} // namespace

uint32_t sSound::findSeHandle(const cResource* resource, int32_t number, intptr_t owner)
{
    return findLive(mSeHandle, mSeHandleNum, resource, number, owner);
}

uint32_t sSound::findStreamHandle(const cResource* resource, int32_t number, intptr_t owner)
{
    return findLive(mStreamHandle, mStreamHandleNum, resource, number, owner);
}

void sSound::forEachSeHandle(const cResource* resource, int32_t number, intptr_t owner, HandleFunction function,
                             uintptr_t argument)
{
    ScopedLock guard(*this);
    callMatches(mSeHandle, mSeHolder, mSeHandleNum, resource, number, owner, function, argument);
}

void sSound::forEachStreamHandle(const cResource* resource, int32_t number, intptr_t owner, HandleFunction function,
                                 uintptr_t argument)
{
    ScopedLock guard(*this);
    callMatches(mStreamHandle, mStreamHolder, mStreamHandleNum, resource, number, owner, function, argument);
}

cSoundStreamHandle* sSound::getNewestStreamHandle(const cResource* resource, int32_t number, intptr_t owner)
{
    const SoundRequestEntry record = matchRecord(resource, number, owner);
    cSoundStreamHandle* newest = nullptr;
    for (uint32_t i = 0; i < mStreamHandleNum; ++i) {
        cSoundStreamHandle& h = mStreamHandle[i];
        if (h.isLive() && h.matches(record) && (!newest || h.mSerial > newest->mSerial)) {
            newest = &h;
        }
    }
    return newest;
}

uint64_t sSound::getStreamProgress(const cResource* resource, int32_t number, intptr_t owner)
{
    const cSoundStreamHandle* h = getNewestStreamHandle(resource, number, owner);
    return h ? h->mPlayedSamples : 0;
}

float sSound::getStreamVolume(const cResource* resource, int32_t number, intptr_t owner, bool inDecibels)
{
    const cSoundStreamHandle* h = getNewestStreamHandle(resource, number, owner);
    const float volume = h ? h->mVolume : 0.0f;
    return inDecibels ? toDb(volume) : volume;
}

int32_t sSound::isStreamAudible(const cResource* resource, int32_t number, intptr_t owner)
{
    const SoundRequestEntry record = matchRecord(resource, number, owner);
    for (uint32_t i = 0; i < mStreamHandleNum; ++i) {
        const cSoundStreamHandle& h = mStreamHandle[i];
        if (h.isLive() && h.matches(record) && h.mpVoice) {
            return static_cast<cSoundStreamVoice*>(h.mpVoice)->isAudible(h.mPlayedSamples);
        }
    }
    return -1;
}

int32_t sSound::getSeRequestField(const rSoundRequest* table, int32_t number, uint32_t field)
{
    const rSoundRequest::Request* request = table && number >= 0 ? table->getRequest(uint32_t(number)) : nullptr;
    return request ? request->getUserField(field) : 0;
}

int32_t sSound::getStreamRequestField(const rSoundStreamRequest* table, int32_t number, uint32_t field)
{
    const rSoundStreamRequest::Request* request = table && number >= 0 ? table->getRequest(uint32_t(number)) : nullptr;
    return request ? request->getUserField(field) : 0;
}

int32_t sSound::getHandleRequestField(void* holder, uint32_t field)
{
    const cSoundHandle* h = fromHolder(holder);
    if (!h || field >= 16 || !h->resource) {
        return 0;
    }
    if (h->mHandleKind == cSoundHandle::SE_HANDLE) {
        auto* table = static_cast<rSoundRequest*>(h->resource->castTo(&rSoundRequest::DTI()));
        return getSeRequestField(table, h->requestNo, field);
    }
    if (h->mHandleKind == cSoundHandle::STREAM_HANDLE) {
        auto* table = static_cast<rSoundStreamRequest*>(h->resource->castTo(&rSoundStreamRequest::DTI()));
        return getStreamRequestField(table, h->requestNo, field);
    }
    return 0;
}

bool sSound::isRequestLooped(const rSoundRequest* table, int32_t number)
{
    const rSoundRequest::Request* request = table && number >= 0 ? table->getRequest(uint32_t(number)) : nullptr;
    const rSoundBank* bank = request ? request->getBank() : nullptr;
    const rSoundBank::Request* bankRequest =
        bank ? bank->findRequest(request->getU16(rSoundRequest::Request::BANK_REQUEST)) : nullptr;
    const rSoundBank::Entry* entry = bankRequest ? bank->getEntry(bankRequest->getFirstEntry()) : nullptr;
    const rSoundSource* source = entry ? entry->getSource() : nullptr;
    return source && source->getLoopStart() != source->getLoopEnd();
}

cSoundVoice* sSound::getPlayer(uint32_t kind, uint32_t index) const
{
    switch (kind) {
        case 0:
            return index < kSeHandleNum ? static_cast<cSoundVoice*>(mSeVoice[index].get()) : nullptr;
        case 1:
            return index < kStreamHandleNum ? mStreamHandle[index].mpVoice : nullptr;
        case 2:
            return index == 0 ? static_cast<cSoundVoice*>(mPcmVoice.get()) : nullptr;
        default:
            return nullptr;
    }
}

uint32_t sSound::getHandleCategory(void* holder)
{
    const cSoundHandle* h = fromHolder(holder);
    return h ? h->mCategory : 0;
}

int32_t sSound::getHandleChannels(void* holder)
{
    const cSoundHandle* h = fromHolder(holder);
    return h ? h->mChannelCount : 0;
}

uModel* sSound::getHandleFollowedModel(void* holder)
{
    const cSoundHandle* h = fromHolder(holder);
    return h ? h->mpFollowModel : nullptr;
}

KxVector4 sSound::getHandlePosition(void* holder)
{
    const cSoundHandle* h = fromHolder(holder);
    return h ? KxVector4(h->mPosition.x, h->mPosition.y, h->mPosition.z, 0.0f) : KxVector4(0.0f, 0.0f, 0.0f, 0.0f);
}

int32_t sSound::getHandleRequestNo(void* holder)
{
    const cSoundHandle* h = fromHolder(holder);
    return h ? h->requestNo : -1;
}

intptr_t sSound::getHandleOwner(void* holder)
{
    const cSoundHandle* h = fromHolder(holder);
    return h ? h->owner : -1;
}

cResource* sSound::getHandleResource(void* holder)
{
    const cSoundHandle* h = fromHolder(holder);
    return h ? h->resource : nullptr;
}

uint32_t sSound::getHandleReleaseBits(void* holder)
{
    const cSoundHandle* h = fromHolder(holder);
    return h && h->mHandleKind == cSoundHandle::SE_HANDLE ? static_cast<const cSoundSeHandle*>(h)->mReleaseBits : 0;
}

rSoundBank* sSound::getHandleBank(void* holder)
{
    const cSoundHandle* h = fromHolder(holder);
    return h && h->mHandleKind == cSoundHandle::SE_HANDLE ? static_cast<const cSoundSeHandle*>(h)->mpBank : nullptr;
}

int32_t sSound::getHandleOutputBus(void* holder)
{
    const cSoundHandle* h = fromHolder(holder);
    return h ? h->mOutputBus : -1;
}

bool sSound::hasSpeakerSet(void* holder)
{
    const cSoundHandle* h = fromHolder(holder);
    return h && h->mpSpeakerSet;
}
