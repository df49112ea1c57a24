#include "engine/ai/navdata/ai_path_base.h"

#include <cstring>
#include <unordered_set>

#include "engine/ai/navdata/nav_read_limits.h"
#include "engine/ai/system/ai_object.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"

KX_DTI_DEFINE(rAIPathBase, cResource, 0, 0)
KX_DTI_DEFINE_RECORD(rAIPathBase::HierarchyArea, "rAIPathBase::HierarchyArea", KxObject, 0, 0,
                     KxDTIFor<rAIPathBase::HierarchyArea>)
KX_DTI_DEFINE(rAIPathBaseXml, rAIPathBase, 0, 0)

namespace {

// While a property load runs on this thread, objects given up or refused go
// here instead of being deleted: the loader may still hand them to another
// setter.
thread_local std::vector<KxObject*>* tHandedBack = nullptr;

void dispose(KxObject* object)
{
    if (!object)
        return;
    if (tHandedBack)
        tHandedBack->push_back(object);
    else
        delete object;
}

// Smallest area record: id, name length and terminator, attribute, shape
// count, span, parent, child and link counts.
constexpr uint64_t kMinAreaRecord = 2 + 4 + 1 + 4 + 4 + 2 + 2 + 2 + 1 + 1;
// Smallest shape record: a kind byte that names no shape.
constexpr uint64_t kMinShapeRecord = 1;

// A zeroed byte list of count entries from the area's allocator; null for 0.
uint8_t* newByteList(uint32_t count)
{
    if (count == 0)
        return nullptr;
    auto* list = static_cast<uint8_t*>(nAI::allocArray(rAIPathBase::HierarchyArea::DTI(), count));
    if (list)
        std::memset(list, 0, count);
    return list;
}

void freeList(void* list)
{
    nAI::freeArray(rAIPathBase::HierarchyArea::DTI(), list);
}

void readVector(KxStreamReader* reader, KxVector3& out)
{
    out.x = reader->readF32();
    out.y = reader->readF32();
    out.z = reader->readF32();
    out.w = 0.0f;
}

void writeVector(KxStreamWriter* writer, const KxVector3& v)
{
    writer->writeF32(v.x);
    writer->writeF32(v.y);
    writer->writeF32(v.z);
}

// The shape of one record, or null for a kind the block does not know.
KxGeometry* readShape(KxStreamReader* reader)
{
    switch (reader->readU8()) {
        case rAIPathBase::SHAPE_AABB: {
            KxGeomAABB* box = KxGeomAABB::createInstance();
            if (box) {
                readVector(reader, box->mAABB.minpos);
                readVector(reader, box->mAABB.maxpos);
            }
            return box;
        }
        case rAIPathBase::SHAPE_OBB: {
            KxGeomOBB* box = KxGeomOBB::createInstance();
            if (box) {
                readVector(reader, box->mOBB.extent);
                for (auto& row : box->mOBB.coord.m)
                    for (float& f : row)
                        f = reader->readF32();
            }
            return box;
        }
        case rAIPathBase::SHAPE_SPHERE: {
            KxGeomSphere* sphere = KxGeomSphere::createInstance();
            if (sphere) {
                sphere->mSphere.r = reader->readF32();
                sphere->mSphere.x = reader->readF32();
                sphere->mSphere.y = reader->readF32();
                sphere->mSphere.z = reader->readF32();
            }
            return sphere;
        }
        default:
            return nullptr;
    }
}

bool isWritable(const KxGeometry* shape)
{
    return shape && (shape->isKindOf(&KxGeomAABB::DTI()) || shape->isKindOf(&KxGeomOBB::DTI()) ||
                     shape->isKindOf(&KxGeomSphere::DTI()));
}

void writeShape(KxStreamWriter* writer, const KxGeometry* shape)
{
    if (shape->isKindOf(&KxGeomAABB::DTI())) {
        const auto* box = static_cast<const KxGeomAABB*>(shape);
        writer->writeU8(rAIPathBase::SHAPE_AABB);
        writeVector(writer, box->mAABB.minpos);
        writeVector(writer, box->mAABB.maxpos);
    } else if (shape->isKindOf(&KxGeomOBB::DTI())) {
        const auto* box = static_cast<const KxGeomOBB*>(shape);
        writer->writeU8(rAIPathBase::SHAPE_OBB);
        writeVector(writer, box->mOBB.extent);
        for (const auto& row : box->mOBB.coord.m)
            for (float f : row)
                writer->writeF32(f);
    } else {
        const auto* sphere = static_cast<const KxGeomSphere*>(shape);
        writer->writeU8(rAIPathBase::SHAPE_SPHERE);
        writer->writeF32(sphere->mSphere.r);
        writer->writeF32(sphere->mSphere.x);
        writer->writeF32(sphere->mSphere.y);
        writer->writeF32(sphere->mSphere.z);
    }
}

} // namespace

// ---- Area ----

rAIPathBase::HierarchyArea::~HierarchyArea()
{
    resizeChild(0);
    resizeLink(0);
    resizeGeometry(0);
}

void rAIPathBase::HierarchyArea::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using A = HierarchyArea;
    list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mName", mName));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U8>(this, "mNumberOfGeometry", mNumberOfGeometry));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &A::getGeometry, &A::setGeometry, &A::geometryCount,
                             &A::resizeGeometry>(this, "mpGeometryList", KX_PROP_ARRAY));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U16>(this, "mID", mID));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U16>(this, "mFirstIndex", mFirstIndex));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U16>(this, "mLastIndex", mLastIndex));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mAttribute", mAttribute));
    list->addProperty(KxProperty::member<KxProperty::TYPE_S16>(this, "mParentID", mParentID));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U8>(this, "mNumberOfChild", mNumberOfChild));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_U8, &A::getChild, &A::setChild, &A::childCount, &A::resizeChild>(
            this, "mpChild", KX_PROP_ARRAY));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U8>(this, "mNumberOfLink", mNumberOfLink));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_U8, &A::getLink, &A::setLink, &A::linkCount, &A::resizeLink>(
            this, "mpLink", KX_PROP_ARRAY));
}

KxGeometry* rAIPathBase::HierarchyArea::getGeometry(uint32_t i)
{
    return i < geometryCount() ? mpGeometryList[i] : nullptr;
}

void rAIPathBase::HierarchyArea::setGeometry(KxObject* shape, uint32_t i)
{
    if (shape && !shape->isKindOf(&KxGeometry::DTI())) {
        if (tHandedBack)
            tHandedBack->push_back(shape);
        return;
    }
    if (i >= geometryCount() || mpGeometryList[i] == shape) {
        if (tHandedBack && shape && i >= geometryCount())
            tHandedBack->push_back(shape);
        return;
    }
    dispose(mpGeometryList[i]);
    mpGeometryList[i] = static_cast<KxGeometry*>(shape);
}

void rAIPathBase::HierarchyArea::resizeGeometry(uint32_t count)
{
    for (uint32_t i = 0; i < mGeometryCapacity; ++i)
        dispose(mpGeometryList[i]);
    freeList(mpGeometryList);
    mpGeometryList = nullptr;
    mGeometryCapacity = 0;
    mNumberOfGeometry = 0;
    count &= 0xFF;
    if (count == 0)
        return;
    mpGeometryList = static_cast<KxGeometry**>(nAI::allocArray(DTI(), count * sizeof(KxGeometry*)));
    if (!mpGeometryList)
        return;
    for (uint32_t i = 0; i < count; ++i)
        mpGeometryList[i] = nullptr;
    mGeometryCapacity = count;
    mNumberOfGeometry = static_cast<uint8_t>(count);
}

int32_t rAIPathBase::HierarchyArea::getChild(uint32_t i)
{
    return i < childCount() ? mpChild[i] : -1;
}

void rAIPathBase::HierarchyArea::setChild(int32_t value, uint32_t i)
{
    if (i < childCount())
        mpChild[i] = static_cast<uint8_t>(value);
}

void rAIPathBase::HierarchyArea::resizeChild(uint32_t count)
{
    freeList(mpChild);
    mpChild = newByteList(count & 0xFF);
    mChildCapacity = mpChild ? count & 0xFF : 0;
    mNumberOfChild = static_cast<uint8_t>(mChildCapacity);
}

int32_t rAIPathBase::HierarchyArea::getLink(uint32_t i)
{
    return i < linkCount() ? mpLink[i] : -1;
}

void rAIPathBase::HierarchyArea::setLink(int32_t value, uint32_t i)
{
    if (i < linkCount())
        mpLink[i] = static_cast<uint8_t>(value);
}

void rAIPathBase::HierarchyArea::resizeLink(uint32_t count)
{
    freeList(mpLink);
    mpLink = newByteList(count & 0xFF);
    mLinkCapacity = mpLink ? count & 0xFF : 0;
    mNumberOfLink = static_cast<uint8_t>(mLinkCapacity);
}

// ---- Path base ----

rAIPathBase::rAIPathBase()
{
    setAttr(0x10);
}

rAIPathBase::~rAIPathBase()
{
    clearArea();
}

void rAIPathBase::registerProperties(KxPropertyList* list)
{
    cResource::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_U16>(this, "mNumberOfArea", mNumberOfArea));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_CLASSREF, &rAIPathBase::getAreaObject,
                                           &rAIPathBase::setArea, &rAIPathBase::getAreaCount, &rAIPathBase::resizeArea>(
        this, "mpHierarchyArea", KX_PROP_ARRAY));
}

rAIPathBase::HierarchyArea* rAIPathBase::getArea(uint32_t i)
{
    return i < areaCount() ? mpHierarchyArea[i] : nullptr;
}

void rAIPathBase::setArea(KxObject* area, uint32_t i)
{
    if ((area && !area->isKindOf(&HierarchyArea::DTI())) || i >= areaCount()) {
        if (tHandedBack && area)
            tHandedBack->push_back(area);
        return;
    }
    if (mpHierarchyArea[i] == area)
        return;
    dispose(mpHierarchyArea[i]);
    mpHierarchyArea[i] = static_cast<HierarchyArea*>(area);
}

void rAIPathBase::settleOwnership(std::vector<KxObject*>& handedBack)
{
    // A count the text gave apart from its list follows the list.
    mNumberOfArea = static_cast<uint16_t>(areaCount());
    std::unordered_set<KxObject*> alive;
    for (uint32_t i = 0; i < areaCount(); ++i) {
        HierarchyArea* area = mpHierarchyArea[i];
        if (area && !alive.insert(area).second) {
            mpHierarchyArea[i] = nullptr;
            continue;
        }
        if (!area)
            continue;
        area->mNumberOfGeometry = static_cast<uint8_t>(area->geometryCount());
        area->mNumberOfChild = static_cast<uint8_t>(area->childCount());
        area->mNumberOfLink = static_cast<uint8_t>(area->linkCount());
        for (uint32_t j = 0; j < area->geometryCount(); ++j)
            if (area->mpGeometryList[j] && !alive.insert(area->mpGeometryList[j]).second)
                area->mpGeometryList[j] = nullptr;
    }
    const std::unordered_set<KxObject*> pending(handedBack.begin(), handedBack.end());
    std::unordered_set<KxObject*> gone;
    for (KxObject* object : handedBack) {
        if (object == this || alive.count(object) || gone.count(object))
            continue;
        if (object->isKindOf(&HierarchyArea::DTI())) {
            auto* area = static_cast<HierarchyArea*>(object);
            for (uint32_t j = 0; j < area->geometryCount(); ++j) {
                KxGeometry*& shape = area->mpGeometryList[j];
                if (shape && (alive.count(shape) || gone.count(shape) || pending.count(shape)))
                    shape = nullptr;
                else if (shape)
                    gone.insert(shape);
            }
        }
        gone.insert(object);
        delete object;
    }
}

void rAIPathBase::resizeArea(uint32_t count)
{
    for (uint32_t i = 0; i < mAreaCapacity; ++i)
        dispose(mpHierarchyArea[i]);
    nAI::freeArray(DTI(), mpHierarchyArea);
    mpHierarchyArea = nullptr;
    mAreaCapacity = 0;
    mNumberOfArea = 0;
    count &= 0xFFFF;
    if (count == 0)
        return;
    mpHierarchyArea = static_cast<HierarchyArea**>(nAI::allocArray(DTI(), count * sizeof(HierarchyArea*)));
    if (!mpHierarchyArea)
        return;
    for (uint32_t i = 0; i < count; ++i)
        mpHierarchyArea[i] = nullptr;
    mAreaCapacity = count;
    mNumberOfArea = static_cast<uint16_t>(count);
}

bool rAIPathBase::readArea(KxStreamReader* reader)
{
    const uint16_t count = reader->readU16();
    if (!nNavRead::fits(*reader, count, kMinAreaRecord)) {
        clearArea();
        return false;
    }
    resizeArea(count);
    for (uint32_t i = 0; i < areaCount(); ++i) {
        auto* area = new HierarchyArea;
        mpHierarchyArea[i] = area;
        area->mID = reader->readU16();
        reader->readU32(); // the length; the text ends at its zero byte
        char name[kNameBuffer];
        reader->readString(name, sizeof(name));
        area->mName = name;
        area->mAttribute = reader->readU32();
        const uint32_t shapes = reader->readU32();
        if (shapes > kMaxShapes || !nNavRead::fits(*reader, shapes, kMinShapeRecord)) {
            clearArea();
            return false;
        }
        area->resizeGeometry(shapes);
        for (uint32_t j = 0; j < area->geometryCount(); ++j)
            area->mpGeometryList[j] = readShape(reader);
        area->mFirstIndex = reader->readU16();
        area->mLastIndex = reader->readU16();
        area->mParentID = reader->readS16();
        area->resizeChild(reader->readU8());
        if (area->childCount())
            reader->read(area->mpChild, area->childCount());
        area->resizeLink(reader->readU8());
        if (area->linkCount())
            reader->read(area->mpLink, area->linkCount());
    }
    mTotalNumberOfChild = reader->readU16();
    mTotalNumberOfLink = reader->readU16();
    return true;
}

void rAIPathBase::writeArea(KxStreamWriter* writer)
{
    uint32_t children = 0;
    uint32_t links = 0;
    writer->writeU16(static_cast<uint16_t>(areaCount()));
    for (uint32_t i = 0; i < areaCount(); ++i) {
        HierarchyArea empty;
        const HierarchyArea* area = mpHierarchyArea[i] ? mpHierarchyArea[i] : &empty;
        writer->writeU16(area->mID);
        writer->writeU32(area->mName.getLength());
        writer->writeString(area->mName.getText());
        writer->writeU32(area->mAttribute);
        uint32_t shapes = 0;
        for (uint32_t j = 0; j < area->geometryCount(); ++j)
            shapes += isWritable(area->mpGeometryList[j]) ? 1 : 0;
        writer->writeU32(shapes);
        for (uint32_t j = 0; j < area->geometryCount(); ++j)
            if (isWritable(area->mpGeometryList[j]))
                writeShape(writer, area->mpGeometryList[j]);
        writer->writeU16(area->mFirstIndex);
        writer->writeU16(area->mLastIndex);
        writer->writeS16(area->mParentID);
        writer->writeU8(static_cast<uint8_t>(area->childCount()));
        if (area->childCount())
            writer->write(area->mpChild, area->childCount());
        writer->writeU8(static_cast<uint8_t>(area->linkCount()));
        if (area->linkCount())
            writer->write(area->mpLink, area->linkCount());
        children += area->childCount();
        links += area->linkCount();
    }
    mTotalNumberOfChild = static_cast<uint16_t>(children);
    mTotalNumberOfLink = static_cast<uint16_t>(links);
    writer->writeU16(mTotalNumberOfChild);
    writer->writeU16(mTotalNumberOfLink);
}

// ---- XML form ----

rAIPathBaseXml::rAIPathBaseXml()
{
    setAttr(0x8);
}

bool rAIPathBaseXml::load(KxStream* stream)
{
    std::vector<KxObject*> handedBack;
    tHandedBack = &handedBack;
    KxQfs qfs(kObjectTable);
    const bool read =
        qfs.loadXml(stream, getDTI()->getName(), this, KxQfs::Mode::SCENE, KxQfs::TextFlag::CONVERT) == this;
    tHandedBack = nullptr;
    settleOwnership(handedBack);
    return read;
}

bool rAIPathBaseXml::save(KxStream* stream)
{
    KxQfs qfs(kObjectTable);
    return qfs.saveXml(stream, getDTI()->getName(), this, KxQfs::Mode::SCENE, KxQfs::TextFlag::CONVERT);
}
