#include "engine/collision/object_copy.h"

#include <cstring>

#include "engine/core/base/array.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_custom_type.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/resource.h"
#include "engine/math/geometry/geometry.h"

namespace nCollisionUtil {

namespace {

bool isResourceType(uint16_t type)
{
    if (type < KxProperty::TYPE_CUSTOM)
        return false;
    const KxPropertyCustomType* custom = KxProperty::getCustomType(type);
    return custom && std::strncmp(custom->getName(), "resource", 8) == 0;
}

// The array part; true when the elements were copied deeply.
bool copyArray(KxArray& source, KxArray& destination, bool exactArray, uint16_t skipMask)
{
    if (!source.isAutoDelete()) {
        // The elements are shared: the destination drops its own first.
        destination.clear(true);
        destination.setAutoDelete(false);
        destination.reserve(source.getLength());
        for (KxObject* element : source.elements())
            destination.push(element);
        return false;
    }
    destination.setAutoDelete(true);
    for (uint32_t i = 0; i < source.getLength(); ++i) {
        KxObject* from = source.get(i);
        KxObject* to = destination.get(i);
        if (from && to && from->getDTI()->getID() == to->getDTI()->getID()) {
            copyObject(from, to, exactArray, skipMask);
            continue;
        }
        KxObject* copy = cloneObject(from, exactArray, skipMask);
        if (!destination.insert(copy, i))
            delete copy;
    }
    destination.resize(source.getLength());
    return true;
}

void copyMember(KxProperty& to, KxProperty& from, bool exactArray, uint16_t skipMask)
{
    if (to.mType == KxProperty::TYPE_CLASS) {
        copyObject(from.getData(), to.getData(), exactArray, skipMask);
        return;
    }
    if (to.mType == KxProperty::TYPE_CLASSREF) {
        KxObject* source = from.getData();
        if (to.mAttr & KX_PROP_REFERENCE) {
            to.setData(source);
        } else if (KxObject* target = to.getData()) {
            copyObject(source, target, exactArray, skipMask);
        } else {
            to.setData(cloneObject(source, exactArray, skipMask));
        }
        return;
    }
    if (isResourceType(to.mType)) {
        KxObject* value = from.getData();
        if (value && value->isKindOf(&cResource::DTI())) {
            KxObject* old = to.getData();
            // Accessors take and drop their references themselves.
            if (!to.isAccessor() && value != old) {
                static_cast<cResource*>(value)->addRef();
                if (old && old->isKindOf(&cResource::DTI()))
                    static_cast<cResource*>(old)->release();
            }
            to.setData(value);
            return;
        }
    }
    to.copyValue(from);
}

} // namespace

KxObject* copyObject(KxObject* source, KxObject* destination, bool exactArray, uint16_t skipMask)
{
    if (!source || !destination || source->getDTI()->getID() != destination->getDTI()->getID())
        return nullptr;

    bool deepArray = false;
    const bool isArray =
        exactArray ? source->getDTI()->isSameClass(&KxArray::DTI()) : source->isKindOf(&KxArray::DTI());
    if (isArray) {
        deepArray =
            copyArray(*static_cast<KxArray*>(source), *static_cast<KxArray*>(destination), exactArray, skipMask);
        if (source->getDTI()->isSameClass(&KxArray::DTI()))
            return destination;
    }

    KxPropertyList toList;
    KxPropertyList fromList;
    destination->registerProperties(&toList);
    source->registerProperties(&fromList);
    for (KxProperty *to = toList.getTail(), *from = fromList.getTail(); to && from;
         to = to->mpPrev, from = from->mpPrev) {
        if ((skipMask && (to->mAttr & skipMask)) || to->mType != from->mType)
            continue;
        if (deepArray && to->mName &&
            (std::strcmp(to->mName, "mAutoDelete") == 0 || std::strcmp(to->mName, "mpArray") == 0))
            continue;
        uint32_t count = 1;
        if (to->isArray()) {
            count = from->getCount();
            if (to->isAccessor() && to->getCount() != count)
                to->setCount(count);
        }
        for (uint32_t i = 0; i < count; ++i) {
            to->mIndex = i;
            from->mIndex = i;
            copyMember(*to, *from, exactArray, skipMask);
        }
    }
    return destination;
}

KxObject* cloneObject(KxObject* source, bool exactArray, uint16_t skipMask)
{
    if (!source)
        return nullptr;
    KxObject* copy = source->getDTI()->createInstance();
    if (copy)
        copyObject(source, copy, exactArray, skipMask);
    return copy;
}

uint16_t getVersion(KxObject* object)
{
    if (!object)
        return 0;
    KxPropertyList list;
    object->registerProperties(&list);
    const KxProperty* first = list.getTail();
    if (first && first->mType == KxProperty::TYPE_U16 && first->mName && std::strcmp(first->mName, "ver") == 0)
        return first->getU16();
    return 0;
}

void takeValuesOrClone(KxObject*& destination, KxObject* source)
{
    if (destination && source && destination->getDTI()->getID() == source->getDTI()->getID()) {
        KxPropertyList to;
        KxPropertyList from;
        destination->registerProperties(&to);
        source->registerProperties(&from);
        to.copyValues(from);
        return;
    }
    delete destination;
    destination = source ? cloneObject(source, false, 3) : nullptr;
}

KxGeometry* cloneShape(const KxGeometry* shape)
{
    if (!shape)
        return nullptr;
    auto* copy = static_cast<KxGeometry*>(shape->getDTI()->createInstance());
    if (copy)
        copy->copy(*shape);
    return copy;
}

void appendShownEntries(KxPropertyList* list, KxObject* object)
{
    if (!object)
        return;
    KxPropertyList own;
    object->registerProperties(&own);
    for (const KxProperty* entry = own.getTail(); entry; entry = entry->mpPrev) {
        KxProperty shown = *entry;
        shown.mAttr |= KX_PROP_TRANSIENT | KX_PROP_NOBINARY;
        list->addProperty(shown);
    }
}

} // namespace nCollisionUtil
