#include "engine/framework/resource.h"

#include <cstring>

#include "engine/core/io/file.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/resource_system.h"

KX_DTI_DEFINE(cResource, KxObject, 0, 0)

cResource::cResource() = default;

cResource::~cResource() = default;

void cResource::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_CSTRING, &cResource::getPathText, &cResource::setPathText>(this, "mPath", 0x3));
    list->addProperty(P::member<P::TYPE_U64>(this, "mID", mID, 0x3));
    list->addProperty(P::member<P::TYPE_S32>(this, "mRefCount", mRefCount, 0x3));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSize", mSize, 0x3));
    // An accessor because the word is shared with loading threads.
    list->addProperty(P::accessor<P::TYPE_U32, &cResource::getAttrValue>(this, "mAttr", 0x3));
    list->addProperty(P::accessor<P::TYPE_U32, &cResource::getTagValue, &cResource::setTag>(this, "mTag", 0x3));
    list->addProperty(P::accessor<P::TYPE_U32, &cResource::getStateValue, &cResource::setState>(this, "mState", 0x3));
    list->addProperty(
        P::accessor<P::TYPE_U32, &cResource::getQualityValue, &cResource::setQuality>(this, "mQuality", 0x11));
}

uint64_t cResource::getFileTime(const char* fullPath)
{
    KxFile::FileInfo info;
    if (!fullPath || !KxFile::findFiles(&info, fullPath))
        return 0;
    const KxTime& time = (getAttr() & ATTR_NATIVE) ? info.mCreation : info.mLastWrite;
    return static_cast<uint64_t>(time.getValue());
}

const char* cResource::getExtension()
{
    return "";
}

bool cResource::hasOption(uint32_t)
{
    return false;
}

bool cResource::createDefault()
{
    return false;
}

bool cResource::afterLoad()
{
    return true;
}

bool cResource::load(KxStream*)
{
    return false;
}

bool cResource::save(KxStream*)
{
    return false;
}

bool cResource::saveNative(KxStream* stream)
{
    return saveNativeEx(stream, 0);
}

bool cResource::saveNativeEx(KxStream*, uint32_t)
{
    return false;
}

void cResource::unload() {}

void cResource::addRef()
{
    if (sResource::mpInstance)
        sResource::mpInstance->addRefResource(this);
    else
        ++mRefCount; // the same count release takes down without a system
}

void cResource::release()
{
    if (sResource::mpInstance)
        sResource::mpInstance->releaseResource(this);
    else if (--mRefCount <= 0)
        delete this;
}

void cResource::setPath(const char* path)
{
    std::memset(mPath, 0, sizeof(mPath));
    if (path)
        std::strncpy(mPath, path, kPathSize - 1);
}

void cResource::setState(uint32_t state)
{
    uint32_t status = mStatus.load(std::memory_order_relaxed);
    while (!mStatus.compare_exchange_weak(status, (status & ~0xFFu) | (state & 0xFF), std::memory_order_acq_rel)) {}
}

void cResource::setQuality(uint32_t quality)
{
    uint32_t status = mStatus.load(std::memory_order_relaxed);
    while (
        !mStatus.compare_exchange_weak(status, (status & ~0x700u) | ((quality & 7) << 8), std::memory_order_acq_rel)) {}
}

void cResource::setTag(uint32_t tag)
{
    uint32_t status = mStatus.load(std::memory_order_relaxed);
    while (!mStatus.compare_exchange_weak(status, (status & 0x7FFu) | (tag << 11), std::memory_order_acq_rel)) {}
}
