#include "engine/effect/effect_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/effect/effect_2d.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/simple_effect.h"
#include "engine/framework/app.h"
#include "engine/framework/app_item.h"
#include "engine/render/material_std.h"
#include "tests/engine/core/base/test_allocator.h"
#include "tests/engine/framework/unit_fixture.h"

namespace {

std::vector<std::string> propertyNames(sEffect& e)
{
    KxPropertyList list;
    e.registerProperties(&list);
    std::vector<std::string> names;
    for (KxProperty* p = list.getTail(); p; p = p->mpPrev)
        names.emplace_back(p->mName);
    return names;
}

KxProperty* property(KxPropertyList& list, sEffect& e, const char* name)
{
    if (!list.getHead())
        e.registerProperties(&list);
    return list.find(name);
}

} // namespace

TEST(EffectSystem, StartsWithItsDefaultsAndSetupRestoresTheRunTimeOnes)
{
    sEffect e;
    EXPECT_EQ(sEffect::mpInstance, &e);
    EXPECT_TRUE(e.getMultiThreadFlag());
    EXPECT_EQ(e.getEventRandomSeed(), 0x19700709u);
    EXPECT_EQ(e.getTempBuffSize(), 0x8000u);
    EXPECT_EQ(e.mEffectFps, 60.0f);
    EXPECT_EQ(e.mDefaultScreenSize[0], 1280);
    EXPECT_EQ(e.mDefaultScreenSize[1], 720);
    EXPECT_EQ(e.mDefaultSizeAdjustType, 3u);
    EXPECT_EQ(e.mEffectVolume, 2u);
    EXPECT_EQ(e.mDefaultLODType, 6u);
    EXPECT_EQ(e.mChildUnitLevel, 2u);
    EXPECT_TRUE(e.mVibrationEnable);
    EXPECT_EQ(e.getCollisionMask(), 0x7FFFFFFFu);
    EXPECT_EQ(e.getCollisionMask2(), 0x3FFFFFFFu);
    EXPECT_EQ(e.getCollisionParam().mMaxIterations, 10);
    const float culls[] = {20000, 15000, 10000, 5000, 4000, 3000, 2000, 1000};
    for (uint32_t g = 0; g < 8; ++g) {
        float d = 0, sq = 0;
        ASSERT_TRUE(e.getCullDistance(g, d, sq));
        EXPECT_EQ(d, culls[g]);
        EXPECT_EQ(sq, culls[g] * culls[g]);
    }
    float d = 0, sq = 0;
    for (uint32_t g : {8u, 9u, 15u})
        EXPECT_FALSE(e.getCullDistance(g, d, sq)) << "group " << g << " is not culled by distance";
    const uint32_t priorities[] = {4100, 26000, 1024, 1000};
    for (uint32_t k = 0; k < 4; ++k) {
        const sEffect::FilterSet& set = e.getFilterSet(k);
        EXPECT_EQ(set.mKind, k);
        EXPECT_EQ(set.mPass, 5);
        EXPECT_EQ(set.mNum, 16);
        EXPECT_EQ(set.mDrawMax, 1);
        EXPECT_EQ(set.mDrawPriority, priorities[k]);
    }

    // Run-time settings go back; seed, distances and volume stay.
    e.setKillNoMin(7);
    e.setForceVec({3, 4, 0});
    e.setAdhesionLimitMax(100);
    e.addAdhesionCount();
    e.nextEffectSerial();
    e.update();
    e.mLensFlareScale[3] = 5.0f;
    e.mOcclusionParticleDraw = false;
    e.setEventRandomSeed(5);
    e.setCullDist(42.0f, 0);
    e.mEffectVolume = 0;
    e.reset();
    EXPECT_EQ(e.getKillNoMin(), 1u);
    EXPECT_EQ(e.getKillNoMax(), 1u);
    EXPECT_EQ(e.getForcePower(), 0.0f);
    EXPECT_EQ(e.getForceDir().z, 1.0f);
    EXPECT_EQ(e.getAdhesionLimitMax(), 32u);
    EXPECT_EQ(e.getAdhesionLimitCount(), 0u);
    EXPECT_EQ(e.getAdhesionDivideMax(), 16u);
    EXPECT_EQ(e.nextEffectSerial(), 0u);
    EXPECT_EQ(e.getFrameCounter(), 0u);
    EXPECT_EQ(e.mLensFlareScale[3], 1.0f);
    EXPECT_TRUE(e.mOcclusionParticleDraw);
    EXPECT_EQ(e.getEventRandomSeed(), 5u);
    EXPECT_EQ(e.getCullDist(0), 42.0f);
    EXPECT_EQ(e.mEffectVolume, 0u);
}

TEST(EffectSystem, SettersKeepTheirRangesAndCouplings)
{
    sEffect e;
    KxPropertyList list;
    auto set = [&](const char* name, uint32_t v) { property(list, e, name)->setU32(v); };
    auto get = [&](const char* name) { return property(list, e, name)->getU32(); };
    struct Step {
        const char* name;
        uint32_t value;
        uint32_t min, max;
    };
    const Step kill[] = {
        {"mKillNoMin", 10, 10, 10},      {"mKillNoMax", 3, 3, 3}, {"mKillNoMin", 0, 3, 3},
        {"mKillNoMax", 0, 3, 3},         {"mKillNoMax", 9, 3, 9}, {"mKillNoMin", 65536, 3, 9},
        {"mKillNoMax", 65535, 3, 65535},
    };
    for (const Step& s : kill) {
        set(s.name, s.value);
        EXPECT_EQ(get("mKillNoMin"), s.min) << s.name << " " << s.value;
        EXPECT_EQ(get("mKillNoMax"), s.max) << s.name << " " << s.value;
    }
    struct Range {
        const char* name;
        uint32_t value;
        uint32_t after;
    };
    const Range ranges[] = {
        {"mAdhesionLimitMax", 256, 256}, {"mAdhesionLimitMax", 257, 256}, {"mAdhesionLimitMax", 0, 0},
        {"mAdhesionDivideMax", 0, 16},   {"mAdhesionDivideMax", 256, 16}, {"mAdhesionDivideMax", 255, 255},
        {"mAdhesionDivideMax", 1, 1},
    };
    for (const Range& r : ranges) {
        set(r.name, r.value);
        EXPECT_EQ(get(r.name), r.after) << r.name << " " << r.value;
    }

    // Distance pairs: written as (near, far - near), read the same way, or
    // swapped when near is not below far.
    KxProperty* pair = property(list, e, "mHMLDist");
    EXPECT_EQ(pair->getVector2().x, 2000.0f);
    EXPECT_EQ(pair->getVector2().y, 3000.0f);
    pair->setVector2({100.0f, 50.0f});
    EXPECT_EQ(e.lookupLod(0, 149.0f), 1u);
    EXPECT_EQ(e.lookupLod(0, 150.0f), 3u);
    pair->setVector2({100.0f, -40.0f});
    EXPECT_EQ(pair->getVector2().x, 60.0f);
    EXPECT_EQ(pair->getVector2().y, 40.0f);

    // The cull table as an array of eight with squares kept.
    KxProperty* cull = property(list, e, "mCullDist");
    EXPECT_EQ(cull->getCount(), 8u);
    cull->mIndex = 5;
    cull->setF32(30.0f);
    float d = 0, sq = 0;
    ASSERT_TRUE(e.getCullDistance(5, d, sq));
    EXPECT_EQ(sq, 900.0f);

    // Force: the vector gives power and direction; a zero vector keeps
    // itself as the direction; direction and power rebuild the vector.
    KxProperty* vec = property(list, e, "mForceVec");
    vec->setVector3({0, 3, 4});
    EXPECT_EQ(e.getForcePower(), 5.0f);
    EXPECT_FLOAT_EQ(e.getForceDir().y, 0.6f);
    vec->setVector3({0, 0, 0});
    EXPECT_EQ(e.getForcePower(), 0.0f);
    EXPECT_EQ(e.getForceDir().z, 0.0f);
    property(list, e, "mForcePower")->setF32(2.0f);
    property(list, e, "mForceDir")->setVector3({0, 2, 0});
    EXPECT_EQ(e.getForceVec().y, 4.0f) << "the direction is not normalised";
    property(list, e, "mForcePower")->setF32(3.0f);
    EXPECT_EQ(e.getForceVec().y, 6.0f);

    // The seed reseeds: the same draws again.
    set("EventRandomSeed", 1234);
    const uint32_t first = e.getRandom(true);
    set("EventRandomSeed", 1234);
    EXPECT_EQ(e.getRandom(true), first);

    // Bloom's settings stand under the blur names, after blur's: find()
    // meets the newest first.
    set("mMBFPass", 3);
    EXPECT_EQ(e.getFilterSet(sEffect::FILTER_BLOOM).mPass, 3);
    EXPECT_EQ(e.getFilterSet(sEffect::FILTER_BLUR).mPass, 5);
}

TEST(EffectSystem, PropertiesStandInRegistrationOrder)
{
    sEffect e;
    std::vector<std::string> names = propertyNames(e);
    const std::vector<std::string> own = {"mKillNoMin",
                                          "mKillNoMax",
                                          "mMBFPass",
                                          "mMBFNum",
                                          "mMBFDrawMax",
                                          "mMBFDrawPriority",
                                          "mMCCFPass",
                                          "mMCCFNum",
                                          "mMCCFDrawMax",
                                          "mMCCFDrawPriority",
                                          "mMGRFPass",
                                          "mMGRFNum",
                                          "mMGRFDrawMax",
                                          "mMGRFDrawPriority",
                                          "mMBFPass",
                                          "mMBFNum",
                                          "mMBFDrawMax",
                                          "mMBFDrawPriority",
                                          "mAdhesionLimitMax",
                                          "mAdhesionLimitCount",
                                          "mExclusionTrait",
                                          "mLifeRateCurveFlag",
                                          "mVibrationEnable",
                                          "mChildUnitLevel",
                                          "mHMLDist",
                                          "mHMMDist",
                                          "mHHMDist",
                                          "mLMHDist",
                                          "mMMHDist",
                                          "mMHHDist",
                                          "mDefaultLODType",
                                          "mCullDist",
                                          "mLensFlareScale",
                                          "mAdhesionDivideMax",
                                          "mEffectFps",
                                          "mEffectFpsEnable",
                                          "EventRandomSeed",
                                          "mTempBuffSize",
                                          "mDefaultSizeAdjustType",
                                          "mDefaultScreenSize",
                                          "mOcclusionParticleDraw",
                                          "mForceVec",
                                          "mForceDir",
                                          "mForcePower",
                                          "mWindMove",
                                          "mWindDeltaTimeActive",
                                          "mWindDeltaTime",
                                          "mWind"};
    ASSERT_GE(names.size(), own.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - own.size(), names.end()), own);
}

TEST(EffectSystem, LookupLodBandsPerGroup)
{
    sEffect e;
    struct Case {
        uint32_t group;
        float distance;
        uint32_t level;
    };
    const Case cases[] = {
        {0, 1999.0f, 0}, {0, 2000.0f, 1}, {0, 4999.0f, 1}, {0, 5000.0f, 3}, {1, 5000.0f, 1},
        {2, 2000.0f, 0}, {2, 5000.0f, 1}, {3, 1999.0f, 3}, {3, 2000.0f, 1}, {3, 5000.0f, 0},
        {4, 0.0f, 1},    {4, 6000.0f, 0}, {5, 2000.0f, 0}, {5, 1999.0f, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(e.lookupLod(c.group, c.distance), c.level) << c.group << " at " << c.distance;
}

TEST(EffectSystem, ScratchSlicesAreSixteenPrivateBlocks)
{
    sEffect e;
    auto* base = static_cast<uint8_t*>(e.getTempBuffer(0));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 16, 0u);
    EXPECT_EQ(static_cast<uint8_t*>(e.getTempBuffer(15)), base + 15 * 0x8000);
    EXPECT_EQ(e.getTempBuffer(16), nullptr);
    EXPECT_EQ(e.getTempBufferFor(3, 0x8000), e.getTempBuffer(3));
    EXPECT_EQ(e.getTempBufferFor(3, 0x8001), nullptr);
    EXPECT_EQ(e.getTempBufferFor(3, 0), nullptr);
    // The last slice may be written whole.
    std::memset(e.getTempBufferFor(15, 0x8000), 0xAB, 0x8000);

    e.allocTempBuffer(100);
    EXPECT_EQ(e.getTempBuffSize(), 112u);
    e.allocTempBuffer(0);
    EXPECT_EQ(e.getTempBuffSize(), 112u) << "0 does nothing";

    TestAllocator failing;
    failing.failing = true;
    ScopedRecordAllocator scoped(sEffect::DTI(), &failing);
    e.allocTempBuffer(64);
    EXPECT_EQ(e.getTempBuffer(0), nullptr);
    EXPECT_EQ(e.getTempBufferFor(0, 16), nullptr);
}

TEST(EffectSystem, FactoriesAndMaterialTest)
{
    sEffect e;
    uEffect* effect = e.newEffect();
    uSimpleEffect* simple = e.newSimpleEffect();
    uEffect2D* effect2D = e.newEffect2D();
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(simple, nullptr);
    ASSERT_NE(effect2D, nullptr);
    EXPECT_EQ(effect->getDTI(), &uEffect::DTI());
    EXPECT_EQ(simple->getDTI(), &uSimpleEffect::DTI());
    EXPECT_EQ(effect2D->getDTI(), &uEffect2D::DTI());
    delete effect;
    delete simple;
    delete effect2D;
    {
        TestAllocator failing;
        failing.failing = true;
        ScopedRecordAllocator scoped(uEffect::DTI(), &failing);
        EXPECT_EQ(e.newEffect(), nullptr);
    }
    nDraw::MaterialStd std;
    nDraw::MaterialStdEst derived;
    EXPECT_TRUE(e.isStdMaterial(&std));
    EXPECT_FALSE(e.isStdMaterial(&derived));
    EXPECT_FALSE(e.isStdMaterial(nullptr));
    EXPECT_EQ(e.getEffectLine(), 8u);
    EXPECT_EQ(e.getFilterUnitLine(), 29u);
    EXPECT_EQ(e.getFilterUnitGroups(), 16u);
}

TEST(EffectSystem, AdhesionBudget)
{
    sEffect e;
    e.setAdhesionLimitMax(2);
    EXPECT_TRUE(e.canAddAdhesion());
    e.addAdhesionCount();
    e.addAdhesionCount();
    EXPECT_FALSE(e.canAddAdhesion());
    e.removeAdhesionCount();
    e.removeAdhesionCount();
    e.removeAdhesionCount();
    EXPECT_EQ(e.getAdhesionLimitCount(), 0u) << "never below 0";
}

class EffectSystemUnits : public UnitSystemFixture {};

TEST_F(EffectSystemUnits, FilterRequestsCreateAttachRefreshAndPrune)
{
    sEffect e;
    sEffect::FilterSet& bloom = e.filterSet(sEffect::FILTER_BLOOM);
    bloom.mPass = 2;
    bloom.mNum = 3;
    bloom.mDrawMax = 9;
    uMultiFilter::Request r;
    r.mViewMask = 0b101;
    r.mKeys[0] = 7;
    e.requestBloomFilter(r);
    uMultiFilter* unit0 = bloom.mpUnit[0];
    ASSERT_NE(unit0, nullptr);
    ASSERT_NE(bloom.mpUnit[2], nullptr);
    EXPECT_EQ(bloom.mpUnit[1], nullptr);
    EXPECT_EQ(unit0->getDTI(), &uMultiBloomFilter::DTI());
    EXPECT_EQ(unit0->getMoveLine(), 29u);
    EXPECT_EQ(unit0->getDrawView(), 1u);
    EXPECT_EQ(bloom.mpUnit[2]->getDrawView(), 4u);
    EXPECT_TRUE(unit0->getDraw());
    EXPECT_EQ(unit0->mDrawPass, 5) << "pass 2 becomes 5";
    EXPECT_EQ(unit0->mDrawPriority, 1000u);
    EXPECT_EQ(unit0->getDrawMax(), 4u);
    EXPECT_EQ(unit0->getRequestCapacity(), 3u);
    ASSERT_EQ(unit0->getRequestNum(), 1u);
    EXPECT_EQ(unit0->getRequest(0)->mKeys[0], 7u);

    // A second request refreshes pass and priority of the same units.
    bloom.mPass = 6;
    bloom.mDrawPriority = 77;
    e.requestBloomFilter(r);
    EXPECT_EQ(bloom.mpUnit[0], unit0);
    EXPECT_EQ(unit0->mDrawPass, 6);
    EXPECT_EQ(unit0->mDrawPriority, 77u);
    EXPECT_EQ(unit0->getRequestNum(), 2u);

    // The blur filter gets the extra value with each request.
    e.requestBlurFilter(r, 99);
    ASSERT_NE(e.getFilterSet(sEffect::FILTER_BLUR).mpUnit[0], nullptr);
    EXPECT_EQ(e.getFilterSet(sEffect::FILTER_BLUR).mpUnit[0]->getRequest(0)->mExtra, 99u);

    // Units live while requested: two frames without requests kill them; a
    // request with mask 0 then creates nothing but forgets the dead units.
    frame();
    frame();
    frame();
    EXPECT_FALSE(unit0->isActive());
    uMultiFilter::Request none;
    e.requestBloomFilter(none);
    EXPECT_EQ(bloom.mpUnit[0], nullptr);
    EXPECT_EQ(bloom.mpUnit[2], nullptr);
    EXPECT_NE(e.getFilterSet(sEffect::FILTER_BLUR).mpUnit[0], nullptr) << "other sets are pruned by their requests";
    e.pruneFilterUnits();
    EXPECT_EQ(e.getFilterSet(sEffect::FILTER_BLUR).mpUnit[0], nullptr);
}

TEST_F(EffectSystemUnits, FilterRequestsDropSlotsWithoutAUnit)
{
    sEffect e;
    uMultiFilter::Request r;
    r.mViewMask = 1;
    {
        TestAllocator failing;
        failing.failing = true;
        ScopedRecordAllocator scoped(uMultiGodRaysFilter::DTI(), &failing);
        e.requestGodRaysFilter(r);
    }
    EXPECT_EQ(e.getFilterSet(sEffect::FILTER_GOD_RAYS).mpUnit[0], nullptr);
    // No request storage: the unit is killed and the slot stays empty.
    e.filterSet(sEffect::FILTER_COLOR_CORRECT).mNum = 0;
    e.requestColorCorrectFilter(r);
    EXPECT_EQ(e.getFilterSet(sEffect::FILTER_COLOR_CORRECT).mpUnit[0], nullptr);
    EXPECT_EQ(units->getUnitNum(29), 1u) << "the killed unit waits for deletion";
    frame();
    frame();
    EXPECT_EQ(units->getUnitNum(29), 0u);
}

TEST(EffectSystem, PassRule)
{
    const uint8_t expected[8] = {5, 1, 5, 3, 5, 5, 6, 5};
    for (uint8_t pass = 0; pass < 8; ++pass)
        EXPECT_EQ(sEffect::FilterSet::passRule(pass), expected[pass]) << int(pass);
}

TEST_F(EffectSystemUnits, WindDrivesTheForceUnlessPaused)
{
    sEffect e;
    e.getWind().setVector({0, 0, 2});
    e.update();
    EXPECT_EQ(e.getForcePower(), 0.0f) << "the wind does not move";
    EXPECT_EQ(e.getFrameCounter(), 1u);

    e.mWindMove = true;
    e.update();
    EXPECT_EQ(e.getForcePower(), 2.0f);
    EXPECT_EQ(e.getWind().getTime(), main->getDeltaTime());

    e.mWindDeltaTimeActive = true;
    e.mWindDeltaTime = 0.5f;
    e.getWind().setVector({3, 0, 0});
    const float before = e.getWind().getTime();
    e.update();
    EXPECT_EQ(e.getWind().getTime(), before + 0.5f);
    EXPECT_EQ(e.getForceDir().x, 1.0f);

    main->setPause(true);
    frame();
    ASSERT_TRUE(main->isPaused());
    e.getWind().setVector({0, 7, 0});
    e.update();
    EXPECT_EQ(e.getForceVec().x, 3.0f) << "paused without a single step: no wind";
    EXPECT_EQ(e.getFrameCounter(), 4u);
}

TEST(EffectSystem, VolumeIsTheEffectVolumeConfigurationItem)
{
    sApp app("test --headless");
    sEffect e;
    const sApp::Item* item = nullptr;
    for (uint32_t i = 0; i < app.getItemCount(); ++i) {
        if (std::string(app.getItem(i)->getName()) == "EffectVolume")
            item = app.getItem(i);
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getGroup(), sApp::GROUP_GRAPHICS);
    char text[sApp::Item::kValueTextSize];
    item->getValueText(text);
    EXPECT_STREQ(text, "HIGH");
    const_cast<sApp::Item*>(item)->setValueText("LOW");
    EXPECT_EQ(e.mEffectVolume, 0u);
    e.mEffectVolume = 1;
    item->getValueText(text);
    EXPECT_STREQ(text, "MEDIUM");
}
