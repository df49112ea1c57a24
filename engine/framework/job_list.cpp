#include "engine/framework/job_list.h"

bool cJobList::append(void* object, Call call, uintptr_t argument1, uintptr_t argument2)
{
    if (isFull())
        return false;
    mEntries[mCount++] = Entry{object, call, {argument1, argument2}};
    return true;
}

void cJobList::runClaimed(uintptr_t context)
{
    const int32_t count = mCount;
    for (int32_t n; (n = mNextJob.fetch_add(1, std::memory_order_relaxed)) < count;) {
        const Entry& entry = mEntries[n];
        entry.mpCall(entry.mpObject, context, entry.mArgument[0], entry.mArgument[1]);
    }
}
