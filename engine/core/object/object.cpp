#include "engine/core/object/object.h"

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"

namespace {

// KxObject's own record makes bare objects through the class-level new
// (the GLOBAL category, no type tag).
class KxObjectRecord : public KxDTI {
public:
    using KxDTI::KxDTI;
    KxObject* createInstance() const override { return new KxObject; }
};

} // namespace

KxDTI& KxObject::DTI()
{
    static KxObjectRecord record("KxObject", &KxDTI::root(), sizeof(KxObject), 0, KxDTI::FLAG_ABSTRACT, 0);
    return record;
}

[[maybe_unused]] static const KxDTI& kxObjectRegistration = KxObject::DTI();

KxObject::~KxObject() = default;

KxObject* KxObject::castTo(const KxDTI* target)
{
    return isKindOf(target) ? this : nullptr;
}

bool KxObject::isKindOf(const KxDTI* target) const
{
    if (!target)
        return false;
    for (const KxDTI* r = getDTI(); r; r = r->getParent())
        if (r->getName() == target->getName())
            return true;
    return false;
}

bool KxObject::copyProperties(KxObject& source, uint16_t skipMask)
{
    if (!getDTI()->isSameClass(source.getDTI()))
        return false;
    KxPropertyList to;
    KxPropertyList from;
    registerProperties(&to);
    source.registerProperties(&from);
    to.copyValues(from, skipMask);
    return true;
}

KxObject* KxObject::clone()
{
    KxObject* copy = getDTI()->createInstance();
    if (copy)
        copy->copyProperties(*this);
    return copy;
}

void* KxObject::operator new(std::size_t size) noexcept
{
    return allocGlobal(static_cast<uint32_t>(size));
}

void KxObject::operator delete(void* p)
{
    freeGlobal(p);
}
