#include "engine/network/platform/net_steam_user.h"

#include <cstring>

#include "engine/core/base/time.h"
#include "engine/network/platform/net_platform.h"
#include "platform/online/online.h"

namespace online = platform::online;

namespace {

struct Region {
    char code[3];
    int32_t number;
};

// Two-letter country codes and the game's region numbers.
constexpr Region kRegions[] = {
    {"JP", 53}, {"US", 102}, {"CA", 17},  {"TW", 100}, {"HK", 39}, {"GB", 35}, {"IE", 44}, {"BE", 9},   {"LU", 62},
    {"NL", 74}, {"FR", 34},  {"DE", 24},  {"AT", 6},   {"CH", 18}, {"IT", 50}, {"PT", 84}, {"DK", 25},  {"FI", 32},
    {"NO", 75}, {"SE", 90},  {"AU", 7},   {"NZ", 76},  {"ES", 31}, {"RU", 88}, {"AE", 2},  {"ZA", 108}, {"SG", 91},
    {"KR", 56}, {"BG", 10},  {"HR", 41},  {"RO", 87},  {"SI", 92}, {"CZ", 23}, {"HU", 42}, {"PL", 82},  {"SK", 93},
    {"TR", 98}, {"SA", 89},  {"BH", 11},  {"KW", 57},  {"LB", 59}, {"OM", 77}, {"QA", 86}, {"IL", 45},  {"MT", 110},
    {"IS", 49}, {"GR", 37},  {"CY", 111}, {"IN", 46},  {"MX", 71}, {"CL", 19}, {"PE", 79}, {"AR", 5},   {"CO", 21},
    {"BR", 14}, {"MY", 72},  {"ID", 43},  {"TH", 96},
};

constexpr int32_t kRegionUnknown = 1;

} // namespace

int32_t KxNetSteamUser::regionOf(const char* country)
{
    if (!country)
        return kRegionUnknown;
    for (const Region& r : kRegions)
        if (std::strncmp(country, r.code, 2) == 0 && country[0] && country[1])
            return r.number;
    return kRegionUnknown;
}

KxNetSteamUser::KxNetSteamUser(int32_t userIndex, int32_t option) : KxNetUser(userIndex, option)
{
    mSignInState = currentSignIn();
    if (mSignInState == SIGNED_IN_PLATFORM)
        mLocalId.setPlatformUser(client().user()->getId());
}

KxNetSteamUser::~KxNetSteamUser()
{
    shutdown();
}

online::Client& KxNetSteamUser::client() const
{
    // Each local user has its own client; an index past them has none.
    return online::client(mUserIndex >= 0 ? uint32_t(mUserIndex) : online::kMaxUsers);
}

int32_t KxNetSteamUser::currentSignIn()
{
    online::User* user = client().user();
    return user && user->isLoggedOn() ? SIGNED_IN_PLATFORM : SIGNED_OUT;
}

uint64_t KxNetSteamUser::getServerTime()
{
    online::Utils* utils = client().utils();
    if (isSignedIn() && utils)
        return utils->getServerRealTime();
    return uint64_t(KxTime::getCurrent().getValue());
}

void KxNetSteamUser::rebuildFriends()
{
    mFriends.init();
    online::Friends* friends = client().friends();
    int32_t count = friends ? friends->getFriendCount(online::kFriendFlagImmediate) : 0;
    if (count > kMaxFriends)
        count = kMaxFriends;
    for (int32_t i = 0; i < count; ++i) {
        KxNetUniqueId id;
        id.setPlatformUser(friends->getFriendByIndex(i, online::kFriendFlagImmediate));
        mFriends.add(&id);
    }
    ++mFriendStamp;
    if (KxNetPlatform* glue = KxNetPlatform::get())
        mSeenFriendCounter = glue->getFriendListCounter();
    tell([&](KxNetUserReceiver& r) { r.onFriendsChanged(this, mFriends.getCount()); });
}

int32_t KxNetSteamUser::stepStart(KxNetTask& task)
{
    if (task.argumentCount() < 1) {
        task.setFatal(kNetUserNoArgument, 0, kNetNoNative);
        KxNetError error;
        task.getFatal(&error);
        reportTaskFailure(task.sequence(), error);
        return 1;
    }
    const int32_t requested = int32_t(task.argument(0));
    mSignInState = currentSignIn();
    if (requested > mSignInState) {
        task.setFatal(kNetUserSignInLost, 0, kNetNoNative);
        KxNetError error;
        task.getFatal(&error);
        reportTaskFailure(task.sequence(), error);
        return 1;
    }
    if (online::User* user = client().user())
        mUniqueId.setPlatformUser(user->getId());
    rebuildFriends();
    online::Utils* utils = client().utils();
    mRegion = regionOf(utils ? utils->getIpCountry() : nullptr);
    reportStartResult(task);
    mIsStartSucceed = true;
    return 1;
}

void KxNetSteamUser::update()
{
    KxNetUser::update();
    if (isFatal())
        return;
    if (!client().isRunning()) {
        reportError(kNetUserSignInLost, 0, kNetNoNative);
        return;
    }
    const int32_t state = currentSignIn();
    if (state != mSignInState) {
        mSignInState = state;
        tell([&](KxNetUserReceiver& r) { r.onSignInChanged(this, state); });
    }
    KxNetPlatform* glue = KxNetPlatform::get();
    if (mIsStartSucceed && glue && glue->getFriendListCounter() != mSeenFriendCounter)
        rebuildFriends();
    if (mIsStartSucceed && state != SIGNED_IN_PLATFORM)
        reportError(kNetUserSignInLost, 0, kNetNoNative);
}
