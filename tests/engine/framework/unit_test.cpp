#include <gtest/gtest.h>

#include "engine/core/property/property_list.h"
#include "engine/framework/unit.h"

namespace {

class TestUnit : public cUnit {
public:
    using cUnit::cUnit;
};

uint32_t readU32(cUnit& unit, const char* name)
{
    KxPropertyList list;
    unit.registerProperties(&list);
    const KxProperty* p = list.find(name);
    EXPECT_NE(p, nullptr) << name;
    return p ? p->getU32() : 0;
}

bool readBool(cUnit& unit, const char* name)
{
    KxPropertyList list;
    unit.registerProperties(&list);
    const KxProperty* p = list.find(name);
    EXPECT_NE(p, nullptr) << name;
    return p ? p->getBool() != 0 : false;
}

TEST(Unit, ConstructionState)
{
    TestUnit unit;
    EXPECT_EQ(unit.getState(), cUnit::STATE_INIT);
    EXPECT_EQ(unit.getMoveLine(), cUnit::kNoLine);
    EXPECT_EQ(unit.getDrawView(), 0xFu);
    EXPECT_TRUE(unit.getShown());
    EXPECT_FLOAT_EQ(unit.mDeltaTime, 1.0f);
    EXPECT_EQ(unit.mUnitGroup, 0u);
    EXPECT_EQ(unit.getDrawMode(), 0u);
    EXPECT_TRUE(unit.isActive());
    EXPECT_TRUE(unit.isValid());
    // The flag word as a whole: bits 12, 15 and 26-31 stay clear.
    EXPECT_EQ(unit.getFlags(), 1u | (127u << 3) | (1u << 10) | (1u << 11) | (1u << 14) | (0xFu << 16));
    // Move reads false until the unit is active, though bit 10 is on.
    EXPECT_FALSE(readBool(unit, "Move"));
    EXPECT_TRUE(readBool(unit, "Draw"));
    EXPECT_FALSE(readBool(unit, "Fix"));
    EXPECT_EQ(readU32(unit, "mBeFlag"), 1u);
    unit.setState(cUnit::STATE_ACTIVE);
    EXPECT_TRUE(readBool(unit, "Move"));
    unit.setMove(false);
    EXPECT_FALSE(readBool(unit, "Move"));
}

TEST(Unit, KillLeavesFixedAndEndingUnitsAlone)
{
    const struct {
        uint32_t state;
        bool fix;
        uint32_t after;
    } cases[] = {
        {cUnit::STATE_INIT, false, cUnit::STATE_DYING},  {cUnit::STATE_ACTIVE, false, cUnit::STATE_DYING},
        {cUnit::STATE_INIT, true, cUnit::STATE_INIT},    {cUnit::STATE_ACTIVE, true, cUnit::STATE_ACTIVE},
        {cUnit::STATE_DYING, false, cUnit::STATE_DYING}, {cUnit::STATE_DELETE, false, cUnit::STATE_DELETE},
        {cUnit::STATE_NONE, false, cUnit::STATE_NONE},
    };
    for (const auto& c : cases) {
        TestUnit unit;
        unit.setState(c.state);
        unit.setFix(c.fix);
        unit.kill();
        EXPECT_EQ(unit.getState(), c.after) << c.state << " fix " << c.fix;
        EXPECT_EQ(unit.isValid(), c.after == cUnit::STATE_INIT || c.after == cUnit::STATE_ACTIVE);
    }
}

TEST(Unit, PropertiesWriteOnlyTheirBits)
{
    TestUnit unit;
    KxPropertyList list;
    unit.registerProperties(&list);
    const uint32_t before = unit.getFlags();

    list.find("mMoveLine")->setU32(5);
    EXPECT_EQ(unit.getMoveLine(), 5u);
    EXPECT_EQ(unit.getFlags() & ~cUnit::kLineMask, before & ~cUnit::kLineMask);

    // The view setter keeps the low ten bits of the value.
    list.find("mDrawView")->setU32(0xFFFFF);
    EXPECT_EQ(unit.getDrawView(), 0x3FFu);
    EXPECT_EQ(unit.getFlags() & 0xFC000000u, 0u);

    list.find("mTransMode")->setU32(0x24);
    EXPECT_EQ(unit.getDrawMode(), 0x24u);
    list.find("Trans")->setBool(0);
    EXPECT_FALSE(unit.getDraw());
    EXPECT_TRUE(unit.getShown());
    list.find("mBeFlag")->setU32(cUnit::STATE_DELETE);
    EXPECT_EQ(unit.getState(), cUnit::STATE_DELETE);
    EXPECT_EQ(unit.getMoveLine(), 5u);
}

TEST(Unit, NameIsTheClassNameOfTheRecord)
{
    TestUnit unit;
    KxPropertyList list;
    unit.registerProperties(&list);
    EXPECT_STREQ(list.find("Name")->getString(), "cUnit");
    uint32_t category = 0, order = 1;
    unit.getSceneOrder(&category, &order);
    EXPECT_EQ(category, 9u);
    EXPECT_EQ(order, 0u);
    KxVector4 center;
    EXPECT_FALSE(unit.getCenter(&center));
}

} // namespace
