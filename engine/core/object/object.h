#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/object/dti.h"

class KxPropertyList;

// The root of every engine and game class. It holds nothing but its virtual
// table; every class keeps these five operations first, in this order.
class KxObject {
public:
    KxObject() = default;
    virtual ~KxObject();
    // Hook with no behaviour in any class.
    virtual void* hook(void*) { return nullptr; }
    // Units answer whether they are active here.
    virtual bool isValid() { return true; }
    // Registers the base class's members first, then the class's own.
    virtual void registerProperties(KxPropertyList*) {}
    virtual const KxDTI* getDTI() const { return &DTI(); }

    static KxDTI& DTI();

    // The object itself when its class is the target or derives from it.
    KxObject* castTo(const KxDTI* target);
    bool isKindOf(const KxDTI* target) const;

    // Copies every reflected member of source (an object of the same class)
    // into this object, in registration order, leaving members whose
    // attribute bits meet skipMask alone; embedded objects are copied member
    // by member. False when the classes differ.
    bool copyProperties(KxObject& source, uint16_t skipMask = 0);
    // A new object of this object's class with every reflected member
    // copied; null when the class cannot be created.
    KxObject* clone();

    // A bare KxObject lives in the GLOBAL category.
    // noexcept: a failed allocation gives a null new-expression.
    static void* operator new(std::size_t size) noexcept;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* p);
    static void operator delete(void*, void*) noexcept {}
};
