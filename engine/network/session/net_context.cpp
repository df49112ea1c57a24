#include "engine/network/session/net_context.h"

#include <algorithm>
#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_platform.h"
#include "engine/network/session/net_ranking_object.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_driver.h"
#include "engine/network/session/net_storage_object.h"
#include "engine/network/session/net_system.h"

namespace nNetwork {

namespace {

void postEvent(int32_t userIndex, int32_t state, const KxNetError* error)
{
    if (sNetwork* network = sNetwork::get())
        network->postContextEvent(userIndex, state, error);
}

void report(const KxNetError& error)
{
    if (sNetwork* network = sNetwork::get())
        network->reportServiceError(&error);
}

} // namespace

Context::~Context()
{
    delete mpContext;
}

bool Context::userFatal() const
{
    return mpContext && mpContext->isFatal();
}

void Context::setState(int32_t state, const KxNetError* error)
{
    mState = state;
    mServiceError = error ? *error : KxNetError{};
    postEvent(mUserIndex, mState, error);
}

void Context::clear()
{
    const int32_t before = mState;
    if (mpContext)
        mpContext->setEventReceiver(nullptr);
    delete mpContext;
    mpContext = nullptr;
    mpFriendList = nullptr;
    mStartTask = 0;
    mStartRequested = mStartFinished = mStartArrived = mFatalThisStep = false;
    mIsFriendListChange = mIsSignInChange = false;
    clearInvite();
    mStartError = KxNetError{};
    mServiceError = KxNetError{};
    mState = STATE_IDLE;
    if (before != STATE_IDLE)
        postEvent(mUserIndex, mState, nullptr);
}

void Context::clearInvite()
{
    mInviteState = INVITE_NONE;
    mInvite = LobbyInfo{};
    mInviteError = KxNetError{};
}

void Context::bootup()
{
    if (mState == STATE_SHUTTING_DOWN || mState == STATE_FAILED)
        return;
    if (!mpContext) {
        KxNetCore* core = KxNetCore::get();
        mpContext = core ? core->createUser(mUserIndex, mService, mOption) : nullptr;
        if (!mpContext) {
            const KxNetError error{kNetErrorCreate, 0, kNetNoNative};
            setState(STATE_FAILED, &error);
            return;
        }
        mpFriendList = &mpContext->getFriends();
        mpContext->setEventReceiver(this);
    }
    if (userFatal())
        return;
    if (mReqLevel != 0) {
        mStartRequested = false;
        setState(STATE_STARTING, nullptr);
    } else if (mState != STATE_STARTED) {
        setState(STATE_STARTED, nullptr);
    }
}

void Context::shutdown()
{
    if (mState == STATE_IDLE || mState == STATE_SHUTTING_DOWN)
        return;
    mState = STATE_SHUTTING_DOWN;
    postEvent(mUserIndex, mState, nullptr);
}

void Context::applyLevel(int32_t level, const KxNetError* error)
{
    if (mState == STATE_SHUTTING_DOWN || mState == STATE_FAILED || userFatal())
        return;
    if (mStartFinished && mpContext)
        level = std::min(level, mpContext->getSignInState());
    if (level < mReqLevel)
        mReqLevel = level;
    else
        level = mReqLevel;
    const int32_t state = level == 1 ? STATE_SIGNED_IN : level == 2 ? STATE_SIGNED_IN_HIGH : STATE_STARTED;
    if (state != mState)
        setState(state, error);
}

void Context::startResult(int32_t level, const KxNetError* error)
{
    mIsSignInChange = true;
    mStartArrived = true;
    mStartError = error ? *error : KxNetError{};
    if (error)
        report(*error);
    if (mState == STATE_STARTING)
        postEvent(mUserIndex, mState, error);
    else
        applyLevel(level, error);
}

void Context::startFinished()
{
    mStartTask = 0;
    mStartFinished = true;
    applyLevel(mpContext ? mpContext->getSignInState() : 0, nullptr);
}

void Context::fatal(const KxNetError& error)
{
    report(error);
    mStartTask = 0;
    mFatalThisStep = true;
    if (mState == STATE_SHUTTING_DOWN || mState == STATE_FAILED)
        return;
    setState(STATE_FAILED, &error);
}

void Context::onStartState(KxNetUser*, int32_t state, int32_t code)
{
    if (code == 0) {
        startResult(state, nullptr);
        return;
    }
    const KxNetError error{kNetUserLanUnavailable, 0, code};
    startResult(0, &error);
}

void Context::onStartResult(KxNetUser*, uint32_t sequence)
{
    if (sequence == mStartTask)
        startFinished();
}

void Context::onTaskFailure(KxNetUser*, uint32_t sequence, const KxNetError& error)
{
    if (sequence != mStartTask)
        return;
    startResult(0, &error);
    startFinished();
}

void Context::onFriendsChanged(KxNetUser* user, int32_t)
{
    mIsFriendListChange = true;
    mpFriendList = &user->getFriends();
}

void Context::onUserError(KxNetUser* user)
{
    KxNetError error;
    user->getFatal(&error);
    fatal(error);
}

void Context::failInvite(const KxNetError& error)
{
    mInviteState = INVITE_FAILED;
    mInviteError = error;
}

void Context::pollInvite()
{
    KxNetPlatform* glue = mService == kNetServicePlatform ? KxNetPlatform::get() : nullptr;
    if (!glue)
        return;
    if (glue->takeJoinRequest()) {
        mInviteState = INVITE_PENDING;
        mInvite = LobbyInfo{};
    }
    if (mInviteState == INVITE_PENDING) {
        LobbyInfo record;
        if (glue->takeLobbyRecord(&record)) {
            if (glue->getRecordReadResult()) {
                mInvite = record;
                mInviteState = INVITE_RECEIVED;
            } else {
                failInvite({kNetUserNoArgument, 0, kNetNoNative});
            }
        }
    }
}

void Context::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using P = KxProperty;
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Bootup", P::eventFunction<&Context::bootup>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Shutdown", P::eventFunction<&Context::shutdown>()));
    list->addProperty(P::member<P::TYPE_S32>(this, "mState", mState));
    list->addProperty(P::member<P::TYPE_S32>(this, "mService", mService));
    list->addProperty(P::member<P::TYPE_S32>(this, "mOption", mOption));
    list->addProperty(P::member<P::TYPE_S32>(this, "mUserIndex", mUserIndex));
    list->addProperty(P::member<P::TYPE_S32>(this, "mReqLevel", mReqLevel));
    list->addProperty(P::member<P::TYPE_U32>(this, "mServiceError.mNo", mServiceError.mNo));
    list->addProperty(P::member<P::TYPE_U32>(this, "mServiceError.mCause", mServiceError.mCause));
    list->addProperty(P::member<P::TYPE_U32>(this, "mServiceError.mNative", mServiceError.mNative));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsFriendListChange", mIsFriendListChange));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsSignInChange", mIsSignInChange));
    list->addProperty(P::member<P::TYPE_S32>(this, "mInviteState", mInviteState));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpContext", mpContext, KX_PROP_TRANSIENT | KX_PROP_READONLY));
    list->addProperty(
        P::member<P::TYPE_CLASSREF>(this, "mpFriendList", mpFriendList, KX_PROP_TRANSIENT | KX_PROP_READONLY));
}

bool Context::releaseStep()
{
    sNetwork* network = sNetwork::get();
    if (!network)
        return false;
    bool waiting = false;
    Session* session = network->getSession(0);
    if (session && session->getPlatformSession() && session->mUserIndex == mUserIndex) {
        SessionDriver& driver = session->getDriver();
        if (driver.mState != SessionDriver::STATE_NONE) {
            if (driver.mState != SessionDriver::STATE_CLOSING)
                driver.leave();
            waiting = true;
        }
    }
    if (nRanking::Object* ranking = network->getRanking())
        waiting |= ranking->isWorkingFor(mUserIndex);
    if (Storage* storage = network->getSessionStorage())
        waiting |= !storage->releaseUser(mpContext);
    return waiting;
}

void Context::release()
{
    if (mpContext && mpContext->getQueue().isRunning(KxNetUser::TASK_START))
        return;
    clear();
}

void Context::update()
{
    mIsFriendListChange = false;
    mIsSignInChange = false;
    mStartArrived = false;
    mFatalThisStep = false;
    if (mpContext) {
        mpContext->update();
        if (mpContext->isFatal() && mState != STATE_FAILED) {
            KxNetError error;
            mpContext->getFatal(&error);
            mFatalThisStep = true;
            if (mState != STATE_SHUTTING_DOWN)
                setState(STATE_FAILED, &error);
        }
    }
    pollInvite();
    const bool pending = mInviteState == INVITE_PENDING || mInviteState == INVITE_RECEIVED;
    if (pending && mFatalThisStep) {
        KxNetError error;
        if (mpContext)
            mpContext->getFatal(&error);
        failInvite(error);
    } else if (pending && mStartArrived && mpContext) {
        // Signed in locally the invitation cannot be followed.
        const int32_t level = mpContext->getSignInState();
        if (level == KxNetUser::SIGNED_IN_LOCAL)
            failInvite(mStartError);
        else if (level == KxNetUser::SIGNED_OUT)
            mInviteState = INVITE_NONE;
    }
    switch (mState) {
        case STATE_STARTING:
            if (!mStartRequested && mpContext) {
                mStartRequested = true;
                mStartFinished = false;
                mpContext->start(&mStartTask, uintptr_t(mReqLevel));
            }
            break;
        case STATE_SHUTTING_DOWN:
            if (!releaseStep())
                release();
            break;
        case STATE_FAILED:
            releaseStep();
            break;
        default:
            break;
    }
}

void Context::getInvite(uint8_t out[kInviteSize]) const
{
    if (mInviteState == INVITE_RECEIVED)
        std::memcpy(out, &mInvite, kInviteSize);
    else
        std::memset(out, 0, kInviteSize);
}

} // namespace nNetwork
