#include "engine/collision/geometry/geometry2_collider.h"

#include <algorithm>
#include <atomic>

#include "engine/collision/collider.h"
#include "engine/collision/geometry.h"
#include "engine/collision/geometry/collider_param.h"
#include "engine/collision/geometry/geometry2_unit.h"
#include "engine/collision/node_list.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/collision_util/shared_slot_guard.h"
#include "engine/math/geometry/geometry.h"

KX_DTI_DEFINE(uGeometry2Collider, uGeometry2Base, 0, 0)
KX_DTI_DEFINE_RECORD(uGeometry2Collider::cContactInfo, "uGeometry2Collider::cContactInfo", KxObject, 0, 0,
                     KxDTIFor<uGeometry2Collider::cContactInfo>)
KX_DTI_DEFINE_RECORD(uGeometry2Collider::cNodeGeometryInfo, "uGeometry2Collider::cNodeGeometryInfo", KxObject, 0, 0,
                     KxDTIFor<uGeometry2Collider::cNodeGeometryInfo>)

namespace {

constexpr uint32_t kNoGroup = 0xFFFFFFFF;
constexpr uint32_t kSlotNum = uint32_t(sCollision::kThreadSlotNum);

// Node groups made up for colliders whose record names none: far above the
// small numbers records use, so that no record's group meets them.
std::atomic<uint32_t> gNextOwnGroup{0x80000000u};

} // namespace

// ---- Records ----

void uGeometry2Collider::cContactInfo::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using C = cContactInfo;
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &C::getActiveRef, &C::setActiveRef>(this, "mpHitActiveNode"));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &C::getPassiveRef, &C::setPassiveRef>(this, "mpHitPassiveNode"));
    list->addProperty(P::member<P::TYPE_U32>(this, "mHitActiveNodeGeometryIndex", mHitActiveNodeGeometryIndex));
    list->addProperty(P::member<P::TYPE_U32>(this, "mHitPassiveNodeGeometryIndex", mHitPassiveNodeGeometryIndex));
    list->addProperty(P::member<P::TYPE_F32>(this, "pos(X)       ", mPos.x));
    list->addProperty(P::member<P::TYPE_F32>(this, "pos(Y)       ", mPos.y));
    list->addProperty(P::member<P::TYPE_F32>(this, "pos(Z)       ", mPos.z));
    list->addProperty(P::member<P::TYPE_F32>(this, "normal(X)    ", mNormal.x));
    list->addProperty(P::member<P::TYPE_F32>(this, "normal(Y)    ", mNormal.y));
    list->addProperty(P::member<P::TYPE_F32>(this, "normal(Z)    ", mNormal.z));
    list->addProperty(P::member<P::TYPE_F32>(this, "distance     ", mDistance));
    list->addProperty(P::member<P::TYPE_F32>(this, "toi          ", mToi));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "bFind        ", mbFind));
}

void uGeometry2Collider::cNodeGeometryInfo::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpRegistGeometry", mpRegistGeometry));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpRegistGeometryParam", mpRegistGeometryParam));
}

// ---- Collider ----

uGeometry2Collider::uGeometry2Collider() : mOwnGroup(gNextOwnGroup.fetch_add(1, std::memory_order_relaxed))
{
    mHitNodeArrayArray.setAutoDelete(true);
}

uGeometry2Collider::~uGeometry2Collider()
{
    clearContacts();
    mHitNodeArrayArray.clear(true);
}

void uGeometry2Collider::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using C = uGeometry2Collider;
    list->addProperty(P::accessor<P::TYPE_BOOL, &cUnit::getMove, &cUnit::setMove>(this, "Move"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &cUnit::getDraw, &cUnit::setDraw>(this, "Draw"));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &C::getOwnerRef, &C::setOwnerRef>(this, "mpOwner"));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &C::getAttachRef, &C::setAttachRef>(this, "mpAttachGeometry"));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgForceRegistActive", mFlgForceRegistActive));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgForceRegistPassive", mFlgForceRegistPassive));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgUseResourceType", mFlgUseResourceType));
    list->addProperty(P::member<P::TYPE_U32>(this, "mDefaultType", mDefaultType));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgUseResourceAttribute", mFlgUseResourceAttribute));
    list->addProperty(P::member<P::TYPE_U32>(this, "mDefaultAttribute", mDefaultAttribute));
    list->addProperty(
        P::member<P::TYPE_BOOL>(this, "mFlgUseResourceActiveUseFunctionID", mFlgUseResourceActiveUseFunctionID));
    list->addProperty(P::member<P::TYPE_U32>(this, "mDefaultActiveUseFunctionID", mDefaultActiveUseFunctionID));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mColliderNode", mColliderNode));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &C::getParamRef, &C::setParamRef>(this, "mpRegistNodeParam"));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mHitNodeArrayArray", mHitNodeArrayArray));
    cUnit::registerProperties(list);
}

void uGeometry2Collider::setOwnerRef(KxObject* object)
{
    mpOwner = object && object->isKindOf(&cUnit::DTI()) ? static_cast<cUnit*>(object) : nullptr;
}

KxObject* uGeometry2Collider::getAttachRef() const
{
    return mpAttachGeometry;
}

void uGeometry2Collider::setAttachRef(KxObject* object)
{
    setAttachGeometry(object && object->isKindOf(&uGeometry2::DTI()) ? static_cast<uGeometry2*>(object) : nullptr);
}

KxObject* uGeometry2Collider::getParamRef() const
{
    return mpRegistNodeParam;
}

uint32_t uGeometry2Collider::getType() const
{
    return !mpRegistNodeParam || mFlgUseResourceType ? mDefaultType : mpRegistNodeParam->mColliderType;
}

uint32_t uGeometry2Collider::getActiveUseFunctionID() const
{
    return !mpRegistNodeParam || mFlgUseResourceActiveUseFunctionID ? mDefaultActiveUseFunctionID
                                                                    : mpRegistNodeParam->mActiveUseFunctionID;
}

bool uGeometry2Collider::usesActive() const
{
    if (mpRegistNodeParam && (mpRegistNodeParam->mFlgUseActive || mpRegistNodeParam->mFlgUsePush))
        return true;
    return mFlgForceRegistActive;
}

bool uGeometry2Collider::usesPassive() const
{
    if (mpRegistNodeParam && (mpRegistNodeParam->mFlgUsePassive || mpRegistNodeParam->mFlgUsePush))
        return true;
    return mFlgForceRegistPassive;
}

void uGeometry2Collider::setAttachGeometry(uGeometry2* geometry)
{
    mpAttachGeometry = geometry;
    attach();
}

void uGeometry2Collider::attach()
{
    if (!mpAttachGeometry) {
        mColliderNode.clearGeometry();
        return;
    }
    KxObject* nodeParam = mpAttachGeometry->getNodeParam();
    uint32_t group = kNoGroup;
    uint32_t attribute = kNoGroup;
    mpRegistNodeParam = nullptr;
    if (nodeParam && nodeParam->isKindOf(&cColliderNodeParam::DTI())) {
        mpRegistNodeParam = static_cast<cColliderNodeParam*>(nodeParam);
        group = mpRegistNodeParam->mGroup;
        attribute = mpRegistNodeParam->mAttribute;
    }
    mColliderNode.setUserData(this);
    mColliderNode.AutoDelete = false;
    mColliderNode.Group = group == kNoGroup ? mOwnGroup : group;
    mColliderNode.Attribute = attribute;
    mColliderNode.setOwner(this, nullptr);
    mColliderNode.mpSetupFunc =
        static_cast<nCollision::cCollisionNodeObject::SetupFunc>(&uGeometry2Collider::onBeforePass);

    const uint32_t count = mpAttachGeometry->getGeometryNum();
    for (uint32_t i = 0; i < count; ++i)
        setGeometryFrom(i, mpAttachGeometry->getGeometryShape(i), mpAttachGeometry->getGeometryParam(i));
    // Geometries the unit no longer has must not collide.
    while (mColliderNode.getGeometryNum() > count)
        mColliderNode.removeGeometry(mColliderNode.getGeometryNum() - 1, true);
}

void uGeometry2Collider::setGeometryFrom(uint32_t i, const KxGeometry* shape, KxObject* param)
{
    if (!shape) {
        mColliderNode.removeGeometry(i, false);
        return;
    }
    if (!param || !param->isKindOf(&cColliderGeometryParam::DTI())) {
        mColliderNode.setGeometryAt(shape, i, kNoGroup, i, nullptr, true, false);
        return;
    }
    auto* geometryParam = static_cast<cColliderGeometryParam*>(param);
    KxObject* user = mColliderNode.getGeometryUserPtr(i);
    cNodeGeometryInfo* info =
        user && user->isKindOf(&cNodeGeometryInfo::DTI()) && mColliderNode.getGeometryAutoDelete(i)
            ? static_cast<cNodeGeometryInfo*>(user)
            : new cNodeGeometryInfo;
    // A user object of another kind is deleted by the node when replaced.
    info->mpRegistGeometryParam = geometryParam;
    const int32_t used = mColliderNode.setGeometryAt(shape, i, geometryParam->mAttribute, i, info, true, true);
    if (used < 0) {
        delete info;
        return;
    }
    info->mpRegistGeometry = mColliderNode.getGeometry(uint32_t(used));
}

void uGeometry2Collider::refreshShapes()
{
    const uint32_t count = std::min(mpAttachGeometry->getGeometryNum(), mColliderNode.getGeometryNum());
    for (uint32_t i = 0; i < count; ++i) {
        const KxGeometry* source = mpAttachGeometry->getGeometryShape(i);
        KxGeometry* shape = mColliderNode.getShape(i);
        if (source && shape && source->getType() == shape->getType())
            shape->copy(*source);
    }
}

void uGeometry2Collider::clearContacts()
{
    for (uint32_t p = 0; p < mHitNodeArrayArray.getLength(); ++p) {
        auto* pass = static_cast<KxArray*>(mHitNodeArrayArray.get(p));
        for (uint32_t s = 0; pass && s < pass->getLength(); ++s) {
            if (auto* list = static_cast<KxArray*>(pass->get(s)))
                list->clear(false);
        }
    }
}

KxArray* uGeometry2Collider::getContactList(uint32_t pass, uint32_t slot) const
{
    const auto* entry = static_cast<const KxArray*>(mHitNodeArrayArray.get(pass));
    return entry ? static_cast<KxArray*>(entry->get(slot)) : nullptr;
}

void uGeometry2Collider::move()
{
    if (getMoveLine() != kNoLine && mpOwner && !mpOwner->isActive()) {
        kill();
        mpOwner = nullptr;
        return;
    }
    const bool active = usesActive();
    if (active)
        clearContacts();
    if (!mpAttachGeometry || !mColliderNode.isActive() || !mpAttachGeometry->isActive() ||
        !mpAttachGeometry->isGeometryActive())
        return;
    refreshShapes();
    sCollision* world = sCollision::mpInstance;
    if (!world)
        return;
    const uint32_t type = getType();
    if (active)
        world->getCollider().addActiveNode(&mColliderNode, type, this,
                                           static_cast<sCollision::Node::EventFunc>(&uGeometry2Collider::onContact), 0,
                                           getActiveUseFunctionID());
    if (usesPassive())
        world->getCollider().addNode(&mColliderNode, type);
}

void uGeometry2Collider::onBeforePass()
{
    sCollision* world = sCollision::mpInstance;
    const uint32_t pass = world ? world->getCollider().getWriteIndex() : 0;
    while (mHitNodeArrayArray.getLength() <= pass) {
        auto* entry = new KxArray;
        entry->setAutoDelete(true);
        for (uint32_t s = 0; s < kSlotNum; ++s) {
            auto* list = new KxArray;
            list->setAutoDelete(true);
            entry->push(list);
        }
        mHitNodeArrayArray.push(entry);
    }
    if (mpOwner && mpOwnerNotify)
        mpOwnerNotify(mpOwner, &mColliderNode);
}

void uGeometry2Collider::onContact(uint32_t event, sCollision::Node* node, sCollision::Node* other,
                                   KxContactInfo* contact, uint32_t, uint32_t, uint32_t index, uint32_t otherIndex,
                                   uint32_t)
{
    if (event == sCollision::NodeList::EVENT_FINISH) {
        if (mpOwner && mpOwnerNotify)
            mpOwnerNotify(mpOwner, &mColliderNode);
        return;
    }
    if (event != sCollision::NodeList::EVENT_CONTACT)
        return;
    sCollision* world = sCollision::mpInstance;
    const uint32_t pass = world ? world->getCollider().getWriteIndex() : 0;
    const int32_t slot = sCollision::getThreadSlot();
    KxArray* list = getContactList(pass, uint32_t(slot));
    // The pass entry is made before the pass; a pass that skipped it keeps
    // no contacts.
    if (!list)
        return;
    auto* record = new cContactInfo;
    record->mpHitActiveNode = node;
    record->mpHitPassiveNode = other;
    record->mHitActiveNodeGeometryIndex = index;
    record->mHitPassiveNodeGeometryIndex = otherIndex;
    if (contact) {
        record->mPos = contact->point;
        record->mNormal = contact->normal;
        record->mDistance = contact->depth;
        record->mToi = contact->travelled;
        record->mbFind = contact->hit;
    }
    cSharedSlotGuard guard(slot);
    if (!list->push(record))
        delete record;
}
