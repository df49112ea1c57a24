#include "game/scenario/event_sdl.h"

#include <cstring>

#include "engine/framework/resource.h"
#include "game/utility/qo_string.h"

KX_DTI_DEFINE(cEventSdl, KxObject, 0, 0)
KX_DTI_DEFINE_RECORD(cEventSdl::cEventSdlData, "cEventSdl::cEventSdlData", KxObject, 0, 0,
                     KxDTIFor<cEventSdl::cEventSdlData>)

namespace {

constexpr uint32_t kNumberDigits = 4;

} // namespace

cEventSdl::cEventSdlData::~cEventSdlData()
{
    if (mpResource)
        mpResource->release();
}

cEventSdl::cEventSdl()
{
    mList.setAutoDelete(true);
}

void cEventSdl::add(cResource* resource)
{
    if (!resource)
        return;
    const char* part = std::strchr(resource->getPath(), '_');
    if (!part)
        return;
    auto* data = new cEventSdlData;
    if (!data)
        return;
    resource->addRef();
    data->mpResource = resource;
    const KxString text(part);
    const KxString tail =
        qoString::mid(text, int32_t(text.getLength()) - int32_t(kNumberDigits), int32_t(text.getLength()) - 1);
    if (tail.getLength() == kNumberDigits && qoString::isNumber(tail))
        data->mNo = qoString::toInt(tail);
    if (!mList.push(data))
        delete data;
}

cResource* cEventSdl::find(int32_t number) const
{
    for (KxObject* element : mList.elements()) {
        const auto* data = static_cast<const cEventSdlData*>(element);
        if (data->mNo == number)
            return data->mpResource;
    }
    return nullptr;
}
