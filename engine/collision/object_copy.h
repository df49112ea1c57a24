#pragma once
#include <cstdint>

class KxGeometry;
class KxObject;
class KxPropertyList;

// Whole-tree copies of collision objects through their reflected member
// lists: two objects of one class list the same members in the same order,
// so the copy walks both lists side by side, recursing into owned objects
// and arrays and sharing resources by reference.
namespace nCollisionUtil {

// Copies source's state into destination; null (nothing copied) when either
// is null or their classes differ. exactArray: only objects of exactly
// KxArray's class count as arrays. Members whose attribute bits meet a
// non-zero skipMask are left alone.
KxObject* copyObject(KxObject* source, KxObject* destination, bool exactArray, uint16_t skipMask);
// A new object of source's class with source copied in; null for a null
// source or when the object cannot be created.
KxObject* cloneObject(KxObject* source, bool exactArray, uint16_t skipMask);
// The value of a first registered member that is a u16 named "ver"; else 0.
uint16_t getVersion(KxObject* object);
// An owned parameter object takes source's: the values, entry by entry,
// when both are of one class; otherwise destination is deleted and becomes
// a clone of source (none for none).
void takeValuesOrClone(KxObject*& destination, KxObject* source);
// A new shape of shape's class with shape copied in; null for none.
KxGeometry* cloneShape(const KxGeometry* shape);
// Copies of object's entries appended to list, so that tools show an owned
// parameter object's members inline with its holder's; they are never
// written to object files. Nothing for a null object.
void appendShownEntries(KxPropertyList* list, KxObject* object);

} // namespace nCollisionUtil
