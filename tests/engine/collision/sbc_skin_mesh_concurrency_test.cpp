// Several skinned bodies of two owners updated by the registry with four
// job threads: the skinning and refit jobs of all bodies run on the workers
// at once, each writing only its own vertex ranges and tree slots. Over
// three posed frames the results equal the inline update's bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/collision/dynamic_sbc.h"
#include "engine/collision/sbc_skin_mesh.h"
#include "engine/framework/main_system.h"
#include "tests/engine/collision/dynamic_body_fixture.h"
#include "tests/engine/collision/scroll/dsc_writer.h"

using dynamic_body_fixture::Owner;

TEST(SbcSkinMeshConcurrency, BodiesSkinAndRefitOnJobWorkers)
{
    const auto run = [](uint32_t threads) {
        std::optional<sMain> main;
        if (threads) {
            main.emplace();
            main->setJobThreadNum(threads);
            main->updateFrameTimer();
        }
        sCollision system;
        Owner owners[2] = {Owner(2), Owner(2)};
        std::vector<std::unique_ptr<uDynamicSbc>> bodies;
        for (uint32_t i = 0; i < 6; ++i) {
            auto body = std::make_unique<uDynamicSbc>();
            rDynamicSbc* data = dsc_file::load(dsc_file::strip(i % 2 ? 700 : 90, 2, 1 + i % 3));
            body->setOwner(&owners[i % 2].model, data);
            data->release();
            body->setState(cUnit::STATE_ACTIVE);
            body->setMove(true);
            bodies.push_back(std::move(body));
        }
        std::vector<KxVector4> out;
        for (int frame = 0; frame < 3; ++frame) {
            owners[0].pose(1, 0.1f * float(frame), {0, float(frame), 0});
            owners[1].pose(0, -0.2f * float(frame), {float(frame), 0, 0});
            system.move();
            for (const auto& body : bodies) {
                out.insert(out.end(), body->mSkinnedPositions.begin(), body->mSkinnedPositions.end());
                out.push_back(body->mBoxMin);
                out.push_back(body->mBoxMax);
            }
        }
        return out;
    };
    const std::vector<KxVector4> inline0 = run(0);
    const std::vector<KxVector4> four = run(4);
    ASSERT_EQ(four.size(), inline0.size());
    EXPECT_EQ(std::memcmp(four.data(), inline0.data(), four.size() * sizeof(KxVector4)), 0);
}
