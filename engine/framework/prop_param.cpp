#include "engine/framework/prop_param.h"

#include <cstring>

#include "engine/core/io/stream.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/framework/little_endian.h"
#include "engine/framework/stream_read.h"

KX_DTI_DEFINE(rPropParam, cResource, 0, 0)

namespace {

constexpr uint32_t kTagField = 4;
constexpr uint32_t kClassField = 8;
// Attribute bits a "ver" property carries: read-only and transient.
constexpr uint16_t kVersionAttr = KX_PROP_READONLY | KX_PROP_TRANSIENT;

} // namespace

rPropParam::rPropParam()
{
    setAttr(kAttr);
}

rPropParam::~rPropParam()
{
    unload();
}

void rPropParam::registerProperties(KxPropertyList* list)
{
    cResource::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_CLASSREF>(this, "mpEditObject", mpEditObject));
}

void rPropParam::unload()
{
    setEditObject(nullptr);
}

void rPropParam::setEditObject(KxObject* object)
{
    if (object == mpEditObject)
        return;
    delete mpEditObject;
    mpEditObject = object;
}

uint16_t rPropParam::getVersion() const
{
    if (!mpEditObject)
        return 0;
    KxPropertyList list;
    mpEditObject->registerProperties(&list);
    const KxProperty* first = list.getTail();
    if (first && first->mType == KxProperty::TYPE_U16 && first->mName && std::strcmp(first->mName, "ver") == 0 &&
        (first->mAttr & kVersionAttr) == kVersionAttr)
        return first->getU16();
    return 0;
}

bool rPropParam::load(KxStream* stream)
{
    unload();
    uint8_t header[kHeaderSize];
    if (!stream || readUpTo(stream, header, kHeaderSize) != kHeaderSize)
        return false;
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || nLittleEndian::read32(header + kTagField) != kTag)
        return false;
    const KxDTI* type = KxDTI::findById(nLittleEndian::read32(header + kClassField));
    // A system's construction would replace its singleton: never from a file.
    if (!type || !type->isKindOf(&KxObject::DTI()) || !type->isLoadable())
        return false;
    KxObject* object = type->createInstance();
    if (!object)
        return false;
    mpEditObject = object;
    const uint16_t version = getVersion();
    KxQfs qfs(kObjectTable);
    if (qfs.load(stream, version, object) != object || !qfs.isComplete()) {
        unload();
        return false;
    }
    return true;
}

bool rPropParam::save(KxStream* stream)
{
    if (!stream || !stream->isWritable() || !mpEditObject)
        return false;
    KxStreamWriter writer(stream, 4096, 4096);
    writer.write(kMagic, sizeof kMagic);
    writer.writeU32(kTag);
    writer.writeU32(mpEditObject->getDTI()->getID());
    KxQfs qfs(kObjectTable);
    const bool written = qfs.writeBinary(writer, getVersion(), mpEditObject, KxQfs::Mode::SCENE, nullptr);
    writer.flush();
    return written && !writer.hasError();
}
