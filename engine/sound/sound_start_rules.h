#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>

#include "engine/sound/sound_start_overrides.h"
#include "engine/sound/sound_system.h"

// What a start of a sound effect or a stream resolves from its overrides,
// else from its request record: the instance group, the retrigger guard,
// the instance limit, the priority and the steal-on-equal rule.
struct SoundStartRules {
    sSound::SoundGroup group;
    int32_t retriggerGuardMs = 0;
    uint32_t instanceLimit = 0;
    uint32_t priority = 0;
    bool stealOnEqual = false;
};

// Request is an SE or stream request record with the same field names; the
// SE record keeps its third key unsigned, the stream record signed.
template <typename Request>
SoundStartRules resolveStartRules(const Request& request, const SoundStartOverrides& o, const cResource* resource,
                                  intptr_t owner, bool signedThirdKey)
{
    SoundStartRules r;
    r.group.resource = resource;
    r.group.owner = owner;
    if (o.groupFlag.isSet) {
        r.group.mode = o.matchMode;
        for (uint32_t i = 0; i < 3; ++i) {
            r.group.key[i] = o.groupKey[i];
        }
        r.retriggerGuardMs = o.retriggerMs;
        r.instanceLimit = o.maxInstances;
    } else {
        r.group.mode = request.getU8(Request::MATCH_MODE);
        r.group.key[0] = request.getS16(Request::GROUP_KEY1);
        r.group.key[1] = request.getS16(Request::GROUP_KEY2);
        r.group.key[2] = signedThirdKey ? int32_t(request.getS16(Request::GROUP_KEY3))
                                        : int32_t(request.getU16(Request::GROUP_KEY3));
        r.retriggerGuardMs = request.getS16(Request::RETRIGGER_GUARD);
        r.instanceLimit = request.getU8(Request::INSTANCE_LIMIT);
    }
    r.priority = o.priorityFlag.isSet ? o.priority : request.getU8(Request::PRIORITY);
    r.stealOnEqual = (o.stealFlag.isSet ? o.stealOnEqual : request.getU8(Request::EQUAL_PRIORITY)) != 0;
    return r;
}

// A victim may go when it is weaker, or equal and the start may steal.
inline bool mayReplaceInstance(uint32_t victimPriority, uint32_t priority, bool stealOnEqual)
{
    return victimPriority < priority || (victimPriority == priority && stealOnEqual);
}

// Overrides that do not hold for linked requests end with the first one.
inline void dropUnlinkedOverrides(SoundStartOverrides& o)
{
    for (SoundStartOverrides::Flag* flag : {&o.priorityFlag, &o.stealFlag, &o.groupFlag, &o.bankEntryFlag}) {
        if (!flag->followsLinks) {
            flag->isSet = false;
        }
    }
}

// Copies what SE and stream requests share into a handle being started:
// identity, pan, pitch, link, curves, buses, Doppler and near distance, the
// resolved rules and the three levels converted from decibels (a reverb
// send below 0.001 is silence); then places it by the start's sub-kind (0
// none, 2 on a joint, others at the position).
template <typename Request>
void copyStartRequest(cSoundHandle& h, const Request& request, const SoundStartRules& r,
                      const SoundRequestEntry& record)
{
    constexpr uint32_t kReverbGroupMask = 7;
    constexpr float kMinReverbSend = 0.001f;
    constexpr int32_t kMaxPanDepth = 100;
    h.requestNo = int32_t(request.getNumber());
    h.owner = record.owner;
    h.extra = record.extra;
    h.mPan = request.getS16(Request::PAN);
    h.mPitchCents = request.getS32(Request::PITCH);
    h.mLinkNo = request.getS16(Request::LINK);
    h.mCurve[0] = request.getS32(Request::CURVES);
    h.mCurve[1] = request.getS32(Request::CURVES + 4);
    h.mDirectionalCurve = request.getS32(Request::CURVES + 8);
    h.mCurve[2] = request.getS32(Request::THIRD_CURVE);
    h.mPanDepth = uint32_t(std::clamp(request.getS32(Request::PAN_DEPTH), 0, kMaxPanDepth));
    h.mOutputBus = request.getS16(Request::OUTPUT_BUS);
    h.mReverbBus = request.getS16(Request::REVERB_BUS);
    h.mReverbGroup = uint32_t(request.getS16(Request::REVERB_GROUP)) & kReverbGroupMask;
    h.mDopplerFactor = request.getF32(Request::DOPPLER);
    h.mNearDistance = request.getF32(Request::NEAR_DISTANCE);
    h.mMatchMode = r.group.mode;
    std::copy(std::begin(r.group.key), std::end(r.group.key), std::begin(h.mGroupKey));
    h.mPriority = r.priority;
    h.mStealOnEqual = r.stealOnEqual ? 1 : 0;
    h.mInstanceLimit = r.instanceLimit;
    h.mRetriggerGuardMs = r.retriggerGuardMs;
    h.mVolume = soundDbToLinear(request.getF32(Request::VOLUME));
    h.mReverbSend = soundDbToLinear(request.getF32(Request::REVERB_SEND));
    if (h.mReverbSend < kMinReverbSend) {
        h.mReverbSend = 0.0f;
    }
    h.mLfeLevel = soundDbToLinear(request.getF32(Request::LFE));
    h.mListenerMask = 0;
    enum StartSubKind : int32_t { START_2D = 0, START_JOINT = 2 };
    constexpr uint32_t kJointWord = 4;
    h.mPositionMode = record.subKind == START_2D      ? cSoundHandle::NOT_POSITIONED
                      : record.subKind == START_JOINT ? cSoundHandle::ON_JOINT
                                                      : cSoundHandle::FIXED;
    if (h.mPositionMode != cSoundHandle::NOT_POSITIONED) {
        h.mPosition = KxVector3(std::bit_cast<float>(record.payload[0]), std::bit_cast<float>(record.payload[1]),
                                std::bit_cast<float>(record.payload[2]));
    }
    if (h.mPositionMode == cSoundHandle::ON_JOINT) {
        h.mpFollowModel = record.model;
        h.mFollowJoint = int32_t(record.payload[kJointWord]);
    }
}
