// The render system's frame pipeline: frame begin and end, the rendering
// thread one frame behind and the sweep of deferred deletions.
#include <algorithm>
#include <cstring>

#include "engine/core/object/assert.h"
#include "engine/framework/app.h"
#include "engine/framework/main_system.h"
#include "engine/framework/sync_point.h"
#include "engine/render/draw_resource.h"
#include "engine/render/external_region.h"
#include "engine/render/query.h"
#include "engine/render/render_system.h"
#include "engine/render/scene_system.h"
#include "engine/render/vertex_buffer.h"

namespace {

using platform::gfx::Result;

} // namespace

void sRender::beginFrame()
{
    mFrameStart = std::chrono::steady_clock::now();
    if (sScene* scene = sScene::mpInstance)
        scene->clearJointRowFlags();
    cSyncPointScope syncPoint(5);
    // A skipped frame is still being submitted: this frame records nothing
    // new into either half.
    if (mbInFrame)
        return;
    if (mbGammaDirty) {
        mbGammaDirty = false;
        setGammaRamp(1.0f / mGamma);
    }
    mFramesInFlight = mbParallelRendering ? 2 : 1;
    mFrame.fetch_add(1, std::memory_order_acq_rel);
    flipFrameSide();
    mbInFrame = true;
    mbRenderingActive = mbParallelRendering;
    if (mbRenderingActive) {
        if (!mRenderThread) {
            mRenderThread.emplace(&sRender::renderThreadMain, this, 0, "Render");
            mRenderThread->resume();
        }
        mDoneEvent.reset();
        mStartEvent.set();
    }
    if (sScene* scene = sScene::mpInstance)
        scene->beginJointMatrices();
    lockDynamicBuffers();
}

bool sRender::createDynamicBuffers(uint32_t vertexBytes, uint32_t indexBytes)
{
    if (mpVertexBuffer[0] || !mpDevice)
        return false;
    for (uint32_t i = 0; i < 3; ++i) {
        mpVertexBuffer[i] = new nDraw::VertexBuffer(vertexBytes, nDraw::USAGE_DYNAMIC);
        mpIndexBuffer[i] = new nDraw::IndexBuffer(indexBytes, nDraw::USAGE_DYNAMIC);
    }
    mTempVertexBufPt.setLimit(vertexBytes);
    mTempIndexBufPt.setLimit(indexBytes / 2);
    return true;
}

void sRender::lockDynamicBuffers()
{
    if (!mpVertexBuffer[0])
        return;
    const uint32_t slot = getFrame() % 3;
    mpVertexLock = static_cast<std::byte*>(mpVertexBuffer[slot]->lock(nDraw::LOCK_DISCARD));
    mpIndexLock = static_cast<uint16_t*>(mpIndexBuffer[slot]->lock(nDraw::LOCK_DISCARD));
}

void sRender::unlockDynamicBuffers()
{
    const uint32_t slot = getFrame() % 3;
    if (mpVertexLock)
        mpVertexBuffer[slot]->unlock();
    if (mpIndexLock)
        mpIndexBuffer[slot]->unlock();
    mpVertexLock = nullptr;
    mpIndexLock = nullptr;
}

void* sRender::allocVertexMemory(uint32_t bytes)
{
    if (!mpVertexLock)
        return nullptr;
    const uint32_t offset = mTempVertexBufPt.take(bytes);
    return offset == nDraw::FrameMemory::kNone ? nullptr : mpVertexLock + offset;
}

uint16_t* sRender::allocIndexMemory(uint32_t count)
{
    if (!mpIndexLock)
        return nullptr;
    const uint32_t offset = mTempIndexBufPt.take(count);
    return offset == nDraw::FrameMemory::kNone ? nullptr : mpIndexLock + offset;
}

uint32_t sRender::renderThreadMain(void* self)
{
    auto* render = static_cast<sRender*>(self);
    for (;;) {
        render->mStartEvent.wait();
        if (render->mbQuit.load())
            return 0;
        if (render->getDisplayChange() == 0)
            render->submitTimed(render->mFrameSide ^ 1);
        render->mDoneEvent.set();
    }
}

void sRender::submitTimed(uint32_t side)
{
    const auto start = std::chrono::steady_clock::now();
    submitList(side);
    waitGpuIdle();
    mRenderTicks.store((std::chrono::steady_clock::now() - start).count(), std::memory_order_relaxed);
}

void sRender::completeSubmission()
{
    if (!mbRenderingActive) {
        if (getDisplayChange() == 0)
            submitTimed(mFrameSide);
    } else {
        mDoneEvent.wait();
    }
    mbInFrame = false;
}

void sRender::endFrame()
{
    if (mbParallelRendering && mbInFrame && mbFrameSkip && mbRenderingActive) {
        const float fps = sMain::mpInstance && sMain::mpInstance->getFps() > 0 ? sMain::mpInstance->getFps() : 60.0f;
        const auto budget = std::chrono::duration<double, std::milli>(1000.0 / fps);
        bool done = false;
        while (!done && std::chrono::steady_clock::now() - mFrameStart < budget)
            done = mDoneEvent.wait(0);
        if (!done && !mDoneEvent.wait(0))
            return; // nothing presented; the next frame checks again
        mbInFrame = false;
    } else if (mbInFrame) {
        completeSubmission();
    }
    presentDisplays(true);
    unlockDynamicBuffers();
    if (sScene* scene = sScene::mpInstance)
        scene->endJointMatrices();
    {
        std::lock_guard guard(mListLock);
        presentRegions();
    }
    sweepDeferred(false);
}

void sRender::flushFrame()
{
    if (mbInFrame)
        completeSubmission();
}

void sRender::presentDisplays(bool frame)
{
    // Nothing is shown while a change waits for the display check.
    if (!mpDevice || getDisplayChange() != 0)
        return;
    const Result result = mpDevice->present(nullptr, nullptr, 0);
    if (result == Result::DeviceLost)
        requestDisplayChange(DISPLAY_DEVICE_LOST);
    else if (frame)
        checkResult(result, "present_result");
    for (uint32_t i = 1; i < mDisplayNum; ++i)
        if (mDisplay[i].pSwapChain)
            mDisplay[i].pSwapChain->present(nullptr, nullptr, mDisplay[i].window, 0);
}

void sRender::presentRegions()
{
    for (nDraw::ExternalRegion* region : mRegions)
        region->present();
}

void sRender::present()
{
    // The main thread may hold the lock while it waits for this thread to
    // serve its request: serve it, then try again.
    std::unique_lock lock(mListLock, std::try_to_lock);
    while (!lock.owns_lock()) {
        sApp* app = sApp::mpInstance;
        if (!app || !app->serviceUIThreadRequest())
            platform::Thread::sleep(0);
        lock.try_lock();
    }
    // Under the lock: the display check changes the extra chains under it.
    presentDisplays(false);
    presentRegions();
}

void sRender::addRegion(nDraw::ExternalRegion* region)
{
    std::lock_guard guard(mListLock);
    mRegions.push_back(region);
}

void sRender::removeRegion(nDraw::ExternalRegion* region)
{
    std::lock_guard guard(mListLock);
    std::erase(mRegions, region);
}

void sRender::reset()
{
    if (mbInFrame) {
        completeSubmission();
        presentDisplays(true);
    }
    for (uint32_t side = 0; side < 2; ++side) {
        mpSubmitTags[side] = nullptr;
        mSubmitTagNum[side] = 0;
    }
    sweepDeferred(true);
}

void sRender::sweepDeferred(bool all)
{
    const int32_t frame = int32_t(getFrame());
    std::vector<nDraw::Resource*> due;
    {
        std::lock_guard guard(mListLock);
        auto keep = std::stable_partition(mDeferred.begin(), mDeferred.end(),
                                          [&](nDraw::Resource* r) { return !all && r->getRefFrame() >= frame; });
        due.assign(keep, mDeferred.end());
        mDeferred.erase(keep, mDeferred.end());
    }
    // Outside the lock: destructors unregister themselves under it.
    for (nDraw::Resource* resource : due)
        delete resource;
}

void sRender::waitGpuIdle()
{
    if (!mpDevice || mbSLI)
        return;
    platform::gfx::Query* query = nullptr;
    checkResult(mpDevice->createQuery(platform::gfx::QueryType::Event, &query),
                "pd->CreateQuery(D3DQUERYTYPE_EVENT, &pq)");
    if (!query)
        return;
    query->issue(platform::gfx::ISSUE_END);
    while (query->getData(nullptr, 0, platform::gfx::GETDATA_FLUSH) == Result::NotReady)
        platform::Thread::sleep(0);
    query->release();
}
