#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_lan_link.h"
#include "engine/network/platform/net_lan_session.h"
#include "engine/network/platform/net_platform.h"
#include "engine/network/platform/net_user.h"
#include "tests/engine/network/platform/net_fixture.h"
#include "tests/engine/network/platform/net_session_recorder.h"
#include "tests/platform/net/loopback_guard.h"

// Local-network sessions in one process as a session driver would run
// them: each node has its own user id, session and peer link, and the
// mesh stands in for the transport between members' links (messages are
// held until the receiver has a link to the sender, a link that stays
// unanswered times out like a transport's, and a closed link is noticed by
// the peer).
namespace kxtest {

// A platform user with an id of the test's choosing.
class TaggedUser final : public KxNetUser {
public:
    explicit TaggedUser(uint8_t tag) : KxNetUser(0, 0)
    {
        const uint8_t bytes[8] = {0x7F, 0, 0, 1, 0, 0, 0, tag};
        mUniqueId.set(KxNetUniqueId::KIND_LAN, bytes, sizeof(bytes));
    }
    ~TaggedUser() override { shutdown(); }
    uint64_t getServerTime() override { return 0; }

protected:
    int32_t stepStart(KxNetTask&) override { return 1; }
};

struct LanMesh;

// One machine: its receiver records every report as text.
struct LanNode final : SessionRecorder, KxNetPeerLinkReceiver {
    LanNode(LanMesh& mesh, uint8_t tag);
    ~LanNode() override;

    bool connectMember(KxNetSession*, uint32_t* outTask, const KxNetUniqueId&, const KxNetAddress& address) override;
    int32_t sendToMember(KxNetSession*, int32_t linkSlot, const uint8_t* data, uint32_t size) override;
    void disconnectMember(KxNetSession*, int32_t linkSlot) override;

    // KxNetPeerLinkReceiver
    void onConnected(KxNetPeerLink*, const KxNetLinkRequest* request, int32_t slot) override;
    void onConnectFailed(KxNetPeerLink*, const KxNetLinkRequest* request, const KxNetError&) override;
    void onReceive(KxNetPeerLink*, int32_t slot, const uint8_t* data, int32_t size) override
    {
        if (session)
            session->onLinkData(slot, data, uint32_t(size));
    }

    int32_t memberCount() { return session->getMembers(nullptr); }
    uint16_t p2pPort() const { return port; }
    // The link slot holding a peer's address, or -1.
    int32_t slotOf(const KxNetAddress& peer) const
    {
        for (int32_t i = 0; i < KxNetPeerLink::kSlots; ++i)
            if (peers[i].used && peers[i].address == peer)
                return i;
        return -1;
    }

    LanMesh& mesh;
    TaggedUser user;
    // The session's peer-link port (kept: the session goes first at the end).
    uint16_t port = 0;
    std::unique_ptr<KxNetLanLink> link;
    std::unique_ptr<KxNetLanSession> session;
    struct Pending {
        KxNetLinkRequest request;
        uint32_t task = 0;
    };
    std::deque<Pending> pending;
    struct Peer {
        bool used = false;
        KxNetAddress address;
    };
    Peer peers[KxNetPeerLink::kSlots];
    // A frozen node is neither stepped nor reached: a machine gone silent.
    bool frozen = false;
    // Members' messages go over the peer link itself (peers in another
    // process) instead of the mesh.
    bool viaLinks = false;
};

// The nodes, the stand-in transport and the test's clock.
struct LanMesh : NetFixture {
    // Passes of a held message before its sender's link gives up.
    static constexpr int32_t kLinkTimeoutPasses = 400;

    LanMesh()
    {
        platform::net::Settings s = platform::net::settings();
        saved = s;
        s.adapterOverride = platform::net::ipv4(127, 0, 0, 1);
        s.broadcastTarget = platform::net::ipv4(127, 255, 255, 255);
        // The public port of this test alone: the system's choice.
        s.ports[0] = probeFreePort();
        s.ports[1] = 0;
        s.ports[2] = 0;
        platform::net::setSettings(s);
        core = std::make_unique<KxNetCore>();
    }
    ~LanMesh() override
    {
        while (!nodes.empty())
            remove(*nodes.back());
        core.reset();
        platform::net::setSettings(saved);
    }

    LanNode& add(uint8_t tag)
    {
        nodes.push_back(std::make_unique<LanNode>(*this, tag));
        return *nodes.back();
    }
    // Destroys a node at once (its peers notice through their links).
    void remove(LanNode& node)
    {
        for (auto it = nodes.begin(); it != nodes.end(); ++it) {
            if (it->get() == &node) {
                const KxNetAddress gone{platform::net::ipv4(127, 0, 0, 1), {node.p2pPort()}};
                std::erase_if(closedLinks, [&](const Closed& c) { return c.node == &node; });
                // Out of the list first: its session still reports while it goes.
                std::unique_ptr<LanNode> doomed = std::move(*it);
                nodes.erase(it);
                doomed.reset();
                for (auto& n : nodes)
                    if (const int32_t slot = n->slotOf(gone); slot >= 0)
                        closedLinks.push_back({n.get(), slot});
                return;
            }
        }
    }
    LanNode* nodeAt(const KxNetAddress& p2p)
    {
        for (auto& n : nodes)
            if (n->p2pPort() == p2p.mPort.mData)
                return n.get();
        return nullptr;
    }

    // One pass: the clock moves, every node steps, held messages go where
    // a link to their sender exists.
    void step(uint32_t ms = 20)
    {
        if (realWaitUs)
            usleep(realWaitUs);
        advance(ms);
        core->update();
        for (size_t i = 0; i < nodes.size(); ++i) {
            LanNode& n = *nodes[i];
            if (n.frozen)
                continue;
            n.link->update();
            n.session->update();
        }
        deliver();
    }
    void deliver()
    {
        std::vector<Closed> closing;
        closing.swap(closedLinks);
        for (const Closed& c : closing) {
            if (c.node->frozen || !c.node->peers[c.slot].used)
                continue;
            c.node->link->close(c.slot);
            c.node->peers[c.slot] = {};
            c.node->session->onLinkDisconnected(c.slot);
        }
        std::deque<Message> held;
        held.swap(messages);
        for (Message& m : held) {
            LanNode* to = nodeAt(m.to);
            LanNode* from = nodeAt(m.from);
            const int32_t slot = to && !to->frozen ? to->slotOf(m.from) : -1;
            if (slot >= 0) {
                to->session->onLinkData(slot, m.bytes.data(), uint32_t(m.bytes.size()));
            } else if (++m.passes > kLinkTimeoutPasses || !to) {
                // The sender's link times out on a peer that never answers.
                if (from && !from->frozen)
                    if (const int32_t s = from->slotOf(m.to); s >= 0) {
                        from->link->close(s);
                        from->peers[s] = {};
                        from->session->onLinkDisconnected(s);
                    }
            } else {
                messages.push_back(std::move(m));
            }
        }
    }
    // Steps until done() holds or passes run out; false when they did.
    template <class F>
    bool stepUntil(F done, int32_t passes = 2000, uint32_t ms = 20)
    {
        for (int32_t i = 0; i < passes; ++i) {
            if (done())
                return true;
            step(ms);
        }
        return done();
    }
    bool finished(LanNode& node, uint32_t sequence)
    {
        return stepUntil([&] { return node.reportOf(sequence).slot != 0; });
    }

    struct Message {
        KxNetAddress from;
        KxNetAddress to;
        std::vector<uint8_t> bytes;
        int32_t passes = 0;
    };
    struct Closed {
        LanNode* node;
        int32_t slot;
    };
    platform::net::Settings saved;
    std::unique_ptr<KxNetCore> core;
    std::vector<std::unique_ptr<LanNode>> nodes;
    std::deque<Message> messages;
    std::vector<Closed> closedLinks;
    // Real time each pass waits (a peer in another process needs some).
    uint32_t realWaitUs = 0;
};

inline LanNode::LanNode(LanMesh& owner, uint8_t tag) : mesh(owner), user(tag)
{
    link = std::make_unique<KxNetLanLink>(mesh.core.get());
    link->setEventReceiver(this);
    session = std::make_unique<KxNetLanSession>(mesh.core.get());
    session->setUser(&user);
    session->setEventReceiver(this);
    recorded = session.get();
    port = session->getAddressP2p().mPort.mData;
}

inline LanNode::~LanNode()
{
    session.reset();
    link->setEventReceiver(nullptr);
    link.reset();
}

inline bool LanNode::connectMember(KxNetSession*, uint32_t* outTask, const KxNetUniqueId&, const KxNetAddress& address)
{
    pending.push_back({});
    Pending& p = pending.back();
    p.request.mPeer = address;
    p.request.mLocalPort = p2pPort();
    p.task = link->requestConnect(&p.request);
    *outTask = p.task;
    return p.task != 0;
}

inline void LanNode::onConnected(KxNetPeerLink*, const KxNetLinkRequest* request, int32_t slot)
{
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (&it->request == request) {
            const uint32_t task = it->task;
            peers[slot] = {true, request->mPeer};
            pending.erase(it);
            if (session)
                session->onLinkConnected(task, slot);
            return;
        }
    }
}

inline void LanNode::onConnectFailed(KxNetPeerLink*, const KxNetLinkRequest* request, const KxNetError&)
{
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (&it->request == request) {
            const uint32_t task = it->task;
            pending.erase(it);
            if (session)
                session->onLinkFailed(task);
            return;
        }
    }
}

inline int32_t LanNode::sendToMember(KxNetSession*, int32_t linkSlot, const uint8_t* data, uint32_t size)
{
    if (linkSlot < 0 || linkSlot >= KxNetPeerLink::kSlots || !peers[linkSlot].used)
        return -1;
    if (viaLinks)
        return link->send(linkSlot, data, int32_t(size));
    LanMesh::Message m;
    m.from = {platform::net::ipv4(127, 0, 0, 1), {p2pPort()}};
    m.to = peers[linkSlot].address;
    m.bytes.assign(data, data + size);
    mesh.messages.push_back(std::move(m));
    return int32_t(size);
}

inline void LanNode::disconnectMember(KxNetSession*, int32_t linkSlot)
{
    if (linkSlot < 0 || linkSlot >= KxNetPeerLink::kSlots || !peers[linkSlot].used)
        return;
    const KxNetAddress peer = peers[linkSlot].address;
    link->close(linkSlot);
    peers[linkSlot] = {};
    const KxNetAddress self{platform::net::ipv4(127, 0, 0, 1), {p2pPort()}};
    if (LanNode* other = mesh.nodeAt(peer))
        if (const int32_t slot = other->slotOf(self); slot >= 0)
            mesh.closedLinks.push_back({other, slot});
}

} // namespace kxtest
