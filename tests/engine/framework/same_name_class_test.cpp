#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/property/property.h"
#include "engine/framework/job_list.h"

uint32_t sameNamePeerRun();
uint32_t sameNamePeerMark();

namespace {

// Same name as the class in same_name_class_peer_test.cpp: jobs and
// accessors keyed by its members must still call this file's class.
struct Probe : KxObject {
    uint32_t mark() const { return 1; }
    void run() { mRan = 1; }
    uint32_t mRan = 0;
};

} // namespace

TEST(SameNameClasses, JobsAndAccessorsCallTheirOwnFilesClass)
{
    Probe probe;
    cJobList list;
    list.add<&Probe::run>(&probe);
    list.beginRun();
    list.runClaimed(0);
    const uint32_t mark = KxProperty::accessor<KxProperty::TYPE_U32, &Probe::mark>(&probe, "mark").getU32();

    EXPECT_EQ(probe.mRan, 1u);
    EXPECT_EQ(mark, 1u);
    EXPECT_EQ(sameNamePeerRun(), 2u);
    EXPECT_EQ(sameNamePeerMark(), 2u);
}
