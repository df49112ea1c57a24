#include "game/hit/vyr_collision.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The game's attribute test: a shared attribute bit passes, and with bit 30
// in the mask sharing none passes too; the attribute's own bit 30 is not
// read. True when every case holds and the lock is on.
bool attributeTestHolds()
{
    const sVyrCollision system;
    struct Case {
        uint32_t mask;
        uint32_t attribute;
        bool passes;
    };
    const Case cases[] = {
        {0x3FFFFFFF, 0x00000001, true},  {0x3FFFFFFF, 0x40000000, false}, {0x40001000, 0x00000002, true},
        {0x40001000, 0x00001002, true},  {0x00001000, 0x40000002, false}, {0x00001000, 0x40001000, true},
        {0x00000000, 0x40000003, false}, {0x40000000, 0x40000000, true},  {0x80000000, 0x80000000, false},
    };
    bool ok = system.isLockEnabled() && sCollision::mpInstance == &system;
    for (const Case& c : cases) {
        if (system.testAttribute(c.mask, &c.attribute) != c.passes) {
            std::fprintf(stderr, "mask %x attribute %x\n", c.mask, c.attribute);
            ok = false;
        }
    }
    return ok;
}

// In a fresh process: the heap set-up test of this binary ends by taking
// every category heap down.
TEST(VyrCollision, AttributeTestIgnoresTheAttributesInvertBit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(attributeTestHolds() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
