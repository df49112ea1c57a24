#include "engine/gui/gui_variable.h"

#include <gtest/gtest.h>

#include <climits>

#include "engine/core/property/property_list.h"

namespace {

TEST(GUIVariable, IntegerLimitRule)
{
    struct Case {
        const char* name;
        int32_t minValue, maxValue;
        bool loop;
        int32_t start, set;
        bool force;
        int32_t value;
        bool changed;
    };
    const Case cases[] = {
        {"wrap up", 0, 9, true, 0, 10, false, 0, false}, // 10 wraps to 0, the value it holds
        {"wrap down", 0, 9, true, 0, -1, false, 9, true},
        {"wrap once only", 0, 9, true, 0, 25, false, 15, true},
        {"clamp high", 0, 9, false, 0, 12, false, 9, true},
        {"clamp low", 0, 9, false, 5, -3, false, 0, true},
        {"same value", 0, 9, false, 9, 9, false, 9, false},
        {"crossed bounds", 10, 5, false, 0, 7, false, 5, true},
        {"crossed bounds below", 10, 5, false, 0, -100, false, 5, true},
        {"force", 0, 9, false, 3, 3, true, 3, true},
        {"wide bounds do not overflow", INT_MIN, INT_MAX, true, 0, INT_MIN, false, INT_MIN, true},
    };
    for (const Case& c : cases) {
        cGUIVarInt v;
        v.setValue(c.start); // inside the default bounds
        v.setBounds(c.minValue, c.maxValue);
        v.clearChanged();
        v.setLoopValue(c.loop);
        EXPECT_EQ(v.setValue(c.set, c.force), c.start) << c.name; // answers the previous value
        EXPECT_EQ(v.getValue(), c.value) << c.name;
        EXPECT_EQ(v.isChanged(), c.changed) << c.name;
        if (c.changed) {
            EXPECT_EQ(v.getOldValue(), c.start) << c.name;
        }
    }
}

TEST(GUIVariable, FloatWrapsByOneAndGivesItsBits)
{
    cGUIVarFloat v;
    v.setBounds(0.0f, 1.0f);
    v.setLoopValue(true);
    v.setValue(1.5f);
    EXPECT_FLOAT_EQ(v.getValue(), -0.5f);
    v.setLoopValue(false);
    v.setValue(1.5f);
    EXPECT_EQ(v.getValue(), 1.0f);
    v.setValue(-2.75f);
    EXPECT_EQ(v.getValue(), 0.0f);
    v.setBounds(-10.0f, 10.0f);
    v.setValue(-2.75f);
    EXPECT_EQ(v.getValueAsInt(), -2); // toward zero
    EXPECT_EQ(v.getValueWord(), 0xC0300000u);
}

TEST(GUIVariable, IncrementDecrementAndTheValueProperty)
{
    cGUIVarInt v;
    v.setBounds(0, 9);
    v.setLoopValue(true);
    KxPropertyList events;
    v.registerEvents(&events);
    events.find("decrement")->callEvent();
    EXPECT_EQ(v.getValue(), 9);
    EXPECT_TRUE(v.isChanged());
    events.find("increment")->callEvent();
    EXPECT_EQ(v.getValue(), 0);
    v.setLoopValue(false);
    v.clearChanged();
    v.decrement(); // clamped at the minimum: no change
    EXPECT_EQ(v.getValue(), 0);
    EXPECT_FALSE(v.isChanged());

    // "Value" limits too but never marks a change; "OldValue" is read only.
    KxPropertyList list;
    v.registerProperties(&list);
    list.find("Value")->setS32(40);
    EXPECT_EQ(v.getValue(), 9);
    EXPECT_EQ(v.getOldValue(), 0);
    EXPECT_FALSE(v.isChanged());
    list.find("OldValue")->setS32(5);
    EXPECT_EQ(v.getOldValue(), 0);
    EXPECT_EQ(list.find("Id")->mAttr & KX_PROP_READONLY, KX_PROP_READONLY);

    cGUIVarFloat f;
    KxPropertyList none;
    f.registerEvents(&none);
    EXPECT_EQ(none.getCount(), 0u);
}

} // namespace
