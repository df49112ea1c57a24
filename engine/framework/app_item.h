#pragma once
#include <cstdint>

#include "engine/core/property/property.h"
#include "engine/framework/app.h"

// One configuration item: a user-adjustable setting that a system owns and
// registers with the application. The item holds no value: it reads and
// writes the owner's member through the property description, guarded by
// the owner's optional enable callback, a range (integer and real items) or
// a table of names (enumeration items) with an optional mask of the values
// allowed now. Owned by the application's item table; the owner, the
// description's name and the value table must outlive it.
class sApp::Item : public KxObject {
    KX_DTI_DECLARE(Item)

public:
    enum Kind : uint8_t { KIND_ENUM = 1, KIND_REAL = 3, KIND_INT = 4, KIND_SWITCH = 5 };

    // Room for any value text (the longest is a real written with "%f").
    static constexpr uint32_t kValueTextSize = 64;

    Item(uint8_t kind, uint16_t group, const KxProperty& description, EnableFn enable);

    // The value as it is written to the file: the table name ("Unknown"
    // when no row matches), "%f", "%d", or "ON"/"OFF".
    void getValueText(char (&buffer)[kValueTextSize]) const;
    // Sets the value from a file text; texts that name nothing, values out
    // of range or refused by the enable callback change nothing.
    void setValueText(const char* text);
    // Integer and enumeration values (switches: always); see the class
    // comment. Not used for real items.
    bool isValidValue(int32_t value) const;

    // Sets an integer or enumeration value when isValidValue accepts it.
    void setIntValue(int32_t value);
    void setRealValue(float value);
    void setSwitchValue(bool on);
    int32_t getIntValue() const { return mProperty.getAsInt(); }
    float getRealValue() const { return static_cast<float>(mProperty.getAsReal()); }
    bool getSwitchValue() const { return mProperty.getAsInt() != 0; }
    // The table name of the current value, "Unknown" when none.
    const char* getEnumName() const;

    // One property named after the item (bool for switches, f32 for real
    // items, s32 for the others), read and written through the item so
    // that its rules apply.
    void registerProperties(KxPropertyList* list) override;
    // Enumerations: a read-only entry with the current name and one action
    // per table row; other items: their property.
    virtual void createMenuProperty(KxPropertyList* menu);

    const char* getName() const { return mProperty.mName; }
    uint8_t getKind() const { return mKind; }
    uint16_t getGroup() const { return mGroup; }
    // The range of integer and real items; the name table of enumerations.
    int32_t getIntMin() const { return mIntMin; }
    int32_t getIntMax() const { return mIntMax; }
    float getRealMin() const { return mRealMin; }
    float getRealMax() const { return mRealMax; }
    const EnumValue* getTable() const { return mpTable; }

private:
    friend class sApp;

    void selectRow(uint32_t row);

    uint16_t mGroup;
    uint8_t mKind;
    KxProperty mProperty;
    MaskFn mpAllowedMask = nullptr;
    EnableFn mpEnable;
    // Integer items use the s32 pair, real items the f32 pair.
    int32_t mIntMin = 0;
    int32_t mIntMax = 0;
    float mRealMin = 0.0f;
    float mRealMax = 0.0f;
    const EnumValue* mpTable = nullptr;
};
