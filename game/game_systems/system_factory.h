#pragma once
#include "engine/core/object/dti.h"
#include "engine/core/object/object.h"

// How the main system and the system holders create each of their systems:
// through the class's type record, unless a test installs a hook that hands
// out its own (recording) subclasses. A system that cannot be created is a
// fatal error naming its class: nothing of the game runs without it.
namespace nSystemFactory {

// Returns an object of the record's class or a class below it, or null.
using CreateHook = KxObject* (*)(const KxDTI& record, void* context);

// Null restores the type records. Start-up only.
void setCreateHook(CreateHook hook, void* context);

// The new object; the fatal error when there is none or it is of another
// class.
KxObject* create(const KxDTI& record);

template <class T>
T* create()
{
    return static_cast<T*>(create(T::DTI()));
}

} // namespace nSystemFactory
