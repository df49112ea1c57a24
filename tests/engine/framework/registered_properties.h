#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/property/property_list.h"
#include "engine/framework/coord.h"
#include "engine/framework/unit_ref.h"

namespace test_props {

struct Entry {
    std::string name;
    uint32_t type;
    bool operator==(const Entry&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Entry& e)
{
    return out << e.name << ':' << KxProperty::getTypeName(e.type);
}

// The entries a class registers after those of Base, in registration order.
template <class Base, class T>
std::vector<Entry> registeredAfter(T& object)
{
    KxPropertyList all;
    KxPropertyList base;
    object.registerProperties(&all);
    object.Base::registerProperties(&base);
    uint32_t skip = 0;
    for (KxProperty* p = base.getTail(); p; p = p->mpPrev)
        ++skip;
    std::vector<Entry> entries;
    for (KxProperty* p = all.getTail(); p; p = p->mpPrev) {
        if (skip > 0)
            --skip;
        else
            entries.push_back({p->mName, p->mType});
    }
    return entries;
}

// Drives the owner's unit reference property through its property list:
// it holds active units, refuses other classes (keeping what it held) and
// units that left the active states, and clears on null.
inline void expectUnitReference(KxObject& owner, const char* name, const cUnitRef& ref)
{
    SCOPED_TRACE(name);
    KxPropertyList list;
    owner.registerProperties(&list);
    KxProperty* p = list.find(name);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->mAttr & KX_PROP_REFERENCE);
    EXPECT_TRUE(p->acceptsClass(&uCoord::DTI()));
    EXPECT_FALSE(p->acceptsClass(&KxObject::DTI()));

    uCoord unit;
    unit.setState(cUnit::STATE_ACTIVE);
    p->setData(&unit);
    EXPECT_EQ(ref.getUnit(), &unit);
    EXPECT_EQ(p->getData(), &unit);

    KxObject other;
    p->setData(&other);
    EXPECT_EQ(ref.getUnit(), &unit);

    p->setData(nullptr);
    EXPECT_EQ(ref.getUnit(), nullptr);

    uCoord dying;
    dying.setState(cUnit::STATE_DYING);
    p->setData(&dying);
    EXPECT_EQ(ref.getUnit(), nullptr);
}

// The owner's resource reference property records the resource class and
// refuses an object of another class through its setter, keeping the held
// resource.
inline void expectResourceReference(KxObject& owner, const char* name, const KxDTI* resource, const KxDTI* other)
{
    SCOPED_TRACE(name);
    KxPropertyList list;
    owner.registerProperties(&list);
    KxProperty* p = list.find(name);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->acceptsClass(resource));
    EXPECT_FALSE(p->acceptsClass(other));
    KxObject* held = p->getData();
    ASSERT_NE(held, nullptr);
    uCoord unit;
    p->setData(&unit);
    EXPECT_EQ(p->getData(), held);
}

} // namespace test_props
