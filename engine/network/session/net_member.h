#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/network/platform/net_session.h"
#include "engine/network/platform/net_unique_id.h"

class KxPropertyList;

namespace nNetwork {

// One member of a session as the session keeps it: its id and route, the
// flags the match and voice layers set, the user data it brought and the
// view the low-tier session reported.
class Member : public KxObject {
public:
    static constexpr uint32_t kUserDataSize = 64;
    static constexpr uint64_t kTalkingMs = 250;
    enum Flag : uint16_t {
        FLAG_SELF = 1 << 0,
        FLAG_ENTRY = 1 << 1,
        FLAG_MATCH = 1 << 2,
        FLAG_TERMINATE = 1 << 3,
        FLAG_MUTE = 1 << 4,
        FLAG_TALKING = 1 << 5,
        FLAG_RESTRICT = 1 << 6,
    };
    // The view the low-tier session reports.
    struct View {
        bool mValid = false;
        KxNetUniqueId mId;
        char mName[32] = {};
        uint8_t mFlag = 0;
        bool mHost = false;
        bool mPrivate = false;
    };

    Member() { clear(); }
    void registerProperties(KxPropertyList* list) override;

    // One flag bit as its reflected bool.
    template <Flag F>
    bool getFlagBit() const
    {
        return getFlag(F);
    }
    template <Flag F>
    void setFlagBit(bool on)
    {
        setFlag(F, on);
    }
    const char* getName() const { return mView.mName; }

    // Empties the view; id, tag, flags and user data 0, no route.
    void clear();
    void setView(const KxNetSessionMemberView& view);

    bool isValid() const { return mView.mValid; }
    bool getFlag(Flag flag) const { return (mFlags & flag) != 0; }
    void setFlag(Flag flag, bool on) { mFlags = on ? uint16_t(mFlags | flag) : uint16_t(mFlags & ~flag); }
    // True while the flag is set and less than 250 ms have passed since.
    bool isTalking() const;
    void setTalking(bool on);
    // True only in the frame (network clock reading) the member joined.
    bool isNewbie() const;
    void setNewbie(bool on);

    uint32_t mId;
    uint32_t mTag;
    int32_t mRouteIndex;
    uint16_t mFlags;
    uint16_t mGroup;
    uint64_t mTalkingUntil;
    uint64_t mJoinedAt;
    uint8_t mUserData[kUserDataSize];
    View mView;
};

} // namespace nNetwork
