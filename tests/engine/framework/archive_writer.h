#pragma once
// Test-only: a resource class that keeps the bytes it loads, and a writer
// of resource archives made with zlib and the engine's cipher.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "engine/core/io/cipher.h"
#include "engine/core/io/stream.h"
#include "engine/core/object/crc32.h"
#include "engine/framework/archive.h"
#include "engine/framework/resource.h"
#include "platform/process.h"

namespace test_archive {

// Keeps its file's bytes. A file beginning with "REFUSE" loads but its
// afterLoad refuses it; loads are counted.
class rTestBlob : public cResource {
    KX_DTI_DECLARE(rTestBlob)

public:
    const char* getExtension() override { return "blob"; }
    bool load(KxStream* stream) override
    {
        sLoads.fetch_add(1);
        sLoadedBytes.fetch_add(stream->getSize());
        mLoadThread = platform::currentThreadId();
        mData.assign(stream->getSize(), '\0');
        uint32_t at = 0;
        while (at < mData.size()) {
            const uint32_t got = stream->read(mData.data() + at, static_cast<uint32_t>(mData.size()) - at);
            if (got == 0)
                return false;
            at += got;
        }
        return true;
    }
    bool afterLoad() override { return mData.compare(0, 6, "REFUSE") != 0; }
    void unload() override { mData.clear(); }

    std::string mData;
    uint32_t mLoadThread = 0;
    static inline std::atomic<int> sLoads{0};
    // Bytes the loads have taken, as their streams declare them.
    static inline std::atomic<uint64_t> sLoadedBytes{0};
};

// Builds default contents when asked to.
class rTestDefault : public rTestBlob {
    KX_DTI_DECLARE(rTestDefault)

public:
    rTestDefault() { setAttr(ATTR_DEFAULT_CONTENTS); }
    const char* getExtension() override { return "dflt"; }
    bool createDefault() override
    {
        mData = "default";
        return true;
    }
};

// Lives below the native root.
class rTestNative : public rTestBlob {
    KX_DTI_DECLARE(rTestNative)

public:
    rTestNative() { setAttr(ATTR_NATIVE); }
    const char* getExtension() override { return "nat"; }
};

// Has a native counterpart: its parent class, of the same path.
class rTestLinked : public rTestNative {
    KX_DTI_DECLARE(rTestLinked)

public:
    rTestLinked() { setAttr(ATTR_HAS_NATIVE); }
    const char* getExtension() override { return "lnk"; }
};

inline KxDTI& rTestBlob::DTI()
{
    static KxDTIFor<rTestBlob> record("rTestBlob", &cResource::DTI(), sizeof(rTestBlob), 0, 0, 0);
    return record;
}
inline KxDTI& rTestDefault::DTI()
{
    static KxDTIFor<rTestDefault> record("rTestDefault", &rTestBlob::DTI(), sizeof(rTestDefault), 0, 0, 0);
    return record;
}
inline KxDTI& rTestNative::DTI()
{
    static KxDTIFor<rTestNative> record("rTestNative", &rTestBlob::DTI(), sizeof(rTestNative), 0, 0, 0);
    return record;
}
inline KxDTI& rTestLinked::DTI()
{
    static KxDTIFor<rTestLinked> record("rTestLinked", &rTestNative::DTI(), sizeof(rTestLinked), 0, 0, 0);
    return record;
}
// Built at static initialisation, before any resource system registers
// the resource classes.
inline const KxDTI& gBlobRecord = rTestBlob::DTI();
inline const KxDTI& gDefaultRecord = rTestDefault::DTI();
inline const KxDTI& gNativeRecord = rTestNative::DTI();
inline const KxDTI& gLinkedRecord = rTestLinked::DTI();

struct Entry {
    std::string path;
    uint32_t typeId = 0;
    std::string data;
    uint32_t qualityAdjustment = 0;
    // Zero bytes put before this entry's compressed data.
    uint32_t gap = 0;
    // An earlier entry whose compressed bytes and sizes this one points at
    // instead of data of its own; -1 for none.
    int sharedWith = -1;
};

inline void putLe16(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

inline void putLe32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void setLe32(std::string& out, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string compress(const std::string& data, int level = 6)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), level);
    out.resize(size);
    return out;
}

// Byte offsets of one entry record's fields.
constexpr std::size_t kTypeField = 64;
constexpr std::size_t kCompressedField = 68;
constexpr std::size_t kSizeField = 72;
constexpr std::size_t kOffsetField = 76;

inline std::size_t recordOffset(uint32_t index)
{
    return rArchive::kHeaderSize + std::size_t(index) * rArchive::kEntrySize;
}

// A plain ("ARC\0") archive, or with a key an enciphered ("ARCC") one:
// everything after the 8-byte header enciphered in 8-byte units counted
// from the start of the file, the file padded to a whole unit.
inline std::string writeArchive(const std::vector<Entry>& entries, const char* key = nullptr, int level = 6)
{
    std::string out;
    putLe32(out, key ? rArchive::kMagicEnciphered : rArchive::kMagicPlain);
    putLe16(out, rArchive::kVersion);
    putLe16(out, static_cast<uint32_t>(entries.size()));
    out.append(entries.size() * rArchive::kEntrySize, '\0');
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const std::size_t record = recordOffset(i);
        std::memcpy(&out[record], entry.path.data(), std::min<std::size_t>(entry.path.size(), 63));
        setLe32(out, record + kTypeField, entry.typeId);
        if (entry.sharedWith >= 0) {
            const std::size_t shared = recordOffset(static_cast<uint32_t>(entry.sharedWith));
            out.replace(record + kCompressedField, 12, out.substr(shared + kCompressedField, 12));
            continue;
        }
        out.append(entry.gap, '\0');
        const std::string packed = compress(entry.data, level);
        setLe32(out, record + kCompressedField, static_cast<uint32_t>(packed.size()));
        setLe32(out, record + kSizeField, static_cast<uint32_t>(entry.data.size()) | (entry.qualityAdjustment << 29));
        setLe32(out, record + kOffsetField, static_cast<uint32_t>(out.size()));
        out += packed;
    }
    if (key) {
        out.append((8 - out.size() % 8) % 8, '\0');
        KxCipher cipher;
        cipher.setKey(key);
        cipher.schedule();
        cipher.encrypt(out.data() + rArchive::kHeaderSize, out.data() + rArchive::kHeaderSize,
                       static_cast<uint32_t>(out.size() - rArchive::kHeaderSize));
    }
    return out;
}

// An "ARCS" archive of (path, type id) references.
inline std::string writeReferences(const std::vector<std::pair<std::string, uint32_t>>& references)
{
    std::string out;
    putLe32(out, rArchive::kMagicReferences);
    putLe16(out, rArchive::kVersion);
    putLe16(out, static_cast<uint32_t>(references.size()));
    for (const auto& [path, typeId] : references) {
        putLe32(out, calcCrc32(path.c_str(), 0xFFFFFFFF));
        putLe32(out, typeId);
    }
    return out;
}

// The key the archive fuzz target's key hook gives, and the path under
// which it loads its input.
constexpr const char* kFuzzKey = "fuzz key";
constexpr const char* kFuzzArchivePath = "arc\\fuzz";

inline uint32_t blobId()
{
    return rTestBlob::DTI().getID();
}

// Bytes that compress a little, different for every seed.
inline std::string sampleData(uint32_t size, uint32_t seed)
{
    std::string data(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        data[i] = static_cast<char>((state >> 16) % 24 + 'a');
    }
    return data;
}

} // namespace test_archive
