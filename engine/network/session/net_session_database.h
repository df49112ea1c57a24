#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/object/object.h"
#include "engine/network/platform/net_lobby_info.h"
#include "engine/network/session/net_member.h"
#include "engine/network/session/net_rate_meter.h"
#include "engine/network/session/net_route.h"

class KxPropertyList;

namespace nNetwork {

class SearchResultListPtr;
class SessionInfoPtr;

// A session's picture of itself: lobby search results, the 16 members and
// 16 routes, the session's information record with its member counts, the
// host and own member, the state, the own key and the ring of keys that
// may not open a route to this session, and the broadcast meters. Owned
// by its session.
class SessionDatabase : public KxObject {
public:
    static constexpr int32_t kMembers = 16;
    static constexpr int32_t kRoutes = 16;
    static constexpr int32_t kMaxResults = 32;
    static constexpr int32_t kKeyRing = 128;
    static constexpr uint32_t kUserDataSize = Member::kUserDataSize;

    struct SearchResult {
        LobbyInfo mInfo;
        static constexpr uint32_t kNameSize = 32;
        // The host's name, always terminated once stored here.
        char mName[kNameSize] = {};
        KxNetUniqueId mLobbyId;
        // Milliseconds from the search's start to the host's answer.
        uint64_t mResponseTime = 0;
    };
    struct SearchResultList {
        int32_t mCount = 0;
        SearchResult mResults[kMaxResults];
    };

    SessionDatabase();
    ~SessionDatabase() override;
    // "SEARCH RESULT LIST", "MEMBER LIST", "ROUTE LIST", "SESSION INFO",
    // "SESSION STATE", "mSelfKey" and the broadcast meters' rates.
    void registerProperties(KxPropertyList* list) override;
    KxObject* getMemberAt(uint32_t i) { return i < uint32_t(kMembers) ? &mMembers[i] : nullptr; }
    KxObject* getRouteAt(uint32_t i) { return i < uint32_t(kRoutes) ? &mRoutes[i] : nullptr; }
    uint32_t memberCount() const { return kMembers; }
    uint32_t routeCount() const { return kRoutes; }
    uint32_t getBroadcastSendRate() const { return mBroadcastSend.getRate(); }
    uint32_t getBroadcastRecvRate() const { return mBroadcastRecv.getRate(); }

    // Members, information record and local user data cleared; state 0; no
    // host or own member; meters zero. The key ring stays.
    void reset();
    // Enters this machine as member index with the view's flags.
    void addSelf(int32_t index, const KxNetSessionMemberView& view);
    // Enters a remote member over the first route carrying its id that
    // serves no member yet; nothing when there is none or index is taken.
    void addRemote(int32_t index, const KxNetSessionMemberView& view);
    void removeMember(int32_t index, const KxNetSessionMemberView& view);
    // Moves the host mark; an invalid index leaves host and mark as they
    // were.
    void setHost(int32_t index);
    bool isMemberValid(int32_t index) const;
    int32_t findRouteByKey(uint32_t key) const;
    int32_t findRouteById(const KxNetUniqueId& id) const;
    int32_t findRouteByMemberId(uint32_t id) const;
    // Takes fresh as the information record, keeping the member counts
    // (unless takeCounts) and the user words (bytes 80-339, unless
    // takeUserWords) as they were.
    void refreshInfo(const LobbyInfo& fresh, bool takeUserWords, bool takeCounts);
    void setSearchResults(const SearchResultList& list);
    // A result's details (its binary data, cut at the block's capacity)
    // and the time its host took to answer; nothing for an index past the
    // results.
    void setSearchDetails(int32_t index, const uint8_t* data, uint32_t size);
    void setSearchResponseTime(int32_t index, uint64_t milliseconds);

    // Hosting or joining: the own key alone in the ring.
    void startKeyRing(uint32_t ownKey);
    // A key written over the oldest once the ring is full.
    void addKey(uint32_t key);
    bool isKeyKnown(uint32_t key) const;

    Member& getMember(int32_t index) { return mMembers[index & (kMembers - 1)]; }
    Route& getRoute(int32_t index) { return mRoutes[index & (kRoutes - 1)]; }
    const LobbyInfo& getInfo() const { return mInfo; }
    const SearchResultList& getSearchResults() const { return mSearch; }
    int32_t getHostIndex() const { return mHostIndex; }
    int32_t getSelfIndex() const { return mSelfIndex; }
    uint32_t getKey(int32_t i) const { return mKeys[i & (kKeyRing - 1)]; }
    uint32_t getKeyPosition() const { return mKeyPosition; }

    // State flags: bit 0 while in a session; bits 3 and 4 while a match
    // runs and while it is being ended.
    enum : uint32_t { STATE_IN_SESSION = 1, STATE_MATCHED = 8, STATE_TERMINATING = 0x10 };
    uint32_t mState = 0;
    uint32_t mSelfKey = 0;
    uint8_t mLocalUserData[kUserDataSize] = {};
    RateMeter mBroadcastSend;
    RateMeter mBroadcastRecv;

private:
    SearchResultList mSearch;
    LobbyInfo mInfo;
    Member mMembers[kMembers];
    Route mRoutes[kRoutes];
    int32_t mHostIndex = -1;
    int32_t mSelfIndex = -1;
    uint32_t mKeys[kKeyRing] = {};
    uint32_t mKeyPosition = 0;
    // Tools' views of the search results and of the information record.
    std::unique_ptr<SearchResultListPtr> mpResultsPtr;
    std::unique_ptr<SessionInfoPtr> mpInfoPtr;
};

} // namespace nNetwork
