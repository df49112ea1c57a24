#include <gtest/gtest.h>

#include <cstdint>

#include "engine/framework/unit_system.h"
#include "game/weapon/cartridge.h"
#include "game/weapon/cartridge_system.h"
#include "tests/engine/core/base/test_allocator.h"

namespace {

// Fails every third allocation.
class EveryThirdFails : public TestAllocator {
public:
    void* allocate(uint32_t size, uint32_t align, uint32_t flags, uint32_t tag) override
    {
        if (++mCalls % 3 == 0)
            return nullptr;
        return TestAllocator::allocate(size, align, flags, tag);
    }
    using KxAllocator::allocate;
    uint32_t mCalls = 0;
};

// Every reset fills the pool with kept, still and hidden units at the end of
// line 14; a unit that cannot be made leaves its slot null and the fill
// goes on.
TEST(CartridgePool, FillsEverySlotItCanMake)
{
    EveryThirdFails allocator;
    ScopedRecordAllocator scoped(uCartridge::DTI(), &allocator);
    sUnit units;
    sCartridge cartridges;
    EXPECT_EQ(cartridges.getPoolUnit(0), nullptr) << "the constructor's pool is empty";
    cartridges.resetState();
    uint32_t made = 0;
    for (uint32_t slot = 0; slot < sCartridge::kPoolSize; ++slot) {
        uCartridge* unit = cartridges.getPoolUnit(slot);
        EXPECT_EQ(unit == nullptr, slot % 3 == 2) << slot;
        if (!unit)
            continue;
        ++made;
        EXPECT_FALSE(unit->hasFlag(cUnit::FLAG_MOVE));
        EXPECT_FALSE(unit->getDraw());
        EXPECT_TRUE(unit->getFix());
        EXPECT_EQ(unit->getMoveLine(), sCartridge::kPoolLine);
    }
    EXPECT_EQ(made, 67u);
    EXPECT_EQ(units.getUnitNum(sCartridge::kPoolLine), made);
    EXPECT_EQ(cartridges.getPoolUnit(sCartridge::kPoolSize), nullptr);
}

} // namespace
