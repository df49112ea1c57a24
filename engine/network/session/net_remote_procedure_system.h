#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/base/map.h"
#include "engine/framework/system.h"
#include "engine/network/session/net_callback.h"
#include "engine/network/session/net_remote_call.h"

class cRemoteProcedure;

// Receives remote calls on channel 0 (the procedure number, then the call)
// and hands each to the procedure registered under its number, in groups
// that their owners fill. With keeping on, calls for numbers nobody
// registered are kept, copied, until someone takes them. One instance,
// reached through get().
class sRemoteProcedure : public cSystem, public nNetwork::CallbackReceiver {
    KX_DTI_DECLARE(sRemoteProcedure)

public:
    // A kept call: a copy made through its class's encoding, and its
    // sender.
    class cTemporaryRemoteCall : public cRemoteCall {
        KX_DTI_DECLARE(cTemporaryRemoteCall)

    public:
        cTemporaryRemoteCall() = default;
        ~cTemporaryRemoteCall() override { delete mpCall; }
        cRemoteCall* mpCall = nullptr;
        int32_t mMember = -1;
    };
    // The kept calls of one procedure number.
    class KeptList : public KxObject {
    public:
        ~KeptList() override;
        std::vector<cTemporaryRemoteCall*> mCalls;
    };

    static constexpr int32_t kChannel = 0;
    static constexpr const char* kSystemGroup = "KX_NET_SYSTEM";
    static constexpr const char* kSharedMemoryGroup = "KX_NET_SHARED_MEMRY";

    sRemoteProcedure();
    ~sRemoteProcedure() override;
    static sRemoteProcedure* get();

    // Clears, then resets.
    virtual void startup();
    // The purge.
    void move() override;
    // Deletes every procedure marked mKill; kept calls stay.
    virtual void purge();
    void reset() override;
    // Forgets every procedure and kept call.
    virtual void clear();
    void registerProperties(KxPropertyList* list) override;

    void addGroup(const char* name);
    // Registers procedure under its number in group (added when missing);
    // false when the number is taken.
    bool addProcedure(cRemoteProcedure* procedure, const char* group = "");
    // Takes it out of every group and the table.
    void removeProcedure(cRemoteProcedure* procedure);
    cRemoteProcedure* findProcedure(uint32_t id) const;
    uint32_t getProcedureCount() const { return uint32_t(mTable.size()); }
    KxObject* getProcedureAt(uint32_t i) const;
    bool hasGroup(const char* name) const { return mGroups.count(name) != 0; }

    void setKeeping(bool on) { mKeeping = on; }
    // The calls kept for id, or null.
    const KeptList* getKept(uint32_t id) const;

    // CallbackReceiver: channel 0 from member.
    void receive(int32_t member, const void* data, int32_t size) override;

private:
    void deleteKept();

    std::map<std::string, std::vector<cRemoteProcedure*>> mGroups;
    std::map<uint32_t, cRemoteProcedure*> mTable;
    KxMap mKept;
    bool mKeeping = false;
};
