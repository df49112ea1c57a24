// Placing sounds around the listeners: sSound's per-frame spatial pass
// (joint following, distances, Doppler) and the gain computation that turns
// a handle's direct, reverb and LFE gains into its output gains.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/framework/main_system.h"
#include "engine/model/model.h"
#include "engine/sound/sound_directional_set.h"
#include "engine/sound/sound_gain_functions.h"
#include "engine/sound/sound_speaker_set.h"
#include "engine/sound/sound_speaker_tables.h"
#include "engine/sound/sound_system.h"

namespace {

// A pan value step: 0-127 spans a half turn, 0 to the left, 64 ahead.
constexpr float kPanAngleStep = std::numbers::pi_v<float> / 128.0f;
constexpr int32_t kCentrePan = 64;
constexpr uint32_t kLfe = 3;
constexpr uint32_t kOutputNum = cSoundHandle::kChannelGainNum;
enum CurveKind : uint32_t { CURVE_VOLUME = 0, CURVE_REVERB = 1, CURVE_LFE = 2 };
// Below this share of the speed of sound the approach is taken as a shock.
constexpr float kMinSoundShare = 0.1f;
constexpr float kShockRatio = 10.0f;

float wrapTurn(float angle)
{
    const float turn = 2.0f * std::numbers::pi_v<float>;
    angle = std::fmod(angle + std::numbers::pi_v<float>, turn);
    if (angle < 0.0f) {
        angle += turn;
    }
    return angle - std::numbers::pi_v<float>;
}

KxVector3 listenerPosition(const KxMatrix44& m)
{
    return KxVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

uint32_t channelsOf(const cSoundHandle& h)
{
    return uint32_t(std::clamp(h.mChannelCount, 0, int32_t(kOutputNum)));
}

// Sets in world or object coordinates place speakers in the world; the
// others in the listener's space.
bool isWorldSpeakerSet(const cSoundHandle& h)
{
    const uint32_t mode = h.mpSpeakerSet->mCoordinate;
    return mode == 1 || mode == 2;
}

} // namespace

void sSound::spatialPass(cSoundHandle& h)
{
    const uint32_t mask = h.mListenerMask != 0 ? h.mListenerMask : mListenerActiveMask;
    if (h.mpFollowModel && !h.mpFollowModel->isActive()) {
        h.mpFollowModel = nullptr;
    }
    const KxMatrix44* joint = h.mPositionMode == cSoundHandle::ON_JOINT && h.mpFollowModel
                                  ? h.mpFollowModel->getJointMatrix(h.mFollowJoint)
                                  : nullptr;
    float radial = 0.0f;
    uint32_t listeners = 0;
    if (h.mpSpeakerSet) {
        // Each source channel is a speaker of the set, placed for each
        // listener; the distances are per channel.
        KxMatrix44 emitter;
        if (h.mPositionMode == cSoundHandle::FIXED) {
            emitter.setQuaternion(h.mOrientation);
            emitter.m[3][0] = h.mPosition.x;
            emitter.m[3][1] = h.mPosition.y;
            emitter.m[3][2] = h.mPosition.z;
        } else if (joint) {
            emitter = *joint;
        }
        const bool world = isWorldSpeakerSet(h);
        const uint32_t channels = channelsOf(h);
        for (uint32_t k = 0; k < kListenerNum; ++k) {
            for (uint32_t j = 0; j < kOutputNum; ++j) {
                h.mChannelPosition[k][j] = KxVector3();
                h.mSpeakerGain[k][j] = 0.0f;
            }
            if (!(mask & (1u << k)) || channels == 0) {
                continue;
            }
            const KxVector3 at = listenerPosition(mListenerMatrix[k]);
            float change = 0.0f;
            for (uint32_t j = 0; j < channels; ++j) {
                const SoundSpeakerResult r = evaluateSpeakerSet(h.mpSpeakerSet, j, mListenerInverse[k], emitter, at);
                h.mChannelPosition[k][j] = r.mPosition;
                h.mSpeakerGain[k][j] = r.mGain;
                const float d = world ? (r.mPosition - at).length() : r.mPosition.length();
                change += d - h.mChannelDistance[k][j];
                h.mChannelDistance[k][j] = d;
            }
            radial += change / float(channels);
            ++listeners;
        }
    } else {
        if (joint) {
            const KxVector4& o = h.mLocalOffset;
            const bool zero = o.x == 0.0f && o.y == 0.0f && o.z == 0.0f && o.w == 0.0f;
            h.mPosition = zero ? listenerPosition(*joint) : joint->transformPoint(KxVector3(o.x, o.y, o.z));
        }
        if (h.mPositionMode == cSoundHandle::NOT_POSITIONED) {
            return;
        }
        for (uint32_t k = 0; k < kListenerNum; ++k) {
            if (!(mask & (1u << k))) {
                continue;
            }
            const float d = (h.mPosition - listenerPosition(mListenerMatrix[k])).length();
            radial += d - h.mDistance[k];
            h.mDistance[k] = d;
            ++listeners;
        }
    }
    if (h.mDopplerFactor <= 0.0f || listeners == 0 || !sMain::mpInstance) {
        return;
    }
    radial /= float(listeners);
    const float delta = sMain::mpInstance->getDeltaTime();
    if (delta <= 0.0f) {
        return;
    }
    const float speed = radial * sMain::mpInstance->getFps() / delta;
    const float c = mSonicSpeed;
    const float ratio = c + speed < kMinSoundShare * c ? kShockRatio : c / (c + speed);
    h.mDopplerCents = int32_t(1200.0f * std::log2(ratio) * h.mDopplerFactor * mDopplerMasterScaler);
}

float sSound::directionalFactor(const cSoundHandle& h, float angleFraction) const
{
    if (!mpDirectionalSet || h.mDirectionalCurve < 0) {
        return 1.0f;
    }
    return mpDirectionalSet->evaluate(uint32_t(h.mDirectionalCurve), std::clamp(angleFraction, 0.0f, 1.0f));
}

float sSound::emitterAngle(const cSoundHandle& h, const KxVector3& from, uint32_t listener) const
{
    KxMatrix44 turn;
    turn.setQuaternion(h.mOrientation);
    const KxVector3 facing = turn.transformVector(KxVector3(0, 0, 1));
    KxVector3 toListener = listenerPosition(mListenerMatrix[listener]) - from;
    const float length = toListener.length();
    if (length <= 0.0f) {
        return 0.0f;
    }
    const float cosine = std::clamp(facing.dot(toListener) / length, -1.0f, 1.0f);
    return std::acos(cosine) / std::numbers::pi_v<float>;
}

void sSound::shapeSpeakerGains(const cSoundHandle& h, float* gains)
{
    const uint32_t speakers = mOutputChannelNum;
    const float keep = h.mPanDepth >= 100 ? 1.0f : float(h.mPanDepth) * 0.01f;
    const bool surround = speakers == 6 || speakers == 8;
    if (mIsPanDepthMinus3dB) {
        if (surround) {
            spreadCentre(speakers, gains, keep);
        }
        powerToAmplitude(speakers, gains);
    } else if (surround) {
        const float removed = gains[2] * (1.0f - keep);
        gains[2] *= keep;
        gains[0] += removed * 0.5f;
        gains[1] += removed * 0.5f;
    }
}

void sSound::computeSpeakerSetGains(cSoundHandle& h, float direct, float reverb, float lfe)
{
    const uint32_t mask = h.mListenerMask != 0 ? h.mListenerMask : mListenerActiveMask;
    const uint32_t channels = channelsOf(h);
    const bool world = isWorldSpeakerSet(h);
    float reverbSum = 0.0f;
    for (uint32_t j = 0; j < channels; ++j) {
        float* row = h.mMatrix + j * kOutputNum;
        float& send = h.mChannelReverb[j];
        uint32_t contributed = 0;
        for (uint32_t k = 0; k < kListenerNum; ++k) {
            if (!(mask & (1u << k))) {
                continue;
            }
            const KxVector3& at = h.mChannelPosition[k][j];
            float gains[kOutputNum] = {};
            float azimuth = 0.0f;
            if (world) {
                mSpeakerPanner.getGains(k, at, mOutputChannelNum, &azimuth, gains, 0.0f);
            } else {
                azimuth = std::atan2(at.x, at.z);
                mSpeakerPanner.getGainsByAngle(mOutputChannelNum, azimuth, gains);
            }
            const float d = h.mChannelDistance[k][j];
            if (d < h.mNearDistance) {
                blendTowardDiffuse(d, h.mNearDistance, mOutputChannelNum, gains);
            }
            shapeSpeakerGains(h, gains);
            const float m = evalDistanceCurve(d, 0, h.mCurve[0]);
            const float n = evalDistanceCurve(d, 1, h.mCurve[1]);
            const float l = evalDistanceCurve(d, 2, h.mCurve[2]);
            const float g =
                directionalFactor(h, world ? emitterAngle(h, at, k) : std::fabs(azimuth) / std::numbers::pi_v<float>);
            const float weight = h.mSpeakerGain[k][j] * h.mListenerChannelGain[k][j];
            const float scale = g * weight * h.mChannelGain[j] * h.mDirectScale;
            for (uint32_t o = 0; o < kOutputNum; ++o) {
                if (o != kLfe) {
                    row[o] += gains[o] * m * direct * scale;
                }
            }
            const float lfeTerm = l * lfe * scale;
            row[kLfe] += lfeTerm * lfeTerm;
            send = std::max(send, n * reverb * g * weight * h.mReverbScale);
            ++contributed;
        }
        if (contributed > 1) {
            const float norm = std::sqrt(1.0f / float(contributed));
            for (uint32_t o = 0; o < kOutputNum; ++o) {
                row[o] *= norm;
            }
        }
        sanitiseGains(row, &send);
        reverbSum += send;
    }
    h.mReverbLevel = channels ? reverbSum / float(channels) : reverbSum;
}

void sSound::computeGains(cSoundHandle& h, float direct, float reverb, float lfe)
{
    float* out = h.mMatrix;
    std::fill(std::begin(h.mMatrix), std::end(h.mMatrix), 0.0f);
    std::fill(std::begin(h.mChannelReverb), std::end(h.mChannelReverb), 0.0f);
    h.mReverbLevel = 0.0f;
    if (h.mpSpeakerSet) {
        computeSpeakerSetGains(h, direct, reverb, lfe);
        return;
    }
    const uint32_t mask = h.mListenerMask != 0 ? h.mListenerMask : mListenerActiveMask;
    const bool positioned = h.mPositionMode != cSoundHandle::NOT_POSITIONED;
    const float panTurn = float(h.mPanOffset) * kPanAngleStep;
    uint32_t contributed = 0;
    auto curve = [&](CurveKind kind, uint32_t k) {
        return evalDistanceCurve(h.mDistance[k], kind,
                                 kind == CURVE_VOLUME   ? h.mCurve[0]
                                 : kind == CURVE_REVERB ? h.mCurve[1]
                                                        : h.mCurve[2]);
    };
    switch (h.mChannelCount) {
        case 1:
            if (positioned) {
                for (uint32_t k = 0; k < kListenerNum; ++k) {
                    if (!(mask & (1u << k))) {
                        continue;
                    }
                    float gains[kOutputNum] = {};
                    float azimuth = 0.0f;
                    if (h.mPan == -1) {
                        mSpeakerPanner.getGains(k, h.mPosition, mOutputChannelNum, &azimuth, gains, panTurn);
                    } else {
                        mSpeakerPanner.getGainsByAngle(
                            mOutputChannelNum, wrapTurn(float(kCentrePan - h.mPan) * kPanAngleStep + panTurn), gains);
                    }
                    if (h.mDistance[k] < h.mNearDistance) {
                        blendTowardDiffuse(h.mDistance[k], h.mNearDistance, mOutputChannelNum, gains);
                    }
                    shapeSpeakerGains(h, gains);
                    const float m = curve(CURVE_VOLUME, k), n = curve(CURVE_REVERB, k), l = curve(CURVE_LFE, k);
                    const float g = directionalFactor(h, emitterAngle(h, h.mPosition, k));
                    for (uint32_t d = 0; d < kOutputNum; ++d) {
                        const float scale = g * h.mListenerChannelGain[k][d] * h.mChannelGain[d] * h.mDirectScale;
                        out[d] += (d == kLfe ? l * lfe : gains[d] * m * direct) * scale;
                    }
                    h.mReverbLevel =
                        std::max(h.mReverbLevel, n * reverb * g * h.mListenerChannelGain[k][0] * h.mReverbScale);
                    ++contributed;
                }
            } else {
                float gains[kOutputNum] = {};
                const float angle = wrapTurn(float(kCentrePan - h.mPan) * kPanAngleStep + panTurn);
                mSpeakerPanner.getGainsByAngle(mOutputChannelNum, angle, gains);
                shapeSpeakerGains(h, gains);
                float w = directionalFactor(h, std::fabs(angle) / std::numbers::pi_v<float>);
                for (uint32_t k = 0; k < kListenerNum; ++k) {
                    if (mask & (1u << k)) {
                        w *= h.mListenerChannelGain[k][0];
                    }
                }
                const float scale = w * h.mChannelGain[0] * h.mDirectScale;
                for (uint32_t d = 0; d < kOutputNum; ++d) {
                    out[d] = gains[d] * direct * scale;
                }
                out[kLfe] = lfe * scale;
                h.mReverbLevel = reverb * w * h.mReverbScale;
            }
            break;
        case 2:
        case 6:
            for (uint32_t k = 0; k < kListenerNum; ++k) {
                if (!(mask & (1u << k))) {
                    continue;
                }
                const float m = positioned ? curve(CURVE_VOLUME, k) : 1.0f;
                const float n = positioned ? curve(CURVE_REVERB, k) : 1.0f;
                const float l = positioned ? curve(CURVE_LFE, k) : 1.0f;
                const uint32_t direct3 = h.mChannelCount == 2 ? 2 : 6;
                // Eight speakers: the rear pair also feeds the extra outputs.
                const bool extra = h.mChannelCount == 6 && mOutputChannelNum == 8 && mIs51SourceDiffuse;
                for (uint32_t i = 0; i < direct3; ++i) {
                    if (i == kLfe) {
                        continue;
                    }
                    const float g = h.mChannelGain[i] * m * direct * h.mDirectScale;
                    if (extra && i >= 4) {
                        out[i] += g * kExtraSpeakerGain[i - 4];
                        out[i + 2] += g * kExtraSpeakerGain[i - 2];
                    } else {
                        out[i] += g;
                    }
                }
                if (h.mChannelCount == 6 || mIsStereoLFE) {
                    out[kLfe] += h.mChannelGain[kLfe] * l * lfe * h.mDirectScale;
                }
                h.mReverbLevel = std::max(h.mReverbLevel, n * reverb * h.mReverbScale);
                ++contributed;
                if (!positioned) {
                    break; // one pass: without a position the listeners do not count
                }
            }
            break;
        default:
            break;
    }
    if (positioned && contributed > 1) {
        const float norm = std::sqrt(1.0f / float(contributed));
        for (uint32_t d = 0; d < kOutputNum; ++d) {
            out[d] *= norm;
        }
    }
    sanitiseGains(out, &h.mReverbLevel);
}

void sSound::computeHandleGains(cSoundHandle& h)
{
    const float c = getCategoryVolume(h.mCategory);
    const float b = h.mBaseLevel;
    const float direct = h.mRequestVolume * h.mVolume * b * c;
    const float reverb = h.mReverbSend * h.mRequestReverbSend * b * c;
    const float lfe = h.mRequestLfeLevel * h.mLfeLevel * b * c * mLFEMasterVolume;
    computeGains(h, direct, reverb, lfe);
}

KxVector3 sSound::getHandleWorldPosition(const cSoundHandle& h, uint32_t channel, int32_t listener) const
{
    if (channel >= kOutputNum || listener < -1 || listener >= int32_t(kListenerNum)) {
        return KxVector3();
    }
    const uint32_t mode = h.mpSpeakerSet ? h.mpSpeakerSet->mCoordinate : 0;
    auto worldOf = [&](uint32_t k) {
        const KxVector3& stored = h.mChannelPosition[k][channel];
        return mode == 3 ? stored + listenerPosition(mListenerMatrix[k]) : stored;
    };
    if (listener >= 0) {
        return worldOf(uint32_t(listener));
    }
    const uint32_t mask = h.mListenerMask != 0 ? h.mListenerMask : mListenerActiveMask;
    KxVector3 sum;
    uint32_t count = 0;
    for (uint32_t k = 0; k < kListenerNum; ++k) {
        if (mask & (1u << k)) {
            sum = sum + worldOf(k);
            ++count;
        }
    }
    return count ? sum * (1.0f / float(count)) : KxVector3();
}

KxVector3 sSound::getSourcePosition(void* holder, uint32_t channel, int32_t listener) const
{
    const cSoundHandle* h = fromHolder(holder);
    return h ? getHandleWorldPosition(*h, channel, listener) : KxVector3();
}
