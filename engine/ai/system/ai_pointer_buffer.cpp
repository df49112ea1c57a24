#include "engine/ai/system/ai_pointer_buffer.h"

#include <cstdlib>

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAIPointerBuffer, cAIObject, 0, 0)
KX_DTI_DEFINE_RECORD(cAIPointerBuffer::Element, "cAIPointerBuffer::Element", KxObject, 0, 0,
                     KxDTIFor<cAIPointerBuffer::Element>)

cAIPointerBuffer::~cAIPointerBuffer()
{
    release();
}

void cAIPointerBuffer::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &cAIPointerBuffer::getValueObject, nullptr,
                             &cAIPointerBuffer::getCountValue>(this, "mBuffer", KX_PROP_ARRAY | KX_PROP_SCENE));
}

void cAIPointerBuffer::release()
{
    nAI::deleteArray(DTI(), mpElements, mCapacity);
    nAI::freeArray(DTI(), mpSortBuffer);
    mpSortBuffer = nullptr;
    mCapacity = 0;
    mCount = 0;
    mpUsedFirst = mpUsedLast = mpFreeFirst = mpFreeLast = nullptr;
}

bool cAIPointerBuffer::setCapacity(uint32_t n)
{
    release();
    if (n) {
        mpElements = nAI::newArray<Element>(DTI(), n);
        mpSortBuffer = static_cast<void**>(nAI::allocArray(DTI(), std::size_t(n) * sizeof(void*)));
        mCapacity = n;
        if (!mpElements || !mpSortBuffer) {
            release();
            return false;
        }
    }
    reset();
    return true;
}

void cAIPointerBuffer::reset()
{
    mCount = 0;
    mpUsedFirst = mpUsedLast = mpFreeFirst = mpFreeLast = nullptr;
    for (uint32_t i = 0; mpElements && i < mCapacity; ++i) {
        mpElements[i].mpValue = nullptr;
        append(mpFreeFirst, mpFreeLast, &mpElements[i]);
    }
}

void cAIPointerBuffer::unlink(Element*& first, Element*& last, Element* element)
{
    (element->mpPrev ? element->mpPrev->mpNext : first) = element->mpNext;
    (element->mpNext ? element->mpNext->mpPrev : last) = element->mpPrev;
    element->mpPrev = element->mpNext = nullptr;
}

void cAIPointerBuffer::append(Element*& first, Element*& last, Element* element)
{
    element->mpPrev = last;
    element->mpNext = nullptr;
    (last ? last->mpNext : first) = element;
    last = element;
}

bool cAIPointerBuffer::push(void* value)
{
    Element* element = mpFreeLast;
    if (!element)
        return false;
    unlink(mpFreeFirst, mpFreeLast, element);
    element->mpValue = value;
    append(mpUsedFirst, mpUsedLast, element);
    ++mCount;
    return true;
}

void cAIPointerBuffer::compact()
{
    if (!mbDirty)
        return;
    mbDirty = false;
    for (Element* element = mpUsedFirst; element;) {
        Element* next = element->mpNext;
        if (!element->mpValue) {
            unlink(mpUsedFirst, mpUsedLast, element);
            append(mpFreeFirst, mpFreeLast, element);
            --mCount;
        }
        element = next;
    }
}

void cAIPointerBuffer::sort(int (*compare)(const void*, const void*))
{
    if (!mpSortBuffer || !compare)
        return;
    uint32_t n = 0;
    for (Element* element = mpUsedFirst; element; element = element->mpNext)
        mpSortBuffer[n++] = element->mpValue;
    std::qsort(mpSortBuffer, n, sizeof(void*), compare);
    n = 0;
    for (Element* element = mpUsedFirst; element; element = element->mpNext)
        element->mpValue = mpSortBuffer[n++];
}

void* cAIPointerBuffer::get(uint32_t i) const
{
    Element* element = mpUsedFirst;
    for (; element && i > 0; --i)
        element = element->mpNext;
    return element ? element->mpValue : nullptr;
}
