// sResource: loading on the calling thread and on the loading thread.
#include <cstdio>

#include "engine/core/io/file.h"
#include "engine/core/io/file_stream.h"
#include "engine/core/io/vosk_path_converter.h"
#include "engine/framework/archive_pipeline.h"
#include "engine/framework/resource_system.h"

bool sResource::openFile(KxFile& file, const char* path, uint32_t mode)
{
    // The probe that existence checks use names the file that opens.
    KxPathProbe probe;
    KxVoskPathConverter::resolve(path, &probe);
    return probe.isFound() && file.tryOpen(probe.getPath().getText(), mode);
}

bool sResource::hddCachePath(char* out, const char* source)
{
    std::snprintf(out, kMaxPath, "%s", source ? source : "");
    return false;
}

bool sResource::filePathFor(cResource* resource, char* buffer)
{
    if (!makeResourcePath(buffer, resource))
        return false;
    if (resource->getAttr() & cResource::ATTR_HDD_CACHE) {
        char source[kMaxPath];
        std::snprintf(source, sizeof(source), "%s", buffer);
        if (!hddCachePath(buffer, source))
            resource->clearAttr(cResource::ATTR_HDD_CACHE);
    }
    return true;
}

bool sResource::loadFromFile(cResource* resource, const char* path, uint32_t mode, uint32_t flags)
{
    if (flags & FLAG_CREATE)
        KxFile::createDirectoryChain(path);
    bool ok = false;
    KxFile file;
    if (path[0] && openFile(file, path, mode)) {
        KxFileStream stream(&file);
        if (stream.isReadable()) {
            resource->setSize(stream.getSize());
            ok = resource->getSize() != 0 && resource->load(&stream) && resource->afterLoad();
        }
        stream.close();
    } else if ((resource->getAttr() & cResource::ATTR_DEFAULT_CONTENTS) && (flags & FLAG_CREATE)) {
        ok = resource->createDefault();
    }
    if (!ok) {
        resource->addState(cResource::STATE_FAILED);
        return false;
    }
    resource->setTag(nextLoadTag());
    resource->addState(cResource::STATE_LOADED);
    return true;
}

cResource* sResource::loadNow(const KxDTI* type, const char* path, uint64_t key, uint32_t flags)
{
    cResource* resource = newInstance(type, path, key, qualityFromFlags(flags));
    if (!resource)
        return nullptr;
    if (flags & FLAG_HDD_CACHE)
        resource->addAttr(cResource::ATTR_HDD_CACHE);
    char fullPath[kMaxPath];
    if (!filePathFor(resource, fullPath) || !loadFromFile(resource, fullPath, KxFile::MODE_READ, flags)) {
        discard(resource);
        return nullptr;
    }
    ScopedLock guard(*this);
    if (cResource* cached = takeCached(key)) {
        discard(resource);
        return cached;
    }
    insert(resource);
    return resource;
}

cResource* sResource::requestLoad(const KxDTI* type, const char* path, uint64_t key, uint32_t flags)
{
    cResource* resource = newInstance(type, path, key, qualityFromFlags(flags));
    if (!resource)
        return nullptr;
    if (flags & FLAG_HDD_CACHE)
        resource->addAttr(cResource::ATTR_HDD_CACHE);
    if (flags & FLAG_SEQUENTIAL)
        resource->addAttr(cResource::ATTR_SEQUENTIAL);
    ScopedLock guard(*this);
    if (cResource* cached = takeCached(key)) {
        discard(resource);
        return cached;
    }
    if (mQueueCount >= kQueueCapacity || mbQuit.load(std::memory_order_acquire) || !mLoadThread) {
        // Refused: the caller gets a failed resource that nobody else holds.
        resource->addState(cResource::STATE_FAILED);
        return resource;
    }
    insert(resource);
    mQueue[(mQueueHead + mQueueCount) % kQueueCapacity] = resource;
    ++mQueueCount;
    ++resource->mRefCount;
    mRequestSemaphore.release();
    return resource;
}

bool sResource::isLoading()
{
    ScopedLock guard(*this);
    return mbBusy || mQueueCount > 0;
}

cResource* sResource::popRequest()
{
    if (mQueueCount == 0) {
        mbBusy = false;
        return nullptr;
    }
    cResource* resource = mQueue[mQueueHead];
    mQueue[mQueueHead] = nullptr;
    mQueueHead = (mQueueHead + 1) % kQueueCapacity;
    --mQueueCount;
    mbBusy = true;
    // One more pass clears the busy flag once the queue is empty.
    if (mQueueCount == 0)
        mRequestSemaphore.release();
    return resource;
}

uint32_t sResource::loadThreadEntry(void* self)
{
    static_cast<sResource*>(self)->loadThreadMain();
    return 0;
}

void sResource::loadThreadMain()
{
    for (;;) {
        {
            ScopedLock guard(*this);
            if (mbQuit.load(std::memory_order_acquire) && mQueueCount == 0)
                return;
        }
        mRequestSemaphore.wait();
        while (mbPause.load(std::memory_order_acquire))
            platform::Thread::sleep(10);
        cResource* resource = nullptr;
        {
            ScopedLock guard(*this);
            resource = popRequest();
        }
        if (!resource) {
            platform::Thread::sleep(1);
            continue;
        }
        if (resource->isLoaded() || !resource->claimLoad()) {
            releaseResource(resource);
            continue;
        }
        char fullPath[kMaxPath];
        if (resource->getState() & cResource::STATE_CANCELLED)
            resource->addState(cResource::STATE_FAILED);
        else if (!filePathFor(resource, fullPath))
            resource->addState(cResource::STATE_FAILED);
        else
            loadFromFile(resource, fullPath, KxFile::MODE_READ_SECTOR, 0);
        releaseResource(resource);
    }
}

void sResource::stopLoadThread()
{
    if (!mLoadThread)
        return;
    mbQuit.store(true, std::memory_order_release);
    {
        ScopedLock guard(*this);
        for (cResource* resource : mCache)
            if (resource)
                resource->addState(cResource::STATE_CANCELLED);
    }
    // A paused thread could never end.
    mbPause.store(false, std::memory_order_release);
    mRequestSemaphore.release();
    // The loading thread drains the queue first (every queued request is
    // cancelled and fails); an archive it is inflating sees the cancel and
    // lets the workers go, which end after it.
    mLoadThread->wait();
    mLoadThread.reset();
    {
        ScopedLock guard(*this);
        mbBusy = false;
    }
    mpPipeline->stopWorkers();
}
