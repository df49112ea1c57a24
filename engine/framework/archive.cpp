#include "engine/framework/archive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/io/cipher_stream.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/resource_system.h"
#include "platform/process.h"

KX_DTI_DEFINE(rArchive, cResource, 0, 0)

rArchive::KeyHook rArchive::sKeyHook = nullptr;
rArchive::EntryFilter rArchive::sEntryFilter = nullptr;
uintptr_t rArchive::sEntryFilterContext = 0;
thread_local rArchive* rArchive::stpLoading = nullptr;

// One record of the entry table, as checked against the file.
struct rArchive::Entry {
    char path[kEntryPathSize];
    uint32_t typeId;
    uint32_t compressedSize;
    uint32_t size;
    uint32_t qualityAdjustment;
    uint32_t offset;
    // Registered resource class, or null.
    const KxDTI* type;
    bool load;
};

namespace {

uint16_t readLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t readLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

KxAllocator* temporaryAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY);
}

// A block from the TEMPORARY category, freed with the holder.
class TemporaryBlock {
public:
    explicit TemporaryBlock(uint64_t size)
        : mpAllocator(temporaryAllocator()),
          mpData(mpAllocator && size > 0 && size <= 0xFFFFFFFFu ? mpAllocator->allocate(static_cast<uint32_t>(size), 16)
                                                                : nullptr)
    {}
    ~TemporaryBlock()
    {
        if (mpData)
            mpAllocator->free(mpData);
    }
    TemporaryBlock(const TemporaryBlock&) = delete;
    TemporaryBlock& operator=(const TemporaryBlock&) = delete;

    void* get() const { return mpData; }

private:
    KxAllocator* mpAllocator;
    void* mpData;
};

// The class of an entry's type id when it is a registered resource class.
const KxDTI* resourceTypeOf(uint32_t typeId)
{
    const KxDTI* type = KxDTI::findById(typeId);
    if (!type || !sResource::mpInstance || !sResource::mpInstance->findTypeInfo(type))
        return nullptr;
    return type;
}

} // namespace

rArchive::rArchive()
{
    setAttr(ATTR_NATIVE);
}

rArchive::~rArchive()
{
    unload();
}

void rArchive::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_U32, &rArchive::getResourceNum>(this, "ResourceNum", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &rArchive::getTotalSize>(this, "TotalSize", KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_F32>(this, "mElapsedTime", mElapsedTime, 0));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &rArchive::getEntryObject, nullptr, &rArchive::getResourceNum>(
        this, "Resources", KX_PROP_ARRAY | KX_PROP_READONLY));
}

cResource* rArchive::getEntry(uint32_t index) const
{
    return index < mEntryCount ? mpEntries[index] : nullptr;
}

uint32_t rArchive::getTotalSize() const
{
    uint32_t total = 0;
    for (uint32_t i = 0; i < mEntryCount; ++i) {
        const cResource* entry = mpEntries[i];
        if (!entry)
            continue;
        if (entry->isKindOf(&rArchive::DTI()))
            total += 8 + 8 * static_cast<const rArchive*>(entry)->mEntryCount;
        else
            total += entry->getSize();
    }
    return total;
}

void rArchive::unload()
{
    if (mpEntries) {
        for (uint32_t i = 0; i < mEntryCount; ++i)
            if (mpEntries[i])
                mpEntries[i]->release();
        DTI().getAllocator()->free(mpEntries);
    }
    mpEntries = nullptr;
    mEntryCount = 0;
    mDeclaredSize = 0;
    mProcessedSize = 0;
    mbEnciphered = false;
}

void rArchive::fail(const char* reason, const char* detail) const
{
    char line[256];
    std::snprintf(line, sizeof(line), "rArchive: %s: %s%s%s\n", getPath(), reason, detail ? " " : "",
                  detail ? detail : "");
    platform::writeError(line);
}

bool rArchive::allocateEntries(uint32_t count)
{
    mEntryCount = 0;
    if (count == 0)
        return true;
    KxAllocator* allocator = DTI().getAllocator();
    mpEntries = allocator ? static_cast<cResource**>(allocator->allocate(count * sizeof(cResource*), 16)) : nullptr;
    if (!mpEntries)
        return false;
    std::memset(mpEntries, 0, count * sizeof(cResource*));
    mEntryCount = count;
    return true;
}

bool rArchive::filterEntry(const KxDTI* type, const char* entryPath) const
{
    if (!sEntryFilter || !sEntryFilterContext)
        return true;
    return sEntryFilter(sEntryFilterContext, getPath(), type, entryPath);
}

uint32_t rArchive::entryQuality(uint32_t adjustment) const
{
    const int32_t quality = static_cast<int32_t>(adjustment) + static_cast<int32_t>(getQuality()) - 2;
    return static_cast<uint32_t>(std::clamp(quality, 0, static_cast<int32_t>(kMaxQuality)));
}

void rArchive::addDeclaredSize(uint32_t size)
{
    mDeclaredSize = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(mDeclaredSize) + size, 0xFFFFFFFFu));
}

rArchive::LoadScope::LoadScope(rArchive* archive) : mpPrevious(stpLoading)
{
    stpLoading = archive;
}

rArchive::LoadScope::~LoadScope()
{
    stpLoading = mpPrevious;
}

bool rArchive::isLoadingKey(uint64_t key) const
{
    for (const rArchive* archive = this; archive; archive = archive->mpLoadParent)
        if (archive->getID() != 0 && archive->getID() == key)
            return true;
    return false;
}

bool rArchive::load(KxStream* stream)
{
    unload();
    if (!stream)
        return false;
    mpLoadParent = stpLoading;
    bool ok = false;
    {
        LoadScope scope(this);
        ok = loadFrom(stream);
    }
    mpLoadParent = nullptr;
    return ok;
}

bool rArchive::loadFrom(KxStream* stream)
{
    const uint32_t fileSize = stream->getSize();
    uint8_t header[kHeaderSize];
    if (stream->read(header, kHeaderSize) != kHeaderSize) {
        fail("short header", nullptr);
        return false;
    }
    const uint32_t magic = readLe32(header);
    const uint16_t version = readLe16(header + 4);
    const uint32_t count = readLe16(header + 6);
    if ((magic != kMagicPlain && magic != kMagicReferences && magic != kMagicEnciphered) || version != kVersion) {
        fail("not an archive of version 7", nullptr);
        return false;
    }
    if (magic == kMagicReferences)
        return loadReferences(stream, count, fileSize);

    if (kHeaderSize + uint64_t(count) * kEntrySize > fileSize) {
        fail("entry table runs past the end of the file", nullptr);
        return false;
    }
    mbEnciphered = magic == kMagicEnciphered;
    KxStream* data = stream;
    KxCipherStream cipher;
    if (mbEnciphered) {
        char key[kKeyCapacity] = {};
        if (!sKeyHook || !sKeyHook(key, sizeof(key), this)) {
            addState(STATE_CANCELLED);
            mbEnciphered = false;
            return false;
        }
        key[sizeof(key) - 1] = '\0';
        // Units of 8 bytes count from the start of the file, so the cipher
        // stream starts there and every read is deciphered from its unit's
        // first byte.
        stream->seek(0, KxStream::ORIGIN_BEGIN);
        if (!cipher.open(stream, KxCipherStream::MODE_READ, key, fileSize, DecompressStream::kChunkSize)) {
            fail("cannot key the cipher", nullptr);
            return false;
        }
        cipher.seek(kHeaderSize, KxStream::ORIGIN_BEGIN);
        data = &cipher;
    }

    TemporaryBlock table(uint64_t(count) * sizeof(Entry));
    if (count > 0 && !table.get()) {
        fail("out of memory for the entry table", nullptr);
        return false;
    }
    auto* entries = static_cast<Entry*>(table.get());
    if (!readTable(data, entries, count, fileSize) || !withinInflateBound(entries, count, fileSize) ||
        !allocateEntries(count)) {
        mbEnciphered = false;
        return false;
    }
    const bool sequential = (getAttr() & ATTR_SEQUENTIAL) || !stream->isAsync() || !suitsPipeline(entries, count);
    const bool ok = sequential ? loadSequential(data, entries, count) : loadParallel(data, entries, count);
    if (!ok)
        unload();
    return ok;
}

bool rArchive::loadReferences(KxStream* stream, uint32_t count, uint32_t fileSize)
{
    if (kHeaderSize + uint64_t(count) * kReferenceSize > fileSize) {
        fail("reference table runs past the end of the file", nullptr);
        return false;
    }
    TemporaryBlock table(uint64_t(count) * kReferenceSize);
    if (count > 0 && !table.get())
        return false;
    auto* bytes = static_cast<uint8_t*>(table.get());
    if (count > 0 && stream->read(bytes, count * kReferenceSize) != count * kReferenceSize) {
        fail("short reference table", nullptr);
        return false;
    }
    if (!allocateEntries(count) || !sResource::mpInstance)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes + i * kReferenceSize;
        if (isLoadingKey((uint64_t(readLe32(record + 4)) << 32) | readLe32(record))) {
            fail("reference names an archive being loaded", nullptr);
            unload();
            return false;
        }
        cResource* found = sResource::mpInstance->findResource(readLe32(record), readLe32(record + 4));
        if (found && !filterEntry(found->getDTI(), found->getPath())) {
            found->release();
            found = nullptr;
        }
        mpEntries[i] = found;
    }
    return true;
}

bool rArchive::readTable(KxStream* stream, Entry* entries, uint32_t count, uint32_t fileSize)
{
    uint8_t record[kEntrySize];
    for (uint32_t i = 0; i < count; ++i) {
        if (stream->read(record, kEntrySize) != kEntrySize) {
            fail("short entry table", nullptr);
            return false;
        }
        Entry& entry = entries[i];
        std::memcpy(entry.path, record, kEntryPathSize);
        entry.path[kEntryPathSize - 1] = '\0';
        entry.typeId = readLe32(record + 64);
        entry.compressedSize = readLe32(record + 68);
        const uint32_t sizeWord = readLe32(record + 72);
        entry.size = sizeWord & kSizeMask;
        entry.qualityAdjustment = sizeWord >> 29;
        entry.offset = readLe32(record + 76);
        if (uint64_t(entry.offset) + entry.compressedSize > fileSize) {
            fail("entry data lies outside the file:", entry.path);
            return false;
        }
        if (uint64_t(entry.size) > uint64_t(entry.compressedSize) * kMaxInflateRatio) {
            fail("entry declares more data than it can hold:", entry.path);
            return false;
        }
        entry.type = resourceTypeOf(entry.typeId);
        entry.load = entry.type ? filterEntry(entry.type, entry.path) : true;
        uint64_t key = 0;
        if (entry.type && sResource::makeKey(entry.type, entry.path, &key) && isLoadingKey(key)) {
            fail("entry names an archive being loaded:", entry.path);
            return false;
        }
    }
    return true;
}

bool rArchive::withinInflateBound(const Entry* entries, uint32_t count, uint32_t fileSize) const
{
    // Entries of a well-made archive lie apart inside the file, so their
    // compressed sizes add up to at most the file and their declared sizes
    // to at most the ratio times that.
    const uint64_t bound = uint64_t(kMaxInflateRatio) * fileSize;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i].type && entries[i].load)
            total += entries[i].size;
    if (total > bound) {
        fail("entries declare more data than the file can hold", nullptr);
        return false;
    }
    return true;
}

bool rArchive::suitsPipeline(const Entry* entries, uint32_t count) const
{
    uint32_t jobs = 0;
    uint64_t end = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Entry& entry = entries[i];
        if (!entry.type || !entry.load)
            continue;
        if (++jobs > sResource::kMaxArchiveJobs || entry.offset < end)
            return false;
        end = uint64_t(entry.offset) + entry.compressedSize;
    }
    return true;
}

bool rArchive::loadSequential(KxStream* data, const Entry* entries, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        addDeclaredSize(entries[i].size);
    DecompressStream inflater(data);
    if (!inflater.isReady()) {
        fail("out of memory for the read buffers", nullptr);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const Entry& entry = entries[i];
        if (getState() & STATE_CANCELLED)
            return false;
        if (!entry.type) {
            fail("entry of an unregistered class:", entry.path);
            return false;
        }
        if (entry.load) {
            if (!inflater.reset(entry.offset, entry.compressedSize, entry.size))
                return false;
            mpEntries[i] = sResource::mpInstance->createResource(&inflater, entry.type, entry.path,
                                                                 entryQuality(entry.qualityAdjustment));
            if (!mpEntries[i]) {
                fail("entry failed to load:", entry.path);
                return false;
            }
        }
        mProcessedSize += entry.size;
    }
    return true;
}

bool rArchive::loadParallel(KxStream* data, const Entry* entries, uint32_t count)
{
    uint32_t first = 0;
    while (first < count && !(entries[first].type && entries[first].load))
        ++first;
    const uint32_t base = first < count ? entries[first].offset : 0;
    data->seek(static_cast<int32_t>(base), KxStream::ORIGIN_BEGIN);
    sResource& system = *sResource::mpInstance;
    // The pipeline serves one archive at a time; another thread's archive
    // goes the sequential way.
    if (!system.startArchive(data))
        return loadSequential(data, entries, count);
    bool ok = true;
    for (uint32_t i = 0; i < count; ++i) {
        const Entry& entry = entries[i];
        addDeclaredSize(entry.size);
        if (!entry.type || !entry.load || !ok)
            continue;
        mpEntries[i] = system.addArchiveJob(entry.path, entry.type, entry.offset - base, entry.compressedSize,
                                            entry.size, entryQuality(entry.qualityAdjustment));
        ok = mpEntries[i] != nullptr;
    }
    if (!system.decodeArchive(this) || !ok) {
        fail("an entry failed to load", nullptr);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- DecompressStream

rArchive::DecompressStream::DecompressStream(KxStream* archiveStream)
    : mpStream(archiveStream), mpAllocator(temporaryAllocator()), mStreamSize(archiveStream->getSize())
{
    for (uint8_t*& buffer : mpBuffer)
        buffer = mpAllocator ? static_cast<uint8_t*>(mpAllocator->allocate(kChunkSize, 16)) : nullptr;
}

rArchive::DecompressStream::~DecompressStream()
{
    finishReadAhead();
    for (uint8_t* buffer : mpBuffer)
        if (buffer)
            mpAllocator->free(buffer);
}

bool rArchive::DecompressStream::reset(uint32_t offset, uint32_t compressedSize, uint32_t size)
{
    mPosition = offset;
    mEnd = offset + compressedSize;
    return begin(size);
}

void rArchive::DecompressStream::finishReadAhead()
{
    if (!mbReadPending)
        return;
    mpStream->wait();
    mbReadPending = false;
}

bool rArchive::DecompressStream::loadChunk(uint32_t chunk)
{
    if (mChunk[mCurrent] == chunk)
        return true;
    const uint32_t other = mCurrent ^ 1;
    if (mChunk[other] == chunk) {
        finishReadAhead();
        mCurrent = other;
        return mValid[mCurrent] > 0;
    }
    finishReadAhead();
    // The read-ahead buffer holds a chunk nobody needs now.
    mChunk[other] = kNoChunk;
    const uint32_t start = chunk * kChunkSize;
    if (mStreamPosition != start)
        mStreamPosition = mpStream->seek(static_cast<int32_t>(start), KxStream::ORIGIN_BEGIN);
    if (mStreamPosition != start) {
        mChunk[mCurrent] = kNoChunk;
        return false;
    }
    const uint32_t want = std::min(kChunkSize, mStreamSize - start);
    mValid[mCurrent] = mpStream->read(mpBuffer[mCurrent], want);
    mStreamPosition += mValid[mCurrent];
    mChunk[mCurrent] = chunk;
    return mValid[mCurrent] > 0;
}

void rArchive::DecompressStream::readAhead()
{
    const uint32_t other = mCurrent ^ 1;
    const uint32_t next = mChunk[mCurrent] + 1;
    const uint64_t start = uint64_t(next) * kChunkSize;
    if (mbReadPending || mChunk[other] == next || start >= mStreamSize || mStreamPosition != start)
        return;
    const uint32_t want = std::min<uint32_t>(kChunkSize, mStreamSize - static_cast<uint32_t>(start));
    mValid[other] = mpStream->readAsync(mpBuffer[other], want);
    mStreamPosition += mValid[other];
    mChunk[other] = next;
    mbReadPending = true;
}

bool rArchive::DecompressStream::nextInput(const uint8_t** data, uint32_t* length)
{
    if (mPosition >= mEnd || !loadChunk(mPosition / kChunkSize))
        return false;
    const uint32_t start = mChunk[mCurrent] * kChunkSize;
    const uint32_t within = mPosition - start;
    if (within >= mValid[mCurrent])
        return false;
    *data = mpBuffer[mCurrent] + within;
    *length = std::min(mValid[mCurrent] - within, mEnd - mPosition);
    mPosition += *length;
    readAhead();
    return true;
}
