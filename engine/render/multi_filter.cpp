#include "engine/render/multi_filter.h"

#include <algorithm>
#include <new>

#include "engine/render/draw.h"

KX_DTI_DEFINE_ABSTRACT(uMultiFilter, cUnit, 0, 0)
KX_DTI_DEFINE(uMultiBlurFilter, uMultiFilter, 0, 0)
KX_DTI_DEFINE(uMultiColorCorrectFilter, uMultiFilter, 0, 0)
KX_DTI_DEFINE(uMultiGodRaysFilter, uMultiFilter, 0, 0)
KX_DTI_DEFINE(uMultiBloomFilter, uMultiFilter, 0, 0)

uMultiFilter::uMultiFilter() = default;

uMultiFilter::~uMultiFilter() = default;

void uMultiFilter::setRequestCapacity(uint32_t n)
{
    if (n == mRequestCapacity)
        return;
    mpRequests.reset(n ? new (std::nothrow) Request[n] : nullptr);
    mRequestCapacity = mpRequests ? n : 0;
    mRequestNum = 0;
}

void uMultiFilter::setDrawMax(uint32_t n)
{
    mDrawMax = std::clamp<uint32_t>(n, 1, kCandidateNum);
}

bool uMultiFilter::addRequest(const Request& request)
{
    if (!mpRequests || mRequestNum >= mRequestCapacity)
        return false;
    mpRequests[mRequestNum++] = request;
    return true;
}

void uMultiFilter::move()
{
    if (!mbFirstStepDone) {
        mbFirstStepDone = true;
        return;
    }
    if (mRequestNum != 0) {
        mRequestNum = 0;
        return;
    }
    kill();
}

float uMultiFilter::getRequestWeight(const Request& request, cDraw* list)
{
    return (request.mViewMask >> list->getView()) & 1 ? 1.0f : 0.0f;
}

int32_t uMultiFilter::getRequestOrder(const Request&, const KxVector4&)
{
    return 0xFFFF;
}

void uMultiFilter::offerCandidate(Candidate (&table)[kCandidateNum], const Request* requests, const Candidate& offer)
{
    // Does the offer beat the entry at place p?
    auto beats = [&](const Candidate& entry) {
        if (entry.mIndex < 0)
            return true;
        const Request& a = requests[offer.mIndex];
        const Request& b = requests[entry.mIndex];
        for (uint32_t k = 0; k < 2; ++k) {
            if (a.mKeys[k] != b.mKeys[k])
                return a.mKeys[k] > b.mKeys[k];
        }
        if (offer.mOrder != entry.mOrder)
            return offer.mOrder < entry.mOrder;
        if (offer.mWeight != entry.mWeight)
            return offer.mWeight > entry.mWeight;
        for (uint32_t k = 2; k < kKeyNum; ++k) {
            if (a.mKeys[k] != b.mKeys[k])
                return a.mKeys[k] > b.mKeys[k];
        }
        return false;
    };
    for (uint32_t p = 0; p < kCandidateNum; ++p) {
        if (!beats(table[p]))
            continue;
        for (uint32_t q = kCandidateNum - 1; q > p; --q)
            table[q] = table[q - 1];
        table[p] = offer;
        return;
    }
}

void uMultiFilter::draw(cDraw* list)
{
    if (!mpRequests || mRequestNum == 0 || !list)
        return;
    KxVector4 depthRow;
    if (const KxMatrix44* view = list->getViewMatrix())
        depthRow = {-view->m[0][2], -view->m[1][2], -view->m[2][2], -view->m[3][2]};
    Candidate table[kCandidateNum];
    for (uint32_t i = 0; i < mRequestNum; ++i) {
        const float weight = getRequestWeight(mpRequests[i], list);
        if (weight > 0.0f)
            offerCandidate(table, mpRequests.get(), {int32_t(i), getRequestOrder(mpRequests[i], depthRow), weight});
    }
    for (uint32_t p = mDrawMax; p-- > 0;) {
        if (table[p].mIndex >= 0)
            drawRequest(list, mpRequests[table[p].mIndex]);
    }
}
