#include "engine/collision/scroll/geometry2.h"

#include <unordered_set>
#include <vector>

#include "engine/collision/object_copy.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/geometry/geom_line_swept_sphere.h"

KX_DTI_DEFINE(rGeometry2, cResource, 0, 0)
KX_DTI_DEFINE_RECORD(rGeometry2::cGeometry, "rGeometry2::cGeometry", nCollision::cGeometry, 0, 0,
                     KxDTIFor<rGeometry2::cGeometry>)
KX_DTI_DEFINE_RECORD(rGeometry2::cGeometryArray, "rGeometry2::cGeometryArray", nCollision::cCollisionNode, 0, 0,
                     KxDTIFor<rGeometry2::cGeometryArray>)

namespace {

constexpr uint32_t kObjectTable = 0x10000;
constexpr uint32_t kFormat = 0;

// A new shape of the class of shape with shape copied in; null without one.
KxGeometry* cloneShape(const KxGeometry* shape)
{
    if (!shape)
        return nullptr;
    auto* copy = static_cast<KxGeometry*>(shape->getDTI()->createInstance());
    if (copy)
        copy->copy(*shape);
    return copy;
}

// The add-on copy: values into an add-on of the same class, else a clone.
void copyAddon(KxObject*& addon, KxObject* source)
{
    if (addon && source && addon->getDTI()->getID() == source->getDTI()->getID()) {
        KxPropertyList to;
        KxPropertyList from;
        addon->registerProperties(&to);
        source->registerProperties(&from);
        to.copyValues(from);
        return;
    }
    delete addon;
    addon = source ? nCollisionUtil::cloneObject(source, false, 3) : nullptr;
}

// The add-on of a record: u32 type id (0: none), then the object as a "QFS"
// object of the format its "ver" member names, every property stored.
bool readAddon(KxStreamReader& reader, KxStream& stream, KxObject*& out)
{
    delete out;
    out = nullptr;
    const uint32_t id = reader.readU32();
    if (reader.hasReadPastEnd())
        return false;
    if (id == 0)
        return true;
    const KxDTI* record = KxDTI::findById(id);
    if (!record || !record->isLoadable())
        return false;
    KxObject* object = record->createInstance();
    if (!object)
        return false;
    reader.sync();
    KxQfs qfs(kObjectTable);
    if (qfs.load(&stream, nCollisionUtil::getVersion(object), object) != object || !qfs.isComplete()) {
        delete object;
        return false;
    }
    out = object;
    return true;
}

bool writeAddon(KxStreamWriter& writer, KxStream& stream, KxObject* object)
{
    if (!object) {
        writer.writeU32(0);
        return true;
    }
    writer.writeU32(object->getDTI()->getID());
    writer.flush();
    KxQfs qfs(kObjectTable);
    return qfs.save(&stream, nCollisionUtil::getVersion(object), object, KxQfs::Mode::ALL);
}

} // namespace

// ---- rGeometry2::cGeometry ----

rGeometry2::cGeometry::~cGeometry()
{
    delete mpAttachGeometry;
    delete mpAddonObject;
}

void rGeometry2::cGeometry::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_BOOL>(this, "Scale", Scale));
    list->addProperty(P::member<P::TYPE_U8>(this, "mAttachMode", mAttachMode));
    list->addProperty(P::member<P::TYPE_U8>(this, "mJointNo0", mJointNo0));
    list->addProperty(P::member<P::TYPE_U8>(this, "mJointNo1", mJointNo1));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cGeometry::getAddonRef, &cGeometry::setAddonRef>(this, "mpAddonObject", 0x4));
    nCollision::cGeometry::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpAttachGeometry", mpAttachGeometry, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mBeforeAttachPos0", mBeforeAttachPos0, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_U8>(this, "Attach", mAttachMode, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U8>(this, "Jnt0", mJointNo0, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U8>(this, "Jnt1", mJointNo1, KX_PROP_TRANSIENT));
}

void rGeometry2::cGeometry::setAddonObject(KxObject* object)
{
    if (object == mpAddonObject)
        return;
    delete mpAddonObject;
    mpAddonObject = object;
}

void rGeometry2::cGeometry::setAddonRef(KxObject* object)
{
    setAddonObject(object);
}

void rGeometry2::cGeometry::onGeometryChanged()
{
    delete mpAttachGeometry;
    mpAttachGeometry = cloneShape(Geometry);
}

void rGeometry2::cGeometry::copy(const nCollision::cObjectBase* source)
{
    if (!source || source == this || !source->isKindOf(&cGeometry::DTI()))
        return;
    const auto* from = static_cast<const cGeometry*>(source);
    nCollision::cGeometry::copy(source);
    if (from->Geometry) {
        const KxGeometry* world = from->mpAttachGeometry ? from->mpAttachGeometry : from->Geometry;
        if (!mpAttachGeometry || mpAttachGeometry->getDTI() != world->getDTI()) {
            delete mpAttachGeometry;
            mpAttachGeometry = cloneShape(world);
        } else {
            mpAttachGeometry->copy(*world);
        }
    } else {
        delete mpAttachGeometry;
        mpAttachGeometry = nullptr;
    }
    mAttachMode = from->mAttachMode;
    mJointNo0 = from->mJointNo0;
    mJointNo1 = from->mJointNo1;
    Scale = from->Scale;
    copyAddon(mpAddonObject, from->mpAddonObject);
}

bool rGeometry2::cGeometry::read(KxStreamReader& reader, KxStream& stream)
{
    const bool geometryRead = nCollision::cGeometry::read(reader, stream);
    mAttachMode = reader.readU8();
    mJointNo0 = reader.readU8();
    mJointNo1 = reader.readU8();
    Scale = reader.readU8() == 1;
    if (!geometryRead || reader.hasReadPastEnd()) {
        setAddonObject(nullptr);
        return false;
    }
    return readAddon(reader, stream, mpAddonObject);
}

bool rGeometry2::cGeometry::write(KxStreamWriter& writer, KxStream& stream)
{
    if (Geometry && Geometry->getType() == uint32_t(KxGeomType::LINE_SWEPT_SPHERE)) {
        auto* swept = static_cast<KxGeomLineSweptSphere*>(Geometry);
        swept->mCapsule.p0 = swept->mCapsule.p1;
    }
    nCollision::cGeometry::write(writer, stream);
    writer.writeU8(mAttachMode);
    writer.writeU8(mJointNo0);
    writer.writeU8(mJointNo1);
    writer.writeU8(Scale ? 1 : 0);
    return writeAddon(writer, stream, mpAddonObject);
}

// ---- rGeometry2::cGeometryArray ----

rGeometry2::cGeometryArray::cGeometryArray() : nCollision::cCollisionNode(&cGeometry::DTI()) {}

rGeometry2::cGeometryArray::~cGeometryArray()
{
    delete mpAddonObject;
}

void rGeometry2::cGeometryArray::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    nCollision::cCollisionNode::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &cGeometryArray::getAddonRef, &cGeometryArray::setAddonRef>(
        this, "mpAddonObject", 0x4));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgEnableSequence", mFlgEnableSequence));
    list->addProperty(P::member<P::TYPE_U8>(this, "mMotionListIndex", mMotionListIndex));
    list->addProperty(P::member<P::TYPE_U8>(this, "mSequenceIndex", mSequenceIndex));
    list->addProperty(P::member<P::TYPE_U8>(this, "mTargetSequenceBitIndex", mTargetSequenceBitIndex));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "UseSequence", mFlgEnableSequence, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U8>(this, "Index(Motion)", mMotionListIndex, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U8>(this, "Index(Sequence)", mSequenceIndex, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U8>(this, "Bit(Sequence)", mTargetSequenceBitIndex, KX_PROP_TRANSIENT));
}

void rGeometry2::cGeometryArray::setAddonObject(KxObject* object)
{
    if (object == mpAddonObject)
        return;
    delete mpAddonObject;
    mpAddonObject = object;
}

void rGeometry2::cGeometryArray::setAddonRef(KxObject* object)
{
    setAddonObject(object);
}

rGeometry2::cGeometry* rGeometry2::cGeometryArray::getEntry(uint32_t index) const
{
    nCollision::cGeometry* geometry = getGeometry(index);
    return geometry && geometry->isKindOf(&cGeometry::DTI()) ? static_cast<cGeometry*>(geometry) : nullptr;
}

KxGeometry* rGeometry2::cGeometryArray::getAttachGeometry(uint32_t index) const
{
    const cGeometry* entry = getEntry(index);
    return entry ? entry->mpAttachGeometry : nullptr;
}

KxGeometry* rGeometry2::cGeometryArray::getGeometryShape(uint32_t index) const
{
    const cGeometry* entry = getEntry(index);
    return entry ? entry->Geometry : nullptr;
}

KxObject* rGeometry2::cGeometryArray::getGeometryAddonObject(uint32_t index) const
{
    const cGeometry* entry = getEntry(index);
    return entry ? entry->mpAddonObject : nullptr;
}

void rGeometry2::cGeometryArray::copyFrom(const nCollision::cCollisionNode* source, bool keepEditDTI,
                                          bool copyGeometries)
{
    if (!source || source == this || !source->isKindOf(&cGeometryArray::DTI()))
        return;
    const auto* from = static_cast<const cGeometryArray*>(source);
    nCollision::cCollisionNode::copyFrom(source, keepEditDTI, copyGeometries);
    copyAddon(mpAddonObject, from->mpAddonObject);
    mFlgEnableSequence = from->mFlgEnableSequence;
    mMotionListIndex = from->mMotionListIndex;
    mSequenceIndex = from->mSequenceIndex;
    mTargetSequenceBitIndex = from->mTargetSequenceBitIndex;
    mLastMotionNo = from->mLastMotionNo;
    mLastFrame = from->mLastFrame;
}

bool rGeometry2::cGeometryArray::read(KxStreamReader& reader, KxStream& stream)
{
    const bool nodeRead = nCollision::cCollisionNode::read(reader, stream);
    mFlgEnableSequence = reader.readU8() == 1;
    mMotionListIndex = reader.readU8();
    mSequenceIndex = reader.readU8();
    mTargetSequenceBitIndex = reader.readU8();
    if (!nodeRead || reader.hasReadPastEnd()) {
        setAddonObject(nullptr);
        return false;
    }
    return readAddon(reader, stream, mpAddonObject);
}

bool rGeometry2::cGeometryArray::write(KxStreamWriter& writer, KxStream& stream)
{
    if (!nCollision::cCollisionNode::write(writer, stream))
        return false;
    writer.writeU8(mFlgEnableSequence ? 1 : 0);
    writer.writeU8(mMotionListIndex);
    writer.writeU8(mSequenceIndex);
    writer.writeU8(mTargetSequenceBitIndex);
    return writeAddon(writer, stream, mpAddonObject);
}

// ---- rGeometry2 ----

rGeometry2::rGeometry2()
{
    setAttr(kAttr);
}

rGeometry2::~rGeometry2()
{
    clear();
}

void rGeometry2::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mMagic", mMagic, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVersion", mVersion, KX_PROP_READONLY));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &rGeometry2::getArrayRef, &rGeometry2::setArrayRef>(this, "mpGeometry", 0x1));
    list->addProperty(KxProperty(this, "mpParentResource", "resource", &mpParentResource, 0x3, 0));
}

void rGeometry2::clear()
{
    delete mpGeometry;
    mpGeometry = nullptr;
}

void rGeometry2::setGeometryArray(cGeometryArray* array)
{
    if (array == mpGeometry)
        return;
    delete mpGeometry;
    mpGeometry = array;
}

void rGeometry2::setArrayRef(cGeometryArray* array)
{
    setGeometryArray(array);
}

uint32_t rGeometry2::getGeometryNum() const
{
    return mpGeometry ? mpGeometry->getGeometryNum() : 0;
}

void rGeometry2::releaseLoaded()
{
    // A file may name one object from several owning places (or the
    // resource itself): every object of the tree is detached first and then
    // deleted once.
    if (!mpGeometry)
        return;
    std::unordered_set<KxObject*> owned;
    std::vector<KxObject*> order;
    auto hold = [&](KxObject* object) {
        if (object && object != this && owned.insert(object).second)
            order.push_back(object);
    };
    cGeometryArray* array = mpGeometry;
    mpGeometry = nullptr;
    hold(array);
    hold(array->mpAddonObject);
    array->mpAddonObject = nullptr;
    for (uint32_t i = 0; i < array->getGeometryNum(); ++i) {
        KxObject* element = array->GeometryArray.get(i);
        hold(element);
        if (!element || !element->isKindOf(&nCollision::cGeometry::DTI()))
            continue;
        auto* geometry = static_cast<nCollision::cGeometry*>(element);
        if (geometry->LocalAllocate)
            hold(geometry->Geometry);
        geometry->Geometry = nullptr;
        geometry->LocalAllocate = false;
        if (geometry->isKindOf(&cGeometry::DTI())) {
            auto* entry = static_cast<cGeometry*>(geometry);
            hold(entry->mpAddonObject);
            entry->mpAddonObject = nullptr;
            hold(entry->mpAttachGeometry);
            entry->mpAttachGeometry = nullptr;
        }
    }
    array->GeometryArray.setAutoDelete(false);
    array->GeometryArray.clear(true);
    array->GeometryArray.setAutoDelete(true);
    for (KxObject* object : order)
        delete object;
}

bool rGeometry2::load(KxStream* stream)
{
    clear();
    mMagic = 0;
    mVersion = 0;
    if (!stream)
        return false;
    KxStreamReader reader(stream, 4096);
    const uint32_t magic = reader.readU32();
    const uint32_t version = reader.readU32();
    if (reader.hasReadPastEnd() || magic != kMagic || version != kVersion)
        return false;
    mMagic = magic;
    mVersion = version;
    reader.sync();
    KxQfs qfs(kObjectTable);
    const bool read = qfs.load(stream, kFormat, this) == this && qfs.isComplete();
    if (!read || !mpGeometry) {
        releaseLoaded();
        return false;
    }
    // Each object of a loaded tree must have exactly one owner.
    std::unordered_set<const KxObject*> seen{this};
    bool single =
        seen.insert(mpGeometry).second && (!mpGeometry->mpAddonObject || seen.insert(mpGeometry->mpAddonObject).second);
    for (uint32_t i = 0; single && i < mpGeometry->getGeometryNum(); ++i) {
        const KxObject* element = mpGeometry->GeometryArray.get(i);
        if (!element)
            continue;
        if (!element->isKindOf(&cGeometry::DTI()))
            single = false;
        else {
            const auto* geometry = static_cast<const cGeometry*>(element);
            const KxObject* addon = geometry->mpAddonObject;
            single = seen.insert(geometry).second &&
                     (!geometry->LocalAllocate || !geometry->Geometry || seen.insert(geometry->Geometry).second) &&
                     (!addon || seen.insert(addon).second);
        }
    }
    if (!single)
        releaseLoaded();
    return single;
}

bool rGeometry2::save(KxStream* stream)
{
    if (!mpGeometry || !stream)
        return false;
    mMagic = kMagic;
    mVersion = kVersion;
    {
        KxStreamWriter writer(stream, 16, 0);
        writer.writeU32(mMagic);
        writer.writeU32(mVersion);
        writer.flush();
    }
    KxQfs qfs(kObjectTable);
    return qfs.save(stream, kFormat, this, KxQfs::Mode::SCENE);
}
