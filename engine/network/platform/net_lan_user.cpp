#include "engine/network/platform/net_lan_user.h"

#include "engine/core/base/time.h"
#include "engine/network/platform/net_platform.h"

KxNetLanUser::KxNetLanUser(int32_t userIndex, int32_t option) : KxNetUser(userIndex, option)
{
    mSignInState = SIGNED_IN_LOCAL;
    uint8_t id[8] = {};
    if (KxNetPlatform* glue = KxNetPlatform::get())
        glue->getLocalNetworkId(id);
    mLocalId.set(KxNetUniqueId::KIND_LAN, id, sizeof(id));
    mUniqueId = mLocalId;
}

KxNetLanUser::~KxNetLanUser()
{
    shutdown();
}

bool KxNetLanUser::isAvailable()
{
    KxNetPlatform* glue = KxNetPlatform::get();
    return glue && glue->isLinkUp();
}

uint64_t KxNetLanUser::getServerTime()
{
    return uint64_t(KxTime::getCurrent().getValue());
}

int32_t KxNetLanUser::stepStart(KxNetTask& task)
{
    const int32_t state = int32_t(task.argument(0));
    const int32_t code = isAvailable() ? 0 : kCodeUnavailable;
    tell([&](KxNetUserReceiver& r) { r.onStartState(this, state, code); });
    if (state == SIGNED_IN_PLATFORM) {
        mFriends.init();
        tell([&](KxNetUserReceiver& r) { r.onFriendsChanged(this, 0); });
    }
    mIsStartSucceed = code == 0;
    reportStartResult(task);
    return 1;
}

void KxNetLanUser::update()
{
    KxNetUser::update();
    if (mIsStartSucceed && !isFatal() && !isAvailable())
        reportError(kNetUserLanUnavailable, 0, kNetNoNative);
}
