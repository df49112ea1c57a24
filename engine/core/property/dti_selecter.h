#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/core/object/object.h"

// One chosen type record, shown and edited through its properties by id and
// by name (class pickers in tools and data that names a class).
class KxDtiSelecter : public KxObject {
    KX_DTI_DECLARE(KxDtiSelecter)

public:
    void registerProperties(KxPropertyList* list) override;

    // 0 when nothing is selected.
    uint32_t getId() const;
    // Selects the record of that id; nothing when no record has it.
    void setId(uint32_t id);
    // "-" when nothing is selected.
    const char* getName() const;
    // Selects the class of that name, searched from the root of the tree.
    void setName(const KxString& name);
    void setDti(KxDTI* record) { mpDti = record; }
    KxDTI* getDti() const { return mpDti; }

private:
    KxDTI* mpDti = nullptr;
};
