#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/core/base/string.h"
#include "engine/framework/resource.h"
#include "engine/framework/system.h"
#include "platform/semaphore.h"
#include "platform/thread.h"

class KxFile;
class KxStream;
class rArchive;

// The system that owns every resource: it registers the resource classes
// by extension, forms file paths below the resource and native roots, keys
// each resource by class and normalised path, keeps one shared instance per
// key in a fixed cache table and hands them out by reference count. Loads
// run on the calling thread or on the one loading thread, whose archives
// are inflated by the decompression workers of the archive pipeline. One
// instance at a time, reached through mpInstance. Its lock is always taken.
class sResource : public cSystem {
    KX_DTI_DECLARE(sResource)

public:
    static constexpr uint32_t kMaxTypes = 1024;
    static constexpr uint32_t kBucketCount = 2048;
    static constexpr uint32_t kBucketSlots = 8;
    static constexpr uint32_t kCacheSize = kBucketCount * kBucketSlots;
    // Probing tries the buckets of shifts 0 to this.
    static constexpr uint32_t kMaxProbeShift = 16;
    static constexpr uint32_t kQueueCapacity = 1024;
    static constexpr uint32_t kMaxArchiveJobs = 4096;
    // Archive data moves in chunks of this size.
    static constexpr uint32_t kChunkSize = 128 * 1024;
    static constexpr uint32_t kDefaultRingSize = 0x100000;
    static constexpr uint32_t kMaxWorkers = 3;
    // Full file paths hold 259 characters and the terminator.
    static constexpr uint32_t kMaxPath = 260;

    // Request flags of getResource and the load operations.
    enum Flag : uint32_t {
        FLAG_LOAD_NOW = 0x1,
        FLAG_LOAD_QUEUED = 0x2,
        FLAG_HDD_CACHE = 0x4,
        FLAG_SEQUENTIAL = 0x20,
        FLAG_CREATE = 0x40, // make the folders; default contents when the file is missing
        FLAG_FIND_ONLY = 0x80,
        FLAG_MARK = 0x100,
        FLAG_PLACEHOLDER = 0x200,
        FLAG_QUALITY0 = 0x1000,
        FLAG_QUALITY1 = 0x2000,
        FLAG_QUALITY3 = 0x4000,
        FLAG_QUALITY4 = 0x8000,
    };

    // One registered resource class.
    class TypeInfo : public KxObject {
        KX_DTI_DECLARE(TypeInfo)

    public:
        void registerProperties(KxPropertyList* list) override;

        const char* getName() const;
        const char* getSuperName() const;
        uint32_t getInstanceSize() const;

        uint32_t mAttr = 0;
        KxString mExt;
        const KxDTI* mpDTI = nullptr;

    private:
        const char* getExtText() const { return mExt.getText(); }
    };

    class ArchivePipeline;
    class DecompressStream;
    class RemoteInfo;

    // Called with every full path formed, and its user word.
    using PathCallback = void (*)(char* fullPath, uintptr_t user);

    // ringSize: bytes of the archive pipeline's ring, a multiple of
    // kChunkSize of at least three chunks.
    explicit sResource(uint32_t ringSize = kDefaultRingSize);
    // Stops loading; resources still cached are left as they are.
    ~sResource() override;

    void registerProperties(KxPropertyList* list) override;
    // Runs resetStep 64 times.
    void reset() override;

    virtual void resetStep();
    // The live resource of the key with one more reference; a dead one is
    // taken out of the cache and none answered.
    virtual cResource* findResource(uint32_t crc, uint32_t typeId);
    // The resource of the type and path loaded from an open stream (archive
    // entries), or the live cached one; none when its load fails.
    virtual cResource* createResource(KxStream* stream, const KxDTI* type, const char* path, uint32_t quality);
    // Every resource request ends here; the answer holds one reference.
    virtual cResource* getResource(const KxDTI* type, const char* path, uint32_t flags);
    // The resource of a full file name: the root tells the kind, the text
    // after the first dot of the relative name the extension.
    virtual cResource* getResourceByFileName(const char* fileName, const KxDTI* baseType, uint32_t flags);
    virtual void releaseResource(cResource* resource);

    void addRefResource(cResource* resource);
    // None for abstract or unregistered classes.
    const TypeInfo* findTypeInfo(const KxDTI* type) const;
    const KxDTI* findTypeByExtension(const char* extension, bool native, const KxDTI* baseType) const;
    uint32_t getTypeCount() const { return mTypeCount; }
    // "%s\%s.%s" of the type's root, the path and its extension into a
    // buffer of kMaxPath; false (empty text) for an abstract, unregistered
    // or over-long one.
    bool makePath(char* buffer, const KxDTI* type, const char* path);
    bool makeResourcePath(char* buffer, cResource* resource);
    bool exists(const KxDTI* type, const char* path);
    cResource* getSameResource(cResource* resource, uint32_t flags);
    void setRootDirectory(const char* folder);
    // An unloaded cached resource of the key, or the one cached already.
    cResource* createPlaceholder(const KxDTI* type, const char* path, uint32_t size, uint32_t quality);
    // Requests and releases every archive listed by an "arc.xml" file below
    // the resource root.
    void buildArchive();

    // The path with one leading backslash and doubled backslashes dropped;
    // false when the result does not fit 63 characters.
    static bool normalizePath(const char* path, char (&out)[cResource::kPathSize]);
    // Low word: CRC-32 of the normalised path; high word: the class id.
    static bool makeKey(const KxDTI* type, const char* path, uint64_t* key);
    static uint32_t qualityFromFlags(uint32_t flags);

    // Loading (resource_loader.cpp).
    cResource* loadNow(const KxDTI* type, const char* path, uint64_t key, uint32_t flags);
    cResource* requestLoad(const KxDTI* type, const char* path, uint64_t key, uint32_t flags);
    // A request is queued or being worked on.
    bool isLoading();
    void stopLoadThread();
    // The HDD cache path of a source file: with the cache switched off (it
    // always is: the cache device is not part of this platform), a copy of
    // the source and false.
    bool hddCachePath(char* out, const char* source);
    // Opens a file for reading through the same path resolution as
    // existence checks; false, not a stop, when it cannot be opened.
    static bool openFile(KxFile& file, const char* path, uint32_t mode);

    // The archive pipeline, used by rArchive::load in this order.
    bool startArchive(KxStream* data);
    // Null when the job table is full.
    cResource* addArchiveJob(const char* path, const KxDTI* type, uint32_t offset, uint32_t compressedSize,
                             uint32_t size, uint32_t quality);
    bool decodeArchive(rArchive* archive);
    uint32_t getWorkerCount() const;
    uint32_t getRingSize() const;

    // The next load serial number.
    uint32_t nextLoadTag() { return mLoadCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

    void setPathCallback(PathCallback callback, uintptr_t user);
    // While set, the loading thread waits between requests.
    void setPause(bool on) { mbPause.store(on, std::memory_order_release); }
    bool getForceBackGround() const { return mForceBackGround; }
    void setForceBackGround(bool on) { mForceBackGround = on; }
    void setForceHDDCache(bool on) { mForceHDDCache = on; }
    bool isBuildComplete() const { return mBuildComplete; }
    const KxString& getResourcePath() const { return mResourcePath; }
    const KxString& getNativePath() const { return mNativePath; }
    const KxString& getRootDirectory() const { return mRootDirectory; }

    static sResource* mpInstance;

private:
    // Cache table; the lock must be held.
    cResource* lookup(uint64_t key) const;
    bool insert(cResource* resource);
    void removeResource(cResource* resource);
    // Lock held: the live resource of the key with one more reference;
    // a dead one is removed.
    cResource* takeCached(uint64_t key);

    void registerTypeInfos(const KxDTI* record);
    // The type's record and path in a new, uncached instance.
    cResource* newInstance(const KxDTI* type, const char* path, uint64_t key, uint32_t quality);
    // Deletes an instance that was never shared.
    static void discard(cResource* resource);
    // Relative name and root kind of a full file name; false when it lies
    // outside both roots and cannot be copied in, or has no dot.
    bool splitFileName(const char* fileName, char* relative, bool* native);
    // Loads the resource from a file; true when it ended loaded.
    bool loadFromFile(cResource* resource, const char* path, uint32_t mode, uint32_t flags);
    // Full path of a resource about to load (HDD cache mapping included).
    bool filePathFor(cResource* resource, char* buffer);

    static uint32_t loadThreadEntry(void* self);
    void loadThreadMain();
    // Lock held: takes the oldest request, or null.
    cResource* popRequest();

    void callPathCallback(char* path);

    TypeInfo mTypeInfos[kMaxTypes];
    uint32_t mTypeCount = 0;
    KxString mRootDirectory;
    KxString mResourcePath;
    KxString mNativePath;
    KxString mResourceFolder;
    KxString mNativeFolder;
    cResource* mCache[kCacheSize] = {};
    bool mOptimizeEnable = true;
    bool mBuildComplete = false;
    bool mForceHDDCache = false;
    bool mForceBackGround = false;
    bool mAutoUpdate = true;
    bool mRemoteConvert = true;
    PathCallback mpPathCallback = nullptr;
    uintptr_t mPathCallbackUser = 0;

    // The loading thread. The queue and the busy flag are guarded by the
    // system lock.
    std::atomic<bool> mbQuit{false};
    std::atomic<bool> mbPause{false};
    platform::Semaphore mRequestSemaphore{0, kQueueCapacity};
    std::optional<platform::Thread> mLoadThread;
    cResource* mQueue[kQueueCapacity] = {};
    uint32_t mQueueHead = 0;
    uint32_t mQueueCount = 0;
    bool mbBusy = false;

    std::unique_ptr<ArchivePipeline> mpPipeline;
    std::atomic<uint32_t> mLoadCounter{0};
};
