#pragma once
#include <cstdint>

class KxProperty;
class KxXmlWriter;
struct KxXmlAttribute;

// The value attributes of one element of the property-tree XML, for every
// type whose value lives in the element itself: numbers, texts and the
// geometry and curve records. Objects, property references and custom
// values need the object table or the custom types and are KxQfs's. All
// numbers are written and read in the C locale.
class KxXmlValue {
public:
    // Whether write and read handle the type.
    static bool hasForm(uint32_t type);
    // Adds the attributes of the property's current element.
    static void write(KxXmlWriter& writer, const KxProperty& property);
    // Sets the property's current element from the attributes; a missing
    // attribute reads as an empty text (0 for numbers).
    static void read(const KxProperty& property, const KxXmlAttribute* attributes, uint32_t count);

    // Adds an attribute with the decimal text of value.
    static void writeInteger(KxXmlWriter& writer, const char* name, int64_t value);

    // Leading white space, a sign and decimal digits up to the first other
    // character, clamped to the s32 range; 0 without digits.
    static int32_t parseInt(const char* text);
    // A plain run of decimal digits, clamped to the u32 range.
    static uint32_t parseDigits(const char* text);
    // Decimal floating-point text after leading white space; 0 without one.
    static double parseReal(const char* text);
};
