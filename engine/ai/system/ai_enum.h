#pragma once
#include <cstdint>

#include "engine/ai/system/ai_object.h"
#include "engine/core/base/string.h"

namespace nAI {

// The base of enumeration classes that script data names by text: a class
// answers with its table of {name, value} rows. Script resolution creates an
// instance through the type records, asks it and deletes it again.
class EnumObject : public KxObject {
    KX_DTI_DECLARE(EnumObject)

public:
    struct Row {
        const char* name;
        int32_t value;
    };

    // The rows and their count; the base has none.
    virtual const Row* getTable(uint32_t* outCount);
    // The value of the first row named exactly name (case-sensitive); 0 when
    // there is no table or no such row.
    int32_t findValue(const char* name);
};

// An enumeration value named by text: the class name of an enumeration and
// an enumerator name. resolve looks the number up once; running code reads
// mValue only.
class EnumProp : public KxObject {
    KX_DTI_DECLARE(EnumProp)

public:
    EnumProp() = default;
    EnumProp(const EnumProp& other) { *this = other; }
    // Copies the value and both names (a name is replaced only when it
    // differs).
    EnumProp& operator=(const EnumProp& other);

    void registerProperties(KxPropertyList* list) override;
    // mValue from the named class's table; 0 whenever the class, its
    // instance, its table or the row is missing.
    void resolve();

    int32_t mValue = 0;
    KxString mName;
    KxString mEnumName;
    // Not copied, not registered.
    uint32_t mReserved = 0;
};

// Kept as data; nothing in the library fills or reads it.
class LocalPropertyList : public KxObject {
    KX_DTI_DECLARE(LocalPropertyList)

public:
    LocalPropertyList() = default;
    ~LocalPropertyList() override;
    LocalPropertyList(const LocalPropertyList&) = delete;
    LocalPropertyList& operator=(const LocalPropertyList&) = delete;

    uint32_t mNum = 0;
    void* mpArray = nullptr;
};

} // namespace nAI

// A named id: the name and id of a condition tree.
class cAIDEnum : public cAIObject {
    KX_DTI_DECLARE(cAIDEnum)

public:
    void registerProperties(KxPropertyList* list) override;

    KxString mElementName;
    uint32_t mId = 0;
};
