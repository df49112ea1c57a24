#include "engine/ai/navdata/ai_dynamic_layout.h"

#include "engine/ai/navdata/nav_read_limits.h"
#include "engine/ai/system/ai_object.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_writer.h"

KX_DTI_DEFINE(rAIDynamicLayout, cResource, 0, 0)
KX_DTI_DEFINE_RECORD(rAIDynamicLayout::ObjPath, "rAIDynamicLayout::ObjPath", KxObject, 0, 0,
                     KxDTIFor<rAIDynamicLayout::ObjPath>)

namespace {

// Box, name length and the name's terminator.
constexpr uint64_t kMinPathRecord = 80 + 4 + 1;
constexpr uint32_t kNameBuffer = 256;

void readBox(KxStreamReader& reader, KxOBB& box)
{
    for (auto& row : box.coord.m)
        for (float& f : row)
            f = reader.readF32();
    box.extent.x = reader.readF32();
    box.extent.y = reader.readF32();
    box.extent.z = reader.readF32();
    box.extent.w = reader.readF32();
}

void writeBox(KxStreamWriter& writer, const KxOBB& box)
{
    for (const auto& row : box.coord.m)
        for (float f : row)
            writer.writeF32(f);
    writer.writeF32(box.extent.x);
    writer.writeF32(box.extent.y);
    writer.writeF32(box.extent.z);
    writer.writeF32(box.extent.w);
}

} // namespace

void rAIDynamicLayout::ObjPath::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mName", mName));
    list->addProperty(KxProperty::member<KxProperty::TYPE_OBB>(this, "mOBB", mOBB));
}

rAIDynamicLayout::rAIDynamicLayout()
{
    setAttr(0x16);
}

rAIDynamicLayout::~rAIDynamicLayout()
{
    resizeObjPath(0);
}

void rAIDynamicLayout::registerProperties(KxPropertyList* list)
{
    cResource::registerProperties(list);
    using L = rAIDynamicLayout;
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_U32, &L::getObjPathCount, &L::resizeObjPath>(this, "mNumberOfPath"));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_CLASS, &L::getObjPathObject, &L::setObjPath,
                                           &L::getObjPathCount, &L::resizeObjPath>(this, "mpObjPath", KX_PROP_ARRAY));
}

void rAIDynamicLayout::setObjPath(ObjPath* path, uint32_t i)
{
    if (!path || i >= mNumberOfPath || &mpObjPath[i] == path)
        return;
    mpObjPath[i].mName = path->mName;
    copyTransformRecord(&mpObjPath[i].mOBB, &path->mOBB);
    mpObjPath[i].mOBB.extent.w = 0.0f;
}

void rAIDynamicLayout::resizeObjPath(uint32_t n)
{
    nAI::deleteArray(DTI(), mpObjPath, mPathCapacity);
    mPathCapacity = 0;
    mNumberOfPath = 0;
    if (n == 0)
        return;
    mpObjPath = nAI::newArray<ObjPath>(DTI(), n);
    mPathCapacity = mpObjPath ? n : 0;
    mNumberOfPath = mPathCapacity;
}

bool rAIDynamicLayout::load(KxStream* stream)
{
    KxStreamReader reader(stream, 4096);
    if (reader.readU32() != kMagic || reader.readU32() != kVersion)
        return false;
    const uint32_t count = reader.readU32();
    resizeObjPath(0);
    if (!nNavRead::fits(reader, count, kMinPathRecord))
        return false;
    resizeObjPath(count);
    for (uint32_t i = 0; i < mNumberOfPath; ++i) {
        ObjPath& path = mpObjPath[i];
        readBox(reader, path.mOBB);
        const uint32_t length = reader.readU32();
        char name[kNameBuffer];
        const uint32_t stored = reader.readString(name, sizeof(name));
        if (length < stored)
            name[length] = '\0';
        path.mName = name;
    }
    return true;
}

bool rAIDynamicLayout::save(KxStream* stream)
{
    KxStreamWriter writer(stream, 4096, 4096);
    writer.writeU32(kMagic);
    writer.writeU32(kVersion);
    writer.writeU32(mNumberOfPath);
    for (uint32_t i = 0; i < mNumberOfPath; ++i) {
        writeBox(writer, mpObjPath[i].mOBB);
        writer.writeU32(mpObjPath[i].mName.getLength());
        writer.writeString(mpObjPath[i].mName.getText());
    }
    writer.flush();
    return !writer.hasError();
}
