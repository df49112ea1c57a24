// The other half of same_name_class_test.cpp: a class of the same name in
// this file's anonymous namespace, reached through the same templates.
#include <cstdint>

#include "engine/core/property/property.h"
#include "engine/framework/job_list.h"

namespace {

struct Probe : KxObject {
    uint32_t mark() const { return 2; }
    void run() { mRan = 2; }
    uint32_t mRan = 0;
};

} // namespace

uint32_t sameNamePeerRun()
{
    Probe probe;
    cJobList list;
    list.add<&Probe::run>(&probe);
    list.beginRun();
    list.runClaimed(0);
    return probe.mRan;
}

uint32_t sameNamePeerMark()
{
    Probe probe;
    return KxProperty::accessor<KxProperty::TYPE_U32, &Probe::mark>(&probe, "mark").getU32();
}
