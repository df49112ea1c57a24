#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/core/base/string.h"
#include "engine/math/collision_util/dti_object.h"

namespace KxCollisionUtil {

// A pointer array that knows the class of its elements. With mAutoCreate
// set and an element class held, growing the length creates the new
// elements; with mAutoDelete set, elements that leave the array are deleted.
// Ownership follows the flags at the moment an element leaves: turning
// mAutoDelete off hands the elements back to whoever holds the pointers.
// Collision groups, nodes and trees keep their children in one.
class KxArrayEx : public KxArray {
    KX_DTI_DECLARE(KxArrayEx)

public:
    KxArrayEx() = default;
    ~KxArrayEx() override = default;

    // Only "mAutoDelete", "mLength", "ArrayDTI" and "mpArray"; the base
    // array's own entries are not registered.
    void registerProperties(KxPropertyList* list) override;

    // Element access for the "mpArray" entry. Indices at or beyond the
    // length are ignored (null on reading).
    virtual void setElement(KxObject* element, uint32_t index);
    virtual KxObject* getElement(uint32_t index);

    // Shrinking with mAutoDelete deletes the dropped elements (last first);
    // growing with mAutoCreate and an element class appends new instances
    // of that class; any other change leaves null entries or forgets the
    // dropped ones. False when the storage could not grow (the length is then
    // whatever could be reached).
    bool setLength(uint32_t n);

    bool getAutoDelete() const { return mAutoDelete; }
    bool getAutoCreate() const { return mAutoCreate; }
    void setAutoCreate(bool on) { mAutoCreate = on; }
    KxDTI* getElementDti() const { return mElementDti.getDti(); }
    void setElementDti(KxDTI* record) { mElementDti.setDti(record); }

    // Class name of element 0; the empty text when the array is empty or
    // element 0 is null.
    const char* getArrayDti() const;
    // Ignores the text: the element class comes only from the held record.
    void setArrayDti(const KxString& name);

private:
    KxDtiObject mElementDti;
    bool mAutoCreate = false;
};

} // namespace KxCollisionUtil
