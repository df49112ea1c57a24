#include <gtest/gtest.h>

#include "engine/framework/resource.h"
#include "game/scenario/em_param.h"
#include "game/scenario/event_sdl.h"
#include "game/scenario/param.h"

namespace {

cResource* makeResource(const char* path)
{
    auto* r = new cResource;
    r->setPath(path);
    return r;
}

TEST(EventSdl, NumbersTimelinesByTheirPathAndFindsTheFirst)
{
    const struct {
        const char* path;
        bool added;
        int32_t no;
    } cases[] = {
        {"event\\st1008_0105", true, 105}, {"event\\sdl", false, 0},          {"event\\a_01x5", true, 0},
        {"event\\a_00a5", true, 0},        {"event\\second_0105", true, 105}, {"event\\b_12", true, 0},
        {"event\\c_x0042", true, 42},
    };
    cResource* resources[std::size(cases)];
    {
        cEventSdl list;
        EXPECT_EQ(list.find(0), nullptr) << "empty";
        uint32_t added = 0;
        for (size_t i = 0; i < std::size(cases); ++i) {
            resources[i] = makeResource(cases[i].path);
            list.add(resources[i]);
            added += cases[i].added ? 1 : 0;
            EXPECT_EQ(resources[i]->getRefCount(), cases[i].added ? 2 : 1) << cases[i].path;
        }
        EXPECT_EQ(list.getCount(), added);
        EXPECT_EQ(list.find(105), resources[0]) << "the first of two with one number";
        EXPECT_EQ(list.find(0), resources[2]);
        EXPECT_EQ(list.find(42), resources[6]);
        EXPECT_EQ(list.find(12), nullptr);
        list.add(nullptr);
    }
    for (cResource* r : resources) {
        EXPECT_EQ(r->getRefCount(), 1) << "the list gave its references back";
        r->release();
    }
}

TEST(EventSdl, ParameterBasesMakeBareInstances)
{
    for (const KxDTI* record : {&cEmParam::DTI(), &cParam::DTI()}) {
        KxObject* object = record->createInstance();
        ASSERT_NE(object, nullptr) << record->getName();
        EXPECT_TRUE(object->isKindOf(record));
        delete object;
    }
}

} // namespace
