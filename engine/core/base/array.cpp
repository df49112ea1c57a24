#include "engine/core/base/array.h"

#include <cstring>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(KxArray, KxObject, 0, 0)
KX_DTI_DEFINE(KxHeapArray, KxArray, 0, 0)

namespace {

constexpr uint32_t kGrowth = 16;
// Slot counts whose byte size still fits the allocator's 32-bit request.
constexpr uint32_t kMaxSlots = 0xFFFFFFFFu / sizeof(KxObject*) - 16;

} // namespace

KxArray::~KxArray()
{
    if (mAutoDelete)
        clear(true);
    freeStorage();
    mLength = 0;
    mAutoDelete = false;
}

void KxArray::freeStorage()
{
    if (mpArray)
        if (KxAllocator* allocator = DTI().getAllocator())
            allocator->free(mpArray);
    mpArray = nullptr;
    mCapacity = 0;
}

bool KxArray::reserve(uint32_t n)
{
    if (n < mLength)
        n = mLength;
    if (n == 0) {
        freeStorage();
        return true;
    }
    if (n > kMaxSlots)
        return false;
    KxAllocator* allocator = DTI().getAllocator();
    auto** slots =
        allocator ? static_cast<KxObject**>(allocator->allocate(n * uint32_t(sizeof(KxObject*)), 16)) : nullptr;
    if (!slots)
        return false;
    std::memset(slots, 0, std::size_t(n) * sizeof(KxObject*));
    if (mLength)
        std::memcpy(slots, mpArray, std::size_t(mLength) * sizeof(KxObject*));
    freeStorage();
    mpArray = slots;
    mCapacity = n;
    return true;
}

KxObject* KxArray::push(KxObject* element)
{
    if (mLength >= mCapacity && !reserve(mCapacity + kGrowth))
        return nullptr;
    mpArray[mLength++] = element;
    return element;
}

bool KxArray::resize(uint32_t n)
{
    if (mCapacity < n && !reserve(n))
        return false;
    // Slots beyond the length are null already.
    if (n > mLength)
        mLength = n;
    while (mLength > n) {
        KxObject* last = mpArray[--mLength];
        mpArray[mLength] = nullptr;
        if (mAutoDelete)
            delete last;
    }
    return true;
}

void KxArray::clear(bool freeSlots)
{
    // Each element leaves the array before it is deleted, so a destructor
    // that looks at this array never sees a dead element.
    while (mLength > 0) {
        KxObject* element = mpArray[--mLength];
        mpArray[mLength] = nullptr;
        if (mAutoDelete)
            delete element;
    }
    if (freeSlots)
        freeStorage();
}

bool KxArray::remove(KxObject* element)
{
    for (uint32_t i = 0; i < mLength; ++i)
        if (mpArray[i] == element)
            return removeAt(i);
    return false;
}

bool KxArray::removeAt(uint32_t index)
{
    if (index >= mLength)
        return false;
    KxObject* element = mpArray[index];
    std::memmove(mpArray + index, mpArray + index + 1, std::size_t(mLength - index - 1) * sizeof(KxObject*));
    mpArray[--mLength] = nullptr;
    if (mAutoDelete)
        delete element;
    return true;
}

bool KxArray::insert(KxObject* element, uint32_t index)
{
    if (index > mLength)
        return false;
    if (index < mLength && !mpArray[index]) {
        mpArray[index] = element;
        return true;
    }
    if (mLength >= mCapacity && !reserve(mCapacity + kGrowth))
        return false;
    std::memmove(mpArray + index + 1, mpArray + index, std::size_t(mLength - index) * sizeof(KxObject*));
    mpArray[index] = element;
    ++mLength;
    return true;
}

int32_t KxArray::findIf(Predicate predicate, void* user) const
{
    for (uint32_t i = 0; i < mLength; ++i)
        if (predicate(mpArray[i], user))
            return int32_t(i);
    return -1;
}

void KxArray::sort(Comparator comparator, void* user)
{
    shellSort([&](KxObject* x, KxObject* y) { return comparator(x, y, user); });
}

void KxArray::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_BOOL>(this, "mAutoDelete", mAutoDelete));
    list->addProperty(
        KxProperty::member<KxProperty::TYPE_U32>(this, "mLength", mLength, KX_PROP_READONLY | KX_PROP_TRANSIENT));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &KxArray::get, &KxArray::setFromProperty, &KxArray::getLength,
                             &KxArray::resizeFromProperty>(this, "mpArray", KX_PROP_ARRAY));
}

void KxArray::resizeFromProperty(uint32_t n)
{
    if (mAutoDelete)
        clear(true);
    resize(n);
}
