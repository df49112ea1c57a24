// The SE side of sSound's update tick: starting sound effects from their
// requests (chains, instance groups, stealing, repeat windows), the command
// pass, and each SE handle's update, voice and parameters.
#include <algorithm>
#include <cmath>

#include "engine/model/model.h"
#include "engine/sound/sound_bytes.h"
#include "engine/sound/sound_native_system.h"
#include "engine/sound/sound_request.h"
#include "engine/sound/sound_source_ms_adpcm.h"
#include "engine/sound/sound_start_overrides.h"
#include "engine/sound/sound_start_rules.h"
#include "engine/sound/sound_system.h"
#include "engine/sound/sound_voice.h"

namespace {

using Request = rSoundRequest::Request;

enum ActionType : int32_t { ACTION_START = 1, ACTION_RELEASE_GROUP = 2, ACTION_STOP_GROUP = 3 };
enum StopGroupMode : uint32_t { GROUP_STOP = 0, GROUP_RELEASE = 1 };
constexpr int32_t kParameterKind = 6;
constexpr int32_t kCodeStartDelay = 16;
constexpr int32_t kCodeAttack = 1;
constexpr uint32_t kMaxKey = 127;
constexpr int32_t kCentrePan = 64;
// Request categories 0-3 are the handle categories SE, environment, voice
// and system.
// Fields of the wave format record of an MS-ADPCM source.
constexpr uint32_t kWaveFormatRate = 4;
constexpr uint32_t kWaveFormatBlockAlign = 12;
constexpr uint32_t kCategoryOfKind[4] = {sSound::Se, sSound::Env, sSound::Voice, sSound::System};

bool keysMatch(const int32_t* want, const int32_t* have)
{
    for (uint32_t i = 0; i < 3; ++i) {
        if (want[i] != -1 && want[i] != have[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

struct sSound::SeStartContext {
    const SeEntry* record = nullptr;
    rSoundRequest* table = nullptr;
    const Request* request = nullptr;
    const SoundStartOverrides* overrides = nullptr;
    int32_t chainFirst = -1;
    rSoundBank* bank = nullptr;
    uint32_t bankRequestNo = 0;
    sSound* system = nullptr;
};

bool sSound::SoundGroup::contains(const cSoundHandle& handle) const
{
    const bool resourceMatches = resource == nullptr || resource == handle.resource;
    const bool ownerMatches = owner == -1 || owner == handle.owner;
    const bool keys = keysMatch(key, handle.mGroupKey);
    if (mode == 0 || handle.mMatchMode == 0) {
        return resourceMatches && keys && ownerMatches;
    }
    switch (mode) {
        case 1:
            return keys;
        case 2:
            return keys && ownerMatches;
        case 3:
            return handle.mMatchMode == 3 && resourceMatches && keys;
        default:
            return false;
    }
}

cSoundSeVoice* sSound::getSeVoice(uint32_t index) const
{
    return index < kSeHandleNum ? mSeVoice[index].get() : nullptr;
}

void sSound::startSeRequest(const SeEntry& record)
{
    if (!record.resource || !record.resource->isKindOf(&rSoundRequest::DTI())) {
        return;
    }
    auto* table = static_cast<rSoundRequest*>(record.resource);
    SoundStartOverrides overrides = SoundStartOverrides::collect(mSeRing, record);
    int32_t number = record.requestNo;
    for (uint32_t links = 0;; ++links) {
        const Request* request = number >= 0 ? table->getRequest(uint32_t(number)) : nullptr;
        if (!request) {
            return;
        }
        SeStartContext context;
        context.record = &record;
        context.table = table;
        context.request = request;
        context.overrides = &overrides;
        context.chainFirst = record.requestNo;
        context.system = this;
        switch (request->getS32(Request::TYPE)) {
            case ACTION_START:
                startFromBank(context);
                break;
            case ACTION_RELEASE_GROUP:
            case ACTION_STOP_GROUP: {
                const SoundStartRules r = resolveStartRules(*request, overrides, table, record.owner, false);
                stopSeGroup(r.group,
                            request->getS32(Request::TYPE) == ACTION_RELEASE_GROUP ? GROUP_RELEASE : GROUP_STOP);
                break;
            }
            default:
                return;
        }
        const int32_t link = request->getS16(Request::LINK);
        if (links == mSeLinkMax || link == -1 || link == number) {
            return;
        }
        dropUnlinkedOverrides(overrides);
        number = link;
    }
}

void sSound::startFromBank(SeStartContext& context)
{
    const Request& request = *context.request;
    rSoundBank* bank = request.getBank();
    const SoundStartOverrides& o = *context.overrides;
    const uint32_t bankRequestNo =
        o.bankEntryFlag.isSet && o.bankEntry >= 0 ? uint32_t(o.bankEntry) : request.getU16(Request::BANK_REQUEST);
    if (!bank || !bank->findRequest(bankRequestNo)) {
        return;
    }
    context.bank = bank;
    context.bankRequestNo = bankRequestNo;
    const uint32_t key = std::min<uint32_t>(request.getU8(Request::KEY), kMaxKey);
    bank->pickEntries(&sSound::startSeEntryCallback, &context, bankRequestNo, request.getU8(Request::SELECTOR), key,
                      mRandom);
}

bool sSound::startSeEntryCallback(const rSoundBank::Entry* entry, void* context, uint32_t ordinal)
{
    auto& start = *static_cast<SeStartContext*>(context);
    return entry && start.system->startSeEntry(*entry, start, ordinal);
}

bool sSound::startSeEntry(const rSoundBank::Entry& entry, SeStartContext& context, uint32_t ordinal)
{
    using Entry = rSoundBank::Entry;
    const uint8_t flags2 = entry.getU8(Entry::FLAGS2);
    if (flags2 & Entry::FLAG2_SILENT) {
        return true;
    }
    rSoundSource* source = entry.getSource();
    const bool isWave = (entry.getU8(Entry::NO_WAVE_MODE) & 0xF) == 0;
    if (source ? source->getDataSize() == 0 : isWave) {
        return false;
    }
    const SeEntry& record = *context.record;
    const Request& request = *context.request;
    const SoundStartRules r = resolveStartRules(request, *context.overrides, context.table, record.owner, false);

    // Count the group's instances; a young one refuses the start.
    uint32_t count = 0;
    for (uint32_t i = 0; i < mSeHandleNum; ++i) {
        const cSoundSeHandle& h = mSeHandle[i];
        if (!h.isLive() || !r.group.contains(h) || h.isReleasing()) {
            continue;
        }
        if (h.mRetriggerGuardMs != 0) {
            if (h.state == cSoundHandle::FREE) {
                // Not started: another entry of the same pick passes over it.
                if (ordinal == 0 || h.resource != context.table || h.requestNo != int32_t(request.getNumber())) {
                    return false;
                }
                continue;
            }
            if (int64_t(mSoundTimeMs - h.mStartTimeMs) < int64_t(h.mRetriggerGuardMs) + h.mStartDelayMs) {
                return false;
            }
        }
        ++count;
    }
    const int32_t entryIndex = context.bank->getEntryIndex(&entry);
    if (entryIndex < 0 || isEntryInRepeatWindow(context.bank, uint32_t(entryIndex))) {
        return false;
    }
    // The instance limit: end weaker instances, or give up.
    while (r.instanceLimit != 0 && count >= r.instanceLimit) {
        cSoundSeHandle* victim = findWeakestSeHandle(r.group, false);
        if (!victim) {
            break;
        }
        if (!mayReplaceInstance(victim->mPriority, r.priority, r.stealOnEqual)) {
            return false;
        }
        if (victim->mIsStarted) {
            releaseOrStop(*victim);
        } else {
            victim->command = cSoundHandle::STOP;
        }
        --count;
    }
    cSoundSeHandle* handle = acquireSeHandle(r.priority, r.stealOnEqual);
    if (!handle) {
        return false;
    }
    cSoundSeHandle& h = *handle;
    h.reset();
    h.holdResource(context.table);
    h.holdBank(context.bank);
    h.holdSource(source);
    h.resource = context.table;
    h.command = cSoundHandle::START;
    copyStartRequest(h, request, r, record);
    if (h.mPan == -1 && h.mPositionMode == cSoundHandle::NOT_POSITIONED) {
        h.mPan = kCentrePan;
    }
    h.mChannelCount = source ? int32_t(source->getChannels()) : 1;
    h.mpSpeakerSet = request.getSpeakerSet();
    h.mStartDelayMs = uint32_t(int32_t(entry.getU16(Entry::START_DELAY)) + request.getS32(Request::START_DELAY));
    const uint32_t kind = uint32_t(request.getS32(Request::CATEGORY));
    h.mCategory = kind < 4 ? kCategoryOfKind[kind] : uint32_t(Se);
    applyPendingParameters(h, mSeRing, context.chainFirst, false, false);

    cSoundSeHandle::BankSetup setup;
    setup.bank = context.bank;
    setup.bankRequestNo = context.bankRequestNo;
    setup.entryNo = uint32_t(entryIndex);
    setup.key = std::min<uint32_t>(request.getU8(Request::KEY), kMaxKey);
    setup.selector = request.getU8(Request::SELECTOR);
    setup.pitchCentsA = mPitchCentsA;
    setup.pitchCentsB = mPitchCentsB;
    h.setupFromBankEntry(entry, setup, mRandom);
    const rSoundBank::Request* bankRequest = context.bank->findRequest(context.bankRequestNo);
    if (entry.getWeight() != 0 && (entry.isNoRepeat() || (bankRequest && bankRequest->isNoRepeat()))) {
        rememberPick(context.bank, context.bankRequestNo, uint32_t(entryIndex));
    }
    h.callback = record.callback;
    h.callbackArg = record.callbackArg;
    mSeHolder[h.mIndex] = &h;
    if (h.callback) {
        h.callback(&mSeHolder[h.mIndex], h.callbackArg);
    }
    if (mpStartCallback) {
        mpStartCallback(&mSeHolder[h.mIndex], mStartCallbackData);
    }
    h.mSerial = int32_t(++mNextHandleId);
    return true;
}

void sSound::applyPendingParameters(cSoundHandle& handle, cSoundRequestRing& ring, int32_t chainFirst, bool isStream,
                                    bool delayAsParameter)
{
    ring.forEachCommitted([&](const SoundRequestEntry& record) {
        if (record.kind != kParameterKind) {
            return;
        }
        const bool named = record.names(handle.resource, handle.requestNo, handle.owner) ||
                           (record.followLinks && record.names(handle.resource, chainFirst, handle.owner));
        if (!named) {
            return;
        }
        if (record.subKind == kCodeStartDelay && !delayAsParameter) {
            handle.mStartDelayMs = record.payload[0];
            return;
        }
        if (record.subKind == kCodeAttack && !isStream) {
            static_cast<cSoundSeHandle&>(handle).setAttackLength(record.payload[0]);
        }
        handle.applyParameter(record, isStream);
    });
}

cSoundSeHandle* sSound::acquireSeHandle(uint32_t priority, bool stealOnEqual)
{
    for (uint32_t i = 0; i < mSeHandleNum; ++i) {
        if (mSeHandle[i].state == cSoundHandle::FREE && mSeHandle[i].command == cSoundHandle::NONE) {
            return &mSeHandle[i];
        }
    }
    for (uint32_t i = 0; i < mSeHandleNum; ++i) {
        if (mSeHandle[i].command == cSoundHandle::STOP) {
            stopSeHandle(mSeHandle[i]);
            return &mSeHandle[i];
        }
    }
    SoundGroup everything;
    everything.mode = 1;
    cSoundSeHandle* victim = findWeakestSeHandle(everything, true);
    if (!victim || !mayReplaceInstance(victim->mPriority, priority, stealOnEqual)) {
        return nullptr;
    }
    victim->command = cSoundHandle::STOP;
    stopSeHandle(*victim);
    return victim;
}

float sSound::meanListenerDistance(const cSoundHandle& handle) const
{
    const uint32_t mask = handle.mListenerMask != 0 ? handle.mListenerMask : mListenerActiveMask;
    float sum = 0.0f;
    uint32_t n = 0;
    for (uint32_t k = 0; k < kListenerNum; ++k) {
        if (mask & (1u << k)) {
            sum += handle.mDistance[k];
            ++n;
        }
    }
    return n ? sum / float(n) : 0.0f;
}

cSoundSeHandle* sSound::findWeakestSeHandle(const SoundGroup& group, bool includeReleasing)
{
    return findWeakest(mSeHandle, mSeHandleNum, group,
                       [&](const cSoundSeHandle& h) { return !includeReleasing && h.isReleasing(); });
}

bool sSound::isEntryInRepeatWindow(const rSoundBank* bank, uint32_t entry)
{
    const rSoundBank::Entry* record = bank ? bank->getEntry(entry) : nullptr;
    if (!record || !(record->getU8(rSoundBank::Entry::FLAGS) & rSoundBank::Entry::FLAG_NO_KEY_TRACK)) {
        return false;
    }
    for (uint32_t i = 0; i < mSeHandleNum; ++i) {
        const cSoundSeHandle& h = mSeHandle[i];
        if (h.mpBank != bank || h.mBankEntryNo != entry) {
            continue;
        }
        const uint32_t window = h.getRepeatWindowMs();
        if (h.state != cSoundHandle::FREE && h.mIsStarted &&
            int64_t(mSoundTimeMs - h.mStartTimeMs) < int64_t(window) + h.mStartDelayMs) {
            return true;
        }
        if (!h.mIsStarted && h.command == cSoundHandle::START && window != 0) {
            return true;
        }
    }
    return false;
}

void sSound::stopSeGroup(const SoundGroup& group, uint32_t mode)
{
    for (uint32_t i = 0; i < mSeHandleNum; ++i) {
        cSoundSeHandle& h = mSeHandle[i];
        if (!h.isLive() || !group.contains(h)) {
            continue;
        }
        if (mode == GROUP_RELEASE && h.mIsStarted && h.hasVolumeEnvelope() && h.mVolumeEnvelope.releaseMs != 0) {
            h.requestRelease();
        } else {
            h.command = cSoundHandle::STOP;
        }
    }
}

void sSound::releaseOrStop(cSoundSeHandle& handle)
{
    const rSoundBank::Entry* entry = handle.getEntry();
    const bool hasEnvelope =
        entry && (entry->getU8(rSoundBank::Entry::FLAGS) & rSoundBank::Entry::FLAG_VOLUME_ENVELOPE);
    if (entry && !hasEnvelope) {
        stopSeHandle(handle);
    } else if (!(handle.mReleaseBits & cSoundSeHandle::RELEASE_REQUESTED)) {
        handle.requestRelease();
    }
}

void sSound::runSeCommands()
{
    for (uint32_t i = 0; i < mSeHandleNum; ++i) {
        cSoundSeHandle& h = mSeHandle[i];
        switch (h.command) {
            case cSoundHandle::START:
                startSeHandle(h);
                break;
            case cSoundHandle::STOP:
                stopSeHandle(h);
                break;
            case cSoundHandle::PAUSE:
                if (h.state == cSoundHandle::PLAYING) {
                    h.state = cSoundHandle::PAUSED;
                    if (h.mpVoice) {
                        h.mpVoice->stop();
                    }
                    h.mPauseTimeMs = clockMs();
                }
                break;
            case cSoundHandle::RESUME:
                resumeSeHandle(h);
                break;
            default:
                break;
        }
        h.command = cSoundHandle::NONE;
        updateSeHandle(h);
    }
}

void sSound::startSeHandle(cSoundSeHandle& h)
{
    if (h.state != cSoundHandle::FREE) {
        return;
    }
    if (h.mpVoice) {
        h.mpVoice->applyOutputMatrix();
        h.mpVoice->applyFrequencyRatio();
    }
    h.state = cSoundHandle::PLAYING;
    if (h.pauseBits != 0) {
        h.state = cSoundHandle::PAUSED;
        if (h.mpVoice) {
            h.mpVoice->stop();
        }
        h.mPauseTimeMs = clockMs();
    }
    h.mStartTimeMs = mSoundTimeMs;
}

void sSound::resumeSeHandle(cSoundSeHandle& h)
{
    if (h.state != cSoundHandle::PAUSED) {
        return;
    }
    if (h.mpVoice) {
        h.mpVoice->applyOutputMatrix();
        h.mpVoice->applyFrequencyRatio();
        h.mpVoice->updateFilter();
        h.mpVoice->start();
    }
    h.state = cSoundHandle::PLAYING;
    h.mStartTimeMs += clockMs() - h.mPauseTimeMs;
}

void sSound::stopSeHandle(cSoundSeHandle& h)
{
    if (h.state == cSoundHandle::PLAYING || h.state == cSoundHandle::PAUSED || h.state == cSoundHandle::PREPARING) {
        if (h.mpVoice) {
            h.mpVoice->stop();
        }
        h.state = cSoundHandle::STOPPING;
    }
    h.state = cSoundHandle::FREE;
    releaseSeVoice(h);
    h.reset();
}

void sSound::releaseSeVoice(cSoundSeHandle& h)
{
    if (!h.mpVoice) {
        return;
    }
    h.mpVoice->stopAndFlush();
    h.mpVoice->releaseSourceVoice();
    h.mpVoice->reset();
    h.mpVoice = nullptr;
}

bool sSound::startSeVoice(cSoundSeHandle& h)
{
    cSoundSeVoice* voice = getSeVoice(h.mIndex);
    if (!voice) {
        return false;
    }
    voice->reset();
    voice->channelCount = h.mChannelCount;
    voice->reverbGroup = h.mReverbGroup;
    voice->outputBus = h.mOutputBus;
    voice->reverbBus = h.mReverbBus;
    h.mpVoice = voice;
    if (h.getNoWaveMode() != 0) {
        return true; // a tone without a wave plays nothing and ends by its envelope
    }
    rSoundSource* source = h.mpSource;
    if (!source || !source->isLoaded()) {
        return false;
    }
    const uint8_t* data = nullptr;
    uint32_t samples = 0;
    source->getData(&data, &samples);
    if (!source->isKindOf(&rSoundSourceMSADPCM::DTI())) {
        return false; // only in-memory ADPCM waves play whole
    }
    platform::audio::WaveFormat format;
    format.format = platform::audio::SampleFormat::MsAdpcm;
    // The rate and block size come from the wave format record, as the
    // mixer takes the format of an in-memory wave.
    const uint8_t* record = static_cast<rSoundSourceMSADPCM*>(source)->getWaveFormat();
    format.channels = source->getChannels();
    format.sampleRate = nSoundBytes::le32(record + kWaveFormatRate);
    format.adpcmBlockAlign = nSoundBytes::le16(record + kWaveFormatBlockAlign);
    const uint32_t loopStart = uint32_t(std::max(source->getLoopStart(), 0));
    const uint32_t loopEnd = uint32_t(std::max(source->getLoopEnd(), 0));
    return data && voice->playWave(data, source->getDataSize(), format, loopStart, loopEnd);
}

void sSound::updateSeHandle(cSoundSeHandle& h)
{
    if (h.state == cSoundHandle::PLAYING) {
        if (h.mpBank && h.mIsStarted && (h.hasVolumeEnvelope() || h.hasPitchEnvelope())) {
            if (!h.updateEnvelopes(mSoundTimeMs)) {
                stopSeHandle(h); // the level reached 0: the sound has ended
                return;
            }
            h.mBaseLevel = h.mBankLevel * (h.hasVolumeEnvelope() ? h.mVolumeEnvelope.level : 1.0f);
            h.mBasePitchCents = h.mBankPitchCents + (h.hasPitchEnvelope() ? h.mPitchEnvelope.value : 0.0f);
            h.mIsChanged = true;
        }
        h.mExtraRatioNow = h.mExtraPitchRatio;
    }
    applySeParameters(h, false);
    if (h.state != cSoundHandle::PLAYING) {
        return;
    }
    if (!h.mIsStarted) {
        if (int64_t(mSoundTimeMs - h.mStartTimeMs) < int64_t(h.mStartDelayMs)) {
            return;
        }
        cutExclusive(h);
        if (!startSeVoice(h)) {
            stopSeHandle(h);
            return;
        }
        applySeParameters(h, true);
        h.mpVoice->start();
        h.mIsStarted = true;
        return;
    }
    const bool oneShot = h.mpSource && !h.mpSource->hasLoop();
    const bool oldEnough =
        int64_t(mSoundTimeMs - h.mStartTimeMs) >= int64_t(h.mStartDelayMs) + int64_t(h.mRetriggerGuardMs);
    if (oneShot && h.mpVoice && h.mpVoice->isFinished() && oldEnough) {
        stopSeHandle(h);
    }
}

void sSound::cutExclusive(const cSoundSeHandle& handle)
{
    const rSoundBank::Entry* entry = handle.getEntry();
    const rSoundBank::Request* request = handle.mpBank ? handle.mpBank->findRequest(handle.mBankRequestNo) : nullptr;
    const bool exclusive = request && request->isExclusive();
    const uint32_t cls = entry ? entry->getU8(rSoundBank::Entry::EXCLUSIVE_CLASS) : 0;
    if (!exclusive && cls == 0) {
        return;
    }
    for (uint32_t i = 0; i < mSeHandleNum; ++i) {
        cSoundSeHandle& other = mSeHandle[i];
        if (&other == &handle || other.state == cSoundHandle::FREE || !other.mIsStarted ||
            other.mpBank != handle.mpBank || other.mBankRequestNo != handle.mBankRequestNo) {
            continue;
        }
        const rSoundBank::Entry* otherEntry = other.getEntry();
        const uint32_t otherClass = otherEntry ? otherEntry->getU8(rSoundBank::Entry::EXCLUSIVE_CLASS) : 0;
        if (exclusive || (otherClass == cls)) {
            releaseOrStop(other);
        }
    }
}

void sSound::applySeParameters(cSoundSeHandle& h, bool force)
{
    if (h.state != cSoundHandle::PLAYING && h.state != cSoundHandle::PAUSED) {
        return;
    }
    cSoundVoice* voice = h.mpVoice;
    if (!force && !h.mIsChanged && mFrameCountSeen == mFrameCount) {
        return;
    }
    computeHandleGains(h);
    h.mFrequencyRatio = std::exp2((h.mBasePitchCents + float(h.mDopplerCents) + float(h.mPitchCents)) / 1200.0f);
    if (h.mFilter.on) {
        h.mFilter.frequency = h.mExtraRatioNow * h.mFilterBaseFrequency;
    }
    h.mIsChanged = false;
    if (!voice) {
        return;
    }
    applyHandleToVoice(h, *voice);
}

void sSound::applyHandleToVoice(const cSoundHandle& h, cSoundVoice& voice)
{
    voice.copyMatrix(h.mMatrix, mOutputChannelNum, h.mpSpeakerSet != nullptr);
    voice.reverbLevel = h.mReverbLevel;
    voice.frequencyRatio = h.mFrequencyRatio;
    voice.filter = h.mFilter;
    voice.applyOutputMatrix();
    voice.applyFrequencyRatio();
    voice.updateFilter();
}
