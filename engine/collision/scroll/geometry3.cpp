#include "engine/collision/scroll/geometry3.h"

#include <cstring>

#include "engine/collision/geometry.h"
#include "engine/collision/geometry_joint_group.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"

KX_DTI_DEFINE(rGeometry3, cResource, 0, 0)

namespace {

constexpr uint32_t kObjectTable = 0x10000;
constexpr uint32_t kFormat = 0;

} // namespace

rGeometry3::rGeometry3()
{
    mGroupArray.setAutoDelete(true);
}

rGeometry3::~rGeometry3()
{
    clear();
}

void rGeometry3::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mGroupArray", mGroupArray));
    list->addProperty(
        P::accessor<P::TYPE_U32, &rGeometry3::getUniqueID, &rGeometry3::setUniqueID, &rGeometry3::getUniqueIDNum,
                    &rGeometry3::resizeUniqueID>(this, "UniqueIDTable", KX_PROP_ARRAY));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgEnableMotionSequence", mFlgEnableMotionSequence));
}

void rGeometry3::clear()
{
    mGroupArray.setAutoDelete(true);
    mGroupArray.clear(true);
    resizeUniqueID(0);
}

nCollision::cGeometryJointGroup* rGeometry3::getGroup(uint32_t position) const
{
    // An object file may put any object into the array.
    KxObject* element = mGroupArray.get(position);
    return element && element->isKindOf(&nCollision::cGeometryJointGroup::DTI())
               ? static_cast<nCollision::cGeometryJointGroup*>(element)
               : nullptr;
}

nCollision::cGeometryJointGroup* rGeometry3::getGroupByUniqueID(uint32_t id) const
{
    return id < mUniqueIDNum ? getGroup(mpUniqueIDTable[id]) : nullptr;
}

uint32_t rGeometry3::getGeometryNum(uint32_t group) const
{
    const nCollision::cGeometryJointGroup* g = getGroup(group);
    return g ? g->getGeometryNum() : 0;
}

const KxGeometry* rGeometry3::getGeometry(uint32_t group, uint32_t i) const
{
    const nCollision::cGeometryJointGroup* g = getGroup(group);
    const nCollision::cGeometry* geometry = g ? g->getGeometry(i) : nullptr;
    return geometry ? geometry->Geometry : nullptr;
}

bool rGeometry3::addGroup(nCollision::cGeometryJointGroup* group)
{
    return mGroupArray.push(group) != nullptr;
}

void rGeometry3::setUniqueID(uint32_t position, uint32_t id)
{
    if (id < mUniqueIDNum)
        mpUniqueIDTable[id] = position;
}

void rGeometry3::resizeUniqueID(uint32_t count)
{
    KxAllocator* allocator = DTI().getAllocator();
    if (mpUniqueIDTable)
        allocator->free(mpUniqueIDTable);
    mpUniqueIDTable = nullptr;
    mUniqueIDNum = 0;
    if (count == 0 || count > UINT32_MAX / sizeof(uint32_t))
        return;
    mpUniqueIDTable = static_cast<uint32_t*>(allocator->allocate(count * uint32_t(sizeof(uint32_t)), 16));
    if (!mpUniqueIDTable)
        return;
    std::memset(mpUniqueIDTable, 0, size_t(count) * sizeof(uint32_t));
    mUniqueIDNum = count;
}

bool rGeometry3::load(KxStream* stream)
{
    clear();
    mFlgEnableMotionSequence = false;
    if (!stream)
        return false;
    KxStreamReader reader(stream, 4096);
    const uint32_t magic = reader.readU32();
    const uint32_t version = reader.readU32();
    if (reader.hasReadPastEnd() || magic != kMagic || version != kVersion)
        return false;
    reader.sync();
    // Every object of the tree has one owner, so that a refused file is
    // freed by the plain clear.
    KxQfs qfs(kObjectTable);
    qfs.setSingleOwner(true);
    const bool read = qfs.load(stream, kFormat, this) == this && qfs.isComplete();
    // Loaded groups, geometries and shapes have no other owner, whatever
    // the file says of that.
    mGroupArray.setAutoDelete(true);
    for (uint32_t i = 0; i < getGroupNum(); ++i) {
        if (nCollision::cGeometryJointGroup* group = getGroup(i))
            group->ownLoadedGeometries();
    }
    if (read)
        return true;
    clear();
    return false;
}

bool rGeometry3::save(KxStream* stream)
{
    if (!stream)
        return false;
    {
        KxStreamWriter writer(stream, 16, 0);
        writer.writeU32(kMagic);
        writer.writeU32(kVersion);
        writer.flush();
    }
    KxQfs qfs(kObjectTable);
    return qfs.save(stream, kFormat, this, KxQfs::Mode::SCENE);
}
