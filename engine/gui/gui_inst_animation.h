#pragma once
#include <cstdint>

class cGUIObjRoot;
class rGUI;
class uGUI;

// The instance that plays one animation record of a layout. This form
// builds the record's object tree.
class cGUIInstAnimation {
public:
    // The tree of the animation record with the id, owned by unit, or null:
    // no such record, a link leaving the record's objects, a cycle, an
    // object reached twice or not at all, or a failed allocation.
    static cGUIObjRoot* buildTree(uGUI* unit, rGUI* layout, uint32_t animationId);
};
