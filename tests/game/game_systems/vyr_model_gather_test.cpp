#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/core/base/array.h"
#include "game/chara/vyr_model.h"
#include "game/game_systems/vyr_model.h"
#include "game/game_systems/vyr_model_gather.h"

namespace {

// Models of two families: 0x0010 (classes 1 and 2) and 0x0020 (class 1).
class GtFamilyAOne : public uVyrModel {
    KX_DTI_DECLARE(GtFamilyAOne)
};
KX_DTI_DEFINE(GtFamilyAOne, uVyrModel, 0x03001001, 0)

class GtFamilyATwo : public uVyrModel {
    KX_DTI_DECLARE(GtFamilyATwo)
};
KX_DTI_DEFINE(GtFamilyATwo, uVyrModel, 0x03001002, 0)

class GtFamilyBOne : public uVyrModel {
    KX_DTI_DECLARE(GtFamilyBOne)
};
KX_DTI_DEFINE(GtFamilyBOne, uVyrModel, 0x03002001, 0)

class GtSystem : public sVyrModel {};

// The names of the gathered models, in order.
std::string names(const KxArray& out)
{
    std::string text;
    for (KxObject* model : out.elements())
        text += static_cast<uVyrModel*>(model)->mName;
    return text;
}

class VyrModelGather : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* labels = "abcde";
        uVyrModel* models[] = {&b1, &a2, &a1, &b2, &a3};
        for (int i = 0; i < 5; ++i) {
            models[i]->mName = labels[i];
            system.mRefArray.push(models[i]);
        }
    }

    GtSystem system;
    GtFamilyBOne b1;
    GtFamilyATwo a2;
    GtFamilyAOne a1;
    GtFamilyBOne b2;
    GtFamilyAOne a3;
    KxArray out;
};

TEST_F(VyrModelGather, RunsFollowTheSortedClassIds)
{
    system.buildSearchInfo();
    EXPECT_EQ(names(system.mRefArray), "cebad") << "by class id; equal ids keep no promised order";
    ASSERT_EQ(system.getSearchInfoCount(), 2u);
    EXPECT_EQ(system.getSearchInfo(0)->mKey, 0x030010);
    EXPECT_EQ(system.getSearchInfo(0)->mFirst, 0);
    EXPECT_EQ(system.getSearchInfo(0)->mLast, 2);
    EXPECT_EQ(system.getSearchInfo(1)->mKey, 0x030020);
    EXPECT_EQ(system.getSearchInfo(1)->mFirst, 3);
    EXPECT_EQ(system.getSearchInfo(1)->mLast, 4);
}

TEST_F(VyrModelGather, TargetsCollectInTheirOrder)
{
    sVyrModel::GatherModelData all;
    all.addTarget(0xFFFF, 0xFF);
    system.gatherModels(out, all);
    EXPECT_EQ(names(out), "abcde") << "the whole list in list order";

    system.buildSearchInfo();
    GtFamilyAOne late;
    late.mName = "f";
    system.mRefArray.push(&late);
    const struct {
        uint16_t family;
        uint8_t classByte;
        const char* expected;
    } cases[] = {
        {0x0010, 0xFF, "ceb"}, // the run as built: the late model is not in it
        {0x0010, 0x01, "ce"},
        {0x0020, 0xFF, "ad"},
        {0x0030, 0xFF, ""},
    };
    for (const auto& c : cases) {
        sVyrModel::GatherModelData request;
        request.addTarget(c.family, c.classByte);
        system.gatherModels(out, request);
        EXPECT_EQ(names(out), c.expected) << c.family << " " << int(c.classByte);
    }
    sVyrModel::GatherModelData twice;
    twice.addTarget(0x0020, 0xFF);
    twice.addTarget(0xFFFF, 0xFF);
    system.gatherModels(out, twice);
    EXPECT_EQ(names(out), "adcebadf") << "a model named by two targets comes twice";
}

TEST_F(VyrModelGather, FiltersDropMatchesAndKeepTheOrder)
{
    sVyrModel::GatherModelData request;
    request.addTarget(0xFFFF, 0xFF);
    request.addFilter(
        [](uVyrModel* model, uintptr_t user) { return uint8_t(model->mName == std::string(1, char(user))); }, 'c', 1);
    request.addFilter([](uVyrModel* model, uintptr_t) { return uint8_t(model->mName < "b"); }, 0, 0);
    system.gatherModels(out, request);
    EXPECT_EQ(names(out), "a") << "the second filter drops every name from b on";
}

// A key per model name, for the sorts: a 2, b 1, c 1, d 2.
uint8_t byKey(uVyrModel* x, uVyrModel* neighbour, uintptr_t)
{
    auto key = [](const uVyrModel* m) { return m->mName == "a" || m->mName == "d" ? 2 : 1; };
    return uint8_t(key(neighbour) <= key(x));
}

uint8_t byName(uVyrModel* x, uVyrModel* neighbour, uintptr_t)
{
    return uint8_t(neighbour->mName <= x->mName);
}

// The sort added last runs first, so the first-added one decides; the Shell
// sort is not stable: b and c (equal keys) swap.
TEST_F(VyrModelGather, FirstAddedSortDecidesTheOrder)
{
    system.mRefArray.clear(false);
    for (uVyrModel* model : std::initializer_list<uVyrModel*>{&b1, &a2, &a1, &b2})
        system.mRefArray.push(model);
    sVyrModel::GatherModelData request;
    request.addTarget(0xFFFF, 0xFF);
    request.addSort(byKey, 0, 1);
    request.addSort(byName, 0, 1);
    system.gatherModels(out, request);
    EXPECT_EQ(names(out), "cbad");

    sVyrModel::GatherModelData reversed;
    reversed.addTarget(0xFFFF, 0xFF);
    reversed.addSort(byName, 0, 1);
    reversed.addSort(byKey, 0, 1);
    system.gatherModels(out, reversed);
    EXPECT_EQ(names(out), "abcd");
}

TEST(VyrModelGatherRequest, TargetByNumber)
{
    const struct {
        uint32_t a, b, c;
        uint16_t family;
        uint8_t classByte;
    } cases[] = {
        {0x18, 0x52, 0x3, 0x0185, 0x23},  {0x18, 0x52, 255, 0x0185, 0xFF},    {0x18, 0x52, 0x1FF, 0x0185, 0xFF},
        {0x18, 0x52, 0x1F, 0x0185, 0x2F}, {0x1234, 0x10056, 2, 0x2345, 0x62},
    };
    for (const auto& c : cases) {
        sVyrModel::GatherModelData request;
        request.addTargetByNumber(c.a, c.b, c.c);
        const auto* target = static_cast<const sVyrModel::GatherModelTarget*>(request.mTargets.get(0));
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->mFamily, c.family) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(target->mClass, c.classByte) << c.a << " " << c.b << " " << c.c;
    }
}

} // namespace
