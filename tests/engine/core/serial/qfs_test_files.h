#pragma once
// Byte helpers for the object-format tests: memory streams that keep what a
// save wrote, and a builder that spells out files by hand (the fixtures of
// the corrupt and hand-made cases).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/serial/qfs.h"

namespace qfs_test {

using Bytes = std::vector<uint8_t>;

// Saves root; the bytes written, empty when the save failed.
inline Bytes saveBytes(KxObject* root, uint32_t format = 1, KxQfs::Mode mode = KxQfs::Mode::SCENE,
                       const KxDTI* type = nullptr)
{
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    KxQfs qfs(0x10000);
    if (!qfs.save(&stream, format, root, mode, type))
        return {};
    const auto* p = static_cast<const uint8_t*>(stream.getBuffer());
    return {p, p + stream.tell()};
}

// A read-only stream over a copy of the bytes.
class ByteStream {
public:
    explicit ByteStream(Bytes bytes)
        : mBytes(std::move(bytes)), mStream(mBytes.data(), uint32_t(mBytes.size()), KxMemoryStream::FLAG_READ)
    {}
    KxMemoryStream* stream() { return &mStream; }

private:
    Bytes mBytes;
    KxMemoryStream mStream;
};

struct LoadResult {
    KxObject* root;
    bool complete;
    uint32_t consumed;
};

inline LoadResult loadBytes(const Bytes& bytes, KxObject* root = nullptr, uint32_t format = 1)
{
    ByteStream input(bytes);
    KxQfs qfs(0x10000);
    LoadResult result;
    result.root = qfs.load(input.stream(), format, root);
    result.complete = qfs.isComplete();
    result.consumed = input.stream()->tell();
    return result;
}

// Writes a file piece by piece in the format's layout.
class FileBuilder {
public:
    struct PropertyDef {
        const char* name;
        uint32_t type;
        uint32_t elementSize;
    };
    struct ClassDef {
        uint32_t id;
        std::vector<PropertyDef> properties;
    };

    // Header and definition block for the classes; names are pooled.
    void begin(const std::vector<ClassDef>& classes, uint32_t objectCount, uint32_t format = 1)
    {
        std::string pool;
        std::vector<uint32_t> nameAt;
        for (const ClassDef& c : classes)
            for (const PropertyDef& p : c.properties) {
                const size_t found = findName(pool, p.name);
                nameAt.push_back(uint32_t(found != std::string::npos ? found : pool.size()));
                if (found == std::string::npos)
                    pool.append(p.name).push_back('\0');
            }
        while (pool.size() % 4)
            pool.push_back('\0');
        uint32_t defs = 4 * uint32_t(classes.size());
        for (const ClassDef& c : classes)
            defs += 8 + 24 * uint32_t(c.properties.size());
        bytes({'Q', 'F', 'S', 0});
        u16(KxQfs::kVersion);
        u16(format);
        u32(objectCount);
        u32(0);
        u32(uint32_t(classes.size()));
        u32(defs + uint32_t(pool.size()));
        uint32_t at = 4 * uint32_t(classes.size());
        for (const ClassDef& c : classes) {
            u32(at);
            at += 8 + 24 * uint32_t(c.properties.size());
        }
        size_t name = 0;
        for (const ClassDef& c : classes) {
            u32(c.id);
            u32(uint32_t(c.properties.size()));
            for (const PropertyDef& p : c.properties) {
                u32(defs + nameAt[name++]);
                u32(p.type | p.elementSize << 16);
                for (int i = 0; i < 4; ++i)
                    u32(0);
            }
        }
        mData.insert(mData.end(), pool.begin(), pool.end());
    }

    static uint32_t tag(uint32_t number, uint32_t definition, bool body)
    {
        return number << 16 | definition << 1 | (body ? 1 : 0);
    }
    // A body's size word comes first; it is patched by endBody.
    void beginBody() { mBodies.push_back(mData.size()), u32(0); }
    void endBody()
    {
        const uint32_t size = uint32_t(mData.size() - mBodies.back());
        std::memcpy(mData.data() + mBodies.back(), &size, 4);
        mBodies.pop_back();
    }

    void u8(uint8_t v) { mData.push_back(v); }
    void u16(uint32_t v) { bytes({uint8_t(v), uint8_t(v >> 8)}); }
    void u32(uint32_t v) { bytes({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
    void f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void text(const char* t) { mData.insert(mData.end(), t, t + std::strlen(t) + 1); }
    void bytes(std::initializer_list<uint8_t> b) { mData.insert(mData.end(), b); }
    Bytes& data() { return mData; }

private:
    static size_t findName(const std::string& pool, const char* name)
    {
        for (size_t at = 0; at < pool.size(); at += std::strlen(pool.c_str() + at) + 1)
            if (std::strcmp(pool.c_str() + at, name) == 0)
                return at;
        return std::string::npos;
    }

    Bytes mData;
    std::vector<size_t> mBodies;
};

} // namespace qfs_test
