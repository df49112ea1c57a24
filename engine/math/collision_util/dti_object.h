#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/core/object/object.h"

namespace KxCollisionUtil {

// Holds one type record (or none), edited by name or id through its
// properties. The record is not owned: records live for the whole run.
class KxDtiObject : public KxObject {
    KX_DTI_DECLARE(KxDtiObject)

public:
    explicit KxDtiObject(KxDTI* record = nullptr) : mpDti(record) {}

    // "DtiName" (string) and "DtiID" (u32), both through accessors.
    void registerProperties(KxPropertyList* list) override;

    // The held record's name; the empty text when none is held.
    const char* getDtiName() const;
    // Holds the class of exactly that name, searched from the root; null
    // when no class has it.
    void setDtiName(const KxString& name);
    // 0 when none is held.
    uint32_t getDtiId() const;
    // Holds the class of that id, null when no class has it.
    void setDtiId(uint32_t id);

    KxDTI* getDti() const { return mpDti; }
    void setDti(KxDTI* record) { mpDti = record; }

private:
    KxDTI* mpDti = nullptr;
};

} // namespace KxCollisionUtil
