// The stream side of sSound's update tick: starting streams from their
// requests (chains, instance groups, stealing, fades), the stream group
// actions, the command pass and the fades.
#include <algorithm>
#include <bit>

#include "engine/sound/sound_start_rules.h"
#include "engine/sound/sound_stream_request.h"
#include "engine/sound/sound_system.h"
#include "engine/sound/sound_voice.h"

namespace {

using Request = rSoundStreamRequest::Request;

enum StreamAction : int32_t {
    ACTION_START = 1,
    ACTION_STOP = 2,
    ACTION_PAUSE = 3,
    ACTION_START_ALSO = 5,
    ACTION_FADE_FIRST = 6,
    ACTION_FADE_LAST = 9,
    ACTION_PREPARE = 10,
    ACTION_RESUME = 11,
};
constexpr uint32_t kCategoryNum = 6;
// Kind 7's sub-kinds 0-4 as fade set-up modes.
constexpr uint32_t kFadeModeOfSubKind[5] = {5, 7, 8, 9, 6};
constexpr uint32_t kLevelOffset[cSoundStreamHandle::kGainNum] = {Request::VOLUME, Request::REVERB_SEND, Request::LFE};

// The request's three levels, converted from decibels or as stored.
void requestLevels(const Request& request, bool fromDb, float* out)
{
    for (uint32_t i = 0; i < cSoundStreamHandle::kGainNum; ++i) {
        const float value = request.getF32(kLevelOffset[i]);
        out[i] = fromDb ? soundDbToLinear(value) : value;
    }
}

uint32_t requestFadeMs(const Request& request)
{
    return uint32_t(std::max(request.getS32(Request::FADE), 0));
}

} // namespace

void sSound::startStreamRequest(const StreamEntry& record)
{
    if (!record.resource || !record.resource->isKindOf(&rSoundStreamRequest::DTI())) {
        return;
    }
    auto* table = static_cast<rSoundStreamRequest*>(record.resource);
    SoundStartOverrides overrides = SoundStartOverrides::collect(mStreamRing, record);
    int32_t number = record.requestNo;
    for (uint32_t links = 0;; ++links) {
        const Request* request = number >= 0 ? table->getRequest(uint32_t(number)) : nullptr;
        if (!request) {
            return;
        }
        const int32_t action = request->getS32(Request::TYPE);
        const SoundStartRules r = resolveStartRules(*request, overrides, table, record.owner, true);
        if (action == ACTION_START || action == ACTION_START_ALSO || action == ACTION_PREPARE) {
            startStream(record, request, overrides, record.requestNo);
        } else if (action == ACTION_STOP) {
            stopStreamGroup(r.group);
        } else if (action == ACTION_PAUSE) {
            pauseStreamGroup(r.group);
        } else if (action >= ACTION_FADE_FIRST && action <= ACTION_FADE_LAST) {
            fadeStreamGroup(r.group, *request, uint32_t(action));
        } else if (action == ACTION_RESUME) {
            resumeStreamGroup(r.group);
        } else {
            return;
        }
        const int32_t link = request->getS16(Request::LINK);
        if (links == mStreamLinkMax || link == -1 || link == number) {
            return;
        }
        dropUnlinkedOverrides(overrides);
        number = link;
    }
}

int32_t sSound::startStream(const StreamEntry& record, const Request* request, const SoundStartOverrides& overrides,
                            int32_t chainFirst)
{
    if (!request) {
        return -1;
    }
    auto* table = static_cast<rSoundStreamRequest*>(record.resource);
    const rSoundStreamRequest::SourceEntry* entry = table->getSourceEntry(request);
    if (!entry) {
        return -2;
    }
    const SoundStartRules r = resolveStartRules(*request, overrides, table, record.owner, true);
    uint32_t count = 0;
    for (uint32_t i = 0; i < mStreamHandleNum; ++i) {
        const cSoundStreamHandle& h = mStreamHandle[i];
        if (!h.isLive() || !r.group.contains(h) || h.isFadingOut()) {
            continue;
        }
        if (h.mRetriggerGuardMs != 0) {
            const bool young = h.state == cSoundHandle::FREE ||
                               int64_t(mSoundTimeMs - h.mStartTimeMs) < int64_t(h.mRetriggerGuardMs) + h.mStartDelayMs;
            if (young) {
                return -3;
            }
        }
        ++count;
    }
    while (r.instanceLimit != 0 && count >= r.instanceLimit) {
        cSoundStreamHandle* victim = findWeakestStreamHandle(r.group);
        if (!victim) {
            break;
        }
        if (!mayReplaceInstance(victim->mPriority, r.priority, r.stealOnEqual)) {
            return -4;
        }
        const uint32_t fadeMs = victim->getRequestFadeMs();
        if (fadeMs != 0) {
            const float none[cSoundStreamHandle::kGainNum] = {};
            victim->setupFade(cSoundStreamHandle::REQUEST_FADE_OUT, fadeMs, none);
        } else {
            victim->command = cSoundHandle::STOP;
        }
        --count;
    }
    cSoundStreamHandle* handle = nullptr;
    for (uint32_t i = 0; i < mStreamHandleNum && !handle; ++i) {
        cSoundStreamHandle& h = mStreamHandle[i];
        if (h.state == cSoundHandle::FREE && h.command != cSoundHandle::START && h.command != cSoundHandle::PREPARE) {
            handle = &h;
        }
    }
    for (uint32_t i = 0; i < mStreamHandleNum && !handle; ++i) {
        if (mStreamHandle[i].command == cSoundHandle::STOP) {
            handle = &mStreamHandle[i];
        }
    }
    if (!handle) {
        SoundGroup everything;
        everything.mode = 1;
        cSoundStreamHandle* victim = findWeakestStreamHandle(everything);
        if (!victim || !mayReplaceInstance(victim->mPriority, r.priority, r.stealOnEqual)) {
            return -5;
        }
        handle = victim;
    }
    cSoundStreamHandle& h = *handle;
    {
        // A handle taken over from a stop is let go of at once.
        std::lock_guard guard(h.mHandleLock);
        releaseStreamHandle(h);
    }
    h.holdStreamResource(table);
    h.mpStreamRequest = request;
    h.resource = table;
    copyStartRequest(h, *request, r, record);
    h.mChannelCount = int32_t(entry->mChannels);
    h.mpSpeakerSet = request->getSpeakerSet();
    const int32_t action = request->getS32(Request::TYPE);
    const bool prepare = action == ACTION_PREPARE;
    h.command = prepare ? cSoundHandle::PREPARE : cSoundHandle::START;
    h.mStartDelayMs = prepare ? 0 : uint32_t(std::max(request->getS32(Request::START_DELAY), 0));
    const uint32_t kind = uint32_t(request->getS32(Request::CATEGORY));
    h.mCategory = kind < kCategoryNum ? kind : uint32_t(Bgm);
    applyPendingParameters(h, mStreamRing, chainFirst, true, prepare);
    const uint32_t fadeMs = requestFadeMs(*request);
    if ((action == ACTION_START || action == ACTION_START_ALSO) && fadeMs > 0 && !h.isFadingOut()) {
        const float targets[cSoundStreamHandle::kGainNum] = {h.mVolume, h.mReverbSend, h.mLfeLevel};
        h.setupFade(cSoundStreamHandle::REQUEST_FADE_IN, fadeMs, targets);
        h.mIsFadeInStart = true;
    }
    h.callback = record.callback;
    h.callbackArg = record.callbackArg;
    mStreamHolder[h.mIndex] = &h;
    if (h.callback) {
        h.callback(&mStreamHolder[h.mIndex], h.callbackArg);
    }
    if (mpStartCallback) {
        mpStartCallback(&mStreamHolder[h.mIndex], mStartCallbackData);
    }
    h.mSerial = int32_t(++mNextHandleId);
    return 0;
}

cSoundStreamHandle* sSound::findWeakestStreamHandle(const SoundGroup& group)
{
    return findWeakest(mStreamHandle, mStreamHandleNum, group,
                       [](const cSoundStreamHandle& h) { return h.isFadingOut(); });
}

void sSound::stopStreamGroup(const SoundGroup& group)
{
    for (uint32_t i = 0; i < mStreamHandleNum; ++i) {
        cSoundStreamHandle& h = mStreamHandle[i];
        if (!h.isLive() || !group.contains(h)) {
            continue;
        }
        const uint32_t fadeMs = h.getRequestFadeMs();
        if (fadeMs != 0) {
            const float none[cSoundStreamHandle::kGainNum] = {};
            h.setupFade(cSoundStreamHandle::REQUEST_FADE_OUT, fadeMs, none);
        } else {
            h.command = cSoundHandle::STOP;
        }
    }
}

void sSound::pauseStreamGroup(const SoundGroup& group)
{
    for (uint32_t i = 0; i < mStreamHandleNum; ++i) {
        cSoundStreamHandle& h = mStreamHandle[i];
        if (!h.isLive() || !group.contains(h)) {
            continue;
        }
        if (h.state == cSoundHandle::PLAYING) {
            h.command = cSoundHandle::PAUSE;
        }
        h.pauseBits |= cSoundHandle::PAUSED_BY_GROUP;
    }
}

void sSound::resumeStreamGroup(const SoundGroup& group)
{
    for (uint32_t i = 0; i < mStreamHandleNum; ++i) {
        cSoundStreamHandle& h = mStreamHandle[i];
        if (!h.isLive() || !group.contains(h)) {
            continue;
        }
        if (h.state == cSoundHandle::PAUSED || h.state == cSoundHandle::PREPARING) {
            h.command = cSoundHandle::RESUME;
        } else if (h.command == cSoundHandle::PREPARE) {
            h.command = cSoundHandle::START;
        }
        h.pauseBits &= ~uint32_t(cSoundHandle::PAUSED_BY_GROUP);
        if (h.mIsFadeInStart) {
            const float targets[cSoundStreamHandle::kGainNum] = {h.mFadeTarget[0], h.mFadeTarget[1], h.mFadeTarget[2]};
            h.setupFade(cSoundStreamHandle::REQUEST_FADE_IN, h.getRequestFadeMs(), targets);
        }
    }
}

void sSound::fadeStreamGroup(const SoundGroup& group, const Request& request, uint32_t actionType)
{
    float values[cSoundStreamHandle::kGainNum];
    requestLevels(request, actionType != cSoundStreamHandle::REQUEST_OWN, values);
    for (uint32_t i = 0; i < mStreamHandleNum; ++i) {
        cSoundStreamHandle& h = mStreamHandle[i];
        if (h.isLive() && group.contains(h)) {
            h.setupFade(actionType, requestFadeMs(request), values);
        }
    }
}

void sSound::fadeStreamByRequest(const StreamEntry& record, cSoundStreamHandle& handle)
{
    if (record.subKind < 0 || record.subKind >= int32_t(std::size(kFadeModeOfSubKind))) {
        return;
    }
    const float values[cSoundStreamHandle::kGainNum] = {std::bit_cast<float>(record.payload[1]),
                                                        std::bit_cast<float>(record.payload[2]),
                                                        std::bit_cast<float>(record.payload[3])};
    handle.setupFade(kFadeModeOfSubKind[record.subKind], record.payload[0], values);
}

void sSound::runStreamCommands()
{
    for (uint32_t i = 0; i < mStreamHandleNum; ++i) {
        cSoundStreamHandle& h = mStreamHandle[i];
        std::lock_guard guard(h.mHandleLock);
        switch (h.command) {
            case cSoundHandle::START:
                if (h.state == cSoundHandle::FREE && h.mpStreamRequest) {
                    h.state = h.pauseBits != 0 ? cSoundHandle::PAUSED : cSoundHandle::PLAYING;
                    h.mStartTimeMs = mSoundTimeMs;
                    h.mPauseTimeMs = clockMs();
                    h.mLastUpdateMs = mSoundTimeMs;
                }
                break;
            case cSoundHandle::PREPARE:
                if (h.state == cSoundHandle::FREE) {
                    h.state = cSoundHandle::PREPARING;
                    h.mLastUpdateMs = mSoundTimeMs;
                }
                break;
            case cSoundHandle::STOP:
                stopStreamHandle(h);
                break;
            case cSoundHandle::PAUSE:
                if (h.state == cSoundHandle::PLAYING) {
                    h.state = cSoundHandle::PAUSED;
                    h.mPauseTimeMs = clockMs();
                    if (h.mpVoice && h.mIsStarted) {
                        h.mpVoice->stop();
                    }
                }
                break;
            case cSoundHandle::RESUME:
                if (h.state == cSoundHandle::PAUSED) {
                    h.state = cSoundHandle::PLAYING;
                    h.mStartTimeMs += clockMs() - h.mPauseTimeMs;
                    if (h.mpVoice && h.mIsStarted) {
                        h.mpVoice->start();
                    }
                }
                break;
            default:
                break;
        }
        h.command = cSoundHandle::NONE;
        updateStreamHandle(h);
    }
}
