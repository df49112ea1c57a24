#pragma once
#include <cstdint>

#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_driver.h"
#include "engine/network/session/net_system.h"
#include "platform/online/fake_lobbies.h"
#include "platform/online/fake_networking.h"
#include "tests/engine/network/platform/net_fixture.h"

// One network system with two local users signed in on the simulated
// platform service: user 0 runs session 0, user 1 session 1.
namespace kxtest {

struct TwoUsersFixture : NetFixture {
    static constexpr int32_t kService = 22;

    TwoUsersFixture() : second("english", 1)
    {
        for (platform::online::FakeClient* c : {&client, &second}) {
            c->useLobbies(&lobbies);
            c->useNetworking(&networking);
        }
        platform::online::setClient(1, &second);
        for (int32_t user : {0, 1})
            network.bootContext(user, 2, kService, 0);
        stepUntil([&] { return network.isContextOnline(0, kService) && network.isContextOnline(1, kService); });
        network.createSessions(2, nNetwork::Session::DTI());
    }
    ~TwoUsersFixture() override
    {
        network.reset();
        platform::online::setClient(1, nullptr);
        // The fixture's own client outlives the simulated services.
        client.useLobbies(nullptr);
        client.useNetworking(nullptr);
    }
    nNetwork::Session& session(int32_t i) { return *network.getSession(i); }
    nNetwork::SessionDriver& driver(int32_t i) { return session(i).getDriver(); }
    // One frame: 16 ms, both clients' callbacks, the network step.
    void step()
    {
        advance(16);
        client.runCallbacks();
        second.runCallbacks();
        network.move();
    }
    template <class F>
    bool stepUntil(F done, int32_t frames = 3000)
    {
        for (int32_t f = 0; f < frames && !done(); ++f)
            step();
        return done();
    }
    // User 0 hosts, user 1 finds and joins: both in one session of two.
    bool hostAndJoin()
    {
        if (!session(0).setUser(0, kService) || !driver(0).host() ||
            !stepUntil([&] { return driver(0).mState == nNetwork::SessionDriver::STATE_IN_SESSION; }))
            return false;
        if (!session(1).setUser(1, kService) || !driver(1).search() ||
            !stepUntil([&] { return driver(1).mState != nNetwork::SessionDriver::STATE_SEARCHING; }) ||
            session(1).getDatabase()->getSearchResults().mCount < 1)
            return false;
        session(1).selectSearchResult(0);
        return driver(1).join() && stepUntil([&] {
                   return driver(1).mState == nNetwork::SessionDriver::STATE_IN_SESSION &&
                          session(0).getDatabase()->getInfo().mMemberCount == 2 &&
                          session(1).getDatabase()->getInfo().mMemberCount == 2;
               });
    }

    platform::online::FakeLobbies lobbies;
    platform::online::FakeNetworking networking;
    platform::online::FakeClient second;
    sNetwork network;
};

} // namespace kxtest
