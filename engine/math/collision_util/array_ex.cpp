#include "engine/math/collision_util/array_ex.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(KxCollisionUtil::KxArrayEx, KxArray, 0, 0)

namespace KxCollisionUtil {

void KxArrayEx::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &KxArrayEx::getAutoDelete, &KxArray::setAutoDelete>(this, "mAutoDelete"));
    list->addProperty(P::accessor<P::TYPE_U32, &KxArray::getLength, &KxArrayEx::setLength>(
        this, "mLength", KX_PROP_READONLY | KX_PROP_TRANSIENT));
    list->addProperty(P::accessor<P::TYPE_STRING, &KxArrayEx::getArrayDti, &KxArrayEx::setArrayDti>(
        this, "ArrayDTI", KX_PROP_READONLY | KX_PROP_TRANSIENT));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &KxArrayEx::getElement, &KxArrayEx::setElement, &KxArray::getLength,
                                  &KxArrayEx::setLength>(this, "mpArray", KX_PROP_ARRAY));
}

void KxArrayEx::setElement(KxObject* element, uint32_t index)
{
    set(index, element);
}

KxObject* KxArrayEx::getElement(uint32_t index)
{
    return get(index);
}

bool KxArrayEx::setLength(uint32_t n)
{
    if (mAutoDelete && n < mLength) {
        for (uint32_t i = mLength; i-- > n;) {
            KxObject* element = mpArray[i];
            // The entry is cleared first so that a destructor looking at
            // this array never sees a dead element.
            mpArray[i] = nullptr;
            delete element;
        }
    } else if (n > mLength && mAutoCreate && getElementDti()) {
        if (!reserve(n))
            return false;
        while (mLength < n)
            push(getElementDti()->createInstance());
    }
    return resize(n);
}

const char* KxArrayEx::getArrayDti() const
{
    KxObject* first = get(0);
    const KxDTI* record = first ? first->getDTI() : nullptr;
    return record && record->getName() ? record->getName() : "";
}

void KxArrayEx::setArrayDti(const KxString&) {}

} // namespace KxCollisionUtil
