#include "engine/sound/sound_panner.h"

#include <cmath>
#include <mutex>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

} // namespace

cSoundPanner::cSoundPanner()
{
    computeSpeakers();
}

cSoundPanner::~cSoundPanner() = default;

void cSoundPanner::computeSpeakers()
{
    for (uint32_t i = 0; i < kSpeakerNum; ++i) {
        mSpeakerX[i] = std::sin(mSpeakerAngle[i]) * mRadius;
        mSpeakerZ[i] = std::cos(mSpeakerAngle[i]) * mRadius;
    }
}

void cSoundPanner::setAngle(uint32_t speaker, float radians)
{
    std::lock_guard lock(mLock);
    if (mSpeakerAngle[speaker] != radians) {
        mSpeakerAngle[speaker] = radians;
        computeSpeakers();
    }
}

bool cSoundPanner::setListener(uint32_t listener, const KxMatrix44& m)
{
    if (listener >= kListenerNum) {
        return false;
    }
    std::lock_guard lock(mLock);
    bool differs = false;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            differs |= m.m[r][c] != mListenerMatrix[listener].m[r][c];
        }
    }
    if (differs) {
        mListenerMatrix[listener] = m;
        mListenerInverse[listener] = m.getInverse();
    }
    return true;
}

bool cSoundPanner::getGains(uint32_t listener, const KxVector3& position, uint32_t channels, float* outAzimuth,
                            float* outGains, float turn)
{
    if (listener >= kListenerNum || outGains == nullptr) {
        return false;
    }
    std::lock_guard lock(mLock);
    const KxVector3 local = mListenerInverse[listener].transformPoint(position);
    return gainsFromDirection(local.x, local.z, channels, outAzimuth, outGains, turn);
}

bool cSoundPanner::getGainsFromListener(uint32_t listener, const KxVector3& position, uint32_t channels,
                                        float* outAzimuth, float* outGains, float turn)
{
    if (listener >= kListenerNum || outGains == nullptr) {
        return false;
    }
    std::lock_guard lock(mLock);
    const float* origin = mListenerMatrix[listener].m[3];
    return gainsFromDirection(position.x - origin[0], position.z - origin[2], channels, outAzimuth, outGains, turn);
}

bool cSoundPanner::gainsFromDirection(float x, float z, uint32_t channels, float* outAzimuth, float* outGains,
                                      float turn)
{
    if (x == 0.0f && z == 0.0f) {
        z = 100.0f;
    }
    if (turn != 0.0f) {
        const float c = std::cos(turn), s = std::sin(turn);
        const float rx = x * c + z * s;
        z = -x * s + z * c;
        x = rx;
    }
    const float azimuth = std::atan2(x, z);
    if (outAzimuth != nullptr) {
        *outAzimuth = azimuth;
    }
    pan(x, z, azimuth, channels, outGains);
    return true;
}

bool cSoundPanner::getGainsByAngle(uint32_t channels, float azimuth, float* outGains)
{
    if (outGains == nullptr) {
        return false;
    }
    std::lock_guard lock(mLock);
    pan(std::sin(azimuth) * 100.0f, std::cos(azimuth) * 100.0f, azimuth, channels, outGains);
    return true;
}

void cSoundPanner::panPair(float x, float z, uint32_t a, uint32_t outA, uint32_t b, uint32_t outB, float* gains) const
{
    const float length = std::sqrt(x * x + z * z);
    if (length >= 1.19209e-07f) {
        x /= length;
        z /= length;
    }
    const float det = mSpeakerX[a] * mSpeakerZ[b] - mSpeakerX[b] * mSpeakerZ[a];
    if (det == 0.0f) {
        return;
    }
    const float ga = (x * mSpeakerZ[b] - mSpeakerX[b] * z) / det;
    const float gb = (mSpeakerX[a] * z - x * mSpeakerZ[a]) / det;
    if (ga == 0.0f && gb == 0.0f) {
        return;
    }
    const float norm = std::sqrt(ga * ga + gb * gb);
    gains[outA] = (ga / norm) * (ga / norm);
    gains[outB] = (gb / norm) * (gb / norm);
}

void cSoundPanner::pan(float x, float z, float t, uint32_t channels, float* gains) const
{
    for (uint32_t i = 0; i < channels; ++i) {
        gains[i] = 0.0f;
    }
    const float* a = mSpeakerAngle;
    switch (channels) {
        case 2:
            if (std::fabs(t) > kPi / 2.0f) {
                z = -z;
                t = t > 0.0f ? kPi - t : -(t + kPi);
            }
            if (t > a[0]) {
                gains[0] = 1.0f;
            } else if (t < a[1]) {
                gains[1] = 1.0f;
            } else {
                panPair(x, z, 0, 0, 1, 1, gains);
            }
            break;
        case 4:
            if (t > a[1]) {
                if (t < a[0]) {
                    panPair(x, z, 0, 0, 1, 1, gains);
                } else if (t < a[3]) {
                    panPair(x, z, 0, 0, 3, 2, gains);
                } else {
                    panPair(x, z, 3, 2, 4, 3, gains);
                }
            } else if (t > a[4]) {
                panPair(x, z, 1, 1, 4, 3, gains);
            } else {
                panPair(x, z, 3, 2, 4, 3, gains);
            }
            break;
        case 6:
        case 8: {
            const bool wide = channels == 8;
            if (t > a[2]) {
                if (t < a[0]) {
                    panPair(x, z, 0, 0, 2, 2, gains);
                } else if (t < a[3]) {
                    panPair(x, z, 0, 0, 3, 4, gains);
                } else if (wide && t < a[5]) {
                    panPair(x, z, 3, 4, 5, 6, gains);
                } else if (wide) {
                    panPair(x, z, 5, 6, 6, 7, gains);
                } else {
                    panPair(x, z, 3, 4, 4, 5, gains);
                }
            } else if (t > a[1]) {
                panPair(x, z, 1, 1, 2, 2, gains);
            } else if (t > a[4]) {
                panPair(x, z, 1, 1, 4, 5, gains);
            } else if (wide && t > a[6]) {
                panPair(x, z, 4, 5, 6, 7, gains);
            } else if (wide) {
                panPair(x, z, 5, 6, 6, 7, gains);
            } else {
                panPair(x, z, 3, 4, 4, 5, gains);
            }
            break;
        }
        default:
            break;
    }
}
