#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

class cRemoteCall;

namespace nNetwork {

class Session;

// Keeps the members' Entry, Match and Terminate flags the same across the
// session: each member announces its entry flag, the host starts and ends
// a match for the members that take part. A member that contradicts the
// host's state is cut off.
class Match : public KxObject {
public:
    static constexpr int32_t kErrorContradiction = int32_t(0x80050083);
    // Everybody but this peer, and everybody.
    static constexpr uint32_t kOthers = 192;
    static constexpr uint32_t kEverybody = 128;

    Match() = default;
    ~Match() override = default;

    // Once a frame while in a session: announces a changed entry flag and
    // the requested match or terminate.
    virtual void step();
    virtual void setSession(Session* session) { mpSession = session; }
    // A control message of the session from member.
    virtual void receiveSystemMessage(int32_t member, const cRemoteCall& call);
    virtual void reset();
    // Tells a newcomer this peer's entry flag and, from the host, the state.
    virtual void memberJoined(int32_t member);
    // The new host (when it is this peer) tells everybody the state.
    virtual void hostMemberSet(int32_t member);
    virtual void enter();
    virtual void leaveEntry();
    // Host only, once, while not matched (terminate: while matched).
    virtual bool requestMatch();
    virtual bool requestTerminate();

private:
    void setOwnEntry(bool on);
    // Members whose flag is set, bit i for member i.
    uint16_t maskOf(uint16_t flag) const;
    void sendState(uint32_t destination);
    void contradicted(int32_t member);

    Session* mpSession = nullptr;
    uint8_t mEntry = 0;
    uint8_t mMatchRequest = 0;
    uint8_t mTerminateRequest = 0;
};

} // namespace nNetwork
