#pragma once
#include <cstdint>
#include <memory>

#include "engine/framework/unit.h"

// The base of the filter units that several requesters share per view:
// each frame's requests (a view-slot mask and five sort keys each) are
// gathered, the best few per view drawn, and a unit that gets no request
// for a step ends itself. The effect system creates one per view slot and
// filter kind on demand. How each kind weighs, orders and draws a request
// is the kind's own hook.
class uMultiFilter : public cUnit {
    KX_DTI_DECLARE(uMultiFilter)

public:
    static constexpr uint32_t kKeyNum = 5;
    static constexpr uint32_t kCandidateNum = 4;

    // One request: the view slots (bits 0-7) it is for and its sort keys.
    struct Request {
        uint32_t mViewMask = 0;
        uint32_t mKeys[kKeyNum] = {};
        // The blur filter's extra value.
        uint32_t mExtra = 0;
    };
    // One place of the draw candidates.
    struct Candidate {
        int32_t mIndex = -1;
        int32_t mOrder = 0xFFFF;
        float mWeight = 1.0f;
    };

    uMultiFilter();
    ~uMultiFilter() override;

    // A different capacity drops the old requests and storage and makes
    // room for n (none for 0); the count starts at 0.
    void setRequestCapacity(uint32_t n);
    uint32_t getRequestCapacity() const { return mRequestCapacity; }
    bool hasRequestStorage() const { return mpRequests != nullptr; }
    uint32_t getRequestNum() const { return mRequestNum; }
    const Request* getRequest(uint32_t i) const { return i < mRequestNum ? &mpRequests[i] : nullptr; }
    // Clamped to 1-4.
    void setDrawMax(uint32_t n);
    uint32_t getDrawMax() const { return mDrawMax; }
    // False when the storage is full.
    bool addRequest(const Request& request);

    // The first step only marks itself; every later one empties the
    // requests, and kills the unit when none came since the previous step.
    void move() override;
    // Offers the requests for the view to the candidate table and draws the
    // first draw-maximum candidates, last first.
    void draw(cDraw* list) override;

    // Keeps the best kCandidateNum candidates in place order: the larger
    // first and second key win, then the smaller order, the larger weight
    // and the larger further keys in turn; an empty place always loses.
    static void offerCandidate(Candidate (&table)[kCandidateNum], const Request* requests, const Candidate& offer);

    uint16_t mDrawPass = 5;
    uint32_t mDrawPriority = 1;

protected:
    // The kind's weight of a request in the view being drawn; above 0 to be
    // drawn. The base answers 1 for the views in its mask.
    virtual float getRequestWeight(const Request& request, cDraw* list);
    // The kind's order of a request from the view's depth row
    // (-m02, -m12, -m22, -m32); the base answers 0xFFFF.
    virtual int32_t getRequestOrder(const Request& request, const KxVector4& depthRow);
    // Draws one chosen request; the kinds draw their filter here.
    virtual void drawRequest(cDraw* list, const Request& request) = 0;

private:
    std::unique_ptr<Request[]> mpRequests;
    uint32_t mRequestCapacity = 0;
    uint32_t mRequestNum = 0;
    uint32_t mDrawMax = 1;
    bool mbFirstStepDone = false;
};

// The four kinds the effect system requests; their drawing belongs to the
// post-process filters and is empty until those are built.
class uMultiBlurFilter : public uMultiFilter {
    KX_DTI_DECLARE(uMultiBlurFilter)

protected:
    void drawRequest(cDraw*, const Request&) override {}
};

class uMultiColorCorrectFilter : public uMultiFilter {
    KX_DTI_DECLARE(uMultiColorCorrectFilter)

protected:
    void drawRequest(cDraw*, const Request&) override {}
};

class uMultiGodRaysFilter : public uMultiFilter {
    KX_DTI_DECLARE(uMultiGodRaysFilter)

protected:
    void drawRequest(cDraw*, const Request&) override {}
};

class uMultiBloomFilter : public uMultiFilter {
    KX_DTI_DECLARE(uMultiBloomFilter)

protected:
    void drawRequest(cDraw*, const Request&) override {}
};
