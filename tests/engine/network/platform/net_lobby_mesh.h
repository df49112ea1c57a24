#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_steam_link.h"
#include "engine/network/platform/net_steam_session.h"
#include "platform/online/fake_lobbies.h"
#include "platform/online/fake_networking.h"
#include "tests/engine/network/platform/net_fixture.h"
#include "tests/engine/network/platform/net_session_recorder.h"

// Lobby sessions of up to three simulated users (local user indices 1-3)
// in one process, each with its own fake client, platform link and
// session, run as a session driver would: one pass pumps every client's
// callbacks, then steps every link and session. A closed link is noticed
// by its peer, as a transport's time-out would.
namespace kxtest {

struct LobbyMesh;

struct LobbyNode final : SessionRecorder, KxNetPeerLinkReceiver {
    LobbyNode(LobbyMesh& mesh, uint32_t index);
    ~LobbyNode() override;

    bool connectMember(KxNetSession*, uint32_t* outTask, const KxNetUniqueId& id, const KxNetAddress&) override
    {
        pending.push_back({});
        Pending& p = pending.back();
        p.request.mPlatformId = id.getU64();
        p.task = link->requestConnect(&p.request);
        *outTask = p.task;
        return p.task != 0;
    }
    int32_t sendToMember(KxNetSession*, int32_t slot, const uint8_t* data, uint32_t size) override
    {
        return link->send(slot, data, int32_t(size));
    }
    void disconnectMember(KxNetSession*, int32_t slot) override;

    // Link events arrive under the link's lock: they are noted and handed
    // to the session after the link's step, as a driver does, so the
    // session's lock is never taken inside the link's.
    void onConnected(KxNetPeerLink*, const KxNetLinkRequest* request, int32_t slot) override
    {
        for (auto it = pending.begin(); it != pending.end(); ++it)
            if (&it->request == request) {
                peers[slot] = request->mPlatformId;
                events.push_back({Event::CONNECTED, slot, it->task, {}});
                pending.erase(it);
                return;
            }
    }
    void onConnectFailed(KxNetPeerLink*, const KxNetLinkRequest* request, const KxNetError&) override
    {
        for (auto it = pending.begin(); it != pending.end(); ++it)
            if (&it->request == request) {
                events.push_back({Event::FAILED, -1, it->task, {}});
                pending.erase(it);
                return;
            }
    }
    void onDisconnected(KxNetPeerLink*, int32_t slot, const KxNetError&) override
    {
        peers[slot] = 0;
        events.push_back({Event::DISCONNECTED, slot, 0, {}});
    }
    void onReceive(KxNetPeerLink*, int32_t slot, const uint8_t* data, int32_t size) override
    {
        events.push_back({Event::DATA, slot, 0, std::vector<uint8_t>(data, data + size)});
    }
    // Hands the noted link events to the session.
    void dispatch()
    {
        std::vector<Event> now;
        now.swap(events);
        for (const Event& e : now) {
            if (!session)
                return;
            switch (e.kind) {
                case Event::CONNECTED:
                    session->onLinkConnected(e.task, e.slot);
                    break;
                case Event::FAILED:
                    session->onLinkFailed(e.task);
                    break;
                case Event::DISCONNECTED:
                    session->onLinkDisconnected(e.slot);
                    break;
                case Event::DATA:
                    session->onLinkData(e.slot, e.bytes.data(), uint32_t(e.bytes.size()));
                    break;
            }
        }
    }

    int32_t slotOf(uint64_t peer) const
    {
        for (int32_t i = 0; i < KxNetPeerLink::kSlots; ++i)
            if (peers[i] == peer)
                return i;
        return -1;
    }
    uint64_t id() { return client.getId(); }

    LobbyMesh& mesh;
    uint32_t index;
    platform::online::FakeClient client;
    std::unique_ptr<KxNetSteamLink> link;
    std::unique_ptr<KxNetSteamSession> session;
    struct Pending {
        KxNetLinkRequest request;
        uint32_t task = 0;
    };
    std::deque<Pending> pending;
    uint64_t peers[KxNetPeerLink::kSlots] = {};
    struct Event {
        enum Kind { CONNECTED, FAILED, DISCONNECTED, DATA } kind;
        int32_t slot;
        uint32_t task;
        std::vector<uint8_t> bytes;
    };
    std::vector<Event> events;
    // A frozen node is neither pumped nor stepped.
    bool frozen = false;
};

struct LobbyMesh : NetFixture {
    LobbyMesh() { core = std::make_unique<KxNetCore>(); }
    ~LobbyMesh() override
    {
        while (!nodes.empty()) {
            std::unique_ptr<LobbyNode> doomed = std::move(nodes.back());
            nodes.pop_back();
            doomed.reset();
        }
        networking.setFaultPlan(nullptr);
        core.reset();
    }
    // Local user index 1-3.
    LobbyNode& add(uint32_t index)
    {
        nodes.push_back(std::make_unique<LobbyNode>(*this, index));
        return *nodes.back();
    }
    LobbyNode* nodeOf(uint64_t id)
    {
        for (auto& n : nodes)
            if (n && n->id() == id)
                return n.get();
        return nullptr;
    }
    // Pumps the clients (the callback thread's part) unless a test pumps
    // them elsewhere.
    void step(uint32_t ms = 20)
    {
        advance(ms);
        core->update();
        if (pumpClients)
            for (auto& n : nodes)
                if (!n->frozen)
                    n->client.runCallbacks();
        for (auto& n : nodes) {
            if (n->frozen)
                continue;
            n->link->update();
            n->dispatch();
            n->session->update();
        }
        std::vector<Closed> closing;
        closing.swap(closedLinks);
        for (const Closed& c : closing) {
            LobbyNode* node = nodeOf(c.node);
            if (!node || node->frozen)
                continue;
            const int32_t slot = node->slotOf(c.peer);
            if (slot < 0)
                continue;
            node->link->close(slot);
            node->peers[slot] = 0;
            node->session->onLinkDisconnected(slot);
        }
    }
    template <class F>
    bool stepUntil(F done, int32_t passes = 3000, uint32_t ms = 20)
    {
        for (int32_t i = 0; i < passes; ++i) {
            if (done())
                return true;
            step(ms);
        }
        return done();
    }
    bool finished(LobbyNode& node, uint32_t sequence)
    {
        return stepUntil([&] { return node.reportOf(sequence).slot != 0; });
    }

    struct Closed {
        uint64_t node;
        uint64_t peer;
    };
    platform::online::FakeLobbies lobbies;
    platform::online::FakeNetworking networking;
    std::unique_ptr<KxNetCore> core;
    std::vector<std::unique_ptr<LobbyNode>> nodes;
    std::vector<Closed> closedLinks;
    bool pumpClients = true;
};

inline LobbyNode::LobbyNode(LobbyMesh& owner, uint32_t userIndex)
    : mesh(owner), index(userIndex), client("english", userIndex)
{
    client.useLobbies(&mesh.lobbies);
    client.useNetworking(&mesh.networking);
    platform::online::setClient(index, &client);
    link = std::make_unique<KxNetSteamLink>(mesh.core.get(), index);
    link->setEventReceiver(this);
    session = std::make_unique<KxNetSteamSession>(mesh.core.get(), index);
    session->setEventReceiver(this);
    recorded = session.get();
}

inline LobbyNode::~LobbyNode()
{
    session.reset();
    link->setEventReceiver(nullptr);
    link.reset();
    platform::online::setClient(index, nullptr);
}

inline void LobbyNode::disconnectMember(KxNetSession*, int32_t slot)
{
    if (slot < 0 || slot >= KxNetPeerLink::kSlots)
        return;
    const uint64_t peer = peers[slot];
    link->close(slot);
    peers[slot] = 0;
    if (peer)
        mesh.closedLinks.push_back({peer, client.getId()});
}

} // namespace kxtest
