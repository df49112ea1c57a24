#include "engine/network/session/net_member.h"

#include <cstring>

#include "engine/core/property/property_list.h"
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

void Member::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using P = KxProperty;
    using M = Member;
    list->addProperty(P::member<P::TYPE_U32>(this, "Id", mId));
    list->addProperty(P::member<P::TYPE_U32>(this, "Tag", mTag));
    list->addProperty(P::member<P::TYPE_S32>(this, "RouteIndex", mRouteIndex));
    list->addProperty(P::accessor<P::TYPE_BOOL, &M::getFlagBit<FLAG_SELF>, &M::setFlagBit<FLAG_SELF>>(this, "Self"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &M::getFlagBit<FLAG_ENTRY>, &M::setFlagBit<FLAG_ENTRY>>(this, "Entry"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &M::getFlagBit<FLAG_MATCH>, &M::setFlagBit<FLAG_MATCH>>(this, "Match"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &M::getFlagBit<FLAG_TERMINATE>, &M::setFlagBit<FLAG_TERMINATE>>(this, "Terminate"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &M::getFlagBit<FLAG_MUTE>, &M::setFlagBit<FLAG_MUTE>>(this, "Mute"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &M::isTalking, &M::setTalking>(this, "Talking"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &M::getFlagBit<FLAG_RESTRICT>, &M::setFlagBit<FLAG_RESTRICT>>(this, "Restrict"));
    list->addProperty(P::member<P::TYPE_U16>(this, "GROUP", mGroup));
    list->addProperty(P::accessor<P::TYPE_BOOL, &M::isNewbie, &M::setNewbie>(this, "Newbie"));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "Valid", mView.mValid));
    list->addProperty(P::accessor<P::TYPE_CSTRING, &M::getName>(this, "Name", KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "Host", mView.mHost));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "Private", mView.mPrivate));
}

} // namespace nNetwork
