#include "game/utility/qo_object.h"

#include "engine/core/property/property_list.h"
#include "engine/framework/resource.h"
#include "engine/framework/unit.h"

namespace qoObject {

namespace {

// A resource shared, any other object copied into a new instance; null for
// null or a class that cannot be created.
KxObject* deepCopy(KxObject* source, uint16_t skipMask)
{
    if (!source)
        return nullptr;
    if (KxObject* resource = source->castTo(&cResource::DTI())) {
        static_cast<cResource*>(resource)->addRef();
        return source;
    }
    KxObject* copy = source->getDTI()->createInstance();
    if (copy)
        copyProperties(*copy, *source, skipMask);
    return copy;
}

// Old elements that live beyond their holder: resources go back, units die.
void dropElement(KxObject* element)
{
    if (!element)
        return;
    if (KxObject* resource = element->castTo(&cResource::DTI()))
        static_cast<cResource*>(resource)->release();
    else if (KxObject* unit = element->castTo(&cUnit::DTI()))
        static_cast<cUnit*>(unit)->kill();
}

void copyObject(KxProperty& to, KxProperty& from, uint16_t skipMask)
{
    KxObject* source = from.getData();
    if (!to.isAccessor()) {
        // An embedded object stays where it is.
        KxObject* target = to.getData();
        if (target && source && target != source)
            copyProperties(*target, *source, skipMask);
        return;
    }
    KxObject* copy = deepCopy(source, skipMask);
    // A setter takes only the class it was registered with.
    if (copy && !to.acceptsClass(copy->getDTI())) {
        if (copy == source)
            static_cast<cResource*>(copy)->release();
        else
            delete copy;
        return;
    }
    to.setData(copy);
}

void copyEntry(KxProperty& to, KxProperty& from, uint16_t skipMask)
{
    const bool objects = to.mType == KxProperty::TYPE_CLASS;
    if (!to.isArray()) {
        if (objects)
            copyObject(to, from, skipMask);
        else
            to.copyValue(from);
        return;
    }
    const uint32_t n = from.getCount();
    if (objects && to.isAccessor()) {
        const uint32_t old = to.getCount();
        for (uint32_t i = 0; i < old; ++i) {
            to.mIndex = i;
            dropElement(to.getData());
        }
        to.setCount(0);
    }
    to.setCount(n);
    const uint32_t count = n < to.getCount() ? n : to.getCount();
    for (uint32_t i = 0; i < count; ++i) {
        to.mIndex = i;
        from.mIndex = i;
        if (objects)
            copyObject(to, from, skipMask);
        else
            to.copyValue(from);
    }
}

} // namespace

void copyProperties(KxObject& destination, KxObject& source, uint16_t skipMask)
{
    if (&destination == &source)
        return;
    KxPropertyList to;
    KxPropertyList from;
    destination.registerProperties(&to);
    source.registerProperties(&from);
    for (KxProperty* entry = from.getTail(); entry; entry = entry->mpPrev) {
        if (entry->mAttr & skipMask)
            continue;
        KxProperty* target = to.findTyped(entry->mType, entry->mName);
        if (!target || (target->mAttr & skipMask))
            continue;
        copyEntry(*target, *entry, skipMask);
    }
}

} // namespace qoObject
