#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/network/platform/net_object.h"

namespace nNetwork {

class Member;

// How a session reports its events; every event is empty here and the
// game's listener overrides what it needs. Errors come as a record or
// null when there is none.
class SessionListener : public KxObject {
public:
    ~SessionListener() override = default;

    virtual void onEnded() {}
    virtual void onError(const KxNetError*) {}
    virtual void onMemberAdded(int32_t /*member*/, const Member&) {}
    virtual void onMemberRemoved(int32_t /*member*/, const Member&) {}
    virtual void onEntryChanged(int32_t /*member*/, bool /*flag*/) {}
    virtual void onHostChanged(int32_t /*member*/, const Member&) {}
    virtual void onSearchResults(int32_t /*count*/) {}
    virtual void onHostResult(bool /*ok*/, const KxNetError*) {}
    virtual void onSearchResult(bool /*ok*/, const KxNetError*) {}
    virtual void onJoinResult(bool /*ok*/, const KxNetError*) {}
    virtual void onCloseResult(bool /*ok*/, bool /*closed*/, const KxNetError*) {}
    virtual void onMatchStarted() {}
    virtual void onTerminateStarted() {}
    virtual void onInPlay() {}
    virtual void onOutOfPlay() {}
    virtual void onBarrierDone() {}
};

} // namespace nNetwork
