#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/network/session/net_remote_call.h"

namespace nNetwork {

class Session;

// Lets the members left behind compare how much of a departed member's
// reliable traffic each of them saw: at a member's removal this machine
// records the member's key and progress value (its tag), asks every other
// member for theirs and collects the highest value answered. The history
// of the last 42 departures lives in one block of the session's pool.
class TagChecker : public KxObject {
public:
    static constexpr uint32_t kEntries = 42;
    static constexpr int32_t kMembers = 16;
    static constexpr uint32_t kUnknown = 0xFFFFFFFF;
    static constexpr uint32_t kDestination = 128;

    // Asks a member what it knows of a departed member: its index, key and
    // progress value. A member index past 15 is refused.
    class RpcSyncReq : public cRemoteCall {
        KX_DTI_DECLARE(RpcSyncReq)

    public:
        void writeBody(BitWriter& out) const override;
        bool readBody(BitReader& in) override;

        uint32_t mMember = 0;
        uint32_t mKey = 0;
        uint32_t mValue = 0;
    };
    // The answer; a value of kUnknown means the member is not known.
    class RpcSyncAns : public RpcSyncReq {
        KX_DTI_DECLARE(RpcSyncAns)
    };

    struct Entry {
        int32_t mMember;
        uint32_t mKey;
        uint32_t mValue;
        uint32_t mHighest;
        uint32_t mAsked;
        uint32_t mAnswered;
    };

    TagChecker() = default;
    ~TagChecker() override { reset(); }

    void setSession(Session* session) { mpSession = session; }
    // Takes the history's block; false when the pool has none.
    bool start();
    // Gives the block back.
    void reset();
    void onMemberRemoved(int32_t member);
    // Sync requests and answers; every other call is ignored.
    void onRemoteCall(int32_t sender, const cRemoteCall& call);
    // The newest entry with key, or null.
    const Entry* findEntry(uint32_t key) const;

    bool isActive() const { return mpEntries != nullptr; }
    uint32_t getPending(int32_t member) const { return mPending[member & (kMembers - 1)]; }

private:
    Entry* find(uint32_t key) const;
    void onSyncRequest(int32_t sender, const RpcSyncReq& request);
    void onSyncAnswer(int32_t sender, const RpcSyncAns& answer);
    void answer(int32_t member, uint32_t index, uint32_t key, uint32_t value);

    Session* mpSession = nullptr;
    Entry* mpEntries = nullptr;
    uint32_t mNext = 0;
    uint32_t mPending[kMembers] = {};
};

} // namespace nNetwork
