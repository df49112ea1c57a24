#include "engine/math/collision_util/func.h"

#include <cstring>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(KxCollisionUtil::KxFuncBase, KxObject, 0, 0)
KX_DTI_DEFINE(KxCollisionUtil::KxFunc, KxObject, 0, 0)
KX_DTI_DEFINE(KxCollisionUtil::KxFuncPtr, KxObject, 0, 0)
KX_DTI_DEFINE(KxCollisionUtil::KxFuncPtr32, KxObject, 0, 0)
KX_DTI_DEFINE(KxCollisionUtil::KxFunc32, KxObject, 0, 0)
KX_DTI_DEFINE(KxCollisionUtil::KxFunc32X2, KxObject, 0, 0)

namespace KxCollisionUtil {

namespace {

KxAllocator* nameAllocator()
{
    return KxFuncBase::DTI().getAllocator();
}

} // namespace

KxFuncHolder::~KxFuncHolder()
{
    setName(nullptr);
}

void KxFuncHolder::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_STRING, &KxFuncHolder::getName, &KxFuncHolder::setNameString>(this, "name"));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpOwner", mpOwner, KX_PROP_REFERENCE));
}

void KxFuncHolder::setName(const char* text)
{
    KxAllocator* allocator = nameAllocator();
    // The copy is made before the old one goes: text may be the old one.
    char* copy = nullptr;
    if (text && text[0] && allocator) {
        const std::size_t size = std::strlen(text) + 1;
        if (size <= 0xFFFFFFFFu) {
            copy = static_cast<char*>(allocator->allocate(uint32_t(size), 16));
            if (copy)
                std::memcpy(copy, text, size);
        }
    }
    if (mpName && allocator)
        allocator->free(mpName);
    mpName = copy;
}

void KxFuncHolder::setNameString(const KxString& text)
{
    setName(text.getText());
}

} // namespace KxCollisionUtil
