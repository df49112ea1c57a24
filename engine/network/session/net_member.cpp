#include "engine/network/session/net_member.h"

#include <cstring>

#include "engine/network/platform/net_clock.h"

namespace nNetwork {

void Member::clear()
{
    mId = 0;
    mTag = 0;
    mRouteIndex = -1;
    mFlags = 0;
    mGroup = 0;
    mTalkingUntil = 0;
    mJoinedAt = ~0ull;
    std::memset(mUserData, 0, sizeof(mUserData));
    mView = View{};
}

void Member::setView(const KxNetSessionMemberView& view)
{
    mView.mValid = true;
    mView.mId.assign(view.mId);
    std::memcpy(mView.mName, view.mName, sizeof(mView.mName));
    mView.mName[sizeof(mView.mName) - 1] = 0;
    mView.mHost = view.mHost;
    mView.mPrivate = view.mPrivate;
}

bool Member::isTalking() const
{
    return getFlag(FLAG_TALKING) && KxNetClock::instance().now() < mTalkingUntil;
}

void Member::setTalking(bool on)
{
    setFlag(FLAG_TALKING, on);
    if (on)
        mTalkingUntil = KxNetClock::instance().now() + kTalkingMs;
}

bool Member::isNewbie() const
{
    return isValid() && KxNetClock::instance().now() == mJoinedAt;
}

void Member::setNewbie(bool on)
{
    mJoinedAt = on ? KxNetClock::instance().now() : ~0ull;
}

} // namespace nNetwork
