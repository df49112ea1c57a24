#pragma once
#include <cstdint>

#include "engine/math/matrix44.h"
#include "engine/math/vector.h"
#include <mutex>

// Turns the direction of a sound into one power share per output channel
// for stereo, quad, 5.1 and 7.1 by pairwise panning between the two
// speakers that enclose the direction. Keeps four listeners and seven
// speaker angles (radians from +z towards +x). A member of sSound; every
// operation takes mLock, so gains may be asked while listeners move.
class cSoundPanner {
public:
    static constexpr uint32_t kListenerNum = 4;
    static constexpr uint32_t kSpeakerNum = 7;

    cSoundPanner();
    virtual ~cSoundPanner();

    // False for a listener above 3. A matrix equal to the stored one leaves
    // the stored inverse as it is.
    bool setListener(uint32_t listener, const KxMatrix44& m);
    // The position in the listener's space, turned by `turn` radians.
    bool getGains(uint32_t listener, const KxVector3& position, uint32_t channels, float* outAzimuth, float* outGains,
                  float turn);
    // The position minus the listener's position, in world axes.
    bool getGainsFromListener(uint32_t listener, const KxVector3& position, uint32_t channels, float* outAzimuth,
                              float* outGains, float turn);
    bool getGainsByAngle(uint32_t channels, float azimuth, float* outGains);

    void setAngle0(float radians) { setAngle(0, radians); }
    void setAngle1(float radians) { setAngle(1, radians); }
    void setAngle3(float radians) { setAngle(3, radians); }
    void setAngle4(float radians) { setAngle(4, radians); }
    void setAngle5(float radians) { setAngle(5, radians); }
    void setAngle6(float radians) { setAngle(6, radians); }

    const KxMatrix44& getListenerInverse(uint32_t listener) const { return mListenerInverse[listener]; }

private:
    void setAngle(uint32_t speaker, float radians);
    void computeSpeakers();
    bool gainsFromDirection(float x, float z, uint32_t channels, float* outAzimuth, float* outGains, float turn);
    void pan(float x, float z, float azimuth, uint32_t channels, float* gains) const;
    void panPair(float x, float z, uint32_t a, uint32_t outA, uint32_t b, uint32_t outB, float* gains) const;

    KxMatrix44 mListenerMatrix[kListenerNum];
    KxMatrix44 mListenerInverse[kListenerNum];
    float mSpeakerX[kSpeakerNum] = {};
    float mSpeakerZ[kSpeakerNum] = {};
    // Serialises every operation.
    mutable std::recursive_mutex mLock;
    float mRadius = 100.0f;
    float mSpeakerAngle[kSpeakerNum] = {0.523599f, -0.523599f, 0.0f, 1.91986f, -1.91986f, 2.61799f, -2.61799f};
};
