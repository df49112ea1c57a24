#pragma once
#include <cstdint>

#include "engine/framework/system.h"
#include "engine/network/platform/net_core.h"
#include "engine/network/session/net_block_pool.h"
#include "engine/network/session/net_callback.h"
#include "engine/network/session/net_context.h"

namespace nNetwork {
class Session;
class SessionDatabase;
class Storage;
class VoiceChat;
namespace nAchievement {
class Object;
} // namespace nAchievement
namespace nSharedMemory2 {
class Object;
} // namespace nSharedMemory2
namespace nRanking {
class Object;
} // namespace nRanking
} // namespace nNetwork

class KxPropertyList;

// The system that owns the high tier of the network layer: the network
// core, up to four sessions and the block pool their queues share. One
// instance, reached through get(); the game derives its own to choose the
// session class and to hear context events and service errors.
class sNetwork : public cSystem {
    KX_DTI_DECLARE(sNetwork)

public:
    static constexpr int32_t kSessions = 4;
    static constexpr int32_t kContexts = 4;
    static constexpr uint32_t kPoolSize = 0x100000;
    static constexpr uint32_t kLinkTimeOutMs = 20000;
    static constexpr uint64_t kMaintenanceMs = 600000;
    // A context state answered when the core is missing or failed.
    static constexpr int32_t kStateNoCore = 7;

    explicit sNetwork(const KxNetCoreSettings* settings = nullptr);
    ~sNetwork() override;

    static sNetwork* get();

    // Releases the sessions; every context idle on the platform service;
    // link time-out and maintenance back to their start.
    void reset() override;
    // The core, the contexts, then every session's update, connection and transport
    // passes, then the ten-minute maintenance.
    void move() override;

    // One session of the plain session class; the game replaces it.
    virtual void createSession();
    // Deletes every session, then gives the pool's memory back.
    virtual void releaseSessions();
    // Once: the ranking object, in its state 0; true when it exists.
    virtual bool createRanking();
    virtual void releaseRanking();
    // Once: the achievement object; true when it exists.
    virtual bool createAchievement();
    nNetwork::nAchievement::Object* getAchievement() const { return mpAchievement; }
    // Once: the online storage object; true when it exists.
    virtual bool createStorage();
    virtual void releaseStorage();
    // Once: the voice chat, initialised; true when it exists.
    virtual bool createVoiceChat();
    virtual void releaseVoiceChat();
    nNetwork::VoiceChat* getVoiceChat() const { return mpVoiceChat; }
    // Indices 0 and 1 only: the shared memory on session 0, started with
    // the index as its type (true when it is there already).
    virtual bool createSharedMemory(int32_t index);
    virtual void releaseSharedMemory(int32_t index);
    nNetwork::nSharedMemory2::Object* getSharedMemory(int32_t index) const;
    nNetwork::nRanking::Object* getRanking() const { return mpRanking; }
    nNetwork::Storage* getSessionStorage() const { return mpStorage; }
    virtual void onContextEvent(int32_t /*userIndex*/, int32_t /*state*/, const KxNetError* /*error*/) {}
    virtual void onServiceError(const KxNetError* /*error*/) {}

    // Context commands, under the system lock. bootContext starts a user's
    // context or changes its level; service 0 takes the services of the
    // contexts when all four agree, else 0.
    void bootContext(int32_t userIndex, int32_t level, int32_t service, int32_t option);
    // Service 0: any.
    void shutdownContext(int32_t userIndex, int32_t service);
    void shutdownContexts(int32_t service);
    // Every context in use back to idle; all four take service and option.
    void setAllContexts(int32_t service, int32_t option);

    // Context queries. A context is in use unless idle, active unless idle
    // or started without sign-in; the active one is the first active, else
    // context 0. States read 7 while the core is missing or failed.
    int32_t findContextIndex(int32_t userIndex, int32_t service) const;
    int32_t getActiveContextIndex() const;
    int32_t getActiveUserIndex() const;
    KxNetUser* getActiveContext() const;
    KxNetUser* getContext(int32_t userIndex, int32_t service) const;
    int32_t getContextState(int32_t userIndex, int32_t service) const;
    int32_t getActiveContextState() const;
    bool isContextOnline(int32_t userIndex, int32_t service) const;
    bool isActiveContextOnline() const;
    int32_t getContextOption(int32_t userIndex, int32_t service) const;
    int32_t getCommonService() const;
    int32_t getCommonOption() const;
    int32_t getSignInLevel(int32_t userIndex, int32_t service) const;
    KxNetUniqueIdList* getActiveFriendList() const;
    // The active context's error while the core is sound, else the core's.
    void getServiceError(KxNetError* out) const;
    int32_t getInviteState(int32_t userIndex) const;
    void getInviteData(int32_t userIndex, uint8_t out[nNetwork::Context::kInviteSize]) const;
    void clearInvite(int32_t userIndex);

    // Receiver of callback channel index (0-15), registered with session 0
    // now or when it is created: queued payloads allowed, addressed by
    // member.
    void setCallback(int32_t index, nNetwork::CallbackReceiver* receiver);
    // Withdraws it (and from session 0).
    void clearCallback(int32_t index);

    // count sessions of the class type names into the free slots; the pool
    // gets its memory first. False when none could be made.
    bool createSessions(int32_t count, const KxDTI& type);
    nNetwork::Session* getSession(int32_t index) const;
    // Session 0's database; null without session 0.
    nNetwork::SessionDatabase* getSessionDatabase() const;
    nNetwork::BlockPool& getBlockPool() { return mPool; }
    KxNetCore* getCore() const { return mpCore; }
    nNetwork::Context& getContextObject(int32_t index) { return mContext[index & (kContexts - 1)]; }

    // A context's state change, passed on while the core is sound.
    void postContextEvent(int32_t userIndex, int32_t state, const KxNetError* error);
    // Passed on unless the program is quitting.
    void reportServiceError(const KxNetError* error);

    void registerProperties(KxPropertyList* list) override;
    // The network layer's log level (the game sets 3).
    static int32_t getLogLevel();
    static void setLogLevel(int32_t level);

    // After this long silent a route counts as unresponsive (ms).
    uint32_t mUnresponsiveLimit = kLinkTimeOutMs;
    // A mute list changed this frame; cleared at the end of every step.
    bool mMuteListChange = false;

private:
    bool isCoreSound() const;
    // The first context in use for the user (and service, 0 any), or null.
    const nNetwork::Context* findContext(int32_t userIndex, int32_t service) const;
    bool contextsAgree() const;
    void registerCallback(int32_t index);
    int32_t getLogLevelProperty() const { return getLogLevel(); }
    void setLogLevelProperty(int32_t level) { setLogLevel(level); }
    KxObject* getContextAt(uint32_t i) { return i < kContexts ? &mContext[i] : nullptr; }
    KxObject* getSessionAt(uint32_t i) const;
    uint32_t contextCount() const { return kContexts; }
    uint32_t sessionCount() const { return kSessions; }

    KxNetError mCoreError;
    KxNetCore* mpCore = nullptr;
    nNetwork::Context mContext[kContexts];
    nNetwork::Session* mpSession[kSessions] = {};
    nNetwork::nAchievement::Object* mpAchievement = nullptr;
    nNetwork::nRanking::Object* mpRanking = nullptr;
    nNetwork::Storage* mpStorage = nullptr;
    nNetwork::VoiceChat* mpVoiceChat = nullptr;
    static constexpr int32_t kSharedMemories = 2;
    nNetwork::nSharedMemory2::Object* mpSharedMemory[kSharedMemories] = {};
    nNetwork::BlockPool mPool;
    nNetwork::CallbackReceiver* mpCallback[nNetwork::Callback::kEntries] = {};
    // Network clock time of the next session maintenance.
    uint64_t mMaintenance = 0;
};
