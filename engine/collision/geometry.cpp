#include "engine/collision/geometry.h"

#include <cfloat>
#include <cstdint>

#include "engine/collision/convex/geom_convex_hull.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_line_swept_sphere.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/math/geometry/geom_triangle.h"

namespace nCollision {

KX_DTI_DEFINE_RECORD(cGeometry, "nCollision::cGeometry", cObjectBase, 0, 0, KxDTIFor<cGeometry>)
KX_DTI_DEFINE_RECORD(cGeometryExpansion, "nCollision::cGeometryExpansion", cGeometry, 0, 0,
                     KxDTIFor<cGeometryExpansion>)

namespace {

// Radius of the default shape of a geometry that had none.
constexpr float kDefaultRadius = 50.0f;

// A default shape of type around centre c with radius r; null for a type
// without one.
KxGeometry* makeDefaultShape(uint32_t type, const KxVector3& c, float r)
{
    const KxVector3 top(c.x, c.y + r, c.z);
    const KxVector3 bottom(c.x, c.y - r, c.z);
    switch (static_cast<KxGeomType>(type)) {
        case KxGeomType::LINE_SEGMENT: {
            KxGeomLineSegment* s = KxGeomLineSegment::createInstance();
            if (s)
                s->mLineSegment = {top, bottom};
            return s;
        }
        case KxGeomType::SPHERE: {
            KxGeomSphere* s = KxGeomSphere::createInstance();
            if (s)
                s->mSphere = {c.x, c.y, c.z, r};
            return s;
        }
        case KxGeomType::CAPSULE: {
            KxGeomCapsule* s = KxGeomCapsule::createInstance();
            if (s)
                s->mCapsule = {top, bottom, r};
            return s;
        }
        case KxGeomType::CYLINDER: {
            KxGeomCylinder* s = KxGeomCylinder::createInstance();
            if (s)
                s->mCylinder = {top, bottom, r};
            return s;
        }
        case KxGeomType::LINE_SWEPT_SPHERE: {
            KxGeomLineSweptSphere* s = KxGeomLineSweptSphere::createInstance();
            if (s)
                s->mCapsule = {top, bottom, r};
            return s;
        }
        case KxGeomType::AABB: {
            KxGeomAABB* s = KxGeomAABB::createInstance();
            if (s)
                s->mAABB = {c - KxVector3(r, r, r), c + KxVector3(r, r, r)};
            return s;
        }
        case KxGeomType::OBB: {
            KxGeomOBB* s = KxGeomOBB::createInstance();
            if (s) {
                s->mOBB.coord = KxMatrix44::IDENTITY;
                s->mOBB.coord.setRow(3, {c, 1.0f});
                s->mOBB.extent = {r, r, r};
            }
            return s;
        }
        case KxGeomType::TRIANGLE: {
            KxGeomTriangle* s = KxGeomTriangle::createInstance();
            if (s)
                s->mTriangle = {{c.x + r, c.y, c.z}, top, {c.x, c.y, c.z + r}};
            return s;
        }
        case KxGeomType::CONVEX_HULL:
            // An empty hull: its resource comes later.
            return static_cast<KxGeometry*>(cGeomConvexHull::DTI().createInstance());
        default:
            return nullptr;
    }
}

// A new shape of the class of record, or null when record names no shape
// class that can be created.
KxGeometry* createShape(const KxDTI* record)
{
    if (!record || !record->isKindOf(&KxGeometry::DTI()) || !record->isLoadable())
        return nullptr;
    return static_cast<KxGeometry*>(record->createInstance());
}

} // namespace

// ---- cGeometry ----

cGeometry::~cGeometry()
{
    releaseGeometry();
}

void cGeometry::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::accessor<P::TYPE_U32, &cGeometry::getTypeCode, &cGeometry::setTypeCode>(this, "Type", 0x82));
    cObjectBase::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "LocalAllocate", LocalAllocate, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_AABB>(this, "GeometryAABB", GeometryAABB, KX_PROP_NOBINARY));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cGeometry::getShapeObject, &cGeometry::setShapeObject>(this, "Geometry", 0x84));
}

uint32_t cGeometry::getTypeCode() const
{
    return Geometry ? Geometry->getType() : 0;
}

KxObject* cGeometry::getShapeObject() const
{
    return Geometry;
}

void cGeometry::setShapeObject(KxObject* object)
{
    if (!object || object == Geometry || !object->isKindOf(&KxGeometry::DTI()))
        return;
    // A shape handed in by an object file has no other owner, whatever the
    // file said of LocalAllocate before.
    releaseGeometry();
    Geometry = static_cast<KxGeometry*>(object);
    LocalAllocate = true;
}

void cGeometry::releaseGeometry()
{
    if (LocalAllocate)
        delete Geometry;
    Geometry = nullptr;
    LocalAllocate = false;
}

void cGeometry::setGeometry(const KxGeometry* shape, bool copyShape)
{
    if (!shape || !copyShape) {
        releaseGeometry();
        Geometry = const_cast<KxGeometry*>(shape);
        return;
    }
    if (LocalAllocate && Geometry && Geometry->getType() == shape->getType()) {
        Geometry->copy(*shape);
        return;
    }
    releaseGeometry();
    Geometry = createShape(shape->getDTI());
    if (Geometry)
        Geometry->copy(*shape);
    onGeometryChanged();
    LocalAllocate = true;
}

KxGeometry* cGeometry::setGeometryType(uint32_t type)
{
    if (LocalAllocate && Geometry && Geometry->getType() == type)
        return Geometry;
    KxVector3 centre;
    float radius = kDefaultRadius;
    if (Geometry) {
        const KxVector4 sphere = Geometry->getBoundingSphere();
        centre = {sphere.x, sphere.y, sphere.z};
        radius = sphere.w;
    }
    releaseGeometry();
    Geometry = makeDefaultShape(type, centre, radius);
    LocalAllocate = true;
    onGeometryChanged();
    return Geometry;
}

void cGeometry::updateAABB()
{
    if (!Geometry)
        return;
    KxVector3 min;
    KxVector3 max;
    Geometry->getAABB(&min, &max);
    GeometryAABB = {KxVector3(min.x, min.y, min.z), KxVector3(max.x, max.y, max.z)};
}

void cGeometry::update()
{
    if (isActive())
        updateAABB();
}

void cGeometry::copy(const cObjectBase* source)
{
    if (!source || !source->isKindOf(&cGeometry::DTI()))
        return;
    const auto* from = static_cast<const cGeometry*>(source);
    cObjectBase::copy(source);
    setGeometry(from->Geometry, from->LocalAllocate);
    GeometryAABB = {KxVector3(from->GeometryAABB.minpos), KxVector3(from->GeometryAABB.maxpos)};
}

bool cGeometry::read(KxStreamReader& reader, KxStream& stream)
{
    cObjectBase::read(reader, stream);
    releaseGeometry();
    const uint32_t id = reader.readU32();
    if (id != 0) {
        KxGeometry* shape = createShape(KxDTI::findById(id));
        if (!shape)
            return false;
        shape->read(&reader);
        Geometry = shape;
    }
    LocalAllocate = true;
    readBox(reader, GeometryAABB);
    onGeometryChanged();
    return !reader.hasReadPastEnd();
}

bool cGeometry::write(KxStreamWriter& writer, KxStream& stream)
{
    cObjectBase::write(writer, stream);
    updateAABB();
    if (Geometry) {
        writer.writeU32(Geometry->getDTI()->getID());
        Geometry->write(&writer);
    } else {
        writer.writeU32(0);
    }
    writeBox(writer, GeometryAABB);
    return true;
}

// ---- cGeometryExpansion ----

cGeometryExpansion::~cGeometryExpansion()
{
    releaseUserPtr();
}

void cGeometryExpansion::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cGeometry::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "Attribute", Attribute));
    list->addProperty(P::member<P::TYPE_U32>(this, "Attribute(Bit)", Attribute, KX_PROP_TRANSIENT));
    list->addProperty(P::accessor<P::TYPE_U32, &cGeometryExpansion::getUserPtrAddr>(this, "UserPtrAddr", 0x83));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpUserPtr", mpUserPtr));
    list->addProperty(P::member<P::TYPE_U32>(this, "UserID", UserID));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "AutoDelete", AutoDelete));
}

uint32_t cGeometryExpansion::getUserPtrAddr() const
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mpUserPtr));
}

void cGeometryExpansion::releaseUserPtr()
{
    if (ownsUserPtr())
        delete mpUserPtr;
    mpUserPtr = nullptr;
    mbUserLoaded = false;
}

void cGeometryExpansion::setUserPtr(KxObject* object)
{
    if (object == mpUserPtr)
        return;
    if (ownsUserPtr())
        delete mpUserPtr;
    mpUserPtr = object;
    mbUserLoaded = false;
}

void cGeometryExpansion::copy(const cObjectBase* source)
{
    if (!source || !source->isKindOf(&cGeometry::DTI()))
        return;
    cGeometry::copy(source);
    if (!source->isKindOf(&cGeometryExpansion::DTI()))
        return;
    const auto* from = static_cast<const cGeometryExpansion*>(source);
    Attribute = from->Attribute;
    UserID = from->UserID;
    bool owned = ownsUserPtr();
    copyUserObject(mpUserPtr, owned, from->mpUserPtr, from->ownsUserPtr());
    AutoDelete = owned;
    mbUserLoaded = false;
}

bool cGeometryExpansion::read(KxStreamReader& reader, KxStream& stream)
{
    releaseUserPtr();
    const bool geometryRead = cGeometry::read(reader, stream);
    Attribute = reader.readU32();
    UserID = reader.readU32();
    AutoDelete = reader.readU8() != 0;
    if (!geometryRead || reader.hasReadPastEnd())
        return false;
    KxObject* object = nullptr;
    if (!readUserObject(reader, stream, object))
        return false;
    mpUserPtr = object;
    mbUserLoaded = object != nullptr;
    return true;
}

bool cGeometryExpansion::write(KxStreamWriter& writer, KxStream& stream)
{
    cGeometry::write(writer, stream);
    writer.writeU32(Attribute);
    writer.writeU32(UserID);
    writer.writeU8(AutoDelete ? 1 : 0);
    writeUserObject(writer, stream, mpUserPtr);
    return true;
}

} // namespace nCollision
