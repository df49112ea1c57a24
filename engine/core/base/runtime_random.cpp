#include "engine/core/base/runtime_random.h"

namespace {
thread_local uint32_t state = 1;
} // namespace

void runtimeSrand(uint32_t seed)
{
    state = seed;
}

int32_t runtimeRand()
{
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7FFFu);
}
