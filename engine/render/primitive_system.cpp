#include "engine/render/primitive_system.h"

#include <algorithm>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"

KX_DTI_DEFINE(sPrimitive, cSystem, 0, 0)

sPrimitive* sPrimitive::mpInstance = nullptr;

namespace {

// Format capability bit that turns the occlusion-texture inputs on.
constexpr uint32_t kOcclusionVTFCap = 1u << 2;

KxAllocator* tempAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY);
}

} // namespace

sPrimitive::sPrimitive(uint32_t vertexBytes, uint32_t tagBytes)
{
    mpInstance = this;
    mOcclusionVTF = sRender::mpInstance && (sRender::mpInstance->getFormatCaps() & kOcclusionVTFCap);
    create(vertexBytes, tagBytes);
}

sPrimitive::~sPrimitive()
{
    terminate();
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sPrimitive::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mOcclusionVTF", mOcclusionVTF, 3));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mDrawPrimitive", mDrawPrimitive, 2));
    list->addProperty(P::member<P::TYPE_U32>(this, "mDepthDiv", mDepthDiv));
    list->addProperty(P::member<P::TYPE_F32>(this, "mIntensityScale", mIntensityScale));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSceneClampType", mSceneClampType));
    list->addProperty(P::member<P::TYPE_F32>(this, "mSceneClampRange", mSceneClampRange));
    list->addProperty(P::member<P::TYPE_U32>(this, "mPrimModelLtNum", mPrimModelLtNum));
    list->addProperty(P::member<P::TYPE_F32>(this, "mPrimAlphaClip", mPrimAlphaClip));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDepthCmpLimit", mDepthCmpLimit));
    list->addProperty(P::member<P::TYPE_S32>(this, "mPrimStencilFunc", mPrimStencilFunc));
    list->addProperty(P::member<P::TYPE_U8>(this, "mPrimStencilRef", mPrimStencilRef));
    list->addProperty(P::member<P::TYPE_U32>(this, "mScreenPassLayer", mScreenPassLayer));
    list->addProperty(P::member<P::TYPE_F32>(this, "mVolumeScale", mVolumeScale));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mVolumeEnable", mVolumeEnable));
    list->addProperty(P::member<P::TYPE_F32>(this, "mParallaxScale", mParallaxScale));
    list->addProperty(P::member<P::TYPE_U32>(this, "mParallaxMinLoop", mParallaxMinLoop));
    list->addProperty(P::member<P::TYPE_U32>(this, "mParallaxMaxLoop", mParallaxMaxLoop));
    list->addProperty(P::member<P::TYPE_F32>(this, "mParallaxFadeStart", mParallaxFadeStart));
    list->addProperty(P::member<P::TYPE_F32>(this, "mParallaxFadeEnd", mParallaxFadeEnd));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mParallaxEnable", mParallaxEnable));
    list->addProperty(P::member<P::TYPE_F32>(this, "mNearStart", mNearStart));
    list->addProperty(P::member<P::TYPE_F32>(this, "mNearEnd", mNearEnd));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFarStart", mFarStart));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFarEnd", mFarEnd));
    list->addProperty(P::member<P::TYPE_F32>(this, "mRefractZThreshold", mRefractZThreshold));
    list->addProperty(P::member<P::TYPE_F32>(this, "mRefractZBlur", mRefractZBlur));
    list->addProperty(P::member<P::TYPE_U32>(this, "mReductionDist", mReductionDist));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mAutoReduction", mAutoReduction));
    list->addProperty(P::member<P::TYPE_U32>(this, "mScreenLayout", mScreenLayout));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVirtualScrW", mVirtualScrW));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVirtualScrH", mVirtualScrH));
}

uint32_t sPrimitive::begin(cDraw* list, cDraw* const* lists, uint32_t listCount, uint8_t value)
{
    return mpInstance ? mpInstance->beginLayer(list, lists, listCount, value) : 0;
}

uint32_t sPrimitive::draw(cDraw* list, cDraw* const* lists, uint32_t listCount)
{
    return mpInstance ? mpInstance->drawLayer(list, lists, listCount) : 0;
}

cPrim* sPrimitive::setupPrim(cDraw* list, uint32_t pass, const void* owner)
{
    cPrim* prim = list ? getPrim(list->getWorkerNo()) : nullptr;
    if (!prim)
        return nullptr;
    prim->begin(list);
    prim->mPass = pass & 31;
    prim->mOwnerKey = uint32_t(reinterpret_cast<uintptr_t>(owner) >> 8);
    return prim;
}

cPrim* sPrimitive::setupPrimByMode(cDraw* list, uint32_t mode, const void* owner)
{
    return setupPrim(list, mode == 2 ? kScreenPass : kPrimitivePass, owner);
}

uint32_t sPrimitive::allocVertexMemory(uint8_t** outBlock, uint32_t size)
{
    ScopedLock lock(*this);
    ++mBlockGrantNum;
    if (!mpBufferManager) {
        *outBlock = nullptr;
        return 0;
    }
    return mpBufferManager->grant(size, outBlock);
}

uint32_t sPrimitive::allocTexHandles(PrimTexSet** outBlock, uint32_t* outBase, uint32_t count)
{
    ScopedLock lock(*this);
    ++mBlockGrantNum;
    if (!mpTexHandleManager) {
        *outBlock = nullptr;
        *outBase = 0;
        return 0;
    }
    return mpTexHandleManager->grant(count, outBlock, outBase);
}

void sPrimitive::resetFrame()
{
    if (mState != 1)
        return;
    resolveProgramInputs();
    const uint32_t workers = std::clamp(sMain::mpInstance ? sMain::mpInstance->getJobThreadNum() : 1u, 1u, kPrimNum);
    mpTagManager->distribute(mpPrim, workers);
    for (uint32_t i = 0; i < workers; ++i)
        mpPrim[i]->reset();
    for (uint32_t i = workers; i < kPrimNum; ++i) {
        cPrimTagList& list = mpPrim[i]->getTagList();
        list.setStorage(nullptr, nullptr, 0, 0);
        list.reset();
        mpPrim[i]->reset();
    }
    mpTexHandleManager->reset();
    mpBufferManager->reset();
}

uint32_t sPrimitive::beginLayer(cDraw* list, cDraw* const*, uint32_t all, uint8_t value)
{
    if (mState != 1)
        return all ? kFailed : cPrimTagList::kStackFull;
    if (all == 0) {
        cPrim* prim = list ? getPrim(list->getWorkerNo()) : nullptr;
        return prim ? prim->pushLayer(value) : cPrimTagList::kStackFull;
    }
    bool failed = false;
    for (cPrim* prim : mpPrim)
        failed |= prim->pushLayer(value) != 0;
    return failed ? kFailed : 0;
}

uint32_t sPrimitive::drawLayer(cDraw* list, cDraw* const* lists, uint32_t listCount)
{
    if (mState != 1)
        return listCount ? kFailed : cPrimTagList::kStackEmpty;
    resolveProgramInputs();
    KxAllocator* temp = tempAllocator();
    if (listCount == 0 || !lists) {
        cPrim* prim = list ? getPrim(list->getWorkerNo()) : nullptr;
        if (!prim)
            return cPrimTagList::kStackEmpty;
        const uint32_t n = prim->getTagList().getTopNum();
        const cPrim::Layer* layer = prim->getTopLayer();
        auto* keys =
            n && layer && temp ? static_cast<PrimTagKey*>(temp->allocate(n * sizeof(PrimTagKey), 16)) : nullptr;
        if (keys) {
            prim->sortTags(keys);
            const PrimTagKey* sorted = prim->getTagList().getTopKeys();
            std::copy(sorted, sorted + n, keys);
            drawSlice(list, {0, keys, n, layer->mValue});
            temp->free(keys);
        }
        return prim->popLayer();
    }

    listCount = std::min(listCount, kPrimNum);
    const cPrim::Layer* top = mpPrim[0]->getTopLayer();
    const uint8_t layerValue = top ? top->mValue : 0;
    uint64_t total = 0;
    for (cPrim* prim : mpPrim)
        total += prim->getLayerNum() ? prim->getTagList().getTopNum() : 0;
    auto* output =
        total && temp ? static_cast<PrimTagKey*>(temp->allocate(uint32_t(total * sizeof(PrimTagKey)), 16)) : nullptr;
    if (output) {
        const uint32_t n = uint32_t(total);
        sMain* main = sMain::mpInstance;
        uint32_t offset = 0;
        bool queued = false;
        for (uint32_t i = 0; i < kPrimNum; ++i) {
            const cPrimTagList& tags = mpPrim[i]->getTagList();
            const uint32_t count = mpPrim[i]->getLayerNum() ? tags.getTopNum() : 0;
            mMergeRun[i] = {count ? tags.getTopKeys() : nullptr, 0, 0, count};
            if (count == 0)
                continue;
            if (main) {
                main->addJob<&sPrimitive::sortJob>(this, i, output + offset);
                queued = true;
            } else {
                sortJob(i, output + offset);
            }
            offset += count;
        }
        if (queued)
            main->runJobs();
        mergeRuns(mMergeRun, kPrimNum, output, n);
        const uint32_t share = n / listCount;
        for (uint32_t k = 0; k < listCount; ++k) {
            const uint32_t count = k + 1 == listCount ? n - k * share : share;
            mSlice[k] = {k, output + k * share, count, layerValue};
        }
        if (mbParallelDraw && main) {
            mppSliceLists = lists;
            for (uint32_t k = 0; k < listCount; ++k)
                main->addJob<&sPrimitive::drawSliceJob>(this, k);
            main->runJobs();
            mppSliceLists = nullptr;
        } else {
            for (uint32_t k = 0; k < listCount; ++k)
                drawSlice(list, mSlice[k]);
        }
        temp->free(output);
    }
    bool failed = false;
    for (cPrim* prim : mpPrim)
        failed |= prim->popLayer() != 0;
    return failed ? kFailed : 0;
}

void sPrimitive::mergeRuns(MergeRun* runs, uint32_t runCount, PrimTagKey* output, uint32_t n)
{
    // A heap of the runs' current keys; on equal keys the later run is the
    // larger.
    struct Head {
        uint32_t mKey;
        uint32_t mRun;
    };
    auto less = [](const Head& a, const Head& b) { return a.mKey < b.mKey || (a.mKey == b.mKey && a.mRun < b.mRun); };
    Head heap[kPrimNum];
    uint32_t heads = 0;
    for (uint32_t r = 0; r < std::min(runCount, kPrimNum); ++r) {
        if (runs[r].mCursor < runs[r].mCount)
            heap[heads++] = {runs[r].mpKey[runs[r].mCursor].mKey, r};
    }
    std::make_heap(heap, heap + heads, less);
    for (uint32_t i = 0; i < n; ++i) {
        if (heads == 0) {
            // A position without a candidate gets an entry the slice draw
            // skips.
            output[i] = {0, 0xFFFFFFFF};
            continue;
        }
        std::pop_heap(heap, heap + heads, less);
        MergeRun& run = runs[heap[heads - 1].mRun];
        output[i] = run.mpKey[run.mCursor++];
        if (run.mCursor < run.mCount) {
            heap[heads - 1].mKey = run.mpKey[run.mCursor].mKey;
            std::push_heap(heap, heap + heads, less);
        } else {
            --heads;
        }
    }
}

void sPrimitive::sortJob(uint32_t recorder, PrimTagKey* scratch)
{
    mpPrim[recorder]->sortTags(scratch);
}

void sPrimitive::drawSliceJob(uint32_t slice)
{
    drawSlice(mppSliceLists[slice], mSlice[slice]);
}

void sPrimitive::create(uint32_t vertexBytes, uint32_t tagBytes)
{
    ScopedLock lock(*this);
    if (mState == 1)
        return;
    // What a failed attempt left is built again.
    delete mpTexHandleManager;
    delete mpBufferManager;
    delete mpTagManager;
    mpTexHandleManager = new cPrimTexHandleManager(kTexHandleNum);
    mPrimNum = kPrimNum;
    mpBufferManager = new cPrimBufferManager(vertexBytes);
    mpTagManager = new cPrimTagManager(tagBytes);
    if (!mpTexHandleManager || !mpBufferManager || !mpTagManager)
        return;
    for (cPrim*& prim : mpPrim) {
        prim = prim ? prim : new cPrim;
        if (!prim)
            return;
    }
    resetRecorders();
    mState = 1;
    // Recording may start before the first frame reset.
    resetFrame();
}

void sPrimitive::terminate()
{
    ScopedLock lock(*this);
    for (cPrim*& prim : mpPrim) {
        delete prim;
        prim = nullptr;
    }
    delete mpTexHandleManager;
    delete mpBufferManager;
    delete mpTagManager;
    mpTexHandleManager = nullptr;
    mpBufferManager = nullptr;
    mpTagManager = nullptr;
    mState = 2;
}

void sPrimitive::resetRecorders()
{
    for (cPrim* prim : mpPrim) {
        if (prim)
            prim->reset();
    }
}
