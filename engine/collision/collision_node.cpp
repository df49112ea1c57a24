#include "engine/collision/collision_node.h"

#include <algorithm>
#include <cfloat>

#include "engine/collision/geometry.h"
#include "engine/core/io/stream.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"

namespace nCollision {

KX_DTI_DEFINE_RECORD(cCollisionNode, "nCollision::cCollisionNode", cObjectBase, 0, 0, KxDTIFor<cCollisionNode>)

KxAABB emptyAABB()
{
    return {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
}

void mergeAABB(KxAABB& out, const KxAABB& a, const KxAABB& b)
{
    out.minpos = {std::min(a.minpos.x, b.minpos.x), std::min(a.minpos.y, b.minpos.y), std::min(a.minpos.z, b.minpos.z)};
    out.maxpos = {std::max(a.maxpos.x, b.maxpos.x), std::max(a.maxpos.y, b.maxpos.y), std::max(a.maxpos.z, b.maxpos.z)};
}

bool overlapAABB(const KxAABB& a, const KxAABB& b)
{
    return a.minpos.x <= b.maxpos.x && b.minpos.x <= a.maxpos.x && a.minpos.y <= b.maxpos.y &&
           b.minpos.y <= a.maxpos.y && a.minpos.z <= b.maxpos.z && b.minpos.z <= a.maxpos.z;
}

cCollisionNode::cCollisionNode() : cCollisionNode(&cGeometry::DTI()) {}

cCollisionNode::cCollisionNode(const KxDTI* editDTI)
    : EditDTI(editDTI && editDTI->isKindOf(&cGeometry::DTI()) ? editDTI : nullptr), BoundingAABB{{0.0f, 0.0f, 0.0f},
                                                                                                 {1.0f, 1.0f, 1.0f}}
{
    GeometryArray.setAutoDelete(true);
}

cCollisionNode::~cCollisionNode()
{
    GeometryArray.clear(true);
}

void cCollisionNode::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cObjectBase::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_STRING, &cCollisionNode::getEditDTIName, &cCollisionNode::setEditDTIName>(
        this, "EditDTI", 0x83));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "GeometryArray", GeometryArray));
    list->addProperty(P::member<P::TYPE_AABB>(this, "BoundingAABB", BoundingAABB, KX_PROP_NOBINARY));
}

const char* cCollisionNode::getEditDTIName() const
{
    return EditDTI ? EditDTI->getName() : "NoRegist";
}

cGeometry* cCollisionNode::newGeometry() const
{
    return EditDTI ? static_cast<cGeometry*>(EditDTI->createInstance()) : nullptr;
}

// ---- Records ----

bool cCollisionNode::read(KxStreamReader& reader, KxStream& stream)
{
    Active = reader.readU8() != 0;
    if (!EditDTI)
        return false;
    clearGeometry();
    const uint32_t count = reader.readU32();
    // Every slot takes at least its presence byte.
    const uint32_t size = stream.getSize();
    const uint32_t position = reader.tell();
    if (reader.hasReadPastEnd() || position > size || count > size - position)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        cGeometry* geometry = newGeometry();
        if (!geometry)
            return false;
        if (!GeometryArray.push(geometry)) {
            delete geometry;
            return false;
        }
        const bool present = reader.readU8() != 0;
        if (reader.hasReadPastEnd() || (present && !geometry->read(reader, stream)))
            return false;
    }
    readBox(reader, BoundingAABB);
    return !reader.hasReadPastEnd();
}

bool cCollisionNode::write(KxStreamWriter& writer, KxStream& stream)
{
    cObjectBase::write(writer, stream);
    if (!EditDTI)
        return false;
    writer.writeU32(GeometryArray.getLength());
    for (uint32_t i = 0; i < GeometryArray.getLength(); ++i) {
        cGeometry* geometry = getGeometry(i);
        writer.writeU8(geometry ? 1 : 0);
        if (geometry)
            geometry->write(writer, stream);
    }
    updateBounds();
    writeBox(writer, BoundingAABB);
    return true;
}

// ---- Boxes ----

void cCollisionNode::update()
{
    if (!isActive())
        return;
    BoundingAABB = emptyAABB();
    for (uint32_t i = 0; i < GeometryArray.getLength(); ++i) {
        if (cGeometry* geometry = getGeometry(i)) {
            geometry->update();
            mergeAABB(BoundingAABB, BoundingAABB, geometry->GeometryAABB);
        }
    }
}

void cCollisionNode::updateBounds()
{
    BoundingAABB = emptyAABB();
    for (uint32_t i = 0; i < GeometryArray.getLength(); ++i) {
        if (cGeometry* geometry = getGeometry(i)) {
            geometry->updateAABB();
            mergeAABB(BoundingAABB, BoundingAABB, geometry->GeometryAABB);
        }
    }
}

// ---- Copies ----

void cCollisionNode::copy(const cObjectBase* source)
{
    if (source && source->isKindOf(&cCollisionNode::DTI()))
        copyFrom(static_cast<const cCollisionNode*>(source), false, true);
}

void cCollisionNode::copyFrom(const cCollisionNode* source, bool keepEditDTI, bool copyGeometries)
{
    if (!source || source == this || !source->isKindOf(&cCollisionNode::DTI()))
        return;
    Active = source->Active;
    if (!keepEditDTI)
        EditDTI = source->EditDTI;

    const uint32_t sourceLength = source->GeometryArray.getLength();
    const uint32_t oldLength = GeometryArray.getLength();
    if (sourceLength > oldLength) {
        for (uint32_t i = oldLength; i < sourceLength; ++i) {
            if (!source->GeometryArray.get(i))
                continue;
            cGeometry* geometry = newGeometry();
            if (geometry && !GeometryArray.push(geometry))
                delete geometry;
        }
    } else {
        while (GeometryArray.getLength() > sourceLength)
            GeometryArray.removeAt(GeometryArray.getLength() - 1);
    }

    if (copyGeometries) {
        for (uint32_t i = 0; i < sourceLength; ++i) {
            const cGeometry* from = source->getGeometry(i);
            if (!from)
                continue;
            cGeometry* to = getGeometry(i);
            if (!to || !EditDTI || !from->getDTI()->isKindOf(EditDTI)) {
                to = newGeometry();
                if (!to)
                    continue;
                if (i >= GeometryArray.getLength() && !GeometryArray.resize(i + 1)) {
                    delete to;
                    continue;
                }
                delete GeometryArray.get(i);
                GeometryArray.set(i, to);
            }
            to->copy(from);
        }
    }

    BoundingAABB = {KxVector3(source->BoundingAABB.minpos), KxVector3(source->BoundingAABB.maxpos)};
    mNodeTag = source->mNodeTag;
    mFlgUpdated.store(source->mFlgUpdated.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

// ---- Geometry slots ----

int32_t cCollisionNode::createGeometry(const KxGeometry* shape, bool copyShape)
{
    cGeometry* geometry = newGeometry();
    if (!geometry)
        return -1;
    geometry->setGeometry(shape, copyShape);
    for (uint32_t i = 0; i < GeometryArray.getLength(); ++i) {
        if (!GeometryArray.get(i)) {
            GeometryArray.set(i, geometry);
            return static_cast<int32_t>(i);
        }
    }
    if (!GeometryArray.push(geometry)) {
        delete geometry;
        return -1;
    }
    return static_cast<int32_t>(GeometryArray.getLength() - 1);
}

int32_t cCollisionNode::setGeometry(const KxGeometry* shape, uint32_t index, bool copyShape)
{
    if (!EditDTI)
        return -1;
    if (cGeometry* geometry = getGeometry(index)) {
        geometry->setGeometry(shape, copyShape);
        return static_cast<int32_t>(index);
    }
    return createGeometry(shape, copyShape);
}

int32_t cCollisionNode::insertGeometry(const KxGeometry* shape, uint32_t index, bool copyShape)
{
    if (!EditDTI)
        return -1;
    if (index >= GeometryArray.getLength())
        return setGeometry(shape, index, copyShape);
    cGeometry* geometry = newGeometry();
    if (!geometry)
        return -1;
    geometry->setGeometry(shape, copyShape);
    if (!GeometryArray.insert(geometry, index)) {
        delete geometry;
        return -1;
    }
    return static_cast<int32_t>(index);
}

KxGeometry* cCollisionNode::getShape(uint32_t index) const
{
    const cGeometry* geometry = getGeometry(index);
    return geometry ? geometry->Geometry : nullptr;
}

bool cCollisionNode::removeGeometry(uint32_t index, bool compact)
{
    if (index >= GeometryArray.getLength())
        return false;
    if (compact)
        return GeometryArray.removeAt(index);
    KxObject* geometry = GeometryArray.get(index);
    if (!geometry)
        return false;
    GeometryArray.set(index, nullptr);
    delete geometry;
    return true;
}

void cCollisionNode::clearGeometry()
{
    GeometryArray.clear(true);
}

// ---- Accessors ----

void cCollisionNode::ownLoadedGeometries()
{
    GeometryArray.setAutoDelete(true);
    for (uint32_t i = 0; i < getGeometryNum(); ++i) {
        cGeometry* geometry = getGeometry(i);
        if (geometry && geometry->Geometry)
            geometry->LocalAllocate = true;
    }
}

cGeometry* cCollisionNode::getGeometry(uint32_t index) const
{
    // An object file may put any object into the array.
    KxObject* element = GeometryArray.get(index);
    return element && element->isKindOf(&cGeometry::DTI()) ? static_cast<cGeometry*>(element) : nullptr;
}

namespace {

const cGeometryExpansion* expansionOf(const cGeometry* geometry)
{
    return geometry && geometry->isKindOf(&cGeometryExpansion::DTI()) ? static_cast<const cGeometryExpansion*>(geometry)
                                                                      : nullptr;
}

} // namespace

uint32_t cCollisionNode::getGeometryAttribute(uint32_t index) const
{
    const cGeometryExpansion* geometry = expansionOf(getGeometry(index));
    return geometry ? geometry->Attribute : 0;
}

uint32_t cCollisionNode::getGeometryUserID(uint32_t index) const
{
    const cGeometryExpansion* geometry = expansionOf(getGeometry(index));
    return geometry ? geometry->UserID : 0;
}

KxObject* cCollisionNode::getGeometryUserPtr(uint32_t index) const
{
    const cGeometryExpansion* geometry = expansionOf(getGeometry(index));
    return geometry ? geometry->mpUserPtr : nullptr;
}

bool cCollisionNode::getGeometryAutoDelete(uint32_t index) const
{
    const cGeometryExpansion* geometry = expansionOf(getGeometry(index));
    return geometry && geometry->AutoDelete;
}

bool cCollisionNode::isGeometryActive(uint32_t index) const
{
    const cGeometry* geometry = getGeometry(index);
    return geometry && geometry->isActive();
}

bool cCollisionNode::setGeometryActive(bool active, uint32_t index)
{
    cGeometry* geometry = getGeometry(index);
    if (!geometry)
        return false;
    geometry->setActive(active);
    return true;
}

void cCollisionNode::setExpansion(uint32_t index, uint32_t attribute, uint32_t userID, KxObject* userPtr,
                                  bool autoDelete)
{
    auto* geometry = const_cast<cGeometryExpansion*>(expansionOf(getGeometry(index)));
    if (!geometry)
        return;
    geometry->Attribute = attribute;
    geometry->UserID = userID;
    geometry->setUserPtr(userPtr);
    geometry->AutoDelete = autoDelete;
}

int32_t cCollisionNode::addGeometry(const KxGeometry* shape, uint32_t attribute, uint32_t userID, KxObject* userPtr,
                                    bool copyShape, bool autoDelete)
{
    const int32_t index = createGeometry(shape, copyShape);
    if (index >= 0)
        setExpansion(static_cast<uint32_t>(index), attribute, userID, userPtr, autoDelete);
    return index;
}

int32_t cCollisionNode::setGeometryAt(const KxGeometry* shape, uint32_t index, uint32_t attribute, uint32_t userID,
                                      KxObject* userPtr, bool copyShape, bool autoDelete)
{
    if (!EditDTI)
        return -1;
    int32_t used = static_cast<int32_t>(index);
    if (cGeometry* geometry = getGeometry(index))
        geometry->setGeometry(shape, copyShape);
    else
        used = createGeometry(shape, copyShape);
    if (used >= 0)
        setExpansion(static_cast<uint32_t>(used), attribute, userID, userPtr, autoDelete);
    return used;
}

} // namespace nCollision
