#pragma once
#include <cstdint>
#include <mutex>

#include "engine/core/object/object.h"
#include "engine/network/session/net_callback.h"

class KxPropertyList;

namespace platform::online {
class User;
} // namespace platform::online

namespace nNetwork {

class Session;
class SessionDatabase;

// Carries the players' voices between the members of a session: records
// the microphone through the platform's voice calls, sends the packets on
// callback channel 4, mixes up to sixteen talkers' voices into one buffer
// and plays the mix through the sound system's user stream. Owned and
// stepped by the network system. receive may run on any thread: the mix,
// the member slots and the resampler are under the voice chat's lock.
class VoiceChat : public KxObject, public CallbackReceiver {
    KX_DTI_DECLARE(VoiceChat)

public:
    static constexpr int32_t kChannel = 4;
    static constexpr int32_t kMembers = 16;
    static constexpr int32_t kSessions = 4;
    static constexpr uint32_t kSampleRate = 11025;
    static constexpr uint32_t kMixSamples = 11025;
    static constexpr uint32_t kMaxPacket = 1024;
    static constexpr uint32_t kDecodeBytes = 22050;
    static constexpr uint32_t kTakeSamples = 2205;
    static constexpr uint64_t kTickMs = 100;
    static constexpr uint64_t kSubmitMs = 200;
    static constexpr intptr_t kStreamId = 0x12345678;
    static constexpr uint32_t kSilentBytes = 4410;
    // At most this many stereo frames leave the resampler per submit.
    static constexpr uint32_t kMaxFrames = kTakeSamples * 5 + 16;

    // The local microphone: what it records for, and the 100 ms tick.
    class Talker : public KxObject {
        KX_DTI_DECLARE(Talker)

    public:
        enum Task : uint32_t { TASK_SEND = 1, TASK_CHANGE = 2, TASK_LOOPBACK = 4 };
        void registerProperties(KxPropertyList* list) override;
        // Actions: record for the session, stop, record to hear oneself.
        void init();
        void final();
        void loopback();

        bool mInit = false;
        bool mLoopback = false;
        int32_t mDst = 192;
        uint32_t mTask = 0;
        uint64_t mUpdateTime = 0;
    };

    // session: the session that carries the voice; null takes the network
    // system's session SessionIndex. platformUser: the local user whose
    // platform records and decompresses; -1 the network system's active
    // user.
    explicit VoiceChat(Session* session = nullptr, int32_t platformUser = -1);
    ~VoiceChat() override;

    void registerProperties(KxPropertyList* list) override;

    // Clears the mix and marks the voice chat initialised (once).
    void init();
    // Every frame once initialised.
    void update();
    // 0-3; a change stops recording and withdraws the receive entry, which
    // the next update registers with the new session.
    void setSessionIndex(uint32_t index);
    uint32_t getSessionIndex() const { return mSessionIndex; }
    void setSpeakerVolume(float volume);
    float getSpeakerVolume() const { return mSpeakerVolume; }
    // A packet of channel 4 from source (a member, or a route with route
    // addressing).
    void receive(int32_t source, const void* data, int32_t size) override;
    // The member slot takes the member's current id: its voice is heard.
    void acceptTalker(int32_t member);
    void resetTalker(int32_t member);

    Talker& getTalker() { return mTalker; }
    bool isStreamOpen() const { return mStreamOpen; }
    // The mix as it stands (tests): sample i, 0 past the end.
    int32_t getMixSample(uint32_t i);
    uint32_t getWritePosition(int32_t member);

    bool mInit = false;
    bool mRouteAddressing = false;
    bool mAutoAdd = true;
    bool mRestrictFilter = true;
    uint32_t mSendFlags = 0;
    uint32_t mDeliveryFlags = 12;

private:
    Session* getSession() const;
    platform::online::User* getUser() const;
    bool isRegistered() const;
    void withdraw();
    void stepTalker();
    void maintainPlayback();
    void captureAndSend();
    void send(const void* data, uint32_t size, int32_t target, bool urgent);
    void decompressAndMix(int32_t member, const void* data, uint32_t size);
    void markTalking(SessionDatabase* database, int32_t member);
    // Under the lock.
    void mixSamples(int32_t member, const int16_t* samples, uint32_t count);
    void clearMix();
    void submitMix();
    void stopRecording();

    // Guards the mix, the member slots and the resampler.
    std::mutex mLock;
    Session* mpFixedSession;
    int32_t mPlatformUser;
    uint32_t mSessionIndex = 0;
    Talker mTalker;
    uint32_t mMemberId[kMembers] = {};
    bool mStreamOpen = false;
    float mSpeakerVolume = 1.0f;
    uint64_t mNextSubmit = 0;
    uint32_t mWritePos[kMembers] = {};
    int32_t mMix[kMixSamples] = {};
    // The resampler: inputs held (0-2), phase, the two samples between
    // which it interpolates.
    uint32_t mInputCount = 0;
    int32_t mPhase = 0;
    int32_t mPrevious = 0;
    int32_t mCurrent = 0;
    int16_t mOutput[kMaxFrames * 2] = {};
};

} // namespace nNetwork
