#include "engine/framework/resource_remote_info.h"

#include <cstring>

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE_RECORD(sResource::RemoteInfo, "sResource::RemoteInfo", KxObject, 0, 0, KxDTIFor<sResource::RemoteInfo>)

sResource::RemoteInfo::RemoteInfo()
{
    mFileName.set("remote.xml");
}

void sResource::RemoteInfo::Text::set(const char* source)
{
    const size_t n = source ? strnlen(source, kTextSize - 1) : 0;
    std::memcpy(text, source ? source : "", n);
    text[n] = '\0';
    length = static_cast<uint32_t>(n);
}

void sResource::RemoteInfo::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mEnable", mEnable));
    list->addProperty(
        P::accessor<P::TYPE_CSTRING, &RemoteInfo::getFileName, &RemoteInfo::setFileName>(this, "mFileName"));
    list->addProperty(P::accessor<P::TYPE_CSTRING, &RemoteInfo::getPCName, &RemoteInfo::setPCName>(this, "mPCName"));
    list->addProperty(
        P::accessor<P::TYPE_CSTRING, &RemoteInfo::getFolderName, &RemoteInfo::setFolderName>(this, "mFolderName"));
}
