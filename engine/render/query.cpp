#include "engine/render/query.h"

#include "engine/render/render_system.h"

KX_DTI_DEFINE(nDraw::Query, nDraw::Buffer, 0, 0)
KX_DTI_DEFINE(nDraw::OcclusionQuery, nDraw::Query, 0, 0)

namespace nDraw {

namespace gfx = platform::gfx;

Query::Query(uint32_t kind) : Buffer(USAGE_RENDER_TARGET), mKind(kind)
{
    createQueries();
    if (mpQuery[0])
        mDataSize = mpQuery[0]->getDataSize();
}

Query::~Query()
{
    releaseDevice();
}

void Query::createQueries()
{
    gfx::Device* device = sRender::mpInstance ? sRender::mpInstance->getDevice() : nullptr;
    if (!device || device->createQuery(gfx::QueryType::Occlusion, nullptr) != gfx::Result::Ok) {
        for (gfx::Query*& query : mpQuery)
            query = nullptr;
        return;
    }
    for (gfx::Query*& query : mpQuery)
        sRender::checkResult(device->createQuery(gfx::QueryType::Occlusion, &query),
                             "IRender->getDevice()->CreateQuery(D3DQUERYTYPE_OCCLUSION,&mpQuery[i])");
}

void Query::begin()
{
    if (mBegun || !mpQuery[mWriteIndex] || (mWriteIndex + 1) % kSlots == mReadIndex)
        return;
    mpQuery[mWriteIndex]->issue(gfx::ISSUE_BEGIN);
    mBegun = true;
}

void Query::end()
{
    if (!mBegun || !mpQuery[mWriteIndex])
        return;
    mpQuery[mWriteIndex]->issue(gfx::ISSUE_END);
    mFrame[mWriteIndex] = sRender::mpInstance ? int32_t(sRender::mpInstance->getFrame()) : 0;
    mWriteIndex = (mWriteIndex + 1) % kSlots;
    mBegun = false;
}

uint32_t Query::getResult(int32_t* frame)
{
    if (!mpQuery[mReadIndex] || mReadIndex == mWriteIndex)
        return kNoResult;
    uint32_t count = 0;
    if (mpQuery[mReadIndex]->getData(&count, mDataSize, 0) != gfx::Result::Ok)
        return kNoResult;
    if (frame)
        *frame = mFrame[mReadIndex];
    mReadIndex = (mReadIndex + 1) % kSlots;
    return count;
}

void Query::releaseDevice()
{
    for (gfx::Query*& query : mpQuery) {
        if (query)
            query->release();
        query = nullptr;
    }
}

void Query::restoreDevice()
{
    Buffer::restoreDevice();
    if (!mpQuery[0])
        createQueries();
}

} // namespace nDraw
