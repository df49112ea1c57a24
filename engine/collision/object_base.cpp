#include "engine/collision/object_base.h"

#include "engine/collision/object_copy.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"

namespace nCollision {

KX_DTI_DEFINE_RECORD(cObjectBase, "nCollision::cObjectBase", KxObject, 0, 0, KxDTIFor<cObjectBase>)

namespace {

// Embedded user objects: their object table and format number.
constexpr EmbeddedObjectForm kUserObjectForm{0x10000, 1, false, uint32_t(KxQfs::Mode::SCENE)};

uint32_t formatOf(const EmbeddedObjectForm& form, KxObject* object)
{
    return form.format == EmbeddedObjectForm::kOwnVersion ? nCollisionUtil::getVersion(object) : uint32_t(form.format);
}

} // namespace

void cObjectBase::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_BOOL>(this, "Active", Active));
}

bool cObjectBase::read(KxStreamReader& reader, KxStream&)
{
    Active = reader.readU8() != 0;
    return !reader.hasReadPastEnd();
}

bool cObjectBase::write(KxStreamWriter& writer, KxStream&)
{
    writer.writeU8(Active ? 1 : 0);
    return true;
}

void cObjectBase::copy(const cObjectBase* source)
{
    if (source)
        Active = source->Active;
}

namespace {

KxVector3 readBoxVector(KxStreamReader& reader)
{
    const float x = reader.readF32();
    const float y = reader.readF32();
    const float z = reader.readF32();
    reader.readF32();
    return {x, y, z};
}

void writeBoxVector(KxStreamWriter& writer, const KxVector3& v)
{
    writer.writeF32(v.x);
    writer.writeF32(v.y);
    writer.writeF32(v.z);
    writer.writeF32(v.w);
}

} // namespace

void readBox(KxStreamReader& reader, KxAABB& box)
{
    box.minpos = readBoxVector(reader);
    box.maxpos = readBoxVector(reader);
}

void writeBox(KxStreamWriter& writer, const KxAABB& box)
{
    writeBoxVector(writer, box.minpos);
    writeBoxVector(writer, box.maxpos);
}

void copyUserObject(KxObject*& object, bool& owned, KxObject* source, bool sourceOwned)
{
    // Already held: sharing it changes nothing, and an owner keeps it.
    if (!sourceOwned && source == object)
        return;
    KxObject* next = sourceOwned ? nCollisionUtil::cloneObject(source, false, 0) : source;
    if (owned && object && object != source)
        delete object;
    object = next;
    owned = sourceOwned && next;
}

bool readEmbeddedObject(KxStreamReader& reader, KxStream& stream, const EmbeddedObjectForm& form, KxObject*& out)
{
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
    KxQfs qfs(form.table);
    qfs.setSingleOwner(form.singleOwner);
    if (qfs.load(&stream, formatOf(form, object), object) != object || !qfs.isComplete()) {
        delete object;
        return false;
    }
    out = object;
    return true;
}

bool writeEmbeddedObject(KxStreamWriter& writer, KxStream& stream, const EmbeddedObjectForm& form, KxObject* object)
{
    if (!object) {
        writer.writeU32(0);
        return true;
    }
    writer.writeU32(object->getDTI()->getID());
    writer.flush();
    KxQfs qfs(form.table);
    return qfs.save(&stream, formatOf(form, object), object, KxQfs::Mode(form.saveMode));
}

bool readUserObject(KxStreamReader& reader, KxStream& stream, KxObject*& out)
{
    return readEmbeddedObject(reader, stream, kUserObjectForm, out);
}

bool writeUserObject(KxStreamWriter& writer, KxStream& stream, KxObject* object)
{
    return writeEmbeddedObject(writer, stream, kUserObjectForm, object);
}

} // namespace nCollision
