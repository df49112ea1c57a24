#include "engine/core/base/string.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(KxStringConcurrency, CopiesInManyThreadsKeepTheCountExact)
{
    KxString shared("shared between threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                KxString copy(shared);
                KxString other;
                other = copy;
                if (other.getLength() != shared.getLength())
                    ADD_FAILURE();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(shared.getReferenceCount(), 1u);
}

} // namespace
