#pragma once
#include <cstdint>

namespace platform::online {
class Networking;
}

// The round-trip probe a lobby search runs against each found lobby's
// owner over platform packets on channel 905: "Steam" opens the session,
// "SteamQosReq" asks, "SteamQosAns" answers (each exactly its text and the
// terminating zero). Both sides poll the same channel: owners answer
// requests, searchers time answers. Not synchronised: the owning session
// calls it under its lock.
class KxNetLobbyQos {
public:
    static constexpr int32_t kChannel = 905;
    static constexpr int32_t kMaxEntries = 32;
    static constexpr uint64_t kUnmeasured = ~0ull;
    static constexpr uint32_t kPacketBuffer = 1200;

    enum State : int32_t { NONE = 0, OPENING = 1, REQUEST_SENT = 2, ANSWERED = 3, FAILED = 4 };
    struct Entry {
        int32_t mState = NONE;
        uint64_t mLobbyId = 0;
        uint64_t mOwnerId = 0;
        uint64_t mRoundTrip = kUnmeasured;
        uint64_t mSendTime = 0;
    };
    // Told of each measured round trip (result index, milliseconds).
    using AnswerFn = void (*)(void* context, int32_t index, uint64_t roundTrip);

    void clear();
    // Entry index (the search result's) opened towards owner: its session
    // probe goes out. False past 32 entries.
    bool open(platform::online::Networking& net, int32_t index, uint64_t lobby, uint64_t owner);
    // One probe pass at now (network milliseconds): opened sessions that
    // became active get their request, failed ones give up. True once
    // every entry has its answer.
    bool step(platform::online::Networking& net, uint64_t now);
    // Reads every packet waiting on the channel: answers requests, completes
    // entries from answers (reporting each), drops anything else.
    void poll(platform::online::Networking& net, uint64_t now, AnswerFn onAnswer, void* context);

    const Entry& at(int32_t index) const { return mEntries[index]; }

private:
    Entry mEntries[kMaxEntries];
    uint8_t mBuffer[kPacketBuffer] = {};
};
