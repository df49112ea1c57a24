#include "engine/collision/collision_node_object.h"

#include "engine/collision/geometry.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/geometry/geometry.h"

namespace nCollision {

KX_DTI_DEFINE_RECORD(cCollisionNodeObject, "nCollision::cCollisionNodeObject", cCollisionNode, 0, 0,
                     KxDTIFor<cCollisionNodeObject>)

cCollisionNodeObject::cCollisionNodeObject() : cCollisionNode(&cGeometryExpansion::DTI()) {}

cCollisionNodeObject::~cCollisionNodeObject()
{
    releaseUserData();
}

void cCollisionNodeObject::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using N = cCollisionNodeObject;
    cCollisionNode::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "Owner", Owner, KX_PROP_REFERENCE));
    list->addProperty(P::accessor<P::TYPE_BOOL, &N::hasSetup, &N::setSetup>(this, "setup", 0x82));
    registerExtraProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "Group", Group));
    list->addProperty(P::member<P::TYPE_U32>(this, "Group(Bit)", Group, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U32>(this, "Attribute", Attribute));
    list->addProperty(P::member<P::TYPE_U32>(this, "Attribute(Bit)", Attribute, KX_PROP_TRANSIENT));
    list->addProperty(P::accessor<P::TYPE_U32, &N::getUserDataAddr>(this, "KxObject* ", 0x92));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpUserDataPtr", mpUserDataPtr));
    list->addProperty(P::member<P::TYPE_U32>(this, "u32 ", mUserValue));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "AutoDelete", AutoDelete));
}

uint32_t cCollisionNodeObject::getUserDataAddr() const
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mpUserDataPtr));
}

// ---- User data ----

void cCollisionNodeObject::releaseUserData()
{
    if (ownsUserData())
        delete mpUserDataPtr;
    mpUserDataPtr = nullptr;
    mbUserLoaded = false;
}

void cCollisionNodeObject::setUserData(KxObject* object)
{
    if (object != mpUserDataPtr && ownsUserData())
        delete mpUserDataPtr;
    mpUserDataPtr = object;
    mbUserLoaded = false;
}

// ---- Records ----

bool cCollisionNodeObject::read(KxStreamReader& reader, KxStream& stream)
{
    if (!cCollisionNode::read(reader, stream))
        return false;
    releaseUserData();
    Attribute = reader.readU32();
    mUserValue = reader.readU32();
    AutoDelete = reader.readU8() != 0;
    const bool hasUserData = reader.readU8() != 0;
    if (reader.hasReadPastEnd())
        return false;
    if (!hasUserData)
        return true;
    KxObject* object = nullptr;
    if (!readUserObject(reader, stream, object))
        return false;
    mpUserDataPtr = object;
    mbUserLoaded = object != nullptr;
    return true;
}

bool cCollisionNodeObject::write(KxStreamWriter& writer, KxStream& stream)
{
    if (!cCollisionNode::write(writer, stream))
        return false;
    writer.writeU32(Attribute);
    writer.writeU32(mUserValue);
    writer.writeU8(AutoDelete ? 1 : 0);
    writer.writeU8(mpUserDataPtr ? 1 : 0);
    return !mpUserDataPtr || writeUserObject(writer, stream, mpUserDataPtr);
}

// ---- Copies ----

void cCollisionNodeObject::copy(const cObjectBase* source)
{
    if (!source || !source->isKindOf(&cCollisionNodeObject::DTI()))
        return;
    const auto* from = static_cast<const cCollisionNodeObject*>(source);
    copyFrom(from, false, true);
    // Expanded source geometries were copied whole; other slots read as 0.
    for (uint32_t i = 0; i < from->getGeometryNum(); ++i) {
        const cGeometry* theirs = from->getGeometry(i);
        if (theirs && theirs->isKindOf(&cGeometryExpansion::DTI()))
            continue;
        cGeometry* mine = getGeometry(i);
        if (!mine || !mine->isKindOf(&cGeometryExpansion::DTI()))
            continue;
        auto* expanded = static_cast<cGeometryExpansion*>(mine);
        expanded->Attribute = 0;
        expanded->UserID = 0;
        expanded->setUserPtr(nullptr);
        expanded->AutoDelete = false;
    }
    Owner = from->Owner;
    mpSetupFunc = from->mpSetupFunc;
    Group = from->Group;
    Attribute = from->Attribute;
    mMove = from->mMove;
    mUserValue = from->mUserValue;
    bool owned = ownsUserData();
    copyUserObject(mpUserDataPtr, owned, from->mpUserDataPtr, from->ownsUserData());
    AutoDelete = owned;
    mbUserLoaded = false;
}

// ---- Collision cycle ----

bool cCollisionNodeObject::setupOnce()
{
    if (mFlgUpdated.exchange(true, std::memory_order_acq_rel))
        return false;
    if (Owner && mpSetupFunc)
        (Owner->*mpSetupFunc)();
    return true;
}

void cCollisionNodeObject::setup()
{
    setupOnce();
}

bool cCollisionNodeObject::checkUpdate(bool mark)
{
    if (mark)
        return !mFlgUpdated.exchange(true, std::memory_order_acq_rel);
    return !mFlgUpdated.load(std::memory_order_acquire);
}

// ---- Node test ----

bool cCollisionNodeObject::testPair(const cGeometry& mine, const cGeometry& theirs, const cCollisionNodeObject& other,
                                    uint32_t testKind, KxContactInfo& contact) const
{
    const KxGeometry* a = mine.Geometry;
    const KxGeometry* b = theirs.Geometry;
    if (!a || !b)
        return false;
    switch (testKind) {
        case TEST_OVERLAP:
            return a->test(*b);
        case TEST_CONTACT:
            return a->contact(*b, &contact);
        case TEST_CONTACT_CONVEX:
            return a->contactConvex(*b, &contact);
        case TEST_SWEEP:
            return a->sweep(*b, mMove, &contact);
        case TEST_SWEEP_BOTH:
            return a->sweepBoth(*b, mMove, other.mMove, &contact, nullptr);
        default:
            return false;
    }
}

NodeTestResult& cCollisionNodeObject::checkNode(NodeTestResult& result, cCollisionNodeObject& other, uint32_t testKind,
                                                KxObject* callbackObject, HitFunc hitFunc,
                                                NodeFilterFunc nodeFilterFunc, PairFilterFunc pairFilterFunc,
                                                void* userData)
{
    result = {};
    if (!isActive() || &other == this || !callbackObject || !hitFunc || Group == other.Group)
        return result;
    result.mbGroup = 1;
    if ((Attribute & other.Attribute) == 0)
        return result;
    result.mbAttribute = 1;
    if (nodeFilterFunc && !(callbackObject->*nodeFilterFunc)(this, &other, userData))
        return result;
    if (!overlapAABB(BoundingAABB, other.BoundingAABB))
        return result;
    result.mbBox = 1;
    for (uint32_t i = 0; i < getGeometryNum(); ++i) {
        const cGeometry* mine = getGeometry(i);
        if (!mine || !mine->isActive())
            continue;
        for (uint32_t j = 0; j < other.getGeometryNum(); ++j) {
            const cGeometry* theirs = other.getGeometry(j);
            if (!theirs || !theirs->isActive())
                continue;
            if (pairFilterFunc && !(callbackObject->*pairFilterFunc)(this, &other, i, j, userData))
                return result;
            if (!overlapAABB(mine->GeometryAABB, theirs->GeometryAABB))
                continue;
            KxContactInfo contact;
            const bool hit = testPair(*mine, *theirs, other, testKind, contact);
            ++result.mTestedNum;
            if (hit) {
                ++result.mHitNum;
                (callbackObject->*hitFunc)(this, &other, i, j, &contact, userData);
            }
        }
    }
    return result;
}

} // namespace nCollision
