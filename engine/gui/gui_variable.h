#pragma once
#include <cstdint>
#include <type_traits>

#include "engine/core/object/object.h"

// A variable of a layout, shared by game code, the flow program and the
// animation instances; owned by the GUI unit's Variable list.
class cGUIVariable : public KxObject {
    KX_DTI_DECLARE(cGUIVariable)

public:
    static constexpr uint32_t FLAG_LOOP_VALUE = 1u << 1;
    static constexpr uint32_t FLAG_CHANGED = 1u << 16;

    cGUIVariable() = default;

    void registerProperties(KxPropertyList* list) override;
    // "increment" and "decrement" of the integer kind; none by default.
    virtual void registerEvents(KxPropertyList*) {}
    // The value as an integer (the float kind truncates toward zero).
    virtual int32_t getValueAsInt() const = 0;
    // The 32-bit value word: the integer, or the float's bit pattern.
    virtual uint32_t getValueWord() const = 0;

    uint32_t getId() const { return mId; }
    void setId(uint32_t id) { mId = id; }
    const char* getName() const { return mpName; }
    void setName(const char* name) { mpName = name; }
    bool isChanged() const { return (mFlags & FLAG_CHANGED) != 0; }
    void clearChanged() { mFlags &= ~FLAG_CHANGED; }
    bool getLoopValue() const { return (mFlags & FLAG_LOOP_VALUE) != 0; }
    void setLoopValue(bool on) { mFlags = on ? (mFlags | FLAG_LOOP_VALUE) : (mFlags & ~FLAG_LOOP_VALUE); }

protected:
    uint32_t mId = 0xFFFFFFFF;
    uint32_t mFlags = 0;
    const char* mpName = nullptr;
};

namespace nGUI {

// A variable's value and bounds of either kind, with the limit rule.
template <class T>
struct VariableValue {
    using Wide = std::conditional_t<std::is_integral_v<T>, int64_t, T>;
    T mValue{};
    T mOldValue{};
    T mInitValue{};
    T mMaxValue = T(100000);
    T mMinValue{};

    // Wrap once with loop, else clamp (the maximum wins crossed bounds).
    // Integers are worked in 64 bits and the result taken modulo 2^32, so
    // bounds from a file cannot overflow.
    T limit(T v, bool loop) const { return limitWide(Wide(v), loop); }
    T limitWide(Wide v, bool loop) const
    {
        if (loop) {
            const Wide span = Wide(mMaxValue) - Wide(mMinValue) + Wide(1);
            if (v < Wide(mMinValue))
                return T(v + span);
            if (v > Wide(mMaxValue))
                return T(v - span);
            return T(v);
        }
        if (v < Wide(mMinValue))
            v = Wide(mMinValue);
        if (v > Wide(mMaxValue))
            v = Wide(mMaxValue);
        return T(v);
    }
};

} // namespace nGUI

// An integer variable.
class cGUIVarInt : public cGUIVariable {
    KX_DTI_DECLARE(cGUIVarInt)

public:
    cGUIVarInt() = default;

    void registerProperties(KxPropertyList* list) override;
    void registerEvents(KxPropertyList* list) override;
    int32_t getValueAsInt() const override { return mData.mValue; }
    uint32_t getValueWord() const override { return uint32_t(mData.mValue); }

    // Limits and stores the value; a change or force marks it changed.
    // Returns the previous value.
    int32_t setValue(int32_t value, bool force = false);
    int32_t getValue() const { return mData.mValue; }
    int32_t getOldValue() const { return mData.mOldValue; }
    void setBounds(int32_t minValue, int32_t maxValue)
    {
        mData.mMinValue = minValue;
        mData.mMaxValue = maxValue;
    }
    void setInitValue(int32_t value) { mData.mInitValue = value; }
    void increment() { step(1); }
    void decrement() { step(-1); }

private:
    void step(int32_t delta);
    // The "Value" property: limited, never marked changed.
    void setValueProperty(int32_t value);
    void setNothing(int32_t) {}
    int32_t getMin() const { return mData.mMinValue; }
    void setMin(int32_t v) { mData.mMinValue = v; }
    int32_t getMax() const { return mData.mMaxValue; }
    void setMax(int32_t v) { mData.mMaxValue = v; }
    int32_t getInit() const { return mData.mInitValue; }
    void eventIncrement(uint32_t) { increment(); }
    void eventDecrement(uint32_t) { decrement(); }

    nGUI::VariableValue<int32_t> mData;
};

// A float variable.
class cGUIVarFloat : public cGUIVariable {
    KX_DTI_DECLARE(cGUIVarFloat)

public:
    cGUIVarFloat() = default;

    void registerProperties(KxPropertyList* list) override;
    int32_t getValueAsInt() const override;
    uint32_t getValueWord() const override;

    void setValue(float value, bool force = false);
    float getValue() const { return mData.mValue; }
    float getOldValue() const { return mData.mOldValue; }
    void setBounds(float minValue, float maxValue)
    {
        mData.mMinValue = minValue;
        mData.mMaxValue = maxValue;
    }
    void setInitValue(float value) { mData.mInitValue = value; }

private:
    void setValueProperty(float value);
    void setNothing(float) {}
    float getMin() const { return mData.mMinValue; }
    void setMin(float v) { mData.mMinValue = v; }
    float getMax() const { return mData.mMaxValue; }
    void setMax(float v) { mData.mMaxValue = v; }
    float getInit() const { return mData.mInitValue; }

    nGUI::VariableValue<float> mData;
};
