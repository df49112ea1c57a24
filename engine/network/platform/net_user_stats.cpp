#include "engine/network/platform/net_user_stats.h"

#include <atomic>

namespace {

std::atomic<KxNetUserStats*> gpUserStats{nullptr};

} // namespace

KxNetUserStats::KxNetUserStats() : mpQueue(new KxNetTaskQueue(this))
{
    gpUserStats.store(this, std::memory_order_release);
}

KxNetUserStats::~KxNetUserStats()
{
    KxNetUserStats* published = this;
    gpUserStats.compare_exchange_strong(published, nullptr, std::memory_order_acq_rel);
    delete mpQueue;
}

KxNetUserStats* KxNetUserStats::get()
{
    return gpUserStats.load(std::memory_order_acquire);
}

void KxNetUserStats::update()
{
    if (mpQueue)
        mpQueue->step();
}
