#pragma once
#include <atomic>
#include <cstdint>

#include "engine/core/object/object.h"

class KxStream;

// The base of every file-backed object: identified by class and path,
// shared by reference count, and created, found, loaded and deleted only
// through the resource system (sResource), which owns every instance.
// Each class names its extension and reads its own format in load.
class cResource : public KxObject {
    KX_DTI_DECLARE(cResource)

public:
    // Path buffer: at most 63 characters and the terminator.
    static constexpr uint32_t kPathSize = 64;

    // Bits of mAttr (and of a registered type's attribute word).
    enum Attr : uint32_t {
        ATTR_DEFAULT_CONTENTS = 0x04,    // may build its contents without a file
        ATTR_HAS_NATIVE = 0x08,          // the first concrete parent is its native counterpart
        ATTR_NATIVE = 0x10,              // lives below the native root
        ATTR_NO_EXTENSION_LOOKUP = 0x20, // type word only: not found by extension
        ATTR_HDD_CACHE = 0x40,           // loaded through the HDD cache
        ATTR_FROM_STREAM = 0x80,         // made from a stream or as a placeholder
        ATTR_SEQUENTIAL = 0x200,         // an archive inflating on its loading thread
        ATTR_MARKED = 0x800,             // a caller's mark
    };

    // State bits (low byte of the status word).
    enum State : uint32_t {
        STATE_LOADED = 0x01,
        STATE_FAILED = 0x10,
        STATE_CANCELLED = 0x40,
    };

    static constexpr uint32_t kDefaultQuality = 2;
    static constexpr uint32_t kMaxQuality = 4;

    cResource();
    ~cResource() override;

    void registerProperties(KxPropertyList* list) override;

    // The file's time stamp (creation time for native resources, else last
    // write) as seconds; 0 when the file is not found.
    virtual uint64_t getFileTime(const char* fullPath);
    // The extension without the dot; empty in the base.
    virtual const char* getExtension();
    virtual bool hasOption(uint32_t option);
    // Builds the contents without a file; false when the class cannot.
    virtual bool createDefault();
    // Runs after a successful load; false turns the load into a failure.
    virtual bool afterLoad();
    // Reads the resource from the stream, positioned at its first byte and
    // sized to it.
    virtual bool load(KxStream* stream);
    virtual bool save(KxStream* stream);
    virtual bool saveNative(KxStream* stream);
    virtual bool saveNativeEx(KxStream* stream, uint32_t option);
    // Drops the loaded contents, leaving a resource that can load again.
    virtual void unload();

    // One more reference; the caller must hold one already.
    void addRef();
    // One reference less; the last one deletes the resource.
    void release();

    const char* getPath() const { return mPath; }
    // Copies at most 63 characters.
    void setPath(const char* path);
    int32_t getRefCount() const { return mRefCount; }

    uint32_t getAttr() const { return mAttr.load(std::memory_order_acquire); }
    void setAttr(uint32_t attr) { mAttr.store(attr, std::memory_order_release); }
    void addAttr(uint32_t bits) { mAttr.fetch_or(bits, std::memory_order_acq_rel); }
    void clearAttr(uint32_t bits) { mAttr.fetch_and(~bits, std::memory_order_acq_rel); }

    uint32_t getStatus() const { return mStatus.load(std::memory_order_acquire); }
    uint32_t getState() const { return getStatus() & 0xFF; }
    void setState(uint32_t state);
    void addState(uint32_t bits) { mStatus.fetch_or(bits & 0xFF, std::memory_order_acq_rel); }
    // Failed or cancelled: never handed out again.
    bool isDead() const { return (getState() & (STATE_FAILED | STATE_CANCELLED)) != 0; }
    bool isLoaded() const { return (getState() & STATE_LOADED) != 0; }
    uint32_t getQuality() const { return (getStatus() >> 8) & 7; }
    // Keeps the value's low three bits.
    void setQuality(uint32_t quality);
    uint32_t getTag() const { return getStatus() >> 11; }
    void setTag(uint32_t tag);

    uint32_t getSize() const { return mSize; }
    void setSize(uint32_t size) { mSize = size; }
    uint64_t getID() const { return mID; }
    void setID(uint64_t id) { mID = id; }

    // Taken once by whoever loads the resource (the loading thread, an
    // archive's worker or the thread creating it from a stream): true for
    // the first caller only, so that a cached resource is never loaded by
    // two threads at once.
    bool claimLoad() { return !mbLoadClaimed.exchange(true, std::memory_order_acq_rel); }

private:
    friend class sResource;

    const char* getPathText() const { return mPath; }
    void setPathText(const char*) {}
    uint32_t getAttrValue() const { return getAttr(); }
    uint32_t getStateValue() const { return getState(); }
    uint32_t getQualityValue() const { return getQuality(); }
    uint32_t getTagValue() const { return getTag(); }

    char mPath[kPathSize] = {};
    // Changed only under the resource system's lock.
    int32_t mRefCount = 1;
    // Written by requesters and loading threads alike.
    std::atomic<uint32_t> mAttr{0};
    // Bits 0-7 state, 8-10 quality, 11-31 load serial number.
    std::atomic<uint32_t> mStatus{kDefaultQuality << 8};
    uint32_t mSize = 0;
    uint64_t mID = 0;
    std::atomic<bool> mbLoadClaimed{false};
};
