#include "engine/collision/collision_param.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/collision/cast_info.h"

namespace {

using Param = sCollision::Param;

// Counts notifications and filter calls; the filter passes hits whose user
// value is even.
class HitSink : public KxObject {
public:
    bool onHit(sCollision::SbcInfo* hit, uint32_t user)
    {
        ++hits;
        lastHit = hit;
        lastUser = user;
        return true;
    }
    bool onHitEx(sCollision::ScrCollisionInfo* query, sCollision::SbcInfo* hit, uint32_t user)
    {
        ++hitsEx;
        lastQuery = query;
        lastHit = hit;
        lastUser = user;
        return true;
    }
    bool filter(sCollision::SbcInfo*, uint32_t user)
    {
        ++filtered;
        return user % 2 == 0;
    }

    int hits = 0;
    int hitsEx = 0;
    int filtered = 0;
    sCollision::SbcInfo* lastHit = nullptr;
    sCollision::ScrCollisionInfo* lastQuery = nullptr;
    uint32_t lastUser = 0;
};

const Param::HitFunc kOnHit = static_cast<Param::HitFunc>(&HitSink::onHit);
const Param::HitFuncEx kOnHitEx = static_cast<Param::HitFuncEx>(&HitSink::onHitEx);
const Param::FilterFunc kFilter = static_cast<Param::FilterFunc>(&HitSink::filter);

// A parameter whose every member differs from the defaults.
Param changedParam(HitSink* sink)
{
    Param p(1, 2, 0, 0, 3, 0, 1, 4, 5, false);
    p.mIgnoreOwner = 6;
    p.mTargetFlags = 7;
    p.mpHitObject = sink;
    p.mpHitFunc = kOnHit;
    p.mpHitFuncEx = kOnHitEx;
    p.mHitUserValue = 8;
    p.mpFilterObject = sink;
    p.mpFilterFunc = kFilter;
    p.mFilterUserValue = 9;
    p.mIgnoreKind = Param::IGNORE_DYNAMIC_SBC;
    p.mpIgnoreObject = sink;
    p.mbParallelEdgeHits = true;
    p.mRetryCount = 10;
    p.mSkinWidth = 11;
    p.mShapeKind = Param::SHAPE_SWEPT_SPHERE;
    p.mSphere = {1, 2, 3, 4};
    p.mbMoveOption6 = true;
    p.mbConvexOption = false;
    p.mbSearchDynamicSbc = false;
    return p;
}

TEST(CollisionParam, StandardArgumentsGiveTheDefaults)
{
    const Param p(0x7FFFFFFF, 0x3FFFFFFF, 0, 0, 10, 0, 1, 1, 0, true);
    struct Case {
        const char* what;
        double actual;
        double expected;
    };
    const Case cases[] = {
        {"type mask", double(p.mTypeMask), 0x7FFFFFFF},
        {"group mask: group 0 only", double(p.mGroupMask), 1},
        {"attribute mask", double(p.mAttributeMask), 0x3FFFFFFF},
        {"ignore owner", double(p.mIgnoreOwner), 0},
        {"target flags: every kind", double(p.mTargetFlags), 15},
        {"hit user value", double(p.mHitUserValue), 0},
        {"ignore kind", double(p.mIgnoreKind), 0},
        {"move flags", double(p.mMoveFlags), 0},
        {"iterations", double(p.mMaxIterations), 10},
        {"retries", double(p.mRetryCount), 3},
        {"skin width", double(p.mSkinWidth), 0.1f},
        {"epsilon", double(p.mEpsilon), 0.001f},
        {"step height", double(p.mStepHeight), 5.0f},
        {"slide distance", double(p.mSlideDistance), 0.1f},
        {"slide radius squared", double(p.mSlideRadiusSq), 0.25f},
        {"sweep margin", double(p.mSweepMargin), 0},
        {"shape kind", double(p.mShapeKind), 0},
        {"option 0", double(p.mbMoveOption0), 0},
        {"option 3", double(p.mbMoveOption3), 1},
        {"option 6", double(p.mbMoveOption6), 0},
        {"convex option", double(p.mbConvexOption), 1},
        {"search geometry units", double(p.mbSearchGeometryUnits), 1},
        {"search moving static units", double(p.mbSearchDynamicSbc), 1},
        {"option 7", double(p.mbMoveOption7), 0},
        {"option 8", double(p.mbMoveOption8), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
    EXPECT_EQ(p.mpHitObject, nullptr);
    EXPECT_EQ(p.mpHitFunc, nullptr);
    EXPECT_EQ(p.mpHitFuncEx, nullptr);
    EXPECT_EQ(p.mpFilterObject, nullptr);
    EXPECT_EQ(p.mpIgnoreObject, nullptr);
    EXPECT_FALSE(p.isLineSegment());
    EXPECT_FALSE(p.isSweptSphere());
}

TEST(CollisionParam, TypeRecordBuildsTheStandardParameter)
{
    std::unique_ptr<KxObject> object(Param::DTI().createInstance());
    ASSERT_NE(object, nullptr);
    auto* p = static_cast<Param*>(object.get());
    EXPECT_EQ(p->getDTI(), &Param::DTI());
    EXPECT_EQ(p->mTypeMask, 0x7FFFFFFFu);
    EXPECT_EQ(p->mAttributeMask, 0x3FFFFFFFu);
    EXPECT_EQ(p->mGroupMask, 1u);
    EXPECT_EQ(p->mMaxIterations, 10);
    EXPECT_TRUE(p->mbMoveOption3);
}

TEST(CollisionParam, AssignmentKeepsThreeMembersThatCopyingTakes)
{
    HitSink sink;
    const Param source = changedParam(&sink);

    const Param copied(source);
    EXPECT_EQ(copied.mIgnoreOwner, 6u);
    EXPECT_EQ(copied.mpHitFuncEx, kOnHitEx);
    EXPECT_TRUE(copied.mbMoveOption6);

    Param assigned;
    assigned.mIgnoreOwner = 42;
    assigned = source;
    EXPECT_EQ(assigned.mIgnoreOwner, 42u);
    EXPECT_EQ(assigned.mpHitFuncEx, nullptr);
    EXPECT_FALSE(assigned.mbMoveOption6);

    // Everything else follows the source in both.
    for (const Param* p : {&copied, static_cast<const Param*>(&assigned)}) {
        EXPECT_EQ(p->mTypeMask, 1u);
        EXPECT_EQ(p->mAttributeMask, 2u);
        EXPECT_EQ(p->mMaxIterations, 3);
        EXPECT_EQ(p->mGroupMask, 4u);
        EXPECT_EQ(p->mMoveFlags, 5u);
        EXPECT_FALSE(p->mbMoveOption3);
        EXPECT_EQ(p->mTargetFlags, 7u);
        EXPECT_EQ(p->mpHitObject, &sink);
        EXPECT_EQ(p->mpHitFunc, kOnHit);
        EXPECT_EQ(p->mHitUserValue, 8u);
        EXPECT_EQ(p->mpFilterFunc, kFilter);
        EXPECT_EQ(p->mFilterUserValue, 9u);
        EXPECT_EQ(p->mIgnoreKind, Param::IGNORE_DYNAMIC_SBC);
        EXPECT_TRUE(p->mbParallelEdgeHits);
        EXPECT_EQ(p->mRetryCount, 10);
        EXPECT_EQ(p->mSkinWidth, 11.0f);
        EXPECT_TRUE(p->isSweptSphere());
        EXPECT_EQ(p->getSphere()->w, 4.0f);
        EXPECT_FALSE(p->mbConvexOption);
        EXPECT_FALSE(p->mbSearchDynamicSbc);
        EXPECT_EQ(p->getDTI(), &Param::DTI());
    }
}

TEST(CollisionParam, Setters)
{
    struct Case {
        const char* what;
        void (*apply)(Param&);
        uint32_t moveFlags;
        float stepHeight;
        bool option4;
        bool option5;
    };
    const Case cases[] = {
        {"sweep without ground probe keeps bit 30 clear", [](Param& p) { p.setSweepMode(false, 0.3f); }, 0x80000000, 0,
         true, false},
        {"sweep without ground probe keeps a set bit 30",
         [](Param& p) {
             p.mMoveFlags = 0x40000000;
             p.setSweepMode(false, 0.3f);
         },
         0xC0000000, 0, true, false},
        {"sweep with ground probe",
         [](Param& p) {
             p.mbMoveOption4 = p.mbMoveOption5 = true;
             p.setSweepMode(true, 0.3f);
         },
         0xC0000000, 0, false, false},
        {"move flags kept without sweep mode", [](Param& p) { p.setMoveFlags(0x1234, true); }, 0x1234, 5, false, false},
        {"move flags keep sweep mode",
         [](Param& p) {
             p.mMoveFlags = 0x80000000;
             p.setMoveFlags(0x1234, true);
         },
         0x80001234, 5, false, false},
        {"move flags drop sweep mode",
         [](Param& p) {
             p.mMoveFlags = 0x80000000;
             p.setMoveFlags(0x1234, false);
         },
         0x1234, 5, false, false},
        {"slide adds its bit", [](Param& p) { p.setSlide(0.1f, 2.0f); }, 0x20000000, 5, false, false},
    };
    for (const Case& c : cases) {
        Param p;
        c.apply(p);
        EXPECT_EQ(p.mMoveFlags, c.moveFlags) << c.what;
        EXPECT_EQ(p.mStepHeight, c.stepHeight) << c.what;
        EXPECT_EQ(p.mbMoveOption4, c.option4) << c.what;
        EXPECT_EQ(p.mbMoveOption5, c.option5) << c.what;
    }

    Param sweep;
    sweep.mSkinWidth = 3.0f;
    sweep.setSweepMode(false, 0.25f);
    EXPECT_EQ(sweep.mSkinWidth, 0.1f);
    EXPECT_EQ(sweep.mSweepMargin, 0.25f);

    Param slide;
    slide.setSlide(0.5f, 2.0f);
    EXPECT_EQ(slide.mSlideDistance, 0.5f);
    EXPECT_EQ(slide.mSlideRadiusSq, 4.0f);

    Param filter;
    filter.mbSearchGeometryUnits = false;
    filter.setFilter(0xFFFFFFFF, 0x40001000, 0, 99);
    EXPECT_EQ(filter.mTypeMask, 0xFFFFFFFFu);
    EXPECT_EQ(filter.mAttributeMask, 0x40001000u);
    EXPECT_EQ(filter.mGroupMask, 0u);
    EXPECT_TRUE(filter.mbSearchGeometryUnits);

    Param segment;
    KxLineSegment s{{1, 2, 3}, {4, 5, 6}};
    s.p0.w = 7.0f;
    segment.setLineSegment(s, true, false);
    EXPECT_TRUE(segment.isLineSegment());
    EXPECT_EQ(segment.getSegment()[0].x, 1.0f);
    EXPECT_EQ(segment.getSegment()[0].w, 0.0f);
    EXPECT_EQ(segment.getSegment()[1].z, 6.0f);
    EXPECT_TRUE(segment.mbMoveOption0);
    EXPECT_FALSE(segment.mbMoveOption1);
}

TEST(CollisionParam, NotifyHitPrefersTheFirstFunctionAndNeedsAnObject)
{
    sCollision::SbcInfo hit;
    sCollision::ScrCollisionInfo query;
    struct Case {
        const char* what;
        bool object;
        bool func;
        bool funcEx;
        int hits;
        int hitsEx;
    };
    const Case cases[] = {
        {"both functions: the first", true, true, true, 1, 0},
        {"only the second", true, false, true, 0, 1},
        {"no function", true, false, false, 0, 0},
        {"no object, functions given", false, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        HitSink sink;
        Param p;
        p.setHitCallback(c.object ? &sink : nullptr, c.func ? kOnHit : nullptr, 77);
        p.mpHitFuncEx = c.funcEx ? kOnHitEx : nullptr;
        p.notifyHit(&query, &hit);
        EXPECT_EQ(sink.hits, c.hits) << c.what;
        EXPECT_EQ(sink.hitsEx, c.hitsEx) << c.what;
        if (c.hits + c.hitsEx > 0) {
            EXPECT_EQ(sink.lastHit, &hit) << c.what;
            EXPECT_EQ(sink.lastUser, 77u) << c.what;
        }
        if (c.hitsEx > 0) {
            EXPECT_EQ(sink.lastQuery, &query) << c.what;
        }
    }

    // Switching notification off leaves the second function in place.
    Param p;
    p.mpHitFuncEx = kOnHitEx;
    p.setHitCallback(nullptr, nullptr, 0);
    EXPECT_EQ(p.mpHitFuncEx, kOnHitEx);
}

TEST(CollisionParam, FilterHitVetoesOnlyThroughItsObject)
{
    HitSink sink;
    sCollision::SbcInfo hit;
    Param p;
    EXPECT_TRUE(p.filterHit(&hit));
    p.setFilterCallback(&sink, kFilter, 2);
    EXPECT_TRUE(p.filterHit(&hit));
    p.mFilterUserValue = 3;
    EXPECT_FALSE(p.filterHit(&hit));
    EXPECT_EQ(sink.filtered, 2);
}

} // namespace
