#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"

// Builds the little-endian files of the sound tests byte by byte, at the
// offsets the formats give, independently of the engine's own writers.
class SoundFileBuilder {
public:
    size_t size() const { return mBytes.size(); }
    const std::vector<uint8_t>& bytes() const { return mBytes; }
    std::string text() const { return {mBytes.begin(), mBytes.end()}; }

    SoundFileBuilder& u8(uint32_t v)
    {
        mBytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    SoundFileBuilder& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    SoundFileBuilder& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    SoundFileBuilder& f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    SoundFileBuilder& tag(const char* four) { return raw(four, 4); }
    SoundFileBuilder& raw(const void* data, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        mBytes.insert(mBytes.end(), p, p + n);
        return *this;
    }
    SoundFileBuilder& zeros(size_t n)
    {
        mBytes.resize(mBytes.size() + n, 0);
        return *this;
    }
    // The text and its terminating zero.
    SoundFileBuilder& cstr(const std::string& s) { return raw(s.c_str(), s.size() + 1); }
    SoundFileBuilder& alignTo(size_t n)
    {
        while (mBytes.size() % n)
            mBytes.push_back(0);
        return *this;
    }

    // Overwrites bytes already written.
    void put8(size_t at, uint32_t v) { mBytes.at(at) = static_cast<uint8_t>(v); }
    void put16(size_t at, uint32_t v)
    {
        put8(at, v);
        put8(at + 1, v >> 8);
    }
    void put32(size_t at, uint32_t v)
    {
        put16(at, v);
        put16(at + 2, v >> 16);
    }
    void putF32(size_t at, float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        put32(at, bits);
    }

    std::vector<uint8_t> mBytes;
};

// A read-only memory stream over a copy of the bytes.
class SoundTestStream {
public:
    explicit SoundTestStream(std::vector<uint8_t> bytes)
        : mBytes(std::move(bytes)),
          mStream(mBytes.data(), static_cast<uint32_t>(mBytes.size()), KxMemoryStream::FLAG_READ)
    {}
    KxMemoryStream* get() { return &mStream; }

private:
    std::vector<uint8_t> mBytes;
    KxMemoryStream mStream;
};

// What a resource's save writes, through a growing memory stream.
template <class Resource>
std::vector<uint8_t> saveToBytes(Resource& resource, bool* ok = nullptr)
{
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    const bool saved = resource.save(&stream);
    if (ok)
        *ok = saved;
    const auto* data = static_cast<const uint8_t*>(stream.getBuffer());
    return {data, data + stream.tell()};
}

// The first offset at which two files differ, or -1 when they are equal.
inline int64_t firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<int64_t>(i);
    return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}
