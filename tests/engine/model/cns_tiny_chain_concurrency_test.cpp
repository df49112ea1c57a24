// Thirty-two models with chain units (self, chain-to-chain, model-shape,
// ground and collision-node collision, wind, springs and angle limits)
// follow a scripted root motion for 300 frames as jobs on the job pool:
// node positions and joint matrices match bit for bit across runs and with
// 1, 2 and 8 workers. Every fourth model's chains also register their
// collision nodes, which the chains of all models query while they step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/collision/collider.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/node.h"
#include "engine/core/io/memory_stream.h"
#include "engine/framework/main_system.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/model/chain_col_resource.h"
#include "tests/engine/model/chain_fixture.h"
#include "tests/fixtures/chain_writers.h"

namespace {

using kx::test::StrandModel;

constexpr uint32_t kModels = 32;
constexpr uint32_t kFrames = 300;
constexpr uint32_t kStrands = 3;
constexpr uint32_t kLength = 6;

struct Rig {
    Rig(uint32_t index, rChainCol* shapes, bool registers) : model(kStrands, kLength), seed(index)
    {
        unit.setModelColResource(shapes);
        kx::test::buildStrandChains(unit, model, kStrands, kLength);
        using U = uCnsTinyChain;
        unit.mAttr = U::ATTR_GROUND_ONLY | (index % 2 ? uint32_t(U::ATTR_INTERLEAVED) : 0u);
        unit.mGroundLevel = -45.0f;
        unit.mWindNum = 1;
        unit.mWindAmp[0] = {30.0f, 0.0f, 10.0f * float(index % 3)};
        unit.mSolveStrNum = 3;
        unit.mSolveAngNum = 2;
        for (uint32_t g = 0; g < kStrands; ++g) {
            U::cChainGroup& group = *unit.getGroup(g);
            group.setAttrCollision(U::COL_SELF | U::COL_CHAIN | U::COL_MODEL | U::COL_WORLD | U::COL_NODES |
                                   (registers ? uint32_t(U::COL_REGISTER) : 0u));
            // A model's own chains pass through each other's nodes.
            group.mColGroup = index + 2;
            group.setAttrForce(U::FORCE_ANGLE | (g == 1 ? U::FORCE_SPRING : 0u) | (g == 2 ? U::FORCE_ROPE : 0u));
            group.mFrictionCoef = 0.2f;
            for (uint32_t i = 0; i < kLength; ++i) {
                group.node(i)->mR = 4.0f;
                group.node(i)->mShapeObject = (i + g) % 2 ? 2 : 1;
                group.node(i)->setAngleLimit(1.2f);
            }
        }
        unit.requestRestart();
        unit.mStabilizeNum = 10;
    }

    // The root swings and turns; every model differently.
    void move()
    {
        const float t = float(frame++) * 0.05f + float(seed);
        uModel::Joint& root = *model.getJoint(0);
        root.mTrans = {std::sin(t) * 30.0f, std::sin(t * 1.7f) * 5.0f, std::cos(t * 0.6f) * 20.0f};
        root.mQuat = {0.0f, std::sin(t * 0.25f), 0.0f, std::cos(t * 0.25f)};
        unit.move();
    }
    // The joints, and with them the chain's step and its node queries.
    void evaluate()
    {
        model.evaluate();
        for (uint32_t g = 0; g < kStrands; ++g) {
            for (uint32_t i = 0; i < kLength; ++i)
                nodeHits += (unit.getGroup(g)->node(i)->mContact & uCnsTinyChain::CONTACT_COLLISION_NODE) != 0;
        }
    }

    std::vector<uint8_t> snapshot()
    {
        std::vector<uint8_t> out;
        auto put = [&out](const void* p, size_t n) {
            const auto* b = static_cast<const uint8_t*>(p);
            out.insert(out.end(), b, b + n);
        };
        for (uint32_t g = 0; g < kStrands; ++g) {
            for (uint32_t i = 0; i < kLength; ++i) {
                const uCnsTinyChain::cChainNode& n = *unit.getGroup(g)->node(i);
                put(&n.mMat, sizeof(KxMatrix44));
                put(&n.mPrevPos, 12);
            }
        }
        for (const uModel::Joint& j : model.mJoints)
            put(&j.mWmat, sizeof(KxMatrix44));
        return out;
    }

    StrandModel model;
    uCnsTinyChain unit;
    uint32_t seed;
    uint32_t frame = 0;
    uint32_t nodeHits = 0;
};

rChainCol* loadShapes()
{
    kx::test::CclWriter w;
    // A sphere between the strands and a capsule across them.
    w.records.push_back({1, 0, rChainCol::KIND_SPHERE, {10.0f, -25.0f, 0.0f}, {}, 6.0f, {}});
    w.records.push_back({StrandModel::number(0, 0),
                         StrandModel::number(2, 0),
                         rChainCol::KIND_CAPSULE,
                         {0, -40, 5},
                         {0, -40, 5},
                         3.0f,
                         {}});
    std::vector<uint8_t> bytes = w.build();
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    auto* shapes = new rChainCol;
    EXPECT_TRUE(shapes->load(&stream));
    return shapes;
}

// Still spheres of moving collision that every chain queries at once.
std::vector<std::unique_ptr<sCollision::Node>> obstacles()
{
    std::vector<std::unique_ptr<sCollision::Node>> out;
    for (const KxVector3& at : {KxVector3{5.0f, -30.0f, 0.0f}, KxVector3{25.0f, -20.0f, 10.0f}}) {
        KxGeomSphere sphere(at, 8.0f);
        out.push_back(std::make_unique<sCollision::Node>(&sphere, 0xFFFFFFFF, 0, nullptr));
    }
    return out;
}

std::vector<std::vector<uint8_t>> simulate(uint32_t threads, rChainCol* shapes, bool chainNodes = true,
                                           uint32_t* nodeHits = nullptr)
{
    sMain main;
    main.setJobThreadNum(threads);
    sCollision collision;
    const std::vector<std::unique_ptr<sCollision::Node>> still = obstacles();
    std::vector<std::unique_ptr<Rig>> rigs;
    for (uint32_t i = 0; i < kModels; ++i)
        rigs.push_back(std::make_unique<Rig>(i, shapes, chainNodes && i % 4 == 0));
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        collision.updateBegin();
        for (auto& rig : rigs)
            main.addJob<&Rig::move>(rig.get());
        main.runJobs();
        for (const auto& node : still)
            collision.getCollider().addNode(node.get(), 1);
        collision.move();
        for (auto& rig : rigs)
            main.addJob<&Rig::evaluate>(rig.get());
        main.runJobs();
        collision.updateEnd();
    }
    std::vector<std::vector<uint8_t>> out;
    for (auto& rig : rigs) {
        out.push_back(rig->snapshot());
        if (nodeHits)
            *nodeHits += rig->nodeHits;
    }
    return out;
}

} // namespace

TEST(TinyChainJobs, ChainsStepAlikeOnAnyNumberOfWorkers)
{
    rChainCol* shapes = loadShapes();
    uint32_t nodeHits = 0;
    const std::vector<std::vector<uint8_t>> first = simulate(1, shapes, true, &nodeHits);
    // The chains moved, differently per model, met the still nodes and
    // stayed finite.
    EXPECT_NE(first[0], first[1]);
    EXPECT_GT(nodeHits, 0u);
    for (const std::vector<uint8_t>& bytes : first) {
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
            float f;
            std::memcpy(&f, bytes.data() + at, 4);
            ASSERT_TRUE(std::isfinite(f)) << at;
        }
    }
    // The registered chains were met.
    EXPECT_NE(first, simulate(1, shapes, false));
    for (uint32_t threads : {1u, 2u, 8u}) {
        const std::vector<std::vector<uint8_t>> again = simulate(threads, shapes);
        for (uint32_t i = 0; i < kModels; ++i)
            EXPECT_EQ(first[i], again[i]) << threads << " workers, model " << i;
    }
    shapes->release();
}
