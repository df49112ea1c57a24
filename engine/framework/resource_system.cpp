#include "engine/framework/resource_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/io/file.h"
#include "engine/core/io/vosk_path_converter.h"
#include "engine/core/object/crc32.h"
#include "engine/core/property/property_custom_type.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/archive.h"
#include "engine/framework/archive_pipeline.h"
#include "engine/framework/main_system.h"
#include "platform/cpu.h"
#include "platform/process.h"

KX_DTI_DEFINE(sResource, cSystem, 0, 0)
KX_DTI_DEFINE(sResource::TypeInfo, KxObject, 0, 0)

sResource* sResource::mpInstance = nullptr;

namespace {

constexpr uint32_t kMaxPendingFolders = 512;
constexpr uint32_t kMaxListedArchives = 1024;
constexpr const char kArchiveListSuffix[] = "arc.xml";
// The property attribute that asks for default contents on read.
constexpr uint16_t kPropertyCreateDefault = 0x1000;

// The "resource" custom property type: a member holding a resource
// reference is written as its class name and path, and read back by
// getting that resource.
class ResourceProperty : public KxPropertyCustomType {
public:
    const char* getName() const override { return "resource"; }

    uint32_t exportFields(const KxProperty& entry, std::span<KxPropertyField> out) const override
    {
        if (out.size() < 2)
            return 0;
        auto* resource = static_cast<cResource*>(entry.getData());
        out[0].key = "rtype";
        out[0].text = resource ? resource->getDTI()->getName() : "null";
        out[1].key = "path";
        out[1].text = resource ? resource->getPath() : "";
        return 2;
    }

    void importFields(const KxProperty& entry, std::span<const KxPropertyField> in) const override
    {
        const char* className = nullptr;
        const char* path = "";
        // Binary object streams keep the texts without their keys, in the
        // order exportFields gives them.
        for (size_t i = 0; i < in.size(); ++i) {
            const KxPropertyField& field = in[i];
            const bool positional = !field.key || !field.key[0];
            if (positional ? i == 0 : std::strcmp(field.key, "rtype") == 0)
                className = field.text.getText();
            else if (positional ? i == 1 : std::strcmp(field.key, "path") == 0)
                path = field.text.getText();
        }
        cResource* resource = nullptr;
        const KxDTI* type = className ? KxDTI::findByName(className, &cResource::DTI()) : nullptr;
        if (type && sResource::mpInstance) {
            uint32_t flags = sResource::FLAG_LOAD_NOW;
            if (entry.mAttr & kPropertyCreateDefault)
                flags |= sResource::FLAG_CREATE;
            resource = sResource::mpInstance->getResource(type, path, flags);
        }
        if (entry.isAccessor()) {
            // The setter keeps its own reference.
            entry.setData(resource);
            if (resource)
                resource->release();
            return;
        }
        if (auto* previous = static_cast<cResource*>(entry.getData()))
            previous->release();
        entry.setData(resource);
    }
};

ResourceProperty gResourceProperty;

// Registered once per process: the custom type slots are never freed.
void registerResourceProperty()
{
    if (!KxProperty::findCustomType(gResourceProperty.getName()))
        KxProperty::registerCustomType(&gResourceProperty);
}

uint32_t workerCountFor(uint32_t logicalProcessors)
{
    if (logicalProcessors < 2)
        return 1;
    return std::min(logicalProcessors - 1, sResource::kMaxWorkers);
}

uint32_t logicalProcessorCount()
{
    if (sMain::mpInstance)
        return sMain::mpInstance->getCPULogicalProcessorNum();
    return platform::probeCpu().logicalCount;
}

// A KxString of "%s\%s".
KxString joinPath(const KxString& root, const KxString& name)
{
    KxString out;
    out.format("%s\\%s", root.getText(), name.getText());
    return out;
}

} // namespace

void sResource::TypeInfo::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mAttr", mAttr, KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_CSTRING, &TypeInfo::getExtText>(this, "mExt", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_CSTRING, &TypeInfo::getName>(this, "mName", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_CSTRING, &TypeInfo::getSuperName>(this, "mSuper", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &TypeInfo::getInstanceSize>(this, "mSize", KX_PROP_READONLY));
}

const char* sResource::TypeInfo::getName() const
{
    return mpDTI ? mpDTI->getName() : "";
}

const char* sResource::TypeInfo::getSuperName() const
{
    const KxDTI* parent = mpDTI ? mpDTI->getParent() : nullptr;
    return parent && parent->getName() ? parent->getName() : "";
}

uint32_t sResource::TypeInfo::getInstanceSize() const
{
    return mpDTI ? mpDTI->getSize() : 0;
}

sResource::sResource(uint32_t ringSize)
{
    mpInstance = this;
    setMultiThreadFlag(true);

    const uint32_t logical = logicalProcessorCount();
    mForceBackGround = logical == 1;
    mResourceFolder = "resource";
    mNativeFolder = "nativePCVosk";
    // Relative file paths resolve against the engine's remembered folder;
    // the process's own working directory is never changed.
    const char* current = KxFile::getCurrentDirectory();
    setRootDirectory(current[0] ? current : ".");

    registerResourceProperty();
    registerTypeInfos(&cResource::DTI());

    mpPipeline = std::make_unique<ArchivePipeline>(*this, ringSize, workerCountFor(logical));
    mLoadThread.emplace(&sResource::loadThreadEntry, this, 0, "ResourceLoad");
    mLoadThread->resume();
    mpPipeline->startWorkers();
}

sResource::~sResource()
{
    stopLoadThread();
    mpPipeline.reset();
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sResource::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mAutoUpdate", mAutoUpdate, KX_PROP_CONFIG));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mOptimizeEnable", mOptimizeEnable, KX_PROP_CONFIG));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mForceHDDCache", mForceHDDCache, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mForceBackGround", mForceBackGround, KX_PROP_TRANSIENT));
    list->addProperty(
        P::initEvent(this, P::TYPE_EVENT, "Build Archive", P::eventFunction<&sResource::buildArchive>(), 0, 0xA));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mBuildComplete", mBuildComplete, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_STRING>(this, "mRootDirectory", mRootDirectory, 0x3));
    list->addProperty(P::member<P::TYPE_STRING>(this, "mResourceFolder", mResourceFolder, 0x3));
    list->addProperty(P::member<P::TYPE_STRING>(this, "mNativeFolder", mNativeFolder, 0x3));
    list->addProperty(P::member<P::TYPE_STRING>(this, "mResourcePath", mResourcePath, 0x3));
    list->addProperty(P::member<P::TYPE_STRING>(this, "mNativePath", mNativePath, 0x3));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mRemoteConvert", mRemoteConvert, 0));
    KxProperty types = P::initMember(this, P::TYPE_CLASS, "mTypeInfo", &mTypeInfos[0], 0x23, mTypeCount);
    list->addProperty(types);
}

void sResource::reset()
{
    for (int i = 0; i < 64; ++i)
        resetStep();
}

void sResource::resetStep() {}

// ---------------------------------------------------------------- keys

bool sResource::normalizePath(const char* path, char (&out)[cResource::kPathSize])
{
    out[0] = '\0';
    if (!path)
        return false;
    char previous = '\0';
    if (*path == '\\')
        previous = *path++;
    uint32_t length = 0;
    for (; *path; ++path) {
        const char c = *path;
        if (!(c == '\\' && previous == '\\')) {
            if (length + 1 >= cResource::kPathSize) {
                out[0] = '\0';
                return false;
            }
            out[length++] = c;
        }
        previous = c;
    }
    out[length] = '\0';
    return true;
}

bool sResource::makeKey(const KxDTI* type, const char* path, uint64_t* key)
{
    char normalized[cResource::kPathSize];
    if (!type || !normalizePath(path, normalized))
        return false;
    const uint32_t crc = calcCrc32(normalized, 0xFFFFFFFF);
    *key = (uint64_t(type->getID()) << 32) | crc;
    return true;
}

uint32_t sResource::qualityFromFlags(uint32_t flags)
{
    if (flags & FLAG_QUALITY4)
        return 4;
    if (flags & FLAG_QUALITY3)
        return 3;
    if (flags & FLAG_QUALITY1)
        return 1;
    if (flags & FLAG_QUALITY0)
        return 0;
    return cResource::kDefaultQuality;
}

// ---------------------------------------------------------------- cache

cResource* sResource::lookup(uint64_t key) const
{
    for (uint32_t shift = 0; shift <= kMaxProbeShift; ++shift) {
        const cResource* const* bucket = &mCache[((key >> shift) & (kBucketCount - 1)) * kBucketSlots];
        for (uint32_t i = 0; i < kBucketSlots; ++i)
            if (bucket[i] && bucket[i]->getID() == key)
                return const_cast<cResource*>(bucket[i]);
    }
    return nullptr;
}

bool sResource::insert(cResource* resource)
{
    const uint64_t key = resource->getID();
    for (uint32_t shift = 0; shift <= kMaxProbeShift; ++shift) {
        cResource** bucket = &mCache[((key >> shift) & (kBucketCount - 1)) * kBucketSlots];
        for (uint32_t i = 0; i < kBucketSlots; ++i) {
            if (!bucket[i]) {
                bucket[i] = resource;
                return true;
            }
        }
    }
    return false;
}

void sResource::removeResource(cResource* resource)
{
    const uint64_t key = resource->getID();
    for (uint32_t shift = 0; shift <= kMaxProbeShift; ++shift) {
        cResource** bucket = &mCache[((key >> shift) & (kBucketCount - 1)) * kBucketSlots];
        for (uint32_t i = 0; i < kBucketSlots; ++i) {
            if (bucket[i] == resource) {
                bucket[i] = nullptr;
                return;
            }
        }
    }
}

cResource* sResource::takeCached(uint64_t key)
{
    cResource* cached = lookup(key);
    if (!cached)
        return nullptr;
    if (cached->isDead()) {
        removeResource(cached);
        return nullptr;
    }
    ++cached->mRefCount;
    return cached;
}

cResource* sResource::findResource(uint32_t crc, uint32_t typeId)
{
    const uint64_t key = (uint64_t(typeId) << 32) | crc;
    ScopedLock guard(*this);
    return takeCached(key);
}

void sResource::addRefResource(cResource* resource)
{
    if (!resource)
        return;
    ScopedLock guard(*this);
    if (resource->mRefCount < 1) {
        // A holder's error: the resource may be gone already, so it is
        // not revived.
        char line[128];
        std::snprintf(line, sizeof(line), "sResource: addRef of %s, which has no holder\n", resource->getPath());
        platform::writeError(line);
        return;
    }
    ++resource->mRefCount;
}

void sResource::releaseResource(cResource* resource)
{
    if (!resource)
        return;
    bool last = false;
    {
        ScopedLock guard(*this);
        if (--resource->mRefCount == 0) {
            removeResource(resource);
            last = true;
        }
    }
    if (last)
        delete resource;
}

void sResource::discard(cResource* resource)
{
    delete resource;
}

// ---------------------------------------------------------------- types

void sResource::registerTypeInfos(const KxDTI* record)
{
    for (KxDTI* child = record->getChild(); child; child = child->getNext()) {
        if (!child->isAbstract() && mTypeCount < kMaxTypes) {
            TypeInfo& info = mTypeInfos[mTypeCount++];
            info.mpDTI = child;
            KxObject* object = nullptr;
            for (const KxDTI* creator = child; creator && !object; creator = creator->getParent())
                object = creator->createInstance();
            if (auto* instance = static_cast<cResource*>(object ? object->castTo(&cResource::DTI()) : nullptr)) {
                info.mAttr = instance->getAttr();
                info.mExt = instance->getExtension();
            }
            delete object;
        }
        registerTypeInfos(child);
    }
}

const sResource::TypeInfo* sResource::findTypeInfo(const KxDTI* type) const
{
    if (!type || type->isAbstract())
        return nullptr;
    for (uint32_t i = 0; i < mTypeCount; ++i)
        if (mTypeInfos[i].mpDTI == type)
            return &mTypeInfos[i];
    return nullptr;
}

const KxDTI* sResource::findTypeByExtension(const char* extension, bool native, const KxDTI* baseType) const
{
    if (!extension)
        return nullptr;
    if (!baseType)
        baseType = &cResource::DTI();
    for (uint32_t i = 0; i < mTypeCount; ++i) {
        const TypeInfo& info = mTypeInfos[i];
        if (((info.mAttr & cResource::ATTR_NATIVE) != 0) != native)
            continue;
        bool derived = false;
        for (const KxDTI* r = info.mpDTI; r && !derived; r = r->getParent())
            derived = r == baseType;
        if (!derived || info.mExt.compareText(extension) != 0)
            continue;
        if (info.mAttr & cResource::ATTR_NO_EXTENSION_LOOKUP)
            continue;
        return info.mpDTI;
    }
    return nullptr;
}

// ---------------------------------------------------------------- paths

void sResource::setPathCallback(PathCallback callback, uintptr_t user)
{
    mpPathCallback = callback;
    mPathCallbackUser = user;
}

void sResource::callPathCallback(char* path)
{
    if (mpPathCallback)
        mpPathCallback(path, mPathCallbackUser);
}

void sResource::setRootDirectory(const char* folder)
{
    char root[kMaxPath + 1];
    std::snprintf(root, sizeof(root), "%s", folder ? folder : "");
    const std::size_t length = std::strlen(root);
    if (length > 0 && root[length - 1] == '\\')
        root[length - 1] = '\0';
    mRootDirectory = root;
    mResourcePath = joinPath(mRootDirectory, mResourceFolder);
    mNativePath = joinPath(mRootDirectory, mNativeFolder);
}

bool sResource::makePath(char* buffer, const KxDTI* type, const char* path)
{
    buffer[0] = '\0';
    const TypeInfo* info = findTypeInfo(type);
    if (!info || !path)
        return false;
    const KxString& root = (info->mAttr & cResource::ATTR_NATIVE) ? mNativePath : mResourcePath;
    const int length = std::snprintf(buffer, kMaxPath, "%s\\%s.%s", root.getText(), path, info->mExt.getText());
    if (length < 0 || length >= static_cast<int>(kMaxPath)) {
        buffer[0] = '\0';
        return false;
    }
    callPathCallback(buffer);
    return true;
}

bool sResource::makeResourcePath(char* buffer, cResource* resource)
{
    buffer[0] = '\0';
    if (!resource)
        return false;
    const KxString& root = (resource->getAttr() & cResource::ATTR_NATIVE) ? mNativePath : mResourcePath;
    const int length =
        std::snprintf(buffer, kMaxPath, "%s\\%s.%s", root.getText(), resource->getPath(), resource->getExtension());
    if (length < 0 || length >= static_cast<int>(kMaxPath)) {
        buffer[0] = '\0';
        return false;
    }
    callPathCallback(buffer);
    return true;
}

// ---------------------------------------------------------------- requests

cResource* sResource::newInstance(const KxDTI* type, const char* path, uint64_t key, uint32_t quality)
{
    KxObject* object = type ? type->createInstance() : nullptr;
    auto* resource = static_cast<cResource*>(object ? object->castTo(&cResource::DTI()) : nullptr);
    if (!resource) {
        delete object;
        return nullptr;
    }
    resource->setID(key);
    resource->setQuality(quality);
    resource->setPath(path);
    return resource;
}

cResource* sResource::getResource(const KxDTI* type, const char* path, uint32_t flags)
{
    uint64_t key = 0;
    if (!makeKey(type, path, &key))
        return nullptr;
    {
        ScopedLock guard(*this);
        if (cResource* cached = takeCached(key))
            return cached;
    }
    if (flags & FLAG_FIND_ONLY)
        return nullptr;
    char fullPath[kMaxPath];
    if (!makePath(fullPath, type, path) || !KxVoskPathConverter::testPath(fullPath))
        return nullptr;
    if (mForceHDDCache)
        flags |= FLAG_HDD_CACHE;
    if (flags & FLAG_PLACEHOLDER)
        return createPlaceholder(type, path, 0, cResource::kDefaultQuality);
    if (mForceBackGround)
        flags |= FLAG_SEQUENTIAL;
    cResource* resource = nullptr;
    if (flags & FLAG_LOAD_NOW)
        resource = loadNow(type, path, key, flags);
    else if (flags & FLAG_LOAD_QUEUED)
        resource = requestLoad(type, path, key, flags);
    if (resource && (flags & FLAG_MARK))
        resource->addAttr(cResource::ATTR_MARKED);
    return resource;
}

cResource* sResource::createResource(KxStream* stream, const KxDTI* type, const char* path, uint32_t quality)
{
    uint64_t key = 0;
    if (!stream || !makeKey(type, path, &key))
        return nullptr;
    {
        ScopedLock guard(*this);
        if (cResource* cached = takeCached(key))
            return cached;
    }
    cResource* resource = newInstance(type, path, key, quality);
    if (!resource)
        return nullptr;
    resource->addAttr(cResource::ATTR_FROM_STREAM);
    resource->setSize(stream->getSize());
    // Loaded here: an archive's worker that finds it cached leaves it alone.
    resource->claimLoad();
    {
        ScopedLock guard(*this);
        if (cResource* cached = takeCached(key)) {
            discard(resource);
            return cached;
        }
        insert(resource);
    }
    if (resource->getSize() != 0 && resource->load(stream) && resource->afterLoad()) {
        resource->setTag(nextLoadTag());
        resource->addState(cResource::STATE_LOADED);
        return resource;
    }
    resource->addState(cResource::STATE_FAILED);
    releaseResource(resource);
    return nullptr;
}

cResource* sResource::createPlaceholder(const KxDTI* type, const char* path, uint32_t size, uint32_t quality)
{
    uint64_t key = 0;
    if (!makeKey(type, path, &key))
        return nullptr;
    cResource* resource = newInstance(type, path, key, quality);
    if (!resource)
        return nullptr;
    resource->addAttr(cResource::ATTR_FROM_STREAM);
    resource->setSize(size);
    ScopedLock guard(*this);
    // The live cached resource of the key, loaded or not.
    if (cResource* cached = takeCached(key)) {
        discard(resource);
        return cached;
    }
    insert(resource);
    return resource;
}

bool sResource::exists(const KxDTI* type, const char* path)
{
    if (cResource* found = getResource(type, path, FLAG_FIND_ONLY)) {
        found->release();
        return true;
    }
    char fullPath[kMaxPath];
    return makePath(fullPath, type, path) && KxVoskPathConverter::testPath(fullPath);
}

cResource* sResource::getSameResource(cResource* resource, uint32_t flags)
{
    if (!resource || !(resource->getAttr() & cResource::ATTR_HAS_NATIVE))
        return nullptr;
    const KxDTI* parent = resource->getDTI()->getParent();
    while (parent && parent->isAbstract())
        parent = parent->getParent();
    const TypeInfo* info = findTypeInfo(parent);
    if (!info || !(info->mAttr & cResource::ATTR_NATIVE))
        return nullptr;
    return getResource(parent, resource->getPath(), flags);
}

bool sResource::splitFileName(const char* fileName, char* relative, bool* native)
{
    const KxString* roots[] = {&mResourcePath, &mNativePath};
    for (int kind = 0; kind < 2; ++kind) {
        const KxString& root = *roots[kind];
        const uint32_t length = root.getLength();
        if (length > 0 && std::strncmp(fileName, root.getText(), length) == 0 && fileName[length] == '\\') {
            std::snprintf(relative, kMaxPath, "%s", fileName + length + 1);
            *native = kind == 1;
            return true;
        }
    }
    // Outside both roots: the file is copied into the temp folder.
    const char* name = fileName;
    for (const char* p = fileName; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    char target[kMaxPath];
    const int length = std::snprintf(target, sizeof(target), "%s\\temp\\%s", mResourcePath.getText(), name);
    if (length < 0 || length >= static_cast<int>(sizeof(target)))
        return false;
    KxFile::createDirectoryChain(target);
    if (!KxFile::copyFile(fileName, target))
        return false;
    std::snprintf(relative, kMaxPath, "temp\\%s", name);
    *native = false;
    return true;
}

cResource* sResource::getResourceByFileName(const char* fileName, const KxDTI* baseType, uint32_t flags)
{
    char relative[kMaxPath];
    bool native = false;
    if (!fileName || !splitFileName(fileName, relative, &native))
        return nullptr;
    char* dot = std::strchr(relative, '.');
    if (!dot)
        return nullptr;
    *dot = '\0';
    const KxDTI* type = findTypeByExtension(dot + 1, native, baseType);
    return type ? getResource(type, relative, flags) : nullptr;
}

// ---------------------------------------------------------------- build archive

void sResource::buildArchive()
{
    mBuildComplete = false;
    KxString pending[kMaxPendingFolders];
    uint32_t pendingCount = 0;
    pending[pendingCount++] = mResourcePath;
    const uint32_t rootLength = mResourcePath.getLength();
    constexpr uint32_t suffixLength = sizeof(kArchiveListSuffix) - 1;
    while (pendingCount > 0) {
        const KxString folder = pending[--pendingCount];
        pending[pendingCount].release();
        KxString collected[kMaxListedArchives];
        uint32_t collectedCount = 0;
        KxString pattern;
        pattern.format("%s\\*", folder.getText());
        KxFile::FileInfo info;
        for (bool more = KxFile::findFiles(&info, pattern.getText()); more; more = KxFile::findFiles(&info, nullptr)) {
            const char* name = info.mName.getText();
            if (info.mAttr & KxFile::FileInfo::ATTR_FOLDER) {
                if (name[0] != '.' && pendingCount < kMaxPendingFolders)
                    pending[pendingCount++] = joinPath(folder, info.mName);
                continue;
            }
            const char* dot = std::strchr(name, '.');
            if (!dot || std::strcmp(dot + 1, kArchiveListSuffix) != 0 || collectedCount >= kMaxListedArchives)
                continue;
            // The path relative to the root, without ".arc.xml".
            const KxString full = joinPath(folder, info.mName);
            const char* text = full.getText() + std::min(full.getLength(), rootLength + 1);
            char relative[kMaxPath];
            std::snprintf(relative, sizeof(relative), "%s", text);
            const std::size_t length = std::strlen(relative);
            if (length > suffixLength)
                relative[length - suffixLength - 1] = '\0';
            collected[collectedCount++] = relative;
        }
        for (uint32_t i = 0; i < collectedCount; ++i)
            if (cResource* archive = getResource(&rArchive::DTI(), collected[i].getText(), FLAG_LOAD_NOW))
                archive->release();
    }
    mBuildComplete = true;
}

// ---------------------------------------------------------------- pipeline

bool sResource::startArchive(KxStream* data)
{
    return mpPipeline->start(data);
}

cResource* sResource::addArchiveJob(const char* path, const KxDTI* type, uint32_t offset, uint32_t compressedSize,
                                    uint32_t size, uint32_t quality)
{
    return mpPipeline->addJob(path, type, offset, compressedSize, size, quality);
}

bool sResource::decodeArchive(rArchive* archive)
{
    return mpPipeline->decode(archive);
}

uint32_t sResource::getWorkerCount() const
{
    return mpPipeline->getWorkerCount();
}

uint32_t sResource::getRingSize() const
{
    return mpPipeline->getRingSize();
}
