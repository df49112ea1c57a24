#include <atomic>
#include <thread>
#include <vector>

#include "tests/engine/render/instancing_draw_fixture.h"

namespace {

// One object drawn into eight worker lists at once over many frames: the
// record pool, the fades (every list collects with fading) and each
// list's cached record.
class InstancingConcurrency : public InstancingDraw {
protected:
    InstancingConcurrency()
    {
        std::vector<KxMatrix44> m;
        for (uint32_t i = 0; i < 200; ++i)
            m.push_back(instanceAt(float(i % 20) * 30.0f - 300.0f, 0, -float(i / 20) * 120.0f - 20.0f));
        object.addGroup(0, m.data(), uint32_t(m.size()));
        object.mClusterSize = 500.0f;
        object.setLodDistance({300, 800});
        object.mUseBillboard = true;
        object.mLodBillboardDistance = 200.0f;
        mMainTags.resize(1u << 18);
    }
    // Splits the main list into the eight workers (worker numbers 0-7).
    void split()
    {
        mMain.beginList(mMainTags.data(), uint32_t(mMainTags.size()));
        mMain.setLayerMask(1);
        cDraw* workers[kListNum];
        for (uint32_t i = 0; i < kListNum; ++i)
            workers[i] = &mLists[i];
        mMain.splitLists(workers, kListNum);
    }
    void camera(cDraw& list, float z)
    {
        KxMatrix44 view, projection;
        view.lookAt({0, 0, z}, {0, 0, z - 1}, {0, 1, 0});
        projection.setPerspective(1.0f, 100000.0f, 1.5707964f, 1.0f);
        list.setCamera(view, projection, {0, 0, 256, 256}, 100000.0f);
        list.setTechniqueId(mBuilder.id(mTechnique));
        list.setIndexBuffer(mIndices);
        list.setVertexStream(mVertices, 32, 0);
    }

    cInstancingFromMatrices object;
    cDraw mMain;
    std::vector<cDraw::Tag> mMainTags;
};

TEST_F(InstancingConcurrency, OneObjectDrawnByEightWorkers)
{
    std::atomic<uint32_t> draws = 0;
    for (uint32_t frame = 0; frame < 30; ++frame) {
        split();
        std::vector<std::thread> threads;
        for (uint32_t w = 0; w < kListNum; ++w) {
            threads.emplace_back([&, w] {
                cDraw& list = mLists[w];
                camera(list, -float(frame * 20 + w * 5));
                object.invalidateCache(&list);
                for (int pass = 0; pass < 3; ++pass) {
                    if (!object.beginDraw(&list, -1, pass > 0))
                        continue;
                    object.drawPart(&list, {0x7, 36, 0, 0});
                    object.drawBillboards(&list);
                    object.storeCache(&list);
                    object.endDraw(&list);
                    draws.fetch_add(1);
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        render().endFrame();
        render().beginFrame();
    }
    EXPECT_EQ(draws.load(), 30u * kListNum * 3) << "every pass of every list drew";
    EXPECT_EQ(cInstancingCulling::getPoolUseCount(), 0u);
    // Fade levels stay within 0-15 whatever the order of the collections.
    for (const cInstancingDynamic::Cluster* c = object.getClusters(); c; c = c->mpNext)
        for (uint32_t i = 0; i < c->mCount; ++i)
            for (uint32_t k = 0; k < 4; ++k)
                EXPECT_LE(c->mpInstances[i].getFade(k), 15u);
}

// More draws in progress than records: the extra ones answer false at once.
TEST_F(InstancingConcurrency, MoreDrawsThanRecordsAnswerFalse)
{
    split();
    std::atomic<uint32_t> begun = 0;
    std::vector<std::unique_ptr<cDraw>> lists;
    std::vector<cDraw::Tag> tags(64 * 48);
    for (uint32_t i = 0; i < 48; ++i) {
        lists.push_back(std::make_unique<cDraw>());
        lists.back()->beginList(tags.data() + i * 64, 64);
        camera(*lists.back(), 0);
        lists.back()->setLayerMask(4);
    }
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (uint32_t i = t * 6; i < t * 6 + 6; ++i)
                begun += object.beginDraw(lists[i].get(), 1, false);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(begun.load(), cInstancingCulling::kPoolSize);
    for (auto& list : lists)
        object.endDraw(list.get());
    EXPECT_EQ(cInstancingCulling::getPoolUseCount(), 0u);
}

} // namespace
