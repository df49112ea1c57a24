#include "engine/ai/subsystem/ai_sv_fov_scan_scheduler.h"

#include "engine/ai/subsystem/ai_fov_handler.h"
#include "engine/core/property/property_list.h"

namespace nAISubsystem {

KX_DTI_DEFINE_RECORD(cAISvFOVScanScheduler, "nAISubsystem::cAISvFOVScanScheduler", cAIService, 0, 0,
                     KxDTIFor<cAISvFOVScanScheduler>)

using P = KxProperty;

cAISvFOVScanScheduler::~cAISvFOVScanScheduler()
{
    while (mpFirstHandler)
        unregisterHandler(mpFirstHandler);
}

void cAISvFOVScanScheduler::registerProperties(KxPropertyList* list)
{
    cAIService::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mScanPerFrame", mScanPerFrame));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &cAISvFOVScanScheduler::getHandlerObject, nullptr,
                                  &cAISvFOVScanScheduler::getHandlerCount>(this, "mHanderList", KX_PROP_ARRAY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mLastScanHandlerNum", mLastScanHandlerNum));
}

uint32_t cAISvFOVScanScheduler::getHandlerNum() const
{
    return nAI::linkedCount(mpFirstHandler, &cAIFOVHandler::mpNextHandler);
}

KxObject* cAISvFOVScanScheduler::getHandlerObject(uint32_t i)
{
    return nAI::linkedAt(mpFirstHandler, &cAIFOVHandler::mpNextHandler, i);
}

void cAISvFOVScanScheduler::registerHandler(cAIFOVHandler* handler)
{
    if (!handler)
        return;
    lock();
    handler->mpPrevHandler = mpLastHandler;
    handler->mpNextHandler = nullptr;
    (mpLastHandler ? mpLastHandler->mpNextHandler : mpFirstHandler) = handler;
    mpLastHandler = handler;
    handler->mpScheduler = this;
    unlock();
}

void cAISvFOVScanScheduler::unregisterHandler(cAIFOVHandler* handler)
{
    if (!handler || handler->mpScheduler != this)
        return;
    lock();
    if (mpScanCursor == handler)
        mpScanCursor = handler->mpNextHandler;
    (handler->mpPrevHandler ? handler->mpPrevHandler->mpNextHandler : mpFirstHandler) = handler->mpNextHandler;
    (handler->mpNextHandler ? handler->mpNextHandler->mpPrevHandler : mpLastHandler) = handler->mpPrevHandler;
    handler->mpPrevHandler = handler->mpNextHandler = nullptr;
    handler->mpScheduler = nullptr;
    unlock();
}

void cAISvFOVScanScheduler::startup()
{
    mpScanCursor = nullptr;
    mLastScanHandlerNum = 0;
}

cAIFOVHandler* cAISvFOVScanScheduler::nextOf(cAIFOVHandler* handler) const
{
    return handler->mpNextHandler ? handler->mpNextHandler : mpFirstHandler;
}

void cAISvFOVScanScheduler::update()
{
    if (!mpFirstHandler)
        return;
    if (mpScanCursor) {
        cAIFOVHandler* h = mpScanCursor;
        for (uint32_t i = 0; i < mLastScanHandlerNum; ++i) {
            h->mDoScan = false;
            h = nextOf(h);
        }
        mpScanCursor = h;
    } else {
        mpScanCursor = mpFirstHandler;
    }
    const uint32_t count = getHandlerNum();
    const uint32_t n = mScanPerFrame < count ? mScanPerFrame : count;
    cAIFOVHandler* h = mpScanCursor;
    for (uint32_t i = 0; i < n; ++i) {
        h->mDoScan = true;
        h = nextOf(h);
    }
    mLastScanHandlerNum = n;
}

} // namespace nAISubsystem
