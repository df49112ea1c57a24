// Chain nodes swept against a small static mesh through the collision
// system's world sweeps: a strand blown sideways stops at a wall.
#include <gtest/gtest.h>

#include "collision_fixture.h"
#include "engine/collision/collision_system.h"
#include "engine/model/cns_tiny_chain.h"
#include "tests/engine/model/chain_fixture.h"
#include "world_fixture.h"

namespace {

using namespace world_fixture;
using kx::test::StrandModel;
using U = uCnsTinyChain;

// A wall in the plane x = 3 facing -x, from y -60 to 10.
Mesh wall()
{
    Mesh mesh(1);
    MeshPair pair;
    pair.triangles.push_back({{{3, -60, -10}, {3, -60, 10}, {3, 10, 10}}, 1});
    pair.triangles.push_back({{{3, -60, -10}, {3, 10, 10}, {3, 10, -10}}, 1});
    mesh[0].push_back(pair);
    return mesh;
}

class ChainWorldSweep : public CollisionWorld {};

} // namespace

TEST_F(ChainWorldSweep, NodesStopAtTheStaticWorld)
{
    struct Case {
        const char* name;
        uint32_t collision;
        uint8_t shape;
        bool stopped;
    };
    const Case cases[] = {
        {"spheres", U::COL_WORLD, 1, true},
        {"capsules", U::COL_WORLD, 2, true},
        {"spheres in the list form", U::COL_WORLD | U::COL_WORLD_LIST, 1, true},
        {"no world collision", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        addBody(*mSystem, wall(), kFourWide);
        StrandModel model(1, 5);
        model.mDeltaTime = 1.0f;
        U unit;
        kx::test::buildStrandChains(unit, model, 1, 5);
        U::cChainGroup& group = *unit.getGroup(0);
        group.setAttrCollision(c.collision);
        group.mGravity = {980.0f, -200.0f, 0.0f};
        for (uint32_t i = 0; i < 5; ++i) {
            group.node(i)->mR = 1.0f;
            group.node(i)->mShapeScroll = c.shape;
        }
        bool touched = false;
        float farthest = 0.0f;
        for (int f = 0; f < 90; ++f) {
            kx::test::runFrame(unit, model);
            for (uint32_t i = 0; i < 5; ++i) {
                touched = touched || (group.node(i)->mContact & U::CONTACT_WORLD) != 0;
                farthest = std::max(farthest, group.node(i)->getPos().x);
            }
        }
        ASSERT_NE(unit.getCollisionParam(), nullptr);
        EXPECT_EQ(touched, c.stopped);
        if (c.stopped) {
            EXPECT_LT(farthest, 3.0f) << "no node passed the wall";
        } else {
            EXPECT_GT(farthest, 3.0f);
        }
    }
}
