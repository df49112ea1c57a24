#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/base/random.h"
#include "engine/framework/system.h"
#include "engine/math/matrix44.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/sound/sound_bank.h"
#include "engine/sound/sound_compressor.h"
#include "engine/sound/sound_external_handle.h"
#include "engine/sound/sound_handle.h"
#include "engine/sound/sound_panner.h"
#include "engine/sound/sound_request_ring.h"
#include "engine/sound/sound_se_handle.h"
#include "engine/sound/sound_stream_handle.h"
#include "platform/audio/audio_engine.h"
#include "platform/clock.h"

class cResource;
class rSoundCurveSet;
class rSoundDirectionalSet;
class rSoundEQ;
class rSoundReverb;
class cSoundEQFade;
class cSoundReverbFade;
struct SoundEffectBlock;
class cSoundSeVoice;
class cSoundPcmVoice;
class cSoundVoice;
class rSoundRequest;
class rSoundStreamRequest;
class cSoundUpdateThread;
class cSoundLoadThread;
class cSoundStreamVoice;
struct SoundStartOverrides;

// The sound system: one instance per process, reached through mpInstance.
// It owns the back end (NativeSystemXAudio2 on our mixer), the master
// dynamics, the speaker panner, the master and category volumes, the
// output gains and speaker angles, and the ring of recent bank picks. A
// second instance built while one exists stays inert: no back end, and the
// global pointer keeps pointing at the first. The ring is guarded by the
// system lock; mUpdateLock serialises the frame step against the sound
// threads and the engine restart.
class sSound : public cSystem {
    KX_DTI_DECLARE(sSound)

public:
    class NativeSystemXAudio2;

    static constexpr uint32_t kRecentRequestNum = 16;
    static constexpr uint32_t kCategoryNum = 6;
    static constexpr uint32_t kListenerNum = 4;
    static constexpr uint32_t kSeHandleNum = 128;
    static constexpr uint32_t kStreamHandleNum = 8;
    static constexpr uint32_t kReverbFadeNum = 4;
    static constexpr uint32_t kEqFadeNum = 9;
    static constexpr float kMaxMasterVolume = 1.99526f;

    enum Category : uint32_t { Se = 0, Bgm = 1, Env = 2, Voice = 3, System = 4, Event = 5 };
    enum OutputGain : uint32_t { CenterGain, LFEGain, SurroundLeft, SurroundRight, EnhanceLeft, EnhanceRight };

    // One remembered pick; an empty record has no object.
    struct RecentRequest {
        const void* mpObject = nullptr;
        uint16_t mNumber = 0;
        uint16_t mValue = 0;
    };

    // config[0] = 1 selects stereo reverb submixes, config[1] = 8 an
    // 8-channel internal mix; null means mono reverb and 6 channels. The
    // back end's output is chosen by `backend`.
    explicit sSound(uint32_t nativeArg0 = 0, uint32_t nativeArg1 = 0, const uint32_t* config = nullptr,
                    platform::audio::AudioBackend backend = platform::audio::AudioBackend::Automatic);
    ~sSound() override;

    void registerProperties(KxPropertyList* list) override;
    // Stops everything and restores the driver defaults (volumes 1.0,
    // listeners at identity with only listener 0 active, Doppler values,
    // the recent-pick ring emptied), under the system lock.
    void reset() override;
    // The per-frame step.
    void move() override;
    // Shuts the back end down; a second call does nothing.
    void shutdown();
    // Shuts the engine down and initialises it again, holding mUpdateLock
    // throughout so no frame step or tick sees a half-built graph.
    bool restartEngine();

    // "TotalMasterVol" x the category's master volume; 0 for another value.
    float getCategoryVolume(uint32_t category) const;
    void setSeMasterVolume(float value, bool isDb) { setMasterVolume(mCategoryVolume[Se], value, isDb); }
    void setBgmMasterVolume(float value, bool isDb) { setMasterVolume(mCategoryVolume[Bgm], value, isDb); }
    void setEnvMasterVolume(float value, bool isDb) { setMasterVolume(mCategoryVolume[Env], value, isDb); }
    void setVoiceMasterVolume(float value, bool isDb) { setMasterVolume(mCategoryVolume[Voice], value, isDb); }
    void setSystemMasterVolume(float value, bool isDb) { setMasterVolume(mCategoryVolume[System], value, isDb); }
    void setEventMasterVolume(float value, bool isDb) { setMasterVolume(mCategoryVolume[Event], value, isDb); }
    void setLFEMasterVolume(float value, bool isDb) { setMasterVolume(mLFEMasterVolume, value, isDb); }

    // Property accessors (decibels at the interface).
    float getTotalMasterVol() const { return toDb(mTotalMasterVolume); }
    void setTotalMasterVol(float db) { setMasterVolume(mTotalMasterVolume, db, true); }
    template <uint32_t Category>
    float getCategoryMasterVol() const
    {
        return toDb(mCategoryVolume[Category]);
    }
    template <uint32_t Category>
    void setCategoryMasterVol(float db)
    {
        setMasterVolume(mCategoryVolume[Category], db, true);
    }
    float getLFEMasterVol() const { return toDb(mLFEMasterVolume); }
    void setLFEMasterVol(float db) { setMasterVolume(mLFEMasterVolume, db, true); }
    template <uint32_t Listener>
    bool getListenerActive() const
    {
        return (mListenerActiveMask & (1u << Listener)) != 0;
    }
    template <uint32_t Listener>
    void setListenerActive(bool on)
    {
        setActive(Listener, on);
    }
    template <uint32_t Listener>
    KxMatrix44 getListeningMatrix() const
    {
        return mListenerMatrix[Listener];
    }
    template <uint32_t Listener>
    void setListeningMatrix(const KxMatrix44& m)
    {
        setListenerMatrix(m, Listener);
    }
    bool getInert() const { return false; }
    void setInert(bool) {}
    float getDopplerMasterScaler() const { return mDopplerMasterScaler; }
    void setDopplerMasterScaler(float value);
    float getFront() const { return mFrontAngle; }
    void setFront(float degrees);
    float getSurround() const { return mSurroundAngle; }
    void setSurround(float degrees);
    float getEnhance() const { return mEnhanceAngle; }
    void setEnhance(float degrees);
    void setDefaultAngle();
    void setItuAngle();
    float getCenterGain() const { return toDb(mOutputGain[CenterGain]); }
    void setCenterGain(float db);
    float getLFEGain() const { return toDb(mOutputGain[LFEGain]); }
    void setLFEGain(float db);
    float getSurroundGain() const { return toDb(mOutputGain[SurroundLeft]); }
    void setSurroundGain(float db);
    float getEnhanceGain() const { return toDb(mOutputGain[EnhanceLeft]); }
    void setEnhanceGain(float db);
    void setDefaultGains();
    uint32_t getSeLinkMax() const { return mSeLinkMax; }
    void setSeLinkMax(uint32_t value) { mSeLinkMax = value; }
    uint32_t getStreamLinkMax() const { return mStreamLinkMax; }
    void setStreamLinkMax(uint32_t value) { mStreamLinkMax = value; }
    uint32_t getSeVoiceNum() const { return mSeHandleNum; }
    void setSeVoiceNum(uint32_t value);
    uint32_t getStreamVoiceNum() const { return mStreamHandleNum; }
    void setStreamVoiceNum(uint32_t value);
    uint32_t getSeEntryNum() const { return mSeRing.getCapacity(); }
    void setSeEntryNum(uint32_t value) { resizeSeRequestRing(value); }
    uint32_t getStreamEntryNum() const { return mStreamRing.getCapacity(); }
    void setStreamEntryNum(uint32_t value) { resizeStreamRequestRing(value); }
    bool getIsStereoLFE() const { return mIsStereoLFE; }
    void setIsStereoLFE(bool on) { mIsStereoLFE = on; }
    bool getIs51SourceDiffuse() const { return mIs51SourceDiffuse; }
    void setIs51SourceDiffuse(bool on) { mIs51SourceDiffuse = on; }
    // Through the back end; -96 and writes ignored without one.
    float getStreamSilentDetectThreshold() const;
    void setStreamSilentDetectThreshold(float db);

    // The value of the newest record of (object, number), walking back from
    // the cursor over at most 15 records and stopping at an empty one; -1
    // when not found.
    int32_t findRecentPick(const void* object, uint32_t number);
    // Writes the record at the cursor and advances it, wrapping after 16.
    void rememberPick(const void* object, uint32_t number, uint32_t value);
    // Empties every record of (object, number); the cursor stays.
    void forgetRecentPick(const void* object, uint32_t number);
    // The state of the first live handle matching (resource, number,
    // owner) in index order, 0 when none; null and -1 match anything, but
    // (null, -1, -1) itself answers 0.
    uint32_t findSeHandle(const cResource* resource, int32_t number, intptr_t owner);
    uint32_t findStreamHandle(const cResource* resource, int32_t number, intptr_t owner);
    // Calls function(holder, argument) for every handle in use that
    // matches, under the system lock; callbacks must not wait for the
    // sound threads.
    using HandleFunction = void (*)(void* holder, uintptr_t argument);
    void forEachSeHandle(const cResource* resource, int32_t number, intptr_t owner, HandleFunction function,
                         uintptr_t argument);
    void forEachStreamHandle(const cResource* resource, int32_t number, intptr_t owner, HandleFunction function,
                             uintptr_t argument);
    // The matching live stream with the largest serial, or null.
    cSoundStreamHandle* getNewestStreamHandle(const cResource* resource, int32_t number, intptr_t owner);
    // Of the newest match: samples played (0 without one); the volume,
    // linear or in dB (0, or -96 dB, without one).
    uint64_t getStreamProgress(const cResource* resource, int32_t number, intptr_t owner);
    float getStreamVolume(const cResource* resource, int32_t number, intptr_t owner, bool inDecibels);
    // -1 when no live match has a voice, else the first such voice's
    // audibility (-1 too early or unmetered, 0 below the threshold, 1 above).
    int32_t isStreamAudible(const cResource* resource, int32_t number, intptr_t owner);
    // User field 0-15 of a request record; 0 for a missing request or
    // another field.
    static int32_t getSeRequestField(const rSoundRequest* table, int32_t number, uint32_t field);
    static int32_t getStreamRequestField(const rSoundStreamRequest* table, int32_t number, uint32_t field);
    // The field of the handle's own request, by its kind.
    int32_t getHandleRequestField(void* holder, uint32_t field);
    // Whether the source of the first entry of the request's bank request
    // loops; false when any link is missing.
    static bool isRequestLooped(const rSoundRequest* table, int32_t number);
    // The voice of a handle: kind 0 SE (index below 128), 1 stream (its
    // handle's voice, below 8), 2 the external voice (index 0); else null.
    cSoundVoice* getPlayer(uint32_t kind, uint32_t index) const;

    // Accessors on a handle holder; null holders read 0 or null.
    static cSoundHandle* getHandle(void* holder) { return fromHolder(holder); }
    static uint32_t getHandleCategory(void* holder);
    static int32_t getHandleChannels(void* holder);
    static uModel* getHandleFollowedModel(void* holder);
    static KxVector4 getHandlePosition(void* holder);
    static int32_t getHandleRequestNo(void* holder);
    static intptr_t getHandleOwner(void* holder);
    static cResource* getHandleResource(void* holder);
    // Of an SE handle; 0 for another kind.
    static uint32_t getHandleReleaseBits(void* holder);
    static rSoundBank* getHandleBank(void* holder);
    static int32_t getHandleOutputBus(void* holder);
    static bool hasSpeakerSet(void* holder);

    // Request rings. A request names its sounds by (resource, number,
    // owner); a null resource, number -1 and owner -1 match anything. A full
    // ring drops the request silently. dB flags convert before queuing.
    void pushSeRequest(cResource* resource, int32_t number, intptr_t owner, const void* payload, uint8_t followLinks,
                       int32_t kind, int32_t subKind, SoundRequestCallback callback, uintptr_t callbackArg,
                       int32_t extra);
    void pushStreamRequest(cResource* resource, int32_t number, intptr_t owner, const void* payload,
                           uint8_t followLinks, int32_t kind, int32_t subKind, SoundRequestCallback callback,
                           uintptr_t callbackArg, int32_t extra);
    void resizeSeRequestRing(uint32_t count) { mSeRing.resize(count); }
    void resizeStreamRequestRing(uint32_t count) { mStreamRing.resize(count); }
    void clearSeRequests() { mSeRing.clear(); }
    void clearStreamRequests() { mStreamRing.clear(); }
    cSoundRequestRing& getSeRing() { return mSeRing; }
    cSoundRequestRing& getStreamRing() { return mStreamRing; }

    void requestSe(cResource* resource, int32_t number, intptr_t owner, const KxVector3& position,
                   SoundRequestCallback callback = nullptr, uintptr_t callbackArg = 0);
    void requestSe2D(cResource* resource, int32_t number, intptr_t owner, SoundRequestCallback callback = nullptr,
                     uintptr_t callbackArg = 0);
    // Follows the joint; its position now is read from the joint's matrix.
    void requestSeOnJoint(cResource* resource, int32_t number, intptr_t owner, uModel* model, int32_t joint,
                          SoundRequestCallback callback = nullptr, uintptr_t callbackArg = 0);
    void requestSeOriented(cResource* resource, int32_t number, intptr_t owner, const KxVector3& position,
                           const KxQuaternion& orientation, SoundRequestCallback callback = nullptr,
                           uintptr_t callbackArg = 0);
    void stopSe(cResource* resource, int32_t number, intptr_t owner, bool followLinks);
    void releaseSe(cResource* resource, int32_t number, intptr_t owner, bool followLinks);
    void fadeOutSe(cResource* resource, int32_t number, intptr_t owner, uint32_t fadeMs, bool followLinks);
    void pauseSe(cResource* resource, int32_t number, intptr_t owner, bool followLinks);
    void resumeSe(cResource* resource, int32_t number, intptr_t owner, bool followLinks);
    void setSePosition(cResource* resource, int32_t number, intptr_t owner, const KxVector3& position,
                       bool followLinks);
    void setSeVolume(cResource* resource, int32_t number, intptr_t owner, float value, bool followLinks, bool isDb);
    void setSeReverbSend(cResource* resource, int32_t number, intptr_t owner, float value, bool followLinks, bool isDb);
    void setSeLfeLevel(cResource* resource, int32_t number, intptr_t owner, float value, bool followLinks, bool isDb);
    void setSePan(cResource* resource, int32_t number, intptr_t owner, int32_t pan, bool followLinks);
    void addSePitch(cResource* resource, int32_t number, intptr_t owner, int32_t cents, bool followLinks);
    void setSeLocalOffset(cResource* resource, int32_t number, intptr_t owner, const KxVector4& offset,
                          bool followLinks);
    void setSeRequestVolume(cResource* resource, int32_t number, intptr_t owner, float value, bool followLinks);
    void setSeUserValue(cResource* resource, int32_t number, intptr_t owner, uint32_t index, int32_t value,
                        bool followLinks);

    void requestStream(cResource* resource, int32_t number, intptr_t owner, const KxVector3& position,
                       SoundRequestCallback callback = nullptr, uintptr_t callbackArg = 0);
    void requestStream2D(cResource* resource, int32_t number, intptr_t owner, SoundRequestCallback callback = nullptr,
                         uintptr_t callbackArg = 0);
    void requestStreamOnJoint(cResource* resource, int32_t number, intptr_t owner, uModel* model, int32_t joint,
                              SoundRequestCallback callback = nullptr, uintptr_t callbackArg = 0);
    void stopStream(cResource* resource, int32_t number, intptr_t owner, bool followLinks);
    void pauseStream(cResource* resource, int32_t number, intptr_t owner, bool followLinks);
    // Resumes the stream.
    void postStreamKind5(cResource* resource, int32_t number, intptr_t owner, bool followLinks);
    void fadeStream(cResource* resource, int32_t number, intptr_t owner, uint32_t fadeMs, float volume, float reverb,
                    float lfe, bool followLinks, bool isDb);
    // Fades out over fadeMs and stops.
    void setStreamValue(cResource* resource, int32_t number, intptr_t owner, uint32_t fadeMs, bool followLinks);
    void setStreamPosition(cResource* resource, int32_t number, intptr_t owner, const KxVector3& position,
                           bool followLinks);
    void setStreamVolume(cResource* resource, int32_t number, intptr_t owner, float value, bool followLinks, bool isDb);
    void setStreamPan(cResource* resource, int32_t number, intptr_t owner, int32_t pan, bool followLinks);
    void setStreamStartOffset(cResource* resource, int32_t number, intptr_t owner, int32_t startSample,
                              bool followLinks);
    void setStreamEffectRoute(cResource* resource, int32_t number, intptr_t owner, bool on);

    bool isPaused() const { return mIsPaused; }
    // Stop the matching handles at once, outside the rings.
    void stopSeNow(cResource* resource, int32_t number, intptr_t owner, bool followLinks);
    void stopStreamNow(cResource* resource, int32_t number, intptr_t owner, bool followLinks);
    // Empties both rings and stops every handle; the reset runs it.
    void stopAll();
    cSoundSeHandle& getSeHandle(uint32_t index) { return mSeHandle[index]; }
    cSoundStreamHandle& getStreamHandle(uint32_t index) { return mStreamHandle[index]; }
    cSoundStreamVoice* getStreamVoice(uint32_t index) const
    {
        return index < kStreamHandleNum ? mStreamVoice[index].get() : nullptr;
    }
    // The load step: for each stream handle, under its lock, takes the
    // source, opens the decoder and prefills, decodes into free slots, and
    // flushes a stopping voice and resets its decoder so that the update
    // releases the handle. Without a running engine only the stop's
    // bookkeeping is done, so stops still complete.
    void feedStreams();
    // Tells the tables whose streams ended since the last call, so that
    // they let go of streamed sources no request plays any more. The load
    // step runs it: the tables want the system lock, which ranks above the
    // update lock the update thread releases handles under.
    void releaseEndedSources();
    // The engine exists and runs.
    bool isEngineRunning() const;

    // Listeners: stores the matrix and its inverse (the identity for a
    // singular one) and hands the matrix to the speaker panner; false for an
    // index above 3.
    bool setListenerMatrix(const KxMatrix44& m, uint32_t index);
    KxMatrix44 getListenerMatrix(uint32_t index) const { return mListenerMatrix[index]; }
    KxMatrix44 getListenerInverse(uint32_t index) const { return mListenerInverse[index]; }
    // The distance curve's gain at the point's distance from the listener,
    // in dB on request (-96 for silence); 0 for a listener above 3.
    // Where source channel `channel` of the handle stands as the spatial
    // pass placed it, in world coordinates: listener -1 averages over the
    // handle's listeners (its mask, else the active ones), 0-3 takes that
    // listener's view, others give the origin. Speaker sets placed in the
    // world or on the object are stored in world coordinates; those facing
    // the listener are stored from the listener's position and moved back
    // by it; without a set, or one placed around the listener, the
    // listener-local value is returned.
    KxVector3 getHandleWorldPosition(const cSoundHandle& handle, uint32_t channel, int32_t listener) const;
    // The same through a handle holder; the origin without a handle.
    KxVector3 getSourcePosition(void* holder, uint32_t channel, int32_t listener) const;
    float getDistanceGain(uint32_t curveKind, int32_t curveIndex, const KxVector3& point, uint32_t listener,
                          bool inDecibels);
    // 1 without a curve set or with curve index -1; 0 for a kind above 2.
    float evalDistanceCurve(float distance, uint32_t curveKind, int32_t curveIndex);
    // Swap the counted references; null clears them.
    void setCurveSet(rSoundCurveSet* curveSet);
    rSoundCurveSet* getCurveSet() const { return mpCurveSet; }
    void setDirectionalSet(rSoundDirectionalSet* directionalSet);
    rSoundDirectionalSet* getDirectionalSet() const { return mpDirectionalSet; }
    // The resource properties' forms: another kind of object clears.
    // The preset tables the fades read; the setters swap counted references.
    void setReverbResource(rSoundReverb* table);
    rSoundReverb* getReverbResource() const { return mpReverb; }
    void setEqResource(rSoundEQ* table);
    rSoundEQ* getEqResource() const { return mpEQ; }
    KxObject* getReverbObject() const;
    void setReverbObject(KxObject* object);
    KxObject* getEqObject() const;
    void setEqObject(KxObject* object);
    // Fades the equaliser of the preset's category to it over lengthMs; does
    // nothing without an EQ table or when it lacks the preset.
    void startEqFade(uint32_t presetId, uint32_t lengthMs);
    // Fades reverb slot 0-3 to the preset; needs a reverb table.
    void startReverbFade(uint32_t presetId, uint32_t slot, uint32_t lengthMs);
    // Hands a block to the back end when there is one.
    void applyEffectParameters(const SoundEffectBlock& block);
    const cSoundReverbFade& getReverbFade(uint32_t slot) const { return *mReverbFade[slot]; }
    const cSoundEQFade& getEqFade(uint32_t index) const { return *mEqFade[index]; }
    KxObject* getCurveSetObject() const;
    void setCurveSetObject(KxObject* object);
    KxObject* getDirectionalSetObject() const;
    void setDirectionalSetObject(KxObject* object);
    // "SE All Stop" and "Stream All Stop".
    void stopAllSeNow() { stopSeNow(nullptr, -1, -1, false); }
    void stopAllStreamsNow() { stopStreamNow(nullptr, -1, -1, false); }
    // Accessors on a handle holder (the address of a word holding a handle
    // pointer), as start and per-frame callbacks receive it. Indices out of
    // range do nothing and read 0.
    static cSoundHandle* fromHolder(void* holder) { return holder ? *static_cast<cSoundHandle**>(holder) : nullptr; }
    int32_t getUserValue(void* holder, uint32_t index);
    void setUserValue(void* holder, uint32_t index, int32_t value);
    // Whether the handle's source loops (its loop start and end differ).
    bool isLooping(void* holder);
    bool isSeHandle(void* holder);
    bool isStreamHandle(void* holder);
    // Before the start only: the start delay, reverb group, reverb bus and
    // output bus.
    void setStartDelay(void* holder, uint32_t ms);
    void setReverbGroup(void* holder, uint32_t group);
    void setReverbBus(void* holder, int32_t bus);
    void setOutputBus(void* holder, int32_t bus);
    // Listener -1: every listener the handle hears through; 0-3 that one.
    void setListenerGain(void* holder, float gain, int32_t listener, bool isDb);
    void setListenerChannelGain(void* holder, float gain, uint32_t channel, int32_t listener, bool isDb);
    // A playing handle stops at once; one about to start gets the stop.
    void stopByHandle(void* holder);
    // Called after every successful SE start with the handle's holder.
    using StartCallback = void (*)(void* holder, uintptr_t data);
    void setStartCallback(StartCallback callback, uintptr_t data);

    // The external PCM stream. One producer holds it at a time, named by
    // its id; every call but the open acts only for the holder's id.
    // Opens for id when no started stream plays (an open before the
    // holder's start takes over); bits of 16, 24 or 32, else 16.
    bool openPcmStream(intptr_t id, int32_t bitsPerSample);
    void setPcmStreamChannels(intptr_t id, int32_t channels);
    void setPcmStreamVolume(intptr_t id, float value, bool isDb);
    // Starts playing what was pushed so far, then what follows; needs the
    // engine ready and a stream not yet started.
    void startPcmStream(intptr_t id);
    // Copies the bytes into the ring and, once started, queues them. False
    // (nothing written) for another id, no data, no open stream or more
    // bytes than the ring holds.
    bool pushPcmStream(intptr_t id, const void* data, uint32_t bytes);
    // For the holder: false when the engine is not ready or nothing is
    // open, true before the start, else fewer than n buffers queued. True
    // for any other id.
    bool canPushPcmStream(intptr_t id, uint32_t n);
    bool isPcmStreamPlaying(intptr_t id);
    // Pause and resume change only the state; queued audio plays on.
    void pausePcmStream(intptr_t id);
    void resumePcmStream(intptr_t id);
    // Stops, frees the handle and clears the voice.
    void closePcmStream(intptr_t id);
    // Keeps the ring ahead with silence while the producer delivers nothing.
    void padExternalStream(intptr_t id);
    // The same stream as the network layer's voice chat names it: the
    // parameter is the channel count, mode 0 a linear volume (else dB),
    // stop closes it.
    static constexpr uint32_t kUserStreamPlaying = 8;
    void openUserStream(intptr_t id, int32_t bits) { openPcmStream(id, bits); }
    void setUserStreamParameter(intptr_t id, int32_t value) { setPcmStreamChannels(id, value); }
    void setUserStreamVolume(intptr_t id, float volume, int32_t mode) { setPcmStreamVolume(id, volume, mode != 0); }
    void submitUserStream(intptr_t id, const void* samples, uint32_t bytes) { pushPcmStream(id, samples, bytes); }
    void startUserStream(intptr_t id) { startPcmStream(id); }
    void stopUserStream(intptr_t id) { closePcmStream(id); }
    // Another id than the holder's answers true; the holder's stream is in
    // state kUserStreamPlaying while audio is queued (no other state).
    bool isUserStreamState(intptr_t id, uint32_t state);
    uint32_t getPcmStreamState() const { return mExternalStreamHandle.state; }
    cSoundPcmVoice* getPcmVoice() const { return mPcmVoice.get(); }
    // Gains of the four extra speakers (outputs 4-7) that carry a six-channel
    // source's rear pair on an eight-speaker output with "Is51SourceDiffuse".
    static constexpr float kExtraSpeakerGain[4] = {0.70710678f, 0.70710678f, 0.70710678f, 0.70710678f};

    // Moves every handle at a world position by the offset, when the world
    // origin moves.
    void shiftOrigin(const KxVector3& offset, const KxVector3& origin) override;

    // One update-thread step: runs the hooks, then, unless the frame step
    // holds mUpdateLock, advances the sound clock by the milliseconds since
    // the last tick that got the lock and runs the driver.
    void tick();
    static constexpr uint32_t kUpdateHookNum = 8;
    using UpdateHookFunction = void (*)(void* object);
    // Installs a hook the tick calls with `object`; false when all are taken
    // or the object is null. The driver reset clears them.
    bool addUpdateHook(void* object, UpdateHookFunction function);
    void removeUpdateHook(void* object, UpdateHookFunction function);
    uint32_t getUpdateSleepMs() const { return mUpdateSleepMs.load(std::memory_order_relaxed); }
    void setUpdateSleepMs(uint32_t ms) { mUpdateSleepMs.store(ms, std::memory_order_relaxed); }
    // The clock the tick reads and the update thread sleeps on; the sound
    // clock restarts its measure from the new clock's present.
    void setClock(platform::Clock& clock);
    platform::Clock& getClock() const { return *mpClock.load(std::memory_order_acquire); }
    uint32_t getSoundTimeMs() const { return mSoundTimeMs; }

    NativeSystemXAudio2* getNativeSystem() const { return mpNativeSystem.get(); }
    cSoundCompressor& getCompressor() { return mCompressor; }
    cSoundLimiter& getLimiter() { return mLimiter; }
    cSoundPanner& getSpeakerPanner() { return mSpeakerPanner; }
    uint32_t getOutputChannelNum() const { return mOutputChannelNum; }
    uint32_t getReverbChannelNum() const { return mReverbChannelNum; }
    uint32_t getListenerActiveMask() const { return mListenerActiveMask; }
    float getOutputGainLinear(uint32_t which) const { return mOutputGain[which]; }
    float getSonicSpeed() const { return mSonicSpeed; }
    float getPitchCentsA() const { return mPitchCentsA; }
    float getPitchCentsB() const { return mPitchCentsB; }
    uint32_t getFrameCount() const { return mFrameCount; }
    bool isShutDown() const { return mIsShutDown; }
    std::recursive_mutex& getUpdateLock() { return mUpdateLock; }
    // The generator of bank picks and random ranges (update thread).
    KxRandom& getRandom() { return mRandom; }
    // SE voice i, null past the table or in an inert system.
    cSoundSeVoice* getSeVoice(uint32_t index) const;

    // The instance group a start counts against: match mode, three keys
    // and owner (-1 any), with the request resource.
    struct SoundGroup {
        const cResource* resource = nullptr;
        uint32_t mode = 0;
        int32_t key[3] = {-1, -1, -1};
        intptr_t owner = -1;

        bool contains(const cSoundHandle& handle) const;
    };
    // The kind-1 handler of the SE ring: walks the request chain, starting,
    // releasing or stopping groups by each request's action type.
    void startSeRequest(const SeEntry& record);
    // The first free handle, else one waiting to stop, else the weakest when
    // it is weaker than `priority`; null when none may be had.
    cSoundSeHandle* acquireSeHandle(uint32_t priority, bool stealOnEqual);
    // The lowest priority of the group's live handles; then the farthest
    // from the listeners, then the oldest.
    cSoundSeHandle* findWeakestSeHandle(const SoundGroup& group, bool includeReleasing);
    // Whether an instance of the bank entry started within its repeat window.
    bool isEntryInRepeatWindow(const rSoundBank* bank, uint32_t entry);
    // Mode 0 stops the group; mode 1 releases handles whose envelope can.
    void stopSeGroup(const SoundGroup& group, uint32_t mode);

    // The kind-1 handler of the stream ring: walks the stream request chain.
    void startStreamRequest(const StreamEntry& record);
    // 0 started; -1 no request, -2 no source, -3 a young instance, -4 the
    // group is full of stronger streams, -5 no handle.
    int32_t startStream(const StreamEntry& record, const rSoundStreamRequest::Request* request,
                        const SoundStartOverrides& overrides, int32_t chainFirst);
    cSoundStreamHandle* findWeakestStreamHandle(const SoundGroup& group);
    // The group's streams fade out over their request's fade length, or
    // stop at once without one.
    void stopStreamGroup(const SoundGroup& group);
    void pauseStreamGroup(const SoundGroup& group);
    void resumeStreamGroup(const SoundGroup& group);
    // Action types 6-9: the fade set-up with the request's fade length and
    // levels.
    void fadeStreamGroup(const SoundGroup& group, const rSoundStreamRequest::Request& request, uint32_t actionType);
    // The per-frame placement of one handle: joint following, distances to
    // the listeners, Doppler.
    void spatialPass(cSoundHandle& handle);
    // Direct, reverb and LFE gains into the handle's output gains and
    // reverb send, by channel count and position.
    void computeGains(cSoundHandle& handle, float direct, float reverb, float lfe);

    static sSound* mpInstance;

private:
    static float toDb(float linear);
    // At or below -96 dB is silence.
    static float dbToLinear(float db);
    static void setMasterVolume(float& slot, float value, bool isDb);
    void setActive(uint32_t listener, bool on);
    void driverReset();
    // Under the external handle's lock.
    bool isPcmHolder(intptr_t id) const;
    void updatePcmMatrix();
    void closePcmStreamLocked();
    void sendAngles();
    void applyOutputGains();

    uint32_t clockMs() const;
    // The consumer side of one ring (drainRequests): each record's handler
    // over the handles in use that match it, following request links when
    // asked.
    void handleRequest(const SoundRequestEntry& record, cSoundHandle& handle, bool isStream);
    // The next number of a request chain, -1 at its end.
    int32_t findLink(const cResource* resource, int32_t number, bool isStream) const;
    // The stream command pass, time bookkeeping and fades.
    void runStreamCommands();
    // Under the handle's lock: the stream's stop (slot 2), update (slot 3)
    // and release; the feed of one handle.
    void stopStreamHandle(cSoundStreamHandle& h);
    void updateStreamHandle(cSoundStreamHandle& h);
    void releaseStreamHandle(cSoundStreamHandle& h);
    void feedStream(cSoundStreamHandle& h);
    bool attachStreamSource(cSoundStreamHandle& h, rSoundSource* source);
    void applyStreamParameters(cSoundStreamHandle& h);
    // The handle's matrix, reverb send, pitch and filter onto its voice.
    void applyHandleToVoice(const cSoundHandle& h, cSoundVoice& voice);
    // The submit step of the tick: the decoded slots to the voices.
    void submitStreams();
    // Kind 7 on one matching stream handle.
    void fadeStreamByRequest(const StreamEntry& record, cSoundStreamHandle& handle);
    // Calls `act` for each live handle matching the record's target, then
    // along its link chain when the record follows links.
    template <typename Handle>
    void forEachLinkedMatch(const SoundRequestEntry& record, Handle* handles, uint32_t count, bool isStream,
                            const std::function<void(const SoundRequestEntry&, cSoundHandle&)>& act);
    template <typename Handle>
    void stopNow(cResource* resource, int32_t number, intptr_t owner, bool followLinks, Handle* handles, uint32_t count,
                 bool isStream);
    template <typename Handle>
    void drainRequests(cSoundRequestRing& ring, Handle* handles, uint32_t count, bool isStream);
    template <typename Handle>
    void setGamePause(Handle* handles, uint32_t count);
    template <typename Handle>
    void callHandleCallbacks(Handle* handles, cSoundHandle** holders, uint32_t count);

    // The SE start: one picked bank entry.
    struct SeStartContext;
    static bool startSeEntryCallback(const rSoundBank::Entry* entry, void* context, uint32_t ordinal);
    bool startSeEntry(const rSoundBank::Entry& entry, SeStartContext& context, uint32_t ordinal);
    void startFromBank(SeStartContext& context);
    // The start's parameter look-ahead over the committed records of the
    // ring; code 16 sets the start delay directly unless `delayAsParameter`.
    void applyPendingParameters(cSoundHandle& handle, cSoundRequestRing& ring, int32_t chainFirst, bool isStream,
                                bool delayAsParameter);
    // The SE command pass and each handle's update.
    void runSeCommands();
    void startSeHandle(cSoundSeHandle& handle);
    void resumeSeHandle(cSoundSeHandle& handle);
    void stopSeHandle(cSoundSeHandle& handle);
    void updateSeHandle(cSoundSeHandle& handle);
    // Binds voice `index` and plays the wave; false when nothing can play.
    bool startSeVoice(cSoundSeHandle& handle);
    void releaseSeVoice(cSoundSeHandle& handle);
    void applySeParameters(cSoundSeHandle& handle, bool force);
    // Ends the other instances of an exclusive bank request or class.
    void cutExclusive(const cSoundSeHandle& handle);
    // Stops at once without an envelope to release, else asks the release.
    void releaseOrStop(cSoundSeHandle& handle);
    // The handle's direct, reverb and LFE gains from its levels, the
    // category and master volumes, then its output gains.
    void computeHandleGains(cSoundHandle& handle);
    // Pan depth and centre handling of one listener's speaker gains.
    void shapeSpeakerGains(const cSoundHandle& handle, float* gains);
    // Each source channel as its own speaker of the handle's speaker set.
    void computeSpeakerSetGains(cSoundHandle& handle, float direct, float reverb, float lfe);
    // The directional curve's gain at the angle (a fraction of pi); 1
    // without a directional set or curve.
    float directionalFactor(const cSoundHandle& handle, float angleFraction) const;
    // The angle between the emitter's facing and the way to the listener,
    // as a fraction of pi.
    float emitterAngle(const cSoundHandle& handle, const KxVector3& from, uint32_t listener) const;
    float meanListenerDistance(const cSoundHandle& handle) const;
    // The weakest live handle of the group that `skip` lets through: the
    // lowest priority, then the farthest from the listeners, then the oldest.
    template <typename Handle, typename Skip>
    Handle* findWeakest(Handle* handles, uint32_t count, const SoundGroup& group, Skip skip) const
    {
        Handle* weakest = nullptr;
        float weakestDistance = 0.0f;
        for (uint32_t i = 0; i < count; ++i) {
            Handle& h = handles[i];
            if (!h.isLive() || !group.contains(h) || skip(h)) {
                continue;
            }
            const float distance = meanListenerDistance(h);
            const bool weaker =
                !weakest || h.mPriority < weakest->mPriority ||
                (h.mPriority == weakest->mPriority &&
                 (distance > weakestDistance || (distance == weakestDistance && h.mSerial < weakest->mSerial)));
            if (weaker) {
                weakest = &h;
                weakestDistance = distance;
            }
        }
        return weakest;
    }
    static SoundRequestEntry jointStart(cResource* resource, int32_t number, intptr_t owner, uModel* model,
                                        int32_t joint, SoundRequestCallback callback, uintptr_t callbackArg);
    // Committed joint starts whose model unit has died start at the stored
    // position only.
    static void dropDeadModels(cSoundRequestRing& ring);

    std::unique_ptr<NativeSystemXAudio2> mpNativeSystem;
    bool mIsShutDown = false;
    uint32_t mSeHandleNum = 128;
    uint32_t mStreamHandleNum = 8;
    uint32_t mSeLinkMax = 127;
    uint32_t mStreamLinkMax = 7;
    uint32_t mReverbChannelNum = 1;
    cSoundCompressor mCompressor;
    cSoundLimiter mLimiter;
    float mTotalMasterVolume = 1.0f;
    float mCategoryVolume[kCategoryNum] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float mLFEMasterVolume = 1.0f;
    KxMatrix44 mListenerMatrix[kListenerNum];
    KxMatrix44 mListenerInverse[kListenerNum];
    rSoundCurveSet* mpCurveSet = nullptr;
    rSoundDirectionalSet* mpDirectionalSet = nullptr;
    rSoundReverb* mpReverb = nullptr;
    rSoundEQ* mpEQ = nullptr;
    std::unique_ptr<cSoundReverbFade> mReverbFade[kReverbFadeNum];
    std::unique_ptr<cSoundEQFade> mEqFade[kEqFadeNum];
    StartCallback mpStartCallback = nullptr;
    uintptr_t mStartCallbackData = 0;
    uint32_t mListenerActiveMask = 1;
    float mOutputGain[6] = {};
    float mSonicSpeed = 340029.0f;
    float mDopplerMasterScaler = 1.0f;
    cSoundPanner mSpeakerPanner;
    float mFrontAngle = 30.0f;
    float mSurroundAngle = 110.0f;
    float mEnhanceAngle = 150.0f;
    uint32_t mOutputChannelNum = 6;
    bool mIs51SourceDiffuse = true;
    float mFrameMs = 1.0f;
    uint32_t mFrameCount = 0;
    uint32_t mFrameCountSeen = 0xFFFFFFFF;
    uint32_t mNextHandleId = 0;
    bool mIsPaused = false;
    bool mIsStereoLFE = false;
    bool mIsPanDepthMinus3dB = false;
    float mPitchCentsA = 0.0f;
    float mPitchCentsB = 0.0f;
    int32_t mReserved = -1;
    // Serialises the frame step, the update tick and the engine restart.
    std::recursive_mutex mUpdateLock;
    cSoundRequestRing mSeRing{"SeEntry", mUpdateLock};
    cSoundRequestRing mStreamRing{"StreamEntry", mUpdateLock};
    cSoundSeHandle mSeHandle[kSeHandleNum];
    std::unique_ptr<cSoundSeVoice> mSeVoice[kSeHandleNum];
    KxRandom mRandom;
    cSoundStreamHandle mStreamHandle[kStreamHandleNum];
    std::unique_ptr<cSoundStreamVoice> mStreamVoice[kStreamHandleNum];
    cSoundExternalHandle mExternalStreamHandle;
    std::unique_ptr<cSoundPcmVoice> mPcmVoice;
    // The words whose addresses callbacks receive as handle holders.
    cSoundHandle* mSeHolder[kSeHandleNum] = {};
    cSoundHandle* mStreamHolder[kStreamHandleNum] = {};
    struct UpdateHook {
        void* object = nullptr;
        UpdateHookFunction function = nullptr;
    };
    // Guards the hook pairs; taken alone.
    std::mutex mHookLock;
    UpdateHook mUpdateHook[kUpdateHookNum];
    std::atomic<platform::Clock*> mpClock{&platform::systemClock()};
    std::atomic<uint32_t> mUpdateSleepMs{5};
    // The tick's measure, under mUpdateLock.
    struct Timer {
        uint32_t now = 0;
        uint32_t last = 0;
        uint32_t delta = 0;
    } mTimer;
    uint32_t mSoundTimeMs = 0;
    std::unique_ptr<cSoundUpdateThread> mpUpdateThread;
    std::unique_ptr<cSoundLoadThread> mpLoadThread;
    // Guards the recent picks; taken alone (the sound threads pick under
    // mUpdateLock, so the system lock would invert the order).
    std::mutex mRecentLock;
    RecentRequest mRecentRequest[kRecentRequestNum];
    uint32_t mRecentCursor = 0;
    // Tables whose stream ended, each counted once; taken alone.
    std::mutex mEndedLock;
    std::vector<rSoundStreamRequest*> mEndedTables;
};
