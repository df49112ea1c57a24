#include "engine/collision/geometry/geometry2_group_resource.h"

#include "engine/collision/scroll/geometry2.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"

KX_DTI_DEFINE(rGeometry2Group, cResource, 0, 0)

namespace {

constexpr uint32_t kObjectTable = 0x10000;
constexpr uint32_t kFormat = 0;

} // namespace

rGeometry2Group::rGeometry2Group()
{
    mGeometryResourceArray.setAutoDelete(true);
}

rGeometry2Group::~rGeometry2Group()
{
    clear();
}

void rGeometry2Group::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mMagic", mMagic));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVersion", mVersion));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mGeometryResourceArray", mGeometryResourceArray));
}

void rGeometry2Group::clear()
{
    mGeometryResourceArray.setAutoDelete(true);
    mGeometryResourceArray.clear(true);
}

rGeometry2* rGeometry2Group::getGeometry(uint32_t position) const
{
    // An object file may put any object into the array.
    KxObject* element = mGeometryResourceArray.get(position);
    return element && element->isKindOf(&rGeometry2::DTI()) ? static_cast<rGeometry2*>(element) : nullptr;
}

bool rGeometry2Group::addGeometry(rGeometry2* geometry)
{
    if (!geometry || !mGeometryResourceArray.push(geometry))
        return false;
    geometry->mpParentResource = this;
    return true;
}

bool rGeometry2Group::load(KxStream* stream)
{
    clear();
    if (!stream)
        return false;
    bool read = false;
    {
        KxStreamReader reader(stream, 4096);
        mMagic = reader.readU32();
        mVersion = reader.readU32();
        read = !reader.hasReadPastEnd() && mMagic == kMagic && mVersion == kVersion;
        reader.sync();
    }
    if (read) {
        // Every object of the tree has one owner, so that a refused file is
        // freed by the plain clear.
        KxQfs qfs(kObjectTable);
        qfs.setSingleOwner(true);
        read = qfs.load(stream, kFormat, this) == this && qfs.isComplete();
        mGeometryResourceArray.setAutoDelete(true);
        for (uint32_t i = 0; i < getGeometryNum(); ++i) {
            rGeometry2* geometry = getGeometry(i);
            if (geometry && geometry->getGeometryArray())
                geometry->getGeometryArray()->ownLoadedGeometries();
        }
        // A file may name the resource's header words among its properties.
        read = read && mMagic == kMagic && mVersion == kVersion;
    }
    if (!read) {
        clear();
        mMagic = kMagic;
        mVersion = kVersion;
        return false;
    }
    for (uint32_t i = 0; i < getGeometryNum(); ++i) {
        if (rGeometry2* geometry = getGeometry(i))
            geometry->mpParentResource = this;
    }
    return true;
}

bool rGeometry2Group::save(KxStream* stream)
{
    if (!stream)
        return false;
    {
        KxStreamWriter writer(stream, 16, 0);
        writer.writeU32(mMagic);
        writer.writeU32(mVersion);
        writer.flush();
    }
    KxQfs qfs(kObjectTable);
    return qfs.save(stream, kFormat, this, KxQfs::Mode::SCENE);
}
