#pragma once
#include <cstdint>
#include <span>

#include "engine/core/base/string.h"

class KxProperty;

// One key/text pair of a custom-typed value, as the text formats carry it.
struct KxPropertyField {
    const char* key = nullptr;
    KxString text;
};

// A value kind that the engine core does not know (the resource reference):
// it turns an entry's current element into key/text pairs and back. Types
// are registered once during start-up (KxProperty::registerCustomType) and
// live for the whole run; their entries carry type code 128 + slot.
class KxPropertyCustomType {
public:
    virtual ~KxPropertyCustomType() = default;
    virtual const char* getName() const = 0;
    // Writes the current element's value as pairs; returns how many were
    // written (never more than out holds).
    virtual uint32_t exportFields(const KxProperty& entry, std::span<KxPropertyField> out) const = 0;
    virtual void importFields(const KxProperty& entry, std::span<const KxPropertyField> in) const = 0;
};
