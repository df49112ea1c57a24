#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/base/map.h"
#include "engine/core/object/object.h"
#include "engine/network/session/net_callback.h"
#include "engine/network/session/net_session_listener.h"

namespace nNetwork {
class Session;
} // namespace nNetwork

namespace nNetwork::nSharedMemory2 {

class Object;

// One member's node of the ring.
class CNode : public KxObject {
public:
    explicit CNode(int32_t member) : mMember(member) {}
    int32_t mMember;
};

// The consistent-hash ring of member nodes: each member stands on the ring
// as 50 virtual nodes keyed by the CRC-32 of their names.
class CConsistentHash : public KxObject {
public:
    static constexpr int32_t kVirtualNodes = 50;
    static constexpr uint32_t kNameSize = 64;

    ~CConsistentHash() override { teardown(); }

    // The first start sets the virtual-node count and marks the ring ready.
    void init();
    bool isInitialised() const { return mInitialised; }
    // "shm_node_no_<member>\n" followed by the virtual index.
    static void getVirtualNodeName(int32_t member, int32_t index, char (&out)[kNameSize]);
    // False when the member stands on the ring already.
    bool addNode(int32_t member);
    // The node a virtual-node key names, or null.
    CNode* findNode(uint32_t key) const;
    uint32_t getKeyCount() const { return mMap.getCount(); }
    // Every node's virtual names leave the ring and the nodes are deleted.
    void teardown();

private:
    KxMap mMap;
    std::vector<CNode*> mNodes;
    int32_t mVirtualNodes = 0;
    bool mInitialised = false;
};

// One named record: its data, its owning member (-1 none) and whether
// messages about it go reliably.
class CRecord : public KxObject {
public:
    CRecord(const char* name, bool reliable) : mName(name), mReliable(reliable) {}
    // The data as it travels after a message's header, and back.
    virtual void writeData(std::vector<uint8_t>& message) const;
    virtual void readData(const uint8_t* data, uint32_t size);

    std::string mName;
    std::string mData;
    int32_t mOwner = -1;
    bool mReliable;
};

// Hears the answers to this machine's requests.
class ResultReceiver {
public:
    virtual ~ResultReceiver() = default;
    // Kind 5: granted or written; the record's data as sent.
    virtual void onSuccess(int32_t /*member*/, const char* /*name*/, const uint8_t* /*data*/, uint32_t /*size*/) {}
    // Kind 6: refused.
    virtual void onFailure(int32_t /*member*/, const char* /*name*/) {}
};

// The callback channel's receiver: hands messages to the object.
class CProtocol : public KxObject, public CallbackReceiver {
public:
    CProtocol(Object* object, int32_t slot) : mpObject(object), mSlot(slot) {}
    void receive(int32_t member, const void* data, int32_t size) override;

    Object* mpObject;
    int32_t mSlot;
    bool mRegistered = false;
};

// A store of named records shared by the members of a session: a member
// takes a record's ownership (waiting, or taking it over), writes it and
// releases it; the others receive its data. Messages travel on callback
// channel 5 (type 0) or 6 (other types) of the session; peers' messages
// are checked before use. Owned by the network system (indices 0 and 1);
// runs on the network step.
class Object : public KxObject {
public:
    enum Kind : uint8_t {
        KIND_TAKE = 0,
        KIND_RELEASE = 1,
        KIND_WRITE = 3,
        KIND_UPDATE = 4,
        KIND_SUCCESS = 5,
        KIND_FAILURE = 6,
    };
    enum Mode : uint8_t { MODE_WAIT = 0, MODE_TAKE_OVER = 2 };
    static constexpr uint32_t kMessageSize = 4096;
    static constexpr int32_t kNoOwner = -1;
    static constexpr uint32_t kMaxPending = 256;

    // session: the session whose members share the store; null takes the
    // network system's session 0 (and registers through the network
    // system, so a session made later hears the channel too).
    explicit Object(Session* session = nullptr);
    ~Object() override;

    // False when started already.
    bool start(int32_t type);
    void stop();
    bool isStarted() const { return mInit; }
    int32_t getSlot() const { return mType == 0 ? 5 : 6; }

    // A record entered by name; null when the name is taken or too long.
    CRecord* addRecord(const char* name, bool reliable);
    CRecord* findRecord(const char* name) const;
    void setResultReceiver(ResultReceiver* receiver) { mpResultReceiver = receiver; }

    // One message of kind about the record to a member; the record's data
    // follows for kinds 3-5 (data given for kind 3, the record's own for 4
    // and 5). False when not started, the name does not fit or the session
    // refused it.
    bool send(int32_t member, Kind kind, const char* name, uint8_t mode = 0, const void* data = nullptr,
              uint32_t size = 0);
    // A message from a member of the session.
    void receive(int32_t member, const uint8_t* data, uint32_t size);

    CConsistentHash& getRing() { return mRing; }
    uint32_t getPendingCount() const { return uint32_t(mPending.size()); }

    int32_t mType = 0;
    bool mInit = false;

private:
    struct Listener final : SessionListener {
        void onMemberAdded(int32_t member, const Member&) override;
        void onMemberRemoved(int32_t member, const Member&) override;
        Object* mpObject = nullptr;
    };
    struct Pending {
        std::string mName;
        int32_t mMember;
        uint8_t mMode;
    };

    Session* session() const;
    void grant(CRecord& record, int32_t member);
    // A waiting request, once per member and name; false when the list is
    // full.
    bool queue(const std::string& name, int32_t member, uint8_t mode);
    void runPending();
    void onMemberJoined(int32_t member);
    void onMemberLeft(int32_t member);

    CConsistentHash mRing;
    Listener mListener;
    CProtocol* mpProtocol = nullptr;
    ResultReceiver* mpResultReceiver = nullptr;
    KxMap mRecords;
    std::vector<CRecord*> mRecordList;
    uint32_t mCount = 0;
    std::vector<Pending> mPending;
    Session* mpSession;
    Session* mpListening = nullptr;
};

} // namespace nNetwork::nSharedMemory2
