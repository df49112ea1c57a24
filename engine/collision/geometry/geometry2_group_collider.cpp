#include "engine/collision/geometry/geometry2_group_collider.h"

#include "engine/collision/geometry/geometry2_collider.h"
#include "engine/collision/geometry/geometry2_group.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(uGeometry2GroupCollider, uGeometry2Base, 0, 0)

namespace {

// Zero point and normal, depth 0, nothing travelled yet, no hit.
void resetSummary(KxContactInfo& contact)
{
    contact.set({}, {}, 0.0f, 3.4028235e38f, false);
}

} // namespace

uGeometry2GroupCollider::uGeometry2GroupCollider()
{
    mNodeArray.setAutoDelete(true);
    mNodeArray.setElementDti(&uGeometry2Collider::DTI());
    resetSummary(mContactA);
    resetSummary(mContactB);
}

uGeometry2GroupCollider::~uGeometry2GroupCollider()
{
    mNodeArray.setAutoDelete(true);
    mNodeArray.clear(true);
}

void uGeometry2GroupCollider::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using G = uGeometry2GroupCollider;
    cUnit::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mOwnerSystem", mOwnerSystem));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &G::getGroupRef, &G::setGroupRef>(this, "mpGeometryGroupUnit"));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgRegistCollider", mFlgRegistCollider));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mNodeArray", mNodeArray));
}

KxObject* uGeometry2GroupCollider::getGroupRef() const
{
    return mpGeometryGroupUnit;
}

void uGeometry2GroupCollider::setGroupRef(KxObject* object)
{
    setGroupUnit(object && object->isKindOf(&uGeometry2Group::DTI()) ? static_cast<uGeometry2Group*>(object) : nullptr);
}

cUnit* uGeometry2GroupCollider::getOwnerUnit() const
{
    KxObject* owner = mOwnerSystem.mpOwner;
    return owner && owner->isKindOf(&cUnit::DTI()) ? static_cast<cUnit*>(owner) : nullptr;
}

uGeometry2Collider* uGeometry2GroupCollider::getCollider(uint32_t i) const
{
    KxObject* collider = mNodeArray.get(i);
    return collider && collider->isKindOf(&uGeometry2Collider::DTI()) ? static_cast<uGeometry2Collider*>(collider)
                                                                      : nullptr;
}

void uGeometry2GroupCollider::setOwner(KxObject* owner)
{
    if (!mOwnerSystem.registOwner(owner))
        return;
    for (uint32_t i = 0; i < getColliderNum(); ++i) {
        if (uGeometry2Collider* collider = getCollider(i))
            collider->mpOwner = getOwnerUnit();
    }
}

void uGeometry2GroupCollider::setGroupUnit(uGeometry2Group* group)
{
    if (group == mpGeometryGroupUnit)
        return;
    mpGeometryGroupUnit = group;
    rebuild();
    for (uint32_t i = 0; i < getColliderNum(); ++i) {
        if (uGeometry2Collider* collider = getCollider(i))
            collider->mpOwner = getOwnerUnit();
    }
}

void uGeometry2GroupCollider::rebuild()
{
    mNodeArray.setAutoDelete(true);
    if (!mpGeometryGroupUnit) {
        mNodeArray.clear(false);
        return;
    }
    const uint32_t n = mpGeometryGroupUnit->getMemberNum();
    if (getColliderNum() > n)
        mNodeArray.resize(n);
    for (uint32_t i = getColliderNum(); i < n; ++i) {
        const KxDTI* type = mNodeArray.getElementDti();
        KxObject* made = type ? type->createInstance() : nullptr;
        if (made && !made->isKindOf(&uGeometry2Collider::DTI())) {
            delete made;
            made = nullptr;
        }
        if (!mNodeArray.push(made)) {
            delete made;
            break;
        }
        if (made)
            static_cast<uGeometry2Collider*>(made)->mpOwner = getOwnerUnit();
    }
    for (uint32_t i = 0; i < getColliderNum(); ++i) {
        if (uGeometry2Collider* collider = getCollider(i))
            collider->setAttachGeometry(mpGeometryGroupUnit->getMember(i));
    }
}

bool uGeometry2GroupCollider::attachedToMembers() const
{
    if (getColliderNum() != mpGeometryGroupUnit->getMemberNum())
        return false;
    for (uint32_t i = 0; i < getColliderNum(); ++i) {
        const uGeometry2Collider* collider = getCollider(i);
        if (collider && collider->getAttachGeometry() != mpGeometryGroupUnit->getMember(i))
            return false;
    }
    return true;
}

void uGeometry2GroupCollider::move()
{
    if (!mOwnerSystem.isOwnerAlive()) {
        mOwnerSystem.reset();
        kill();
        return;
    }
    if (!mpGeometryGroupUnit || !mFlgRegistCollider)
        return;
    // A group that rebuilt its members since leaves colliders on deleted
    // units: attach them again first.
    if (!attachedToMembers())
        rebuild();
    for (uint32_t i = 0; i < getColliderNum(); ++i) {
        if (uGeometry2Collider* collider = getCollider(i))
            collider->move();
    }
    if (mFrameCounter != 0) {
        --mFrameCounter;
        return;
    }
    resetSummary(mContactB);
    mScale = 1.0f;
    mVector = {};
    mFrameCounter = 1;
}

void uGeometry2GroupCollider::draw(cDraw* list)
{
    for (uint32_t i = 0; i < getColliderNum(); ++i) {
        if (uGeometry2Collider* collider = getCollider(i))
            collider->draw(list);
    }
}
