#include "engine/network/session/net_voice_chat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/network/platform/net_clock.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_database.h"
#include "engine/network/session/net_system.h"
#include "engine/sound/sound_system.h"
#include "platform/online/online.h"

KX_DTI_DEFINE_RECORD(nNetwork::VoiceChat, "nNetwork::VoiceChat", KxObject, 0, 0, KxDTIFor<nNetwork::VoiceChat>)
KX_DTI_DEFINE_RECORD(nNetwork::VoiceChat::Talker, "nNetwork::VoiceChat::Talker", KxObject, 0, 0,
                     KxDTIFor<nNetwork::VoiceChat::Talker>)

namespace nNetwork {

namespace {

// Send flags and group destinations of the voice packets.
constexpr uint32_t kSendByMember = 0x40;
constexpr uint32_t kSendByRoute = 0x60;
constexpr uint32_t kSendUrgent = 0x10;
constexpr uint32_t kGroupFiltered = 0x30040;
constexpr uint32_t kGroupUnfiltered = 0x10040;
constexpr int32_t kLastMemberTarget = 15;
constexpr int32_t kFirstGroupTarget = 64;

uint64_t now()
{
    return KxNetClock::instance().now();
}

bool isActive(const SessionDatabase* database)
{
    return database && (database->mState & SessionDatabase::STATE_IN_SESSION) != 0;
}

} // namespace

void VoiceChat::Talker::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mInit", mInit));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mLoopback", mLoopback));
    list->addProperty(P::member<P::TYPE_S32>(this, "mDst", mDst));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTask", mTask));
    list->addProperty(P::member<P::TYPE_U64>(this, "mUpdateTime", mUpdateTime));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Init", P::eventFunction<&Talker::init>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Final", P::eventFunction<&Talker::final>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Loopback", P::eventFunction<&Talker::loopback>()));
}

void VoiceChat::Talker::init()
{
    mTask |= TASK_CHANGE;
    mInit = true;
    mLoopback = false;
}

void VoiceChat::Talker::final()
{
    mTask |= TASK_CHANGE;
    mInit = false;
    mLoopback = false;
}

void VoiceChat::Talker::loopback()
{
    mTask |= TASK_CHANGE;
    mInit = false;
    mLoopback = true;
}

VoiceChat::VoiceChat(Session* session, int32_t platformUser) : mpFixedSession(session), mPlatformUser(platformUser) {}

VoiceChat::~VoiceChat()
{
    if (!mInit)
        return;
    if (platform::online::User* user = getUser()) {
        if (mTalker.mTask & Talker::TASK_LOOPBACK)
            user->stopVoiceRecording();
        if (mTalker.mTask & Talker::TASK_SEND)
            user->stopVoiceRecording();
    }
    withdraw();
    if (mStreamOpen && sSound::mpInstance)
        sSound::mpInstance->stopUserStream(kStreamId);
}

void VoiceChat::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mInit", mInit));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mAutoAdd", mAutoAdd));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mTalker", mTalker));
    list->addProperty(
        P::accessor<P::TYPE_U32, &VoiceChat::getSessionIndex, &VoiceChat::setSessionIndex>(this, "SessionIndex"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &VoiceChat::getSpeakerVolume, &VoiceChat::setSpeakerVolume>(this, "SpeakerVolume"));
}

Session* VoiceChat::getSession() const
{
    if (mpFixedSession)
        return mpFixedSession;
    const sNetwork* network = sNetwork::get();
    return network ? network->getSession(int32_t(mSessionIndex)) : nullptr;
}

platform::online::User* VoiceChat::getUser() const
{
    int32_t user = mPlatformUser;
    if (user < 0) {
        const sNetwork* network = sNetwork::get();
        user = network ? network->getActiveUserIndex() : 0;
    }
    return platform::online::client(uint32_t(user)).user();
}

bool VoiceChat::isRegistered() const
{
    if (mpFixedSession)
        return mpFixedSession->getCallback().getEntry(kChannel).mpParent == this;
    const sNetwork* network = sNetwork::get();
    for (int32_t i = 0; network && i < kSessions; ++i) {
        Session* s = network->getSession(i);
        if (s && s->getCallback().getEntry(kChannel).mpParent == this)
            return true;
    }
    return false;
}

void VoiceChat::withdraw()
{
    auto take = [this](Session* s) {
        if (!s)
            return;
        Callback::Entry& e = s->getCallback().getEntry(kChannel);
        if (e.mpParent == this)
            e.mpParent = nullptr;
    };
    if (mpFixedSession) {
        take(mpFixedSession);
        return;
    }
    const sNetwork* network = sNetwork::get();
    for (int32_t i = 0; network && i < kSessions; ++i)
        take(network->getSession(i));
}

void VoiceChat::clearMix()
{
    std::memset(mWritePos, 0, sizeof(mWritePos));
    std::memset(mMix, 0, sizeof(mMix));
    mInputCount = 0;
    mPhase = 0;
    mPrevious = mCurrent = 0;
}

void VoiceChat::init()
{
    std::lock_guard hold(mLock);
    if (mInit)
        return;
    clearMix();
    mInit = true;
}

void VoiceChat::setSessionIndex(uint32_t index)
{
    if (index >= uint32_t(kSessions))
        return;
    if (index != mSessionIndex && mTalker.mInit) {
        mTalker.mTask |= Talker::TASK_CHANGE;
        mTalker.mInit = false;
    }
    withdraw();
    mSessionIndex = index;
}

void VoiceChat::setSpeakerVolume(float volume)
{
    if (mStreamOpen && sSound::mpInstance)
        sSound::mpInstance->setUserStreamVolume(kStreamId, volume, 0);
    mSpeakerVolume = volume;
}

void VoiceChat::update()
{
    if (!mInit)
        return;
    Session* session = getSession();
    if (session && !isRegistered()) {
        Callback::Entry& e = session->getCallback().getEntry(kChannel);
        e.mpParent = this;
        e.mBuffering = false;
        e.mRoute = mRouteAddressing;
    }
    SessionDatabase* database = session ? session->getDatabase() : nullptr;
    for (int32_t i = 0; i < kMembers; ++i) {
        uint32_t slot;
        {
            std::lock_guard hold(mLock);
            slot = mMemberId[i];
        }
        if (!isActive(database) || (slot != 0 && slot != database->getMember(i).mId))
            resetTalker(i);
    }
    stepTalker();
}

void VoiceChat::resetTalker(int32_t member)
{
    if (member < 0 || member >= kMembers)
        return;
    Session* session = getSession();
    SessionDatabase* database = session ? session->getDatabase() : nullptr;
    std::lock_guard hold(mLock);
    mWritePos[member] = 0;
    if (database && mMemberId[member] != 0 && database->getMember(member).mId == mMemberId[member])
        database->getMember(member).setTalking(false);
    mMemberId[member] = 0;
}

void VoiceChat::acceptTalker(int32_t member)
{
    if (member < 0 || member >= kMembers)
        return;
    Session* session = getSession();
    SessionDatabase* database = session ? session->getDatabase() : nullptr;
    if (!database)
        return;
    const uint32_t id = database->getMember(member).mId;
    bool held;
    {
        std::lock_guard hold(mLock);
        held = mMemberId[member] != 0 && mMemberId[member] != id;
    }
    if (held)
        resetTalker(member);
    std::lock_guard hold(mLock);
    mMemberId[member] = id;
}

void VoiceChat::stepTalker()
{
    platform::online::User* user = getUser();
    if (!user)
        return;
    const uint64_t t = now();
    bool due = false;
    if (t >= mTalker.mUpdateTime) {
        mTalker.mUpdateTime += kTickMs;
        if (mTalker.mUpdateTime <= t)
            mTalker.mUpdateTime = t + kTickMs;
        due = true;
    }
    maintainPlayback();
    if (due && mTalker.mTask != 0) {
        captureAndSend();
        submitMix();
    }
    if (mTalker.mTask & Talker::TASK_CHANGE) {
        if (mTalker.mTask & Talker::TASK_LOOPBACK)
            stopRecording();
        if (mTalker.mTask & Talker::TASK_SEND)
            stopRecording();
        mTalker.mTask = 0;
    }
    if (mTalker.mInit && !(mTalker.mTask & Talker::TASK_SEND)) {
        user->startVoiceRecording();
        mTalker.mTask |= Talker::TASK_SEND;
    }
    if (mTalker.mLoopback && !(mTalker.mTask & Talker::TASK_LOOPBACK)) {
        user->startVoiceRecording();
        mTalker.mTask |= Talker::TASK_LOOPBACK;
    }
}

void VoiceChat::stopRecording()
{
    if (platform::online::User* user = getUser())
        user->stopVoiceRecording();
    std::lock_guard hold(mLock);
    clearMix();
}

void VoiceChat::maintainPlayback()
{
    sSound* sound = sSound::mpInstance;
    if (!sound)
        return;
    if (mStreamOpen && (!sound->isUserStreamState(kStreamId, sSound::kUserStreamPlaying) || mTalker.mTask == 0)) {
        sound->stopUserStream(kStreamId);
        mStreamOpen = false;
    }
    if (!mStreamOpen && mTalker.mTask != 0) {
        sound->openUserStream(kStreamId, 16);
        sound->setUserStreamParameter(kStreamId, 2);
        sound->setUserStreamVolume(kStreamId, mSpeakerVolume, 0);
        static const uint8_t kSilence[kSilentBytes] = {};
        sound->submitUserStream(kStreamId, kSilence, kSilentBytes);
        sound->submitUserStream(kStreamId, kSilence, kSilentBytes);
        sound->startUserStream(kStreamId);
        mNextSubmit = now();
        mStreamOpen = true;
    }
}

void VoiceChat::captureAndSend()
{
    platform::online::User* user = getUser();
    uint32_t available = 0;
    if (!user || user->getAvailableVoice(&available) != platform::online::kVoiceOk || available == 0)
        return;
    uint8_t packet[kMaxPacket];
    uint32_t size = 0;
    if (user->getVoice(packet, kMaxPacket, &size) != platform::online::kVoiceOk || size == 0)
        return;
    size = std::min(size, kMaxPacket);
    if (mTalker.mInit) {
        Session* session = getSession();
        SessionDatabase* database = session ? session->getDatabase() : nullptr;
        if (isActive(database))
            markTalking(database, database->getSelfIndex());
        send(packet, size, mTalker.mDst, false);
    }
    if (mTalker.mLoopback)
        decompressAndMix(0, packet, size);
}

void VoiceChat::send(const void* data, uint32_t size, int32_t target, bool urgent)
{
    Session* session = getSession();
    SessionDatabase* database = session ? session->getDatabase() : nullptr;
    if (!database)
        return;
    uint32_t destination;
    uint32_t flags;
    if (mRouteAddressing) {
        if (target < 0 || target > kLastMemberTarget || !database->isMemberValid(target))
            return;
        destination = uint32_t(database->getMember(target).mRouteIndex);
        flags = mSendFlags | kSendByRoute;
    } else {
        if (target >= kFirstGroupTarget) {
            destination = uint32_t(target) | (mRestrictFilter ? kGroupFiltered : kGroupUnfiltered);
        } else if (target >= 0 && target <= kLastMemberTarget) {
            const Member& m = database->getMember(target);
            if (m.getFlag(Member::FLAG_MUTE) || (mRestrictFilter && m.getFlag(Member::FLAG_RESTRICT)))
                return;
            destination = uint32_t(target);
        } else {
            // Past the member table and below the groups: nobody.
            return;
        }
        flags = mSendFlags | kSendByMember;
    }
    flags |= urgent ? kSendUrgent : mDeliveryFlags;
    session->send(data, size, destination, flags, kChannel);
}

void VoiceChat::receive(int32_t source, const void* data, int32_t size)
{
    if (!data || size <= 0 || uint32_t(size) > kMaxPacket)
        return;
    Session* session = getSession();
    SessionDatabase* database = session ? session->getDatabase() : nullptr;
    if (!isActive(database))
        return;
    int32_t member = source;
    if (mRouteAddressing)
        member = source >= 0 && source < SessionDatabase::kRoutes ? database->getRoute(source).mMemberIndex : -1;
    if (member < 0 || member >= kMembers || !database->isMemberValid(member))
        return;
    const Member& m = database->getMember(member);
    if (m.getFlag(Member::FLAG_MUTE) || (mRestrictFilter && m.getFlag(Member::FLAG_RESTRICT)))
        return;
    uint32_t slot;
    {
        std::lock_guard hold(mLock);
        slot = mMemberId[member];
    }
    if (slot != m.mId) {
        if (!mAutoAdd)
            return;
        acceptTalker(member);
    }
    decompressAndMix(member, data, uint32_t(size));
}

void VoiceChat::markTalking(SessionDatabase* database, int32_t member)
{
    if (!database || member < 0 || member >= kMembers)
        return;
    std::lock_guard hold(mLock);
    database->getMember(member).setTalking(true);
}

void VoiceChat::decompressAndMix(int32_t member, const void* data, uint32_t size)
{
    platform::online::User* user = getUser();
    if (!user)
        return;
    int16_t samples[kDecodeBytes / 2] = {};
    uint32_t bytes = 0;
    if (user->decompressVoice(data, size, samples, kDecodeBytes, &bytes, kSampleRate) != platform::online::kVoiceOk)
        return;
    // A decoder's count is not trusted past the buffer.
    bytes = std::min(bytes, kDecodeBytes);
    if (bytes / 2 == 0)
        return;
    Session* session = getSession();
    markTalking(session ? session->getDatabase() : nullptr, member);
    std::lock_guard hold(mLock);
    mixSamples(member, samples, bytes / 2);
}

void VoiceChat::mixSamples(int32_t member, const int16_t* samples, uint32_t count)
{
    uint32_t& position = mWritePos[member & (kMembers - 1)];
    for (uint32_t i = 0; i < count && position < kMixSamples; ++i)
        mMix[position++] += samples[i];
}

void VoiceChat::submitMix()
{
    sSound* sound = sSound::mpInstance;
    if (!mStreamOpen || !sound)
        return;
    uint32_t frames = 0;
    {
        std::lock_guard hold(mLock);
        if (now() < mNextSubmit)
            return;
        mNextSubmit += kSubmitMs;
        int32_t taken[kTakeSamples];
        for (uint32_t i = 0; i < kTakeSamples; ++i)
            taken[i] = std::clamp(mMix[i], -32768, 32767);
        std::memmove(mMix, mMix + kTakeSamples, (kMixSamples - kTakeSamples) * sizeof(mMix[0]));
        std::memset(mMix + (kMixSamples - kTakeSamples), 0, kTakeSamples * sizeof(mMix[0]));
        for (uint32_t& p : mWritePos)
            p = p > kTakeSamples ? p - kTakeSamples : 0;
        for (int32_t s : taken) {
            if (mInputCount == 0)
                mPrevious = s;
            else
                mCurrent = s;
            ++mInputCount;
            while (mInputCount > 1 && frames < kMaxFrames) {
                const int32_t w = (std::abs(mPhase - 200) * mCurrent + std::abs(mPhase - 100) * mPrevious) / 100;
                const auto out = int16_t(std::clamp(w, -32768, 32767));
                mOutput[frames * 2] = out;
                mOutput[frames * 2 + 1] = out;
                ++frames;
                mPhase += 23;
                if (mPhase > 199) {
                    mPhase -= 100;
                    mPrevious = mCurrent;
                    --mInputCount;
                }
            }
        }
        sound->submitUserStream(kStreamId, mOutput, frames * 2 * sizeof(int16_t));
    }
}

int32_t VoiceChat::getMixSample(uint32_t i)
{
    std::lock_guard hold(mLock);
    return i < kMixSamples ? mMix[i] : 0;
}

uint32_t VoiceChat::getWritePosition(int32_t member)
{
    std::lock_guard hold(mLock);
    return mWritePos[member & (kMembers - 1)];
}

} // namespace nNetwork
