// Loads arbitrary bytes as a timeline file and, when the load succeeds,
// plays it for a few frames against units of the tests' target class, which
// has one property of every kind. A load may fail; neither the load nor the
// playback may crash, read outside the file or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/scheduler.h"
#include "engine/framework/unit_system.h"
#include "tests/engine/framework/scheduler_target.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sUnit* units = new sUnit(sUnit::kMaxLines, sUnit::kMaxGroups);
    // Unit tracks name the target class by its id.
    static const KxDTI& target = test_sdl::TargetUnit::DTI();
    (void)target;
    std::vector<uint8_t> bytes(data, data + size);
    auto* scheduler = new rScheduler;
    KxMemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), KxMemoryStream::FLAG_READ);
    if (!scheduler->load(&stream)) {
        check(scheduler->getTrackNum() == 0);
        delete scheduler;
        return 0;
    }
    check(std::equal(bytes.begin(), bytes.end(), data));
    auto* timeline = new uScheduler;
    units->addBottom(0, timeline, 0);
    // The timeline takes its own reference; ours goes, so it holds the only one.
    timeline->setScheduler(scheduler);
    scheduler->release();
    const float frames[] = {0.0f, 0.5f, 3.0f, 9.5f, 10.0f, 2.0f, 1000.0f, -1.0f};
    for (float frame : frames) {
        timeline->setFrameF(frame);
        timeline->move();
        timeline->getMarkerNo();
        timeline->getMarkerFrame();
    }
    timeline->setMarkerFrame(1.0f);
    timeline->mSpeed = -1.5f;
    timeline->setPause(false);
    for (int i = 0; i < 3; ++i)
        timeline->move();
    timeline->kill();
    units->clear();
    return 0;
}
